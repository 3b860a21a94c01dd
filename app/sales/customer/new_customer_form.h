#pragma once

#include "app/sales/customer/foreign_document.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velatto::sales {

// What the operator typed in the new-customer dialog, kept as the fields show it: the CPF, the
// WhatsApp and the CEP of a Brazilian customer as digits, the birth date as dd/MM/yyyy. The
// e-mail lives in its own field (email_field.h).
struct NewCustomerForm {
  QString nome;
  QString sobrenome;
  QString cpf;
  DocumentType tipoDocumento = DocumentType::Cpf;
  QString documento;
  QString pais = QStringLiteral("BR");
  QString ddi = QStringLiteral("55");
  QString whatsapp;
  QString dataNascimento;
  QString cep;
  QString estado;
  QString cidade;
  QString rua;
  QString numero;
  QString bairro;
  QString complemento;

  [[nodiscard]] bool foreign() const { return tipoDocumento != DocumentType::Cpf; }
  [[nodiscard]] bool brazilian() const;

  // Takes what was typed in a field (by its form name), kept the way the field keeps it. False
  // for a name that is not a typed field of the form.
  bool type(const QString &field, const QString &text);
  // To a CPF: no document, Brazil and +55; to a foreign document: no CPF, and Brazil leaves.
  void switchDocumentType(DocumentType type);
  // A country of the picker sets the country and its calling code.
  void chooseCountry(const QString &code);
};

// The first check "Criar Cliente" fails: the field and the message shown.
struct FormProblem {
  QString field;
  QString message;
};

// The checks of "Criar Cliente", in order: names, e-mail, document, WhatsApp, age (18 whole years
// on the local calendar day `today`), address.
[[nodiscard]] std::optional<FormProblem> checkNewCustomer(const NewCustomerForm &form,
                                                          const QString &email, const QDate &today);

// Who asks for the creation.
struct CreationContext {
  QString tenantId;
  QString operatorId;
  QString operatorName;
  QString baseUrl;
};

// The body of `create-cliente-operador`.
[[nodiscard]] QJsonObject creationBody(const NewCustomerForm &form, const QString &email,
                                       const CreationContext &context);

// The record of the created customer, from the answer's `cliente` and the form.
[[nodiscard]] QJsonObject createdCustomer(const NewCustomerForm &form, const QJsonObject &cliente);

}  // namespace velatto::sales
