/*
 * Keeps the finalization journal as a JSON object that maps each owner key to one entry. The
 * object is loaded once from the file at construction and written back whole after each change.
 * Entries are stored in their JSON form and parsed again on every read, so an entry without a
 * checkout key or an order id reads as absent. put and remove write the file at once and report
 * whether that worked; the in-memory map keeps the change even when the write fails.
 */
#include "app/sales/checkout/finalization_journal.h"

#include "app/platform/private_json_file.h"
#include "velatto_build_config.h"

#include <QJsonArray>
#include <QStandardPaths>

namespace velatto::sales {

namespace {

// These keys are the on-disk names, and entryFromJson must read the same ones or saved entries no
// longer read back.
QJsonObject toJson(const FinalizationEntry &entry) {
  return QJsonObject{{"chave", entry.checkoutKey},
                     {"pedidoId", entry.orderId},
                     {"numeroPedido", entry.numero},
                     {"fase", entry.phase},
                     {"escritas", QJsonArray::fromStringList(entry.written)},
                     {"venda", entry.data},
                     {"resultado", entry.result},
                     {"iniciadaEm", entry.startedAt},
                     {"linkId", entry.linkId}};
}

std::optional<FinalizationEntry> entryFromJson(const QJsonObject &object) {
  FinalizationEntry entry;
  entry.checkoutKey = object.value("chave").toString();
  entry.orderId = object.value("pedidoId").toString();
  // toString gives an empty string for a missing or non-string value, so either key being absent
  // makes the whole entry read as none; the other fields just default to empty.
  if (entry.checkoutKey.isEmpty() || entry.orderId.isEmpty()) return std::nullopt;
  entry.numero = object.value("numeroPedido").toString();
  entry.phase = object.value("fase").toString();
  // Non-string elements become empty strings rather than being skipped, so the list length matches
  // the array.
  for (const auto &phase : object.value("escritas").toArray()) entry.written << phase.toString();
  entry.data = object.value("venda").toObject();
  entry.result = object.value("resultado").toObject();
  entry.startedAt = object.value("iniciadaEm").toString();
  entry.linkId = object.value("linkId").toString();
  return entry;
}

}  // namespace

// Only the `finalizacoes` object is kept in memory; a file without it starts with no entries.
FinalizationJournal::FinalizationJournal(QString filePath)
    : filePath_(std::move(filePath)),
      entries_(platform::readPrivateJson(filePath_).value("finalizacoes").toObject()) {}

QString FinalizationJournal::defaultPath() {
  const auto base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + u'/' + QString::fromUtf8(build::kIdentifier) +
         QStringLiteral("/finalization-journal.json");
}

// An entry stored under the owner that fails to parse reads the same as no entry.
std::optional<FinalizationEntry> FinalizationJournal::entry(const QString &owner) const {
  const auto found = entries_.constFind(owner);
  if (found == entries_.constEnd()) return std::nullopt;
  return entryFromJson(found->toObject());
}

// Replaces any earlier entry for the same owner, which keeps one unfinished finalization per
// owner.
bool FinalizationJournal::put(const QString &owner, const FinalizationEntry &entry) {
  entries_.insert(owner, toJson(entry));
  return persist();
}

bool FinalizationJournal::remove(const QString &owner) {
  // Removing an owner that has no entry succeeds without rewriting the file.
  if (!entries_.contains(owner)) return true;
  entries_.remove(owner);
  return persist();
}

// Rewrites the whole file, with a version marker, around every owner's entry.
bool FinalizationJournal::persist() const {
  return platform::writePrivateJson(filePath_,
                                    QJsonObject{{"version", 1}, {"finalizacoes", entries_}});
}

}  // namespace velatto::sales
