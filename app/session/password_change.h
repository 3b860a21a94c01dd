#pragma once

#include "app/backend/backend_access.h"
#include "app/platform/notifier.h"
#include "app/session/staff_login.h"

#include <QObject>

namespace velatto::session {

// The forced password change: whether the signed-in member must replace a temporary password
// (read once per member) and the change itself through the backend.
class PasswordChange : public QObject {
  Q_OBJECT

 public:
  PasswordChange(backend::BackendAccess &backend, StaffLogin &login, platform::Notifier &notifier,
                 QObject *parent = nullptr);

  [[nodiscard]] bool mustChange() const { return mustChange_; }

  // Reads the flag for the member now signed in (nothing when it is the same member).
  QCoro::Task<> check();
  // Checks the rules, then asks the backend; answers whether the password was changed.
  QCoro::Task<bool> change(QString nova, QString confirmacao);

 signals:
  void changed();

 private:
  void setMustChange(bool must);

  backend::BackendAccess &backend_;
  StaffLogin &login_;
  platform::Notifier &notifier_;
  bool mustChange_ = false;
  QString checkedUserId_;
};

}  // namespace velatto::session
