/*
 * Turns the login form and a signed-in visit into an answer for the page. submit signs in through
 * StaffLogin and maps any failure to one shown message, and both submit and visit pick the next
 * page from the accepted redirect and the staff role; visit keeps a time stamp in session storage.
 */
#include "app/shell/login_page.h"

#include "app/session/auth_messages.h"
#include "app/session/login_destination.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace velatto::shell {

LoginPage::LoginPage(session::StaffLogin &login, backend::Logger &logger,
                     platform::Notifier &notifier, platform::KeyValueStorage &sessionStorage,
                     platform::Clock &clock)
    : login_(login),
      logger_(logger),
      notifier_(notifier),
      sessionStorage_(sessionStorage),
      clock_(clock) {}

std::optional<QString> LoginPage::destination(const QString &redirect) const {
  // Master is checked first, so a login reporting both admin kinds is routed as Master; neither
  // gives None.
  session::StaffRole role = session::StaffRole::None;
  if (login_.isAdminMaster()) {
    role = session::StaffRole::Master;
  } else if (login_.isAdminTenant()) {
    role = session::StaffRole::Tenant;
  }
  return session::loginDestination(session::acceptedRedirect(redirect), role);
}

QCoro::Task<LoginAnswer> LoginPage::submit(QString email, QString password, QString redirect) {
  // The email is judged after trimming but the password as given, so a password of only spaces
  // passes this check.
  if (email.trimmed().isEmpty() || password.isEmpty()) {
    co_return LoginAnswer{u"Preencha email e senha."_s, std::nullopt};
  }
  auto *login = &login_;
  const auto result = co_await login->signIn(email.trimmed(), std::move(password));
  if (!result) {
    QString message = result.error().message;
    if (message.trimmed().isEmpty()) message = u"Falha no login (erro de rede)"_s;
    const QString translated = session::translateAuthMessage(message, u"Erro ao fazer login"_s);
    const QString lower = translated.toLower();
    // An empty failure text first falls back to the network message; after translation, any text
    // mentioning credentials, password or invalid, in any case, is replaced by the one generic
    // wrong-credentials message.
    const bool credentials = lower.contains(u"credenciais"_s) || lower.contains(u"senha"_s) ||
                             lower.contains(u"invalid"_s);
    const QString shown =
        credentials ? u"Email ou senha incorretos. Se esqueceu, use 'Esqueci minha senha'."_s
                    : translated;
    // Refusals the session rules call expected are not reported; others are logged with the
    // untranslated message, not the shown one.
    if (!session::isExpectedLoginRefusal(shown)) {
      logger_.captureError(
          backend::ErrorValue(message),
          backend::CaptureOptions{
              u"auth"_s, u"login"_s, QJsonObject{{u"flow"_s, u"master_login"_s}}, {}});
    }
    co_return LoginAnswer{shown, std::nullopt};
  }
  notifier_.toast(platform::ToastKind::Success, u"Login realizado com sucesso!"_s);
  co_return LoginAnswer{QString(), destination(redirect)};
}

std::optional<QString> LoginPage::visit(const QString &redirect) {
  if (!login_.isAuthenticated()) return std::nullopt;
  const qint64 now = clock_.nowMs();
  const qint64 last = sessionStorage_.getItem(kReturnKey).value_or(QString()).toLongLong();
  // An empty or unreadable stamp reads as 0 and never blocks; e.g. a stamp at 100000 ms with now
  // at 110000 ms is 10000 ms old, under the 15000 ms window, so no destination.
  if (last > 0 && now - last < kAutoRedirectWindowMs) return std::nullopt;
  const auto target = destination(redirect);
  // The stamp is written only when a destination exists, so a visit with nowhere to go does not
  // open the window.
  if (target) sessionStorage_.setItem(kReturnKey, QString::number(now));
  return target;
}

}  // namespace velatto::shell
