#pragma once

#include "app/platform/clock.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/catalogue/bar_table.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>

namespace velatto::sales {

// Loads the fluctuation tables: the tenant's active configurations and, per ticket type, the
// prices of calcular_bar_lote_multi for a range of days. Both are kept for two minutes; after a
// price block at finalization the caller drops them so the next read brings the current prices.
// Failures are silent: the affected prices fall back to the stored lot prices.
class FluctuationPrices : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kLifetimeMs = 120'000;

  FluctuationPrices(SalesBackend backend, platform::Clock &clock, QObject *parent = nullptr);

  // The tables of every ticket type with an active configuration of the tenant, for the range.
  QCoro::Task<FluctuationTables> forTenant(QString tenantId, QDate start, QDate end);
  // The tables of the given ticket types for the range (types without rows get an empty table).
  QCoro::Task<QHash<QString, BarTable>> tables(QStringList tipoIngressoIds, QDate start, QDate end);
  // Forgets everything loaded.
  void invalidate();

 private:
  struct CachedTable {
    qint64 loadedAtMs = 0;
    BarTable table;
  };
  struct CachedConfigs {
    qint64 loadedAtMs = 0;
    QList<QJsonObject> rows;
  };

  QCoro::Task<std::optional<QList<QJsonObject>>> activeConfigs(QString tenantId);
  [[nodiscard]] bool fresh(qint64 loadedAtMs) const;

  SalesBackend backend_;
  platform::Clock &clock_;
  QHash<QString, CachedTable> tables_;     // "type|start|end"
  QHash<QString, CachedConfigs> configs_;  // by tenant
  quint64 generation_ = 0;                 // bumped by invalidate(): late answers are not kept
};

}  // namespace velatto::sales
