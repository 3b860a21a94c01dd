#pragma once

#include "app/backend/single_flight.h"
#include "app/lodging/lodging_backend.h"
#include "app/session/modules.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <map>
#include <memory>

namespace velatto::lodging {

// Whether a tenant sells stays: lodging when the module `hospedagem` is enabled and an active
// `hospedagem` type exists; camping when the module `camping` is enabled, an active `camping` type
// exists and those types have an active rate. Answers are kept per tenant for the program's life,
// failures included (a failed count is "not offered"); concurrent questions share one read, and
// reload() forgets the answers so the next question asks again.
class LodgingOffers : public QObject {
  Q_OBJECT

 public:
  LodgingOffers(LodgingBackend backend, session::ModuleLookup &modules, QObject *parent = nullptr);

  QCoro::Task<bool> lodgingOffered(QString tenantId);
  QCoro::Task<bool> campingOffered(QString tenantId);
  void reload();

 private:
  using Flight = backend::SingleFlight<bool>;
  QCoro::Task<bool> ask(QString key, std::function<QCoro::Task<bool>()> read);
  QCoro::Task<bool> readLodging(QString tenantId);
  QCoro::Task<bool> readCamping(QString tenantId);

  LodgingBackend backend_;
  session::ModuleLookup &modules_;
  QHash<QString, bool> answers_;  // "hospedagem:" or "camping:" + tenant id
  std::map<QString, std::shared_ptr<Flight>> flights_;
  quint64 generation_ = 0;  // answers read before a reload are not kept
};

}  // namespace velatto::lodging
