#pragma once

#include "app/platform/clock.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/addons/addon_record.h"
#include "app/sales/draft/ticket_groups.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

namespace velatto::sales {

// The add-ons on offer: for each ticket group of the cart that has a day, the add-ons of its
// ticket type on that day (get_adicionais_por_ingresso), and the stand-alone add-ons of the
// selected day. Lists load when their ticket type and day first appear (again after the tenant
// changes); a failed read is reported and lists nothing.
class AddonCatalogue : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
  };

  // One ticket group's list.
  struct TicketList {
    QString tipoIngressoId;
    QString data;
    bool loading = true;
    bool loaded = false;  // read successfully
    QList<Addon> addons;  // highlighted first, then by `ordem`
  };

  explicit AddonCatalogue(Services services, QObject *parent = nullptr);
  ~AddonCatalogue() override;

  // A new tenant forgets every list.
  void setTenant(const QString &tenantId);
  // Keeps the lists of these groups (those with a day), loading the new ones, and forgets the
  // others: a group that comes back is read again.
  void follow(const QList<TicketGroup> &groups);
  void setStandaloneDay(const QString &day);

  [[nodiscard]] const TicketList *ticketList(const QString &groupKey) const;
  [[nodiscard]] const QString &standaloneDay() const { return standaloneDay_; }
  [[nodiscard]] bool standaloneLoading() const { return standaloneLoading_; }
  [[nodiscard]] const QList<Addon> &standalone() const { return standalone_; }

 signals:
  void changed();
  // A ticket group's list arrived (successfully read).
  void ticketListLoaded(const QString &groupKey);
  // The stand-alone list of the selected day arrived.
  void standaloneLoaded();

 private:
  QCoro::Task<> loadTicketList(quint64 tenantGeneration, QString key, QString type, QString day);
  QCoro::Task<> loadStandalone(quint64 generation, QString tenantId, QString day);

  Services services_;
  QString tenantId_;
  quint64 tenantGeneration_ = 0;
  QHash<QString, TicketList> ticketLists_;
  QHash<QString, quint64> ticketLoads_;  // key -> the load whose answer is awaited
  quint64 nextLoad_ = 0;
  QString standaloneDay_;
  bool standaloneLoading_ = false;
  quint64 standaloneGeneration_ = 0;
  QList<Addon> standalone_;
};

}  // namespace velatto::sales
