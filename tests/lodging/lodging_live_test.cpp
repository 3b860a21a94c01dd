/*
 * Runs the lodging and camping catalogues against a live local backend seeded with a demo park.
 * The fixture signs in as staff before any test body runs. Its helpers then pump Qt's event loop
 * until a tenant load or a stay read finishes, so each openLodging or stay call must return before
 * data(), listed() or price() is read. Stays are set relative to the harness clock, so the
 * expectations follow the seeded calendar rather than fixed dates. The second test checks which
 * products the tenant offers and counts its sold rows through a direct RPC.
 */
#include "app/lodging/camping_catalogue.h"
#include "app/lodging/lodging_catalogue.h"
#include "app/lodging/lodging_offers.h"
#include "fake_notifier.h"
#include "live_backend_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

using namespace velatto;
using namespace velatto::lodging;
using namespace velatto::testing;

namespace {

// The tenant and the ids below are compared against what the seeded backend returns: the three
// room types and the flexible rate plan.
const QString kTenant = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kStandard = QStringLiteral("b0d00000-0000-4000-8000-000000000001");
const QString kChalet = QStringLiteral("b0d00000-0000-4000-8000-000000000002");
const QString kMaster = QStringLiteral("b0d00000-0000-4000-8000-000000000003");
const QString kFlexible = QStringLiteral("b1a00000-0000-4000-8000-000000000001");

// The demo park's stays as the counter loads and prices them from the local backend.
class LodgingLive : public LiveBackendFixture {
 protected:
  void SetUp() override {
    connectToBackend(QStringLiteral("VelattoTest/hospedagem"));
    // Sign-in goes through access(), which needs the harness. When connectToBackend did not set
    // one up, the fixture returns before touching it.
    if (!harness) return;
    // waitFor blocks until the sign-in coroutine completes, so the staff session exists before any
    // catalogue is built.
    const auto session = QCoro::waitFor(access().staffAuth().signInWithPassword(
        QStringLiteral("operador@parquedemo.com.br"), QStringLiteral("Demo@2026")));
    ASSERT_TRUE(session.has_value());
  }

  template <typename Busy>
  static void settle(Busy busy) {
    // There is a 20-second cap on waiting. A timeout does not fail the test here; the assertions
    // that follow report the unfinished state.
    QDeadlineTimer deadline(20000);
    while (busy() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // The catalogue loads asynchronously after setTenant. Waiting on loading() ensures data() is
  // filled before the test reads types and plans.
  std::unique_ptr<LodgingCatalogue> openLodging() {
    auto catalogue = std::make_unique<LodgingCatalogue>(
        LodgingCatalogue::Services{LodgingBackend::from(access()), harness->clock, notifier});
    catalogue->setTenant(kTenant);
    settle([&catalogue] { return catalogue->loading(); });
    return catalogue;
  }

  void stay(LodgingCatalogue &catalogue, int from, int nights) {
    const QDate today = harness->clock.today();
    // The check-out day is exclusive. For example, from = 1 and nights = 14 gives tomorrow through
    // today + 15, which is 14 nights.
    catalogue.setStay(Stay{today.addDays(from), today.addDays(from + nights)});
    // Setting a stay starts a read of the per-night figures. Listing and pricing depend on it, so
    // the helper waits for readingStay() to turn false.
    settle([&catalogue] { return catalogue.readingStay(); });
  }

  // The order of the listing is kept, so comparisons against ids() also check the order.
  static QStringList ids(const QList<ListedType> &listed) {
    QStringList out;
    for (const auto &entry : listed) out << entry.type->id;
    return out;
  }

  // The notifier collects toasts. After a successful load the first test expects the list to be
  // empty.
  FakeNotifier notifier;
};

}  // namespace

TEST_F(LodgingLive, EveryListedTypeAndAreaOfTheDemoIsPriced) {
  const auto catalogue = openLodging();
  ASSERT_FALSE(catalogue->failed());
  EXPECT_TRUE(notifier.toasts.isEmpty());
  // Only three types are counted, which means the camping areas loaded later by CampingCatalogue
  // are not among the lodging types.
  ASSERT_EQ(catalogue->data().types.size(), 3);  // the camping areas are not rooms
  for (const auto &plan : catalogue->data().plans) EXPECT_EQ(plan.modalidade, kHospedagem);

  // Tomorrow for 14 nights: little availability on today + 3, the chalet's stop-sell on today + 6.
  stay(*catalogue, 1, 14);
  // Two adults, no children and no child ages.
  const Occupancy two{2, 0, {}};
  const auto listed = catalogue->listed(two);
  // The chalet drops out because its stop-sell night falls inside the 14 nights; the standard room
  // and the master stay listed.
  EXPECT_EQ(ids(listed), (QStringList{kStandard, kMaster}));
  for (const auto &entry : listed) {
    EXPECT_EQ(entry.units.availability, Availability::Available) << entry.type->nome.toStdString();
    ASSERT_FALSE(entry.plans.isEmpty());
    for (const RatePlan *plan : entry.plans) {
      const auto price = catalogue->price(entry.type->id, plan->id, two);
      ASSERT_TRUE(price);
      EXPECT_FALSE(price->semTarifa())
          << entry.type->nome.toStdString() << " " << plan->nome.toStdString();
      EXPECT_GT(price->total, 0);
      // A reservation item must be buildable for every listed type and plan pair, not just
      // priceable.
      EXPECT_TRUE(
          catalogue->reservationItem(QStringLiteral("hosp-live"), entry.type->id, plan->id, two));
    }
  }
  // The unit count is the smallest number left over the nights of the stay. Two here reflects the
  // thin availability seeded on today + 3.
  EXPECT_EQ(listed[0].units.unidades, 2);
  // Over two weeks the stay promotion beats the flat 10 %.
  const auto standard = catalogue->price(kStandard, kFlexible, two);
  EXPECT_EQ(standard->promocaoNome, QStringLiteral("Fique mais"));
  // The winning promotion removes more than the plan's flat 10 %, so the total falls below 90 % of
  // the undiscounted total.
  EXPECT_LT(standard->total, standard->totalSemPromo * 0.9);

  // Before the stop-sell night the chalet is listed for a family.
  stay(*catalogue, 1, 3);
  // Four adults plus children aged 3 and 9 make six people. A three-night stay from tomorrow ends
  // before the chalet's stop-sell night.
  EXPECT_EQ(ids(catalogue->listed(Occupancy{4, 2, {3, 9}})), QStringList{kChalet});

  // The high season: the flexible plan's nights at the level it starts at 30 days ahead.
  stay(*catalogue, 21, 2);
  const auto high = catalogue->price(kStandard, kFlexible, two);
  ASSERT_TRUE(high);
  for (const auto &night : high->diarias) {
    ASSERT_TRUE(night.bar);
    EXPECT_EQ(night.bar->nome, QStringLiteral("BAR 2 - Alta"));
    // the level's rate, before the flat 10 % that two nights earn
    EXPECT_DOUBLE_EQ(night.valorDiariaOriginal.value_or(0), 360);
    // 360 less the flat 10 % gives 324 per night.
    EXPECT_DOUBLE_EQ(night.valorDiaria, 324);
  }
  // The long holiday sells only the flexible plan.
  stay(*catalogue, 25, 2);
  const auto holiday = catalogue->listed(two);
  ASSERT_FALSE(holiday.isEmpty());
  for (const auto &entry : holiday) {
    // Every type still listed for the holiday stay offers exactly one plan, and that plan is the
    // flexible one.
    ASSERT_EQ(entry.plans.size(), 1) << entry.type->nome.toStdString();
    EXPECT_EQ(entry.plans[0]->id, kFlexible);
  }

  // The camping catalogue is built without the harness clock; it takes only the backend and the
  // notifier.
  CampingCatalogue camping(CampingCatalogue::Services{LodgingBackend::from(access()), notifier});
  camping.setTenant(kTenant);
  settle([&camping] { return camping.loading(); });
  ASSERT_FALSE(camping.failed());
  ASSERT_EQ(camping.data().areas.size(), 3);
  const QDate today = harness->clock.today();
  for (const auto &area : camping.data().areas) {
    // Each area is priced for tomorrow to today + 4. On refusal, campingRefusalText puts the
    // reason into the failure message.
    const auto item = camping.reservationItem(QStringLiteral("camping-live"), area.id,
                                              Stay{today.addDays(1), today.addDays(4)}, 2, {4});
    ASSERT_TRUE(item) << area.nome.toStdString() << " "
                      << campingRefusalText(item.error()).toStdString();
    EXPECT_GT(item->valorReservaSemImposto, 0);
  }
}

TEST_F(LodgingLive, TheDemoParkSellsLodgingAndCamping) {
  // The module lookup keeps its session in memory only, so this test writes nothing to disk.
  platform::MemoryStorage session;
  session::ModuleLookup modules(access().staffClient(), session, harness->clock);
  LodgingOffers offers(LodgingBackend::from(access()), modules);
  EXPECT_TRUE(QCoro::waitFor(offers.lodgingOffered(kTenant)));
  EXPECT_TRUE(QCoro::waitFor(offers.campingOffered(kTenant)));
  // The RPC is called with the tenant and a window from today to today + 3. The demo seed is
  // expected to yield three sold rows in that window.
  const auto sold = QCoro::waitFor(access().sharedClient().rpc(
      QStringLiteral("get_vendidos_periodo_tenant"),
      QJsonObject{{"p_tenant_id", kTenant},
                  {"p_inicio", harness->clock.today().toString(Qt::ISODate)},
                  {"p_fim", harness->clock.today().addDays(3).toString(Qt::ISODate)}}));
  ASSERT_TRUE(sold.has_value());
  EXPECT_EQ(sold->toArray().size(), 3);
}
