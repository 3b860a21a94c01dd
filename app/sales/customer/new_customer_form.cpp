/*
 * Holds the new-customer form's raw input and the rules applied to it. type() filters each field
 * as it is typed, and switchDocumentType and chooseCountry keep pais and ddi consistent with the
 * document kind. checkNewCustomer reports the first broken rule in screen order. creationBody and
 * createdCustomer turn the form into the creation request and into the customer announced
 * afterwards. Whether the form counts as Brazilian depends only on pais, so the CEP, WhatsApp and
 * address rules follow the country.
 */
#include "app/sales/customer/new_customer_form.h"

#include "app/sales/customer/birth_date.h"
#include "app/sales/customer/countries.h"
#include "app/sales/customer/cpf_rule.h"
#include "app/sales/customer/email_rules.h"
#include "app/sales/customer/phone_rules.h"

#include <QRegularExpression>

namespace velatto::sales {

namespace {

// Only letters are kept, upper-cased, and it stops at max. For example, "s-p1x" with max 2 gives
// "SP".
QString upperLetters(const QString &text, qsizetype max) {
  QString letters;
  for (const QChar c : text.toUpper()) {
    if (letters.size() >= max) break;
    if (c.isLetter()) letters += c;
  }
  return letters;
}

}  // namespace

bool NewCustomerForm::brazilian() const {
  return isBrazil(pais);
}

bool NewCustomerForm::type(const QString &field, const QString &text) {
  if (field == u"nome") {
    nome = text;
  } else if (field == u"sobrenome") {
    sobrenome = text;
  } else if (field == u"cpf") {
    // A CPF keeps at most 11 digits; any punctuation typed is dropped.
    cpf = digitsOf(text, 11);
  } else if (field == u"documento") {
    // The 20-character cut matches the upper limit documentProblem enforces.
    documento = text.toUpper().left(20);
  } else if (field == u"whatsapp") {
    // A Brazilian WhatsApp number keeps at most 11 digits, and any other at most 17, so switching
    // the country later does not re-cut a number already typed.
    whatsapp = digitsOf(text, brazilian() ? 11 : 17);
  } else if (field == u"dataNascimento") {
    dataNascimento = maskTypedDate(text);
  } else if (field == u"cep") {
    // A foreign postal code may hold letters.
    cep = brazilian() ? digitsOf(text, 8) : text.left(12);
  } else if (field == u"estado") {
    estado = upperLetters(text, 2);
  } else if (field == u"cidade") {
    cidade = text;
  } else if (field == u"rua") {
    rua = text;
  } else if (field == u"numero") {
    numero = text;
  } else if (field == u"bairro") {
    bairro = text;
  } else if (field == u"complemento") {
    complemento = text;
  } else {
    return false;
  }
  return true;
}

void NewCustomerForm::switchDocumentType(DocumentType type) {
  tipoDocumento = type;
  // A CPF implies Brazil, so pais and ddi are forced to BR and 55.
  if (type == DocumentType::Cpf) {
    documento.clear();
    pais = QStringLiteral("BR");
    ddi = QStringLiteral("55");
  } else {
    cpf.clear();
    // A foreign document clears a BR country, so the operator must pick one. Any other country and
    // the ddi are kept.
    if (pais == u"BR") pais.clear();
  }
}

void NewCustomerForm::chooseCountry(const QString &code) {
  pais = code.toUpper();
  // The calling code follows the upper-cased country code, so the two never disagree.
  ddi = QString::number(callingCodeOf(pais));
}

std::optional<FormProblem> checkNewCustomer(const NewCustomerForm &form, const QString &email,
                                            const QDate &today) {
  const auto problem = [](const char *field, const QString &message) {
    return std::optional<FormProblem>(FormProblem{QString::fromLatin1(field), message});
  };
  // The checks run in screen order and stop at the first failure, so only one problem is reported
  // at a time.
  if (form.nome.trimmed().isEmpty()) return problem("nome", QStringLiteral("Nome é obrigatório"));
  if (form.sobrenome.trimmed().isEmpty())
    return problem("sobrenome", QStringLiteral("Sobrenome é obrigatório"));
  if (email.trimmed().isEmpty()) return problem("email", QStringLiteral("Email é obrigatório"));
  if (!emailLooselyValid(email)) return problem("email", QStringLiteral("Email inválido"));

  if (form.foreign()) {
    if (const auto message = documentProblem(form.documento)) return problem("documento", *message);
    // The country must be exactly two ASCII letters, which an empty pais after a switch fails.
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Za-z]{2}$"));
    if (!twoLetters.match(form.pais).hasMatch())
      return problem("pais", QStringLiteral("País é obrigatório para documento estrangeiro"));
  } else if (const auto message = cpfProblem(form.cpf)) {
    return problem("cpf", *message);
  }

  if (const auto message = whatsappProblem(form.whatsapp, form.pais))
    return problem("whatsapp", *message);

  if (form.dataNascimento.trimmed().isEmpty())
    return problem("dataNascimento", QStringLiteral("Data de nascimento é obrigatória"));
  const auto birth = parseTypedDate(form.dataNascimento);
  // An unparseable date reports age 0. For example, a 17-year-old is refused with "(idade: 17
  // anos)".
  const int age = birth ? ageInYears(*birth, today) : 0;
  if (!birth || age < 18) {
    return problem(
        "dataNascimento",
        QStringLiteral("O cliente precisa ter pelo menos 18 anos (idade: %1 anos)").arg(age));
  }

  struct Required {
    const char *field;
    const char *label;
    const QString *value;
  };
  // A Brazilian address needs six fields; a foreign one needs only the city and the street, which
  // is labelled "Endereço".
  const QList<Required> address =
      form.brazilian()
          ? QList<Required>{{"cep", "CEP", &form.cep},          {"estado", "Estado", &form.estado},
                            {"cidade", "Cidade", &form.cidade}, {"rua", "Rua", &form.rua},
                            {"numero", "Número", &form.numero}, {"bairro", "Bairro", &form.bairro}}
          : QList<Required>{{"cidade", "Cidade", &form.cidade}, {"rua", "Endereço", &form.rua}};
  for (const auto &required : address) {
    if (required.value->trimmed().isEmpty())
      return problem(required.field, QString::fromUtf8(required.label) + " é obrigatório");
  }
  return std::nullopt;
}

QJsonObject creationBody(const NewCustomerForm &form, const QString &email,
                         const CreationContext &context) {
  // If parsing fails, data_nascimento below falls back to isoFromTypedDate on the typed text.
  const auto birth = parseTypedDate(form.dataNascimento);
  return QJsonObject{{"tenant_id", context.tenantId},
                     {"operador_id", context.operatorId},
                     {"operador_nome", context.operatorName},
                     {"nome", form.nome.trimmed()},
                     {"sobrenome", form.sobrenome.trimmed()},
                     {"email", email.trimmed().toLower()},
                     {"cpf", form.foreign() ? QString() : digitsOf(form.cpf)},
                     {"tipo_documento", documentTypeName(form.tipoDocumento)},
                     {"documento", form.foreign() ? normalizeDocument(form.documento) : QString()},
                     {"pais", form.pais.isEmpty() ? QStringLiteral("BR") : form.pais},
                     {"ddi", form.ddi.isEmpty() ? QStringLiteral("55") : form.ddi},
                     {"whatsapp", digitsOf(form.whatsapp)},
                     {"data_nascimento", birth ? birth->toString(QStringLiteral("yyyy-MM-dd"))
                                               : isoFromTypedDate(form.dataNascimento)},
                     {"cep", form.brazilian() ? digitsOf(form.cep) : form.cep.trimmed()},
                     {"estado", form.estado},
                     {"cidade", form.cidade},
                     {"rua", form.rua},
                     {"numero", form.numero},
                     {"bairro", form.bairro},
                     {"complemento", form.complemento},
                     {"campos_adicionais", QJsonObject()},
                     {"baseUrl", context.baseUrl},
                     {"criado_via", "vendas"},
                     {"skip_welcome_email", false}};
}

QJsonObject createdCustomer(const NewCustomerForm &form, const QJsonObject &cliente) {
  // Missing or non-string keys in the reply give empty strings rather than failing.
  const auto text = [&](const char *key) { return cliente.value(QLatin1String(key)).toString(); };
  QJsonObject metadata{{"nome", text("nome")},
                       {"cpf", text("cpf")},
                       {"whatsapp", text("whatsapp")},
                       {"tipo_documento", documentTypeName(form.tipoDocumento)},
                       {"pais", form.pais.isEmpty() ? QStringLiteral("BR") : form.pais},
                       // The digits, like every other record's phone.
                       {"telefone", digitsOf(form.whatsapp)},
                       {"cep", form.brazilian() ? digitsOf(form.cep) : form.cep.trimmed()},
                       {"rua", form.rua},
                       {"numero", form.numero},
                       {"complemento", form.complemento},
                       {"bairro", form.bairro},
                       {"cidade", form.cidade},
                       {"estado", form.estado}};
  // The surname and the document are added only when present, so a CPF customer has no documento
  // key.
  if (!form.sobrenome.trimmed().isEmpty()) metadata.insert("sobrenome", form.sobrenome.trimmed());
  if (form.foreign()) metadata.insert("documento", normalizeDocument(form.documento));
  // yyyy-MM-dd like the records the search builds, not the dd/MM/yyyy typed.
  if (const auto birth = parseTypedDate(form.dataNascimento))
    metadata.insert("data_nascimento", birth->toString(QStringLiteral("yyyy-MM-dd")));
  // The e-mail and id come from the reply, not from the form.
  return QJsonObject{{"id", text("id")}, {"email", text("email")}, {"user_metadata", metadata}};
}

}  // namespace velatto::sales
