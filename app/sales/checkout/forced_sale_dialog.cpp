/*
 * Runs one forced-sale question at a time, each with a fresh id from a counter, and hands the
 * answer to the waiting ask coroutine through the answered signal. ask closes any open question
 * first, publishes the new state and starts loading the tenant's reasons in the background. It
 * then waits on answered until its own id comes back. Each page command carries the id it answers
 * and is refused unless that matches the open id. finish clears the id and resets the field before
 * emitting answered, so isOpen is already false when the waiting ask resumes.
 */
#include "app/sales/checkout/forced_sale_dialog.h"

#include <QCoroSignal>
#include <QPointer>

namespace velatto::sales {

ForcedSaleDialog::ForcedSaleDialog(ReasonLists &lists, QObject *parent)
    : QObject(parent), lists_(lists) {}

ForcedSaleDialog::~ForcedSaleDialog() {
  // Anyone still waiting hears "cancelled".
  close();
}

QCoro::Task<std::optional<QString>> ForcedSaleDialog::ask(QString tenantId, QString names,
                                                          SaleBlocks blocks) {
  // Closing emits answered with the earlier id and no reason, which ends the earlier ask's wait
  // with none.
  close();
  // Lets the loop stop when the dialog is gone after an answer that was meant for another
  // question.
  QPointer<ForcedSaleDialog> self(this);
  // Ids run venda-forcada-1, venda-forcada-2 and so on, and the counter never repeats within this
  // object, so a late answer to an old question cannot match the new one.
  const QString id = QStringLiteral("venda-forcada-") + QString::number(nextId_++);
  id_ = id;
  names_ = names;
  blocks_ = blocks;
  field_ = ReasonField(true);
  emit changed();
  // Not awaited: the dialog is shown at once and the reasons fill in when they arrive.
  loadReasons(id, tenantId);
  for (;;) {
    // Answers carrying other ids, such as the one emitted when an earlier question was closed, are
    // skipped and the wait resumes.
    const auto [answeredId, reason] = co_await qCoro(this, &ForcedSaleDialog::answered);
    if (answeredId == id) co_return reason;
    if (!self) co_return std::nullopt;
  }
}

QCoro::Task<> ForcedSaleDialog::loadReasons(QString id, QString tenantId) {
  QPointer<ForcedSaleDialog> self(this);
  const auto list = co_await lists_.load(tenantId, kForcedSaleModule);
  // Drops the list if the dialog died or a newer question opened while it loaded, so an earlier
  // tenant's reasons never reach a newer field.
  if (!self || id != id_) co_return;
  field_.setList(list);
  emit changed();
}

std::expected<void, ForcedSaleDialog::Refusal> ForcedSaleDialog::choose(const QString &id,
                                                                        const QString &reasonId) {
  // The empty check matters because id_ is empty while nothing is open; without it an empty id
  // would match a closed dialog.
  if (id.isEmpty() || id != id_) return std::unexpected(Refusal::Unknown);
  // When the field refuses the reason id, no change is published.
  if (!field_.choose(reasonId)) return std::unexpected(Refusal::InvalidReason);
  emit changed();
  return {};
}

std::expected<void, ForcedSaleDialog::Refusal> ForcedSaleDialog::type(const QString &id,
                                                                      const QString &text) {
  if (id.isEmpty() || id != id_) return std::unexpected(Refusal::Unknown);
  field_.type(text);
  emit changed();
  return {};
}

std::expected<void, ForcedSaleDialog::Refusal> ForcedSaleDialog::confirm(const QString &id) {
  if (id.isEmpty() || id != id_) return std::unexpected(Refusal::Unknown);
  // An invalid field leaves the dialog open so the operator can still choose or type a reason.
  if (!field_.valid()) return std::unexpected(Refusal::InvalidReason);
  finish(field_.value());
  return {};
}

std::expected<void, ForcedSaleDialog::Refusal> ForcedSaleDialog::cancel(const QString &id) {
  if (id.isEmpty() || id != id_) return std::unexpected(Refusal::Unknown);
  // Cancelling answers the waiting ask with none, the same result as closing or replacing the
  // question.
  finish(std::nullopt);
  return {};
}

void ForcedSaleDialog::close() {
  if (isOpen()) finish(std::nullopt);
}

// Copies the id before clearing it, because answered must carry the id of the question being
// closed.
void ForcedSaleDialog::finish(const std::optional<QString> &reason) {
  const QString id = id_;
  id_.clear();
  field_ = ReasonField(true);
  emit changed();
  emit answered(id, reason);
}

QJsonObject ForcedSaleDialog::snapshot() const {
  // A closed dialog publishes only the closed flag, with none of its texts.
  if (!isOpen()) return QJsonObject{{"aberto", false}};
  QJsonObject dialog{
      {"aberto", true},
      {"id", id_},
      {"titulo", QStringLiteral("Vender ingresso bloqueado")},
      {"nome", names_.isEmpty() ? QJsonValue() : QJsonValue(names_)},
      {"texto", names_.isEmpty()
                    ? QStringLiteral("Você está prestes a forçar a venda de um ingresso bloqueado.")
                    : QStringLiteral("Você está prestes a forçar a venda de %1.").arg(names_)},
      {"rotulo", QStringLiteral("Motivo do override *")},
      {"placeholder", QStringLiteral("Descreva o motivo da venda forçada...")},
      {"linhas", 2},
      {"ajuda", QStringLiteral("O motivo fica registrado no histórico do pedido (auditoria).")},
      {"cancelar", QStringLiteral("Cancelar")},
      {"confirmar", QStringLiteral("Confirmar override")},
      {"motivo", field_.snapshot()},
  };
  // Each block adds its own notice, so the dialog can show both, one or neither.
  if (blocks_.estoque) {
    dialog.insert("estoque",
                  QJsonObject{{"titulo", QStringLiteral("Estoque esgotado.")},
                              {"texto", QStringLiteral(" O estoque desta disponibilidade está em "
                                                       "0. Após a venda, ficará negativo "
                                                       "(indicando venda em cima do limite).")}});
  }
  if (blocks_.encerramento) {
    dialog.insert("encerramento",
                  QJsonObject{{"titulo", QStringLiteral("Vendas encerradas por horário.")},
                              {"texto", QStringLiteral(" Já passou do horário limite de venda "
                                                       "configurado pelo temporizador.")}});
  }
  return dialog;
}

}  // namespace velatto::sales
