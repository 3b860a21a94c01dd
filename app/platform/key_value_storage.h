#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velatto::platform {

// Browser-storage semantics: string keys to string values. Failures never throw: a failed read
// gives nothing and a failed write is dropped, as in the page.
class KeyValueStorage {
 public:
  virtual ~KeyValueStorage() = default;
  [[nodiscard]] virtual std::optional<QString> getItem(const QString &key) const = 0;
  virtual void setItem(const QString &key, const QString &value) = 0;
  virtual void removeItem(const QString &key) = 0;
  [[nodiscard]] virtual QStringList keys() const = 0;
};

// Session storage: lives in memory as long as the window.
class MemoryStorage final : public KeyValueStorage {
 public:
  std::optional<QString> getItem(const QString &key) const override;
  void setItem(const QString &key, const QString &value) override;
  void removeItem(const QString &key) override;
  QStringList keys() const override { return items_.keys(); }

 private:
  QHash<QString, QString> items_;
};

// Local storage: one JSON object in a file, rewritten atomically (temp file + rename) with mode
// 0600 because it holds login tokens.
class FileStorage final : public KeyValueStorage {
 public:
  explicit FileStorage(QString filePath);

  std::optional<QString> getItem(const QString &key) const override;
  void setItem(const QString &key, const QString &value) override;
  void removeItem(const QString &key) override;
  QStringList keys() const override { return items_.keys(); }

  [[nodiscard]] const QString &filePath() const { return filePath_; }
  // Default location: <per-user config>/com.velatto.desktop/local-storage.json.
  [[nodiscard]] static QString defaultPath();

 private:
  void load();
  void persist() const;

  QString filePath_;
  QJsonObject items_;
};

}  // namespace velatto::platform
