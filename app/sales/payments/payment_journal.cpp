/*
 * Keeps payment lists in memory as one JSON object keyed by a caller-built key. The object is read
 * once from the file when the journal is built and is rewritten whole after each change. entries
 * decodes one key's list and skips any entry that fails to decode. put, remove and clear change
 * the in-memory object first and then call persist, so a failed write returns false but the change
 * stays in memory. Removing or clearing data that isn't there returns true and leaves the file
 * untouched.
 */
#include "app/sales/payments/payment_journal.h"

#include "app/platform/private_json_file.h"
#include "app/sales/draft/sale_draft_json.h"
#include "velatto_build_config.h"

#include <QJsonArray>
#include <QStandardPaths>

namespace velatto::sales {

// If the object read from the file has no "pagamentos" object, value().toObject() gives an empty
// one and the journal starts with no lists.
PaymentJournal::PaymentJournal(QString filePath)
    : filePath_(std::move(filePath)),
      lists_(platform::readPrivateJson(filePath_).value("pagamentos").toObject()) {}

QString PaymentJournal::defaultPath() {
  const auto base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + u'/' + QString::fromUtf8(build::kIdentifier) +
         QStringLiteral("/payments-journal.json");
}

QList<RegisteredPayment> PaymentJournal::entries(const QString &key) const {
  QList<RegisteredPayment> payments;
  // An unknown key gives an empty array here, so entries returns an empty list.
  for (const auto &value : lists_.value(key).toArray()) {
    if (auto payment = registeredPaymentFromJson(value.toObject())) payments.append(*payment);
  }
  return payments;
}

bool PaymentJournal::put(const QString &key, const RegisteredPayment &payment) {
  QJsonArray list = lists_.value(key).toArray();
  const QJsonObject entry = toJson(payment);
  bool replaced = false;
  // The loop does not stop at the first match: if the list already holds duplicates of the id,
  // every one of them becomes the new payment.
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
  // No payment had that id, so the file is not rewritten and the call reports success.
  if (!found) return true;
  // Removing a key's last payment drops the key itself, so empty lists are never written.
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

bool PaymentJournal::persist() const {
  // Each write rewrites the whole file with version 1 and every key's list, not just the key that
  // changed.
  return platform::writePrivateJson(filePath_, QJsonObject{{"version", 1}, {"pagamentos", lists_}});
}

}  // namespace velatto::sales
