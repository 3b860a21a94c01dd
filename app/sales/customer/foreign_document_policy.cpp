/*
 * Answers, per tenant, whether foreign documents are accepted. It asks the backend once and keeps
 * each definite answer in answers_, so later calls for the same tenant return without a request.
 */
#include "app/sales/customer/foreign_document_policy.h"

#include <QPointer>

namespace velatto::sales {

QCoro::Task<bool> ForeignDocumentPolicy::accepts(QString tenantId) {
  // An empty tenant is refused without asking and without caching.
  if (tenantId.isEmpty()) co_return false;
  if (const auto it = answers_.constFind(tenantId); it != answers_.constEnd()) co_return *it;
  QPointer<ForeignDocumentPolicy> self(this);
  backend::RpcCall call(QStringLiteral("tenant_aceita_documento_estrangeiro"),
                        QJsonObject{{"p_tenant_id", tenantId}});
  const auto reply = co_await backend_.client.rpc(std::move(call));
  // The policy may be destroyed while the call is awaited; then it touches no members.
  if (!self) co_return false;
  // A failure is not an answer: the next dialog asks again.
  if (!reply) co_return false;
  // A reply that is not a boolean counts as no, and that no is cached like a real answer.
  const bool accepted = reply->isBool() && reply->toBool();
  answers_.insert(tenantId, accepted);
  co_return accepted;
}

}  // namespace velatto::sales
