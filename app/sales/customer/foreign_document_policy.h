#pragma once

#include "app/sales/access/sales_backend.h"

#include <QHash>
#include <QObject>

namespace velatto::sales {

// Asks `tenant_aceita_documento_estrangeiro` whether the tenant takes customers without a CPF;
// only a `true` answer is yes. Answers are kept per tenant for the life of the window.
class ForeignDocumentPolicy : public QObject {
  Q_OBJECT

 public:
  explicit ForeignDocumentPolicy(SalesBackend backend, QObject *parent = nullptr)
      : QObject(parent), backend_(backend) {}

  QCoro::Task<bool> accepts(QString tenantId);

 private:
  SalesBackend backend_;
  QHash<QString, bool> answers_;
};

}  // namespace velatto::sales
