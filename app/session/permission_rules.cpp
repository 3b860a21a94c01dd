/*
 * Turns a profile row with nested groups into a permission state, and holds the retry delay and
 * the notice filter used around that read. permissionSelectList requests the fields
 * permissionsFromProfileRow reads.
 */
#include "app/session/permission_rules.h"

#include <QJsonArray>

#include <algorithm>

namespace velatto::session {

namespace {

std::optional<double> largest(std::optional<double> current, const QJsonValue &value) {
  // Takes a number or a numeric string; null, missing or non-numeric values leave the current
  // maximum unchanged, so groups setting 10 and "15" give 15.
  if (!value.isDouble() && !value.isString()) return current;
  bool ok = true;
  const double number = value.isDouble() ? value.toDouble() : value.toString().toDouble(&ok);
  if (!ok) return current;
  return current ? std::max(*current, number) : number;
}

}  // namespace

QString permissionSelectList() {
  return QStringLiteral(
      "id,user_id,tenant_id,role,ativo,admin_profile_grupos(grupos_usuario(id,tenant_id,nome,"
      "sistema,"
      "desconto_maximo_percentual,limite_cortesia_valor,permissoes_grupo(permissao_chave)))");
}

PermissionState permissionsFromProfileRow(const QJsonObject &row) {
  // Only an explicit ativo false blocks; a row without the field is still read.
  if (row.isEmpty() || row.value(QLatin1String("ativo")) == QJsonValue(false)) return {};
  if (row.value(QLatin1String("role")).toString() == QLatin1String("admin_master")) {
    return PermissionState::administrator();
  }
  const QString tenantId = row.value(QLatin1String("tenant_id")).toString();
  std::vector<QJsonObject> groups;
  for (const auto &link : row.value(QLatin1String("admin_profile_grupos")).toArray()) {
    const QJsonObject group = link.toObject().value(QLatin1String("grupos_usuario")).toObject();
    if (group.isEmpty()) continue;
    const QString groupTenant = group.value(QLatin1String("tenant_id")).toString();
    // A group is skipped only when both tenant ids are present and differ; a missing id on either
    // side keeps it.
    if (!tenantId.isEmpty() && !groupTenant.isEmpty() && groupTenant != tenantId) continue;
    groups.push_back(group);
  }
  if (groups.empty()) return {};

  PermissionState state;
  // The current group is the first kept one, and is also carried into the administrator state of a
  // system group.
  state.grupoAtualId = groups.front().value(QLatin1String("id")).toString();
  for (const auto &group : groups) {
    if (group.value(QLatin1String("sistema")).toBool()) {
      auto admin = PermissionState::administrator();
      admin.grupoAtualId = state.grupoAtualId;
      return admin;
    }
  }
  for (const auto &group : groups) {
    for (const auto &entry : group.value(QLatin1String("permissoes_grupo")).toArray()) {
      const QString key = entry.toObject().value(QLatin1String("permissao_chave")).toString();
      if (!key.isEmpty()) state.permissions.insert(key);
    }
    state.descontoMaximoPercentual = largest(
        state.descontoMaximoPercentual, group.value(QLatin1String("desconto_maximo_percentual")));
    state.limiteCortesiaValor =
        largest(state.limiteCortesiaValor, group.value(QLatin1String("limite_cortesia_valor")));
  }
  return state;
}

std::chrono::milliseconds permissionRetryDelay(int attempt) {
  // Attempts 0 to 3 wait 150, 300, 600 and 1,200 ms, then 2,000 ms; the early cap keeps large
  // attempts from shifting past 64 bits.
  const qint64 delay = attempt >= 4 ? 2000 : std::min<qint64>(150LL << attempt, 2000);
  return std::chrono::milliseconds(delay);
}

bool noticeConcernsMember(const QJsonObject &detail, const std::optional<QString> &currentGroupId,
                          const QString &userId) {
  const QString grupoId = detail.value(QLatin1String("grupoId")).toString();
  const QString noticeUser = detail.value(QLatin1String("userId")).toString();
  // A notice naming neither group nor user concerns everyone; otherwise a matching group or a
  // matching user is enough.
  if (grupoId.isEmpty() && noticeUser.isEmpty()) return true;
  if (!grupoId.isEmpty() && currentGroupId && grupoId == *currentGroupId) return true;
  return !noticeUser.isEmpty() && noticeUser == userId;
}

}  // namespace velatto::session
