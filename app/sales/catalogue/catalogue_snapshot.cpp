/*
 * Renders the catalogue page's state as one JSON object. catalogueSnapshot walks the CatalogueView
 * once: it builds the month grid from `days`, one card per ticket, and lot rows only for the open
 * ticket, taking quantities and limits from LotQuantities. The view holds references to the day
 * map, the ticket list and the quantities, so those must outlive the call. Dates are written in
 * Brazilian Portuguese, and money goes through the money helpers.
 */
#include "app/sales/catalogue/catalogue_snapshot.h"

#include "app/sales/common/money.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>

namespace velatto::sales {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Month and weekday names come from this locale whatever the system locale is.
QLocale brazil() {
  return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

QString capitalised(QString text) {
  // The locale gives lower-case names, so only the first character is raised: "dezembro 2026"
  // becomes "Dezembro 2026".
  if (!text.isEmpty()) text[0] = text.at(0).toUpper();
  return text;
}

// An absent value becomes JSON null, not empty text.
QJsonValue textOrNull(const std::optional<QString> &text) {
  return text ? QJsonValue(*text) : QJsonValue();
}

bool closedAt(const std::optional<QString> &closesAt, qint64 nowMs) {
  if (!closesAt) return false;
  // Only ISO text parses; unparsable text counts as still open. A closing instant equal to now
  // already counts as closed.
  const auto instant = QDateTime::fromString(closesAt->trimmed(), Qt::ISODateWithMs);
  return instant.isValid() && instant.toMSecsSinceEpoch() <= nowMs;
}

QJsonValue hours(const TicketEntry &ticket) {
  if (!ticket.horarioEntrada && !ticket.horarioSaida) return QJsonValue();
  QStringList parts;
  // left(5) keeps HH:mm: "14:00:00" and "18:00:00" give "14:00 - 18:00", and a single bound gives
  // just that time.
  if (ticket.horarioEntrada) parts << ticket.horarioEntrada->left(5);
  if (ticket.horarioSaida) parts << ticket.horarioSaida->left(5);
  return parts.join(QStringLiteral(" - "));
}

QJsonObject monthJson(const CatalogueView &view) {
  QJsonArray cells;
  const QDate first = view.month;
  // The loop walks day by day until the month changes, so a December view gives 31 cells; `month`
  // is expected to be the first day.
  for (QDate day = first; day.month() == first.month(); day = day.addDays(1)) {
    const QString key = day.toString(kDayFormat);
    const auto onSale = view.days.constFind(key);
    QString state = QStringLiteral("disponivel");
    // A past day is "passado" even when it has tickets; a day not past and missing from `days` is
    // "indisponivel".
    if (day < view.today) {
      state = QStringLiteral("passado");
    } else if (onSale == view.days.cend()) {
      state = QStringLiteral("indisponivel");
    }
    const bool available = state == u"disponivel";
    // onSale is dereferenced only for available days, which are always found in `days`; a lowest
    // price of 0 shows null instead of a currency text.
    const bool priced = available && onSale->precoMinimo > 0;
    cells.append(QJsonObject{
        {"data", key},
        {"dia", day.day()},
        {"estado", state},
        {"hoje", day == view.today},
        {"selecionado", key == view.selectedDay},
        {"preco",
         priced ? QJsonValue(money::formatCurrencyCompact(onSale->precoMinimo)) : QJsonValue()},
    });
  }
  // A month starting on Wednesday (3) gets three blank cells, and one starting on Sunday (7) gets
  // none; anterior and seguinte are yyyy-MM keys.
  return QJsonObject{{"chave", first.toString(QStringLiteral("yyyy-MM"))},
                     {"titulo", monthTitle(first)},
                     {"anterior", first.addMonths(-1).toString(QStringLiteral("yyyy-MM"))},
                     {"seguinte", first.addMonths(1).toString(QStringLiteral("yyyy-MM"))},
                     // Sunday first: dayOfWeek() is 1 (Monday) to 7 (Sunday).
                     {"brancos", first.dayOfWeek() % 7},
                     {"dias", cells}};
}

QJsonObject lotJson(const TicketEntry &ticket, const LotEntry &lot, const CatalogueView &view) {
  // A lot without an id uses empty text for its quantity lookups.
  const QString id = lot.id.value_or(QString());
  const int quantity = view.quantities.of(id);
  // podeAumentar stays true while the chosen quantity is below this limit, which also depends on
  // overStock.
  const int maximum = view.quantities.maximum(ticket, id, view.overStock);
  return QJsonObject{
      {"id", id},
      {"nome", textOrNull(lot.nome)},
      {"descricao", lot.descricao.isEmpty() ? QJsonValue() : QJsonValue(lot.descricao)},
      {"preco", lot.preco},
      {"precoTexto", money::formatCurrency(lot.preco)},
      {"quantidade", quantity},
      {"maximo", maximum},
      {"podeDiminuir", quantity > 0},
      {"podeAumentar", quantity < maximum}};
}

QJsonObject ticketJson(const TicketEntry &ticket, const CatalogueView &view) {
  // Only the open ticket counts its choice and lists lots; other cards get zero selecionados,
  // empty lotes and the prompt as resumo.
  const bool open = ticket.id == view.openTicketId;
  const int chosen = open ? view.quantities.chosen(ticket) : 0;
  QJsonArray lots;
  if (open) {
    for (const auto &lot : ticket.lotes) lots.append(lotJson(ticket, lot, view));
  }
  return QJsonObject{
      {"id", ticket.id},
      {"nome", ticket.nome},
      {"descricao", ticket.descricao},
      {"imagemUrl", textOrNull(ticket.imagemUrl)},
      {"disponibilidadeId", textOrNull(ticket.disponibilidadeId)},
      {"data", ticket.data},
      {"estoque", ticket.estoqueDisponivel},
      {"estoqueTexto", QStringLiteral("%1 disponíveis").arg(ticket.estoqueDisponivel)},
      {"horario", hours(ticket)},
      {"precoMinimo", ticket.precoMinimo},
      {"precoTexto", money::formatCurrency(ticket.precoMinimo)},
      {"encerrado", closedAt(ticket.vendaEncerraEm, view.nowMs)},
      {"aberto", open},
      {"lotes", lots},
      {"selecionados", chosen},
      {"resumo", chosenSummary(chosen)},
      {"podeAdicionar", open && view.quantities.canAdd(ticket, view.overStock)},
  };
}

}  // namespace

QString monthTitle(const QDate &month) {
  return capitalised(brazil().toString(month, QStringLiteral("MMMM yyyy")));
}

QString dayTitle(const QDate &day) {
  return capitalised(brazil().toString(day, QStringLiteral("dddd, d 'de' MMMM")));
}

QString chosenSummary(int chosen) {
  // Zero or less gives the prompt. 1 gives "1 ingresso selecionado" and 3 gives "3 ingressos
  // selecionados".
  if (chosen <= 0) return QStringLiteral("Ajuste a quantidade de cada lote");
  return QStringLiteral("%1 %2 selecionado%3")
      .arg(chosen)
      .arg(chosen == 1 ? QStringLiteral("ingresso") : QStringLiteral("ingressos"))
      .arg(chosen == 1 ? QString() : QStringLiteral("s"));
}

QJsonObject catalogueSnapshot(const CatalogueView &view) {
  QJsonArray tickets;
  for (const auto &ticket : view.tickets) tickets.append(ticketJson(ticket, view));
  // dataTitulo becomes null when no day is selected or the text does not parse.
  const QDate selected = QDate::fromString(view.selectedDay, kDayFormat);
  // listed means the tickets in hand belong to the selected day. falhou is set when a day is
  // selected, nothing is loading and listedDay differs, for example after a failed read cleared
  // it.
  const bool listed = !view.selectedDay.isEmpty() && view.listedDay == view.selectedDay;
  return QJsonObject{
      {"ativo", view.active},
      {"hoje", view.today.toString(kDayFormat)},
      {"loadingCalendario", view.loadingCalendar},
      {"mes", monthJson(view)},
      {"dataSelecionada", view.selectedDay.isEmpty() ? QJsonValue() : QJsonValue(view.selectedDay)},
      {"dataTitulo", selected.isValid() ? QJsonValue(dayTitle(selected)) : QJsonValue()},
      {"loadingIngressos", view.loadingDay},
      {"vazio", listed && view.tickets.isEmpty()
                    ? QJsonValue(QStringLiteral("Nenhum ingresso disponível para esta data."))
                    : QJsonValue()},
      {"falhou", !view.selectedDay.isEmpty() && !view.loadingDay && !listed},
      {"ingressos", tickets},
  };
}

}  // namespace velatto::sales
