#pragma once

#include "app/backend/logger.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/notifier.h"
#include "app/session/staff_login.h"

namespace velatto::shell {

struct LoginAnswer {
  QString error;                       // shown in the page's error box; empty on success
  std::optional<QString> destination;  // a full page load to this path, or none
};

// What the login page does with a submitted form and with a visitor who is already signed in.
class LoginPage {
 public:
  static inline const QString kReturnKey = QStringLiteral("velatto-login-retorno");
  static constexpr qint64 kAutoRedirectWindowMs = 15'000;

  LoginPage(session::StaffLogin &login, backend::Logger &logger, platform::Notifier &notifier,
            platform::KeyValueStorage &sessionStorage, platform::Clock &clock);

  QCoro::Task<LoginAnswer> submit(QString email, QString password, QString redirect);
  // A signed-in visitor is sent on at most once per 15 seconds.
  std::optional<QString> visit(const QString &redirect);

 private:
  [[nodiscard]] std::optional<QString> destination(const QString &redirect) const;

  session::StaffLogin &login_;
  backend::Logger &logger_;
  platform::Notifier &notifier_;
  platform::KeyValueStorage &sessionStorage_;
  platform::Clock &clock_;
};

}  // namespace velatto::shell
