/*
 * Builds the combo offers of a day from the combo records and the day's availability rows, and
 * works out how many more of each combo the cart can take. comboListings indexes the in-stock
 * availability rows by ticket type, keeps the combos whose ticket items all find a row, prices
 * them through comboPrice and sorts them. cartHoldings tallies what the draft already holds of the
 * day, and comboMaximum weighs one listing's stock and caps against those holdings. The listing
 * and the holdings must describe the same day for the stock subtraction to make sense.
 */
#include "app/sales/addons/combo_listing.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <limits>

namespace velatto::sales {

QList<ComboListing> comboListings(const QList<ComboRecord> &combos, const QJsonArray &availability,
                                  const FluctuationTables &prices, const QString &day) {
  // One availability row reduced to what a listing needs; closesMs stays empty when the closing
  // text is not a valid ISO date with milliseconds.
  struct Row {
    QString id;
    int stock = 0;
    std::optional<qint64> closesMs;
  };
  // QHash::insert replaces, so a later row of the same ticket type overwrites an earlier one.
  QHash<QString, Row> rows;  // by ticket type
  for (const auto &value : availability) {
    const auto row = value.toObject();
    const int stock = row.value("estoque_disponivel").toInt();
    // A row with no stock, or no stock field (which reads as 0), never enters the map, so any
    // combo that needs its type is dropped below.
    if (stock <= 0) continue;
    Row entry{row.value("id").toString(), stock, std::nullopt};
    const auto closes = QDateTime::fromString(row.value("venda_encerra_em").toString().trimmed(),
                                              Qt::ISODateWithMs);
    if (closes.isValid()) entry.closesMs = closes.toMSecsSinceEpoch();
    rows.insert(row.value("tipo_ingresso_id").toString(), entry);
  }

  QList<ComboListing> listings;
  for (const auto &combo : combos) {
    // Combos with no items, or with add-on items only, are never listed.
    if (combo.itens.isEmpty() || !combo.hasTicketItem()) continue;
    ComboListing listing;
    bool everyType = true;
    for (const auto &item : combo.itens) {
      if (!item.isTicket()) continue;
      const auto row = rows.constFind(item.tipoIngressoId.value_or(QString()));
      // A single ticket type without an in-stock row drops the whole combo.
      if (row == rows.cend()) {
        everyType = false;
        break;
      }
      listing.offer.disponibilidadePorIngresso.insert(row.key(), row->id);
      listing.estoquePorIngresso.insert(row.key(), row->stock);
      // Keeps the earliest closing instant of the combo's types, and ignores rows without one. For
      // example, closings at 1000 and 800 ms leave 800.
      if (row->closesMs && (!listing.vendaEncerraMs || *row->closesMs < *listing.vendaEncerraMs))
        listing.vendaEncerraMs = row->closesMs;
    }
    if (!everyType) continue;
    const auto price = comboPrice(combo, prices, day);
    // A fixed-price combo with no stored price gets no price and is left out.
    if (!price) continue;
    listing.combo = combo;
    listing.offer.comboId = combo.id;
    listing.offer.comboNome = combo.nome;
    listing.offer.modoQrcode = combo.modoQrcode;
    listing.offer.itens = price->itens;
    listing.offer.precoCombo = price->precoCombo;
    listing.offer.precoOriginal = price->precoOriginal;
    listings.append(std::move(listing));
  }
  // stable_sort keeps the records' order among equal entries. Because of the destaque test, a
  // highlighted combo at 50 sorts before an ordinary one at 30.
  std::stable_sort(listings.begin(), listings.end(),
                   [](const ComboListing &a, const ComboListing &b) {
                     if (a.combo.destaque != b.combo.destaque) return a.combo.destaque;
                     return a.offer.precoCombo < b.offer.precoCombo;
                   });
  return listings;
}

// Only lines whose data equals `day` count, and every such line adds its tickets, combo lines
// included.
CartHoldings cartHoldings(const SaleDraft &draft, const QString &day) {
  CartHoldings held;
  QSet<QString> groups;
  for (const auto &line : draft.itens) {
    if (line.data != day) continue;
    held.ticketsByType[line.tipoIngressoId] += line.quantidade;
    // The combo count is added once per grupoId, however many lines carry that group.
    if (line.combo && !groups.contains(line.combo->grupoId)) {
      groups.insert(line.combo->grupoId);
      held.combosById[line.combo->comboId] += line.combo->quantidadeCombos;
    }
  }
  return held;
}

int comboMaximum(const ComboListing &listing, const CartHoldings &held) {
  // Starts at the int maximum, so a combo with no limits yields that value. qint64 keeps the
  // subtractions below from overflowing.
  qint64 maximum = std::numeric_limits<int>::max();
  // Units per combo of each ticket type (a type may appear in several items).
  QHash<QString, qint64> perCombo;
  for (const auto &item : listing.offer.itens) {
    if (item.isTicket()) perCombo[item.tipoIngressoId.value_or(QString())] += item.quantidade;
  }
  for (auto it = perCombo.cbegin(); it != perCombo.cend(); ++it) {
    // This goes negative when the cart already holds more than the stock; the final clamp then
    // gives 0.
    const qint64 left =
        listing.estoquePorIngresso.value(it.key()) - held.ticketsByType.value(it.key());
    // For example, stock 10, 2 tickets in the cart and 3 units per combo give 8 / 3 = 2. The
    // divisor is at least 1, so a zero quantity cannot divide by zero.
    maximum = std::min(maximum, left / std::max<qint64>(1, it.value()));
  }
  const int inCart = held.combosById.value(listing.combo.id);
  if (const auto cap = listing.combo.capPerSale())
    maximum = std::min<qint64>(maximum, *cap - inCart);
  if (const auto global = listing.combo.quantidadeMaxima) {
    // For example, a maximum of 20 with 15 sold and 2 in the cart leaves 3.
    maximum = std::min<qint64>(maximum, *global - listing.combo.quantidadeVendida - inCart);
  }
  // The value never exceeds its int starting point, so the cast keeps it whole.
  return static_cast<int>(std::max<qint64>(0, maximum));
}

}  // namespace velatto::sales
