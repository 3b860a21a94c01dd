/*
 * Answers whether a domain receives mail, asking the backend function only for domains without a
 * stored answer.
 */
#include "app/sales/customer/email_domain_checks.h"

#include <QPointer>

namespace velatto::sales {

QCoro::Task<std::optional<bool>> EmailDomainChecks::receivesMail(QString domain) {
  if (const auto it = answers_.constFind(domain); it != answers_.constEnd()) co_return *it;
  QPointer<EmailDomainChecks> self(this);
  QString function = QStringLiteral("validar-email-dominio");
  QJsonObject body{{"dominio", domain}};
  const auto reply = co_await backend_.client.invoke(std::move(function), std::move(body));
  // A failed call, a destroyed object or an aceita_email that is missing or not a boolean yields
  // nullopt and is not stored, so the next call asks again.
  if (!self || !reply) co_return std::nullopt;
  const QJsonValue answer = reply->toObject().value("aceita_email");
  if (!answer.isBool()) co_return std::nullopt;
  answers_.insert(domain, answer.toBool());
  co_return answer.toBool();
}

}  // namespace velatto::sales
