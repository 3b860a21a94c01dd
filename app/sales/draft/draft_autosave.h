#pragma once

#include "app/platform/clock.h"
#include "app/platform/key_value_storage.h"
#include "app/sales/draft/sale_draft.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace velatto::sales {

// Mirrors the sales screen's data into session storage so a reload does not lose a sale being
// assembled: restored once when the screen opens, written 450 ms after the last change while it
// differs from what was last saved, deleted when it no longer does. Entries last 8 hours.
class DraftAutosave {
 public:
  static constexpr std::chrono::milliseconds kWriteDelay{450};
  static constexpr qint64 kLifetimeMs = 28'800'000;
  static constexpr int kVersion = 1;

  // "velatto:draft:vendas-unificado:<tenant>:<user>", or empty without both.
  [[nodiscard]] static QString storageKey(const QString &tenantId, const QString &userId);

  DraftAutosave(platform::KeyValueStorage &storage, platform::Clock &clock);

  // Empty: nothing is saved or restored.
  void setKey(const QString &key);
  [[nodiscard]] const QString &key() const { return key_; }

  // A new opening of the screen: the restore step may run again.
  void reopen();
  [[nodiscard]] bool restoreDone() const { return restoreDone_; }
  // The restore step: `current` becomes the clean state, and the stored data comes back when a
  // readable, unexpired entry of this version exists. Runs once per opening.
  std::optional<QJsonObject> restore(const SaleScreenData &current);

  // After every change (after the restore step): not dirty deletes the entry, dirty (re)schedules
  // the write of `json`, the data's JSON form. While saving is disabled nothing is written or
  // deleted. Dirty means different from the clean state; the data is compared as values, which
  // is what comparing their JSON texts would tell, without writing the text on every change.
  void track(const SaleScreenData &data, const QJsonObject &json, bool enabled);

  // Makes `data` the clean state and deletes the entry (after a sale, or a new sale).
  void markSaved(const SaleScreenData &data);

  [[nodiscard]] bool isDirty() const { return dirty_; }

 private:
  void write();

  platform::KeyValueStorage &storage_;
  platform::Clock &clock_;
  std::unique_ptr<platform::Timer> timer_;
  QString key_;
  SaleScreenData clean_;
  QJsonObject pending_;
  bool restoreDone_ = false;
  bool dirty_ = false;
};

}  // namespace velatto::sales
