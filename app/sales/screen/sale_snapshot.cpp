/*
 * Builds the page's view-model from the JSON of the data made at the last commit, inserting
 * derived sections: step bar, ticket groups, combo add-on ids, participant roster, totals,
 * permission flags, the customer card and screen flags. One participants roster, built per
 * snapshot, feeds both the step bar and the participant section. When a memo is given, group,
 * line-field and person objects are fetched through it, keyed by group key, item id or item id
 * with index, so unchanged pieces can be reused; without one each object is built directly.
 */
#include "app/sales/screen/sale_snapshot.h"

#include "app/sales/common/permission_keys.h"
#include "app/sales/common/person_name.h"
#include "app/sales/draft/cart_edits.h"
#include "app/sales/draft/participants.h"
#include "app/sales/draft/sale_draft_json.h"
#include "app/sales/draft/ticket_groups.h"
#include "app/sales/screen/step_bar.h"

#include <QJsonArray>

namespace velatto::sales {

namespace {

QJsonObject lineFieldsJson(const QString &itemId, const QList<FormField> &fields) {
  return QJsonObject{{"itemId", itemId}, {"fields", toJsonArray(fields)}};
}

QJsonObject personJson(const Participant &person, const PersonView &view) {
  return QJsonObject{{"itemId", person.itemId},
                     {"index", person.index},
                     {"holder", view.holder},
                     {"complete", view.complete},
                     {"required", QJsonArray::fromStringList(view.required)},
                     {"cpfExempt", view.cpfExempt}};
}

// Lists the form fields of every draft line and the status of every person tied to a line, with
// counts and a notice when some are incomplete.
QJsonObject participantsJson(const SaleDraft &draft, const participants::Roster &roster,
                             SnapshotMemo *memo) {
  QJsonArray lines;
  for (qsizetype i = 0; i < draft.itens.size(); ++i) {
    const auto &itemId = draft.itens.at(i).itemId;
    const auto build = [&](const QList<FormField> &fields) {
      return lineFieldsJson(itemId, fields);
    };
    // Fields are looked up by the line's position, while the memo keys them by item id.
    const auto &fields = roster.fieldsOf(i);
    lines.append(memo ? memo->lineFields.get(itemId, fields, build) : build(fields));
  }

  QJsonArray people;
  for (qsizetype i = 0; i < draft.pessoas.size(); ++i) {
    const auto &status = roster.statusAt(i);
    // A person whose status has a negative line is tied to no line and is left out.
    if (status.line < 0) continue;
    const auto &person = draft.pessoas.at(i);
    const PersonView view{status.holder, status.complete, status.required, status.cpfExempt};
    const auto build = [&](const PersonView &value) { return personJson(person, value); };
    people.append(memo ? memo->people.get({person.itemId, person.index}, view, build)
                       : build(view));
  }
  // Example: 5 people with 3 complete gives 2 remaining and a notice; at 0 the notice is null.
  const int remaining = roster.total() - roster.complete();
  return QJsonObject{
      {"complete", roster.complete()},
      {"total", roster.total()},
      {"notice", remaining > 0 ? QJsonValue(participants::incompleteNotice(remaining))
                               : QJsonValue(QJsonValue::Null)},
      {"lines", lines},
      {"people", people}};
}

QJsonObject groupJson(const TicketGroup &group) {
  return QJsonObject{
      {"key", group.key},
      {"tipoIngressoId", group.tipoIngressoId},
      {"data", group.data.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(group.data)},
      {"quantity", group.quantidade}};
}

// The chosen customer as the customer card shows it.
QJsonValue customerJson(const std::optional<QJsonObject> &customer) {
  // No customer gives null for the whole card.
  if (!customer) return QJsonValue(QJsonValue::Null);
  const auto metadata = customer->value("user_metadata").toObject();
  // The CPF is read from `user_metadata`; it is formatted when present and null when missing.
  const QString cpf = metadata.value("cpf").toString();
  return QJsonObject{
      {"nome", customerDisplayName(*customer)},
      {"email", customer->value("email").toString()},
      {"cpf", cpf.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(formatCpf(cpf))}};
}

// Turns permissions and screen state into flags; clearCart and removeItems also depend on
// finalizing, matching the gates in SaleScreen.
QJsonObject allowedJson(const SnapshotInput &input) {
  const auto &can = input.permissions;
  const bool create = can.hasPermission(keys::kCreate);
  const bool chargeNow = can.hasPermission(keys::kChargeNow);
  const bool link = can.hasPermission(keys::kPaymentLink);
  return QJsonObject{
      {"overridePrice", can.hasPermission(keys::kOverridePrice)},
      {"manualDiscount", can.hasPermission(keys::kApplyDiscount)},
      {"discountAboveLimit", can.hasPermission(keys::kDiscountAboveLimit)},
      {"courtesy", can.hasPermission(keys::kCourtesy)},
      {"highValueCourtesy", can.hasPermission(keys::kHighValueCourtesy)},
      {"forceStock", can.hasPermission(keys::kForceStock)},
      {"forceClosing", can.hasPermission(keys::kForceClosing)},
      {"checkin", can.hasPermission(keys::kCheckin)},
      {"chargingModes", QJsonObject{{"imediato", create && chargeNow},
                                    {"link", create && link},
                                    {"cotacao", create && link}}},
      {"finalizeBlockedByPermissions", !create || (!chargeNow && !link)},
      {"clearCart", canClearCart(input.data.rascunho) && !input.finalizing},
      {"removeItems", !input.finalizing},
      {"discountPercentLimit", can.descontoMaximoPercentual
                                   ? QJsonValue(*can.descontoMaximoPercentual)
                                   : QJsonValue(QJsonValue::Null)},
      {"courtesyLimit", can.limiteCortesiaValor ? QJsonValue(*can.limiteCortesiaValor)
                                                : QJsonValue(QJsonValue::Null)}};
}

}  // namespace

// Flattens the totals for the page, with the manual mode given by name.
QJsonObject toJson(const SaleTotals &totals) {
  return QJsonObject{{"addons", totals.addons},
                     {"tickets", totals.tickets},
                     {"subtotal", totals.subtotal},
                     {"promotionDiscount", totals.promotionDiscount},
                     {"excludedPromotions", totals.excludedPromotions},
                     {"lodgingPromotion", totals.lodgingPromotion},
                     {"automaticOffered", totals.automaticOffered},
                     {"manual", totals.manual},
                     {"manualMode", discountModeName(totals.manualMode)},
                     {"automaticApplied", totals.automaticApplied},
                     {"coupon", totals.coupon},
                     {"totalDiscount", totals.totalDiscount},
                     {"recordedDiscount", totals.recordedDiscount},
                     {"embeddedLodgingDiscount", totals.embeddedLodgingDiscount},
                     {"totalDue", totals.totalDue},
                     {"manualLimit", totals.manualLimit},
                     {"manualOverLimit", totals.manualOverLimit},
                     {"courtesyOverLimit", totals.courtesyOverLimit},
                     {"paid", totals.paid},
                     {"remaining", totals.remaining}};
}

QJsonObject saleSnapshot(const SnapshotInput &input) {
  const auto &draft = input.data.rascunho;
  // Built from the draft and today's date, and used by both the step bar and the participant
  // section.
  const participants::Roster roster(draft, input.today);

  QJsonArray steps;
  // The kind-of-sale step depends on whether the tenant sells any stay kind.
  for (const auto &step : stepBar(draft, input.soldKinds.any(), roster.allComplete())) {
    steps.append(QJsonObject{{"id", step.id},
                             {"label", step.label},
                             {"number", step.number},
                             {"state", stepStateName(step.state)}});
  }
  QJsonArray groups;
  for (const auto &group : ticketGroups(draft)) {
    groups.append(input.memo ? input.memo->groups.get(group.key, group, groupJson)
                             : groupJson(group));
  }
  QJsonArray comboAddonIds;
  // Collects the add-on ids of every combo entry into one flat list.
  for (const auto &entries : draft.adicionaisCombo) {
    for (const auto &entry : entries) comboAddonIds.append(entry.adicionalId);
  }

  // Starts from the committed data's JSON, so its fields sit at the top level and the keys
  // inserted below override any of the same name.
  QJsonObject snapshot = input.dataJson;
  snapshot.insert("selectedDay", input.selectedDay.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                             : QJsonValue(input.selectedDay));
  // Totals are computed here from the draft, permissions and payments rather than taken from the
  // input.
  snapshot.insert("totals", toJson(computeTotals(draft, input.permissions, input.data.pagamentos)));
  snapshot.insert("steps", steps);
  snapshot.insert("participants", participantsJson(draft, roster, input.memo));
  snapshot.insert("groups", groups);
  snapshot.insert("comboAddonIds", comboAddonIds);
  snapshot.insert("allowed", allowedJson(input));
  snapshot.insert("kinds", QJsonObject{{"hospedagem", input.soldKinds.hospedagem},
                                       {"camping", input.soldKinds.camping}});
  snapshot.insert("customer", customerJson(draft.cliente));
  snapshot.insert("finalizing", input.finalizing);
  snapshot.insert("postSale", input.postSaleShown);
  snapshot.insert("dirty", input.dirty);
  snapshot.insert("leaveGuard", input.leaveGuardActive);
  snapshot.insert("promotionsPending", input.promotionsPending);
  return snapshot;
}

}  // namespace velatto::sales
