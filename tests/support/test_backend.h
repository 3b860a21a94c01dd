#pragma once

// The local backend a test run shares (the `backend` ctest fixture, see backend_fixture.cmake):
// its address and keys, and SQL through `velatto-backend psql` to arrange or inspect data.

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QString>

#include <expected>

namespace velatto::testing {

struct TestBackend {
  QString url;  // http://127.0.0.1:<port>
  QString anonKey;
  QString serviceKey;  // service_role: bypasses row-level security
  QString sentryDsn;   // http://<public key>@127.0.0.1:<port>/<project>
  QString dataDir;
  QString binary;

  // Reads the file named by VELATTO_TEST_BACKEND_ENV.
  static std::expected<TestBackend, QString> fromEnvironment() {
    const QString path = qEnvironmentVariable("VELATTO_TEST_BACKEND_ENV");
    if (path.isEmpty())
      return std::unexpected(QStringLiteral("VELATTO_TEST_BACKEND_ENV is not set"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      return std::unexpected(
          QStringLiteral("cannot read %1 (is the backend fixture running?)").arg(path));
    }
    QHash<QString, QString> values;
    for (const QByteArray &line : file.readAll().split('\n')) {
      const qsizetype equals = line.indexOf('=');
      if (equals > 0)
        values.insert(QString::fromUtf8(line.left(equals)),
                      QString::fromUtf8(line.mid(equals + 1)));
    }
    TestBackend backend{values.value("VELATTO_BACKEND_URL"),  values.value("VELATTO_ANON_KEY"),
                        values.value("VELATTO_SERVICE_KEY"),  values.value("VELATTO_SENTRY_DSN"),
                        values.value("VELATTO_BACKEND_DATA"), values.value("VELATTO_BACKEND_BIN")};
    if (backend.url.isEmpty() || backend.binary.isEmpty()) {
      return std::unexpected(QStringLiteral("%1 is incomplete").arg(path));
    }
    return backend;
  }

  // Runs SQL as the database owner (row-level security does not apply) and returns psql's
  // unaligned, tuples-only output: one line per row, columns separated by '|'.
  [[nodiscard]] std::expected<QString, QString> sql(const QString &statements) const {
    QProcess psql;
    psql.start(binary, {QStringLiteral("psql"), QStringLiteral("--data-dir"), dataDir,
                        QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                        QStringLiteral("-t"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), statements});
    if (!psql.waitForFinished(60000) || psql.exitStatus() != QProcess::NormalExit ||
        psql.exitCode() != 0) {
      return std::unexpected(QString::fromUtf8(psql.readAllStandardError()).trimmed());
    }
    return QString::fromUtf8(psql.readAllStandardOutput()).trimmed();
  }
};

}  // namespace velatto::testing
