/*
 * Reads and rewrites the selection lines of add-ons. The readers sum quantities by add-on, by
 * category or by availability id. changeAddonQuantity works on a copy: it drops the add-on's lines
 * and writes them again, priced at the new volume. On any pricing error the caller's list is left
 * as it was.
 */
#include "app/sales/addons/addon_selections.h"

#include "app/sales/addons/addon_pricing.h"

#include <algorithm>

namespace velatto::sales {

int chosenQuantity(const QList<AddonSelection> &list, const QString &addonId) {
  int total = 0;
  for (const auto &line : list) {
    if (line.id == addonId) total += line.quantidade;
  }
  return total;
}

QList<std::pair<QString, int>> categoryQuantities(const QList<AddonSelection> &list,
                                                  const QString &addonId) {
  QList<std::pair<QString, int>> quantities;
  for (const auto &line : list) {
    if (line.id != addonId || !line.categoria) continue;
    // A linear search keeps categories in first-seen order and merges repeated lines of one
    // category.
    const auto known = std::find_if(quantities.begin(), quantities.end(), [&](const auto &entry) {
      return entry.first == *line.categoria;
    });
    if (known != quantities.end()) {
      known->second += line.quantidade;
    } else {
      quantities.append({*line.categoria, line.quantidade});
    }
  }
  return quantities;
}

int heldOfAvailability(const QList<AddonSelection> &list, const QString &availabilityId,
                       const QString &exceptAddonId) {
  int held = 0;
  for (const auto &line : list) {
    // Comparing the optional id with the given id means lines with no availability id never count.
    if (line.disponibilidade_id == availabilityId && line.id != exceptAddonId)
      held += line.quantidade;
  }
  return held;
}

std::expected<QList<AddonSelection>, QString> changeAddonQuantity(
    const QList<AddonSelection> &list, const Addon &addon, int quantity,
    const std::optional<QString> &category, const std::optional<QString> &day) {
  quantity = std::max(0, quantity);
  const QString dayText = day.value_or(QString());
  QList<AddonSelection> result = list;
  // Every existing line of the add-on is removed, so the lines written below replace them rather
  // than add to them.
  result.removeIf([&](const AddonSelection &line) { return line.id == addon.id; });

  const auto line = [&](double price, int units) {
    AddonSelection selection;
    selection.id = addon.id;
    selection.nome = addon.nome;
    selection.quantidade = units;
    selection.preco_unitario = price;
    selection.subtotal = price * units;
    selection.disponibilidade_id = addon.disponibilidadeId;
    selection.data_uso = day;
    return selection;
  };

  if (!addon.faixas) {
    if (quantity == 0) return result;
    const auto price = strictAddonPrice(addon, std::nullopt, quantity, dayText);
    if (!price) return std::unexpected(price.error());
    result.append(line(*price, quantity));
    return result;
  }

  // With bands but no category, setting 0 only clears the lines; any other quantity fails with the
  // error strictAddonPrice gives without a category.
  if (!category) {
    if (quantity == 0) return result;
    return std::unexpected(strictAddonPrice(addon, std::nullopt, quantity, dayText).error());
  }
  // Quantities come from the original list, so the other categories keep their units. For example,
  // adult 2 and child 1 with child set to 3 gives a volume of 5, and both lines are priced at the
  // band for 5.
  auto quantities = categoryQuantities(list, addon.id);
  const auto mine = std::find_if(quantities.begin(), quantities.end(),
                                 [&](const auto &entry) { return entry.first == *category; });
  if (mine != quantities.end()) {
    mine->second = quantity;
  } else {
    quantities.append({*category, quantity});
  }
  // A category set to 0 disappears before the volume is summed and gets no line.
  quantities.removeIf([](const auto &entry) { return entry.second <= 0; });
  int volume = 0;
  for (const auto &entry : quantities) volume += entry.second;
  for (const auto &[categoryId, units] : quantities) {
    const auto price = strictAddonPrice(addon, categoryId, volume, dayText);
    if (!price) return std::unexpected(price.error());
    auto selection = line(*price, units);
    const auto *known = addon.faixas->category(categoryId);
    const QString categoryName = known ? known->nome : QString();
    selection.nome = addon.nome + QStringLiteral(" (") + categoryName + u')';
    selection.categoria = categoryId;
    selection.categoria_nome = categoryName;
    result.append(std::move(selection));
  }
  return result;
}

}  // namespace velatto::sales
