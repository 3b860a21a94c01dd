#include "app/session/maintenance_commands.h"

#include <QPointer>

// The maintenance page's commands.
//
// clang-format off
// | command                     | arguments | answer
// |-----------------------------|-----------|------------------------------------------------------
// | maintenance.state           | {}        | the `maintenance` snapshot
// | maintenance.submitPassword  | {senha}   | {granted, ...}; a granted bypass sends `reload` a second later
// clang-format on
namespace velatto::session {

namespace {

using platform::CommandResult;
using platform::invalidArgument;

}  // namespace

QJsonObject maintenanceSnapshot(const TenantState &tenant, const Maintenance &maintenance,
                                const Branding &branding) {
  const auto gate = maintenanceGate(tenant.tenant(), maintenance.loading(), maintenance.status(),
                                    maintenance.hasBypass());
  QJsonObject snapshot = gate.toJson();
  snapshot.insert("logo", branding.config().value(QLatin1String("logo_url")));
  snapshot.insert("contacts", contactLinks(branding.config()));
  return snapshot;
}

void registerMaintenanceCommands(platform::CommandRegistry &registry, MaintenancePorts ports) {
  registry.addSync(QStringLiteral("maintenance.state"), [ports](const QJsonObject &) {
    return CommandResult(maintenanceSnapshot(ports.tenant, ports.maintenance, ports.branding));
  });

  registry.add(
      QStringLiteral("maintenance.submitPassword"),
      [ports, &registry](QJsonObject args) -> QCoro::Task<CommandResult> {
        const auto value = args.value(QLatin1String("senha"));
        if (!value.isUndefined() && !value.isNull() && !value.isString()) {
          co_return std::unexpected(invalidArgument(QStringLiteral("senha deve ser texto")));
        }
        QPointer<Maintenance> alive(&ports.maintenance);
        const auto outcome = co_await ports.maintenance.submitPassword(value.toString());
        if (!alive) co_return QJsonValue();
        if (!outcome.ignored) ports.notifier.toast(outcome.kind, outcome.text);
        if (outcome.granted) {
          // The page reloads a moment later, so the operator can read the notice; the answer goes
          // first, so the page that asked is the one that hears it.
          [](platform::CommandRegistry &events, platform::Clock &clock,
             QPointer<Maintenance> stillThere) -> QCoro::Task<> {
            co_await clock.sleep(PasswordOutcome::kReloadDelay);
            if (stillThere) events.publish(QStringLiteral("reload"), QJsonObject());
          }(registry, ports.clock, alive);
        }
        co_return outcome.toJson();
      });

  const auto publish = [ports, &registry] {
    registry.publish(QStringLiteral("maintenance"),
                     maintenanceSnapshot(ports.tenant, ports.maintenance, ports.branding));
  };
  QObject::connect(&ports.branding, &Branding::changed, &registry, publish);
  QObject::connect(&ports.maintenance, &Maintenance::changed, &registry, publish);
  QObject::connect(&ports.tenant, &TenantState::changed, &registry, publish);
}

}  // namespace velatto::session
