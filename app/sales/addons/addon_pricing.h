#pragma once

#include "app/sales/addons/addon_record.h"

#include <expected>
#include <optional>

// The unit price of an add-on.
namespace velatto::sales {

// Without bands: the special price, else the list price. With bands: the band price of the
// category asked for (the first when none is) for the total `volume` on `day` (empty for none);
// none when there is no such category or no band holds.
[[nodiscard]] std::optional<double> addonUnitPrice(const Addon &addon,
                                                   const std::optional<QString> &category,
                                                   int volume, const QString &day);

// The price used when choosing: a banded add-on needs a category and a band price above 0. The
// error is the text shown to the operator: "Preço indisponível para "{nome}": {motivo}".
[[nodiscard]] std::expected<double, QString> strictAddonPrice(
    const Addon &addon, const std::optional<QString> &category, int volume, const QString &day);

// What a card shows as "from" price of a banded add-on with fewer than two categories: the lowest
// band price above 0 (0 when none).
[[nodiscard]] double lowestBandPrice(const PriceBands &bands);

}  // namespace velatto::sales
