#include "app/sales/screen/discount_commands.h"

#include "app/sales/common/command_arguments.h"
#include "app/sales/common/json_fields.h"

#include <QPointer>

// The discount dialog and the coupons. The page sends the code the operator typed (or the code of
// a listed coupon) and nothing else: the core validates it with the backend and computes every
// figure. The manual amount and the two ways of combining it are sale commands
// (sale.setManualDiscount, sale.setDiscountMode).
//
// clang-format off
// | command             | arguments                                | answer
// |---------------------|------------------------------------------|---------------------------------------
// | discounts.snapshot  | {}                                       | the `discounts` snapshot
// | discounts.open      | {}                                       | {}  (the dialog opened: its lists load)
// | coupon.apply        | {codigo: typed text, lista?: bool}       | {status: "aplicado" | "mantido" | "recusado"}
// | coupon.remove       | {}                                       | {}
// clang-format on
//
// `lista` marks a listed coupon's "Aplicar" (its own success text; the dialog closes on
// "aplicado"). "mantido": the operator kept the non-cumulative promotion. Refusals are announced
// by the core's own notices.
namespace velatto::sales {

namespace {

using platform::CommandRegistry;
using platform::CommandResult;

// Codes are at most 32 characters; a longer text cannot be one.
constexpr qsizetype kMaxCode = 32;

QString statusName(CouponDesk::Outcome outcome) {
  switch (outcome) {
    case CouponDesk::Outcome::Applied:
      return QStringLiteral("aplicado");
    case CouponDesk::Outcome::Kept:
      return QStringLiteral("mantido");
    case CouponDesk::Outcome::Refused:
      break;
  }
  return QStringLiteral("recusado");
}

}  // namespace

void registerDiscountCommands(CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                              SalesCounter &counter) {
  registry.addSync(QStringLiteral("discounts.snapshot"), [&counter](const QJsonObject &) {
    return CommandResult(counter.discountSnapshot());
  });

  registry.addSync(QStringLiteral("discounts.open"), [&counter](const QJsonObject &) {
    counter.offers().reload(counter.screen().tenantId());
    return CommandResult(kDone);
  });

  registry.add(
      QStringLiteral("coupon.apply"),
      [guard = QPointer<SalesCounter>(&counter)](QJsonObject args) -> QCoro::Task<CommandResult> {
        JsonFields fields(args);
        const QString typed = fields.text(QStringLiteral("codigo"));
        const bool listed = fields.flag(QStringLiteral("lista"));
        if (fields.ok() && typed.trimmed().size() > kMaxCode) {
          fields.fail(QStringLiteral("codigo"), QStringLiteral("acima de 32 caracteres"));
        }
        if (!fields.ok()) co_return badArguments(*fields.error());
        if (guard.isNull()) co_return badArguments(QStringLiteral("tela fechada"));
        const auto source = listed ? CouponDesk::Source::Listed : CouponDesk::Source::Typed;
        const auto outcome = co_await guard->coupons().apply(typed, source);
        co_return CommandResult(QJsonObject{{"status", statusName(outcome)}});
      });

  registry.addSync(QStringLiteral("coupon.remove"), [&counter](const QJsonObject &) {
    counter.coupons().remove();
    return CommandResult(kDone);
  });

  snapshots.provide(QStringLiteral("discounts"), [&counter] { return counter.discountSnapshot(); });
  const auto publish = [&snapshots, &counter] {
    snapshots.publish(QStringLiteral("discounts"), counter.discountSnapshot());
  };
  QObject::connect(&counter.screen(), &SaleScreen::changed, &registry, publish);
  QObject::connect(&counter.offers(), &DiscountOffers::changed, &registry, publish);
  QObject::connect(&counter.coupons(), &CouponDesk::changed, &registry, publish);
}

}  // namespace velatto::sales
