/*
 * Keeps the sale's chosen add-ons and combo counts in step with what the catalogues offer, and
 * builds the JSON snapshot the screen shows of them. ExtrasCounter owns a combo catalogue and an
 * add-on catalogue and runs settle whenever the screen or either catalogue changes. settle points
 * the catalogues at the selected day and the ticket groups, then normalizes the chosen lists until
 * a round changes nothing. Operator actions build a ListContext for one list, check it against the
 * loaded catalogue and write the new selection back through the screen. Mandatory add-ons are
 * added by a delayed timer per ticket group after that group's list loads.
 */
#include "app/sales/addons/extras_counter.h"

#include "app/sales/addons/addon_cards.h"
#include "app/sales/addons/addon_pricing.h"
#include "app/sales/addons/addon_quantities.h"
#include "app/sales/addons/addon_selections.h"
#include "app/sales/addons/combo_cards.h"
#include "app/sales/common/money.h"
#include "app/sales/draft/ticket_addition.h"
#include "app/sales/draft/ticket_groups.h"
#include "app/sales/screen/sale_screen.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace velatto::sales {

namespace {

using platform::ToastKind;

// Gathers the ids of every add-on carried by a combo in the draft, across all combo groups.
QSet<QString> comboAddonIds(const SaleDraft &draft) {
  QSet<QString> ids;
  for (const auto &entries : draft.adicionaisCombo) {
    for (const auto &entry : entries) ids.insert(entry.adicionalId);
  }
  return ids;
}

// Only a group with a day can match, so a group without one is treated as absent.
const TicketGroup *findGroup(const QList<TicketGroup> &groups, const QString &key) {
  for (const auto &group : groups) {
    if (group.key == key && !group.data.isEmpty()) return &group;
  }
  return nullptr;
}

// Takes the ticket type name from the first line of the group; returns empty when no line has the
// key.
QString groupName(const SaleDraft &draft, const QString &key) {
  for (const auto &line : draft.itens) {
    if (ticketGroupKey(line) == key) return line.tipoIngressoNome;
  }
  return {};
}

}  // namespace

// Texts for the error values; an unlisted value gives an empty text.
QString extrasErrorText(ExtrasError error) {
  switch (error) {
    case ExtrasError::StaleList:
      return QStringLiteral("Esta lista mudou. Confira e tente de novo.");
    case ExtrasError::NotFound:
      return QStringLiteral("Item não encontrado.");
    case ExtrasError::NotAllowed:
      return QStringLiteral("Esta ação não está disponível para este item.");
  }
  return {};
}

// One list of chosen add-ons with what its cards are worked out from.
struct ExtrasCounter::ListContext {
  bool standalone = false;
  QString key;  // the group key, or "avulsos"
  QString day;
  // The standalone list keeps 1 for persons and tickets, while a ticket list sets both to the
  // group's quantity.
  int persons = 1;
  int tickets = 1;
  // Points into the add-on catalogue's storage, so a context must not outlive a reload of that
  // list.
  const QList<Addon> *offered = nullptr;
  QSet<QString> excluded;  // add-ons that came with a combo are not offered per ticket
  QList<AddonSelection> chosen;

  // Excluded ids are hidden even when the catalogue offers them; the search is linear over the
  // offered list.
  [[nodiscard]] const Addon *addon(const QString &id) const {
    if (excluded.contains(id)) return nullptr;
    for (const auto &candidate : *offered) {
      if (candidate.id == id) return &candidate;
    }
    return nullptr;
  }
};

namespace {

// Units of the add-on's stock of the day chosen outside `key`'s list, plus those of other
// add-ons of the same stock inside it.
int heldElsewhere(const SaleDraft &draft, const QString &key, const QList<AddonSelection> &mine,
                  const Addon &addon) {
  // Add-ons that do not control stock, or have no availability id, share nothing with other lists.
  if (!addon.controlaEstoque || !addon.disponibilidadeId) return 0;
  const QString &availability = *addon.disponibilidadeId;
  int held = heldOfAvailability(mine, availability, addon.id);
  for (auto it = draft.adicionaisPorIngresso.cbegin(); it != draft.adicionaisPorIngresso.cend();
       ++it) {
    // Every other ticket list counts in full toward the shared stock.
    if (it.key() != key) held += heldOfAvailability(*it, availability);
  }
  // The standalone list counts too, except when it is the list being checked.
  if (key != ExtrasCounter::kStandaloneList)
    held += heldOfAvailability(draft.adicionaisAvulsos, availability);
  return held;
}

}  // namespace

// The two catalogues are created with this object as their parent and share the counter's backend
// and clock.
ExtrasCounter::ExtrasCounter(Services services, SaleScreen &screen, QObject *parent)
    : QObject(parent),
      services_(services),
      screen_(screen),
      combos_(new ComboCatalogue({services.backend, services.clock, services.prices}, this)),
      addons_(new AddonCatalogue({services.backend, services.clock}, this)) {
  connect(&screen_, &SaleScreen::changed, this, &ExtrasCounter::settle);
  connect(combos_, &ComboCatalogue::changed, this, &ExtrasCounter::settle);
  connect(addons_, &AddonCatalogue::changed, this, &ExtrasCounter::settle);
  // Each load of a ticket list starts a fresh timer for its group. The timer replaces any earlier
  // map entry for that key, and the map keeps the timer alive until settle or setTenant drops it.
  connect(addons_, &AddonCatalogue::ticketListLoaded, this, [this](const QString &key) {
    auto timer = std::shared_ptr<platform::Timer>(services_.clock.makeTimer());
    mandatoryTimers_.insert(key, timer);
    timer->start(kMandatoryDelay, [this, key] { addMandatory(key); });
  });
}

ExtrasCounter::~ExtrasCounter() = default;

void ExtrasCounter::setTenant(const QString &tenantId) {
  // Counters and pending timers belong to the previous tenant's lists, so they are cleared before
  // the catalogue reloads.
  if (tenantId == tenantId_) return;
  tenantId_ = tenantId;
  comboNumbers_.clear();
  mandatoryTimers_.clear();
  addons_->setTenant(tenantId);
  settle();
}

void ExtrasCounter::setLabels(const QString &singular, const QString &plural) {
  // Blank labels fall back to the defaults, and changed is emitted only when a label really
  // changes.
  const QString one =
      singular.trimmed().isEmpty() ? QStringLiteral("Adicional") : singular.trimmed();
  const QString many = plural.trimmed().isEmpty() ? QStringLiteral("Adicionais") : plural.trimmed();
  if (one == singular_ && many == plural_) return;
  singular_ = one;
  plural_ = many;
  emit changed();
}

// ---- keeping in step

void ExtrasCounter::settle() {
  // A call made during a round (for example, from a change signal raised while applying) only asks
  // for another round, so settle never nests.
  if (settling_) {
    settleAgain_ = true;
    return;
  }
  settling_ = true;
  // Each round either changes nothing or brings the lists closer; a few rounds always suffice.
  for (int round = 0; round < 8; ++round) {
    settleAgain_ = false;
    const QString day = screen_.selectedDay();
    combos_->setContext(tenantId_, day);
    addons_->setStandaloneDay(day);
    const auto groups = ticketGroups(screen_.draft());
    addons_->follow(groups);
    // Drops the timers of groups that left the cart or lost their day, so their mandatory add-ons
    // are never added.
    for (auto it = mandatoryTimers_.begin(); it != mandatoryTimers_.end();) {
      it = findGroup(groups, it.key()) ? std::next(it) : mandatoryTimers_.erase(it);
    }
    const bool normalized = normalizeOnce();
    if (!normalized && !settleAgain_) break;
  }
  settling_ = false;
  // Emitted once per settle, after the last round.
  emit changed();
}

std::expected<ExtrasCounter::ListContext, ExtrasError> ExtrasCounter::listContext(
    const QString &list) const {
  const auto &draft = screen_.draft();
  ListContext context;
  context.key = list;
  // The standalone list needs a selected day, and the catalogue must be loaded for exactly that
  // day; otherwise the list is stale.
  if (list == kStandaloneList) {
    context.standalone = true;
    context.day = screen_.selectedDay();
    if (context.day.isEmpty()) return std::unexpected(ExtrasError::NotFound);
    if (addons_->standaloneDay() != context.day || addons_->standaloneLoading())
      return std::unexpected(ExtrasError::StaleList);
    context.offered = &addons_->standalone();
    context.chosen = draft.adicionaisAvulsos;
    return context;
  }
  const auto groups = ticketGroups(draft);
  const auto *group = findGroup(groups, list);
  if (!group) return std::unexpected(ExtrasError::NotFound);
  const auto *offered = addons_->ticketList(list);
  // A list not yet loaded is reported as stale rather than missing, so the action can be retried.
  if (!offered || !offered->loaded) return std::unexpected(ExtrasError::StaleList);
  context.day = group->data;
  context.persons = context.tickets = group->quantidade;
  context.offered = &offered->addons;
  context.excluded = comboAddonIds(draft);
  context.chosen = draft.adicionaisPorIngresso.value(list);
  return context;
}

// Only ticket lists with choices and a non-empty standalone list are checked. The function applies
// at most one changed list and then returns true, so settle reruns against the updated draft.
bool ExtrasCounter::normalizeOnce() {
  const auto &draft = screen_.draft();
  QStringList keys;
  for (const auto &group : ticketGroups(draft)) {
    if (!group.data.isEmpty() && draft.adicionaisPorIngresso.contains(group.key)) keys << group.key;
  }
  if (!draft.adicionaisAvulsos.isEmpty()) keys << kStandaloneList;

  for (const auto &key : keys) {
    const auto context = listContext(key);
    if (!context) continue;
    QList<AddonSelection> result = context->chosen;
    QStringList ids;
    // Ids are taken once each in first-seen order, because a categorized add-on has one line per
    // category.
    for (const auto &line : result) {
      if (!ids.contains(line.id)) ids << line.id;
    }
    for (const auto &id : ids) {
      const Addon *addon = context->addon(id);
      if (!addon) {
        // No longer offered here (or it came with a combo): the operator could not see it.
        result.removeIf([&](const AddonSelection &line) { return line.id == id; });
        continue;
      }
      // The held count is taken from result, so trims already made to earlier ids in this list
      // count.
      const int held = heldElsewhere(draft, key, result, *addon);
      const int maximum = maximumQuantity(*addon, context->persons, context->tickets, held);
      if (addon->faixas) {
        auto quantities = categoryQuantities(result, id);
        int total = 0;
        for (const auto &entry : quantities) total += entry.second;
        // Over the maximum: the last categories give way first.
        for (auto it = quantities.rbegin(); it != quantities.rend() && total > maximum; ++it) {
          const int cut = std::min(it->second, total - maximum);
          it->second -= cut;
          total -= cut;
          if (auto changed =
                  changeAddonQuantity(result, *addon, it->second, it->first, context->day)) {
            result = *changed;
          }
        }
        continue;
      }
      const int chosen = chosenQuantity(result, id);
      int target = std::min(chosen, maximum);
      // A mandatory add-on cannot be changed by hand: it follows the tickets.
      if (addon->obrigatorio && addon->regra != QuantityRule::Livre)
        target = toggledQuantity(*addon, 0, context->persons, context->tickets, held);
      // The price is asked for at least one unit, so a target of 0 still checks whether the add-on
      // can be priced.
      const auto price = strictAddonPrice(*addon, std::nullopt, std::max(1, target), context->day);
      const auto line = std::find_if(result.cbegin(), result.cend(),
                                     [&](const AddonSelection &l) { return l.id == id; });
      const bool priced = price && money::sameAmount(line->preco_unitario, *price);
      // Nothing changes when the quantity already fits and the stored unit price matches the day's
      // price, or no price can be worked out.
      if (target == chosen && (priced || !price)) continue;
      if (auto changed = changeAddonQuantity(result, *addon, target, std::nullopt, context->day)) {
        result = *changed;
      }
    }
    // Only the first list that differs is written, and the function returns at once.
    if (result != context->chosen) {
      apply(*context, result);
      return true;
    }
  }
  return false;
}

void ExtrasCounter::addMandatory(const QString &groupKey) {
  // The timer that called stays until its group leaves or its list loads again.
  const auto context = listContext(groupKey);
  if (!context) return;
  QList<AddonSelection> result = context->chosen;
  for (const auto &addon : *context->offered) {
    if (!addon.obrigatorio || addon.faixas || context->excluded.contains(addon.id)) continue;
    // An add-on already chosen is left at its quantity.
    if (chosenQuantity(result, addon.id) > 0) continue;
    const int held = heldElsewhere(screen_.draft(), groupKey, result, addon);
    const int quantity = toggledQuantity(addon, 0, context->persons, context->tickets, held);
    if (quantity <= 0) continue;
    auto changed = changeAddonQuantity(result, addon, quantity, std::nullopt, context->day);
    // An add-on that cannot be priced is reported and skipped, while the rest are still added.
    if (!changed) {
      reportPriceError(addon, std::nullopt, quantity, context->day, changed.error());
      continue;
    }
    result = *changed;
  }
  // The list is written only when something changed, which avoids an extra settle round.
  if (result != context->chosen) apply(*context, result);
}

// ---- add-ons

void ExtrasCounter::apply(const ListContext &context, const QList<AddonSelection> &selections) {
  // Both setters replace the whole list at once: the standalone list, or the ticket list under
  // context.key.
  if (context.standalone) {
    screen_.setStandaloneAddons(selections);
  } else {
    screen_.setTicketAddons(context.key, selections);
  }
}

void ExtrasCounter::reportPriceError(const Addon &addon, const std::optional<QString> &category,
                                     int quantity, const std::optional<QString> &day,
                                     const QString &error) {
  // Records the failure as an inconsistency of the orders module, then tells the operator with the
  // error text or, when that is empty, with a generic text naming the add-on.
  backend::InconsistencyOptions options;
  options.entityId = addon.id;
  options.tenantId = tenantId_;
  options.module = QStringLiteral("pedidos");
  options.entityType = QStringLiteral("adicional");
  // A missing category, or a missing or empty day, is sent as JSON null.
  options.data = QJsonObject{{"nome", addon.nome},
                             {"categoriaId", category ? QJsonValue(*category) : QJsonValue()},
                             {"quantidade", quantity},
                             {"dataUso", day && !day->isEmpty() ? QJsonValue(*day) : QJsonValue()},
                             {"erro", error}};
  services_.backend.logger.captureInconsistency(QStringLiteral("adicional.preco_nao_resolvido"),
                                                options);
  services_.notifier.toast(
      ToastKind::Error,
      error.isEmpty()
          ? QStringLiteral("Não foi possível calcular o preço de \"%1\".").arg(addon.nome)
          : error);
}

std::expected<void, ExtrasError> ExtrasCounter::setQuantity(
    const ListContext &context, const Addon &addon, int quantity,
    const std::optional<QString> &category) {
  // On success the full new list is written; on failure the caller still receives success, and the
  // report is the only trace.
  const auto changed = changeAddonQuantity(context.chosen, addon, quantity, category, context.day);
  if (!changed) {
    // The choice stays as it was; the operator is told why.
    reportPriceError(addon, category, quantity, context.day, changed.error());
    return {};
  }
  apply(context, *changed);
  return {};
}

std::expected<void, ExtrasError> ExtrasCounter::toggleAddon(const QString &list,
                                                            const QString &addonId) {
  const auto context = listContext(list);
  if (!context) return std::unexpected(context.error());
  const Addon *addon = context->addon(addonId);
  if (!addon) return std::unexpected(ExtrasError::NotFound);
  const int chosen = chosenQuantity(context->chosen, addonId);
  // Sold-out add-ons, add-ons with categories (stepped per category instead) and chosen mandatory
  // add-ons cannot be toggled.
  if (addon->soldOut() || addon->faixas || (chosen > 0 && addon->obrigatorio))
    return std::unexpected(ExtrasError::NotAllowed);
  const int held = heldElsewhere(screen_.draft(), list, context->chosen, *addon);
  const int quantity = toggledQuantity(*addon, chosen, context->persons, context->tickets, held);
  // Switching on to a quantity of nothing is refused rather than written.
  if (chosen == 0 && quantity == 0) return std::unexpected(ExtrasError::NotAllowed);
  return setQuantity(*context, *addon, quantity, std::nullopt);
}

std::expected<void, ExtrasError> ExtrasCounter::stepAddon(const QString &list,
                                                          const QString &addonId, int step,
                                                          const std::optional<QString> &category) {
  const auto context = listContext(list);
  if (!context) return std::unexpected(context.error());
  const Addon *addon = context->addon(addonId);
  if (!addon) return std::unexpected(ExtrasError::NotFound);
  if (addon->soldOut()) return std::unexpected(ExtrasError::NotAllowed);
  const int held = heldElsewhere(screen_.draft(), list, context->chosen, *addon);
  const int maximum = maximumQuantity(*addon, context->persons, context->tickets, held);
  const int chosen = chosenQuantity(context->chosen, addonId);

  if (addon->faixas) {
    // An add-on with categories needs a category it knows.
    if (!category || !addon->faixas->category(*category))
      return std::unexpected(ExtrasError::NotFound);
    int mine = 0;
    for (const auto &[id, units] : categoryQuantities(context->chosen, addonId)) {
      if (id == *category) mine = units;
    }
    // An increase is allowed under the maximum, or always when the maximum is 999 or more; a
    // decrease needs units in this category.
    const bool allowed = step > 0 ? maximum >= 999 || chosen < maximum : mine > 0;
    if (!allowed) return std::unexpected(ExtrasError::NotAllowed);
    return setQuantity(*context, *addon, mine + step, category);
  }
  // A plain add-on must not be given a category.
  if (category) return std::unexpected(ExtrasError::NotFound);
  // A decrease is allowed only while the quantity stays above the add-on's minimum.
  const bool allowed = step > 0 ? chosen < maximum : chosen > minimumQuantity(*addon, chosen);
  if (!allowed) return std::unexpected(ExtrasError::NotAllowed);
  return setQuantity(*context, *addon, chosen + step, std::nullopt);
}

// ---- combos

std::expected<void, ExtrasError> ExtrasCounter::stepCombo(const QString &comboId, int step) {
  // Steps the count shown on a combo card, not the cart; a combo without a stored count shows 1.
  const auto *listing = combos_->listing(comboId);
  if (!listing || !combos_->sellableNow(*listing)) return std::unexpected(ExtrasError::NotFound);
  const int maximum = comboMaximum(*listing, cartHoldings(screen_.draft(), combos_->listedDay()));
  if (maximum < 1) return std::unexpected(ExtrasError::NotFound);
  // The stored count is clamped into 1 to maximum before stepping. For example, with no stored
  // count, a maximum of 4 and a step of -1, the result is 1, which equals the default, so nothing
  // is stored or emitted.
  const int current = std::clamp(comboNumbers_.value(comboId, 1), 1, maximum);
  const int next = std::clamp(current + step, 1, maximum);
  if (next == comboNumbers_.value(comboId, 1)) return {};
  comboNumbers_.insert(comboId, next);
  emit changed();
  return {};
}

std::expected<ComboAdditionResult, ExtrasError> ExtrasCounter::addCombo(const QString &day,
                                                                        const QString &comboId) {
  // The day must be the selected one and the one the combo catalogue listed, or the card the
  // operator saw is out of date.
  if (day.isEmpty() || day != screen_.selectedDay() || day != combos_->listedDay())
    return std::unexpected(ExtrasError::StaleList);
  const auto *listing = combos_->listing(comboId);
  if (!listing) return std::unexpected(ExtrasError::NotFound);
  ComboAdditionResult refused;
  refused.kind = ComboAdditionResult::Kind::Refused;
  if (!combos_->sellableNow(*listing)) {
    // The cutoff may have passed since the card was shown.
    refused.message = kSalesClosed;
    services_.notifier.toast(ToastKind::Error, refused.message);
    return refused;
  }
  const int maximum = comboMaximum(*listing, cartHoldings(screen_.draft(), day));
  if (maximum < 1) return std::unexpected(ExtrasError::NotAllowed);
  // The card's count is clamped to the current maximum, since the stock or the cart may have
  // changed since it was shown.
  const int quantity = std::clamp(comboNumbers_.value(comboId, 1), 1, maximum);
  // The listing's offer is copied: adding changes the screen, whose change may reload the list.
  const ComboOffer offer = listing->offer;
  // The card's count goes back to its default of 1 once the combo is added.
  comboNumbers_.remove(comboId);
  return screen_.addCombo(offer, quantity);
}

// ---- the snapshot

QJsonObject ExtrasCounter::snapshot() const {
  const auto &draft = screen_.draft();
  const QString day = screen_.selectedDay();

  QJsonArray offers;
  // Combo cards appear only when the catalogue has listed the selected day; combos that are not
  // sellable now, or have no room left, are hidden.
  if (!day.isEmpty() && combos_->listedDay() == day) {
    const auto held = cartHoldings(draft, day);
    for (const auto &listing : combos_->listings()) {
      if (!combos_->sellableNow(listing)) continue;
      const int maximum = comboMaximum(listing, held);
      if (maximum < 1) continue;
      const int quantity = std::clamp(comboNumbers_.value(listing.combo.id, 1), 1, maximum);
      offers.append(comboCard(listing, quantity, maximum));
    }
  }
  const QJsonObject combos{{"visivel", !day.isEmpty()},
                           {"carregando", combos_->loading()},
                           {"data", day.isEmpty() ? QJsonValue() : QJsonValue(day)},
                           {"ofertas", offers}};

  // Builds one card per offered add-on, except those carried by a combo, each with the stock held
  // in other lists.
  const auto cardsOf = [&](const ListContext &context) {
    QJsonArray cards;
    for (const auto &addon : *context.offered) {
      if (context.excluded.contains(addon.id)) continue;
      cards.append(addonCard(
          AddonCardInput{addon, context.chosen, context.persons, context.tickets,
                         heldElsewhere(draft, context.key, context.chosen, addon), context.day}));
    }
    return cards;
  };

  QJsonArray groups;
  // Lodging drafts show no per-ticket add-on groups, and their standalone section is hidden too.
  if (!draft.isLodging()) {
    static const QList<Addon> kNone;
    for (const auto &group : ticketGroups(draft)) {
      if (group.data.isEmpty()) continue;
      const auto *list = addons_->ticketList(group.key);
      ListContext context;
      context.key = group.key;
      context.day = group.data;
      context.persons = context.tickets = group.quantidade;
      // A list not yet loaded gives no cards, while the group still shows with its loading flag.
      context.offered = list && list->loaded ? &list->addons : &kNone;
      context.excluded = comboAddonIds(draft);
      context.chosen = draft.adicionaisPorIngresso.value(group.key);
      // The total is the sum of the chosen lines' subtotals; its text is shown only when something
      // is chosen.
      double total = 0;
      for (const auto &line : context.chosen) total += line.subtotal;
      groups.append(QJsonObject{
          {"chave", group.key},
          {"tipoIngressoId", group.tipoIngressoId},
          {"data", group.data},
          {"ingressoNome", groupName(draft, group.key)},
          {"dataTexto", QDate::fromString(group.data, Qt::ISODate).toString("dd/MM/yyyy")},
          {"carregando", !list || list->loading},
          {"adicionais", cardsOf(context)},
          {"totalTexto", context.chosen.isEmpty()
                             ? QJsonValue()
                             : QJsonValue(QStringLiteral("+ ") + money::formatCurrency(total))},
      });
    }
  }

  QJsonArray standaloneCards;
  // Standalone cards appear only when the catalogue's day matches the selected day.
  if (!day.isEmpty() && addons_->standaloneDay() == day) {
    ListContext context;
    context.standalone = true;
    context.key = kStandaloneList;
    context.day = day;
    context.offered = &addons_->standalone();
    context.chosen = draft.adicionaisAvulsos;
    standaloneCards = cardsOf(context);
  }
  const QJsonObject standalone{{"visivel", !day.isEmpty() && !draft.isLodging()},
                               {"carregando", addons_->standaloneLoading()},
                               {"titulo", plural_ + QStringLiteral(" avulsos")},
                               {"texto", QStringLiteral("Vendidos sem ingresso")},
                               {"adicionais", standaloneCards}};

  // The section counts as active only once a tenant is set.
  return QJsonObject{{"ativo", !tenantId_.isEmpty()},
                     {"rotulos", QJsonObject{{"singular", singular_}, {"plural", plural_}}},
                     {"combos", combos},
                     {"porIngresso", groups},
                     {"avulsos", standalone}};
}

}  // namespace velatto::sales
