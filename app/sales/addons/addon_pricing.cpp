/*
 * Works out add-on unit prices. A plain add-on uses its special price when set and its base price
 * otherwise. A banded one uses the price of the selected category's band for the volume and day.
 * strictAddonPrice wraps this for checkout and turns each missing price into a message that names
 * the add-on.
 */
#include "app/sales/addons/addon_pricing.h"

namespace velatto::sales {

std::optional<double> addonUnitPrice(const Addon &addon, const std::optional<QString> &category,
                                     int volume, const QString &day) {
  if (!addon.faixas) return addon.precoEspecial.value_or(addon.preco);
  const auto *chosen = addon.faixas->categoryOrFirst(category);
  if (!chosen) return std::nullopt;
  return bandPrice(*chosen, volume, day);
}

std::expected<double, QString> strictAddonPrice(const Addon &addon,
                                                const std::optional<QString> &category, int volume,
                                                const QString &day) {
  const QString name = addon.nome.isEmpty() ? QStringLiteral("adicional") : addon.nome;
  const auto refuse = [&](const QString &reason) {
    return std::unexpected(QStringLiteral("Preço indisponível para \"%1\": %2").arg(name, reason));
  };
  // A banded add-on is refused without a category, and a zero or negative band price is refused. A
  // plain add-on is accepted even at 0.
  if (addon.faixas && !category) return refuse(QStringLiteral("escolha a categoria"));
  const auto price = addonUnitPrice(addon, category, volume, day);
  if (!price) return refuse(QStringLiteral("nenhuma faixa cobre esta data/quantidade"));
  if (addon.faixas && *price <= 0) return refuse(QStringLiteral("faixa cadastrada sem valor"));
  return *price;
}

double lowestBandPrice(const PriceBands &bands) {
  double lowest = 0;
  for (const auto &category : bands.categorias) {
    for (const auto &band : category.faixas) {
      // Non-positive prices are ignored and 0 means none found yet, so bands of 30, 0 and 25 give
      // 25. With no positive band the result stays 0.
      if (band.preco > 0 && (lowest == 0 || band.preco < lowest)) lowest = band.preco;
    }
  }
  return lowest;
}

}  // namespace velatto::sales
