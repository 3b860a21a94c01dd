#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velatto::sales {

// Where a finalization stands, as the journal records it before each write phase.
struct FinalizationEntry {
  QString checkoutKey;  // one per finalization attempt
  QString orderId;      // chosen before the first write
  QString numero;       // once the backend gave it
  QString phase;        // the write phase started last; kConcluded once the order is complete
  QStringList written;  // every write phase started, in order
  QJsonObject data;     // the sale (draft and payments) as it was when the attempt started
  QJsonObject result;   // the post-sale result, once the order is complete
  QString startedAt;    // ISO instant
  QString linkId;       // a payment link's record, once made: withdrawn before the order is undone

  static inline const QString kConcluded = QStringLiteral("concluido");
  [[nodiscard]] bool concluded() const { return phase == kConcluded; }
  bool operator==(const FinalizationEntry &) const = default;
};

// The finalization journal: one unfinished finalization per tenant and operator, on disk (mode
// 0600), replaced atomically and synced to disk on every change, so a finalization cut short by a
// crash or a power cut is found at the next start and finished or undone.
class FinalizationJournal {
 public:
  explicit FinalizationJournal(QString filePath);

  [[nodiscard]] std::optional<FinalizationEntry> entry(const QString &owner) const;
  // False when the file could not be written: the caller must not start the write it guards.
  bool put(const QString &owner, const FinalizationEntry &entry);
  bool remove(const QString &owner);

  [[nodiscard]] const QString &filePath() const { return filePath_; }
  // <per-user config>/com.velatto.desktop/finalization-journal.json
  [[nodiscard]] static QString defaultPath();
  [[nodiscard]] static QString ownerOf(const QString &tenantId, const QString &userId) {
    return tenantId + u'|' + userId;
  }

 private:
  bool persist() const;

  QString filePath_;
  QJsonObject entries_;  // owner -> entry
};

}  // namespace velatto::sales
