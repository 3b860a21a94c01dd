#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// A minisign key pair made with the minisign tool for one test, and signatures made with it, in
// the forms the update site publishes (base64 of the whole .pub and .minisig files).
class MinisignFixture {
 public:
  MinisignFixture() {
    run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), path("chave.pub"),
         QStringLiteral("-s"), path("chave.sec")});
  }

  [[nodiscard]] QString publicKeyConfig() const { return read("chave.pub").toBase64(); }

  // The signature of `data`; the legacy form signs the data itself instead of its hash.
  [[nodiscard]] QString sign(const QByteArray &data, bool legacy = false) const {
    QFile file(path("pacote.deb"));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(data);
    file.close();
    QStringList args{QStringLiteral("-S"),   QStringLiteral("-s"), path("chave.sec"),
                     QStringLiteral("-m"),   path("pacote.deb"),   QStringLiteral("-x"),
                     path("pacote.minisig"), QStringLiteral("-t"), QStringLiteral("velatto 0.2.0")};
    if (legacy) args << QStringLiteral("-l");
    run(args);
    return read("pacote.minisig").toBase64();
  }

  [[nodiscard]] bool ok() const { return ok_; }

 private:
  QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }
  QByteArray read(const char *name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void run(const QStringList &args) const {
    QProcess process;
    process.start(QStringLiteral("minisign"), args);
    process.closeWriteChannel();
    ok_ = ok_ && process.waitForFinished(30'000) && process.exitCode() == 0;
  }

  QTemporaryDir dir_;
  mutable bool ok_ = true;
};
