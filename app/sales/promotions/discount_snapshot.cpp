/*
 * Builds the JSON the discount dialog and the summary's discount box render, from the sale draft,
 * its totals, the operator's permissions and the promotion and coupon lists the dialog read. The
 * applied part joins the engine's promotions, the lodging promotion and the applied coupon, with
 * the engine's gifts beside them. The available promotions and coupons are the read lists filtered
 * against today, the current instant, the sale's kind (lodging or not) and the days its lines are
 * used on. The manual tab, the applied coupon's card and the summary box come from the totals and
 * the permissions alone.
 */
#include "app/sales/promotions/discount_snapshot.h"

#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/promotions/warning_text.h"

#include <QJsonArray>

namespace velatto::sales {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Reads only the first ten characters, so a full instant shows as its day. Anything that does not
// parse as yyyy-MM-dd is returned unchanged rather than blanked.
QString shownDay(const QString &day) {
  const QDate date = QDate::fromString(day.left(10), kDayFormat);
  return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : day;
}

QJsonValue orNull(const std::optional<QString> &value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The two lodging types are the only ones offered on lodging sales, and the only ones excluded
// from other sales.
bool isLodgingType(const QString &type) {
  return type == u"HOSPEDAGEM_DESCONTO_DIARIA" || type == u"HOSPEDAGEM_PERIODO_DESCONTO";
}

// A percentage coupon of 10 reads "10% de desconto"; any other type is formatted as currency.
QString amountText(const QString &tipoDesconto, double valor) {
  if (tipoDesconto == u"percentual") {
    return money::formatPlainNumber(valor) + QStringLiteral("% de desconto");
  }
  return money::formatCurrency(valor) + QStringLiteral(" de desconto");
}

// Lodging sales take the night dates of every stay item, other sales the day part of each line's
// date. Days keep the order they first appear in and are listed once; lines or nights with no date
// add nothing, so a sale without dates yields an empty list.
QStringList useDays(const SaleDraft &draft) {
  QStringList days;
  if (draft.isLodging()) {
    for (const auto &item : draft.hospedagem.itens) {
      for (const auto &night : item.diarias) {
        if (!night.data.isEmpty() && !days.contains(night.data)) days.append(night.data);
      }
    }
  } else {
    for (const auto &line : draft.itens) {
      if (!line.data.isEmpty() && !days.contains(line.data.left(10)))
        days.append(line.data.left(10));
    }
  }
  return days;
}

// Uses the icon mapping without the available-list fallback, so a type without an icon of its own
// gets a null icon. The percentage text is only set for a present, non-zero percentage, e.g. 15
// gives "(15% off)".
QJsonObject entry(const QString &id, const QString &nome, const QString &tipo,
                  const std::optional<QString> &detalhes, double valor,
                  const std::optional<double> &percentual) {
  const QString icon = promotionTypeIcon(tipo, false);
  return QJsonObject{
      {"id", id},
      {"nome", nome},
      {"tipo", tipo},
      {"icone", icon.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(icon)},
      {"detalhes", orNull(detalhes)},
      {"valor", valor},
      {"valorTexto", u'-' + money::formatCurrency(valor)},
      {"percentualTexto",
       percentual && *percentual != 0
           ? QJsonValue(u'(' + money::formatPlainNumber(*percentual) + QStringLiteral("% off)"))
           : QJsonValue(QJsonValue::Null)}};
}

}  // namespace

// RETURN_TICKET has no label here, so the available list falls back to the raw type name for it.
std::optional<QString> promotionTypeLabel(const QString &tipoNome) {
  static const QHash<QString, QString> labels = {
      {"TIERED_QUANTITY", "Quantidade progressiva"},
      {"EARLY_PURCHASE", "Antecedência"},
      {"FIXED_DISCOUNT", "Desconto fixo"},
      {"FIXED_DATE", "Data específica"},
      {"BUY_N_GET_M", "Compre N ganhe M"},
      {"CATEGORY_PAIR_DISCOUNT", "Par de categorias"},
      {"TARIFA_FIXA", "Tarifa fixa"},
      {"PAYMENT_METHOD_DISCOUNT", "Forma de pagamento"},
      {"FIXED_COMBO", "Combo"},
      {"COUPON", "Cupom"},
      {"HOSPEDAGEM_DESCONTO_DIARIA", "Escada por diária"},
      {"HOSPEDAGEM_PERIODO_DESCONTO", "Período hospedagem"}};
  const auto it = labels.constFind(tipoNome);
  return it == labels.cend() ? std::nullopt : std::optional<QString>(*it);
}

// A return ticket shows a gift icon among applied entries but a tag among available promotions;
// any unknown type gets a tag there and an empty string elsewhere.
QString promotionTypeIcon(const QString &tipoNome, bool availableList) {
  static const QHash<QString, QString> icons = {{"TIERED_QUANTITY", "tendencia"},
                                                {"EARLY_PURCHASE", "relogio"},
                                                {"FIXED_DISCOUNT", "porcentagem"},
                                                {"FIXED_DATE", "calendario"},
                                                {"BUY_N_GET_M", "presente"},
                                                {"RETURN_TICKET", "presente"},
                                                {"CATEGORY_PAIR_DISCOUNT", "pessoas"},
                                                {"TARIFA_FIXA", "cadeado"},
                                                {"PAYMENT_METHOD_DISCOUNT", "carteira"},
                                                {"FIXED_COMBO", "etiqueta"},
                                                {"COUPON", "etiqueta"},
                                                {"HOSPEDAGEM_DESCONTO_DIARIA", "cama"},
                                                {"HOSPEDAGEM_PERIODO_DESCONTO", "cama"}};
  if (availableList && tipoNome == u"RETURN_TICKET") return QStringLiteral("etiqueta");
  const auto it = icons.constFind(tipoNome);
  if (it != icons.cend()) return *it;
  return availableList ? QStringLiteral("etiqueta") : QString();
}

// With mode especificas and one listed day the text is "Data: dd/MM/yyyy", with three days "3
// datas específicas". With no listed days the bounds are used even in that mode: both give "start
// até end", only one gives "até end" or "a partir de start", none gives the unlimited text.
QString useWindowText(const SaleWindow &window) {
  if (window.modo == u"especificas" && !window.datas.isEmpty()) {
    if (window.datas.size() == 1) return QStringLiteral("Data: ") + shownDay(window.datas.first());
    return QStringLiteral("%1 datas específicas").arg(window.datas.size());
  }
  const QString start = window.inicio.isEmpty() ? QString() : shownDay(window.inicio);
  const QString end = window.fim.isEmpty() ? QString() : shownDay(window.fim);
  if (!start.isEmpty() && !end.isEmpty()) return start + QStringLiteral(" até ") + end;
  if (!end.isEmpty()) return QStringLiteral("até ") + end;
  if (!start.isEmpty()) return QStringLiteral("a partir de ") + start;
  return QStringLiteral("Sem limite de data");
}

QJsonObject discountSnapshot(const DiscountSnapshotInput &input) {
  const auto &draft = input.draft;
  const auto &totals = input.totals;
  const bool lodging = draft.isLodging();
  const QString today = input.today.toString(kDayFormat);
  const QStringList days = useDays(draft);

  // The combined list: the engine's promotions, the lodging promotion, the coupon.
  QJsonArray entries;
  // Holds every promotion already on the sale, so it is left out of the available list; the
  // lodging promotion is added here even when its discount is zero and it gets no entry.
  QStringList appliedIds;
  double listTotal = 0;
  if (draft.resultadoPromocoes) {
    for (const auto &promotion : draft.resultadoPromocoes->promocoesAplicadas) {
      entries.append(entry(promotion.promocaoId, promotion.promocaoNome, promotion.tipo,
                           promotion.detalhes, promotion.descontoValor,
                           promotion.descontoPercentual));
      appliedIds.append(promotion.promocaoId);
    }
    // The total adds the engine's own capped discount total, not the sum of the entries it listed.
    listTotal += draft.resultadoPromocoes->descontoTotal;
  }
  if (draft.resultadoPromocoesHospedagem && draft.resultadoPromocoesHospedagem->promocaoAplicada) {
    const auto &stay = *draft.resultadoPromocoesHospedagem->promocaoAplicada;
    appliedIds.append(stay.id);
    if (stay.desconto_total > 0) {
      // A lodging promotion is always shown with the daily-step type, whichever lodging type it
      // was.
      entries.append(entry(stay.id, stay.nome, QStringLiteral("HOSPEDAGEM_DESCONTO_DIARIA"),
                           std::nullopt, stay.desconto_total, std::nullopt));
      listTotal += stay.desconto_total;
    }
  }
  const auto &coupon = draft.cupomAplicado;
  if (coupon && coupon->valor_desconto > 0) {
    entries.append(entry(coupon->cupom_id, QStringLiteral("Cupom ") + coupon->codigo,
                         QStringLiteral("COUPON"), std::nullopt, coupon->valor_desconto,
                         coupon->tipo_desconto == u"percentual"
                             ? std::optional<double>(coupon->valor)
                             : std::nullopt));
    listTotal += coupon->valor_desconto;
  }
  // Gifts are listed separately and their savings are added to the applied total, so a sale with
  // only gifts still gets the applied block.
  QJsonArray gifts;
  double saved = 0;
  if (draft.resultadoPromocoes) {
    for (const auto &gift : draft.resultadoPromocoes->brindes) {
      QString complement;
      // Return tickets get a note to schedule the visit later and, when the engine set a validity,
      // its day; ordinary gifts get no complement.
      if (gift.isRetorno) {
        complement = QStringLiteral("— agende a visita depois");
        if (gift.validoAte)
          complement += QStringLiteral(", válido até ") + shownDay(*gift.validoAte);
      }
      gifts.append(QJsonObject{
          {"quantidadeTexto", QString::number(gift.quantidade) + u'x'},
          {"nome", gift.ingressoNome},
          {"loteNome", orNull(gift.loteNome)},
          {"retorno", gift.isRetorno},
          {"complemento",
           complement.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(complement)},
          {"selo", gift.isRetorno ? QStringLiteral("RETORNO") : QStringLiteral("GRATIS")},
          {"economiaTexto",
           QStringLiteral("Economize ") + money::formatCurrency(gift.valorEconomizado)},
          {"valorTexto", u'-' + money::formatCurrency(gift.valorEconomizado)}});
      saved += gift.valorEconomizado;
    }
  }
  QJsonValue applied(QJsonValue::Null);
  // Null when there is neither an entry nor a gift, which the dialog reads as nothing applied.
  if (!entries.isEmpty() || !gifts.isEmpty()) {
    applied = QJsonObject{{"itens", entries},
                          {"brindes", gifts},
                          {"totalTexto", u'-' + money::formatCurrency(listTotal + saved)}};
  }

  // Available promotions.
  QJsonArray available;
  // A promotion is offered only when it is not already applied, is not a coupon promotion, matches
  // the sale's lodging kind, is on sale today, and its use window admits at least one of the
  // sale's days; with no days the last test is skipped.
  for (const auto &promotion : input.promotions) {
    if (appliedIds.contains(promotion.id) || promotion.tipoNome == u"COUPON") continue;
    if (isLodgingType(promotion.tipoNome) != lodging) continue;
    if (!promotion.venda.admits(today)) continue;
    if (!days.isEmpty() && std::none_of(days.cbegin(), days.cend(),
                                        [&](const QString &d) { return promotion.uso.admits(d); }))
      continue;
    available.append(
        QJsonObject{{"id", promotion.id},
                    {"nome", promotion.nome},
                    {"icone", promotionTypeIcon(promotion.tipoNome, true)},
                    {"rotulo", promotionTypeLabel(promotion.tipoNome).value_or(promotion.tipoNome)},
                    {"valePara", useWindowText(promotion.uso)}});
  }

  // Coupons valid now for this sale.
  QJsonArray coupons;
  // A coupon tied to a promotion needs that promotion in the read list, a non-lodging sale, the
  // promotion on sale today and its use window admitting every sale day; a coupon with no
  // promotion is kept only on non-lodging sales.
  for (const auto &offered : input.coupons) {
    if (!couponValidAt(offered, input.nowMs)) continue;
    if (offered.promocaoId) {
      const auto &promotions = input.promotions;
      const auto linked = std::find_if(promotions.cbegin(), promotions.cend(),
                                       [&](const auto &p) { return p.id == *offered.promocaoId; });
      if (linked == promotions.cend() || lodging || !linked->venda.admits(today)) continue;
      if (std::any_of(days.cbegin(), days.cend(),
                      [&](const QString &d) { return !linked->uso.admits(d); }))
        continue;
    } else if (lodging) {
      continue;
    }
    QString description = amountText(offered.tipoDesconto, offered.valor);
    // Only the day part of the end is shown, whether it was stored as an instant or a day.
    if (!offered.validadeFim.isEmpty()) {
      description += QStringLiteral(" · até ") + shownDay(offered.validadeFim.left(10));
    }
    // The code is upper-cased for display; the applied flag compares coupon ids, not codes.
    coupons.append(QJsonObject{{"id", offered.id},
                               {"codigo", offered.codigo.toUpper()},
                               {"descricao", description},
                               {"nome", orNull(offered.nome)},
                               {"aplicado", coupon && coupon->cupom_id == offered.id}});
  }

  // Present whenever a coupon is applied, even if it takes nothing off; the savings text appears
  // only when its discount is positive.
  QJsonValue couponCard(QJsonValue::Null);
  if (coupon) {
    QString description = amountText(coupon->tipo_desconto, coupon->valor);
    if (coupon->valor_desconto > 0) {
      description +=
          QStringLiteral(" · economiza ") + money::formatCurrency(coupon->valor_desconto);
    }
    // Only a non-empty string warning is passed through warningText; any other JSON value means no
    // warning.
    const QString warning =
        coupon->mensagem_aviso.isString() ? coupon->mensagem_aviso.toString() : QString();
    couponCard = QJsonObject{{"codigo", coupon->codigo},
                             {"titulo", QStringLiteral("Cupom ") + coupon->codigo},
                             {"descricao", description},
                             {"aviso", warning.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                         : QJsonValue(warningText(warning))}};
  }

  // The manual tab needs both the apply-discount permission and a positive subtotal.
  const bool manualTab =
      input.permissions.hasPermission(keys::kApplyDiscount) && totals.subtotal > 0;
  QString limitText = QStringLiteral("Limite: ") + money::formatCurrency(totals.manualLimit);
  if (input.permissions.descontoMaximoPercentual) {
    limitText += QStringLiteral(" (") +
                 money::formatPlainNumber(*input.permissions.descontoMaximoPercentual) +
                 QStringLiteral("%)");
  }
  // Shown only while an automatic promotion offers a discount, carrying whether the manual amount
  // replaces it or adds to it.
  QJsonValue automatic(QJsonValue::Null);
  if (totals.automaticOffered > 0) {
    automatic = QJsonObject{
        {"pergunta", QStringLiteral("Como usar com a promoção automática?")},
        {"antes", QStringLiteral("Uma promoção auto está aplicando ")},
        {"valorTexto", money::formatCurrency(totals.automaticOffered)},
        {"depois", QStringLiteral(" de desconto.")},
        {"modo", totals.manualMode == DiscountMode::Substituir ? QStringLiteral("substituir")
                                                               : QStringLiteral("somar")}};
  }
  const QJsonObject manual{{"valor", totals.manual},
                           {"maximo", money::roundToCents(totals.manualLimit)},
                           {"limiteTexto", limitText},
                           {"automatico", automatic}};

  // The button switches to managing once there is an applied entry or a manual amount; gifts alone
  // leave the add label but still make the box not empty.
  const bool anything = !entries.isEmpty() || totals.manual > 0;
  const QJsonObject box{
      {"botao", anything ? QStringLiteral("Gerenciar") : QStringLiteral("Adicionar desconto")},
      {"manualTexto", totals.manual > 0
                          ? QJsonValue(QStringLiteral("− ") + money::formatCurrency(totals.manual))
                          : QJsonValue(QJsonValue::Null)},
      {"vazio", entries.isEmpty() && gifts.isEmpty() && totals.manual <= 0}};

  // The tab counts are the array sizes built above, so they always match the lists sent.
  return QJsonObject{{"carregando", QJsonObject{{"promocoes", input.loadingPromotions},
                                                {"cupons", input.loadingCoupons}}},
                     {"abas", QJsonObject{{"aplicadas", entries.size()},
                                          {"disponiveis", available.size()},
                                          {"cupons", coupons.size()},
                                          {"manual", manualTab}}},
                     {"aplicadas", applied},
                     {"disponiveis", available},
                     {"cupons", coupons},
                     {"cupomAplicado", couponCard},
                     {"validando", input.validating.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                              : QJsonValue(input.validating)},
                     {"manual", manual},
                     {"caixa", box}};
}

}  // namespace velatto::sales
