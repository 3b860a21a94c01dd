#include "app/session/tenancy_commands.h"

#include "app/session/permission_catalogue.h"

#include <QJsonArray>

// What the page asks about the member's rights and the park's branding.
//
// clang-format off
// | command            | arguments         | answer
// |--------------------|-------------------|-----------------------------------------------------
// | permissions.state  | {}                | the `permissions` snapshot (with salesAccess)
// | permissions.names  | {chaves: [key]}   | {nome: the keys' names joined for a notice}
// | page.visible       | {}                | null (the page came back into view)
// | branding.state     | {path?}           | the `branding` snapshot for that path (the page's by default)
// clang-format on
namespace velatto::session {

namespace {

using platform::CommandResult;
using platform::invalidArgument;

}  // namespace

QJsonObject permissionsSnapshot(const Permissions &permissions, const QString &areaKey) {
  QJsonObject snapshot = permissions.snapshot();
  // The area opens only with its key; the page shows the restricted notice otherwise.
  snapshot.insert("salesAccess",
                  QJsonObject{{"allowed", permissions.hasPermission(areaKey)},
                              {"restrictedName", PermissionCatalogue::instance().nameOf(areaKey)},
                              {"keys", QJsonArray{areaKey}}});
  return snapshot;
}

void registerTenancyCommands(platform::CommandRegistry &registry, Permissions &permissions,
                             Branding &branding, const platform::PageState &page,
                             const QString &areaKey) {
  registry.addSync(QStringLiteral("permissions.state"), [&, areaKey](const QJsonObject &) {
    return CommandResult(permissionsSnapshot(permissions, areaKey));
  });

  registry.addSync(QStringLiteral("page.visible"), [&](const QJsonObject &) {
    permissions.pageBecameVisible();
    return CommandResult(QJsonValue());
  });

  registry.addSync(QStringLiteral("permissions.names"), [](const QJsonObject &args) {
    QStringList keys;
    for (const auto &key : args.value(QLatin1String("chaves")).toArray()) {
      if (!key.isString()) {
        return CommandResult(std::unexpected(
            invalidArgument(QStringLiteral("chaves deve ser uma lista de textos"))));
      }
      keys << key.toString();
    }
    return CommandResult(QJsonObject{{"nome", PermissionCatalogue::instance().namesOf(keys)}});
  });

  registry.addSync(QStringLiteral("branding.state"), [&](const QJsonObject &args) {
    const auto path = args.value(QLatin1String("path"));
    if (!path.isUndefined() && !path.isNull() && !path.isString()) {
      return CommandResult(std::unexpected(invalidArgument(QStringLiteral("path deve ser texto"))));
    }
    const QString asked = path.toString();
    return CommandResult(branding.snapshot(asked.isEmpty() ? page.path() : asked));
  });

  QObject::connect(
      &permissions, &Permissions::changed, &registry, [&registry, &permissions, areaKey] {
        registry.publish(QStringLiteral("permissions"), permissionsSnapshot(permissions, areaKey));
      });
}

}  // namespace velatto::session
