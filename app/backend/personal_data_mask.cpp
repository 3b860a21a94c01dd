#include "app/backend/personal_data_mask.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace velatto::backend::personal_data {

namespace {

const QSet<QString> &personalFields() {
  static const QSet<QString> names{QStringLiteral("cpf"),
                                   QStringLiteral("cnpj"),
                                   QStringLiteral("rg"),
                                   QStringLiteral("documento"),
                                   QStringLiteral("document"),
                                   QStringLiteral("passaporte"),
                                   QStringLiteral("passport"),
                                   QStringLiteral("cpf_cnpj"),
                                   QStringLiteral("email"),
                                   QStringLiteral("e_mail"),
                                   QStringLiteral("cliente_email"),
                                   QStringLiteral("telefone"),
                                   QStringLiteral("celular"),
                                   QStringLiteral("whatsapp"),
                                   QStringLiteral("phone"),
                                   QStringLiteral("cliente_cpf"),
                                   QStringLiteral("cliente_telefone")};
  return names;
}

QString fieldAlternatives() {
  QStringList escaped;
  for (const auto &name : personalFields()) escaped << QRegularExpression::escape(name);
  escaped.sort();
  return escaped.join(QLatin1Char('|'));
}

QString blank(QStringView value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) out.append(c.isLetterOrNumber() ? kMaskChar : c);
  return out;
}

// Replaces every match of the capture group `group` (the whole match when 0) with its masked form.
void maskMatches(QString &text, const QRegularExpression &pattern, int group = 0) {
  QString out;
  qsizetype copied = 0;
  auto it = pattern.globalMatch(text);
  if (!it.hasNext()) return;
  while (it.hasNext()) {
    const auto match = it.next();
    const auto start = match.capturedStart(group);
    if (start < 0) continue;
    out += QStringView(text).mid(copied, start - copied);
    out += blank(match.capturedView(group));
    copied = match.capturedEnd(group);
  }
  out += QStringView(text).mid(copied);
  text = out;
}

// Digits not glued to other letters or digits, so ids, hashes and versions are left alone.
constexpr auto kBefore = R"((?<![\w.\-/]))";
constexpr auto kAfter = R"((?![\w\-/]|\.\d))";

QString bounded(const char *body) {
  return QString::fromLatin1(kBefore) + QString::fromLatin1(body) + QString::fromLatin1(kAfter);
}

}  // namespace

bool isPersonalField(const QString &name) {
  return personalFields().contains(name.toLower());
}

QString mask(const QString &input) {
  QString text = input;
  // Values of personal fields in JSON text ("cpf":"...") and in queries or forms (cpf=eq....).
  static const QRegularExpression jsonField(
      QStringLiteral(R"re("(?:%1)"\s*:\s*"((?:[^"\\]|\\.)*)")re").arg(fieldAlternatives()),
      QRegularExpression::CaseInsensitiveOption);
  maskMatches(text, jsonField, 1);
  static const QRegularExpression formField(
      QStringLiteral(R"re(\b(?:%1)=([^&\s"',)]+))re").arg(fieldAlternatives()),
      QRegularExpression::CaseInsensitiveOption);
  maskMatches(text, formField, 1);

  static const QRegularExpression email(
      // The address ends in a top-level domain of letters, so "app@0.1.0" (a release) is no e-mail.
      QStringLiteral(R"re([\w.+\-]+@[\w\-]+(?:\.[\w\-]+)*\.[A-Za-z]{2,}\b)re"),
      QRegularExpression::UseUnicodePropertiesOption);
  maskMatches(text, email);
  static const QRegularExpression documents(bounded(
      // CNPJ, CPF and RG with their punctuation.
      R"re((?:\d{2}\.\d{3}\.\d{3}/\d{4}-\d{2}|\d{3}\.\d{3}\.\d{3}-\d{2}|\d{1,2}\.\d{3}\.\d{3}-[\dXx]))re"));
  maskMatches(text, documents);
  static const QRegularExpression phones(bounded(
      // +55 (11) 98765-4321, (11) 3456-7890, 11 98765-4321, 98765-4321.
      R"re((?:\+?55[\s\-]?)?(?:\(\d{2}\)\s?|\d{2}[\s\-])?9?\d{4}[\s\-]\d{4})re"));
  maskMatches(text, phones);
  static const QRegularExpression bareNumbers(
      // CPF or a phone with its area code written without punctuation (10 to 14 digits, with an
      // optional +55), and an unpunctuated CNPJ.
      bounded(R"re(\+?\d{10,14})re"));
  maskMatches(text, bareNumbers);
  return text;
}

QJsonValue mask(const QJsonValue &value) {
  if (value.isString()) return mask(value.toString());
  if (value.isArray()) {
    QJsonArray out;
    for (const auto &item : value.toArray()) out.append(mask(item));
    return out;
  }
  if (value.isObject()) {
    QJsonObject out;
    const auto object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (isPersonalField(it.key()) && it.value().isString()) {
        out.insert(it.key(), blank(it.value().toString()));
      } else {
        out.insert(it.key(), mask(it.value()));
      }
    }
    return out;
  }
  return value;
}

}  // namespace velatto::backend::personal_data
