#pragma once

#include "app/sales/catalogue/bar_table.h"
#include "app/sales/draft/ticket_addition.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>

#include <optional>

// What the ticket picker shows, built from the availability rows the catalogue read.
namespace velatto::sales {

// A lot of a ticket on the entry's day; `preco` (the offer's) is the effective price.
struct LotEntry : LotOffer {
  double precoBase = 0;  // the lot's stored price
  QString descricao;
  std::optional<QString> categoriaLoteId;
};

// A ticket type offered on a day: the offer the cart takes plus what the card shows.
struct TicketEntry : TicketOffer {
  QString descricao;
  std::optional<QString> imagemUrl;
  std::optional<QString> horarioEntrada;
  std::optional<QString> horarioSaida;
  double precoMinimo = 0;  // the display price
  QList<LotEntry> lotes;   // active lots, ascending by effective price

  [[nodiscard]] const LotEntry *lot(const QString &loteId) const;
};

// A day with something on sale and the lowest display price of its rows.
struct CalendarDay {
  QString data;
  double precoMinimo = 0;
  bool operator==(const CalendarDay &) const = default;
};

struct PricedLot {
  std::optional<QString> categoriaLoteId;
  double preco = 0;  // effective
};

// The price a ticket type's card shows: with `preco_exibicao_modo` "categoria_especifica" the first
// active lot of that category (else `preco_base`); otherwise the lowest lot price (else
// `preco_base`).
[[nodiscard]] double displayPrice(const QJsonObject &ticketType, const QList<PricedLot> &lots);

// The calendar's days from the availability rows (with their joined type and lots): rows without
// an active lot are skipped, the others merged by day keeping the lowest display price.
[[nodiscard]] QMap<QString, CalendarDay> calendarDays(const QJsonArray &rows,
                                                      const FluctuationTables &prices);

// The tickets of a day from its availability rows, ascending by display price; `images` maps a
// ticket type to its principal picture.
[[nodiscard]] QList<TicketEntry> dayEntries(const QJsonArray &rows,
                                            const QHash<QString, QString> &images,
                                            const FluctuationTables &prices);

}  // namespace velatto::sales
