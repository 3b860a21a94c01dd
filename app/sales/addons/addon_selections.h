#pragma once

#include "app/sales/addons/addon_record.h"
#include "app/sales/draft/sale_draft.h"

#include <QList>

#include <expected>
#include <optional>

// The chosen lines of an add-on in a list of selections (a ticket group's or the stand-alone one).
namespace velatto::sales {

// The units chosen of an add-on: the sum over its lines.
[[nodiscard]] int chosenQuantity(const QList<AddonSelection> &list, const QString &addonId);

// The chosen units of each category of a banded add-on, in the order of its lines.
[[nodiscard]] QList<std::pair<QString, int>> categoryQuantities(const QList<AddonSelection> &list,
                                                                const QString &addonId);

// Units of a day's stock (an availability id) chosen in a list, leaving one add-on out (the
// add-on being changed in that list, or none).
[[nodiscard]] int heldOfAvailability(const QList<AddonSelection> &list,
                                     const QString &availabilityId,
                                     const QString &exceptAddonId = {});

// The list with the add-on's quantity set to `quantity` (below 0 counts as 0), its lines taken out
// and written again, priced strictly for the new volume on `day`: one line without bands; one per
// category with a quantity with bands (`category` names the category being set). A price that
// cannot be worked out leaves the list unchanged and answers the error text.
[[nodiscard]] std::expected<QList<AddonSelection>, QString> changeAddonQuantity(
    const QList<AddonSelection> &list, const Addon &addon, int quantity,
    const std::optional<QString> &category, const std::optional<QString> &day);

}  // namespace velatto::sales
