#pragma once

#include "app/sales/checkout/reason_field.h"
#include "app/sales/checkout/reason_lists.h"
#include "app/sales/draft/ticket_addition.h"

#include <QCoroTask>
#include <QObject>

namespace velatto::sales {

// "Vender ingresso bloqueado": asks the reason for selling a blocked ticket, with the blocks that
// apply and the tenant's reasons for forced sales. One dialog at a time; asking again answers the
// earlier question with "cancelled".
class ForcedSaleDialog : public QObject {
  Q_OBJECT

 public:
  enum class Refusal { Unknown, InvalidReason };

  explicit ForcedSaleDialog(ReasonLists &lists, QObject *parent = nullptr);
  ~ForcedSaleDialog() override;

  // Opens the dialog for `names` (a ticket name, or several joined with ", ") and waits: the
  // reason when the operator confirms, none when the dialog is cancelled or replaced.
  QCoro::Task<std::optional<QString>> ask(QString tenantId, QString names, SaleBlocks blocks);

  // What the page sends while the dialog is open (`id` names the question being answered).
  std::expected<void, Refusal> choose(const QString &id, const QString &reasonId);
  std::expected<void, Refusal> type(const QString &id, const QString &text);
  std::expected<void, Refusal> confirm(const QString &id);
  std::expected<void, Refusal> cancel(const QString &id);
  // Cancels whatever is open (the operator or the tenant changed).
  void close();

  [[nodiscard]] bool isOpen() const { return !id_.isEmpty(); }
  // The `forcedSale` event: {aberto: false} or the dialog with its texts and reason field.
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();
  void answered(const QString &id, const std::optional<QString> &reason);

 private:
  QCoro::Task<> loadReasons(QString id, QString tenantId);
  void finish(const std::optional<QString> &reason);

  ReasonLists &lists_;
  QString id_;
  quint64 nextId_ = 1;
  QString names_;
  SaleBlocks blocks_;
  ReasonField field_;
};

}  // namespace velatto::sales
