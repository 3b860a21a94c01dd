/*
 * Turns a staff profile row into a StaffProfile and supplies the select list its reads use.
 * profileFromRow accepts the tenant in either shape: as the embedded `tenants` object that
 * profileSelectList asks for, or as flattened tenant_* columns. It drops inactive rows, and it
 * drops rows of suspended tenants for members who are not master members.
 */
#include "app/session/staff_profile.h"

namespace velatto::session {

namespace {
QString text(const QJsonObject &row, const char *field) {
  return row.value(QLatin1String(field)).toString();
}
std::optional<QString> optionalText(const QJsonObject &row, const char *field) {
  const auto value = row.value(QLatin1String(field));
  // A missing, non-string or empty field gives none, so an empty tenant_id counts as no tenant.
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}
}  // namespace

QString profileSelectList() {
  return QStringLiteral(
      "id,user_id,tenant_id,email,nome,role,avatar_url,telefone,ativo,ultimo_login,created_at,"
      "crm_user_id,crm_user_email,crm_vinculado_em,tenants:tenant_id(id,nome,slug,bloqueado)");
}

std::optional<StaffProfile> profileFromRow(const QJsonObject &row, bool acceptSuspended) {
  // Only an explicit false drops the row; a row without `ativo` counts as active.
  if (row.isEmpty() || row.value(QLatin1String("ativo")) == QJsonValue(false)) return std::nullopt;
  StaffProfile profile;
  profile.id = text(row, "id");
  profile.userId = text(row, "user_id");
  profile.email = text(row, "email");
  profile.nome = text(row, "nome");
  profile.telefone = text(row, "telefone");
  profile.avatarUrl = text(row, "avatar_url");
  profile.role = text(row, "role");
  profile.tenantId = optionalText(row, "tenant_id");
  profile.grupoId = optionalText(row, "grupo_id");
  profile.ultimoLogin = text(row, "ultimo_login");
  profile.createdAt = text(row, "created_at");
  profile.crmUserId = text(row, "crm_user_id");

  // The REST read embeds the tenant; the database function flattens it into tenant_* columns.
  const QJsonObject joined = row.value(QLatin1String("tenants")).toObject();
  const bool suspended = joined.value(QLatin1String("bloqueado")).toBool() ||
                         row.value(QLatin1String("tenant_bloqueado")).toBool();
  // A summary is built when the profile names a tenant or the embedded object came with the row;
  // the flattened tenant_nome and tenant_slug win over the embedded name and slug.
  if (profile.tenantId || !joined.isEmpty()) {
    TenantSummary tenant;
    tenant.id = profile.tenantId.value_or(text(joined, "id"));
    tenant.nome = optionalText(row, "tenant_nome").value_or(text(joined, "nome"));
    tenant.slug = optionalText(row, "tenant_slug").value_or(text(joined, "slug"));
    tenant.bloqueado = suspended;
    profile.tenant = tenant;
  }
  if (suspended && !profile.isMaster() && !acceptSuspended) return std::nullopt;
  return profile;
}

}  // namespace velatto::session
