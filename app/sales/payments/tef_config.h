#pragma once

#include "app/sales/access/sales_backend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace velatto::sales {

struct Terminal {
  QJsonValue posId;  // text or number
  QString nome;
  bool isDefault = false;
  bool ativo = false;
  // The name the operator sees: the terminal's name, else "Terminal {pos_id}".
  [[nodiscard]] QString label() const;
  bool operator==(const Terminal &) const = default;
};

// The tenant's card-terminal settings.
struct TefConfig {
  QString provider = QStringLiteral("none");  // supertef, stone_connect or none
  bool ativo = false;
  QString stoneTerminalSerial;
  QString apiToken;
  QString clienteChave;
  QList<Terminal> terminais;

  [[nodiscard]] bool configured() const { return provider != u"none" && ativo; }
  [[nodiscard]] QList<Terminal> activeTerminals() const;
  // The first active terminal marked default, else the first active one.
  [[nodiscard]] std::optional<Terminal> defaultTerminal() const;
  [[nodiscard]] std::optional<Terminal> terminal(const QJsonValue &posId) const;

  [[nodiscard]] static TefConfig fromRecord(const QJsonObject &record);
};

struct TefLoad {
  TefConfig config;
  QString error;  // empty unless the read failed
};

// tenant_tef_config (active row, at most one), else get_tenant_tef_config; two rows leave it
// unconfigured without a message, a failed read says why.
QCoro::Task<TefLoad> loadTefConfig(SalesBackend backend, QString tenantId);

}  // namespace velatto::sales
