/*
 * Connects the session objects to the command registry. Four session.* commands read or act on
 * StaffLogin and PasswordChange. Each changed signal from either object republishes the `session`
 * snapshot, so listeners follow login and password state without asking. The asynchronous commands
 * hold QPointer guards, so a command that arrives after its target is destroyed still answers
 * instead of touching the object.
 */
#include "app/session/session_commands.h"

#include "app/session/password_rules.h"

#include <QPointer>

// The signed-in member's commands. Arguments are read whole before anything runs.
//
// clang-format off
// | command                   | arguments                      | answer
// |---------------------------|--------------------------------|----------------------------------
// | session.state             | {}                             | the `session` snapshot
// | session.signOut           | {}                             | null
// | session.passwordChecklist | {novaSenha, confirmarSenha}    | {length, upper, lower, digit, match, valid}
// | session.changePassword    | {novaSenha, confirmarSenha}    | {success: bool}
// clang-format on
namespace velatto::session {

namespace {

using platform::CommandResult;
using platform::invalidArgument;

// A text argument; absent or null reads as empty, any other type is refused.
std::optional<QString> text(const QJsonObject &args, const char *name) {
  // For example, {} gives "", {"novaSenha": null} gives "", and {"novaSenha": 5} gives nullopt,
  // which callers turn into an invalid-argument error.
  const auto value = args.value(QLatin1String(name));
  if (value.isUndefined() || value.isNull()) return QString();
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

}  // namespace

QJsonObject sessionSnapshot(const StaffLogin &login, const PasswordChange &password) {
  // A default QJsonValue is null, so `profile` is null when nobody is signed in.
  QJsonValue profile;
  if (const auto effective = login.profile()) {
    // Built from the effective profile: while a master impersonates, role and tenantNome are those
    // of the impersonated tenant. An empty name is sent as null.
    profile = QJsonObject{
        {"nome", effective->nome.isEmpty() ? QJsonValue() : QJsonValue(effective->nome)},
        {"email", effective->email},
        {"role", effective->role},
        {"tenantNome", effective->tenant ? QJsonValue(effective->tenant->nome) : QJsonValue()}};
  }
  return QJsonObject{{"loading", login.loading()},
                     {"isAuthenticated", login.isAuthenticated()},
                     {"isAdminMaster", login.isAdminMaster()},
                     {"isAdminTenant", login.isAdminTenant()},
                     {"isImpersonating", login.isImpersonating()},
                     {"profile", profile},
                     {"mustChangePassword", password.mustChange()}};
}

void registerSessionCommands(platform::CommandRegistry &registry, StaffLogin &login,
                             PasswordChange &password) {
  // Captures login and password by reference, so both must outlive the registry's handlers.
  registry.addSync(QStringLiteral("session.state"), [&](const QJsonObject &) -> CommandResult {
    return sessionSnapshot(login, password);
  });

  registry.add(QStringLiteral("session.signOut"),
               [guard = QPointer<StaffLogin>(&login)](QJsonObject) -> QCoro::Task<CommandResult> {
                 // If the login object is already gone, the command does nothing and still answers
                 // null.
                 if (guard) co_await guard->signOut();
                 co_return QJsonValue();
               });

  registry.addSync(QStringLiteral("session.passwordChecklist"),
                   [](const QJsonObject &args) -> CommandResult {
                     const auto nova = text(args, "novaSenha");
                     const auto confirmacao = text(args, "confirmarSenha");
                     // Either argument having the wrong type rejects the call with the same
                     // message; empty strings pass on to the checklist.
                     if (!nova || !confirmacao)
                       return std::unexpected(invalidArgument(QStringLiteral("senha inválida")));
                     return passwordChecklist(*nova, *confirmacao).toJson();
                   });

  registry.add(QStringLiteral("session.changePassword"),
               [guard = QPointer<PasswordChange>(&password)](
                   QJsonObject args) -> QCoro::Task<CommandResult> {
                 const auto nova = text(args, "novaSenha");
                 const auto confirmacao = text(args, "confirmarSenha");
                 if (!nova || !confirmacao)
                   co_return std::unexpected(invalidArgument(QStringLiteral("senha inválida")));
                 bool success = false;
                 // Only the boolean from change() is returned; success stays false when the
                 // password object no longer exists.
                 if (guard) success = co_await guard->change(*nova, *confirmacao);
                 co_return QJsonObject{{"success", success}};
               });

  // The connections use the registry as context object, so Qt disconnects them when the registry
  // is destroyed; the captured login and password references must stay valid until then.
  const auto publish = [&registry, &login, &password] {
    registry.publish(QStringLiteral("session"), sessionSnapshot(login, password));
  };
  QObject::connect(&login, &StaffLogin::changed, &registry, publish);
  QObject::connect(&password, &PasswordChange::changed, &registry, publish);
}

}  // namespace velatto::session
