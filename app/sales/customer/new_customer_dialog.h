#pragma once

#include "app/platform/clipboard.h"
#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/customer/email_domain_checks.h"
#include "app/sales/customer/email_field.h"
#include "app/sales/customer/foreign_document_policy.h"
#include "app/sales/customer/new_customer_form.h"

#include <QJsonObject>
#include <QObject>

#include <optional>

namespace velatto::sales {

// The new-customer dialog ("Cadastrar Novo Cliente"): the form with its e-mail field, the
// duplicate finder (500 ms after the CPF or the name changes), the postal-code lookup, and the
// creation through `create-cliente-operador` with its outcomes. A created or picked customer is
// announced with `chosen()`; the counter selects it.
class NewCustomerDialog : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDuplicateDelay{500};

  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    platform::Clipboard *clipboard;
    EmailDomainChecks &domains;
    ForeignDocumentPolicy &foreignPolicy;
  };

  enum class Refusal { Closed, Busy, NotAllowed, Unknown };
  using Outcome = std::expected<void, Refusal>;

  NewCustomerDialog(Services services, QObject *parent = nullptr);
  ~NewCustomerDialog() override;

  void setContext(const CreationContext &context);

  // Opening resets the form and asks (once per tenant) whether foreign customers are taken.
  void open();
  Outcome close();

  Outcome type(const QString &field, const QString &text);
  Outcome typeEmail(const QString &text);
  Outcome typeEmailConfirmation(const QString &text);
  // Leaving the e-mail field: asks about its domain (late answers for another text are ignored).
  Outcome leaveEmail();
  Outcome acceptEmailSuggestion();
  Outcome dismissEmailSuggestion();
  Outcome setDocumentType(DocumentType type);
  Outcome chooseCountry(const QString &code);
  // A row of the duplicate finder becomes the sale's customer.
  Outcome pickDuplicate(const QString &id);
  // "Criar Cliente": checks, creates, and announces the customer. True when created.
  QCoro::Task<bool> create();

  [[nodiscard]] bool isOpen() const { return open_; }
  [[nodiscard]] bool creating() const { return creating_; }
  [[nodiscard]] const NewCustomerForm &form() const { return form_; }
  [[nodiscard]] const EmailField &email() const { return email_; }
  // The temporary passwords handed out in this window (kept out of every log and report).
  [[nodiscard]] const QStringList &temporaryPasswords() const { return passwords_; }
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();
  void chosen(const QJsonObject &customer);
  // A temporary password to show to the operator for copying.
  void temporaryPassword(const QString &password);

 private:
  Outcome editable() const;
  void scheduleDuplicates();
  QCoro::Task<> findDuplicates(quint64 generation);
  QCoro::Task<> lookUpCep(QString cep, quint64 generation);
  QCoro::Task<> checkEmailDomain(QString domain);
  QCoro::Task<> askForeignPolicy(QString tenantId, quint64 opening);
  QCoro::Task<QString> bearer();
  QCoro::Task<QString> uniqueViolationText();
  void finishCreated(const QJsonObject &answer);

  Services services_;
  CreationContext context_;
  std::unique_ptr<platform::Timer> duplicateTimer_;
  bool open_ = false;
  NewCustomerForm form_;
  EmailField email_{true};
  std::optional<FormProblem> problem_;
  QList<QJsonObject> duplicates_;
  bool findingDuplicates_ = false;
  bool lookingUpCep_ = false;
  bool creating_ = false;
  bool foreignAllowed_ = false;
  QStringList passwords_;
  quint64 opening_ = 0;
  quint64 duplicateGeneration_ = 0;
  quint64 cepGeneration_ = 0;
};

}  // namespace velatto::sales
