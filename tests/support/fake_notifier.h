/*
 * Stands in for the page notifier in tests. Each toast variant appends a record holding the fields
 * that call supplies, with the others left default. confirm records the request and finishes at
 * once with the current answer, which a test can set beforehand.
 */
#pragma once

#include "app/platform/notifier.h"

#include <QList>
#include <QString>

// Records what the core tells the operator and answers confirmations with a preset answer.
class FakeNotifier final : public velatto::platform::Notifier {
 public:
  struct Toast {
    velatto::platform::ToastKind kind;
    QString text;
    QString id;
    std::chrono::milliseconds duration{0};  // 0: the page's usual time
    QString description;
  };

  void toast(velatto::platform::ToastKind kind, const QString &text, const QString &id) override {
    toasts.append(Toast{kind, text, id, {}, {}});
  }
  void toastFor(velatto::platform::ToastKind kind, const QString &text,
                std::chrono::milliseconds duration) override {
    toasts.append(Toast{kind, text, {}, duration, {}});
  }
  void toastDescribed(velatto::platform::ToastKind kind, const QString &text,
                      const QString &description) override {
    toasts.append(Toast{kind, text, {}, {}, description});
  }
  QCoro::Task<bool> confirm(velatto::platform::ConfirmationRequest request) override {
    questions.append(request);
    co_return answer;
  }

  // Texts of the recorded toasts of one kind, in the order they were shown.
  [[nodiscard]] QStringList texts(velatto::platform::ToastKind kind) const {
    QStringList result;
    for (const auto &toast : toasts) {
      if (toast.kind == kind) result.append(toast.text);
    }
    return result;
  }

  bool answer = true;
  QList<Toast> toasts;
  QList<velatto::platform::ConfirmationRequest> questions;
};
