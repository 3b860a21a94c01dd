/*
 * Parses the combo payload the page sends into a ComboOffer. It reads through JsonFields: nested
 * readers for the combo, its items and each item's ticket type, lot and add-on are created with a
 * path prefix, and their errors pass to the parent through adopt. finish then yields the Parsed
 * result from the reader and the built value.
 */
#include "app/sales/catalogue/combo_offer_json.h"

#include "app/sales/common/json_fields.h"

namespace velatto::sales {

namespace {

Parsed<ComboItem> comboItemFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  ComboItem item;
  item.id = fields.text("id");
  item.tipoIngressoId = fields.optionalText("tipo_ingresso_id");
  item.adicionalId = fields.optionalText("adicional_id");
  item.loteId = fields.optionalText("lote_id");
  item.isBrinde = fields.flag("is_brinde");
  item.quantidade = fields.integer("quantidade", 1);
  item.precoUnitario = fields.number("preco_unitario");
  // A negative unit price is an error, while zero is accepted.
  if (item.precoUnitario < 0)
    fields.fail("preco_unitario", QStringLiteral("não pode ser negativo"));

  if (auto type = fields.optionalObject("tipos_ingresso")) {
    JsonFields typeFields(*type, QStringLiteral("tipos_ingresso"));
    item.ticketTypeName = typeFields.optionalText("nome");
    // Unlike the picker, which treats an unreadable form as none, a bad form_config here fails the
    // item under tipos_ingresso.form_config.
    auto form = participantFormFromJson(type->value("form_config"));
    if (form) {
      item.ticketTypeForm = std::move(*form);
    } else {
      typeFields.fail("form_config", form.error());
    }
    const bool exempt = typeFields.flag("cpf_opcional_por_idade");
    const auto age = typeFields.optionalInteger("idade_minima_cpf");
    // The age limit is kept only when the exemption flag is set; otherwise it stays unset even
    // when idade_minima_cpf is present.
    if (exempt) item.cpfOptionalUpToAge = age;
    item.ticketTypeCollection =
        collectionModeFromName(typeFields.text("modo_coleta_participantes"));
    fields.adopt(typeFields.error());
  }
  if (auto lot = fields.optionalObject("lotes_ingresso")) {
    JsonFields lotFields(*lot, QStringLiteral("lotes_ingresso"));
    item.lotName = lotFields.optionalText("nome");
    fields.adopt(lotFields.error());
  }
  if (auto addon = fields.optionalObject("adicionais")) {
    JsonFields addonFields(*addon, QStringLiteral("adicionais"));
    item.addonName = addonFields.optionalText("nome");
    fields.adopt(addonFields.error());
  }
  return finish(fields, std::move(item));
}

}  // namespace

Parsed<ComboOffer> comboOfferFromJson(const QJsonObject &object) {
  JsonFields fields(object);
  ComboOffer offer;
  // combo is read as a required object and its id as required text, unlike the optional nested
  // objects of the items.
  const auto combo = fields.object("combo");
  JsonFields comboFields(combo, QStringLiteral("combo"));
  offer.comboId = comboFields.requiredText("id");
  offer.comboNome = comboFields.text("nome");
  offer.modoQrcode = qrModeFromName(comboFields.text("modo_qrcode"));
  // Items are parsed under the path combo.combo_itens; on failure the list stays empty and the
  // error joins the combo's errors.
  auto items = listFromJson(comboFields.array("combo_itens"), QStringLiteral("combo.combo_itens"),
                            comboItemFromJson);
  if (items)
    offer.itens = std::move(*items);
  else
    comboFields.adopt(items.error());
  fields.adopt(comboFields.error());
  offer.precoCombo = fields.number("precoCombo");
  offer.precoOriginal = fields.number("precoOriginal");
  if (offer.precoCombo < 0) fields.fail("precoCombo", QStringLiteral("não pode ser negativo"));
  const auto availability = fields.object("disponibilidadePorIngresso");
  // The loop stops at the first non-text value. Entries read before it remain in the offer, but
  // the result carries the error.
  for (auto it = availability.begin(); it != availability.end(); ++it) {
    if (!it.value().isString()) {
      fields.fail("disponibilidadePorIngresso." + it.key(), QStringLiteral("deve ser texto"));
      break;
    }
    offer.disponibilidadePorIngresso.insert(it.key(), it.value().toString());
  }
  return finish(fields, std::move(offer));
}

}  // namespace velatto::sales
