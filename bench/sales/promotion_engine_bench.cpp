/*
 * Benchmarks ActivePromotions on a synthetic cart served by a fake backend. answer supplies the
 * promotion lookup, per-type rule lists, scope rows, lots and return settings. Bench wires answer
 * into a test harness, fixes the clock and primes the caches with one price() call.
 * BM_EngineRunOnCachedRules times full runs and fails if any run sends a new request.
 * BM_EngineArithmetic fetches the promotions once and times runPromotionEngine alone.
 */
#include "app/sales/promotions/active_promotions.h"
#include "app/sales/promotions/promotion_engine.h"
#include "tests/support/backend_harness.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

// The promotion engine on a busy cart: 200 lines over 7 ticket types, 3 lots and 5 days, with one
// promotion of every type the engine applies (three of them competing, the others stacking).
// Budget: a run on cached rules under 2 ms.
using namespace velatto;
using namespace velatto::sales;

namespace {

QList<PromotionInputLine> cart(int lines) {
  QList<PromotionInputLine> out;
  for (int i = 0; i < lines; ++i) {
    PromotionInputLine line;
    line.ingressoId = QStringLiteral("tipo-%1").arg(i % 7);
    line.ingressoNome = QStringLiteral("Ingresso %1").arg(i % 7);
    line.loteId = QStringLiteral("lote-%1").arg(i % 3);
    line.loteNome = QStringLiteral("Lote %1").arg(i % 3);
    line.data = QStringLiteral("2026-12-%1").arg(20 + i % 5);
    line.quantidade = 1 + i % 3;
    line.preco = 37.9 + i % 11;
    out.append(line);
  }
  return out;
}

// One row per type. Priority cycles 0, 1, 2. Rows 0 to 3 are not cumulative and rows 4 to 7 are.
// Only row 0 applies to add-ons, only row 4 has a purchase limit (50), and every row carries the
// date 2026-12-22.
QList<QJsonObject> lookupRows() {
  const char *types[] = {
      "TIERED_QUANTITY", "EARLY_PURCHASE", "FIXED_DISCOUNT",         "FIXED_DATE",
      "BUY_N_GET_M",     "RETURN_TICKET",  "CATEGORY_PAIR_DISCOUNT", "TARIFA_FIXA"};
  QList<QJsonObject> rows;
  for (int i = 0; i < 8; ++i) {
    rows.append(QJsonObject{{"promocao_id", QStringLiteral("p%1").arg(i)},
                            {"tipo_nome", QString::fromLatin1(types[i])},
                            {"nome", QStringLiteral("Promoção %1").arg(i)},
                            {"prioridade", i % 3},
                            {"acumulavel", i >= 4},
                            {"aplicacao_automatica", true},
                            {"aplicar_em_adicionais", i == 0},
                            {"data_especifica", "2026-12-22"},
                            {"limite_compra", i == 4 ? QJsonValue(50) : QJsonValue()}});
  }
  return rows;
}

// The rule list is chosen by how the request path ends; any path not matched here gets an empty
// array.
QJsonArray rulesOf(const QString &function) {
  if (function.endsWith(u"tiers"))
    return QJsonArray{QJsonObject{{"quantidade_min", 5}, {"desconto_percentual", 10}},
                      QJsonObject{{"quantidade_min", 50}, {"desconto_percentual", 15}}};
  if (function.endsWith(u"early_purchase"))
    return QJsonArray{QJsonObject{{"dias_antecedencia_min", 3}, {"desconto_percentual", 5}}};
  if (function.endsWith(u"fixed_discount"))
    return QJsonArray{QJsonObject{{"quantidade_min", 2}, {"desconto_percentual", 8}}};
  // Rule r1: buying 3 of tipo-1 is paired with 1 tipo-1 free, priced 40.
  if (function.endsWith(u"buy_n_get"))
    return QJsonArray{QJsonObject{{"id", "r1"},
                                  {"produto_compra_id", "tipo-1"},
                                  {"quantidade_compra", 3},
                                  {"produto_gratis_id", "tipo-1"},
                                  {"produto_gratis_nome", "Ingresso 1"},
                                  {"quantidade_gratis", 1},
                                  {"preco_produto_gratis", 40}}};
  if (function.endsWith(u"category_pair"))
    return QJsonArray{QJsonObject{{"desconto_percentual", 50}, {"quantidade_min", 1}}};
  if (function.endsWith(u"tarifa_fixa"))
    return QJsonArray{QJsonObject{{"lote_id", "lote-2"}, {"preco_fixo", 39}}};
  return {};
}

// The backend of the bench: every lookup finds every promotion; rules, scope and lots as above.
backend::HttpReply answer(const backend::HttpRequest &request) {
  const QString path = request.url.path();
  // The lookup returns all eight rows whatever the request's parameters.
  if (path.endsWith(u"/rpc/get_promocoes_ativas")) {
    QJsonArray rows;
    for (const auto &row : lookupRows()) rows.append(row);
    return testing::jsonReply(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
  }
  // Every rule lookup shares the get_promocao_ prefix; rulesOf then matches the full path's
  // ending.
  if (path.contains(u"/rpc/get_promocao_")) {
    return testing::jsonReply(200, QJsonDocument(rulesOf(path)).toJson(QJsonDocument::Compact));
  }
  if (path.endsWith(u"/promocao_produtos")) {
    QJsonArray rows;
    // Scope: each of the 8 promotions covers each of the 7 ticket types, 56 rows.
    for (int p = 0; p < 8; ++p) {
      for (int t = 0; t < 7; ++t) {
        rows.append(QJsonObject{{"promocao_id", QStringLiteral("p%1").arg(p)},
                                {"tipo_ingresso_id", QStringLiteral("tipo-%1").arg(t)}});
      }
    }
    return testing::jsonReply(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
  }
  if (path.endsWith(u"/lotes_ingresso")) {
    QJsonArray rows;
    for (int l = 0; l < 3; ++l) {
      // Each lot has its own category; lote-2's public type is crianca and the other two are
      // adulto.
      rows.append(QJsonObject{
          {"id", QStringLiteral("lote-%1").arg(l)},
          {"nome", QStringLiteral("Lote %1").arg(l)},
          {"categoria_lote_id", QStringLiteral("cat-%1").arg(l)},
          {"categorias_lote",
           QJsonObject{{"nome", "Categoria"}, {"tipo_publico", l == 2 ? "crianca" : "adulto"}}}});
    }
    return testing::jsonReply(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
  }
  if (path.endsWith(u"/promocao_retorno")) {
    return testing::jsonReply(
        200,
        R"({"compra_dias_semana":[0,1,2,3,4,5,6],"validade_base":"data_uso","validade_dias":30})");
  }
  // Any other path gets a 404 with an empty object.
  return testing::jsonReply(404, "{}");
}

struct Bench {
  testing::BackendHarness harness;
  // engine is built from harness, so harness must stay declared before it.
  ActivePromotions engine{SalesBackend::from(*harness.access), harness.clock, harness.console};
  PromotionRequest request;

  explicit Bench(int lines) {
    // The clock is fixed at 2026-12-14 10:00, six to ten days before the cart's dates, and
    // request.nowMs copies it.
    harness.clock.setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0)).toMSecsSinceEpoch());
    harness.transport.setHandler(answer);
    request.tenantId = QStringLiteral("t1");
    request.nowMs = harness.clock.nowMs();
    request.linhas = cart(lines);
    request.adicionais = {{QStringLiteral("a1"), 50}, {QStringLiteral("a2"), 30}};
    price();  // fills the caches
  }
  // Runs the price coroutine to completion with QCoro::waitFor, unwraps the task's outer optional
  // and returns the engine's own result.
  std::optional<PromotionResult> price() {
    return *QCoro::waitFor(
        [](ActivePromotions *e,
           PromotionRequest r) -> QCoro::Task<std::optional<std::optional<PromotionResult>>> {
          co_return co_await e->price(std::move(r));
        }(&engine, request));
  }
};

// A whole run as the sales screen asks for it, every lookup and rule list in the caches.
void BM_EngineRunOnCachedRules(benchmark::State &state) {
  Bench bench(static_cast<int>(state.range(0)));
  // The request count after priming; any change by the end of the timed loop means a run missed
  // the caches.
  const auto requests = bench.harness.transport.requests().size();
  for (auto _ : state) benchmark::DoNotOptimize(bench.price());
  if (bench.harness.transport.requests().size() != requests) state.SkipWithError("not cached");
}
BENCHMARK(BM_EngineRunOnCachedRules)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The arithmetic alone.
void BM_EngineArithmetic(benchmark::State &state) {
  Bench bench(static_cast<int>(state.range(0)));
  // promotionsFor is awaited once, outside the loop, so only the engine arithmetic on these
  // promotions and the engine's lots is timed.
  const auto promotions = *QCoro::waitFor(
      [](ActivePromotions *e, PromotionRequest r) -> QCoro::Task<std::optional<QList<Promotion>>> {
        co_return co_await e->promotionsFor(std::move(r));
      }(&bench.engine, bench.request));
  EngineInput input;
  input.linhas = bench.request.linhas;
  input.adicionais = bench.request.adicionais;
  input.promotions = promotions;
  input.lots = &bench.engine.lots();
  // Same day as the harness clock, so date-dependent rules see the same day as in the cached runs.
  input.today = QDate(2026, 12, 14);
  for (auto _ : state) benchmark::DoNotOptimize(runPromotionEngine(input));
}
BENCHMARK(BM_EngineArithmetic)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  // The QCoreApplication exists before any benchmark runs, for the Qt and QCoro code they drive.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
