/*
 * Checks the money rules of the charging step: typed amounts read as centavos, split shares,
 * approved payments summed against the amount due, instalment options built from fee settings, fee
 * settings and terminal refusals read from JSON answers, and the finalize button's state and
 * label. The free functions are driven by tables of cases, and each case's input is printed on
 * failure. The finalize tests start from a fixture sale that passes every condition and change one
 * thing per case through judge, so a disabled button points at that one change.
 */
#include "app/sales/common/money.h"
#include "app/sales/payments/charge_panel.h"
#include "app/sales/payments/fee_settings.h"
#include "app/sales/payments/payment_list.h"
#include "app/sales/payments/terminal_client.h"
#include "sale_fixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

// The arithmetic of taking the money: typed amounts, splits, instalments, and when the sale may
// be concluded.
using namespace velatto::sales;
using sale_fixtures::permissionsWith;

namespace {

// Builds a cash payment of the given value, approved unless another status is passed. The id joins
// value and status, so equal payments share an id; the arithmetic test still sums three of them to
// 99.99, so payments count per entry, not per id.
RegisteredPayment paid(double value, const QString &status = QStringLiteral("aprovado")) {
  RegisteredPayment payment;
  payment.id = QString::number(value) + status;
  payment.valor = value;
  payment.formaPagamento = QStringLiteral("dinheiro");
  payment.status = status;
  return payment;
}

}  // namespace

// A comma is the decimal mark and dots are thousands marks. Text without digits gives 0. A third
// decimal rounds half up: 0,285 gives 29, 0,284 gives 28 and 19,999 gives 2000. A leading comma or
// a currency prefix is accepted. Only the first group after a comma is read, so 1,2,3 gives 120.
TEST(TypedAmount, ParsesStraightToCentavos) {
  const struct {
    const char *typed;
    qint64 centavos;
  } cases[] = {
      {"1.234,56", 123456}, {"abc", 0},     {"", 0},       {"10", 1000},
      {"10,5", 1050},       {"0,29", 29},   {"0,285", 29}, {"0,284", 28},
      {"33,33", 3333},      {"1,2,3", 120}, {",5", 50},    {"R$ 7,05", 705},
      {"19,999", 2000},     {"0,1", 10},    {"00,01", 1},  {"1.000.000,00", 100000000},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(money::typedCentavos(QString::fromUtf8(c.typed)), c.centavos) << c.typed;
  }
}

// Each share is the balance divided by n and cut down to the cent, never rounded up: 100/7 =
// 14.2857 gives 14.28, 1000/7 = 142.857 gives 142.85 and 0.29/2 = 0.145 gives 0.14. A balance too
// small to split, such as 0.01/2, gives a zero share.
TEST(PaymentArithmetic, SplitsNeverAskMoreThanTheirShare) {
  const struct {
    double balance;
    int n;
    double share;
  } cases[] = {
      {100, 3, 33.33}, {10, 3, 3.33},     {100, 7, 14.28},   {66.67, 3, 22.22},
      {0.29, 2, 0.14}, {1000, 7, 142.85}, {33.34, 2, 16.67}, {0.01, 2, 0},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(splitShare(c.balance, c.n), c.share) << c.balance << " / " << c.n;
  }
}

TEST(PaymentArithmetic, ThirdsOfAHundredLeaveOneCentUntilTheLastPaysTheRest) {
  QList<RegisteredPayment> payments{paid(33.33), paid(33.33)};
  // Two payments of 33.33 sum to 66.66 and leave 33.34 in the dialog, which is far short of
  // covering the sale.
  EXPECT_NEAR(dialogBalance(100, paidAmount(payments)), 33.34, 1e-9);
  EXPECT_FALSE(paymentsCover(payments, 100));

  // three is a copy, so the third 33.33 goes only into it, and payments still holds two entries
  // when 33.34 is appended below, making exactly 100.
  auto three = payments;
  three.append(paid(33.33));
  EXPECT_NEAR(dialogBalance(100, paidAmount(three)), 0.01, 1e-9);
  EXPECT_FALSE(paymentsCover(three, 100));

  payments.append(paid(33.34));
  EXPECT_TRUE(paymentsCover(payments, 100));
  // Only approved payments count as paid.
  payments.append(paid(5, QStringLiteral("processando")));
  EXPECT_TRUE(paymentsCover(payments, 100));
  EXPECT_FALSE(paymentsCover({}, 0));
}

TEST(Instalments, MinimumInstalmentAndFeeFreeCount) {
  FeeSettings fees;
  fees.maxParcelas = 12;
  fees.parcelasSemJuros = 3;
  fees.valorMinimoParcelaCentavos = 500;
  for (int n = 1; n <= 12; ++n) fees.taxasCartao.insert(n, 2.0 * n);

  // Without fees passed on: 8 × R$ 5,00 is listed, 9 × R$ 4,44 is not.
  const auto plain = instalmentOptions(40, fees, false);
  ASSERT_EQ(plain.size(), 8);
  EXPECT_DOUBLE_EQ(plain.last().valorParcela, 5.0);
  for (const auto &option : plain) {
    EXPECT_DOUBLE_EQ(option.total, 40) << option.n;
    // Without fees passed on, every total stays at the amount, and semJuros marks exactly the
    // counts up to parcelasSemJuros.
    EXPECT_EQ(option.semJuros, option.n <= 3) << option.n;
  }

  // With fees: free up to 3, then the table's percent on top.
  const auto charged = instalmentOptions(40, fees, true);
  EXPECT_DOUBLE_EQ(charged.at(2).total, 40);
  // Index 3 is 4x, one past the fee-free counts, so the table's 8 percent applies: 40 × 1.08 =
  // 43.2, paid as 4 × 10.8.
  EXPECT_DOUBLE_EQ(charged.at(3).pct, 8);
  EXPECT_DOUBLE_EQ(charged.at(3).total, 43.2);
  EXPECT_DOUBLE_EQ(charged.at(3).valorParcela, 10.8);

  // An instalment a hair under the minimum (R$ 4,995) is not listed as R$ 5,00.
  const auto under = instalmentOptions(39.96, fees, false);
  // 39.96 / 8 = 4.995 would round to 5,00 but is under 500 centavos. The minimum is therefore
  // checked before rounding, 8x drops out, and 1x to 7x remain.
  EXPECT_EQ(under.size(), 7);
  // 1x is always listed, even below the minimum; nothing for no amount unless asked.
  const auto tiny = instalmentOptions(3, fees, true);
  ASSERT_EQ(tiny.size(), 1);
  EXPECT_EQ(tiny.first().n, 1);
  EXPECT_TRUE(instalmentOptions(0, fees, true).isEmpty());
  // With the fourth argument set, a zero amount gives a single 1x option totalling 0 instead of no
  // options at all.
  const auto lodgingZero = instalmentOptions(0, fees, true, true);
  ASSERT_EQ(lodgingZero.size(), 1);
  EXPECT_DOUBLE_EQ(lodgingZero.first().total, 0);

  fees.maxParcelas = 0;
  EXPECT_TRUE(instalmentOptions(100, fees, true).isEmpty());
}

// The same record is read wrapped in a success/data object, as the first element of an array, and
// bare, and each reading gives identical settings. The card table arrives as JSON text, and only
// entries with a numeric key and a numeric value survive. Methods keep pix once and drop boleto.
// The minimum instalment, absent from the record, comes out as 500.
TEST(FeeSettings, AnswersReadWrappedListedOrPlain) {
  const QJsonObject record{{"taxa_pix", 1.5},
                           {"taxas_cartao", R"({"1": 3.1, "2": "x", "tres": 9})"},
                           {"repassar_taxa_cliente", true},
                           {"max_parcelas", 6},
                           {"parcelas_sem_juros", 2},
                           {"metodos_habilitados", QJsonArray{"pix", "boleto", "pix"}}};
  for (const QJsonValue &answer : {QJsonValue(QJsonObject{{"success", true}, {"data", record}}),
                                   QJsonValue(QJsonArray{record}), QJsonValue(record)}) {
    const auto fees = FeeSettings::fromAnswer(answer, QStringLiteral("pagarme"));
    EXPECT_DOUBLE_EQ(fees.taxaPix, 1.5);
    EXPECT_EQ(fees.taxasCartao, (QMap<int, double>{{1, 3.1}}));
    EXPECT_TRUE(fees.repassarTaxaCliente);
    EXPECT_EQ(fees.maxParcelas, 6);
    EXPECT_EQ(fees.parcelasSemJuros, 2);
    EXPECT_EQ(fees.valorMinimoParcelaCentavos, 500);
    EXPECT_EQ(fees.metodosHabilitados, QStringList{"pix"});
  }
  const auto fallback =
      FeeSettings::fromAnswer(QJsonObject{{"success", false}}, QStringLiteral("pagarme"));
  EXPECT_EQ(fallback, FeeSettings::defaults());
}

// Arrays under details are flattened in key order, blank entries are dropped and the rest are
// joined by single spaces; details wins over error. A details string is trimmed, an empty details
// array falls back to error, and with neither the caller's default is returned.
TEST(SuperTefRefusal, DetailsFlattenInOrderOrFallBack) {
  const auto object =
      QJsonObject{{"details", QJsonObject{{"amount", QJsonArray{"Valor inválido", " "}},
                                          {"pos_id", QJsonArray{"Terminal ocupado"}}}},
                  {"error", "ignorado"}};
  EXPECT_EQ(superTefRefusal(object, "x"), QStringLiteral("Valor inválido Terminal ocupado"));
  EXPECT_EQ(superTefRefusal(QJsonObject{{"details", "  texto "}}, "x"), QStringLiteral("texto"));
  EXPECT_EQ(superTefRefusal(QJsonObject{{"details", QJsonArray{}}, {"error", "E"}}, "x"),
            QStringLiteral("E"));
  EXPECT_EQ(superTefRefusal(QJsonObject{}, "padrão"), QStringLiteral("padrão"));
}

// ---- the finalize button

namespace {

// A complete counter sale of R$ 100,00 in cash, paid in full, by an operator with every right.
class FinalizeButton : public ::testing::Test {
 protected:
  // One line of 100 with participants collected after payment, a customer, immediate charging, one
  // approved payment of 100 and an administrator: finalizeState enables this as it stands, so each
  // test breaks one condition from here.
  FinalizeButton() {
    auto &draft = data_.rascunho;
    sale_fixtures::addLine(draft, "a", 100).modoColetaParticipantes = CollectionMode::PosPagamento;
    draft.cliente = QJsonObject{{"id", "c1"}};
    draft.tipoProduto = ProductKind::Ingressos;
    draft.modo = ChargingMode::Imediato;
    data_.pagamentos = {paid(100)};
    permissions_ = velatto::session::PermissionState::administrator();
  }

  // Works on copies of the fixture's data and permissions, so one case's edits never reach the
  // next. Totals are computed after edit and before inputs, so inputs can change only ChargeInputs
  // fields, never the totals. The braced list is positional and must follow the field order of
  // ChargeInputs.
  FinalizeState judge(
      const std::function<void(SaleScreenData &, velatto::session::PermissionState &)> &edit,
      const std::function<void(ChargeInputs &)> &inputs = {}) {
    SaleScreenData data = data_;
    auto permissions = permissions_;
    edit(data, permissions);
    ChargeInputs in{data,
                    computeTotals(data.rascunho, permissions, data.pagamentos),
                    permissions,
                    {},
                    1,
                    1,
                    FeeSettings::defaults(),
                    {},
                    {},
                    {},
                    reason_};
    if (inputs) inputs(in);
    return finalizeState(in);
  }

  SaleScreenData data_;
  velatto::session::PermissionState permissions_;
  ReasonField reason_{true};
};

}  // namespace

// Paid and due must agree within 0.009. 99.992 and 100.008 are off by 0.008 and pass; 99.99 and
// 100.01 are off by a cent and fail. Overpaying therefore holds the button back as much as
// underpaying does. The label shows the amount due whatever was paid.
TEST_F(FinalizeButton, PaidAgainstDueWithinNineThousandths) {
  const struct {
    double paid;
    bool enabled;
  } cases[] = {{100, true}, {99.99, false}, {100.01, false}, {99.992, true}, {100.008, true}};
  for (const auto &c : cases) {
    const auto state =
        judge([&](SaleScreenData &data, auto &) { data.pagamentos = {paid(c.paid)}; });
    EXPECT_EQ(state.enabled, c.enabled) << c.paid;
    EXPECT_EQ(state.label, QStringLiteral("Concluir venda · R$ 100,00"));
  }
  EXPECT_FALSE(judge([](SaleScreenData &data, auto &) { data.pagamentos.clear(); }).enabled);
  // 99,99 registered, then the remaining cent.
  EXPECT_TRUE(judge([](SaleScreenData &data, auto &) {
                data.pagamentos = {paid(99.99), paid(0.01)};
              }).enabled);
}

TEST_F(FinalizeButton, EachConditionHoldsItBack) {
  using Permissions = velatto::session::PermissionState;
  const struct {
    const char *name;
    std::function<void(SaleScreenData &, Permissions &)> edit;
    std::function<void(ChargeInputs &)> inputs;
  } cases[] = {
      {"no venda.create",
       [](auto &, Permissions &p) { p = permissionsWith({"venda.cobrar_imediato"}); },
       {}},
      {"no venda.cobrar_imediato",
       [](auto &, Permissions &p) { p = permissionsWith({"venda.create"}); },
       {}},
      {"no customer", [](SaleScreenData &d, auto &) { d.rascunho.cliente.reset(); }, {}},
      {"no charging mode", [](SaleScreenData &d, auto &) { d.rascunho.modo.reset(); }, {}},
      {"participants missing", [](auto &, auto &) {},
       [](ChargeInputs &in) { in.participantsComplete = 0; }},
      {"promotions still running", [](auto &, auto &) {},
       [](ChargeInputs &in) { in.promotionsPending = true; }},
      {"unsettled terminal charge", [](auto &, auto &) {},
       [](ChargeInputs &in) { in.unsettledCharge = true; }},
      {"finalizing", [](auto &, auto &) {}, [](ChargeInputs &in) { in.finalizing = true; }},
      {"discount without venda.aplicar_desconto",
       [](SaleScreenData &d, Permissions &p) {
         // A discount of 10 brings the amount due to 90 and the payment follows it, so only the
         // missing venda.aplicar_desconto right can hold the button back.
         d.rascunho.desconto.valor = 10;
         d.pagamentos = {paid(90)};
         p = permissionsWith({"venda.create", "venda.cobrar_imediato"});
       },
       {}},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(judge(c.edit, c.inputs).enabled) << c.name;
  }
  EXPECT_TRUE(judge([](auto &, auto &) {}).enabled);
  const auto unsettled =
      judge([](auto &, auto &) {}, [](ChargeInputs &in) { in.unsettledCharge = true; });
  EXPECT_EQ(unsettled.note, QStringLiteral("Há um pagamento no terminal sem confirmação."));
}

// A counter courtesy is concluded with no payment, but it needs venda.cortesia and a reason that
// is not blank. If a limit is set, it must reach the 100 total: 50 fails and 100 passes, so the
// limit is inclusive.
TEST_F(FinalizeButton, CourtesyNeedsItsRightAReasonAndTheLimit) {
  const auto courtesy = [](std::optional<double> limit, const QString &reason) {
    return [limit, reason](SaleScreenData &data, velatto::session::PermissionState &p) {
      data.formaBalcao = QStringLiteral("cortesia");
      data.pagamentos.clear();
      data.motivoCortesia = reason;
      p = permissionsWith({"venda.create", "venda.cobrar_imediato", "venda.cortesia"}, {}, limit);
    };
  };
  const auto granted = judge(courtesy(std::nullopt, QStringLiteral("Parceria")));
  EXPECT_TRUE(granted.enabled);
  EXPECT_EQ(granted.label, QStringLiteral("Emitir cortesia"));
  EXPECT_FALSE(judge(courtesy(std::nullopt, QStringLiteral("   "))).enabled);
  EXPECT_FALSE(judge(courtesy(50.0, QStringLiteral("Parceria"))).enabled);
  EXPECT_TRUE(judge(courtesy(100.0, QStringLiteral("Parceria"))).enabled);
  EXPECT_FALSE(judge([&](SaleScreenData &data, velatto::session::PermissionState &p) {
                 courtesy(std::nullopt, QStringLiteral("Parceria"))(data, p);
                 p.permissions.remove(QStringLiteral("venda.cortesia"));
               }).enabled);
}

// Clearing both items and people empties the cart, which disables the button and explains why in
// the note. Link mode needs no payment and no venda.cobrar_imediato, only venda.create and
// venda.gerar_link.
TEST_F(FinalizeButton, EmptyCartNotesAndLinkModeNeedsItsRight) {
  const auto empty = judge([](SaleScreenData &data, auto &) {
    data.rascunho.itens.clear();
    data.rascunho.pessoas.clear();
  });
  EXPECT_FALSE(empty.enabled);
  EXPECT_EQ(empty.note, QStringLiteral("Adicione ingressos para habilitar a cobrança."));
  const auto link = [](bool allowed) {
    return [allowed](SaleScreenData &data, velatto::session::PermissionState &p) {
      data.rascunho.modo = ChargingMode::Link;
      data.pagamentos.clear();
      p = permissionsWith(allowed ? QStringList{"venda.create", "venda.gerar_link"}
                                  : QStringList{"venda.create"});
    };
  };
  EXPECT_TRUE(judge(link(true)).enabled);
  EXPECT_EQ(judge(link(true)).label, QStringLiteral("Gerar link e enviar"));
  EXPECT_FALSE(judge(link(false)).enabled);
}

// Feeds chargePanel the unedited fixture with its own fees and optional pix promotion, then reads
// simulacao. Without fees passed on, both card totals equal the 100 due; passing them on adds 1x's
// 4.39 percent for 104.39. With no instalments and no promotion the simulation is null, but a pix
// promotion alone still produces one.
TEST_F(FinalizeButton, SimulationUsesFeesOnlyWhenPassedOnAndHidesWithoutOptions) {
  const auto simulation = [&](int maxParcelas, bool passOn, std::optional<PaymentPromotion> pix) {
    auto fees = FeeSettings::defaults();
    fees.repassarTaxaCliente = passOn;
    fees.taxasCartao = {{1, 4.39}, {2, 5.0}};
    fees.maxParcelas = maxParcelas;
    const ChargeInputs in{data_,
                          computeTotals(data_.rascunho, permissions_, data_.pagamentos),
                          permissions_,
                          {},
                          1,
                          1,
                          fees,
                          pix,
                          {},
                          {},
                          reason_};
    return chargePanel(in).value("simulacao");
  };
  const auto total = [](const QJsonValue &sim, int index) {
    return sim.toObject()
        .value("pedido")
        .toObject()
        .value("cartao")
        .toArray()
        .at(index)
        .toObject()
        .value("total")
        .toDouble();
  };
  const auto plain = simulation(2, false, std::nullopt);
  EXPECT_DOUBLE_EQ(total(plain, 0), 100);
  EXPECT_DOUBLE_EQ(total(plain, 1), 100);
  EXPECT_DOUBLE_EQ(total(simulation(2, true, std::nullopt), 0), 104.39);
  EXPECT_TRUE(simulation(0, false, std::nullopt).isNull());

  PaymentPromotion pix;
  pix.descontoTotal = 10;
  pix.totalFinal = 190;
  pix.promocoesAplicadas = {{QStringLiteral("PIX 5"), 5.0}};
  const auto promoted = simulation(0, false, pix).toObject().value("pedido").toObject();
  // The pix value is the promotion's totalFinal of 190, not the fixture's 100, and the percent
  // comes from the applied promotion's 5.0 rather than from descontoTotal.
  EXPECT_DOUBLE_EQ(promoted.value("pix").toDouble(), 190);
  EXPECT_EQ(promoted.value("promocaoPix").toObject().value("percentual").toDouble(), 5);
}
