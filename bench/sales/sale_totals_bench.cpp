#include "app/platform/json_patch.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/notifier.h"
#include "app/sales/draft/sale_draft_json.h"
#include "app/sales/draft/totals.h"
#include "app/sales/screen/sale_screen.h"
#include "app/sales/screen/sale_snapshot.h"
#include "manual_clock.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace velatto::sales;

namespace {

class SilentNotifier final : public velatto::platform::Notifier {
 public:
  void toast(velatto::platform::ToastKind, const QString &, const QString &) override {}
  QCoro::Task<bool> confirm(velatto::platform::ConfirmationRequest) override { co_return true; }
};

// A busy counter sale: `lines` lines of two tickets over a handful of ticket types and days, every
// tenth line part of a combo, add-ons per group and stand-alone, a promotion result and a coupon.
SaleScreenData busyCart(int lines) {
  SaleScreenData data;
  auto &draft = data.rascunho;
  draft.cliente = QJsonObject{{"id", "c1"}, {"email", "cliente@example.com"}};
  draft.tipoProduto = ProductKind::Ingressos;
  for (int i = 0; i < lines; ++i) {
    TicketLine line;
    line.itemId = QStringLiteral("item-%1").arg(i);
    line.tipoIngressoId = QStringLiteral("tipo-%1").arg(i % 7);
    line.tipoIngressoNome = QStringLiteral("Ingresso %1").arg(i % 7);
    line.loteId = QStringLiteral("lote-%1").arg(i % 3);
    line.loteNome = QStringLiteral("Lote %1").arg(i % 3);
    line.data = QStringLiteral("2025-12-%1").arg(10 + i % 5);
    line.quantidade = 2;
    line.precoUnitario = 37.9 + i % 11;
    line.precoTotal = line.precoUnitario * 2;
    if (i % 10 == 9) {
      line.combo = ComboMarker{
          QStringLiteral("grupo-%1").arg(i), "combo", "Combo", "item", QrMode::Unico, 1};
    }
    draft.itens.append(line);
    for (int p = 0; p < 2; ++p) {
      Participant person{line.itemId,
                         p,
                         p == 0 ? QStringLiteral("Pessoa %1").arg(i) : QString(),
                         std::nullopt,
                         QStringLiteral("1990-01-01"),
                         {}};
      draft.pessoas.append(person);
    }
  }
  for (int group = 0; group < 7 * 5; ++group) {
    AddonSelection addon;
    addon.id = QStringLiteral("adicional-%1").arg(group % 4);
    addon.quantidade = 2;
    addon.preco_unitario = 12.5;
    addon.subtotal = 25;
    draft.adicionaisPorIngresso.insert(
        QStringLiteral("tipo-%1|2025-12-%2").arg(group % 7).arg(10 + group / 7), {addon});
  }
  PromotionResult promotions;
  promotions.descontoTotal = 30;
  AppliedPromotion cumulative;
  cumulative.descontoValor = 20;
  cumulative.acumulavel = true;
  AppliedPromotion exclusive;
  exclusive.descontoValor = 10;
  promotions.promocoesAplicadas = {cumulative, exclusive};
  draft.resultadoPromocoes = promotions;
  AppliedCoupon coupon;
  coupon.tipo_desconto = QStringLiteral("percentual");
  coupon.valor = 10;
  coupon.aplicar_em_adicionais = true;
  coupon.acumulavel = false;
  draft.cupomAplicado = coupon;
  return data;
}

SnapshotInput snapshotInput(const SaleScreenData &data, const QJsonObject &dataJson,
                            const velatto::session::PermissionState &permissions,
                            SnapshotMemo *memo) {
  return SnapshotInput{data,         dataJson,  permissions, QDate(2025, 12, 6),
                       {true, true}, QString(), false,       false,
                       true,         true,      false,       memo};
}

// What every change costs: one line edited, then the totals and the snapshot the page receives,
// reusing the JSON of the lines that did not change, as the screen does.
void TotalsAndSnapshot(benchmark::State &state) {
  auto data = busyCart(static_cast<int>(state.range(0)));
  const auto permissions = velatto::session::PermissionState::administrator();
  DraftJsonMemo draftMemo;
  SnapshotMemo snapshotMemo;
  auto &edited = data.rascunho.itens[data.rascunho.itens.size() / 2];
  for (auto _ : state) {
    edited.precoUnitario = edited.precoUnitario == 40 ? 41 : 40;
    edited.precoTotal = edited.precoUnitario * edited.quantidade;
    const auto dataJson = toJson(data, &draftMemo);
    draftMemo.sweep();
    const auto snapshot = saleSnapshot(snapshotInput(data, dataJson, permissions, &snapshotMemo));
    snapshotMemo.sweep();
    benchmark::DoNotOptimize(snapshot.size());
  }
}
BENCHMARK(TotalsAndSnapshot)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The first snapshot of a screen: every element built.
void SnapshotFromScratch(benchmark::State &state) {
  const auto data = busyCart(static_cast<int>(state.range(0)));
  const auto permissions = velatto::session::PermissionState::administrator();
  for (auto _ : state) {
    const auto dataJson = toJson(data);
    benchmark::DoNotOptimize(
        saleSnapshot(snapshotInput(data, dataJson, permissions, nullptr)).size());
  }
}
BENCHMARK(SnapshotFromScratch)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The snapshot written as text, as the web channel does before it reaches the page.
void SnapshotText(benchmark::State &state) {
  const auto data = busyCart(static_cast<int>(state.range(0)));
  const auto permissions = velatto::session::PermissionState::administrator();
  const auto dataJson = toJson(data);
  const auto snapshot = saleSnapshot(snapshotInput(data, dataJson, permissions, nullptr));
  for (auto _ : state) {
    benchmark::DoNotOptimize(QJsonDocument(snapshot).toJson(QJsonDocument::Compact).size());
  }
}
BENCHMARK(SnapshotText)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void TotalsOnly(benchmark::State &state) {
  const auto data = busyCart(static_cast<int>(state.range(0)));
  const auto permissions = velatto::session::PermissionState::administrator();
  for (auto _ : state) {
    benchmark::DoNotOptimize(computeTotals(data.rascunho, permissions, data.pagamentos).totalDue);
  }
}
BENCHMARK(TotalsOnly)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void openScreen(SaleScreen &screen) {
  screen.setPermissions(velatto::session::PermissionState::administrator());
  screen.setIdentity(QStringLiteral("t1"), QStringLiteral("u1"));
  screen.open();
}

// The lines of a busy cart of `lines` lines, each of two tickets, added through the screen.
void fillScreen(SaleScreen &screen, int lines) {
  for (const auto &line : busyCart(lines).rascunho.itens) {
    TicketAddition addition;
    addition.ingresso.id = line.tipoIngressoId;
    addition.ingresso.nome = line.tipoIngressoNome;
    addition.ingresso.data = line.data;
    addition.ingresso.estoqueDisponivel = 1000;
    addition.lotes = {{LotOffer{line.loteId, line.loteNome, line.precoUnitario}, 2}};
    screen.addTicket(addition);
  }
}

// One "+" on a line: the change pipeline, the saved copy's comparison and the published snapshot
// as it leaves for the page: the patch against the previous one, written as JSON text.
void CartOperationToSnapshot(benchmark::State &state) {
  velatto::platform::ManualClock clock;
  velatto::platform::MemoryStorage storage;
  SilentNotifier notifier;
  SaleScreen screen(SaleScreen::Services{clock, notifier, storage, nullptr});
  openScreen(screen);
  screen.setPayments({});
  fillScreen(screen, static_cast<int>(state.range(0)));
  const QString itemId = screen.draft().itens.first().itemId;
  int step = 1;
  QJsonObject previous = screen.snapshot();
  for (auto _ : state) {
    (void)screen.adjustQuantity(itemId, step);
    step = -step;
    QJsonObject current = screen.snapshot();
    const auto patch = velatto::platform::json_patch::diff(previous, current);
    benchmark::DoNotOptimize(
        QJsonDocument(QJsonArray{*patch}).toJson(QJsonDocument::Compact).size());
    previous = std::move(current);
  }
}
BENCHMARK(CartOperationToSnapshot)->Arg(200)->Unit(benchmark::kMillisecond);

// The patch alone: two consecutive snapshots of the screen around one "+" (the snapshots share
// the JSON of everything the edit did not touch, as the screen's memos make them).
void SnapshotPatch(benchmark::State &state) {
  velatto::platform::ManualClock clock;
  velatto::platform::MemoryStorage storage;
  SilentNotifier notifier;
  SaleScreen screen(SaleScreen::Services{clock, notifier, storage, nullptr});
  openScreen(screen);
  fillScreen(screen, static_cast<int>(state.range(0)));
  const QJsonObject before = screen.snapshot();
  (void)screen.adjustQuantity(screen.draft().itens.first().itemId, 1);
  const QJsonObject after = screen.snapshot();
  for (auto _ : state) {
    const auto patch = velatto::platform::json_patch::diff(before, after);
    benchmark::DoNotOptimize(
        QJsonDocument(QJsonArray{*patch}).toJson(QJsonDocument::Compact).size());
  }
}
BENCHMARK(SnapshotPatch)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
