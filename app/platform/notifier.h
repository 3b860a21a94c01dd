#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace velatto::platform {

enum class ToastKind { Success, Error, Warning, Info, Loading };

struct ConfirmationRequest {
  QString title;
  QString description;
  QString confirmLabel;  // empty: the dialog's default
  QString cancelLabel;   // empty: the dialog's default
  bool destructive = false;
};

// How the core speaks to the operator: short notices and the confirmation dialog. The bridge
// implements it for the page; tests use a recording fake.
class Notifier {
 public:
  virtual ~Notifier() = default;

  // A toast; a non-empty id lets a later toast of the same id replace it (loading -> result).
  virtual void toast(ToastKind kind, const QString &text, const QString &id = {}) = 0;
  // A toast that stays for `duration` instead of the page's usual time.
  virtual void toastFor(ToastKind kind, const QString &text, std::chrono::milliseconds duration) {
    (void)duration;
    toast(kind, text);
  }
  // A toast with a second, smaller line under its text.
  virtual void toastDescribed(ToastKind kind, const QString &text, const QString &description) {
    toast(kind, description.isEmpty() ? text : text + QStringLiteral(" — ") + description);
  }
  // Asks the operator; answers false when dismissed.
  virtual QCoro::Task<bool> confirm(ConfirmationRequest request) = 0;
};

}  // namespace velatto::platform
