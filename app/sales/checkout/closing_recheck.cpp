/*
 * Rechecks at checkout whether the sales of a line's day have closed, and records forced closings.
 * findClosedLines reads the closing instants of all the lines' availabilities in one read and
 * compares them with the given now; closedSalesRefusal words the refusal, and forceClosing writes
 * a record for each group whose closing is forced.
 */
#include "app/sales/checkout/closing_recheck.h"

#include "app/sales/draft/forced_sale_records.h"

#include <QDateTime>
#include <QHash>

namespace velatto::sales {

QCoro::Task<ClosedLines> findClosedLines(SalesBackend backend, SaleDraft draft, qint64 nowMs) {
  // Distinct availability ids, in cart order.
  QStringList availabilities;
  for (const auto &line : draft.itens) {
    if (line.disponibilidadeId && !availabilities.contains(*line.disponibilidadeId))
      availabilities << *line.disponibilidadeId;
  }
  ClosedLines closed;
  // With no line tied to an availability, nothing is read.
  if (availabilities.isEmpty()) co_return closed;

  auto query = backend::TableQuery::from(QStringLiteral("disponibilidade_ingresso"));
  query.select(QStringLiteral("id,venda_encerra_em"));
  const QString column = QStringLiteral("id");
  const auto rows = co_await backend.client.rowsByIds(query, column, availabilities);
  if (!rows) co_return closed;

  QHash<QString, qint64> closesAt;
  for (const auto &value : *rows) {
    const auto row = value.toObject();
    const auto instant =
        QDateTime::fromString(row.value("venda_encerra_em").toString(), Qt::ISODateWithMs);
    // Rows without a parsable instant are left out, so their lines never count as closed.
    if (instant.isValid()) closesAt.insert(row.value("id").toString(), instant.toMSecsSinceEpoch());
  }
  for (const auto &line : draft.itens) {
    if (!line.disponibilidadeId || line.data.isEmpty()) continue;
    const auto it = closesAt.constFind(*line.disponibilidadeId);
    // Closed when the instant is at or before now; a closing exactly at nowMs counts.
    if (it == closesAt.cend() || *it > nowMs) continue;
    const QString key = ticketGroupKey(line);
    if (draft.overrides.value(key).encerramento) continue;
    // Keys and names are deduplicated, so several lines of one group give one key.
    if (!closed.groupKeys.contains(key)) closed.groupKeys << key;
    if (!closed.names.contains(line.tipoIngressoNome)) closed.names << line.tipoIngressoNome;
  }
  co_return closed;
}

QString closedSalesRefusal(const QStringList &names) {
  return QStringLiteral("Vendas encerradas para esta data: %1. Remova o item do carrinho.")
      .arg(names.join(QStringLiteral(", ")));
}

void forceClosing(SaleDraft &draft, const QStringList &groupKeys, const QString &reason) {
  for (const auto &key : groupKeys) {
    addForcedSaleRecord(draft, key, ForcedSaleRecord{false, true, reason});
  }
}

}  // namespace velatto::sales
