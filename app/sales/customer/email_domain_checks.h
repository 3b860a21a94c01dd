#pragma once

#include "app/sales/access/sales_backend.h"

#include <QHash>
#include <QObject>

#include <optional>

namespace velatto::sales {

// Asks `validar-email-dominio` whether a domain receives mail; answers are kept per domain for
// the life of the window, failures are not answers.
class EmailDomainChecks : public QObject {
  Q_OBJECT

 public:
  explicit EmailDomainChecks(SalesBackend backend, QObject *parent = nullptr)
      : QObject(parent), backend_(backend) {}

  QCoro::Task<std::optional<bool>> receivesMail(QString domain);

 private:
  SalesBackend backend_;
  QHash<QString, bool> answers_;
};

}  // namespace velatto::sales
