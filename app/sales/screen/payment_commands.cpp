#include "app/sales/screen/payment_commands.h"

#include "app/sales/common/command_arguments.h"
#include "app/sales/common/json_fields.h"

#include <QPointer>

// Taking the money: the registration dialog, the terminal chooser and wait, the payment list and
// the summary panel's courtesy reason. Amounts are typed text: the core reads them to the cent.
//
// clang-format off
// | command                  | arguments                      | answer
// |--------------------------|--------------------------------|--------------------------------------
// | payments.snapshot        | {}                             | the `payment` snapshot
// | payments.open            | {modo: manual | terminal}      | {aberto: bool} (refusals are notices)
// | payments.close           | {}                             | {}
// | payments.amount          | {texto}                        | {}  (digits and commas are kept)
// | payments.amountLeft      | {}                             | {}  (the field is formatted again)
// | payments.payAll          | {}                             | {}
// | payments.split           | {n: 2..}                       | {}
// | payments.divisor         | {texto}                        | {}
// | payments.instalments     | {n: 1..12}                     | {}  (credit card only)
// | payments.code            | {texto}                        | {}
// | payments.payer           | {texto}                        | {}
// | payments.confirm         | {}                             | {}  (registers, or starts the terminal charge)
// | payments.chooseTerminal  | {posId}                        | {}
// | payments.confirmTerminal | {}                             | {}
// | payments.cancelChooser   | {}                             | {}
// | payments.closeWait       | {}                             | {}  (only when no charge runs)
// | payments.remove          | {id}                           | {removido: bool} (asks for terminal charges)
// | payments.recheck         | {id}                           | {}  (a charge without confirmation)
// | charge.snapshot          | {}                             | the `charge` snapshot
// | charge.courtesyReason    | {motivoId: id | null}          | {}
// | charge.courtesyText      | {texto}                        | {}
// clang-format on
//
// Error codes: "argumento_invalido", "recusado" (the action does not apply now: no dialog open,
// an amount the dialog does not accept, a terminal that is not active).
namespace velatto::sales {

namespace {

using platform::CommandError;
using platform::CommandRegistry;
using platform::CommandResult;

CommandResult done(bool applied) {
  if (applied) return kDone;
  return std::unexpected(
      CommandError{QStringLiteral("recusado"), QStringLiteral("Ação indisponível agora.")});
}

// Commands that only pass one text on.
void addTextCommand(CommandRegistry &registry, const QString &name,
                    std::function<void(const QString &)> apply) {
  registry.addSync(name, [apply](const QJsonObject &args) {
    JsonFields fields(args);
    const QString text = fields.text(QStringLiteral("texto"));
    if (!fields.ok()) return badArguments(*fields.error());
    apply(text);
    return CommandResult(kDone);
  });
}

// Commands without arguments.
void addAction(CommandRegistry &registry, const QString &name, std::function<bool()> act) {
  registry.addSync(name, [act](const QJsonObject &) { return done(act()); });
}

void addDialogCommands(CommandRegistry &registry, PaymentDesk &desk) {
  registry.addSync(QStringLiteral("payments.snapshot"),
                   [&desk](const QJsonObject &) { return CommandResult(desk.snapshot()); });
  registry.addSync(QStringLiteral("payments.open"), [&desk](const QJsonObject &args) {
    const QString mode = args.value(QStringLiteral("modo")).toString();
    if (mode != u"manual" && mode != u"terminal")
      return badArguments(QStringLiteral("modo: deve ser manual ou terminal"));
    const bool opened =
        desk.open(mode == u"terminal" ? PaymentDesk::Mode::Terminal : PaymentDesk::Mode::Manual);
    return CommandResult(QJsonObject{{"aberto", opened}});
  });
  addAction(registry, QStringLiteral("payments.close"), [&desk] {
    desk.close();
    return true;
  });
  addTextCommand(registry, QStringLiteral("payments.amount"),
                 [&desk](const QString &text) { desk.typeAmount(text); });
  addAction(registry, QStringLiteral("payments.amountLeft"), [&desk] {
    desk.leaveAmount();
    return true;
  });
  addAction(registry, QStringLiteral("payments.payAll"), [&desk] {
    desk.payAll();
    return true;
  });
  registry.addSync(QStringLiteral("payments.split"), [&desk](const QJsonObject &args) {
    JsonFields fields(args);
    const int n = fields.integer(QStringLiteral("n"));
    if (fields.ok() && (n < 2 || n > 999))
      fields.fail(QStringLiteral("n"), QStringLiteral("de 2 a 999"));
    if (!fields.ok()) return badArguments(*fields.error());
    desk.split(n);
    return CommandResult(kDone);
  });
  addTextCommand(registry, QStringLiteral("payments.divisor"),
                 [&desk](const QString &text) { desk.typeDivisor(text); });
  registry.addSync(QStringLiteral("payments.instalments"), [&desk](const QJsonObject &args) {
    JsonFields fields(args);
    const int n = fields.integer(QStringLiteral("n"));
    if (!fields.ok()) return badArguments(*fields.error());
    return done(desk.setInstalments(n));
  });
  addTextCommand(registry, QStringLiteral("payments.code"),
                 [&desk](const QString &text) { desk.typeCode(text); });
  addTextCommand(registry, QStringLiteral("payments.payer"),
                 [&desk](const QString &text) { desk.typePayer(text); });
  addAction(registry, QStringLiteral("payments.confirm"), [&desk] { return desk.confirm(); });
}

void addTerminalCommands(CommandRegistry &registry, PaymentDesk &desk) {
  registry.addSync(QStringLiteral("payments.chooseTerminal"), [&desk](const QJsonObject &args) {
    const auto posId = args.value(QStringLiteral("posId"));
    if (!posId.isString() && !posId.isDouble())
      return badArguments(QStringLiteral("posId: deve ser texto ou número"));
    return done(desk.chooseTerminal(posId));
  });
  addAction(registry, QStringLiteral("payments.confirmTerminal"),
            [&desk] { return desk.confirmTerminal(); });
  addAction(registry, QStringLiteral("payments.cancelChooser"), [&desk] {
    desk.cancelChooser();
    return true;
  });
  addAction(registry, QStringLiteral("payments.closeWait"), [&desk] { return desk.closeWait(); });
  registry.add(
      QStringLiteral("payments.remove"),
      [guard = QPointer<PaymentDesk>(&desk)](QJsonObject args) -> QCoro::Task<CommandResult> {
        JsonFields fields(args);
        const QString id = fields.requiredText(QStringLiteral("id"));
        if (!fields.ok()) co_return badArguments(*fields.error());
        bool removed = false;
        if (guard) removed = co_await guard->remove(id);
        co_return CommandResult(QJsonObject{{"removido", removed}});
      });
  registry.add(
      QStringLiteral("payments.recheck"),
      [guard = QPointer<PaymentDesk>(&desk)](QJsonObject args) -> QCoro::Task<CommandResult> {
        JsonFields fields(args);
        const QString id = fields.requiredText(QStringLiteral("id"));
        if (!fields.ok()) co_return badArguments(*fields.error());
        if (guard) co_await guard->recheck(id);
        co_return CommandResult(kDone);
      });
}

}  // namespace

void registerPaymentCommands(CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                             PaymentDesk &desk, ChargeSummary &summary) {
  addDialogCommands(registry, desk);
  addTerminalCommands(registry, desk);

  registry.addSync(QStringLiteral("charge.snapshot"),
                   [&summary](const QJsonObject &) { return CommandResult(summary.snapshot()); });
  registry.addSync(QStringLiteral("charge.courtesyReason"), [&summary](const QJsonObject &args) {
    JsonFields fields(args);
    const QString id = fields.optionalText(QStringLiteral("motivoId")).value_or(QString());
    if (!fields.ok()) return badArguments(*fields.error());
    return done(summary.chooseCourtesyReason(id));
  });
  addTextCommand(registry, QStringLiteral("charge.courtesyText"),
                 [&summary](const QString &text) { summary.typeCourtesyReason(text); });

  QObject::connect(&desk, &PaymentDesk::changed, &registry, [&registry, &desk] {
    registry.publish(QStringLiteral("payment"), desk.snapshot());
  });
  snapshots.provide(QStringLiteral("charge"), [&summary] { return summary.snapshot(); });
  QObject::connect(&summary, &ChargeSummary::changed, &registry, [&snapshots, &summary] {
    snapshots.publish(QStringLiteral("charge"), summary.snapshot());
  });
}

}  // namespace velatto::sales
