/*
 * Tracks the service-wide maintenance switch and this workstation's bypass, and decides which
 * screen replaces the pages. checkStatus takes the status from a one-minute session-storage entry
 * or from the `get_maintenance_status` call, then re-reads the bypass. submitPassword validates a
 * password and stores the bypass in local storage. maintenanceGate combines tenant suspension,
 * loading state, status and bypass into one gate.
 */
#include "app/session/maintenance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace velatto::session {

namespace {

MaintenanceStatus statusFromRow(const QJsonObject &row) {
  return MaintenanceStatus{row.value("is_active"_L1).toBool(), row.value("message"_L1).toString()};
}

// Calls are built outside the coroutines: g++ 12 mishandles temporaries inside co_await.
backend::RpcCall statusCall() {
  return backend::RpcCall(u"get_maintenance_status"_s);
}

backend::RpcCall passwordCall(const QString &password) {
  return backend::RpcCall(u"validate_maintenance_password"_s,
                          QJsonObject{{u"input_password"_s, password}});
}

// The "vt_maint" entry: {em, d}.
QString storedStatus(qint64 nowMs, const MaintenanceStatus &status) {
  // Writes {em: time in ms, d: {is_active, message}}, the shape cachedStatus reads back.
  const QJsonObject row{{u"is_active"_s, status.isActive}, {u"message"_s, status.message}};
  const QJsonObject entry{{u"em"_s, nowMs}, {u"d"_s, row}};
  return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

}  // namespace

QJsonObject MaintenanceGate::toJson() const {
  return QJsonObject{{u"screen"_s, screen == Screen::Maintenance ? u"maintenance"_s : u"normal"_s},
                     {u"message"_s, message},
                     {u"passwordForm"_s, passwordForm}};
}

MaintenanceGate maintenanceGate(const std::optional<Tenant> &tenant, bool loading,
                                const MaintenanceStatus &status, bool hasBypass) {
  // Suspension is checked before loading, so a blocked tenant sees its notice even while the
  // status loads. A blank or whitespace-only message uses the default, while a non-blank one is
  // kept untrimmed.
  if (tenant && tenant->bloqueado) {
    const QString notice =
        tenant->bloqueioMensagem && !tenant->bloqueioMensagem->trimmed().isEmpty()
            ? *tenant->bloqueioMensagem
            : MaintenanceGate::kDefaultMessage;
    return MaintenanceGate{MaintenanceGate::Screen::Maintenance, notice, false};
  }
  if (loading) return MaintenanceGate{};
  // The default notice belongs to a suspension; maintenance shows its own message as set.
  if (status.isActive && !hasBypass)
    return MaintenanceGate{MaintenanceGate::Screen::Maintenance, status.message, true};
  return MaintenanceGate{};
}

QJsonObject PasswordOutcome::toJson() const {
  // reloadAfterMs is 1000 only when granted, and null otherwise.
  return QJsonObject{
      {u"ignored"_s, ignored},
      {u"kind"_s, kind == platform::ToastKind::Success ? u"success"_s : u"error"_s},
      {u"text"_s, text},
      {u"granted"_s, granted},
      {u"clearField"_s, clearField},
      {u"reloadAfterMs"_s, granted ? QJsonValue(qint64(kReloadDelay.count())) : QJsonValue()}};
}

Maintenance::Maintenance(backend::BackendClient &client, platform::KeyValueStorage &sessionStorage,
                         platform::KeyValueStorage &localStorage, platform::Clock &clock,
                         QObject *parent)
    : QObject(parent),
      client_(client),
      session_(sessionStorage),
      local_(localStorage),
      clock_(clock) {
  // Reads the bypass at construction so hasBypass() is right before the first status check.
  // loading_ starts true, so the gate shows the normal screens until a check finishes.
  readBypass();
}

void Maintenance::readBypass() {
  hasBypass_ = local_.getItem(kBypassKey) == u"true"_s;
}

std::optional<MaintenanceStatus> Maintenance::cachedStatus() const {
  const auto stored = session_.getItem(kStatusKey);
  if (!stored) return std::nullopt;
  const QJsonObject entry = QJsonDocument::fromJson(stored->toUtf8()).object();
  const QJsonValue at = entry.value("em"_L1);
  // An entry without a numeric time or an object payload counts as no cache. Example: stored at
  // 10,000 and read at 69,999, it is 59,999 old and used; at 70,000 it is stale.
  if (!at.isDouble() || !entry.value("d"_L1).isObject()) return std::nullopt;
  const qint64 age = clock_.nowMs() - static_cast<qint64>(at.toDouble());
  if (age < 0 || age >= kStatusFresh.count()) return std::nullopt;
  return statusFromRow(entry.value("d"_L1).toObject());
}

QCoro::Task<> Maintenance::checkStatus() {
  QPointer<Maintenance> self(this);
  const auto my = ++generation_;
  loading_ = true;
  emit changed();

  if (const auto cached = cachedStatus()) {
    status_ = *cached;
  } else {
    const backend::RpcCall call = statusCall();
    const auto answer = co_await client_.rpc(call);
    // A newer check or a destroyed object drops this answer without clearing loading_, which the
    // newer check then owns. A failed call skips both the update and the cache write, keeping the
    // previous status.
    if (!self || my != generation_) co_return;
    if (answer) {
      // An array answer uses its first element; an empty array gives an empty object.
      const QJsonObject row =
          answer->isArray() ? answer->toArray().at(0).toObject() : answer->toObject();
      status_ = statusFromRow(row);  // no row: inactive, no message
      session_.setItem(kStatusKey, storedStatus(clock_.nowMs(), status_));
    }
  }
  // Re-reads local storage so a bypass stored or removed since construction is reflected.
  readBypass();
  loading_ = false;
  emit changed();
}

QCoro::Task<bool> Maintenance::validatePassword(QString password) {
  const backend::RpcCall call = passwordCall(password);
  const auto answer = co_await client_.rpc(call);
  co_return answer &&*answer == QJsonValue(true);
}

void Maintenance::grantBypass() {
  local_.setItem(kBypassKey, u"true"_s);
  hasBypass_ = true;
  emit changed();
}

void Maintenance::revokeBypass() {
  local_.removeItem(kBypassKey);
  hasBypass_ = false;
  emit changed();
}

QCoro::Task<PasswordOutcome> Maintenance::submitPassword(QString password) {
  PasswordOutcome outcome;
  // A submit while a check runs returns ignored at once. Blank input returns the empty-password
  // text without calling the backend.
  if (checkingPassword_) {
    outcome.ignored = true;
    co_return outcome;
  }
  if (password.trimmed().isEmpty()) {
    outcome.text = PasswordOutcome::kEmpty;
    co_return outcome;
  }
  QPointer<Maintenance> self(this);
  checkingPassword_ = true;
  emit changed();
  const bool valid = co_await validatePassword(std::move(password));
  // If the object is gone, a default outcome returns: not ignored, error kind, empty text.
  if (!self) co_return outcome;
  checkingPassword_ = false;
  // grantBypass emits changed itself, which also publishes checkingPassword_ as false. The
  // wrong-password branch must emit on its own for the same reason.
  if (valid) {
    grantBypass();
    outcome.kind = platform::ToastKind::Success;
    outcome.text = PasswordOutcome::kGranted;
    outcome.granted = true;
  } else {
    emit changed();
    outcome.text = PasswordOutcome::kWrong;
    outcome.clearField = true;
  }
  co_return outcome;
}

QJsonObject Maintenance::snapshot() const {
  return QJsonObject{{u"isActive"_s, status_.isActive},
                     {u"message"_s, status_.message},
                     {u"hasBypass"_s, hasBypass_},
                     {u"loading"_s, loading_},
                     {u"checkingPassword"_s, checkingPassword_}};
}

}  // namespace velatto::session
