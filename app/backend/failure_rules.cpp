/*
 * Pure classification of a reply that was not 2xx: classifyFailure reads the body as JSON when it
 * parses, takes its code, error, message and error_code fields as text, and runs checks in a fixed
 * order that ends in Ignore, an information line, the degraded-runtime warning or a report. The
 * predicates it relies on can also be called on their own, and no state is kept beyond the statics
 * built on first use.
 */
#include "app/backend/failure_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace velatto::backend {

namespace {

constexpr qsizetype kSummaryLength = 120;
constexpr qsizetype kBodyInErrorLine = 500;
const QString kToleratedFunction = QStringLiteral("get_maintenance_status");

// Turns any field into comparable text: objects and arrays as compact JSON, numbers with 15
// significant digits so a numeric 23514 becomes "23514", booleans as words, null or missing as
// empty.
QString jsonText(const QJsonValue &value) {
  if (value.isString()) return value.toString();
  if (value.isObject())
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  if (value.isArray())
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

QString infoLine(int status, const QString &path, const QString &text) {
  return QStringLiteral("[supabase %1] %2 — %3").arg(status).arg(path, text);
}

}  // namespace

bool isBusinessCode(const QString &code) {
  static const QSet<QString> codes{
      QStringLiteral("CADASTRO_INCOMPLETO"),   QStringLiteral("TOKEN_INVALIDO"),
      QStringLiteral("CNPJ_INVALIDO"),         QStringLiteral("CARTAO_NAO_VERIFICADO"),
      QStringLiteral("BLOQUEADO_POR_RISCO"),   QStringLiteral("GATEWAY_VALIDACAO"),
      QStringLiteral("COBRANCA_EM_ANDAMENTO"), QStringLiteral("GATEWAY_SEM_RESPOSTA"),
      QStringLiteral("GATEWAY_INDISPONIVEL"),  QStringLiteral("RESERVA_PENDENTE"),
      QStringLiteral("PAGADOR_INCOMPLETO"),    QStringLiteral("CRM_NAO_CONFIGURADO"),
      QStringLiteral("session_not_found"),     QStringLiteral("invalid_credentials"),
      QStringLiteral("ESTORNO_RECUSADO"),      QStringLiteral("PEDIDO_EM_CHARGEBACK"),
      QStringLiteral("CPF_CONSULTA_INSTAVEL"), QStringLiteral("BOLETO_NAO_ACEITO"),
      QStringLiteral("CREDENCIAL_RECUSADA")};
  return codes.contains(code);
}

bool isToleratedStatus(int status) {
  return status == 401 || status == 402 || status == 406 || status == 409 || status == 410;
}

bool isBusinessSummary(const QString &summary) {
  static const QRegularExpression pattern(
      QStringLiteral("estoque insuficiente|lote n[ãa]o encontrado|quantidade inv[áa]lida|"
                     "ingresso dia [úu]nico n[ãa]o encontrado|cpf n[ãa]o encontrado|"
                     "vendas encerradas|limite de compra excedido|"
                     "abaixo de pessoas j[áa] cadastradas"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(summary).hasMatch();
}

QString lastPathSegment(const QString &path) {
  // SectionSkipEmpty ignores a trailing slash, so "/rpc/foo/" also gives "foo"; an empty path
  // gives an empty segment.
  return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

FailureVerdict classifyFailure(int status, const QByteArray &method, const QString &path,
                               const QByteArray &body) {
  using Kind = FailureVerdict::Kind;
  FailureVerdict verdict;
  // Checked before the body is read: a logout answered 403 or 404 is Ignore whatever the body
  // says.
  if (path.endsWith(QLatin1String("/auth/v1/logout")) && (status == 403 || status == 404))
    return verdict;

  QString summary;
  QJsonParseError parseError{};
  const auto document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error == QJsonParseError::NoError) {
    // A body that parses as a JSON array yields an empty object here, so every field reads as
    // empty and the summary ends up empty.
    const auto object = document.object();
    const auto code = jsonText(object.value(QLatin1String("code")));
    const auto error = jsonText(object.value(QLatin1String("error")));
    const auto message = jsonText(object.value(QLatin1String("message")));
    // The auth service names its codes `error_code`.
    const auto authCode = jsonText(object.value(QLatin1String("error_code")));
    if (isBusinessCode(code) || isBusinessCode(error) || isBusinessCode(authCode)) return verdict;
    // P0001 is taken as an operator-facing refusal, and so is 23514 unless its message names a
    // violated check constraint; such a 23514 falls through and may end in a report.
    if (code == QLatin1String("P0001") ||
        (code == QLatin1String("23514") &&
         !message.contains(QLatin1String("violates check constraint"), Qt::CaseInsensitive))) {
      verdict.kind = Kind::InfoLine;
      verdict.line = infoLine(status, path, message.left(kSummaryLength));
      return verdict;
    }
    if (code == QLatin1String("SUPABASE_EDGE_RUNTIME_SERVICE_DEGRADED")) {
      verdict.kind = Kind::DegradedRuntime;
      return verdict;
    }
    // The message wins over the error field; this 120-character summary is what the later rules
    // and the report message see.
    summary = (message.isEmpty() ? error : message).left(kSummaryLength);
  } else {
    summary = QString::fromUtf8(body).left(kSummaryLength);
  }
  verdict.summary = summary;

  const auto segment = lastPathSegment(path);
  // Comes after the summary is set, so a tolerated function still carries it, but never reaches
  // the business-summary test or a report.
  if (segment == kToleratedFunction) {
    verdict.kind = Kind::InfoLine;
    verdict.line = infoLine(status, path, QStringLiteral("tolerada, app segue sem ela"));
    return verdict;
  }
  if (isBusinessSummary(summary)) {
    verdict.kind = Kind::InfoLine;
    verdict.line = infoLine(status, path, summary);
    return verdict;
  }
  // Example: status 500, POST to /rest/v1/rpc/log_audit with body {"message":"boom"} gives the
  // line "[SUPABASE 500] POST /rest/v1/rpc/log_audit {"message":"boom"}" and the report message
  // "postgrest_500_log_audit: boom"; the body in the line is cut at 500 characters.
  verdict.kind = Kind::Report;
  verdict.line =
      QStringLiteral("[SUPABASE %1] %2 %3").arg(status).arg(QString::fromUtf8(method), path);
  if (!body.isEmpty())
    verdict.line += QLatin1Char(' ') + QString::fromUtf8(body).left(kBodyInErrorLine);
  verdict.reportMessage = QStringLiteral("postgrest_%1_%2").arg(status).arg(segment);
  if (!summary.isEmpty()) verdict.reportMessage += QStringLiteral(": ") + summary;
  return verdict;
}

}  // namespace velatto::backend
