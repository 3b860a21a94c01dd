#pragma once

#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/customer/email_domain_checks.h"
#include "app/sales/customer/email_field.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <optional>

namespace velatto::sales {

// The completion dialog ("Complete o cadastro do cliente"): before a payment link, the fields of
// the data the customer lacks; saving writes them to the customer's row and hands back the
// completed record. Only the missing items have fields (the whole address block when any part of
// the address is missing).
class CompletionDialog : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Notifier &notifier;
    EmailDomainChecks &domains;
  };

  enum class Refusal { Closed, Busy, Unknown };
  using Outcome = std::expected<void, Refusal>;

  CompletionDialog(Services services, QObject *parent = nullptr);
  ~CompletionDialog() override;

  // Opens for `customer` lacking `missing` (keys of missingLinkData) and waits: the completed
  // record once saved, none when cancelled or closed for another reason. An earlier ask still
  // waiting ends as cancelled.
  QCoro::Task<std::optional<QJsonObject>> ask(QJsonObject customer, QStringList missing);
  // Ends a waiting ask as cancelled ("Cancelar", or the sale's customer changed).
  Outcome cancel();

  Outcome type(const QString &field, const QString &text);
  Outcome typeEmail(const QString &text);
  Outcome typeEmailConfirmation(const QString &text);
  Outcome leaveEmail();
  Outcome acceptEmailSuggestion();
  Outcome dismissEmailSuggestion();
  // "Salvar e continuar": checks the missing items, writes the row. True when saved.
  QCoro::Task<bool> save();

  [[nodiscard]] bool isOpen() const { return open_; }
  [[nodiscard]] const QStringList &missing() const { return missing_; }
  [[nodiscard]] QString value(const QString &field) const { return values_.value(field); }
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();
  void finished(quint64 opening, bool saved);

 private:
  Outcome editable() const;
  [[nodiscard]] bool brazilian() const;
  [[nodiscard]] bool addressShown() const;
  [[nodiscard]] std::optional<QString> problem() const;
  [[nodiscard]] QJsonObject changes() const;
  void finish(bool saved);
  QCoro::Task<> lookUpCep(QString cep, quint64 generation);
  QCoro::Task<> checkEmailDomain(QString domain);

  Services services_;
  bool open_ = false;
  bool saving_ = false;
  QJsonObject customer_;
  QStringList missing_;
  QHash<QString, QString> values_;
  EmailField email_{false};
  bool lookingUpCep_ = false;
  quint64 opening_ = 0;
  quint64 cepGeneration_ = 0;
  std::optional<QJsonObject> completed_;
};

}  // namespace velatto::sales
