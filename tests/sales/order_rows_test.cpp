/*
 * Checks the functions that turn a counter sale's draft, totals and context into backend rows: the
 * order row, item rows, participant rows, stock lines, gifts and the audit entry. It also covers
 * the checks that refuse a sale and the journal that records how far a finalization got. The
 * helpers below build a fixed context (courtesy or cash), a draft with a customer, and payments.
 * Each test adds lines to a draft and reads back the JSON the functions return. Only the journal
 * test touches the disk, and it does so in a temporary directory.
 */
#include "app/sales/checkout/order_rows.h"
#include "app/sales/checkout/counter_checks.h"
#include "app/sales/checkout/finalization_journal.h"
#include "app/sales/common/permission_keys.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace velatto::sales;
using namespace sale_fixtures;

namespace {

// Builds the same context on every call. A courtesy context also carries a reason and the courtesy
// method. A normal one uses cash, which is what an order row shows when it has no payments.
OrderContext context(bool courtesy = false) {
  OrderContext c;
  c.tenantId = QStringLiteral("tenant");
  c.orderId = QStringLiteral("order");
  c.numero = QStringLiteral("1001");
  c.vendedorId = QStringLiteral("profile");
  c.contaPagamento = QStringLiteral("principal");
  c.courtesy = courtesy;
  c.courtesyReason = courtesy ? QStringLiteral("Parceria") : QString();
  c.chosenMethod = courtesy ? QStringLiteral("cortesia") : QStringLiteral("dinheiro");
  c.nowIso = QStringLiteral("2026-12-14T13:00:00.000Z");
  c.today = QStringLiteral("2026-12-14");
  return c;
}

SaleDraft customerDraft() {
  SaleDraft draft;
  draft.itens.reserve(8);  // the tests keep references to lines while adding more
  // The customer's display name sits under user_metadata.nome, and the order row and the audit
  // description read it from there.
  draft.cliente = QJsonObject{{"id", "cliente-1"},
                              {"email", "ana@exemplo.com"},
                              {"user_metadata", QJsonObject{{"nome", "Ana Souza"}}}};
  return draft;
}

// The id joins method and value, so "dinheiro" and 100 give "dinheiro100". Payments in one list
// stay distinct as long as no two share both.
RegisteredPayment payment(const QString &method, double value, std::optional<QString> code) {
  RegisteredPayment p;
  p.id = method + QString::number(value);
  p.formaPagamento = method;
  p.valor = value;
  p.codigoAutorizacao = std::move(code);
  return p;
}

}  // namespace

TEST(OrderRows, CourtesyAndSplitCardSaleWriteTheirOrderColumns) {
  SaleDraft draft = customerDraft();
  addLine(draft, "a", 100, 1);
  addLine(draft, "b", 50, 1);
  // The totals are set directly and the row takes its total and discount from them: 150 due, with
  // no manual discount.
  SaleTotals totals;
  totals.subtotal = 150;
  totals.totalDue = 150;

  // A courtesy of R$ 150,00: nothing due, the whole subtotal as discount, the reason kept.
  const auto courtesy = counterOrderRow(context(true), draft, totals, {});
  // The payment count of 0 and the null authorisation code follow from the empty payment list
  // passed for the courtesy.
  EXPECT_EQ(courtesy.value("total").toDouble(), 0);
  EXPECT_EQ(courtesy.value("desconto").toDouble(), 150);
  EXPECT_EQ(courtesy.value("status").toString(), "pago");
  EXPECT_EQ(courtesy.value("modo_cobranca").toString(), "cortesia");
  EXPECT_EQ(courtesy.value("forma_pagamento").toString(), "cortesia");
  EXPECT_EQ(courtesy.value("motivo_cortesia").toString(), "Parceria");
  EXPECT_EQ(courtesy.value("qtd_pagamentos").toInt(), 0);
  EXPECT_TRUE(courtesy.value("codigo_autorizacao").isNull());
  EXPECT_EQ(courtesy.value("cliente_nome").toString(), "Ana Souza");
  // The row's id is the context's orderId; the function does not make one.
  EXPECT_EQ(courtesy.value("id").toString(), "order");

  // Two cards: the first entry's form, both authorisation codes, a cash entry without one.
  const QList<RegisteredPayment> payments{payment("cartao_credito", 100, "AUT1"),
                                          payment("dinheiro", 20, std::nullopt),
                                          payment("cartao_debito", 30, "AUT2")};
  // The credit card comes first, so it sets forma_pagamento. The two card codes join with " | " in
  // list order, and the cash entry adds nothing because it has no code. The payment count covers
  // all three entries.
  const auto sale = counterOrderRow(context(), draft, totals, payments);
  EXPECT_EQ(sale.value("total").toDouble(), 150);
  EXPECT_EQ(sale.value("desconto").toDouble(), 0);
  EXPECT_EQ(sale.value("modo_cobranca").toString(), "imediato");
  EXPECT_EQ(sale.value("forma_pagamento").toString(), "cartao_credito");
  EXPECT_EQ(sale.value("codigo_autorizacao").toString(), "AUT1 | AUT2");
  EXPECT_EQ(sale.value("qtd_pagamentos").toInt(), 3);
  EXPECT_TRUE(sale.value("motivo_cortesia").isNull());
  // The draft has no promotion result, so both promotion columns are null rather than zero or
  // empty.
  EXPECT_TRUE(sale.value("desconto_promocao").isNull());
  EXPECT_TRUE(sale.value("promocoes_aplicadas").isNull());

  // Without payments the chosen method is written.
  EXPECT_EQ(counterOrderRow(context(), draft, totals, {}).value("forma_pagamento").toString(),
            "dinheiro");
}

TEST(OrderRows, ItemRowsNameLinesAndMakeFreeOrdersAllDiscount) {
  SaleDraft draft = customerDraft();
  // Two tickets at 64.95 make a subtotal of 129.9. The lot name is appended to the ticket name
  // after " - ".
  auto &lot = addLine(draft, "a", 64.95, 2);
  lot.loteNome = QStringLiteral("Meia-entrada");
  lot.loteId = QStringLiteral("lote");
  lot.disponibilidadeId = QStringLiteral("disp");
  // A combo line is named combo first, ticket second, and its row carries the combo id.
  auto &combo = addLine(draft, "b", 40, 1);
  combo.combo = ComboMarker{"g1", "c1", "Combo Família", "ci1", QrMode::PorPessoa, 1};
  // Clearing data leaves a line with no day. Its table price of 35, above the 30 charged, fills
  // preco_original.
  auto &undated = addLine(draft, "c", 30, 1);
  undated.data.clear();
  undated.tipo = QStringLiteral("mesa_vip");
  undated.precoOriginal = 35;

  // The caller supplies the item ids, and they are matched to lines by position, so the third id
  // lands on the third line.
  const QStringList ids{"i1", "i2", "i3"};
  const auto paid = itemRows(context(), draft, ids, false);
  ASSERT_EQ(paid.size(), 3);
  EXPECT_EQ(paid[0].toObject().value("nome_ingresso").toString(), "Inteira - Meia-entrada");
  EXPECT_EQ(paid[0].toObject().value("subtotal").toDouble(), 129.9);
  EXPECT_EQ(paid[1].toObject().value("nome_ingresso").toString(), "Combo Família - Inteira");
  EXPECT_EQ(paid[1].toObject().value("combo_id").toString(), "c1");
  // A line without a day is for the workstation's own day; an unknown kind is a day use.
  EXPECT_EQ(paid[2].toObject().value("data_uso").toString(), "2026-12-14");
  EXPECT_EQ(paid[2].toObject().value("tipo_ingresso").toString(), "dayuse");
  EXPECT_EQ(paid[2].toObject().value("preco_original").toDouble(), 35);
  // The lot line has no original price set, so its preco_original is null.
  EXPECT_TRUE(paid[0].toObject().value("preco_original").isNull());
  EXPECT_EQ(paid[2].toObject().value("id").toString(), "i3");

  // For a free order every row turns its whole subtotal into discount and its unit price into the
  // original price. For example, the first row gets a discount of 129.9 on a subtotal of 129.9,
  // and 64.95 as its original price.
  const auto free = itemRows(context(true), draft, ids, true);
  for (const auto &value : free) {
    const auto row = value.toObject();
    EXPECT_EQ(row.value("desconto_aplicado").toDouble(), row.value("subtotal").toDouble());
    EXPECT_EQ(row.value("preco_original").toDouble(), row.value("preco_unitario").toDouble());
  }
}

TEST(OrderRows, InvalidLinesAreNamedWithEveryProblem) {
  SaleDraft draft = customerDraft();
  addLine(draft, "a", 10, 1);
  // A line with every field set gives nullopt.
  EXPECT_FALSE(invalidLine(draft));
  // A cleared type id, quantity 0, price -1 and a NaN total each add a problem to one message, in
  // a fixed order.
  auto &bad = addLine(draft, "b", -1, 0);
  bad.tipoIngressoId.clear();
  bad.precoTotal = std::nan("");
  EXPECT_EQ(invalidLine(draft).value_or(QString()),
            "Item invalido (Inteira): tipoIngressoId ausente, quantidade invalida, precoUnitario "
            "invalido, precoTotal invalido");
  // Without a ticket name the header reads "sem nome", and one more problem is appended after the
  // others.
  bad.tipoIngressoNome.clear();
  EXPECT_TRUE(invalidLine(draft)->startsWith("Item invalido (sem nome): "));
  EXPECT_TRUE(invalidLine(draft)->endsWith("nome_ingresso vazio"));
}

TEST(OrderRows, ParticipantsGetPlaceholdersCodesAndOneSharedCodePerSingleCodeCombo) {
  SaleDraft draft = customerDraft();
  // Lines of 3, 2, 2 and 2 people make 9 participants. pessoas holds them in line order, so index
  // 0 is the first person of the first line.
  addLine(draft, "a", 10, 3);
  auto &optional = addLine(draft, "b", 10, 2);
  optional.modoColetaParticipantes = CollectionMode::Opcional;
  // The written row has the name trimmed and the CPF reduced to its digits.
  draft.pessoas[0].nome = QStringLiteral("  Bia  ");
  draft.pessoas[0].cpf = QStringLiteral("123.456.789-09");
  draft.pessoas[0].camposAdicionais.insert("f1", "sim");
  auto &first = addLine(draft, "c", 10, 2);
  first.combo = ComboMarker{"g", "combo", "Combo", "x", QrMode::Unico, 1};
  auto &second = addLine(draft, "d", 10, 2);
  // Both combo lines share group g in single-code mode, so singleCodeGroups lists g only once.
  second.combo = first.combo;

  ASSERT_EQ(participantCount(draft), 9);
  ASSERT_EQ(singleCodeGroups(draft), QStringList{"g"});
  QStringList codes;
  QStringList ids;
  // There is one code and one id per participant, indexed like the rows, so row i takes codes[i].
  for (int i = 0; i < 9; ++i) {
    codes << QStringLiteral("CODE%1XYZ").arg(i);
    ids << QStringLiteral("p%1").arg(i);
  }
  // The argument bundles one item id per line, the participant ids, the per-person codes and one
  // code per single-code group.
  const auto rows = participantRows(context(), draft,
                                    {{"i1", "i2", "i3", "i4"}, ids, codes, {{"g", "GROUPCODE"}}});
  ASSERT_EQ(rows.size(), 9);
  const auto row = [&](int i) { return rows[i].toObject(); };
  EXPECT_EQ(row(0).value("nome").toString(), "Bia");
  EXPECT_EQ(row(0).value("cpf").toString(), "12345678909");
  EXPECT_EQ(row(0).value("campos_adicionais").toObject().value("f1").toString(), "sim");
  // A person left blank on a mandatory line gets a placeholder name, with a null CPF and null
  // extra fields.
  EXPECT_EQ(row(1).value("nome").toString(), "Convidado");
  EXPECT_TRUE(row(1).value("cpf").isNull());
  EXPECT_TRUE(row(1).value("campos_adicionais").isNull());
  // Blank participants of an optional line after a line of three: positions 4 and 5.
  EXPECT_EQ(row(3).value("nome").toString(), "Participante 4");
  EXPECT_EQ(row(4).value("nome").toString(), "Participante 5");
  // Row 4 is the second person of the second line, so it takes item id i2 and the fifth code.
  EXPECT_EQ(row(4).value("item_pedido_id").toString(), "i2");
  EXPECT_EQ(row(4).value("qr_code").toString(), "CODE4XYZ");
  // One code shared by the four people of the combo, the first of its first line holds it.
  for (int i = 5; i < 9; ++i) {
    EXPECT_EQ(row(i).value("combo_qr_code").toString(), "GROUPCODE") << i;
    EXPECT_EQ(row(i).value("is_titular").toBool(), i == 5) << i;
  }
  // A row outside a single-code combo carries no group code and is not a holder.
  EXPECT_TRUE(row(0).value("combo_qr_code").isNull());
  EXPECT_FALSE(row(0).value("is_titular").toBool());

  // Link orders write no participant codes.
  const auto uncoded =
      participantRows(context(), draft, {{"i1", "i2", "i3", "i4"}, ids, {}, {{"g", "GROUPCODE"}}});
  // An empty code list writes a null qr_code for every person.
  EXPECT_TRUE(uncoded[0].toObject().value("qr_code").isNull());
}

TEST(OrderRows, StockLinesCarryTheForcedSaleFlagsOfTheirGroup) {
  SaleDraft draft = customerDraft();
  // Overrides are keyed by the ticketGroupKey of a line, so only lines in that group get the
  // forced flags.
  auto &forced = addLine(draft, "a", 10, 2);
  forced.disponibilidadeId = QStringLiteral("d1");
  forced.loteId = QStringLiteral("l1");
  addLine(draft, "b", 10, 1);  // no availability: takes no stock
  // A different ticket type id keeps this line out of the forced group, even though it has an
  // availability.
  auto &plain = addLine(draft, "c", 10, 1, QStringLiteral("tipo-b"));
  plain.disponibilidadeId = QStringLiteral("d2");
  draft.overrides.insert(ticketGroupKey(forced), ForcedSaleRecord{true, false, "Evento"});

  // Only lines with an availability take stock. posicao keeps each line's index in the draft, so
  // the positions are 0 and 2, skipping the line at 1.
  const auto lines = stockLines(draft);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].toObject(), (QJsonObject{{"posicao", 0},
                                              {"disponibilidade_id", "d1"},
                                              {"lote_id", "l1"},
                                              {"quantidade", 2},
                                              {"forcar_estoque", true},
                                              {"forcar_encerramento", false}}));
  EXPECT_EQ(lines[1].toObject().value("posicao").toInt(), 2);
  // An empty lot id is written as null.
  EXPECT_TRUE(lines[1].toObject().value("lote_id").isNull());
  EXPECT_FALSE(lines[1].toObject().value("forcar_estoque").toBool());

  // Each true flag adds its phrase after a fixed prefix, with " + " between phrases. The reason
  // held in the record is not part of the text.
  EXPECT_EQ(forcedSaleDescription({true, true, {}}),
            "Override de venda no PDV: estoque esgotado + apos encerramento");
  EXPECT_EQ(forcedSaleDescription({false, true, {}}),
            "Override de venda no PDV: apos encerramento");
}

TEST(OrderRows, GiftsOfEveryKindAreIssuedWithTheOrder) {
  SaleDraft draft = customerDraft();
  PromotionResult result;
  result.brindes.append(
      PromotionGift{"p1", "Compre 2 ganhe 1", "t1", "Passaporte", {}, {}, 1, 50, false, {}});
  result.brindes.append(
      PromotionGift{"p2", "Volte grátis", "t1", "Passaporte", {}, {}, 2, 0, true, "2027-01-31"});
  draft.resultadoPromocoes = result;
  // Both gifts become entries, the paid-for one and the return gift alike. The empty lot id of the
  // return gift becomes a null loteId.
  const auto gifts = orderGifts(draft);
  ASSERT_EQ(gifts.size(), 2);
  EXPECT_FALSE(gifts[0].toObject().value("isRetorno").toBool());
  EXPECT_EQ(gifts[1].toObject().value("quantidade").toInt(), 2);
  EXPECT_TRUE(gifts[1].toObject().value("loteId").isNull());
}

TEST(OrderRows, SaleAuditDescribesTheSaleAndWhatChangedItsPrice) {
  SaleDraft draft = customerDraft();
  auto &line = addLine(draft, "a", 90, 1);
  line.precoOriginal = 100;
  // A combo of two at 40 reports its own total of 80 in the combos list.
  auto &combo = addLine(draft, "b", 40, 2);
  combo.combo = ComboMarker{"g1", "c1", "Combo Família", "ci1", QrMode::PorPessoa, 1};
  // The totals are supplied ready-made: 170 minus a manual discount of 10 leaves 160 due. The
  // description prints that amount in Brazilian currency format.
  SaleTotals totals;
  totals.subtotal = 170;
  totals.manual = 10;
  totals.totalDue = 160;
  // The last argument marks the discount as over the group's limit, and the metadata reports it as
  // desconto_acima_limite.
  const auto sale = counterSaleAudit(context(), draft, totals, true);
  EXPECT_EQ(sale.description, "Venda (balcão) finalizada: Pedido #1001 · Ana Souza · R$ 160,00");
  EXPECT_EQ(sale.metadata.value("total").toDouble(), 160);
  EXPECT_EQ(sale.metadata.value("desconto_manual").toDouble(), 10);
  EXPECT_TRUE(sale.metadata.value("desconto_acima_limite").toBool());
  EXPECT_EQ(sale.metadata.value("combos").toArray().at(0).toObject().value("total").toDouble(), 80);
  // Only the line whose table price of 100 differs from the 90 charged is listed. The combo line
  // has no original price set.
  const auto overridden = sale.metadata.value("precos_sobrescritos").toArray();
  ASSERT_EQ(overridden.size(), 1);
  EXPECT_EQ(overridden[0].toObject().value("preco_tabela").toDouble(), 100);
  EXPECT_EQ(overridden[0].toObject().value("preco_cobrado").toDouble(), 90);

  // For a courtesy, both the total and the manual discount are reported as 0, and the description
  // names the reason instead of an amount.
  const auto courtesy = counterSaleAudit(context(true), draft, totals, true);
  EXPECT_EQ(courtesy.description, "Cortesia emitida: Pedido #1001 · Ana Souza · motivo: Parceria");
  EXPECT_EQ(courtesy.metadata.value("total").toDouble(), 0);
  EXPECT_EQ(courtesy.metadata.value("desconto_manual").toDouble(), 0);
}

TEST(CounterChecks, RefusalsComeInTheOperatorsOrder) {
  SaleDraft draft = customerDraft();
  addLine(draft, "a", 100, 1);
  SaleScreenData data;
  data.rascunho = draft;
  SaleTotals totals;
  totals.subtotal = 100;
  totals.totalDue = 100;
  // Holding all four keys passes every permission check, so the cases below can isolate one
  // condition each.
  const QStringList all{keys::kCreate, keys::kChargeNow, keys::kApplyDiscount, keys::kCourtesy};
  struct Case {
    const char *name;
    QStringList keys;
    double manual;
    bool overLimit;
    bool courtesy;
    QString reason;
    QList<RegisteredPayment> payments;
    QString refusal;  // empty: goes on
  };
  // One cash payment of 100 exactly covers the total of 100.
  const QList<RegisteredPayment> paid{payment("dinheiro", 100, {})};
  // The cases follow the order in which the checks refuse: create right, immediate-charge right,
  // discount right, discount limit, courtesy right, courtesy reason, then payment coverage. A
  // reason made only of spaces counts as missing, and 99.99 falls short of 100.
  const Case cases[] = {
      {"no create",
       {keys::kChargeNow},
       0,
       false,
       false,
       {},
       paid,
       "Voce nao tem permissao para criar vendas."},
      {"no charge now",
       {keys::kCreate},
       0,
       false,
       false,
       {},
       paid,
       "Voce nao tem permissao para cobranca imediata."},
      {"discount without right",
       {keys::kCreate, keys::kChargeNow},
       5,
       false,
       false,
       {},
       paid,
       "Voce nao tem permissao para aplicar desconto."},
      {"discount over limit",
       all,
       5,
       true,
       false,
       {},
       paid,
       "O desconto excede o limite do seu grupo."},
      {"courtesy without right",
       {keys::kCreate, keys::kChargeNow},
       0,
       false,
       true,
       "x",
       {},
       "Você não tem permissão para emitir cortesia."},
      {"courtesy without reason", all, 0, false, true, "  ", {}, "Informe o motivo da cortesia."},
      {"courtesy", all, 0, false, true, "Parceria", {}, {}},
      {"unpaid",
       all,
       0,
       false,
       false,
       {},
       {payment("dinheiro", 99.99, {})},
       "Os pagamentos registrados não cobrem o total da venda."},
      {"paid", all, 0, false, false, {}, paid, {}},
  };
  // data and totals are shared across cases. Each case overwrites the reason, payments, discount
  // and limit flag before asking, so no case carries over into the next.
  for (const auto &c : cases) {
    data.motivoCortesia = c.reason;
    data.pagamentos = c.payments;
    totals.manual = c.manual;
    totals.manualOverLimit = c.overLimit;
    const auto permissions = permissionsWith(c.keys);
    EXPECT_EQ(counterSaleRefusal({data, totals, permissions, c.courtesy}).value_or(QString()),
              c.refusal)
        << c.name;
  }
  // The courtesy limit shows in currency, R$ 0,00 when the group sets none.
  totals.courtesyOverLimit = true;
  data.motivoCortesia = QStringLiteral("Parceria");
  data.pagamentos.clear();
  // The third argument of permissionsWith is the limit the message prints, 80 shown as R$ 80,00.
  EXPECT_EQ(counterSaleRefusal({data, totals, permissionsWith(all, {}, 80), true}),
            "Cortesia acima do limite do seu grupo (R$ 80,00).");
  // An unconfirmed terminal charge is not money taken.
  totals.courtesyOverLimit = false;
  // A card payment still "processando" is refused even though its 100 would cover the total.
  auto pending = payment("cartao_credito", 100, {});
  pending.status = QStringLiteral("processando");
  data.pagamentos = {pending};
  EXPECT_EQ(counterSaleRefusal({data, totals, permissionsWith(all), false}),
            "Há um pagamento no terminal sem confirmação.");
}

TEST(CounterChecks, OneOrderHoldsTicketTypesOfOneAccount) {
  const auto type = [](const char *account) {
    return QJsonObject{{"id", "t"},
                       {"conta_pagamento", account ? QJsonValue(account) : QJsonValue()}};
  };
  // No ticket types gives the default account. A type with a null account counts as the default,
  // so it mixes with "principal" but not with "eventos".
  EXPECT_EQ(paymentAccount({}).value(), "principal");
  EXPECT_EQ(paymentAccount({type(nullptr), type("principal")}).value(), "principal");
  EXPECT_EQ(paymentAccount({type("eventos"), type("eventos")}).value(), "eventos");
  EXPECT_EQ(paymentAccount({type(nullptr), type("eventos")}).error(),
            "O carrinho mistura produtos de contas diferentes. Finalize uma venda por vez.");
}

TEST(FinalizationJournal, KeepsOneEntryPerOperatorPrivatelyAcrossRestarts) {
  QTemporaryDir dir;
  // The file sits in a subdirectory that does not exist yet, so the first put has to create it.
  const QString path = dir.filePath("sub/finalization-journal.json");
  FinalizationEntry entry;
  entry.checkoutKey = QStringLiteral("k");
  entry.orderId = QStringLiteral("o");
  entry.phase = QStringLiteral("itens");
  entry.written = {QStringLiteral("numero"), QStringLiteral("pedido"), QStringLiteral("itens")};
  entry.data = QJsonObject{{"formaBalcao", "dinheiro"}};
  {
    // Two operators of one tenant each keep an entry in the same file. The scope closes the
    // journal before the file is checked and reopened.
    FinalizationJournal journal(path);
    ASSERT_TRUE(journal.put(FinalizationJournal::ownerOf("t", "u"), entry));
    ASSERT_TRUE(journal.put(FinalizationJournal::ownerOf("t", "v"), entry));
  }
  // Neither group nor others may read the file.
  EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  FinalizationJournal reopened(path);
  // ownerOf joins tenant and user with "|", which is the key that entry and remove take.
  EXPECT_EQ(reopened.entry("t|u"), entry);
  EXPECT_FALSE(reopened.entry("x|u"));
  ASSERT_TRUE(reopened.remove("t|u"));
  // The removal reaches the disk: a fresh journal no longer finds t|u but still finds the other
  // operator's entry.
  EXPECT_FALSE(FinalizationJournal(path).entry("t|u"));
  EXPECT_TRUE(FinalizationJournal(path).entry("t|v"));
}
