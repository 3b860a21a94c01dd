/*
 * Builds a tenant's card-terminal settings from a backend record and loads them. It first reads
 * the active row of tenant_tef_config; only when that read succeeds with no row does it call
 * get_tenant_tef_config. Terminal pos ids may be numbers or text, so labels and lookups go through
 * one text form. activeTerminals filters by each terminal's own ativo flag, and defaultTerminal
 * chooses only from that filtered list.
 */
#include "app/sales/payments/tef_config.h"

#include <QJsonArray>

#include <algorithm>

namespace velatto::sales {

namespace {

// Numbers use 'g' with 15 significant digits, so the number 42 gives "42" and matches the text
// "42". Any other non-string value (null, bool, missing) gives an empty string through toString.
QString posText(const QJsonValue &posId) {
  if (posId.isDouble()) return QString::number(posId.toDouble(), 'g', 15);
  return posId.toString();
}

}  // namespace

QString Terminal::label() const {
  return nome.isEmpty() ? QStringLiteral("Terminal ") + posText(posId) : nome;
}

QList<Terminal> TefConfig::activeTerminals() const {
  QList<Terminal> active;
  for (const auto &terminal : terminais) {
    if (terminal.ativo) active.append(terminal);
  }
  return active;
}

std::optional<Terminal> TefConfig::defaultTerminal() const {
  const auto active = activeTerminals();
  // A terminal marked default but inactive is never chosen, because the search runs over active
  // terminals only.
  const auto marked = std::find_if(active.begin(), active.end(),
                                   [](const Terminal &terminal) { return terminal.isDefault; });
  if (marked != active.end()) return *marked;
  if (!active.isEmpty()) return active.first();
  return std::nullopt;
}

std::optional<Terminal> TefConfig::terminal(const QJsonValue &posId) const {
  for (const auto &terminal : terminais) {
    // Both sides go through posText, so number and text ids match. When two terminals share an id,
    // the first one wins.
    if (posText(terminal.posId) == posText(posId)) return terminal;
  }
  return std::nullopt;
}

TefConfig TefConfig::fromRecord(const QJsonObject &record) {
  TefConfig config;
  // The default covers a missing or non-string provider, and the next line covers an explicit
  // empty string. Both cases become "none".
  config.provider = record.value("provider").toString(QStringLiteral("none"));
  if (config.provider.isEmpty()) config.provider = QStringLiteral("none");
  config.ativo = record.value("ativo").toBool();
  config.stoneTerminalSerial = record.value("stone_terminal_serial").toString();
  config.apiToken = record.value("api_token").toString();
  config.clienteChave = record.value("cliente_chave").toString();
  for (const auto &value : record.value("terminais").toArray()) {
    const auto terminal = value.toObject();
    // Missing fields give a null posId, an empty name and false flags, so a terminal with no
    // "ativo" field counts as inactive.
    config.terminais.append(Terminal{terminal.value("pos_id"), terminal.value("nome").toString(),
                                     terminal.value("is_default").toBool(),
                                     terminal.value("ativo").toBool()});
  }
  return config;
}

QCoro::Task<TefLoad> loadTefConfig(SalesBackend backend, QString tenantId) {
  auto query = backend::TableQuery::from(QStringLiteral("tenant_tef_config"));
  query.select(QStringLiteral("*"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true)
      .atMostOne();
  const auto row = co_await backend.client.maybeOne(query);
  if (!row) {
    // The query asked for at most one row, so this code means the rule was broken. The result is
    // the default, unconfigured config with no error text.
    if (row.error().code == backend::BackendError::kNoSingleRow) co_return TefLoad{};
    const QString message = row.error().message.isEmpty()
                                ? QStringLiteral("Erro ao carregar configuração TEF")
                                : row.error().message;
    co_return TefLoad{TefConfig{}, message};
  }
  // A found row is used directly. A successful read with no row falls through to the function
  // call.
  if (*row) co_return TefLoad{TefConfig::fromRecord(**row), {}};
  const QJsonObject params{{"p_tenant_id", tenantId}};
  const QString function = QStringLiteral("get_tenant_tef_config");
  const auto answer = co_await backend.client.rpc(function, params);
  // An array answer uses its first element, and an empty array gives an empty object. An object
  // answer is used as is. A failed call gives an empty record and is not reported as an error.
  const QJsonObject record = answer && answer->isArray() ? answer->toArray().at(0).toObject()
                             : answer                    ? answer->toObject()
                                                         : QJsonObject();
  // Only a record flagged "found" is used. Anything else leaves the config unconfigured, with no
  // message.
  if (record.value("found").toBool()) co_return TefLoad{TefConfig::fromRecord(record), {}};
  co_return TefLoad{};
}

}  // namespace velatto::sales
