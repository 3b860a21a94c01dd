/*
 * Decides whether this process is the first running copy. claim takes a lock file and then listens
 * on a local socket; when the lock is held, forward sends the working directory and arguments as
 * one JSON line to the owner. The owner's readMessage turns each line into a secondInstance
 * signal. Both paths are derived in the constructor from the runtime folder and the build
 * identifier.
 */
#include "host/single_instance.h"

#include "velatto_build_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace velatto::host {

namespace {
QString runtimeFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // Without a runtime location the temporary folder is used, so both paths still resolve.
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder;
}
}  // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {
  const QString base = runtimeFolder() + u'/' + QString::fromUtf8(build::kIdentifier);
  lockPath_ = base + QStringLiteral("-sim");
  socketPath_ = base + QStringLiteral("-sic");
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::readMessage);
}

SingleInstance::~SingleInstance() {
  server_.close();
}

SingleInstance::Role SingleInstance::claim(const QString &workingDirectory,
                                           const QStringList &arguments) {
  lock_ = std::make_unique<QLockFile>(lockPath_);
  lock_->setStaleLockTime(0);  // only a dead owner makes the lock stale
  if (!lock_->tryLock(0)) {
    // Only LockFailedError means another process holds the lock; any other error counts as
    // failure.
    if (lock_->error() != QLockFile::LockFailedError) return Role::Failed;
    return forward(workingDirectory, arguments) ? Role::Secondary : Role::Failed;
  }
  QLocalServer::removeServer(socketPath_);  // left behind by a crashed owner
  // UserAccessOption restricts the socket to the same user.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(socketPath_) ? Role::Primary : Role::Failed;
}

bool SingleInstance::forward(const QString &workingDirectory, const QStringList &arguments) {
  const QByteArray message =
      QJsonDocument(QJsonObject{{QStringLiteral("cwd"), workingDirectory},
                                {QStringLiteral("args"), QJsonArray::fromStringList(arguments)}})
          .toJson(QJsonDocument::Compact) +
      '\n';
  // The owner may still be starting its server: keep trying for a few seconds.
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < 5000) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // Each attempt waits up to 500 ms for the connection, then 100 ms before retrying, until 5 s
    // have passed.
    if (socket.waitForConnected(500)) {
      socket.write(message);
      const bool sent = socket.waitForBytesWritten(2000);
      socket.disconnectFromServer();
      return sent;
    }
    QThread::msleep(100);
  }
  return false;
}

void SingleInstance::readMessage() {
  while (QLocalSocket *socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A partial line waits for more data; each readyRead handles at most one complete line.
      if (!socket->canReadLine()) return;
      // Text that is not a JSON object gives an empty object, hence an empty directory and
      // argument list.
      const auto message = QJsonDocument::fromJson(socket->readLine()).object();
      QStringList arguments;
      for (const auto &value : message.value(QStringLiteral("args")).toArray()) {
        arguments << value.toString();
      }
      emit secondInstance(message.value(QStringLiteral("cwd")).toString(), arguments);
    });
  }
}

}  // namespace velatto::host
