#include "app/sales/screen/post_sale_commands.h"

#include "app/sales/common/command_arguments.h"

#include <QPointer>

// The view that replaces the sales screen once a sale is finished. The page sends no data: every
// figure, code and text comes from the result the core kept.
//
// clang-format off
// | command                 | arguments | answer
// |-------------------------|-----------|---------------------------------------------------------
// | postSale.snapshot       | {}        | the `postSale` snapshot (null while hidden)
// | postSale.voucher        | {}        | {}  ("Baixar Comprovante": the file is saved among the
// |                         |           |      downloads; the outcome is a notice)
// | postSale.checkinAsk     | {}        | {}  (opens the check-in confirmation)
// | postSale.checkinCancel  | {}        | {}  (closes it; refused while the check-in runs)
// | postSale.checkinConfirm | {}        | {}  (runs it: closes on success, stays open on failure)
// | postSale.newSale        | {}        | {}  ("Nova venda": the view closes, a new sale starts)
// clang-format on
//
// Error code "recusado": no view showing, a voucher already being made, the check-in not offered
// (also when confirming: the operator lost the permission meanwhile), or no dialog to answer.
namespace velatto::sales {

namespace {

using platform::CommandError;
using platform::CommandRegistry;
using platform::CommandResult;

CommandResult refused() {
  return std::unexpected(
      CommandError{QStringLiteral("recusado"), QStringLiteral("Ação indisponível agora.")});
}

CommandResult done(bool applied) {
  return applied ? CommandResult(kDone) : refused();
}

}  // namespace

void registerPostSaleCommands(CommandRegistry &registry, PostSaleView &view) {
  registry.addSync(QStringLiteral("postSale.snapshot"),
                   [&view](const QJsonObject &) { return CommandResult(view.snapshot()); });

  registry.add(QStringLiteral("postSale.voucher"),
               [guard = QPointer<PostSaleView>(&view)](QJsonObject) -> QCoro::Task<CommandResult> {
                 PostSaleView *target = guard.data();
                 if (target == nullptr || !target->visible() || target->voucherRunning())
                   co_return refused();
                 co_await target->voucher();
                 co_return CommandResult(kDone);
               });

  registry.addSync(QStringLiteral("postSale.checkinAsk"),
                   [&view](const QJsonObject &) { return done(view.askCheckin()); });
  registry.addSync(QStringLiteral("postSale.checkinCancel"),
                   [&view](const QJsonObject &) { return done(view.cancelCheckin()); });

  registry.add(QStringLiteral("postSale.checkinConfirm"),
               [guard = QPointer<PostSaleView>(&view)](QJsonObject) -> QCoro::Task<CommandResult> {
                 PostSaleView *target = guard.data();
                 if (target == nullptr) co_return refused();
                 if (!target->checkinDialogOpen() || target->checkinRunning()) co_return refused();
                 // Without the permission (or with the check-in made) the dialog just closes.
                 const bool offered = target->checkinOffered();
                 co_await target->confirmCheckin();
                 co_return done(offered);
               });

  registry.addSync(QStringLiteral("postSale.newSale"), [&view](const QJsonObject &) {
    if (!view.visible()) return refused();
    view.newSale();
    return CommandResult(kDone);
  });

  QObject::connect(&view, &PostSaleView::changed, &registry, [&registry, &view] {
    registry.publish(QStringLiteral("postSale"), view.snapshot());
  });
}

}  // namespace velatto::sales
