/*
 * Turns an AuditEntry into the named parameters of the database function log_audit and sends it
 * through the shared client. Before sending, write passes the description, the metadata and the
 * old and new values through the redactor. toParameters itself sends whatever the entry holds.
 */
#include "app/backend/audit_log.h"

namespace velatto::backend {

namespace {

// An empty optional becomes JSON null, so the key is still sent rather than left out.
QJsonValue textOrNull(const std::optional<QString> &value) {
  return value ? QJsonValue(*value) : QJsonValue();
}

}  // namespace

// Undefined old or new values become null because inserting an undefined QJsonValue into a
// QJsonObject removes the key, which would leave the call short of a parameter.
QJsonObject AuditEntry::toParameters() const {
  return QJsonObject{
      {QStringLiteral("p_user_id"), textOrNull(userId)},
      {QStringLiteral("p_action"), action},
      {QStringLiteral("p_module"), module},
      {QStringLiteral("p_description"), description},
      {QStringLiteral("p_entity_type"), textOrNull(entityType)},
      {QStringLiteral("p_entity_id"), textOrNull(entityId)},
      {QStringLiteral("p_old_values"), oldValues.isUndefined() ? QJsonValue() : oldValues},
      {QStringLiteral("p_new_values"), newValues.isUndefined() ? QJsonValue() : newValues},
      {QStringLiteral("p_metadata"), metadata},
      {QStringLiteral("p_ip_address"), QJsonValue()},
      {QStringLiteral("p_user_agent"), textOrNull(userAgent)},
      {QStringLiteral("p_severity"), severity},
      {QStringLiteral("p_tenant_id"), textOrNull(tenantId)}};
}

AuditLog::AuditLog(BackendClient &sharedClient, const Redactor &redactor)
    : client_(sharedClient), redactor_(redactor) {}

QCoro::Task<BackendResult<void>> AuditLog::write(AuditEntry entry) {
  entry.description = redactor_.redact(entry.description);
  // The object is wrapped so it goes through the same redact overload as the other JSON fields.
  // toObject gives an empty object if the redacted value is not an object.
  entry.metadata = redactor_.redact(QJsonValue(entry.metadata)).toObject();
  entry.oldValues = redactor_.redact(entry.oldValues);
  entry.newValues = redactor_.redact(entry.newValues);
  const auto result = co_await client_.rpc(QStringLiteral("log_audit"), entry.toParameters());
  // Only the error is passed on; whatever data log_audit returns is dropped.
  if (!result) co_return std::unexpected(result.error());
  co_return BackendResult<void>();
}

}  // namespace velatto::backend
