// The backend's price check against the counter's catalogue: every lot price the catalogue shows
// on the demo days must pass validar_preco_pedido, or every sale would be blocked.

#include "app/sales/catalogue/ticket_catalogue.h"
#include "demo_park.h"
#include "fake_notifier.h"
#include "live_backend_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <numeric>

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;

namespace {

class PriceCheckLive : public LiveBackendFixture {
 protected:
  void SetUp() override { connectToBackend(QStringLiteral("VelattoTest/precos")); }

  // The manager sells over the stock: sold-out days are listed too.
  std::unique_ptr<TicketCatalogue> openCatalogue() {
    const auto session = QCoro::waitFor(access().staffAuth().signInWithPassword(
        QStringLiteral("gerente@parquedemo.com.br"), QStringLiteral("Demo@2026")));
    EXPECT_TRUE(session.has_value());
    auto catalogue = std::make_unique<TicketCatalogue>(
        TicketCatalogue::Services{SalesBackend::from(access()), harness->clock, notifier});
    catalogue->setContext(kTenant, true);
    settle(*catalogue);
    return catalogue;
  }

  static void settle(const TicketCatalogue &catalogue) {
    QDeadlineTimer deadline(20000);
    while ((catalogue.loadingCalendar() || catalogue.loadingDay()) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // The answer of validar_preco_pedido for the items, with every price moved by `cents`.
  QJsonObject check(const QJsonArray &items, int cents) {
    QJsonArray moved;
    for (const QJsonValue &value : items) {
      QJsonObject item = value.toObject();
      // Whole cents, as a price typed or stored with two decimals reaches the wire.
      item["preco_unitario"] =
          std::round(item.value("preco_unitario").toDouble() * 100 + cents) / 100;
      moved.append(item);
    }
    const auto answer = QCoro::waitFor(SalesBackend::from(access()).client.rpc(
        QStringLiteral("validar_preco_pedido"),
        QJsonObject{{"p_itens", moved}, {"p_tolerancia", 0.01}}));
    EXPECT_TRUE(answer.has_value());
    return answer ? answer->toObject() : QJsonObject();
  }

  FakeNotifier notifier;
};

TEST_F(PriceCheckLive, EveryPriceTheCatalogueShowsPassesAndTwoCentsOffAreReported) {
  const auto catalogue = openCatalogue();
  const QDate today = harness->clock.today();
  int checked = 0;
  // Two weeks: weekdays and weekends, the holiday, the occupancy levels of the first days.
  for (int offset = 0; offset < 14; ++offset) {
    const QString day = today.addDays(offset).toString(Qt::ISODate);
    if (!catalogue->days().contains(day)) continue;
    ASSERT_TRUE(catalogue->selectDay(day));
    settle(*catalogue);
    QJsonArray items;
    for (const auto &ticket : catalogue->tickets()) {
      for (const auto &lot : ticket.lotes) {
        if (!lot.categoriaLoteId) continue;  // the counter checks lots with a category only
        items.append(QJsonObject{{"tipo_ingresso_id", ticket.id},
                                 {"data", day},
                                 {"categoria_lote_id", *lot.categoriaLoteId},
                                 {"preco_unitario", lot.preco},
                                 {"quantidade", 1}});
      }
    }
    if (items.isEmpty()) continue;
    checked += int(items.size());
    for (const int cents : {0, 1, -1}) {
      const QJsonObject answer = check(items, cents);
      EXPECT_TRUE(answer.value("valido").toBool())
          << day.toStdString() << " moved by " << cents << ": "
          << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
    }
    for (const int cents : {2, -2}) {
      const QJsonObject answer = check(items, cents);
      EXPECT_FALSE(answer.value("valido").toBool()) << day.toStdString();
      QList<int> reported;
      for (const QJsonValue &entry : answer.value("divergencias").toArray()) {
        reported.append(entry.toObject().value("index").toInt());
        EXPECT_EQ(entry.toObject().value("data").toString(), day);
        EXPECT_FALSE(entry.toObject().value("bar_nome").toString().isEmpty());
      }
      QList<int> all(items.size());
      std::iota(all.begin(), all.end(), 0);
      EXPECT_EQ(reported, all) << day.toStdString() << " moved by " << cents;
    }
  }
  EXPECT_GT(checked, 0) << "no lot with a category on the demo days";
}

}  // namespace
