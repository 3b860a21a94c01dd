/*
 * Wires the customer search, the new-customer dialog and the completion dialog to the sale screen,
 * creating each as a child that shares one backend. Each child's changed signal is re-emitted as
 * this object's changed signal. A customer picked from the search or created in the dialog goes
 * through choose, which cancels any pending completion before the screen takes the customer.
 * ensureLinkData opens the completion dialog and, after awaiting it, swaps in the completed record
 * only if the sale still has the same customer.
 */
#include "app/sales/customer/customer_capture.h"

#include "app/sales/customer/customer_record.h"

#include <QPointer>

namespace velatto::sales {

// Members are initialized in declaration order, so domains_ and foreignPolicy_ exist before the
// dialogs receive references to them. Declaring those fields after newCustomer_ or completion_
// would hand over references to objects not yet built.
CustomerCapture::CustomerCapture(Services services, QObject *parent)
    : QObject(parent),
      services_(services),
      domains_(new EmailDomainChecks(services.backend, this)),
      foreignPolicy_(new ForeignDocumentPolicy(services.backend, this)),
      search_(new CustomerSearch(services.backend, services.clock, this)),
      newCustomer_(new NewCustomerDialog({services.backend, services.clock, services.notifier,
                                          services.clipboard, *domains_, *foreignPolicy_},
                                         this)),
      completion_(new CompletionDialog({services.backend, services.notifier, *domains_}, this)) {
  connect(search_, &CustomerSearch::changed, this, &CustomerCapture::changed);
  connect(newCustomer_, &NewCustomerDialog::changed, this, &CustomerCapture::changed);
  connect(completion_, &CompletionDialog::changed, this, &CustomerCapture::changed);
  connect(newCustomer_, &NewCustomerDialog::chosen, this,
          [this](const QJsonObject &customer) { choose(customer); });
  connect(newCustomer_, &NewCustomerDialog::temporaryPassword, this,
          [this](const QString &password) {
            // The password stays in the snapshot until dismissTemporaryPassword or an identity
            // change clears it.
            shownPassword_ = password;
            emit changed();
          });
}

CustomerCapture::~CustomerCapture() = default;

void CustomerCapture::setIdentity(const QString &tenantId, const QString &userId) {
  // When the pair is the same, nothing is reset, so a repeated call leaves open dialogs and search
  // results untouched.
  if (tenantId == tenantId_ && userId == userId_) return;
  tenantId_ = tenantId;
  userId_ = userId;
  completion_->cancel();
  newCustomer_->close();
  search_->setTenant(tenantId);
  shownPassword_.clear();
  updateCreationContext();
  emit changed();
}

void CustomerCapture::setOperator(const QString &nome, const QString &email) {
  operatorName_ = nome;
  operatorEmail_ = email;
  updateCreationContext();
}

void CustomerCapture::setPageOrigin(const QString &origin) {
  pageOrigin_ = origin;
  updateCreationContext();
}

void CustomerCapture::updateCreationContext() {
  // With a blank name and the e-mail "a@b" the operator is named "a@b"; with both empty the name
  // is "Operador".
  QString name = operatorName_.trimmed();
  if (name.isEmpty()) name = operatorEmail_;
  if (name.isEmpty()) name = QStringLiteral("Operador");
  newCustomer_->setContext(CreationContext{tenantId_, userId_, name, pageOrigin_});
}

void CustomerCapture::setSearchText(const QString &text) {
  services_.screen.setCustomerSearch(text);
  search_->setText(text);
}

bool CustomerCapture::selectFromSearch(const QString &id) {
  const auto customer = search_->result(id);
  if (!customer) return false;
  choose(*customer);
  return true;
}

// The choice from the search, the duplicate finder or the creation: the sale's customer, with the
// search text, its results and the cached list emptied and the new-customer dialog closed.
void CustomerCapture::choose(const QJsonObject &customer) {
  completion_->cancel();
  search_->clearResults();
  newCustomer_->close();
  services_.screen.selectCustomer(customer);
}

void CustomerCapture::clearCustomer() {
  completion_->cancel();
  services_.screen.clearCustomer();
}

QCoro::Task<bool> CustomerCapture::ensureLinkData() {
  const auto customer = services_.screen.draft().cliente;
  if (!customer) co_return false;
  const QStringList missing = missingLinkData(*customer);
  if (missing.isEmpty()) co_return true;
  // The guard lets the coroutine notice that this object was destroyed while the dialog waited,
  // and it is checked before any member is touched again.
  QPointer<CustomerCapture> self(this);
  const auto completed = co_await completion_->ask(*customer, missing);
  if (!self || !completed) co_return false;
  // The sale's customer may have been changed while the dialog was open.
  const auto current = services_.screen.draft().cliente;
  if (!current || current->value("id") != completed->value("id")) co_return false;
  // The saved record now differs from what the search cached, so the cached list is dropped before
  // the sale takes the completed record.
  search_->dropCachedList();
  services_.screen.selectCustomer(*completed, false);
  co_return true;
}

void CustomerCapture::dismissTemporaryPassword() {
  if (shownPassword_.isEmpty()) return;
  shownPassword_.clear();
  emit changed();
}

QStringList CustomerCapture::temporaryPasswords() const {
  return newCustomer_->temporaryPasswords();
}

QJsonObject CustomerCapture::snapshot() const {
  return QJsonObject{{"busca", search_->snapshot()},
                     {"novo", newCustomer_->snapshot()},
                     {"completar", completion_->snapshot()},
                     {"senhaTemporaria", shownPassword_.isEmpty()
                                             ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(QJsonObject{{"texto", shownPassword_}})}};
}

}  // namespace velatto::sales
