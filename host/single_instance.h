#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

namespace velatto::host {

// One running copy per user. The first process holds a lock file (the "mutex") and listens on a
// local socket, both named from the application identifier in the user's runtime folder; a later
// process sends its working directory and arguments in one message and leaves.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role { Primary, Secondary, Failed };

  explicit SingleInstance(QObject *parent = nullptr);
  ~SingleInstance() override;

  Role claim(const QString &workingDirectory, const QStringList &arguments);

 signals:
  void secondInstance(const QString &workingDirectory, const QStringList &arguments);

 private:
  bool forward(const QString &workingDirectory, const QStringList &arguments);
  void readMessage();

  QString lockPath_;
  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace velatto::host
