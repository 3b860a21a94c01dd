/*
 * Checks the ticket catalogue against a live local backend seeded with the demo park, with each
 * load made under a staff session. openAs signs a user in, builds a catalogue from the backend,
 * the harness clock and a fake notifier, sets the tenant and the over-stock flag, and waits for
 * loading to end. ticketOn then selects a day, waits again and looks up one ticket type in that
 * day's list. The last test loads the forced-sale reason list directly through ReasonLists instead
 * of through a catalogue.
 */
#include "app/sales/catalogue/ticket_catalogue.h"
#include "app/sales/checkout/reason_lists.h"
#include "demo_park.h"
#include "fake_notifier.h"
#include "live_backend_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;

namespace {

// Qt numbers weekdays 1 (Monday) to 7 (Sunday), so 6 and up means Saturday or Sunday.
bool weekend(const QDate &day) {
  return day.dayOfWeek() >= 6;
}

// The demo catalogue as the counter loads it from the local backend.
class CatalogueLive : public LiveBackendFixture {
 protected:
  void SetUp() override { connectToBackend(QStringLiteral("VelattoTest/catalogo")); }

  // A failed sign-in only records a failed expectation; the catalogue is still built, loaded and
  // returned.
  std::unique_ptr<TicketCatalogue> openAs(const QString &email, bool overStock) {
    const auto session =
        QCoro::waitFor(access().staffAuth().signInWithPassword(email, QStringLiteral("Demo@2026")));
    EXPECT_TRUE(session.has_value());
    auto catalogue = std::make_unique<TicketCatalogue>(
        TicketCatalogue::Services{SalesBackend::from(access()), harness->clock, notifier});
    // Tests pass true here only for the manager account, which is how sold-out days become
    // visible.
    catalogue->setContext(kTenant, overStock);
    settle(*catalogue);
    return catalogue;
  }

  // Pumps the event loop in 10 ms slices until neither the calendar nor the day is loading, giving
  // up silently after 20 s so that later assertions report the stall.
  static void settle(const TicketCatalogue &catalogue) {
    QDeadlineTimer deadline(20000);
    while ((catalogue.loadingCalendar() || catalogue.loadingDay()) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // Returns null when the type is not offered on that day; a rejected day selection fails the
  // expectation but the search still runs over whatever list is current.
  const TicketEntry *ticketOn(TicketCatalogue &catalogue, const QDate &day, const QString &type) {
    EXPECT_TRUE(catalogue.selectDay(day.toString(Qt::ISODate)));
    settle(catalogue);
    for (const auto &entry : catalogue.tickets()) {
      if (entry.id == type) return &entry;
    }
    return nullptr;
  }

  // Days are taken from the harness clock, the same clock handed to the catalogue, so offsets such
  // as addDays(2) line up with the catalogue's own today.
  [[nodiscard]] QDate today() const { return harness->clock.today(); }

  // Handed to every catalogue this fixture opens.
  FakeNotifier notifier;
};

}  // namespace

TEST_F(CatalogueLive, TheCounterSeesTheDemoDaysWithTheirPrices) {
  const auto catalogue = openAs(QStringLiteral("operador@parquedemo.com.br"), false);
  EXPECT_EQ(catalogue->principalType(), kPassport);
  const auto days = catalogue->days();
  ASSERT_TRUE(days.contains(today().toString(Qt::ISODate)));
  // The principal passport sold out the day after tomorrow: off the calendar for the operator.
  EXPECT_FALSE(days.contains(today().addDays(2).toString(Qt::ISODate)));

  // Little stock left tomorrow: the occupancy level's prices (the calendar's on weekends).
  const QDate tomorrow = today().addDays(1);
  const auto *passport = ticketOn(*catalogue, tomorrow, kPassport);
  ASSERT_NE(passport, nullptr);
  EXPECT_EQ(passport->estoqueDisponivel, 5);
  QStringList lots;
  for (const auto &lot : passport->lotes) lots << lot.nome.value_or(QString());
  EXPECT_EQ(lots, (QStringList{"Meia-entrada", "Infantil", "Inteira"}));  // no inactive lot
  // Weekend days carry the higher calendar prices: the adult lot expects 149.9 instead of 129.9,
  // and the half-price lot expects 74.95 instead of 64.95.
  const bool high = weekend(tomorrow);
  EXPECT_DOUBLE_EQ(passport->lotes[0].preco, high ? 74.95 : 64.95);
  // The child lot costs 80 on every day.
  EXPECT_DOUBLE_EQ(passport->lotes[1].preco, 80);
  EXPECT_DOUBLE_EQ(passport->lotes[2].preco, high ? 149.9 : 129.9);
  // The minimum shown is the adult lot's price, the highest of the three, not the cheapest lot.
  EXPECT_DOUBLE_EQ(passport->precoMinimo, passport->lotes[2].preco);  // shown by the adult lot
  // The calendar entry for tomorrow shows the same price as the ticket list.
  EXPECT_DOUBLE_EQ(days.value(tomorrow.toString(Qt::ISODate)).precoMinimo, passport->precoMinimo);

  // Today's boat ride closed for sale; it is still listed.
  const auto *boat = ticketOn(*catalogue, today(), kBoat);
  ASSERT_NE(boat, nullptr);
  // Sale blocks are checked against wall-clock time, not the harness clock.
  EXPECT_EQ(saleBlocks(*boat, 1, QDateTime::currentMSecsSinceEpoch()), (SaleBlocks{false, true}));
  EXPECT_EQ(boat->modoColetaParticipantes, CollectionMode::Opcional);

  // The zip line is sold on weekends only.
  QDate saturday = today();
  while (saturday.dayOfWeek() != 6) saturday = saturday.addDays(1);
  // The Saturday found is today itself when today is a Saturday; Monday is two days after it.
  const QDate monday = saturday.addDays(2);
  EXPECT_NE(ticketOn(*catalogue, saturday, kZipLine), nullptr);
  const auto *zipLine = ticketOn(*catalogue, saturday, kZipLine);
  ASSERT_NE(zipLine, nullptr);
  EXPECT_EQ(zipLine->cpfOpcionalIdadeMax, 12);
  ASSERT_TRUE(zipLine->formConfig);
  EXPECT_EQ(zipLine->formConfig->campos.size(), 7);
  // The Monday right after that Saturday does not offer the zip line.
  EXPECT_EQ(ticketOn(*catalogue, monday, kZipLine), nullptr);
}

// The day after tomorrow is sold out, yet with over-stock selling it stays on the calendar and its
// passport is offered with zero stock.
TEST_F(CatalogueLive, SellingOverTheStockListsSoldOutDays) {
  const auto catalogue = openAs(QStringLiteral("gerente@parquedemo.com.br"), true);
  const QDate soldOut = today().addDays(2);
  EXPECT_TRUE(catalogue->days().contains(soldOut.toString(Qt::ISODate)));
  const auto *passport = ticketOn(*catalogue, soldOut, kPassport);
  ASSERT_NE(passport, nullptr);
  EXPECT_EQ(passport->estoqueDisponivel, 0);
}

TEST_F(CatalogueLive, PricesChangedInTheDatabaseReachTheNextDayLoad) {
  const auto catalogue = openAs(QStringLiteral("operador@parquedemo.com.br"), false);
  // A day 85 ahead is used for the price change.
  const QDate far = today().addDays(85);
  const QString day = far.toString(Qt::ISODate);
  // Shared by the update and the restore so both touch only the boat's lot named Adulto on that
  // day; the alias l is supplied by each update statement.
  const QString where = QStringLiteral(
                            "from disponibilidade_ingresso d where l.disponibilidade_id = d.id "
                            "and d.tipo_ingresso_id = '%1' and d.data = '%2' and l.nome = 'Adulto'")
                            .arg(kBoat, day);
  const auto *boat = ticketOn(*catalogue, far, kBoat);
  ASSERT_NE(boat, nullptr);
  EXPECT_DOUBLE_EQ(boat->lotes.last().preco, 35);

  sql(QStringLiteral("update lotes_ingresso l set preco = 37.5 ") + where);
  // Selecting the same day again reloads it from the backend, so the changed price appears without
  // reopening the catalogue.
  boat = ticketOn(*catalogue, far, kBoat);
  ASSERT_NE(boat, nullptr);
  EXPECT_DOUBLE_EQ(boat->lotes.last().preco, 37.5);
  // Puts the seeded price back so later runs again read 35.
  sql(QStringLiteral("update lotes_ingresso l set preco = 35 ") + where);
}

TEST_F(CatalogueLive, ForcedSaleReasonsOfTheDemoPark) {
  const auto session = QCoro::waitFor(access().staffAuth().signInWithPassword(
      QStringLiteral("operador@parquedemo.com.br"), QStringLiteral("Demo@2026")));
  ASSERT_TRUE(session.has_value());
  ReasonLists lists(SalesBackend::from(access()));
  const auto list = QCoro::waitFor(lists.load(kTenant, kForcedSaleModule));
  // The demo park lists reasons from a catalogue; the 10 is compared as it is.
  EXPECT_EQ(list.config, (ReasonConfig{ReasonMode::Catalogo, 10}));
  ReasonField field;
  field.setList(list);
  QStringList names;
  // The field's choices are compared in the order it offers them.
  for (const auto &reason : field.choices()) names << reason.nome;
  EXPECT_EQ(names, (QStringList{"Autorização da gerência", "Evento especial",
                                "Grupo escolar confirmado", "Outros"}));
}
