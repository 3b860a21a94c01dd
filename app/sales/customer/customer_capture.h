#pragma once

#include "app/platform/clipboard.h"
#include "app/sales/customer/completion_dialog.h"
#include "app/sales/customer/customer_search.h"
#include "app/sales/customer/email_domain_checks.h"
#include "app/sales/customer/foreign_document_policy.h"
#include "app/sales/customer/new_customer_dialog.h"
#include "app/sales/screen/sale_screen.h"

#include <QObject>

namespace velatto::sales {

// The customer of the sale: the search of card "1. Cliente", the new-customer dialog and the
// completion dialog, and the choice they lead to on the sales screen. Customers are chosen only
// from records the core loaded itself (search results, the duplicate finder, the creation answer).
class CustomerCapture : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    platform::Clipboard *clipboard;
    SaleScreen &screen;
  };

  CustomerCapture(Services services, QObject *parent = nullptr);
  ~CustomerCapture() override;

  // The tenant and the signed-in operator; another pair closes the dialogs and drops the search.
  void setIdentity(const QString &tenantId, const QString &userId);
  // The operator's name and e-mail, as the creation call names the operator.
  void setOperator(const QString &nome, const QString &email);
  // The origin of the page (`baseUrl` of the creation call).
  void setPageOrigin(const QString &origin);

  // The search field's text: kept with the sale and searched 350 ms after the last change.
  void setSearchText(const QString &text);
  // Chooses a customer of the current search results. False for an id not among them.
  bool selectFromSearch(const QString &id);
  // "Trocar": the sale has no customer until another is chosen.
  void clearCustomer();

  // Before a payment link: true when the sale's customer holds everything a link needs, asking
  // through the completion dialog for what is missing (the completed record replaces the sale's,
  // silently); false without a customer or when the operator cancels.
  QCoro::Task<bool> ensureLinkData();

  void dismissTemporaryPassword();

  [[nodiscard]] CustomerSearch &search() { return *search_; }
  [[nodiscard]] NewCustomerDialog &newCustomer() { return *newCustomer_; }
  [[nodiscard]] CompletionDialog &completion() { return *completion_; }
  // Secrets this window handed out, for the redactor of logs and reports.
  [[nodiscard]] QStringList temporaryPasswords() const;
  // {busca, novo, completar, senhaTemporaria}
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  void choose(const QJsonObject &customer);
  void updateCreationContext();

  Services services_;
  EmailDomainChecks *domains_;
  ForeignDocumentPolicy *foreignPolicy_;
  CustomerSearch *search_;
  NewCustomerDialog *newCustomer_;
  CompletionDialog *completion_;
  QString tenantId_;
  QString userId_;
  QString operatorName_;
  QString operatorEmail_;
  QString pageOrigin_ = QStringLiteral("velatto://app");
  QString shownPassword_;
};

}  // namespace velatto::sales
