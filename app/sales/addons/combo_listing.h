#pragma once

#include "app/sales/addons/combo_pricing.h"
#include "app/sales/addons/combo_record.h"
#include "app/sales/draft/sale_draft.h"

#include <QHash>
#include <QJsonArray>

// The combos that can be offered on a day, and how many more of each the sale can take.
namespace velatto::sales {

struct ComboListing {
  ComboRecord combo;
  ComboOffer offer;                        // prices, items with their values, availability ids
  QHash<QString, int> estoquePorIngresso;  // the day's stock of each ticket item's type
  // The earliest instant (ms) at which the day's sales of one of its ticket types close.
  std::optional<qint64> vendaEncerraMs;
};

// The listing of `day` from the combo records and the day's availability rows (`id`,
// `tipo_ingresso_id`, `estoque_disponivel`, `venda_encerra_em`) of their ticket types: combos with
// at least one ticket item whose every ticket type has a row in stock, priced on the day.
// Highlighted combos come first, then by price. Whether each may be sold at a given instant is
// asked separately.
[[nodiscard]] QList<ComboListing> comboListings(const QList<ComboRecord> &combos,
                                                const QJsonArray &availability,
                                                const FluctuationTables &prices,
                                                const QString &day);

// What the cart already holds of a day: tickets per ticket type (combo lines included) and the
// number of combos of each combo.
struct CartHoldings {
  QHash<QString, int> ticketsByType;
  QHash<QString, int> combosById;
};
[[nodiscard]] CartHoldings cartHoldings(const SaleDraft &draft, const QString &day);

// How many more of the combo this sale may take: the fewest combos the stock left after the
// cart's tickets allows over the ticket items (stock ÷ units per combo), the combos per sale less
// those in the cart, and what remains of the global maximum less those in the cart; never below 0.
[[nodiscard]] int comboMaximum(const ComboListing &listing, const CartHoldings &held);

}  // namespace velatto::sales
