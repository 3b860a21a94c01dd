/*
 * Checks cart prices against the backend before an order is created, for ticket lines and for
 * lodging reservations. Each check builds its payload from the lines it can verify and calls a
 * backend RPC with a one-centavo tolerance. When nothing can be sent, the backend cannot answer,
 * or the prices agree, it returns a default-constructed PriceCheckResult; an unreachable backend
 * is also logged as an inconsistency. A reported difference is written to the audit log and then,
 * unless lodging is only being observed, turned into a message asking the operator to confirm
 * again.
 */
#include "app/sales/checkout/price_check.h"

#include "app/backend/audit_log.h"
#include "app/sales/common/money.h"

#include <QHash>
#include <QJsonObject>

namespace velatto::sales {

namespace {

using backend::TableQuery;

// The backend may be off by less than a centavo from what the cart holds.
constexpr double kPriceTolerance = 0.01;

// Used whenever the options carry no module or an empty one.
const QString kDefaultModule = QStringLiteral("pedidos");

QString moduleOf(const PriceCheckOptions &options) {
  return options.modulo && !options.modulo->isEmpty() ? *options.modulo : kDefaultModule;
}

// A value of the backend's difference report as it goes into a message.
QString textOf(const QJsonValue &value) {
  // Numbers go through money::formatPlainNumber; anything else goes through QVariant, so a missing
  // value gives empty text.
  if (value.isDouble()) return money::formatPlainNumber(value.toDouble());
  return value.toVariant().toString();
}

QString errorText(const backend::BackendError &error) {
  // Falls back to the error code when the message is empty.
  return error.message.isEmpty() ? error.code : error.message;
}

QJsonArray differencesOf(const QJsonValue &answer) {
  // A missing or non-array divergencias gives an empty array.
  return answer.toObject().value(QStringLiteral("divergencias")).toArray();
}

void reportUnavailable(SalesBackend &backend, const QString &kind, const PriceCheckOptions &options,
                       const backend::BackendError &error, const QString &countName, int count) {
  backend::InconsistencyOptions report;
  report.tenantId = options.tenantId;
  report.module = moduleOf(options);
  report.data = QJsonObject{{"erro", errorText(error)}, {countName, count}};
  backend.logger.captureInconsistency(kind, report);
}

// The difference goes to the audit log as a warning; a failed write changes nothing.
QCoro::Task<> auditDifferences(SalesBackend backend, PriceCheckOptions options, QString description,
                               QString entityType, QJsonArray differences) {
  // Parameters are taken by value because the coroutine keeps them across the co_await, after the
  // caller's arguments may be gone.
  backend::AuditEntry entry;
  entry.action = QStringLiteral("preco_divergente");
  entry.module = moduleOf(options);
  entry.description = std::move(description);
  entry.entityType = std::move(entityType);
  entry.tenantId = options.tenantId;
  entry.metadata = QJsonObject{{"divergencias", differences}};
  entry.severity = QStringLiteral("warning");
  // The entry holds ids, days and rates only: the shape-based masking is all it needs.
  backend::Redactor redactor;
  backend::AuditLog audit(backend.client, redactor);
  const auto written = co_await audit.write(std::move(entry));
  // The result is ignored, so an audit failure never alters the price check.
  Q_UNUSED(written);
}

}  // namespace

// Skips combo lines and lines whose unit price differs from precoOriginal. Each kept line is
// numbered by its position among kept lines: [combo, A, B] gives ids "0" and "1".
QList<TicketPriceItem> ticketPriceItems(const QList<TicketLine> &lines) {
  QList<TicketPriceItem> items;
  for (const auto &line : lines) {
    if (line.combo) continue;
    if (line.precoOriginal && !money::sameAmount(*line.precoOriginal, line.precoUnitario)) continue;
    items.append(TicketPriceItem{QString::number(items.size()), line.tipoIngressoId, line.loteId,
                                 line.data, line.precoUnitario, line.quantidade});
  }
  return items;
}

PriceCheckOptions salesPriceCheckOptions(const QString &tenantId) {
  PriceCheckOptions options;
  options.tenantId = tenantId;
  // Sets the module to kSalesPriceModule, so audit and inconsistency entries are filed there
  // rather than under the default.
  options.modulo = kSalesPriceModule;
  return options;
}

QString ticketPriceMessage(const QJsonArray &differences) {
  // A single difference names its date and bar_nome. Two or more only give the count: "O preço de
  // 2 itens foi atualizado...".
  if (differences.size() == 1) {
    const auto only = differences.first().toObject();
    return QStringLiteral("O preço do ingresso para %1 mudou (%2). Por favor confirme novamente.")
        .arg(textOf(only.value("data")), textOf(only.value("bar_nome")));
  }
  return QStringLiteral("O preço de %1 itens foi atualizado. Por favor confirme novamente.")
      .arg(differences.size());
}

QString lodgingPriceMessage(const QJsonArray &differences) {
  if (differences.size() == 1)
    return QStringLiteral(
        "O valor da reserva mudou (tarifa atualizada). Por favor confirme novamente.");
  return QStringLiteral("O valor de %1 reservas foi atualizado. Por favor confirme novamente.")
      .arg(differences.size());
}

QCoro::Task<PriceCheckResult> checkTicketPrices(SalesBackend backend, QList<TicketPriceItem> items,
                                                PriceCheckOptions options) {
  QList<TicketPriceItem> dated;
  QStringList lots;
  for (const auto &item : items) {
    // Items without a lot or a date cannot be priced and are skipped. Lot ids are deduplicated for
    // the lookup below.
    if (!item.loteId || item.loteId->isEmpty() || item.data.isEmpty()) continue;
    dated.append(item);
    if (!lots.contains(*item.loteId)) lots << *item.loteId;
  }
  if (dated.isEmpty()) co_return PriceCheckResult{};

  auto query = TableQuery::from(QStringLiteral("lotes_ingresso"));
  query.select(QStringLiteral("id,categoria_lote_id"));
  const QString idColumn = QStringLiteral("id");
  // Each lot's price category is read in one query, because the RPC takes a category rather than a
  // lot.
  const auto read = co_await backend.client.rowsByIds(query, idColumn, lots);
  if (!read) {
    backend::InconsistencyOptions report;
    report.tenantId = options.tenantId;
    report.module = moduleOf(options);
    report.data = QJsonObject{{"erro", errorText(read.error())}, {"lotes", lots.size()}};
    backend.logger.captureInconsistency(QStringLiteral("preco.lookup_categoria_falhou"), report);
    // A failed lookup is logged and the check is skipped, with the same result as prices that
    // agree.
    co_return PriceCheckResult{};
  }
  QHash<QString, QString> categories;
  for (const auto &value : *read) {
    const auto row = value.toObject();
    const QString category = row.value("categoria_lote_id").toString();
    // Lots without a category stay out of the map, so their items are not sent.
    if (!category.isEmpty()) categories.insert(row.value("id").toString(), category);
  }

  QJsonArray sent;
  for (const auto &item : dated) {
    const auto category = categories.constFind(*item.loteId);
    if (category == categories.cend()) continue;
    sent.append(QJsonObject{{"tipo_ingresso_id", item.tipoIngressoId},
                            {"data", item.data},
                            {"categoria_lote_id", *category},
                            {"preco_unitario", item.preco},
                            {"quantidade", item.quantidade}});
  }
  // When no item maps to a category, no RPC is made.
  if (sent.isEmpty()) co_return PriceCheckResult{};

  const backend::RpcCall call(QStringLiteral("validar_preco_pedido"),
                              QJsonObject{{"p_itens", sent}, {"p_tolerancia", kPriceTolerance}});
  const auto answer = co_await backend.client.rpc(call);
  if (!answer) {
    reportUnavailable(backend, QStringLiteral("preco.validacao_indisponivel"), options,
                      answer.error(), QStringLiteral("itens"), static_cast<int>(sent.size()));
    co_return PriceCheckResult{};
  }
  const bool valid = answer->toObject().value(QStringLiteral("valido")).toBool();
  const QJsonArray differences = differencesOf(*answer);
  // Blocks only when the backend reports invalid and lists at least one difference.
  if (valid || differences.isEmpty()) co_return PriceCheckResult{};

  // The audit write is awaited before the result is returned.
  co_await auditDifferences(
      backend, options,
      QStringLiteral("Preço divergente da BAR bloqueado na criação do pedido (%1 item(ns))")
          .arg(differences.size()),
      QStringLiteral("pedido"), differences);
  co_return PriceCheckResult{false, ticketPriceMessage(differences)};
}

QCoro::Task<PriceCheckResult> checkLodgingPrices(SalesBackend backend,
                                                 QList<LodgingPriceItem> items,
                                                 PriceCheckOptions options) {
  QJsonArray sent;
  for (const auto &item : items) {
    // Reservations with a daily promotion are not checked.
    if (item.temPromocaoDiaria) continue;
    QJsonArray ages;
    for (const int age : item.idadesCriancas) ages.append(age);
    sent.append(QJsonObject{{"acomodacao_id", item.acomodacaoId},
                            {"plano_tarifario_id", item.planoId},
                            {"checkin", item.checkin},
                            {"checkout", item.checkout},
                            {"num_adultos", item.adultos},
                            {"num_criancas", item.criancas},
                            {"idades_criancas", ages.isEmpty() ? QJsonValue() : QJsonValue(ages)},
                            {"valor_total", item.valorTotal}});
  }
  if (sent.isEmpty()) co_return PriceCheckResult{};

  const backend::RpcCall call(QStringLiteral("validar_preco_reservas_hospedagem"),
                              QJsonObject{{"p_itens", sent}, {"p_tolerancia", kPriceTolerance}});
  const auto answer = co_await backend.client.rpc(call);
  if (!answer) {
    reportUnavailable(backend, QStringLiteral("preco.validacao_hospedagem_indisponivel"), options,
                      answer.error(), QStringLiteral("reservas"), static_cast<int>(sent.size()));
    co_return PriceCheckResult{};
  }
  // Unlike tickets, an invalid answer with an empty difference list is still audited and blocks.
  if (answer->toObject().value(QStringLiteral("valido")).toBool()) co_return PriceCheckResult{};

  const QJsonArray differences = differencesOf(*answer);
  co_await auditDifferences(
      backend, options,
      QStringLiteral("Valor de reserva divergente da tarifa ativa bloqueado (%1 reserva(s))")
          .arg(differences.size()),
      QStringLiteral("reserva"), differences);
  // In observe-only mode the difference is audited but the sale is not blocked.
  if (options.soObservar) co_return PriceCheckResult{};
  co_return PriceCheckResult{false, lodgingPriceMessage(differences)};
}

}  // namespace velatto::sales
