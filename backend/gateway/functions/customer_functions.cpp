// Edge functions of customer capture: `create-cliente-operador` (a counter's new customer, with
// their login and the welcome e-mail) and `validar-email-dominio` (whether a domain receives
// mail). The stand-in's mail service delivers to every domain but those listed in
// devtools.dominios_sem_email, and records what it sent in devtools.emails_enviados.

#include "gateway/functions/function_registry.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace velatto::backend {

namespace {

// Common error body: success false plus the message.
HttpReply refusal(int status, const QString &message) {
  return HttpReply::json(status, QJsonObject{{"success", false}, {"error", message}});
}

// A temporary password that meets the staff password rules: 12 characters with upper case, lower
// case and digits, without look-alike characters.
QString temporaryPassword() {
  // The sets hold 24, 25 and 8 characters, so `all` has 57.
  static const QString upper = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
  static const QString lower = QStringLiteral("abcdefghijkmnopqrstuvwxyz");
  static const QString digits = QStringLiteral("23456789");
  const QString all = upper + lower + digits;
  // QRandomGenerator::system() draws from the operating system's secure source.
  auto *random = QRandomGenerator::system();
  const auto pick = [random](const QString &from) {
    return from.at(static_cast<qsizetype>(random->bounded(static_cast<quint32>(from.size()))));
  };
  QString password;
  // Taking one character from each class first guarantees the rules; the other nine come from all
  // 57.
  password += pick(upper);
  password += pick(lower);
  password += pick(digits);
  while (password.size() < 12) password += pick(all);
  // A Fisher–Yates shuffle (j in 0..i) moves the three guaranteed characters out of the first
  // positions.
  for (qsizetype i = password.size() - 1; i > 0; --i) {
    const auto j = static_cast<qsizetype>(random->bounded(static_cast<quint32>(i + 1)));
    std::swap(password[i], password[j]);
  }
  return password;
}

QString domainOf(const QString &email) {
  return email.mid(email.lastIndexOf(u'@') + 1).trimmed().toLower();
}

// Passes the whole request body as compact JSON together with the generated password; the ::text
// cast returns the result as JSON text.
QList<PgStatement> createStatements(const QJsonObject &body, const QString &password) {
  QList<PgStatement> statements;
  PgStatement create;
  create.sql = "select velatto.criar_cliente_operador($1::jsonb, $2)::text";
  create.params.append(QJsonDocument(body).toJson(QJsonDocument::Compact));
  create.params.append(password.toUtf8());
  statements.append(create);
  return statements;
}

// Records the message and decides delivery in one insert. entregue is true unless the recipient's
// domain is listed, and returning gives "true" or "false".
QList<PgStatement> mailStatements(const QString &tenantId, const QString &to,
                                  bool withCredentials) {
  QList<PgStatement> statements;
  PgStatement send;
  send.sql =
      "insert into devtools.emails_enviados (tenant_id, para, assunto, com_credenciais, entregue) "
      "select $1::uuid, $2, 'Bem-vindo! Seu acesso foi criado', $3::boolean, "
      "not exists (select 1 from devtools.dominios_sem_email d where d.dominio = $4) "
      "returning entregue::text";
  send.params.append(tenantId.toUtf8());
  send.params.append(to.toUtf8());
  // The flag travels as the text "true" or "false" and is cast by $3::boolean.
  send.params.append(withCredentials ? QByteArray("true") : QByteArray("false"));
  send.params.append(domainOf(to).toUtf8());
  statements.append(send);
  return statements;
}

// Gives "true" when the domain is not in the blocked list.
QList<PgStatement> domainStatements(const QString &domain) {
  QList<PgStatement> statements;
  PgStatement check;
  check.sql =
      "select (not exists (select 1 from devtools.dominios_sem_email where dominio = $1))::text";
  check.params.append(domain.toUtf8());
  statements.append(check);
  return statements;
}

// The caller's staff token decides the tenant and the operator; the anonymous key is refused.
QCoro::Task<HttpReply> createCustomer(GatewayContext &context, const FunctionCall &call) {
  if (!call.caller || !call.caller->isUser())
    co_return refusal(401, QStringLiteral("Não autenticado"));
  const QString password = temporaryPassword();
  const Caller caller = *call.caller;
  const auto created =
      co_await runAsCaller(context.pool, caller, createStatements(call.body, password));
  // The database's error message is passed to the client unchanged.
  if (!created) co_return refusal(500, created.error().message);
  const QJsonObject outcome = QJsonDocument::fromJson(created->first().text(0, 0)).object();
  // A missing status defaults to 500. Any non-200 status is forwarded with the error text and,
  // when present, cliente_existente.
  const int status = outcome.value("status").toInt(500);
  if (status != 200) {
    QJsonObject answer{{"success", false}, {"error", outcome.value("error").toString()}};
    if (outcome.contains(QLatin1String("cliente_existente")))
      answer.insert("cliente_existente", outcome.value("cliente_existente"));
    co_return HttpReply::json(status, answer);
  }
  const QJsonObject cliente = outcome.value("cliente").toObject();
  const bool newLogin = outcome.value("nova_conta").toBool();
  // With skip_welcome_email nothing is recorded and delivered stays false.
  const bool skipMail = call.body.value("skip_welcome_email").toBool();
  bool delivered = false;
  if (!skipMail) {
    const auto mail =
        co_await runAsCaller(context.pool, serviceRoleCaller(),
                             mailStatements(outcome.value("tenant_id").toString(),
                                            cliente.value("email").toString(), newLogin));
    // A failed mail statement also counts as not delivered.
    delivered = mail && mail->first().text(0, 0) == "true";
  }
  QJsonObject answer{{"success", true}, {"cliente", cliente}, {"email_enviado", delivered}};
  // The password leaves only when the customer cannot get it by e-mail.
  answer.insert("senha_temporaria",
                newLogin && !delivered ? QJsonValue(password) : QJsonValue(QJsonValue::Null));
  co_return HttpReply::json(200, answer);
}

QCoro::Task<HttpReply> checkDomain(GatewayContext &context, const FunctionCall &call) {
  // Accepts dot-separated labels of lowercase letters, digits and inner hyphens, ending in a
  // letter-only label of at least two. Input is lowercased first, so upper case is accepted, and
  // 253 caps the whole name.
  static const QRegularExpression shape(
      QStringLiteral("^(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z]{2,}$"));
  const QString domain = call.body.value("dominio").toString().trimmed().toLower();
  if (domain.size() > 253 || !shape.match(domain).hasMatch())
    co_return refusal(400, QStringLiteral("Domínio inválido"));
  const auto checked =
      co_await runAsCaller(context.pool, serviceRoleCaller(), domainStatements(domain));
  if (!checked) co_return refusal(500, QStringLiteral("Falha ao verificar o domínio"));
  co_return HttpReply::json(
      200,
      QJsonObject{{"dominio", domain}, {"aceita_email", checked->first().text(0, 0) == "true"}});
}

}  // namespace

// Registers both customer functions under the names clients call.
void addCustomerFunctions(FunctionRegistry &registry) {
  registry.add(EdgeFunction{QStringLiteral("create-cliente-operador"), true,
                            [](GatewayContext &context, const FunctionCall &call) {
                              return createCustomer(context, call);
                            }});
  registry.add(EdgeFunction{QStringLiteral("validar-email-dominio"), true,
                            [](GatewayContext &context, const FunctionCall &call) {
                              return checkDomain(context, call);
                            }});
}

}  // namespace velatto::backend
