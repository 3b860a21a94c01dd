#include "app/sales/screen/checkout_commands.h"

#include <QPointer>

// Concluding the sale. The page names nothing but the command: the core takes the sale, the
// payments and the operator's rights from its own state.
//
// clang-format off
// | command            | arguments | answer
// |--------------------|-----------|---------------------------------------------------------
// | checkout.finalize  | {}        | {} once the flow ended (its outcome is told by notices, the
// |                    |           | `sale` snapshot's processing flag and the `postSale` snapshot)
// clang-format on
namespace velatto::sales {

namespace {

using platform::CommandRegistry;
using platform::CommandResult;

}  // namespace

void registerCheckoutCommands(CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                              SalesCounter &counter) {
  (void)snapshots;
  registry.add(
      QStringLiteral("checkout.finalize"),
      [guard = QPointer<SalesCounter>(&counter)](QJsonObject) -> QCoro::Task<CommandResult> {
        if (!guard.isNull()) co_await guard->finalization().finalize();
        co_return CommandResult(QJsonObject{});
      });
}

}  // namespace velatto::sales
