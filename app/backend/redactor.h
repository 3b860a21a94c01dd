#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velatto::backend {

// Removes secrets from everything that leaves the process as text: console lines, audit entries
// and error reports. It recognises JWTs and bearer credentials by shape, the values of fields whose
// names say they are secret, and the live secrets its sources name (the stored tokens, a password
// while it is in use), which may have no recognisable shape.
class Redactor {
 public:
  static inline const QString kMask = QStringLiteral("[redacted]");

  using SecretSource = std::function<QStringList()>;
  void addSecretSource(SecretSource source) { sources_.push_back(std::move(source)); }

  [[nodiscard]] QString redact(const QString &text) const;
  [[nodiscard]] QJsonValue redact(const QJsonValue &value) const;

  // Field names whose values are always masked (compared without case).
  [[nodiscard]] static bool isSecretField(const QString &name);

 private:
  [[nodiscard]] QStringList liveSecrets() const;
  [[nodiscard]] QJsonValue redactWith(const QJsonValue &value, const QStringList &secrets) const;
  [[nodiscard]] static QString redactWith(QString text, const QStringList &secrets);

  std::vector<SecretSource> sources_;
};

}  // namespace velatto::backend
