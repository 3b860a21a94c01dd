// velatto-backend publish: puts a package on the update site. The package is copied into
// <updates-dir>/pacotes/, signed with the minisign tool (a secret key with a password asks for it
// on the terminal) and the manifest <updates-dir>/latest.json is written for it.

#include "gateway/cli/backend_commands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

#include <cstdio>

namespace velatto::backend {

namespace {

// Reports a failure on stderr with a "publish:" prefix and yields exit code 1, so each check below
// can return it directly.
int publishFailed(const QString &message) {
  std::fprintf(stderr, "publish: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

// Copies, signs and describes the package in that order. Any step that fails returns 1 and leaves
// in place what the earlier steps wrote.
int runPublish(const CommandLine &line) {
  const QFileInfo source(line.package);
  if (!source.isFile()) return publishFailed(QStringLiteral("no package at ") + line.package);
  const QString packages = line.updatesDir + QStringLiteral("/pacotes");
  if (!QDir().mkpath(packages)) return publishFailed(QStringLiteral("cannot create ") + packages);
  const QString target = packages + u'/' + source.fileName();
  // When --package already names the file inside pacotes, the copy is skipped, since removing
  // target would then delete the source itself. Otherwise the old file is removed first because
  // QFile::copy does not overwrite.
  if (QFileInfo(target).absoluteFilePath() != source.absoluteFilePath()) {
    QFile::remove(target);
    if (!QFile::copy(source.absoluteFilePath(), target))
      return publishFailed(QStringLiteral("cannot copy the package to ") + target);
  }

  const QString signaturePath = target + QStringLiteral(".minisig");
  QProcess minisign;
  minisign.setProcessChannelMode(QProcess::ForwardedChannels);
  minisign.setInputChannelMode(QProcess::ForwardedInputChannel);
  // For minisign, -S signs, -s names the secret key, -m the file, -x where the signature goes, and
  // -t sets the trusted comment, e.g. "velatto 1.2.0 app.deb".
  minisign.start(QStringLiteral("minisign"),
                 {QStringLiteral("-S"), QStringLiteral("-s"), line.secretKey, QStringLiteral("-m"),
                  target, QStringLiteral("-x"), signaturePath, QStringLiteral("-t"),
                  QStringLiteral("velatto %1 %2").arg(line.version, source.fileName())});
  // There is no timeout because minisign may wait on the terminal for the key's password. A crash
  // or a nonzero exit counts as failure.
  if (!minisign.waitForFinished(-1) || minisign.exitStatus() != QProcess::NormalExit ||
      minisign.exitCode() != 0)
    return publishFailed(QStringLiteral("minisign could not sign ") + target);
  QFile signatureFile(signaturePath);
  if (!signatureFile.open(QIODevice::ReadOnly))
    return publishFailed(QStringLiteral("no signature at ") + signaturePath);
  // The whole .minisig file, not just its signature line, goes into the manifest as base64.
  const QByteArray signature = signatureFile.readAll().toBase64();

  // A relative address is read against the manifest's own, so the folder works on any port.
  QString url = QStringLiteral("pacotes/") + source.fileName();
  if (!line.baseUrl.isEmpty()) {
    QString base = line.baseUrl;
    while (base.endsWith(u'/')) base.chop(1);
    url = base + u'/' + url;
  }
  QJsonObject manifest{
      {QStringLiteral("version"), line.version},
      {QStringLiteral("notes"), line.notes},
      {QStringLiteral("pub_date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
      {QStringLiteral("platforms"),
       QJsonObject{{line.target,
                    QJsonObject{{QStringLiteral("url"), url},
                                {QStringLiteral("signature"), QString::fromLatin1(signature)}}}}}};
  if (!line.minima.isEmpty()) manifest.insert(QStringLiteral("minima"), line.minima);
  // QSaveFile writes to a temporary file and replaces latest.json only on commit, so a reader
  // never sees a half-written manifest.
  QSaveFile out(line.updatesDir + QStringLiteral("/latest.json"));
  if (!out.open(QIODevice::WriteOnly)) return publishFailed(out.errorString());
  out.write(QJsonDocument(manifest).toJson(QJsonDocument::Indented));
  if (!out.commit()) return publishFailed(out.errorString());
  std::printf("published %s %s\n", qPrintable(line.version), qPrintable(target));
  return 0;
}

}  // namespace velatto::backend
