#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace velatto::platform {

// The page's window events, raised by the core and forwarded to the page by the bridge. Every
// listener sees the event's name and its `detail`.
class WindowEventBus : public QObject {
  Q_OBJECT

 public:
  static inline const QString kTenantChanged = QStringLiteral("tenant-changed");
  static inline const QString kPermissionsChanged = QStringLiteral("permissions-changed");
  static inline const QString kSessionExpired = QStringLiteral("session-expired");

  using QObject::QObject;

  void raise(const QString &name, const QJsonObject &detail = {}) { emit raised(name, detail); }

 signals:
  void raised(const QString &name, const QJsonObject &detail);
};

}  // namespace velatto::platform
