/*
 * Converts the sale screen's state, meaning a sale draft plus registered payments and a few screen
 * fields, to and from QJsonObject. Writing works bottom-up: each toJson overload builds one
 * object, list members go through toJsonArray, and the SaleDraft writer can reuse stored objects
 * for ticket lines, participants and per-ticket addon groups through a DraftJsonMemo. Reading
 * mirrors it: each *FromJson wraps the object in a JsonFields, reads fields with defaults, records
 * problems with fail or adopt, and returns through finish. Lodging items, nights and promotion
 * results keep the keys they do not type in outros, so a read followed by a write carries those
 * keys through. The name helpers map the enums to their wire strings and back.
 */
#include "app/sales/draft/sale_draft_json.h"

#include "app/sales/common/json_fields.h"

namespace velatto::sales {

namespace {

// An empty optional is written as JSON null rather than dropped, so the key is still present in
// the output.
QJsonValue orNull(const std::optional<QString> &value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<double> &value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<int> &value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
// An empty day string is written as null. Any other string is written unchanged.
QJsonValue dayOrNull(const QString &day) {
  return day.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(day);
}

// A JSON value kept as given, with absent and null both meaning null.
QJsonValue rawOrNull(const QJsonObject &object, const QString &key) {
  const auto value = object.value(key);
  // Any present value, including objects, arrays and numbers, is returned untouched, so a writer
  // can emit it exactly as it was read.
  return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Takes the object by value and returns the copy with the listed keys removed. Keys that are not
// present are skipped. The readers use it to fill outros with everything the typed fields do not
// cover.
QJsonObject without(QJsonObject object, std::initializer_list<const char *> keys) {
  for (const char *key : keys) object.remove(QLatin1String(key));
  return object;
}

// Reads an object whose every value is an array into a map from key to parsed list. The element
// type is the value_type of whatever Parse returns, so a parser returning Parsed<AddonSelection>
// yields QList<AddonSelection>. An empty object gives an empty map. The first bad key or element
// stops the whole map and returns its error.
template <typename Parse>
auto mapFromJson(const QJsonObject &object, const QString &where, Parse parse)
    -> Parsed<QMap<QString, QList<typename std::invoke_result_t<Parse, QJsonObject>::value_type>>> {
  QMap<QString, QList<typename std::invoke_result_t<Parse, QJsonObject>::value_type>> map;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isArray()) {
      // A non-array value fails the whole map. The message names where plus the key, for example
      // "adicionaisCombo.g1".
      return std::unexpected(QStringLiteral("%1.%2: deve ser lista").arg(where, it.key()));
    }
    // Each list is labelled where.key, so an element error inside it points at the map entry it
    // came from.
    auto list = listFromJson(it.value().toArray(), where + u'.' + it.key(), parse);
    if (!list) return std::unexpected(list.error());
    map.insert(it.key(), std::move(*list));
  }
  return map;
}

// These are the keys lodgingItemFromJson reads into typed fields. Everything else in the object is
// kept in outros. A key added to the typed reader must be added here too, or it will be stored
// twice.
constexpr std::initializer_list<const char *> kLodgingItemKeys = {"itemId",
                                                                  "acomodacaoNome",
                                                                  "planoNome",
                                                                  "planoTarifarioId",
                                                                  "formaPagamentoPlano",
                                                                  "numAdultos",
                                                                  "numCriancas",
                                                                  "valorReservaSemImposto",
                                                                  "valorReservaComImposto",
                                                                  "valorReservaComImpostoPix",
                                                                  "diarias"};
// The nights' typed keys, removed from outros by lodgingNightFromJson.
constexpr std::initializer_list<const char *> kNightKeys = {"data", "valor", "valorOriginal",
                                                            "promocaoId"};
// combosAplicados is listed here but never read into a typed field. Any incoming value is
// therefore dropped, and toJson(PromotionResult) always writes it back as an empty array.
constexpr std::initializer_list<const char *> kPromotionResultKeys = {
    "subtotalOriginal",      "descontoTotal",   "total",  "promocoesAplicadas", "itens",
    "adicionaisComDesconto", "combosAplicados", "brindes"};

}  // namespace

// ---- names ----

QString productKindName(ProductKind kind) {
  // ProductKind::None gives an empty string, which toJson(SaleDraft) turns into null for
  // tipoProduto.
  switch (kind) {
    case ProductKind::Ingressos:
      return QStringLiteral("ingressos");
    case ProductKind::Hospedagem:
      return QStringLiteral("hospedagem");
    case ProductKind::None:
      break;
  }
  return {};
}

// Every listed mode returns from the switch. The empty string after it is reached only for a value
// outside the enum.
QString chargingModeName(ChargingMode mode) {
  switch (mode) {
    case ChargingMode::Imediato:
      return QStringLiteral("imediato");
    case ChargingMode::Link:
      return QStringLiteral("link");
    case ChargingMode::Cotacao:
      return QStringLiteral("cotacao");
  }
  return {};
}

// Any value other than Substituir is written as "somar".
QString discountModeName(DiscountMode mode) {
  return mode == DiscountMode::Substituir ? QStringLiteral("substituir") : QStringLiteral("somar");
}

// Any value other than Camping is written as "hospedagem".
QString lodgingModeName(LodgingMode mode) {
  return mode == LodgingMode::Camping ? QStringLiteral("camping") : QStringLiteral("hospedagem");
}

// Obrigatorio breaks out to the shared return, so it and any value outside the enum are written as
// "obrigatorio".
QString collectionModeName(CollectionMode mode) {
  switch (mode) {
    case CollectionMode::Opcional:
      return QStringLiteral("opcional");
    case CollectionMode::PosPagamento:
      return QStringLiteral("pos_pagamento");
    case CollectionMode::Obrigatorio:
      break;
  }
  return QStringLiteral("obrigatorio");
}

// Any value other than Unico is written as "por_pessoa".
QString qrModeName(QrMode mode) {
  return mode == QrMode::Unico ? QStringLiteral("unico") : QStringLiteral("por_pessoa");
}

// Returns nullopt for an unknown name. saleDraftFromJson turns that into a "modo" error.
std::optional<ChargingMode> chargingModeFromName(const QString &name) {
  if (name == u"imediato") return ChargingMode::Imediato;
  if (name == u"link") return ChargingMode::Link;
  if (name == u"cotacao") return ChargingMode::Cotacao;
  return std::nullopt;
}

// Returns nullopt for an unknown name. The discount reader reports that as an error on "modo".
std::optional<DiscountMode> discountModeFromName(const QString &name) {
  if (name == u"somar") return DiscountMode::Somar;
  if (name == u"substituir") return DiscountMode::Substituir;
  return std::nullopt;
}

// Lenient, unlike the charging and discount readers: an unknown or empty name gives Obrigatorio. A
// ticket line without the field therefore reads as mandatory collection.
CollectionMode collectionModeFromName(const QString &name) {
  if (name == u"opcional") return CollectionMode::Opcional;
  if (name == u"pos_pagamento") return CollectionMode::PosPagamento;
  return CollectionMode::Obrigatorio;
}

// Any name other than "unico", empty included, gives PorPessoa.
QrMode qrModeFromName(const QString &name) {
  return name == u"unico" ? QrMode::Unico : QrMode::PorPessoa;
}

// ---- writing ----

QJsonObject toJson(const FormField &field) {
  // Every form field is written with its five fixed keys.
  QJsonObject object{{"id", field.id},
                     {"tipo", field.tipo},
                     {"label", field.label},
                     {"obrigatorio", field.obrigatorio},
                     {"ordem", field.ordem}};
  // opcoes and mascara hold raw JSON. They are written only when defined, so a field read without
  // them is written back without them.
  if (!field.opcoes.isUndefined()) object.insert("opcoes", field.opcoes);
  if (!field.mascara.isUndefined()) object.insert("mascara", field.mascara);
  return object;
}

QJsonObject toJson(const ParticipantForm &form) {
  return QJsonObject{{"campos", toJsonArray(form.campos)}};
}

// The lote and availability fields, the day, formConfig and cpfOpcionalIdadeMax are always
// written, as null when unset. precoOriginal and combo come after and are left out entirely when
// unset.
QJsonObject toJson(const TicketLine &line) {
  QJsonObject object{{"itemId", line.itemId},
                     {"tipoIngressoId", line.tipoIngressoId},
                     {"tipoIngressoNome", line.tipoIngressoNome},
                     {"loteId", orNull(line.loteId)},
                     {"loteNome", orNull(line.loteNome)},
                     {"disponibilidadeId", orNull(line.disponibilidadeId)},
                     {"data", dayOrNull(line.data)},
                     {"quantidade", line.quantidade},
                     {"precoUnitario", line.precoUnitario},
                     {"precoTotal", line.precoTotal},
                     {"tipo", line.tipo},
                     {"formConfig", line.formConfig ? QJsonValue(toJson(*line.formConfig))
                                                    : QJsonValue(QJsonValue::Null)},
                     {"cpfOpcionalIdadeMax", orNull(line.cpfOpcionalIdadeMax)},
                     {"modoColetaParticipantes", collectionModeName(line.modoColetaParticipantes)}};
  // Unlike the null-valued optionals above, precoOriginal is left out entirely when unset.
  if (line.precoOriginal) object.insert("precoOriginal", *line.precoOriginal);
  if (line.combo) {
    // The combo marker keeps its QR mode as its wire name, which qrModeFromName maps back on read.
    object.insert("combo", QJsonObject{{"grupoId", line.combo->grupoId},
                                       {"comboId", line.combo->comboId},
                                       {"comboNome", line.combo->comboNome},
                                       {"comboItemId", line.combo->comboItemId},
                                       {"modoQrcode", qrModeName(line.combo->modoQrcode)},
                                       {"quantidadeCombos", line.combo->quantidadeCombos}});
  }
  return object;
}

QJsonObject toJson(const Participant &participant) {
  // cpf and dataNascimento are written as null when unset.
  QJsonObject object{{"itemId", participant.itemId},
                     {"index", participant.index},
                     {"nome", participant.nome},
                     {"cpf", orNull(participant.cpf)},
                     {"dataNascimento", orNull(participant.dataNascimento)}};
  // camposAdicionais is written only when it has entries, so a participant with no answers has no
  // such key.
  if (!participant.camposAdicionais.isEmpty()) {
    QJsonObject answers;
    for (auto it = participant.camposAdicionais.begin(); it != participant.camposAdicionais.end();
         ++it) {
      // Each answer is a string. participantFromJson rejects non-string answers, so only string
      // values make the round trip.
      answers.insert(it.key(), it.value());
    }
    object.insert("camposAdicionais", answers);
  }
  return object;
}

QJsonObject toJson(const AddonSelection &addon) {
  // Addon selections use snake_case keys, unlike ticket lines. These must match the names
  // addonSelectionFromJson reads.
  return QJsonObject{{"id", addon.id},
                     {"nome", addon.nome},
                     {"categoria", orNull(addon.categoria)},
                     {"categoria_nome", orNull(addon.categoria_nome)},
                     {"quantidade", addon.quantidade},
                     {"preco_unitario", addon.preco_unitario},
                     {"subtotal", addon.subtotal},
                     {"disponibilidade_id", orNull(addon.disponibilidade_id)},
                     {"data_uso", orNull(addon.data_uso)}};
}

QJsonObject toJson(const ComboAddonEntry &entry) {
  // Combo addon entries are written flat, with every field always present.
  return QJsonObject{{"adicionalId", entry.adicionalId}, {"comboId", entry.comboId},
                     {"comboItemId", entry.comboItemId}, {"nome", entry.nome},
                     {"quantidade", entry.quantidade},   {"precoUnitario", entry.precoUnitario},
                     {"isBrinde", entry.isBrinde}};
}

QJsonObject toJson(const LodgingNight &night) {
  // Starts from the untyped keys. Those never include the typed keys, because kNightKeys stripped
  // them on read, so the inserts below do not overwrite carried data.
  QJsonObject object = night.outros;
  object.insert("data", night.data);
  object.insert("valor", night.valor);
  // promocaoId is written as null when unset, while valorOriginal on the next line is left out
  // when unset.
  object.insert("promocaoId", orNull(night.promocaoId));
  if (night.valorOriginal) object.insert("valorOriginal", *night.valorOriginal);
  return object;
}

QJsonObject toJson(const LodgingItem &item) {
  // Starts from the item's untyped keys, then writes the typed ones. formaPagamentoPlano and
  // valorReservaComImpostoPix are left out when unset, while planoTarifarioId becomes null.
  QJsonObject object = item.outros;
  object.insert("itemId", item.itemId);
  object.insert("acomodacaoNome", item.acomodacaoNome);
  object.insert("planoNome", item.planoNome);
  object.insert("planoTarifarioId", orNull(item.planoTarifarioId));
  if (item.formaPagamentoPlano) object.insert("formaPagamentoPlano", *item.formaPagamentoPlano);
  object.insert("numAdultos", item.numAdultos);
  object.insert("numCriancas", item.numCriancas);
  object.insert("valorReservaSemImposto", item.valorReservaSemImposto);
  object.insert("valorReservaComImposto", item.valorReservaComImposto);
  if (item.valorReservaComImpostoPix) {
    object.insert("valorReservaComImpostoPix", *item.valorReservaComImpostoPix);
  }
  // Each night is written through toJson(LodgingNight), so its own outros keys are kept too.
  object.insert("diarias", toJsonArray(item.diarias));
  return object;
}

QJsonObject toJson(const LodgingPromotionSummary &summary) {
  // diarias and total are always written. promocaoAplicada is written only when present.
  QJsonObject object{{"diarias", toJsonArray(summary.diarias)}, {"total", summary.total}};
  if (summary.promocaoAplicada) {
    object.insert("promocaoAplicada",
                  QJsonObject{{"id", summary.promocaoAplicada->id},
                              {"nome", summary.promocaoAplicada->nome},
                              {"desconto_total", summary.promocaoAplicada->desconto_total}});
  }
  return object;
}

QJsonObject toJson(const AppliedPromotion &promotion) {
  // mensagem_aviso is raw JSON. An undefined value is written as null, so the key is always
  // present.
  QJsonObject object{
      {"promocaoId", promotion.promocaoId},
      {"promocaoNome", promotion.promocaoNome},
      {"tipo", promotion.tipo},
      {"descontoValor", promotion.descontoValor},
      {"mensagem_aviso", promotion.mensagem_aviso.isUndefined() ? QJsonValue(QJsonValue::Null)
                                                                : promotion.mensagem_aviso},
      {"acumulavel", promotion.acumulavel}};
  if (promotion.descontoPercentual) {
    object.insert("descontoPercentual", *promotion.descontoPercentual);
  }
  // detalhes is read with optionalText, so it is written only when a string was present.
  if (promotion.detalhes) object.insert("detalhes", *promotion.detalhes);
  return object;
}

QJsonObject toJson(const PricedLine &line) {
  // loteId, loteNome and promocaoId become null when unset. comboId and promocaoOrigemId, below,
  // are left out instead.
  QJsonObject object{{"ingressoId", line.ingressoId},
                     {"ingressoNome", line.ingressoNome},
                     {"loteId", orNull(line.loteId)},
                     {"loteNome", orNull(line.loteNome)},
                     {"data", line.data},
                     {"quantidade", line.quantidade},
                     {"preco", line.preco},
                     {"precoOriginal", line.precoOriginal},
                     {"descontoAplicado", line.descontoAplicado},
                     {"precoFinal", line.precoFinal},
                     {"isBrinde", line.isBrinde},
                     {"promocaoId", orNull(line.promocaoId)}};
  if (line.comboId) object.insert("comboId", *line.comboId);
  if (line.promocaoOrigemId) object.insert("promocaoOrigemId", *line.promocaoOrigemId);
  return object;
}

QJsonObject toJson(const PromotionGift &gift) {
  // The six core keys are always present. The optional lote fields and validoAte are added only
  // when set.
  QJsonObject object{{"promocaoId", gift.promocaoId}, {"promocaoNome", gift.promocaoNome},
                     {"ingressoId", gift.ingressoId}, {"ingressoNome", gift.ingressoNome},
                     {"quantidade", gift.quantidade}, {"valorEconomizado", gift.valorEconomizado}};
  if (gift.loteId) object.insert("loteId", *gift.loteId);
  if (gift.loteNome) object.insert("loteNome", *gift.loteNome);
  // isRetorno is written only when true, so false and a missing key look the same in the output.
  if (gift.isRetorno) object.insert("isRetorno", true);
  if (gift.validoAte) object.insert("validoAte", *gift.validoAte);
  return object;
}

QJsonObject toJson(const PromotionResult &result) {
  // Untyped keys come first and the typed ones are inserted over them.
  QJsonObject object = result.outros;
  object.insert("subtotalOriginal", result.subtotalOriginal);
  object.insert("descontoTotal", result.descontoTotal);
  object.insert("total", result.total);
  object.insert("promocoesAplicadas", toJsonArray(result.promocoesAplicadas));
  object.insert("itens", toJsonArray(result.itens));
  object.insert("brindes", toJsonArray(result.brindes));
  // combosAplicados is always written as an empty array, whatever was read, because the reader
  // does not keep it.
  object.insert("combosAplicados", QJsonArray());
  // Unset leaves the key out, while a set but empty list writes []. This matches the reader, which
  // fills the optional only when an array was present.
  if (result.adicionaisComDesconto) {
    QJsonArray addons;
    for (const auto &addon : *result.adicionaisComDesconto) {
      addons.append(QJsonObject{{"adicionalId", addon.adicionalId}, {"desconto", addon.desconto}});
    }
    object.insert("adicionaisComDesconto", addons);
  }
  return object;
}

QJsonObject toJson(const AppliedCoupon &coupon) {
  // adicionais_elegiveis is null when unset and an array of ids when set. This keeps the two
  // states apart for optionalArray on read.
  QJsonValue eligible(QJsonValue::Null);
  if (coupon.adicionais_elegiveis) {
    eligible = QJsonArray::fromStringList(*coupon.adicionais_elegiveis);
  }
  return QJsonObject{
      {"cupom_id", coupon.cupom_id},
      {"codigo", coupon.codigo},
      {"nome", orNull(coupon.nome)},
      {"tipo_desconto", coupon.tipo_desconto},
      {"valor", coupon.valor},
      {"valor_desconto", coupon.valor_desconto},
      {"valor_maximo_desconto", orNull(coupon.valor_maximo_desconto)},
      {"aplicar_em_adicionais", coupon.aplicar_em_adicionais},
      {"adicionais_elegiveis", eligible},
      {"mensagem_aviso",
       coupon.mensagem_aviso.isUndefined() ? QJsonValue(QJsonValue::Null) : coupon.mensagem_aviso},
      {"acumulavel", coupon.acumulavel}};
}

QJsonObject toJson(const ForcedSaleRecord &record) {
  // Each forced-sale record is written with all three keys present.
  return QJsonObject{{"estoque", record.estoque},
                     {"encerramento", record.encerramento},
                     {"motivo", record.motivo}};
}

QJsonObject toJson(const RegisteredPayment &payment) {
  // The six core payment keys are always written.
  QJsonObject object{{"id", payment.id},
                     {"valor", payment.valor},
                     {"formaPagamento", payment.formaPagamento},
                     {"parcelas", payment.parcelas},
                     {"status", payment.status},
                     {"processadoEm", payment.processadoEm}};
  if (payment.codigoAutorizacao) object.insert("codigoAutorizacao", *payment.codigoAutorizacao);
  if (payment.pagadorNome) object.insert("pagadorNome", *payment.pagadorNome);
  if (payment.nsu) object.insert("nsu", *payment.nsu);
  // terminalId is raw JSON, either string, number or null. It is left out only when it was absent
  // on read.
  if (!payment.terminalId.isUndefined()) object.insert("terminalId", payment.terminalId);
  if (payment.provider) object.insert("provider", *payment.provider);
  if (payment.pagamentoTerminalId)
    object.insert("pagamentoTerminalId", *payment.pagamentoTerminalId);
  if (payment.pedidoTerminalId) object.insert("pedidoTerminalId", *payment.pedidoTerminalId);
  return object;
}

// Serialises the whole draft. With a memo, each ticket line is looked up by itemId, each
// participant by (itemId, index) and each addon group by its key. The memo's get is handed the
// key, the current value and a builder, so it decides whether a stored object can be reused. With
// a null memo everything is built fresh.
QJsonObject toJson(const SaleDraft &draft, DraftJsonMemo *memo) {
  QJsonArray lines;
  QJsonArray people;
  if (memo) {
    for (const auto &line : draft.itens) {
      // Order follows draft.itens, so the array order is the draft's order whether or not objects
      // come from the memo.
      lines.append(memo->lines.get(line.itemId, line,
                                   [](const TicketLine &value) { return toJson(value); }));
    }
    for (const auto &person : draft.pessoas) {
      people.append(memo->people.get({person.itemId, person.index}, person,
                                     [](const Participant &value) { return toJson(value); }));
    }
  } else {
    // A null memo builds every line and participant fresh.
    lines = toJsonArray(draft.itens);
    people = toJsonArray(draft.pessoas);
  }
  QJsonObject perGroup;
  for (auto it = draft.adicionaisPorIngresso.begin(); it != draft.adicionaisPorIngresso.end();
       ++it) {
    // The same builder serves both the memo path and the direct path, so a group has the same
    // shape either way.
    const auto build = [](const QList<AddonSelection> &list) { return toJsonArray(list); };
    perGroup.insert(it.key(),
                    memo ? memo->groupAddons.get(it.key(), it.value(), build) : build(it.value()));
  }
  QJsonObject comboAddons;
  // Combo addons and overrides are always rebuilt, never memoized.
  for (auto it = draft.adicionaisCombo.begin(); it != draft.adicionaisCombo.end(); ++it) {
    comboAddons.insert(it.key(), toJsonArray(it.value()));
  }
  QJsonObject overrides;
  for (auto it = draft.overrides.begin(); it != draft.overrides.end(); ++it) {
    overrides.insert(it.key(), toJson(it.value()));
  }
  // The hospedagem object is always written, even for a ticket-only draft. checkin and checkout
  // are null when unset.
  QJsonObject lodging{{"checkin", orNull(draft.hospedagem.checkin)},
                      {"checkout", orNull(draft.hospedagem.checkout)},
                      {"itens", toJsonArray(draft.hospedagem.itens)},
                      {"modalidade", lodgingModeName(draft.hospedagem.modalidade)}};
  // valor is always written. modo is left out when unset, which the reader keeps as an unset mode.
  QJsonObject discount{{"valor", draft.desconto.valor}};
  if (draft.desconto.modo) discount.insert("modo", discountModeName(*draft.desconto.modo));
  // An empty name, from ProductKind::None, becomes null below.
  const auto kind = productKindName(draft.tipoProduto);
  // Optional sub-objects such as cliente, the promotion results, the coupon and the charging mode
  // are written as null rather than omitted, so every top-level key is always present.
  return QJsonObject{
      {"cliente", draft.cliente ? QJsonValue(*draft.cliente) : QJsonValue(QJsonValue::Null)},
      {"tipoProduto", kind.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(kind)},
      {"itens", lines},
      {"pessoas", people},
      {"adicionaisPorIngresso", perGroup},
      {"adicionaisCombo", comboAddons},
      {"adicionaisAvulsos", toJsonArray(draft.adicionaisAvulsos)},
      {"hospedagem", lodging},
      {"desconto", discount},
      {"descontoAutoRemovido", draft.descontoAutoRemovido},
      {"resultadoPromocoes", draft.resultadoPromocoes
                                 ? QJsonValue(toJson(*draft.resultadoPromocoes))
                                 : QJsonValue(QJsonValue::Null)},
      {"resultadoPromocoesHospedagem", draft.resultadoPromocoesHospedagem
                                           ? QJsonValue(toJson(*draft.resultadoPromocoesHospedagem))
                                           : QJsonValue(QJsonValue::Null)},
      {"cupomAplicado", draft.cupomAplicado ? QJsonValue(toJson(*draft.cupomAplicado))
                                            : QJsonValue(QJsonValue::Null)},
      {"overrides", overrides},
      {"modo",
       draft.modo ? QJsonValue(chargingModeName(*draft.modo)) : QJsonValue(QJsonValue::Null)},
      {"validadeLinkHoras", draft.validadeLinkHoras},
      {"validadeCotacaoHoras", draft.validadeCotacaoHoras}};
}

QJsonObject toJson(const SaleScreenData &data, DraftJsonMemo *memo) {
  // The memo is passed down to the draft only. The payments and the three screen strings are
  // always rebuilt.
  return QJsonObject{{"rascunho", toJson(data.rascunho, memo)},
                     {"pagamentos", toJsonArray(data.pagamentos)},
                     {"formaBalcao", data.formaBalcao},
                     {"motivoCortesia", data.motivoCortesia},
                     {"buscaCliente", data.buscaCliente}};
}

// ---- reading ----

Parsed<std::optional<ParticipantForm>> participantFormFromJson(const QJsonValue &value) {
  // Accepts three shapes: null or absent gives no form, a bare array is taken as the field list,
  // and an object supplies its "campos" array. Any other type is an error. A parsed list with no
  // fields also gives no form, so {"campos": []} reads the same as null.
  QJsonArray fieldsJson;
  if (value.isUndefined() || value.isNull()) return std::optional<ParticipantForm>();
  if (value.isArray()) {
    fieldsJson = value.toArray();
  } else if (value.isObject()) {
    JsonFields form(value.toObject());
    fieldsJson = form.array("campos");
    // ok() is checked after the read, so a problem JsonFields recorded for "campos" is returned
    // here rather than an empty list.
    if (!form.ok()) return std::unexpected(*form.error());
  } else {
    return std::unexpected(QStringLiteral("formConfig: deve ser objeto"));
  }
  auto campos = listFromJson(fieldsJson, QStringLiteral("campos"),
                             [](const QJsonObject &object) -> Parsed<FormField> {
                               JsonFields fields(object);
                               FormField field;
                               field.id = fields.text("id");
                               field.tipo = fields.text("tipo");
                               field.label = fields.text("label");
                               field.obrigatorio = fields.flag("obrigatorio");
                               field.ordem = fields.number("ordem");
                               field.opcoes = object.value("opcoes");
                               field.mascara = object.value("mascara");
                               return finish(fields, std::move(field));
                             });
  if (!campos) return std::unexpected(campos.error());
  if (campos->isEmpty()) return std::optional<ParticipantForm>();
  return std::optional<ParticipantForm>(ParticipantForm{std::move(*campos)});
}

// Reads one ticket line. itemId is required, quantidade defaults to 1 and must be at least 1, and
// tipo defaults to "dayuse". Problems are recorded in fields as reading goes on, and finish
// decides the result at the end.
Parsed<TicketLine> ticketLineFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  TicketLine line;
  line.itemId = fields.requiredText("itemId");
  line.tipoIngressoId = fields.text("tipoIngressoId");
  line.tipoIngressoNome = fields.text("tipoIngressoNome");
  line.loteId = fields.optionalText("loteId");
  line.loteNome = fields.optionalText("loteNome");
  line.disponibilidadeId = fields.optionalText("disponibilidadeId");
  line.data = fields.text("data");
  line.quantidade = fields.integer("quantidade", 1);
  // Recording the failure does not stop the read. For example, quantidade 0 is still stored, and
  // later fields are read before finish reports the error.
  if (line.quantidade < 1) fields.fail("quantidade", QStringLiteral("deve ser ao menos 1"));
  line.precoUnitario = fields.number("precoUnitario");
  line.precoTotal = fields.number("precoTotal");
  line.precoOriginal = fields.optionalNumber("precoOriginal");
  line.tipo = fields.text("tipo", QStringLiteral("dayuse"));
  // The form is parsed by its own function, and any error is filed under "formConfig" on this
  // line's fields.
  auto form = participantFormFromJson(object.value("formConfig"));
  if (form) {
    line.formConfig = std::move(*form);
  } else {
    fields.fail("formConfig", form.error());
  }
  line.cpfOpcionalIdadeMax = fields.optionalInteger("cpfOpcionalIdadeMax");
  line.modoColetaParticipantes = collectionModeFromName(fields.text("modoColetaParticipantes"));
  // The combo is read with its own JsonFields labelled "combo". Its errors are merged into the
  // line's fields through adopt. quantidadeCombos defaults to 1.
  if (auto combo = fields.optionalObject("combo")) {
    JsonFields comboFields(*combo, QStringLiteral("combo"));
    ComboMarker marker;
    marker.grupoId = comboFields.requiredText("grupoId");
    marker.comboId = comboFields.text("comboId");
    marker.comboNome = comboFields.text("comboNome");
    marker.comboItemId = comboFields.text("comboItemId");
    marker.modoQrcode = qrModeFromName(comboFields.text("modoQrcode"));
    marker.quantidadeCombos = comboFields.integer("quantidadeCombos", 1);
    fields.adopt(comboFields.error());
    line.combo = std::move(marker);
  }
  return finish(fields, std::move(line));
}

// Reads one participant. itemId is required and index may not be negative. Extra answers must all
// be strings.
Parsed<Participant> participantFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  Participant participant;
  participant.itemId = fields.requiredText("itemId");
  participant.index = fields.integer("index");
  if (participant.index < 0) fields.fail("index", QStringLiteral("não pode ser negativo"));
  participant.nome = fields.text("nome");
  participant.cpf = fields.optionalText("cpf");
  participant.dataNascimento = fields.optionalText("dataNascimento");
  const auto answers = fields.object("camposAdicionais");
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    if (!it.value().isString()) {
      // The first non-string answer records an error under camposAdicionais.<key> and stops the
      // loop. Answers after it are not read.
      fields.fail("camposAdicionais." + it.key(), QStringLiteral("deve ser texto"));
      break;
    }
    participant.camposAdicionais.insert(it.key(), it.value().toString());
  }
  return finish(fields, std::move(participant));
}

// Reads one addon selection. Zero is accepted for quantidade here, unlike ticket lines, which need
// at least 1. Negatives fail.
Parsed<AddonSelection> addonSelectionFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  AddonSelection addon;
  addon.id = fields.requiredText("id");
  addon.nome = fields.text("nome");
  addon.categoria = fields.optionalText("categoria");
  addon.categoria_nome = fields.optionalText("categoria_nome");
  addon.quantidade = fields.integer("quantidade");
  if (addon.quantidade < 0) fields.fail("quantidade", QStringLiteral("não pode ser negativa"));
  addon.preco_unitario = fields.number("preco_unitario");
  addon.subtotal = fields.number("subtotal");
  addon.disponibilidade_id = fields.optionalText("disponibilidade_id");
  addon.data_uso = fields.optionalText("data_uso");
  return finish(fields, std::move(addon));
}

// Reads one combo addon entry. Only adicionalId is required, and quantidade has no range check.
Parsed<ComboAddonEntry> comboAddonEntryFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  ComboAddonEntry entry;
  entry.adicionalId = fields.requiredText("adicionalId");
  entry.comboId = fields.text("comboId");
  entry.comboItemId = fields.text("comboItemId");
  entry.nome = fields.text("nome");
  entry.quantidade = fields.integer("quantidade");
  entry.precoUnitario = fields.number("precoUnitario");
  entry.isBrinde = fields.flag("isBrinde");
  return finish(fields, std::move(entry));
}

// Reads one night. Keys outside kNightKeys are kept in outros for the writer.
Parsed<LodgingNight> lodgingNightFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  LodgingNight night;
  night.data = fields.text("data");
  night.valor = fields.number("valor");
  night.valorOriginal = fields.optionalNumber("valorOriginal");
  night.promocaoId = fields.optionalText("promocaoId");
  night.outros = without(object, kNightKeys);
  return finish(fields, std::move(night));
}

// Reads one lodging item. An error in its nights is adopted into the item's fields, so the item as
// a whole fails, and untyped keys go to outros.
Parsed<LodgingItem> lodgingItemFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  LodgingItem item;
  item.itemId = fields.requiredText("itemId");
  item.acomodacaoNome = fields.text("acomodacaoNome");
  item.planoNome = fields.text("planoNome");
  item.planoTarifarioId = fields.optionalText("planoTarifarioId");
  item.formaPagamentoPlano = fields.optionalText("formaPagamentoPlano");
  item.numAdultos = fields.integer("numAdultos");
  item.numCriancas = fields.integer("numCriancas");
  item.valorReservaSemImposto = fields.number("valorReservaSemImposto");
  item.valorReservaComImposto = fields.number("valorReservaComImposto");
  item.valorReservaComImpostoPix = fields.optionalNumber("valorReservaComImpostoPix");
  auto nights =
      listFromJson(fields.array("diarias"), QStringLiteral("diarias"), lodgingNightFromJson);
  if (nights) {
    item.diarias = std::move(*nights);
  } else {
    fields.adopt(nights.error());
  }
  item.outros = without(object, kLodgingItemKeys);
  return finish(fields, std::move(item));
}

// Reads the lodging promotion summary. A bad night list or a bad promocaoAplicada object is merged
// into this summary's fields through adopt.
Parsed<LodgingPromotionSummary> lodgingPromotionSummaryFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  LodgingPromotionSummary summary;
  auto nights =
      listFromJson(fields.array("diarias"), QStringLiteral("diarias"), lodgingNightFromJson);
  if (nights) {
    summary.diarias = std::move(*nights);
  } else {
    fields.adopt(nights.error());
  }
  summary.total = fields.number("total");
  if (auto applied = fields.optionalObject("promocaoAplicada")) {
    JsonFields promotion(*applied, QStringLiteral("promocaoAplicada"));
    summary.promocaoAplicada = LodgingPromotion{promotion.text("id"), promotion.text("nome"),
                                                promotion.number("desconto_total")};
    fields.adopt(promotion.error());
  }
  return finish(fields, std::move(summary));
}

// Reads the ticket promotion result. Each list is parsed on its own and any error is adopted, so
// all three lists are read before finish reports a failure. Untyped keys end up in outros.
Parsed<PromotionResult> promotionResultFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  PromotionResult result;
  result.subtotalOriginal = fields.number("subtotalOriginal");
  result.descontoTotal = fields.number("descontoTotal");
  result.total = fields.number("total");
  auto applied =
      listFromJson(fields.array("promocoesAplicadas"), QStringLiteral("promocoesAplicadas"),
                   [](const QJsonObject &entry) -> Parsed<AppliedPromotion> {
                     JsonFields promotion(entry);
                     AppliedPromotion value;
                     value.promocaoId = promotion.text("promocaoId");
                     value.promocaoNome = promotion.text("promocaoNome");
                     value.tipo = promotion.text("tipo");
                     value.descontoValor = promotion.number("descontoValor");
                     value.descontoPercentual = promotion.optionalNumber("descontoPercentual");
                     // mensagem_aviso is kept as raw JSON of any type, with absent stored as null.
                     value.mensagem_aviso = rawOrNull(entry, "mensagem_aviso");
                     value.detalhes = promotion.optionalText("detalhes");
                     // Only an explicit true stacks with other promotions.
                     value.acumulavel = promotion.flag("acumulavel");
                     return finish(promotion, std::move(value));
                   });
  if (applied) {
    result.promocoesAplicadas = std::move(*applied);
  } else {
    fields.adopt(applied.error());
  }
  auto lines =
      listFromJson(fields.array("itens"), QStringLiteral("itens"), [](const QJsonObject &entry) {
        JsonFields line(entry);
        PricedLine value;
        value.ingressoId = line.text("ingressoId");
        value.ingressoNome = line.text("ingressoNome");
        value.loteId = line.optionalText("loteId");
        value.loteNome = line.optionalText("loteNome");
        value.data = line.text("data");
        value.quantidade = line.integer("quantidade");
        value.preco = line.number("preco");
        value.comboId = line.optionalText("comboId");
        value.promocaoOrigemId = line.optionalText("promocaoOrigemId");
        value.precoOriginal = line.number("precoOriginal");
        value.descontoAplicado = line.number("descontoAplicado");
        value.precoFinal = line.number("precoFinal");
        value.isBrinde = line.flag("isBrinde");
        value.promocaoId = line.optionalText("promocaoId");
        return finish(line, std::move(value));
      });
  if (lines) {
    result.itens = std::move(*lines);
  } else {
    fields.adopt(lines.error());
  }
  auto gifts = listFromJson(fields.array("brindes"), QStringLiteral("brindes"),
                            [](const QJsonObject &entry) {
                              JsonFields gift(entry);
                              PromotionGift value;
                              value.promocaoId = gift.text("promocaoId");
                              value.promocaoNome = gift.text("promocaoNome");
                              value.ingressoId = gift.text("ingressoId");
                              value.ingressoNome = gift.text("ingressoNome");
                              value.loteId = gift.optionalText("loteId");
                              value.loteNome = gift.optionalText("loteNome");
                              value.quantidade = gift.integer("quantidade");
                              value.valorEconomizado = gift.number("valorEconomizado");
                              value.isRetorno = gift.flag("isRetorno");
                              value.validoAte = gift.optionalText("validoAte");
                              return finish(gift, std::move(value));
                            });
  if (gifts) {
    result.brindes = std::move(*gifts);
  } else {
    fields.adopt(gifts.error());
  }
  // adicionaisComDesconto is filled only when present as an array. Absent leaves the optional
  // unset, and the writer then omits the key.
  if (const auto addons = fields.optionalArray("adicionaisComDesconto")) {
    auto parsed = listFromJson(
        *addons, QStringLiteral("adicionaisComDesconto"), [](const QJsonObject &entry) {
          JsonFields addon(entry);
          AddonDiscount value{addon.text("adicionalId"), addon.number("desconto")};
          return finish(addon, std::move(value));
        });
    if (parsed) {
      result.adicionaisComDesconto = std::move(*parsed);
    } else {
      fields.adopt(parsed.error());
    }
  }
  result.outros = without(object, kPromotionResultKeys);
  return finish(fields, std::move(result));
}

// Reads an applied coupon. acumulavel defaults to true here, while promotions default to false, so
// a coupon without the flag stacks.
Parsed<AppliedCoupon> appliedCouponFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  AppliedCoupon coupon;
  coupon.cupom_id = fields.text("cupom_id");
  coupon.codigo = fields.text("codigo");
  coupon.nome = fields.optionalText("nome");
  coupon.tipo_desconto = fields.text("tipo_desconto");
  coupon.valor = fields.number("valor");
  coupon.valor_desconto = fields.number("valor_desconto");
  coupon.valor_maximo_desconto = fields.optionalNumber("valor_maximo_desconto");
  coupon.aplicar_em_adicionais = fields.flag("aplicar_em_adicionais");
  // Each eligible id must be a string. The first non-string records an error and ends the loop,
  // though the ids collected before it are still assigned.
  if (auto eligible = fields.optionalArray("adicionais_elegiveis")) {
    QStringList ids;
    for (const auto &id : *eligible) {
      if (!id.isString()) {
        fields.fail("adicionais_elegiveis", QStringLiteral("deve ser lista de textos"));
        break;
      }
      ids.append(id.toString());
    }
    coupon.adicionais_elegiveis = ids;
  }
  // Absent and null both become null, and any other JSON type is kept as given.
  coupon.mensagem_aviso = rawOrNull(object, "mensagem_aviso");
  coupon.acumulavel = fields.flag("acumulavel", true);
  return finish(fields, std::move(coupon));
}

// The three fields are read in the order they appear in the brace list.
Parsed<ForcedSaleRecord> forcedSaleRecordFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  ForcedSaleRecord record{fields.flag("estoque"), fields.flag("encerramento"),
                          fields.text("motivo")};
  return finish(fields, std::move(record));
}

// Reads one registered payment. parcelas defaults to 1. terminalId is checked by hand because it
// may be a string, a number or null.
Parsed<RegisteredPayment> registeredPaymentFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  RegisteredPayment payment;
  payment.id = fields.text("id");
  payment.valor = fields.number("valor");
  payment.formaPagamento = fields.text("formaPagamento");
  payment.parcelas = fields.integer("parcelas", 1);
  payment.codigoAutorizacao = fields.optionalText("codigoAutorizacao");
  payment.pagadorNome = fields.optionalText("pagadorNome");
  payment.nsu = fields.optionalText("nsu");
  const auto terminal = object.value("terminalId");
  // Accepted types are stored raw. An absent terminalId stays undefined and is left out on write,
  // while any other type, such as a bool or an object, is an error.
  if (terminal.isString() || terminal.isDouble() || terminal.isNull()) {
    payment.terminalId = terminal;
  } else if (!terminal.isUndefined()) {
    fields.fail("terminalId", QStringLiteral("deve ser texto ou número"));
  }
  payment.provider = fields.optionalText("provider");
  payment.pagamentoTerminalId = fields.optionalText("pagamentoTerminalId");
  payment.pedidoTerminalId = fields.optionalText("pedidoTerminalId");
  // A payment without a status is not counted as paid.
  payment.status = fields.text("status");
  payment.processadoEm = fields.text("processadoEm");
  return finish(fields, std::move(payment));
}

// Reads the whole draft section by section. Every error is recorded in fields and reading
// continues, so finish sees all the sections before reporting a failure.
Parsed<SaleDraft> saleDraftFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  SaleDraft draft;
  draft.cliente = fields.optionalObject("cliente");

  // An empty or missing tipoProduto leaves the draft's default kind. Only a non-empty unknown name
  // is an error.
  const auto kind = fields.text("tipoProduto");
  if (kind == u"ingressos") {
    draft.tipoProduto = ProductKind::Ingressos;
  } else if (kind == u"hospedagem") {
    draft.tipoProduto = ProductKind::Hospedagem;
  } else if (!kind.isEmpty()) {
    fields.fail("tipoProduto", QStringLiteral("valor desconhecido"));
  }

  // Ticket lines and participants are separate lists. Participants link back to lines by itemId,
  // but that link is not checked here.
  auto lines = listFromJson(fields.array("itens"), QStringLiteral("itens"), ticketLineFromJson);
  if (lines)
    draft.itens = std::move(*lines);
  else
    fields.adopt(lines.error());
  auto people =
      listFromJson(fields.array("pessoas"), QStringLiteral("pessoas"), participantFromJson);
  if (people)
    draft.pessoas = std::move(*people);
  else
    fields.adopt(people.error());
  // Both addon maps go through mapFromJson. A bad group fails the whole map, and that error is
  // adopted.
  auto perGroup = mapFromJson(fields.object("adicionaisPorIngresso"),
                              QStringLiteral("adicionaisPorIngresso"), addonSelectionFromJson);
  if (perGroup)
    draft.adicionaisPorIngresso = std::move(*perGroup);
  else
    fields.adopt(perGroup.error());
  auto comboAddons = mapFromJson(fields.object("adicionaisCombo"),
                                 QStringLiteral("adicionaisCombo"), comboAddonEntryFromJson);
  if (comboAddons)
    draft.adicionaisCombo = std::move(*comboAddons);
  else
    fields.adopt(comboAddons.error());
  auto standalone = listFromJson(fields.array("adicionaisAvulsos"),
                                 QStringLiteral("adicionaisAvulsos"), addonSelectionFromJson);
  if (standalone)
    draft.adicionaisAvulsos = std::move(*standalone);
  else
    fields.adopt(standalone.error());

  // The lodging block is optional. Its errors, including those from its items, are collected in
  // stay and then merged into fields as one step.
  if (auto lodging = fields.optionalObject("hospedagem")) {
    JsonFields stay(*lodging, QStringLiteral("hospedagem"));
    draft.hospedagem.checkin = stay.optionalText("checkin");
    draft.hospedagem.checkout = stay.optionalText("checkout");
    // Any modalidade other than "camping", missing included, gives Hospedagem.
    draft.hospedagem.modalidade =
        stay.text("modalidade") == u"camping" ? LodgingMode::Camping : LodgingMode::Hospedagem;
    auto items =
        listFromJson(stay.array("itens"), QStringLiteral("hospedagem.itens"), lodgingItemFromJson);
    if (items)
      draft.hospedagem.itens = std::move(*items);
    else
      stay.adopt(items.error());
    fields.adopt(stay.error());
  }

  if (auto discount = fields.optionalObject("desconto")) {
    JsonFields manual(*discount, QStringLiteral("desconto"));
    draft.desconto.valor = manual.number("valor");
    // A mode is set only when "modo" is present. An unknown name leaves it unset and records an
    // error.
    if (auto mode = manual.optionalText("modo")) {
      draft.desconto.modo = discountModeFromName(*mode);
      if (!draft.desconto.modo) manual.fail("modo", QStringLiteral("valor desconhecido"));
    }
    fields.adopt(manual.error());
  }
  draft.descontoAutoRemovido = fields.flag("descontoAutoRemovido");

  if (auto result = fields.optionalObject("resultadoPromocoes")) {
    // The nested results are parsed whole, and their errors are filed under the section's key
    // through fail rather than adopt.
    auto parsed = promotionResultFromJson(*result);
    if (parsed)
      draft.resultadoPromocoes = std::move(*parsed);
    else
      fields.fail("resultadoPromocoes", parsed.error());
  }
  if (auto summary = fields.optionalObject("resultadoPromocoesHospedagem")) {
    auto parsed = lodgingPromotionSummaryFromJson(*summary);
    if (parsed)
      draft.resultadoPromocoesHospedagem = std::move(*parsed);
    else
      fields.fail("resultadoPromocoesHospedagem", parsed.error());
  }
  if (auto coupon = fields.optionalObject("cupomAplicado")) {
    auto parsed = appliedCouponFromJson(*coupon);
    if (parsed)
      draft.cupomAplicado = std::move(*parsed);
    else
      fields.fail("cupomAplicado", parsed.error());
  }
  // Each override must be an object. The first bad entry records an error under overrides.<key>
  // and stops the loop.
  const auto overrides = fields.object("overrides");
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    auto record =
        it.value().isObject()
            ? forcedSaleRecordFromJson(it.value().toObject())
            : Parsed<ForcedSaleRecord>(std::unexpected(QStringLiteral("deve ser objeto")));
    if (!record) {
      fields.fail("overrides." + it.key(), record.error());
      break;
    }
    draft.overrides.insert(it.key(), std::move(*record));
  }
  // A missing modo leaves the charging mode unset. An unknown name is an error.
  if (auto mode = fields.optionalText("modo")) {
    draft.modo = chargingModeFromName(*mode);
    if (!draft.modo) fields.fail("modo", QStringLiteral("valor desconhecido"));
  }
  // Link validity defaults to 24 hours and quotation validity to 48 when absent.
  draft.validadeLinkHoras = fields.integer("validadeLinkHoras", 24);
  draft.validadeCotacaoHoras = fields.integer("validadeCotacaoHoras", 48);
  return finish(fields, std::move(draft));
}

// The draft is the only required part. Its error gets a "rascunho." prefix, so a bad quantity
// reads as, for example, "rascunho.itens…".
Parsed<SaleScreenData> saleScreenDataFromJson(const QJsonObject &object) {
  SaleScreenData data;
  if (!object.value("rascunho").isObject()) {
    return std::unexpected(QStringLiteral("rascunho: deve ser objeto"));
  }
  auto draft = saleDraftFromJson(object.value("rascunho").toObject());
  if (!draft) return std::unexpected(QStringLiteral("rascunho.") + draft.error());
  data.rascunho = std::move(*draft);
  // Beside the draft, each value is taken only when it has the expected shape.
  if (const auto method = object.value("formaBalcao"); method.isString()) {
    data.formaBalcao = method.toString();
  }
  if (const auto reason = object.value("motivoCortesia"); reason.isString()) {
    data.motivoCortesia = reason.toString();
  }
  // Payments are parsed only when pagamentos is an array, but one bad payment fails the whole
  // screen.
  if (const auto payments = object.value("pagamentos"); payments.isArray()) {
    auto list =
        listFromJson(payments.toArray(), QStringLiteral("pagamentos"), registeredPaymentFromJson);
    if (!list) return std::unexpected(list.error());
    data.pagamentos = std::move(*list);
  }
  if (const auto search = object.value("buscaCliente"); search.isString()) {
    data.buscaCliente = search.toString();
  }
  return data;
}

}  // namespace velatto::sales
