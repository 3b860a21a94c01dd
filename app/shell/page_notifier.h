#pragma once

#include "app/platform/command_registry.h"
#include "app/platform/notifier.h"

#include <QHash>

namespace velatto::shell {

// Speaks to the operator through the page: toasts go out as `toast` events and confirmation
// requests as `confirm` events, answered by the page's `dialog.answer` command.
class PageNotifier final : public QObject, public platform::Notifier {
  Q_OBJECT

 public:
  explicit PageNotifier(platform::CommandRegistry &registry, QObject *parent = nullptr);
  ~PageNotifier() override;

  void toast(platform::ToastKind kind, const QString &text, const QString &id = {}) override;
  void toastFor(platform::ToastKind kind, const QString &text,
                std::chrono::milliseconds duration) override;
  void toastDescribed(platform::ToastKind kind, const QString &text,
                      const QString &description) override;
  QCoro::Task<bool> confirm(platform::ConfirmationRequest request) override;

  // Settles a pending request; unknown ids are ignored.
  bool answer(const QString &id, bool confirmed);
  [[nodiscard]] int pendingConfirmations() const { return static_cast<int>(pending_.size()); }

 signals:
  void answered(const QString &id, bool confirmed);

 private:
  platform::CommandRegistry &registry_;
  QHash<QString, bool> pending_;
  quint64 nextId_ = 1;
};

QString toastKindName(platform::ToastKind kind);

}  // namespace velatto::shell
