/*
 * Checks that the sale screen data turns into JSON and back without loss, and how lenient reading
 * is. `everythingSet` builds screen data with every field off its default, using the fixture
 * builders. It then round-trips that data through compact text. The tests also pin the JSON form
 * of a fresh draft, the defaults that fill absent fields, and the split between the draft, where
 * any value of the wrong type rejects the whole draft, and the fields beside it, which are skipped
 * one by one.
 */
#include "app/sales/draft/sale_draft_json.h"
#include "sale_fixtures.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace sale_fixtures;

namespace {

// A draft with every field away from its initial value.
SaleScreenData everythingSet() {
  // Each assignment below moves one field away from its default, so a field the JSON drops or
  // misreads breaks the round trip's equality.
  SaleScreenData data;
  auto &draft = data.rascunho;
  draft.cliente = QJsonObject{{"id", "c1"}, {"user_metadata", QJsonObject{{"nome", "Ana"}}}};
  draft.tipoProduto = ProductKind::Ingressos;
  // Two tickets at 45.5; the line is filled through the returned reference before the next
  // `addLine`, which appends to the same list.
  auto &line = addLine(draft, "a", 45.5, 2);
  line.loteId = QStringLiteral("l1");
  line.loteNome = QStringLiteral("Lote 1");
  line.disponibilidadeId = QStringLiteral("d1");
  line.precoOriginal = 50;
  line.formConfig = ParticipantForm{{FormField{"cidade", "radio", "Cidade", true, 3,
                                               QJsonArray{"Rio", "SP"}, QJsonValue("livre")}}};
  line.cpfOpcionalIdadeMax = 12;
  line.modoColetaParticipantes = CollectionMode::PosPagamento;
  // A fractional price such as 33.34 checks that doubles survive the trip through text.
  auto &comboLine = addLine(draft, "b", 33.34, 1);
  comboLine.combo = ComboMarker{"g1", "combo-1", "Família", "i3", QrMode::Unico, 1};
  // `pessoas[0]` is the first blank participant `addLine` made for line "a".
  draft.pessoas[0].cpf = QStringLiteral("12345678909");
  draft.pessoas[0].dataNascimento = QStringLiteral("2020-06-01");
  draft.pessoas[0].camposAdicionais.insert("cidade", "Rio");
  // Add-on keys join the ticket type and day with "|".
  draft.adicionaisPorIngresso.insert("tipo-a|2025-12-20", {addon("x", 10, "2025-12-20")});
  draft.adicionaisCombo.insert("g1", {ComboAddonEntry{"y", "combo-1", "i4", "Toalha", 1, 0, true}});
  draft.adicionaisAvulsos.append(addon("z", 3));
  draft.hospedagem.checkin = QStringLiteral("2025-12-20");
  LodgingItem stay;
  stay.itemId = QStringLiteral("q1");
  stay.formaPagamentoPlano = QStringLiteral("pix");
  stay.valorReservaComImpostoPix = 190;
  stay.diarias.append(LodgingNight{"2025-12-20", 90, 100, QStringLiteral("p"),
                                   QJsonObject{{"temporadaNome", "Alta"}}});
  stay.outros = QJsonObject{{"acomodacaoId", "ac1"}, {"taxaImpostoPercentual", 10}};
  draft.hospedagem.itens.append(stay);
  draft.hospedagem.modalidade = LodgingMode::Camping;
  draft.desconto = ManualDiscount{7.5, DiscountMode::Substituir};
  draft.descontoAutoRemovido = true;
  PromotionResult promotions;
  promotions.descontoTotal = 4;
  promotions.promocoesAplicadas.append(promotion("p1", 4, true));
  promotions.promocoesAplicadas[0].descontoPercentual = 10;
  PricedLine priced;
  priced.ingressoId = QStringLiteral("tipo-a");
  priced.loteId = QStringLiteral("l1");
  priced.data = QStringLiteral("2025-12-20");
  priced.quantidade = 2;
  priced.preco = priced.precoOriginal = 20;
  priced.descontoAplicado = 4;
  priced.precoFinal = 18;
  priced.promocaoId = QStringLiteral("p1");
  promotions.itens.append(priced);
  PromotionGift gift;
  gift.promocaoId = QStringLiteral("p2");
  gift.ingressoId = QStringLiteral("tipo-b");
  gift.quantidade = 1;
  gift.valorEconomizado = 35;
  gift.isRetorno = true;
  gift.validoAte = QStringLiteral("2026-01-19");
  promotions.brindes.append(gift);
  promotions.adicionaisComDesconto = QList<AddonDiscount>{{"x", 1.5}};
  promotions.outros = QJsonObject{{"versaoMotor", 2}};
  draft.resultadoPromocoes = promotions;
  draft.resultadoPromocoesHospedagem = LodgingPromotionSummary{
      stay.diarias, 90, LodgingPromotion{"p", "Promoção de hospedagem", 10}};
  AppliedCoupon coupon;
  coupon.codigo = QStringLiteral("VERAO");
  coupon.adicionais_elegiveis = QStringList{"x"};
  coupon.valor_maximo_desconto = 15;
  coupon.acumulavel = false;
  coupon.mensagem_aviso = QStringLiteral("<b>Só hoje</b>");
  draft.cupomAplicado = coupon;
  draft.overrides.insert("tipo-a|2025-12-20", ForcedSaleRecord{true, false, "Excursão"});
  draft.modo = ChargingMode::Cotacao;
  draft.validadeLinkHoras = 6;
  draft.validadeCotacaoHoras = 168;
  RegisteredPayment payment;
  payment.id = QStringLiteral("pay-1");
  payment.valor = 20;
  payment.formaPagamento = QStringLiteral("cartao_credito");
  payment.parcelas = 3;
  payment.nsu = QStringLiteral("123");
  payment.terminalId = 7;
  data.pagamentos.append(payment);
  data.formaBalcao = QStringLiteral("cartao_credito");
  data.motivoCortesia = QStringLiteral("Parceria");
  data.buscaCliente = QStringLiteral("ana");
  return data;
}

}  // namespace

TEST(SaleDraftJson, TheSavedDataComesBackExactlyThroughText) {
  const auto data = everythingSet();
  // Compact text is what gets saved, so the test reads back from that text rather than from the
  // JSON object.
  const auto text = QJsonDocument(toJson(data)).toJson(QJsonDocument::Compact);
  const auto back = saleScreenDataFromJson(QJsonDocument::fromJson(text).object());
  ASSERT_TRUE(back) << back.error().toStdString();
  EXPECT_EQ(*back, data);
}

TEST(SaleDraftJson, TheInitialDraftStartsEmptyWithTheDefaultValidities) {
  // A default-constructed screen data is the initial draft.
  const auto json = toJson(SaleScreenData{});
  const auto draft = json.value("rascunho").toObject();
  EXPECT_TRUE(draft.value("cliente").isNull());
  EXPECT_TRUE(draft.value("tipoProduto").isNull());
  EXPECT_TRUE(draft.value("modo").isNull());
  EXPECT_EQ(draft.value("validadeLinkHoras").toInt(), 24);
  EXPECT_EQ(draft.value("validadeCotacaoHoras").toInt(), 48);
  // A fresh discount is written with only its value, without a mode.
  EXPECT_EQ(draft.value("desconto").toObject(), (QJsonObject{{"valor", 0}}));
  EXPECT_EQ(draft.value("hospedagem").toObject().value("itens").toArray().size(), 0);
  EXPECT_EQ(json.value("formaBalcao").toString(), QStringLiteral("dinheiro"));
}

TEST(SaleDraftJson, AbsentFieldsReadAsTheirInitialValues) {
  // The draft holds one minimal line. Beside the draft, `formaBalcao` is a number and `pagamentos`
  // a string, both of the wrong type.
  const auto data = saleScreenDataFromJson(QJsonDocument::fromJson(R"({
      "rascunho": {"itens": [{"itemId": "a", "tipoIngressoId": "t", "quantidade": 2,
                              "precoUnitario": 5, "precoTotal": 10}],
                   "desconto": {"valor": 3}},
      "formaBalcao": 42, "pagamentos": "nenhum"})")
                                               .object());
  ASSERT_TRUE(data);
  const auto &line = data->rascunho.itens.at(0);
  EXPECT_EQ(line.tipo, QStringLiteral("dayuse"));
  EXPECT_EQ(line.modoColetaParticipantes, CollectionMode::Obrigatorio);
  EXPECT_FALSE(line.combo);
  EXPECT_TRUE(data->rascunho.adicionaisPorIngresso.isEmpty());
  EXPECT_TRUE(data->rascunho.adicionaisAvulsos.isEmpty());
  // A discount read without a mode adds to the promotions.
  EXPECT_EQ(data->rascunho.desconto.effectiveMode(), DiscountMode::Somar);
  EXPECT_FALSE(data->rascunho.descontoAutoRemovido);
  EXPECT_EQ(data->rascunho.hospedagem.modalidade, LodgingMode::Hospedagem);
  // Beside the draft, values of another shape are skipped one by one.
  EXPECT_EQ(data->formaBalcao, QStringLiteral("dinheiro"));
  EXPECT_TRUE(data->pagamentos.isEmpty());
}

TEST(SaleDraftJson, ValuesOfTheWrongTypeRejectTheWholeDraft) {
  // Each text breaks one draft rule: an object where a list is expected, a string or zero
  // quantity, a line without an id, an unknown kind or mode, or a wrong type inside a nested map
  // or list.
  const char *drafts[] = {
      R"({"itens": {}})",
      R"({"itens": [{"itemId": "a", "quantidade": "2"}]})",
      R"({"itens": [{"itemId": "a", "quantidade": 0}]})",
      R"({"itens": [{"quantidade": 1}]})",
      R"({"tipoProduto": "passeio"})",
      R"({"modo": "pix"})",
      R"({"desconto": {"valor": "10"}})",
      R"({"adicionaisPorIngresso": {"t|": {"id": "x"}}})",
      R"({"pessoas": [{"itemId": "a", "index": 0, "camposAdicionais": {"rg": 12}}]})",
      R"({"overrides": {"t|": true}})",
      R"({"cupomAplicado": {"adicionais_elegiveis": [1]}})",
  };
  for (const char *text : drafts) {
    // Each text is read with the draft reader directly, not wrapped in screen data.
    EXPECT_FALSE(saleDraftFromJson(QJsonDocument::fromJson(text).object())) << text;
  }
}
