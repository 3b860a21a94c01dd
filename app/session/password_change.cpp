/*
 * Tracks whether the signed-in member must replace a temporary password, and performs the change.
 * check() reads the admin_profiles flag once per member id and ignores answers for a member no
 * longer current; change() validates locally, posts to the edge function and clears the flag on
 * success.
 */
#include "app/session/password_change.h"

#include "app/session/password_rules.h"

#include <QPointer>

namespace velatto::session {

using platform::ToastKind;

PasswordChange::PasswordChange(backend::BackendAccess &backend, StaffLogin &login,
                               platform::Notifier &notifier, QObject *parent)
    : QObject(parent), backend_(backend), login_(login), notifier_(notifier) {}

void PasswordChange::setMustChange(bool must) {
  if (must == mustChange_) return;
  mustChange_ = must;
  emit changed();
}

QCoro::Task<> PasswordChange::check() {
  QPointer<PasswordChange> self(this);
  const QString userId =
      login_.isAuthenticated() ? login_.user().value(QLatin1String("id")).toString() : QString();
  // The same member, including two checks while signed out (both ids empty), means no read.
  if (userId == checkedUserId_) co_return;
  checkedUserId_ = userId;
  // Cleared before the read so a previous member's flag never shows for the new one.
  setMustChange(false);
  if (userId.isEmpty()) co_return;
  auto query = backend::TableQuery::from(QStringLiteral("admin_profiles"));
  query.select(QStringLiteral("deve_trocar_senha"))
      .eq(QStringLiteral("user_id"), userId)
      .atMostOne();
  const auto row = co_await backend_.staffClient().maybeOne(query);
  // A reply for a member replaced by a newer check is dropped.
  if (!self || checkedUserId_ != userId) co_return;
  // A failed read leaves the dialog closed.
  setMustChange(row && *row && (*row)->value(QLatin1String("deve_trocar_senha")).toBool());
}

QCoro::Task<bool> PasswordChange::change(QString nova, QString confirmacao) {
  // Invalid input gets a toast and no request.
  if (!passwordChecklist(nova, confirmacao).allMet()) {
    notifier_.toast(ToastKind::Error, QStringLiteral("Preencha corretamente todos os campos"));
    co_return false;
  }
  QPointer<PasswordChange> self(this);
  const QJsonObject body{{"novaSenha", nova}, {"confirmarSenha", confirmacao}};
  const auto result =
      co_await backend_.edgeFunctions().post(QStringLiteral("auth-force-change-password"), body);
  if (!self) co_return false;
  // Success needs both a working call and "success": true in the body.
  const bool success =
      result.ok() && result.data.toObject().value(QLatin1String("success")).toBool();
  if (!success) {
    // The body's "error" when the call itself worked, otherwise the transport error, with a fixed
    // fallback when both are empty.
    QString text = result.ok() ? result.data.toObject().value(QLatin1String("error")).toString()
                               : result.errorText();
    if (text.isEmpty()) text = QStringLiteral("Erro ao alterar senha");
    notifier_.toast(ToastKind::Error, text);
    co_return false;
  }
  notifier_.toast(ToastKind::Success, QStringLiteral("Senha alterada com sucesso!"));
  setMustChange(false);
  co_return true;
}

}  // namespace velatto::session
