/*
 * Builds the ticket picker's data from availability rows. activeLots keeps a row's active lots and
 * prices each one through the fluctuation tables, and displayPrice reduces those prices to the
 * price a card shows. calendarDays folds rows into one lowest price per day, while dayEntries
 * turns each row into a TicketEntry. Both builders drop rows without an active lot; dayEntries
 * orders lots and then entries by price with stable sorts, so ties keep the rows' order.
 */
#include "app/sales/catalogue/catalogue_entries.h"

#include "app/sales/draft/sale_draft_json.h"

#include <algorithm>
#include <cmath>

namespace velatto::sales {

namespace {

double numberOf(const QJsonValue &value) {
  if (value.isDouble()) return value.toDouble();
  // Numeric text gives its value, unparsable text and any other JSON type give 0.
  if (value.isString()) return value.toString().toDouble();
  return 0;
}

std::optional<QString> optionalText(const QJsonValue &value) {
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

std::optional<QString> nonEmptyText(const QJsonValue &value) {
  const auto text = optionalText(value);
  // Empty text counts as absent, so an empty category id never matches a fluctuation row or a
  // display category.
  return text && !text->isEmpty() ? text : std::nullopt;
}

// The active lots of a row with their effective prices on the row's day.
QList<LotEntry> activeLots(const QJsonObject &row, const FluctuationTables &prices) {
  const QString day = row.value("data").toString().left(10);
  // The type id comes from the joined tipos_ingresso object, falling back to the row's own
  // tipo_ingresso_id column when that is empty.
  QString type = row.value("tipos_ingresso").toObject().value("id").toString();
  if (type.isEmpty()) type = row.value("tipo_ingresso_id").toString();
  QList<LotEntry> lots;
  for (const auto &value : row.value("lotes_ingresso").toArray()) {
    const auto lot = value.toObject();
    // A lot whose `ativo` is missing or not true is left out of every price and list.
    if (!lot.value("ativo").toBool()) continue;
    LotEntry entry;
    entry.id = lot.value("id").toString();
    entry.nome = optionalText(lot.value("nome"));
    entry.precoBase = numberOf(lot.value("preco"));
    entry.descricao = lot.value("descricao").toString();
    entry.categoriaLoteId = nonEmptyText(lot.value("categoria_lote_id"));
    // Stored price 100 with an active fluctuation row for this day and category priced 120 gives
    // 120; with no such row it stays 100.
    entry.preco = prices.effectivePrice(entry.precoBase, type, entry.categoriaLoteId, day);
    lots.append(entry);
  }
  return lots;
}

QList<PricedLot> priced(const QList<LotEntry> &lots) {
  QList<PricedLot> out;
  out.reserve(lots.size());
  for (const auto &lot : lots) out.append({lot.categoriaLoteId, lot.preco});
  return out;
}

}  // namespace

const LotEntry *TicketEntry::lot(const QString &loteId) const {
  const auto it = std::find_if(lotes.begin(), lotes.end(),
                               [&](const LotEntry &lot) { return lot.id == loteId; });
  // The pointer points into lotes; a lot without an id matches nothing.
  return it == lotes.end() ? nullptr : &*it;
}

double displayPrice(const QJsonObject &ticketType, const QList<PricedLot> &lots) {
  const double base = numberOf(ticketType.value("preco_base"));
  const auto category = nonEmptyText(ticketType.value("preco_exibicao_categoria_id"));
  // The category mode needs a non-empty category id. With lots (A, 80) and (B, 60), category A
  // shows 80, an unknown category shows preco_base, and any other mode shows 60.
  if (ticketType.value("preco_exibicao_modo").toString() == u"categoria_especifica" && category) {
    const auto it = std::find_if(lots.begin(), lots.end(), [&](const PricedLot &lot) {
      return lot.categoriaLoteId == category;
    });
    return it == lots.end() ? base : it->preco;
  }
  // With no lots the card shows preco_base; both builders skip rows without lots before reaching
  // here.
  if (lots.isEmpty()) return base;
  return std::min_element(lots.begin(), lots.end(),
                          [](const PricedLot &a, const PricedLot &b) { return a.preco < b.preco; })
      ->preco;
}

QMap<QString, CalendarDay> calendarDays(const QJsonArray &rows, const FluctuationTables &prices) {
  QMap<QString, CalendarDay> days;
  for (const auto &value : rows) {
    const auto row = value.toObject();
    const auto lots = activeLots(row, prices);
    if (lots.isEmpty()) continue;
    const QString day = row.value("data").toString().left(10);
    const double price = displayPrice(row.value("tipos_ingresso").toObject(), priced(lots));
    const auto it = days.find(day);
    if (it == days.end()) {
      // The first row of a day creates its entry and later rows keep the lower price: display
      // prices 90 and 70 on one day give 70.
      days.insert(day, CalendarDay{day, price});
    } else {
      it->precoMinimo = std::min(it->precoMinimo, price);
    }
  }
  return days;
}

QList<TicketEntry> dayEntries(const QJsonArray &rows, const QHash<QString, QString> &images,
                              const FluctuationTables &prices) {
  QList<TicketEntry> entries;
  for (const auto &value : rows) {
    const auto row = value.toObject();
    auto lots = activeLots(row, prices);
    if (lots.isEmpty()) continue;
    // Cheapest lot first; the stable sort keeps feed order among lots of equal price.
    std::stable_sort(lots.begin(), lots.end(),
                     [](const LotEntry &a, const LotEntry &b) { return a.preco < b.preco; });
    const auto type = row.value("tipos_ingresso").toObject();

    TicketEntry entry;
    entry.id = type.value("id").toString();
    entry.nome = type.value("nome").toString();
    entry.descricao = type.value("descricao").toString();
    const auto image = images.constFind(entry.id);
    // A picture from `images` overrides the type's imagem_url, which is used only when non-empty.
    entry.imagemUrl = image != images.cend() ? std::optional<QString>(*image)
                                             : nonEmptyText(type.value("imagem_url"));
    entry.disponibilidadeId = optionalText(row.value("id"));
    entry.data = row.value("data").toString().left(10);
    entry.estoqueDisponivel =
        static_cast<int>(std::lround(numberOf(row.value("estoque_disponivel"))));
    entry.vendaEncerraEm = nonEmptyText(row.value("venda_encerra_em"));
    entry.horarioEntrada = nonEmptyText(row.value("horario_entrada"));
    entry.horarioSaida = nonEmptyText(row.value("horario_saida"));
    entry.tipo = nonEmptyText(type.value("tipo"));
    // A form the program cannot read is treated as none: the default fields are asked.
    if (auto form = participantFormFromJson(type.value("form_config"))) entry.formConfig = *form;
    // The age limit is set only when the exemption flag is true and idade_minima_cpf is a JSON
    // number; otherwise it stays unset.
    if (type.value("cpf_opcional_por_idade").toBool() &&
        type.value("idade_minima_cpf").isDouble()) {
      entry.cpfOpcionalIdadeMax = type.value("idade_minima_cpf").toInt();
    }
    entry.modoColetaParticipantes =
        collectionModeFromName(type.value("modo_coleta_participantes").toString());
    // The lots are already sorted here, so in the category mode the first match is the cheapest
    // lot of that category.
    entry.precoMinimo = displayPrice(type, priced(lots));
    entry.lotes = std::move(lots);
    entries.append(std::move(entry));
  }
  // Entries are ordered by display price; the stable sort keeps row order among entries of equal
  // price.
  std::stable_sort(entries.begin(), entries.end(), [](const TicketEntry &a, const TicketEntry &b) {
    return a.precoMinimo < b.precoMinimo;
  });
  return entries;
}

}  // namespace velatto::sales
