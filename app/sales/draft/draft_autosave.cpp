/*
 * Keeps a snapshot of the screen data as last saved and, on each change, either deletes the stored
 * entry or schedules a delayed write of the latest JSON. restore must run once per opening before
 * track does anything.
 */
#include "app/sales/draft/draft_autosave.h"

#include "app/sales/draft/expiring_entry.h"

namespace velatto::sales {

QString DraftAutosave::storageKey(const QString &tenantId, const QString &userId) {
  // Without both ids the key is empty, and saving and restoring are off.
  if (tenantId.isEmpty() || userId.isEmpty()) return {};
  return QStringLiteral("velatto:draft:vendas-unificado:") + tenantId + u':' + userId;
}

DraftAutosave::DraftAutosave(platform::KeyValueStorage &storage, platform::Clock &clock)
    : storage_(storage), clock_(clock), timer_(clock.makeTimer()) {}

void DraftAutosave::setKey(const QString &key) {
  // Setting the same key again keeps any pending write.
  if (key == key_) return;
  // A pending write belongs to the previous tenant or operator.
  timer_->stop();
  key_ = key;
}

void DraftAutosave::reopen() {
  timer_->stop();
  restoreDone_ = false;
  // The stored entry is left in place so that the next restore can read it.
  dirty_ = false;
}

std::optional<QJsonObject> DraftAutosave::restore(const SaleScreenData &current) {
  if (restoreDone_ || key_.isEmpty()) return std::nullopt;
  restoreDone_ = true;
  // The clean state is set even when nothing is stored, so later tracking compares against the
  // data the screen opened with.
  clean_ = current;
  const auto stored = expiring_entry::read(storage_, key_, clock_.nowMs(), kVersion);
  if (!stored || !stored->isObject()) return std::nullopt;
  return stored->toObject();
}

void DraftAutosave::track(const SaleScreenData &data, const QJsonObject &json, bool enabled) {
  if (!restoreDone_) return;
  dirty_ = data != clean_;
  if (!enabled || key_.isEmpty()) {
    timer_->stop();
    return;
  }
  if (!dirty_) {
    timer_->stop();
    storage_.removeItem(key_);
    return;
  }
  pending_ = json;
  // Restarting the timer debounces writes: changes 100 ms apart lead to one write 450 ms after the
  // last one, using the latest pending_.
  timer_->start(kWriteDelay, [this] { write(); });
}

void DraftAutosave::markSaved(const SaleScreenData &data) {
  timer_->stop();
  clean_ = data;
  dirty_ = false;
  pending_ = {};
  if (!key_.isEmpty()) storage_.removeItem(key_);
}

void DraftAutosave::write() {
  if (key_.isEmpty()) return;
  expiring_entry::write(storage_, key_, pending_, clock_.nowMs(), kLifetimeMs, kVersion);
}

}  // namespace velatto::sales
