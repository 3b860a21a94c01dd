/*
 * Builds the customer record a sale keeps from backend rows and reads it back. customerFromRow
 * normalizes a row into id, email and user_metadata, and customerField reads text from that
 * metadata. The checks and labels are built on customerField: they decide what a payment link
 * still lacks and how a customer appears in lists. The functions keep no state beyond static
 * lookup tables built on first use.
 */
#include "app/sales/customer/customer_record.h"

#include "app/sales/common/person_name.h"
#include "app/sales/customer/countries.h"
#include "app/sales/customer/cpf_rule.h"
#include "app/sales/customer/foreign_document.h"

#include <QHash>

namespace velatto::sales {

namespace {

// Strings pass as they are and numbers get 17 significant digits, so an 11-digit numeric CPF such
// as 12345678901 comes back as "12345678901" with no exponent. Null, absent, boolean, array and
// object values become empty text.
QString textOf(const QJsonObject &row, const QString &key) {
  const auto value = row.value(key);
  if (value.isString()) return value.toString();
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
  return {};
}

}  // namespace

QJsonObject customerFromRow(const QJsonObject &row) {
  static const QStringList plainFields{QStringLiteral("sobrenome"),   QStringLiteral("cpf"),
                                       QStringLiteral("whatsapp"),    QStringLiteral("cep"),
                                       QStringLiteral("rua"),         QStringLiteral("numero"),
                                       QStringLiteral("complemento"), QStringLiteral("bairro"),
                                       QStringLiteral("cidade"),      QStringLiteral("estado")};
  QJsonObject metadata;
  const QString nome = textOf(row, QStringLiteral("nome"));
  // The fallback happens only when nome yields empty text, so a nome made only of blanks is kept
  // as it is.
  metadata.insert("nome", nome.isEmpty() ? textOf(row, QStringLiteral("nome_completo")) : nome);
  for (const auto &key : plainFields) metadata.insert(key, textOf(row, key));
  const QString telefone = textOf(row, QStringLiteral("telefone"));
  // whatsapp is also stored under its own key by the loop above, so it can appear twice in the
  // metadata.
  metadata.insert("telefone",
                  telefone.isEmpty() ? textOf(row, QStringLiteral("whatsapp")) : telefone);
  // Only the first 10 characters are kept, so a longer date-time text is cut to its leading date
  // part.
  metadata.insert("data_nascimento", textOf(row, QStringLiteral("data_nascimento")).left(10));
  // These keys are copied only when the row holds text, so null or missing values stay absent
  // instead of becoming empty text as the other fields do.
  for (const char *key : {"tipo_documento", "documento", "pais"}) {
    const auto value = row.value(QLatin1String(key));
    if (value.isString()) metadata.insert(QLatin1String(key), value);
  }
  return QJsonObject{{"id", textOf(row, QStringLiteral("id"))},
                     {"email", textOf(row, QStringLiteral("email"))},
                     {"user_metadata", metadata}};
}

QString customerField(const QJsonObject &customer, const QString &key) {
  return customer.value("user_metadata").toObject().value(key).toString();
}

bool hasForeignDocument(const QJsonObject &customer) {
  const auto type = documentTypeFromName(customerField(customer, QStringLiteral("tipo_documento")));
  // When documentTypeFromName yields no type, the record counts as not foreign and is checked for
  // a CPF instead.
  return type && *type != DocumentType::Cpf;
}

bool isBrazilianCustomer(const QJsonObject &customer) {
  return isBrazil(customerField(customer, QStringLiteral("pais")));
}

// Each check runs independently and appends its key. The Brazilian flag raises the phone minimum
// from 6 to 10 digits and adds the cep and estado checks.
QStringList missingLinkData(const QJsonObject &customer) {
  const auto field = [&](const char *key) {
    return customerField(customer, QString::fromLatin1(key));
  };
  const bool brazilian = isBrazilianCustomer(customer);
  const bool foreign = hasForeignDocument(customer);
  QString phone = digitsOf(field("whatsapp"));
  // whatsapp digits win, and telefone is used only when whatsapp has no digits.
  if (phone.isEmpty()) phone = digitsOf(field("telefone"));

  QStringList missing;
  if (field("nome").trimmed().isEmpty()) missing << QStringLiteral("nome");
  if (customer.value("email").toString().trimmed().isEmpty()) missing << QStringLiteral("email");
  // Exactly one of cpf or documento is checked, chosen by hasForeignDocument.
  if (!foreign && digitsOf(field("cpf")).size() != 11) missing << QStringLiteral("cpf");
  if (foreign && documentProblem(field("documento"))) missing << QStringLiteral("documento");
  // A 9-digit phone is missing for a Brazilian customer but enough for anyone else.
  if (phone.size() < (brazilian ? 10 : 6)) missing << QStringLiteral("telefone");
  if (brazilian && digitsOf(field("cep")).size() != 8) missing << QStringLiteral("cep");
  if (field("rua").trimmed().isEmpty()) missing << QStringLiteral("rua");
  if (field("cidade").trimmed().isEmpty()) missing << QStringLiteral("cidade");
  // Characters are counted after trimming, so "SP" passes and "São Paulo" does not.
  if (brazilian && field("estado").trimmed().size() != 2) missing << QStringLiteral("estado");
  return missing;
}

QString linkDataLabel(const QString &key) {
  static const QHash<QString, QString> labels{
      {QStringLiteral("nome"), QStringLiteral("Nome")},
      {QStringLiteral("email"), QStringLiteral("Email")},
      {QStringLiteral("cpf"), QStringLiteral("CPF")},
      {QStringLiteral("documento"), QStringLiteral("Passaporte / documento")},
      {QStringLiteral("telefone"), QStringLiteral("WhatsApp / Telefone")},
      {QStringLiteral("cep"), QStringLiteral("CEP")},
      {QStringLiteral("rua"), QStringLiteral("Endereço (rua)")},
      {QStringLiteral("cidade"), QStringLiteral("Cidade")},
      {QStringLiteral("estado"), QStringLiteral("UF")}};
  // An unknown key is shown as the key itself.
  return labels.value(key, key);
}

QString roleLabel(const QString &role) {
  static const QHash<QString, QString> labels{
      {QStringLiteral("cliente"), QStringLiteral("Cliente")},
      {QStringLiteral("empresa_turismo"), QStringLiteral("Empresa de turismo")},
      {QStringLiteral("afiliado"), QStringLiteral("Afiliado")},
      {QStringLiteral("gestor"), QStringLiteral("Gestor")},
      {QStringLiteral("operador"), QStringLiteral("Operador")},
      {QStringLiteral("admin"), QStringLiteral("Admin")}};
  if (role.isEmpty()) return QStringLiteral("Pessoa");
  // The lookup lower-cases the role, so "ADMIN" maps like "admin". An unknown role is shown as
  // given.
  return labels.value(role.toLower(), role);
}

QJsonObject customerListEntry(const QJsonObject &customer) {
  const QString cpf = digitsOf(customerField(customer, QStringLiteral("cpf")));
  const QString name = customerField(customer, QStringLiteral("nome")).trimmed();
  // The name falls back to the e-mail when blank. cpf is null when the CPF has no digits and is
  // otherwise passed through maskCpf.
  return QJsonObject{
      {"id", customer.value("id").toString()},
      {"nome", name.isEmpty() ? customer.value("email").toString() : titleCaseName(name)},
      {"email", customer.value("email").toString()},
      {"cpf", cpf.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(maskCpf(cpf))}};
}

}  // namespace velatto::sales
