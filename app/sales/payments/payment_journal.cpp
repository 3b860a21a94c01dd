#include "app/sales/payments/payment_journal.h"

#include "app/sales/draft/sale_draft_json.h"
#include "velatto_build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace velatto::sales {

PaymentJournal::PaymentJournal(QString filePath) : filePath_(std::move(filePath)) {
  QFile file(filePath_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const auto document = QJsonDocument::fromJson(file.readAll());
  if (document.isObject()) lists_ = document.object().value("pagamentos").toObject();
}

QString PaymentJournal::defaultPath() {
  const auto base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + u'/' + QString::fromUtf8(build::kIdentifier) +
         QStringLiteral("/payments-journal.json");
}

QList<RegisteredPayment> PaymentJournal::entries(const QString &key) const {
  QList<RegisteredPayment> payments;
  for (const auto &value : lists_.value(key).toArray()) {
    if (auto payment = registeredPaymentFromJson(value.toObject())) payments.append(*payment);
  }
  return payments;
}

bool PaymentJournal::put(const QString &key, const RegisteredPayment &payment) {
  QJsonArray list = lists_.value(key).toArray();
  const QJsonObject entry = toJson(payment);
  bool replaced = false;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list.at(i).toObject().value("id").toString() == payment.id) {
      list[i] = entry;
      replaced = true;
    }
  }
  if (!replaced) list.append(entry);
  lists_.insert(key, list);
  return persist();
}

bool PaymentJournal::remove(const QString &key, const QString &paymentId) {
  QJsonArray kept;
  bool found = false;
  for (const auto &value : lists_.value(key).toArray()) {
    if (value.toObject().value("id").toString() == paymentId) {
      found = true;
    } else {
      kept.append(value);
    }
  }
  if (!found) return true;
  if (kept.isEmpty()) {
    lists_.remove(key);
  } else {
    lists_.insert(key, kept);
  }
  return persist();
}

bool PaymentJournal::clear(const QString &key) {
  if (!lists_.contains(key)) return true;
  lists_.remove(key);
  return persist();
}

// Written to a temporary file, synced and renamed over the journal (QSaveFile), so a crash
// leaves the old journal or the new one, never half of one.
bool PaymentJournal::persist() const {
  if (!QDir().mkpath(QFileInfo(filePath_).absolutePath())) return false;
  QSaveFile file(filePath_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QJsonObject document{{"version", 1}, {"pagamentos", lists_}};
  if (file.write(QJsonDocument(document).toJson(QJsonDocument::Compact)) < 0) return false;
  return file.commit();
}

}  // namespace velatto::sales
