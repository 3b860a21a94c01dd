#pragma once

#include "app/sales/access/sales_backend.h"
#include "app/sales/checkout/reason_field.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

namespace velatto::sales {

// The tenants' reason lists per module, read once and kept for the life of the window. A failed
// read is not kept: the field then takes free text without a minimum.
class ReasonLists : public QObject {
  Q_OBJECT

 public:
  explicit ReasonLists(SalesBackend backend, QObject *parent = nullptr)
      : QObject(parent), backend_(backend) {}

  QCoro::Task<ReasonList> load(QString tenantId, QString module);

 private:
  SalesBackend backend_;
  QHash<QString, ReasonList> cache_;  // "tenant|module"
};

}  // namespace velatto::sales
