/*
 * Tests ActivePromotions pricing over a fake backend transport. Each price call looks up active
 * promotions per ticket type, lot and day over the get_promocoes_ativas RPC, then reads products,
 * tiers and lots through other endpoints. What it learns is kept for 120 seconds of the clock. A
 * failed lookup is logged to the console and priced as no promotion. The fixture counts lookups
 * and other reads separately, so the tests can tell which answers came from memory.
 */
#include "app/sales/promotions/active_promotions.h"
#include "backend_harness.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// The engine's reads: which lookups it makes, in what order, and what it keeps for 120 s.
using namespace velatto;
using namespace velatto::sales;
using namespace std::chrono_literals;

namespace {

class ActivePromotionsTest : public ::testing::Test {
 protected:
  // The engine shares the harness's backend access, clock and console, so advancing h_.clock ages
  // its cache.
  ActivePromotionsTest() : engine_(SalesBackend::from(*h_.access), h_.clock, h_.console) {
    h_.transport.setHandler([this](const backend::HttpRequest &request) {
      const QString path = request.url.path();
      const auto body = QJsonDocument::fromJson(request.body).object();
      // Every lookup body is recorded; when failLookups_ is set, the lookup answers with a server
      // error instead.
      if (path.endsWith(u"/rpc/get_promocoes_ativas")) {
        lookups_.append(body);
        if (failLookups_) return velatto::testing::jsonReply(500, R"({"message":"fora do ar"})");
        // Only type A has a promotion: a single automatic, non-stackable, tiered-quantity one.
        const bool typeA = body.value("p_tipo_ingresso_id").toString() == u"A";
        const QJsonArray rows = typeA ? QJsonArray{QJsonObject{{"promocao_id", "p1"},
                                                               {"tipo_nome", "TIERED_QUANTITY"},
                                                               {"nome", "Dez por cento"},
                                                               {"prioridade", 1},
                                                               {"acumulavel", false},
                                                               {"aplicacao_automatica", true}}}
                                      : QJsonArray{};
        return velatto::testing::jsonReply(200, QJsonDocument(rows).toJson());
      }
      // Every other read counts here, whether or not an endpoint below matches it.
      ++otherReads_;
      if (path.endsWith(u"/promocao_produtos")) {
        return velatto::testing::jsonReply(
            200, R"([{"promocao_id":"p1","tipo_ingresso_id":"A","combo_id":null,"lote_id":null}])");
      }
      // One tier: 10 percent off from 1 unit.
      if (path.endsWith(u"/rpc/get_promocao_tiers")) {
        return velatto::testing::jsonReply(200,
                                           R"([{"quantidade_min":1,"desconto_percentual":10}])");
      }
      if (path.endsWith(u"/lotes_ingresso")) return velatto::testing::jsonReply(200, "[]");
      return velatto::testing::jsonReply(404, "{}");
    });
  }

  std::optional<PromotionResult> price() {
    PromotionRequest request;
    request.tenantId = QStringLiteral("t1");
    request.nowMs = h_.clock.nowMs();
    // An empty lot string leaves loteId unset, so that line has no lot.
    const auto line = [](const char *type, const char *lot, const QString &day) {
      PromotionInputLine input;
      input.ingressoId = QString::fromLatin1(type);
      if (*lot) input.loteId = QString::fromLatin1(lot);
      input.data = day;
      input.quantidade = 1;
      input.preco = 100;
      return input;
    };
    // Four lines: A in lots l1 and l2 on the same day, B with neither lot nor day, and a repeat of
    // the first A line, which shares its lookup.
    request.linhas = {line("A", "l1", "2026-12-20"), line("A", "l2", "2026-12-20"),
                      line("B", "", QString()), line("A", "l1", "2026-12-20")};
    // engine->price yields an optional of an optional; the outer layer is dereferenced here, and
    // the inner one is what the tests check.
    return *QCoro::waitFor(
        [](ActivePromotions *engine,
           PromotionRequest r) -> QCoro::Task<std::optional<std::optional<PromotionResult>>> {
          co_return co_await engine->price(std::move(r));
        }(&engine_, request));
  }

  velatto::testing::BackendHarness h_;
  ActivePromotions engine_;
  QList<QJsonObject> lookups_;
  int otherReads_ = 0;
  bool failLookups_ = false;
};

}  // namespace

TEST_F(ActivePromotionsTest, LookupsInOrderOfFirstAppearanceKeptFor120Seconds) {
  const auto result = price();
  ASSERT_TRUE(result);
  EXPECT_DOUBLE_EQ(result->descontoTotal, 30);  // 10 % of the three lines of A
  QStringList asked;
  for (const auto &lookup : lookups_) {
    asked << lookup.value("p_tipo_ingresso_id").toString() + u'/' +
                 lookup.value("p_lote_id").toString(QStringLiteral("-")) + u'/' +
                 lookup.value("p_data_uso").toString();
  }
  // The lot-less key first; a line without a day is looked up for today.
  const QString today = h_.clock.today().toString(Qt::ISODate);
  // Four distinct lookups for four lines. The repeated A/l1 line adds none, and A's day is also
  // looked up once without a lot, ahead of its lots.
  EXPECT_EQ(asked,
            (QStringList{"A/-/2026-12-20", "A/l1/2026-12-20", "A/l2/2026-12-20", "B/-/" + today}));

  lookups_.clear();
  const int reads = otherReads_;
  // 119 s is still inside the 120 s window, so no lookups and no other reads happen.
  h_.clock.advance(119s);
  ASSERT_TRUE(price());
  EXPECT_TRUE(lookups_.isEmpty());
  EXPECT_EQ(otherReads_, reads);

  // Reaching 120 s in total expires everything, and all four lookups run again.
  h_.clock.advance(1s);
  ASSERT_TRUE(price());
  EXPECT_EQ(lookups_.size(), 4);
  EXPECT_GT(otherReads_, reads);
}

TEST_F(ActivePromotionsTest, AFailedLookupCountsAsNoPromotionAndIsNotKept) {
  // From here on, every lookup answers 500.
  failLookups_ = true;
  const auto result = price();
  ASSERT_TRUE(result);
  EXPECT_DOUBLE_EQ(result->descontoTotal, 0);
  EXPECT_TRUE(
      h_.console.joined().contains(QStringLiteral("[DESCONTOS] Erro em get_promocoes_ativas:")));
  failLookups_ = false;
  lookups_.clear();
  // Nothing was kept from the failed round, so the retry looks up all four keys and finds the 10
  // percent again.
  const auto retried = price();
  EXPECT_EQ(lookups_.size(), 4);
  EXPECT_DOUBLE_EQ(retried->descontoTotal, 30);
}

TEST_F(ActivePromotionsTest, ALineWithoutADayIsLookedUpForTheLocalDayLateInTheEvening) {
  // 22:00 in São Paulo is already the next day in UTC.
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  tzset();
  // Sets the instant to 22:00 at an offset of -3 h, which is already past midnight in UTC.
  h_.clock.setNow(QDateTime(QDate(2026, 12, 14), QTime(22, 0), Qt::OffsetFromUTC, -3 * 3600)
                      .toMSecsSinceEpoch());
  ASSERT_TRUE(price());
  QStringList days;
  for (const auto &lookup : lookups_) {
    if (lookup.value("p_tipo_ingresso_id").toString() == u"B")
      days << lookup.value("p_data_uso").toString();
  }
  // Restores the TZ value found at the start, or removes it if there was none; tzset then makes
  // the C library read it again.
  if (previous.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", previous);
  }
  tzset();
  // The B line, which has no lot and no day, must be looked up for the local calendar day, not the
  // UTC one.
  EXPECT_EQ(days, QStringList{QStringLiteral("2026-12-14")});
}
