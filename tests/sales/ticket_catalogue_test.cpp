/*
 * Tests TicketCatalogue against a fake backend. The areas covered are the calendar of the
 * principal ticket type with fluctuation prices, the tickets and lots of a selected day, the
 * quantities that takeAddition hands on, and how stale or failed loads are handled. The fixture
 * seeds five days of a passport and a boat ride. Each test opens a catalogue through open, which
 * sets the tenant context and waits in settle until both the calendar and day loads finish.
 * h_.backend answers the requests, and its read counters, logged RPC ranges and failing set show
 * what the catalogue fetched. Some tests defer transport answers and must pump the Qt event loop
 * to receive them.
 */
#include "app/sales/catalogue/ticket_catalogue.h"
#include "catalogue_fixture.h"
#include "fake_notifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QUrlQuery>

#include <ctime>

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace catalogue_fixture;

namespace {

// These ids serve both as ticket type ids and as the ids of catalogue entries.
const QString kPassport = QStringLiteral("passaporte");
const QString kBoat = QStringLiteral("barco");

// A passport with three lot categories and price fluctuation on the adult and half lots, and a
// boat ride without fluctuation, each on sale for the next days; the passport is the principal.
class CatalogueTest : public ::testing::Test {
 protected:
  // The passport is listed at 120 and the boat at 35.
  CatalogueTest() {
    auto &b = h_.backend;
    b.types.insert(kPassport, CatalogueBackend::type(kPassport, "Passaporte", 120));
    b.types.insert(kBoat, CatalogueBackend::type(kBoat, "Barco", 35));
    // Days 0 to 4 from the clock's today are seeded.
    for (int offset = 0; offset < 5; ++offset) {
      const QString day = h_.day(offset);
      // Rows are appended as passport then boat for each day. days[2k] is therefore the passport
      // row of day k, which is what the tests change when they set days[0] or days[4] to zero
      // stock. The trailing false marks the fifth lot as inactive.
      b.days.append({"p" + QString::number(offset),
                     kPassport,
                     day,
                     10,
                     100,
                     {},
                     {{"inteira-" + day, "Inteira", 120, "adulto"},
                      {"meia-" + day, "Meia", 60, "meia"},
                      {"infantil-" + day, "Infantil", 80, "crianca"},
                      {"velho-" + day, "Antecipado", 5, "adulto", false}}});
      b.days.append({"b" + QString::number(offset),
                     kBoat,
                     day,
                     40,
                     40,
                     {},
                     {{"barco-" + day, "Adulto", 35, {}}}});
    }
    // Only the passport fluctuates. On day 1 the adult and half categories get new prices, while
    // the child category keeps its lot price of 80.
    b.addFluctuation(kPassport);
    b.addBar(kPassport, h_.day(1), "adulto", 149.9);
    b.addBar(kPassport, h_.day(1), "meia", 74.95);
  }

  // overStock is passed to setContext as the permission to sell beyond the stock.
  std::unique_ptr<TicketCatalogue> open(bool overStock = false) {
    auto catalogue = std::make_unique<TicketCatalogue>(
        TicketCatalogue::Services{h_.sales(), h_.harness.clock, notifier_});
    catalogue->setContext(kTenant, overStock);
    // Loads are asynchronous, so the catalogue is returned only after they settle.
    settle(*catalogue);
    return catalogue;
  }

  // Lets deferred answers arrive.
  static void settle(const TicketCatalogue &catalogue) {
    // The two-second cap makes a load that never ends fail the test instead of hanging it.
    QDeadlineTimer deadline(2000);
    while ((catalogue.loadingCalendar() || catalogue.loadingDay()) && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }

  // Linear search by id. It returns nullptr when the ticket is absent, which some tests assert.
  const TicketEntry *ticket(const TicketCatalogue &catalogue, const QString &id) {
    for (const auto &entry : catalogue.tickets()) {
      if (entry.id == id) return &entry;
    }
    return nullptr;
  }

  CatalogueHarness h_;
  FakeNotifier notifier_;
};

}  // namespace

TEST_F(CatalogueTest, NothingLoadsUntilTenantAndPermissionsAreKnown) {
  // Built directly instead of through open, so no settle runs.
  TicketCatalogue catalogue({h_.sales(), h_.harness.clock, notifier_});
  // Unknown permissions, and then an empty tenant, must each keep the catalogue idle.
  catalogue.setContext(kTenant, std::nullopt);
  catalogue.setContext(QString(), false);
  EXPECT_TRUE(h_.harness.transport.requests().empty());
  EXPECT_FALSE(catalogue.snapshot().value("ativo").toBool());
}

TEST_F(CatalogueTest, CalendarOfThePrincipalTypeWithFluctuationPrices) {
  h_.backend.principals = {kPassport};
  // The principal's only row of day 2 is sold out: that day leaves the calendar even though the
  // boat still has stock.
  h_.backend.days[4].stock = 0;
  const auto catalogue = open();

  EXPECT_EQ(catalogue->principalType(), kPassport);
  const auto days = catalogue->days();
  EXPECT_FALSE(days.contains(h_.day(2)));
  ASSERT_TRUE(days.contains(h_.day(1)));
  // The display price of the passport is its lowest lot at the day's price.
  EXPECT_DOUBLE_EQ(days.value(h_.day(0)).precoMinimo, 60);
  EXPECT_DOUBLE_EQ(days.value(h_.day(1)).precoMinimo, 74.95);
  // Fluctuation prices up to two months ahead: one call for today to today + 60 days.
  EXPECT_EQ(h_.backend.rpcRanges, QStringList{h_.day(0) + ".." + h_.day(60)});

  const auto snapshot = catalogue->snapshot();
  EXPECT_TRUE(snapshot.value("ativo").toBool());
  EXPECT_FALSE(snapshot.value("loadingCalendario").toBool());
  const auto cells = snapshot.value("mes").toObject().value("dias").toArray();
  // Finds a calendar cell by date, or returns an empty object when the month view does not contain
  // that date.
  const auto cell = [&](const QString &day) {
    for (const auto &value : cells) {
      if (value.toObject().value("data").toString() == day) return value.toObject();
    }
    return QJsonObject();
  };
  EXPECT_EQ(cell(h_.day(0)).value("estado").toString(), QStringLiteral("disponivel"));
  EXPECT_TRUE(cell(h_.day(0)).value("hoje").toBool());
  EXPECT_EQ(cell(h_.day(0)).value("preco").toString(), QStringLiteral("R$ 60"));
  // Day 2 is only in the month view when it falls in the current month, so the check is skipped
  // near the end of a month.
  if (h_.harness.clock.today().addDays(2).month() == h_.harness.clock.today().month()) {
    EXPECT_EQ(cell(h_.day(2)).value("estado").toString(), QStringLiteral("indisponivel"));
  }
}

TEST_F(CatalogueTest, SoldOutRowsAreListedOnlyForOperatorsWhoMaySellOverTheStock) {
  h_.backend.days[0].stock = 0;  // the passport of today
  // Without the permission to sell over the stock, the sold-out passport row is left out of the
  // day's list.
  auto catalogue = open(false);
  ASSERT_TRUE(catalogue->selectDay(h_.day(0)));
  settle(*catalogue);
  EXPECT_EQ(ticket(*catalogue, kPassport), nullptr);

  // Reopening with that permission lists the same row with zero stock.
  catalogue = open(true);
  ASSERT_TRUE(catalogue->selectDay(h_.day(0)));
  settle(*catalogue);
  ASSERT_NE(ticket(*catalogue, kPassport), nullptr);
  EXPECT_EQ(ticket(*catalogue, kPassport)->estoqueDisponivel, 0);
}

TEST_F(CatalogueTest, DayTicketsCarryTheirOwnDayAndEffectiveLotPrices) {
  h_.backend.pictures.insert(kBoat, "https://img/barco.png");
  const auto catalogue = open();
  ASSERT_TRUE(catalogue->selectDay(h_.day(1)));
  // The day load may still be running or may already have finished; the test accepts either.
  EXPECT_TRUE(catalogue->loadingDay() || !catalogue->tickets().isEmpty());
  settle(*catalogue);

  ASSERT_EQ(catalogue->tickets().size(), 2);
  // Tickets are ordered by price, so the boat at 35 comes before the passport.
  EXPECT_EQ(catalogue->tickets()[0].id, kBoat);  // cheaper first
  EXPECT_EQ(catalogue->tickets()[0].imagemUrl, QStringLiteral("https://img/barco.png"));
  const auto *passport = ticket(*catalogue, kPassport);
  ASSERT_NE(passport, nullptr);
  EXPECT_EQ(passport->data, h_.day(1));
  ASSERT_EQ(passport->lotes.size(), 3);  // the inactive lot is not offered
  EXPECT_EQ(passport->lotes[0].nome, QStringLiteral("Meia"));
  // Lots are ordered by effective price: Meia at 74.95, Infantil at 80, Inteira at 149.9.
  EXPECT_DOUBLE_EQ(passport->lotes[0].preco, 74.95);
  EXPECT_EQ(passport->lotes[1].nome, QStringLiteral("Infantil"));
  EXPECT_DOUBLE_EQ(passport->lotes[1].preco, 80);  // its category has no fluctuation price
  EXPECT_DOUBLE_EQ(passport->lotes[2].preco, 149.9);
  // Pictures are read once for all ticket types, not once per ticket.
  EXPECT_EQ(h_.backend.reads.value("images"), 1);
}

TEST_F(CatalogueTest, FluctuationPricesAreReadAgainAfterTwoMinutesOrAPriceBlock) {
  const auto catalogue = open();
  const auto rpcCalls = [&] { return h_.backend.reads.value("rpc"); };
  // Opening the catalogue fetches fluctuation prices once.
  ASSERT_EQ(rpcCalls(), 1);
  ASSERT_TRUE(catalogue->selectDay(h_.day(1)));
  EXPECT_EQ(rpcCalls(), 1);  // still fresh

  h_.backend.barRows = {};
  h_.backend.addBar(kPassport, h_.day(1), "adulto", 159.9);
  // After 119 seconds the cache is still used, so the old price of 149.9 stays despite the backend
  // change.
  h_.harness.clock.advance(std::chrono::seconds(119));
  ASSERT_TRUE(catalogue->selectDay(h_.day(1)));
  EXPECT_EQ(rpcCalls(), 1);
  EXPECT_DOUBLE_EQ(ticket(*catalogue, kPassport)->lotes.last().preco, 149.9);

  // At exactly 120 seconds the cache has expired, so the next selection refetches and picks up
  // 159.9.
  h_.harness.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(catalogue->selectDay(h_.day(1)));
  EXPECT_EQ(rpcCalls(), 2);
  EXPECT_DOUBLE_EQ(ticket(*catalogue, kPassport)->lotes.last().preco, 159.9);

  h_.backend.barRows = {};
  h_.backend.addBar(kPassport, h_.day(1), "adulto", 99.9);
  // invalidatePrices forces a refetch whatever the age of the cache.
  catalogue->invalidatePrices();
  ASSERT_TRUE(catalogue->selectDay(h_.day(1)));
  EXPECT_EQ(rpcCalls(), 3);
  EXPECT_DOUBLE_EQ(ticket(*catalogue, kPassport)->lotes.last().preco, 99.9);
}

TEST_F(CatalogueTest, ALateAnswerForAnEarlierDayIsDropped) {
  const auto catalogue = open();
  auto &transport = h_.harness.transport;
  transport.deferred = true;
  const QString first = h_.day(1);
  // The first day's request is delayed far longer than any other, so its answer arrives after day
  // 3's.
  transport.delayFor = [first](const HttpRequest &request) {
    return request.url.query(QUrl::FullyDecoded).contains("data=eq." + first) ? 60 : 1;
  };
  ASSERT_TRUE(catalogue->selectDay(first));
  // Day 3 is selected while day 1's answer is still outstanding.
  ASSERT_TRUE(catalogue->selectDay(h_.day(3)));
  settle(*catalogue);
  // Wait past the slow answer of the first day.
  QDeadlineTimer deadline(300);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

  EXPECT_EQ(catalogue->selectedDay(), h_.day(3));
  ASSERT_FALSE(catalogue->tickets().isEmpty());
  for (const auto &entry : catalogue->tickets()) EXPECT_EQ(entry.data, h_.day(3));
  // Acting on the first day's list is refused.
  EXPECT_EQ(catalogue->takeAddition(first, kBoat).error(), CatalogueError::StaleDay);
}

TEST_F(CatalogueTest, AFailedDayLoadShowsNoListAndSays) {
  const auto catalogue = open();
  ASSERT_TRUE(catalogue->selectDay(h_.day(0)));
  ASSERT_FALSE(catalogue->tickets().isEmpty());
  // From here on, day loads fail. The list of the previous day is cleared rather than kept.
  h_.backend.failing.insert("day");
  ASSERT_TRUE(catalogue->selectDay(h_.day(1)));
  EXPECT_TRUE(catalogue->tickets().isEmpty());
  const auto snapshot = catalogue->snapshot();
  EXPECT_TRUE(snapshot.value("falhou").toBool());
  // vazio is null, so the page shows the failure and not an empty-day message.
  EXPECT_TRUE(snapshot.value("vazio").isNull());
  EXPECT_EQ(notifier_.texts(velatto::platform::ToastKind::Error),
            QStringList{QStringLiteral("Erro ao carregar ingressos")});
  // A day whose load failed is refused as stale.
  EXPECT_EQ(catalogue->takeAddition(h_.day(1), kBoat).error(), CatalogueError::StaleDay);
}

TEST_F(CatalogueTest, AFailedCalendarSaysSoAndFluctuationFailuresAreSilent) {
  // All three loads fail, but the toast check below shows that only the calendar failure is
  // reported.
  h_.backend.failing = {"calendar", "rpc", "horizon"};
  const auto catalogue = open();
  EXPECT_TRUE(catalogue->days().isEmpty());
  EXPECT_FALSE(catalogue->loadingCalendar());
  EXPECT_EQ(notifier_.texts(velatto::platform::ToastKind::Error),
            QStringList{QStringLiteral("Erro ao carregar calendário")});
  // Without the horizon the prices are fetched up to today + 60 days.
  EXPECT_EQ(h_.backend.rpcRanges, QStringList{h_.day(0) + ".." + h_.day(60)});
  // With no calendar, no day can be selected.
  EXPECT_EQ(catalogue->selectDay(h_.day(1)).error(), CatalogueError::NotAvailable);
}

TEST_F(CatalogueTest, OnlyDaysOnSaleCanBeSelectedAndOnlyKnownIdsChanged) {
  const auto catalogue = open();
  // Yesterday, a day beyond the seeded range and a non-date string are all rejected.
  EXPECT_EQ(catalogue->selectDay(h_.day(-1)).error(), CatalogueError::NotAvailable);
  EXPECT_EQ(catalogue->selectDay(h_.day(30)).error(), CatalogueError::NotAvailable);
  EXPECT_EQ(catalogue->selectDay("amanhã").error(), CatalogueError::NotAvailable);
  ASSERT_TRUE(catalogue->selectDay(h_.day(2)));

  EXPECT_EQ(catalogue->toggleTicket("forjado").error(), CatalogueError::UnknownTicket);
  // Quantities apply to the lots of the open ticket only.
  EXPECT_EQ(catalogue->setLotQuantity("inteira-" + h_.day(2), 2).error(),
            CatalogueError::UnknownLot);
  ASSERT_TRUE(catalogue->toggleTicket(kBoat));
  // With the boat open, a passport lot is still unknown.
  EXPECT_EQ(catalogue->setLotQuantity("inteira-" + h_.day(2), 2).error(),
            CatalogueError::UnknownLot);
  // The open boat has no quantity chosen. An unknown ticket id is reported ahead of that.
  EXPECT_EQ(catalogue->takeAddition(h_.day(2), kBoat).error(), CatalogueError::NothingChosen);
  EXPECT_EQ(catalogue->takeAddition(h_.day(2), "forjado").error(), CatalogueError::UnknownTicket);

  // Fifty are requested and clamped to the boat's 40.
  ASSERT_TRUE(catalogue->setLotQuantity("barco-" + h_.day(2), 50));
  const auto snapshot = catalogue->snapshot();
  const auto boat = snapshot.value("ingressos").toArray().at(0).toObject();
  EXPECT_TRUE(boat.value("aberto").toBool());
  const auto lot = boat.value("lotes").toArray().at(0).toObject();
  EXPECT_EQ(lot.value("quantidade").toInt(), 40);  // clamped to the stock
  EXPECT_FALSE(lot.value("podeAumentar").toBool());
  EXPECT_EQ(boat.value("resumo").toString(), QStringLiteral("40 ingressos selecionados"));
  EXPECT_EQ(boat.value("estoqueTexto").toString(), QStringLiteral("40 disponíveis"));
  EXPECT_EQ(boat.value("horario").toString(), QStringLiteral("09:00"));

  // The addition carries the day, the id of day 2's boat row, and the lot price of 35.
  const auto addition = catalogue->takeAddition(h_.day(2), kBoat);
  ASSERT_TRUE(addition);
  EXPECT_EQ(addition->ingresso.data, h_.day(2));
  EXPECT_EQ(addition->ingresso.disponibilidadeId, QStringLiteral("b2"));
  ASSERT_EQ(addition->lotes.size(), 1);
  EXPECT_EQ(addition->lotes[0].quantidade, 40);
  EXPECT_DOUBLE_EQ(addition->lotes[0].lote.preco, 35);
  // The chosen quantities went with the addition.
  EXPECT_EQ(catalogue->takeAddition(h_.day(2), kBoat).error(), CatalogueError::NothingChosen);
}

TEST_F(CatalogueTest, ATenantChangeStartsOver) {
  const auto catalogue = open();
  ASSERT_TRUE(catalogue->selectDay(h_.day(0)));
  const int calendarReads = h_.backend.reads.value("calendar");
  // Switching tenant clears the selection and the list and reloads the calendar exactly once.
  catalogue->setContext("outro-parque", false);
  settle(*catalogue);
  EXPECT_TRUE(catalogue->selectedDay().isEmpty());
  EXPECT_TRUE(catalogue->tickets().isEmpty());
  EXPECT_EQ(h_.backend.reads.value("calendar"), calendarReads + 1);
}

TEST_F(CatalogueTest, TodayIsTheWorkstationsLocalDay) {
  // 22:30 in São Paulo is already the next day in UTC.
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  // tzset makes the C library read the changed TZ.
  tzset();
  // This local evening time is already the next day in UTC, so the calendar must start from the
  // local date.
  h_.harness.clock.setNow(
      QDateTime(QDate(2026, 12, 14), QTime(22, 30), Qt::OffsetFromUTC, -3 * 3600)
          .toMSecsSinceEpoch());
  const auto catalogue = open();
  bool sawCalendar = false;
  // The calendar request is recognised by its column list, and its lower date bound must be the
  // local day.
  for (const auto &request : h_.harness.transport.requests()) {
    const QUrlQuery query(request.url);
    if (query.queryItemValue("select").startsWith(
            "id,data,estoque_disponivel,estoque_total,tipo")) {
      EXPECT_EQ(query.queryItemValue("data"), QStringLiteral("gte.2026-12-14"));
      sawCalendar = true;
    }
  }
  EXPECT_TRUE(sawCalendar);
  EXPECT_EQ(catalogue->snapshot().value("hoje").toString(), QStringLiteral("2026-12-14"));
  // TZ is restored, or unset when it was absent, so later tests see the original zone. A failed
  // EXPECT above does not return early, so this step always runs.
  if (previous.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", previous);
  }
  tzset();
}
