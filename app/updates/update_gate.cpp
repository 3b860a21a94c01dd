/*
 * Drives update checks and installs for the operator's screen. start runs a check, and every check
 * first arms the timer for the next one. A newer offer replaces the held one, closing the old
 * release id if it differs. The offer installs at once when it came from the first check or is
 * mandatory. install sets the Installing state, forwards download events into a rounded
 * percentage, and on failure reports it and sets Failed. snapshot turns offer, state and progress
 * into the JSON the UI reads, and changed() is emitted whenever any of them moves.
 */
#include "app/updates/update_gate.h"

#include <QPointer>

#include <cmath>

namespace velatto::updates {

UpdateGate::UpdateGate(Ports ports, QObject *parent)
    : QObject(parent), ports_(std::move(ports)), timer_(ports_.clock.makeTimer()) {}

UpdateGate::~UpdateGate() = default;

void UpdateGate::start() {
  // The task returned by check is not awaited; the coroutine runs on by itself and reschedules
  // itself.
  check();
}

void UpdateGate::scheduleNext() {
  timer_->start(kCheckInterval, [this] { check(); });
}

bool UpdateGate::mandatory() const {
  return offer_ && isMandatory(offer_->rawJson, offer_->currentVersion);
}

QCoro::Task<> UpdateGate::check() {
  // The QPointer lets the code after each co_await see whether the gate was destroyed while it
  // waited.
  QPointer<UpdateGate> self(this);
  const bool first = !checkedOnce_;
  checkedOnce_ = true;
  // Arming the next check before awaiting keeps the 30-minute cycle running even when this check
  // fails or never returns.
  scheduleNext();
  // Named, not temporaries: GCC 12 destroys a temporary inside a co_await expression twice.
  const CheckOptions options{.timeout = kCheckTimeout};
  const auto found = co_await ports_.updater.check(options);
  // A failed check, or no newer version, leaves everything as it was.
  if (!self || !found || !*found) co_return;
  // A different release id means the previous offer is replaced, so its handle in the updater is
  // closed first.
  if (offer_ && offer_->rid != (*found)->rid) ports_.updater.close(offer_->rid);
  offer_ = **found;
  emit changed();
  if (first || mandatory()) installNow();
}

void UpdateGate::installNow() {
  // This guard keeps a second installation from starting while one runs; a Failed state may start
  // again, which is how "Tentar de novo" works.
  if (!offer_ || state_ == InstallState::Installing) return;
  install();
}

QCoro::Task<> UpdateGate::install() {
  QPointer<UpdateGate> self(this);
  state_ = InstallState::Installing;
  // Progress goes back to null until a Started event with a known length and a first chunk arrive.
  progress_.reset();
  total_ = 0;
  received_ = 0;
  emit changed();
  // The release id is copied before the await so the call does not read offer_ while suspended.
  const int rid = offer_->rid;
  DownloadEvents events = [self](const DownloadEvent &event) {
    if (self) self->onEvent(event);
  };
  const auto outcome = co_await ports_.updater.downloadAndInstall(rid, std::move(events));
  if (!self) co_return;
  // On success the state stays Installing, since the program is being replaced and relaunched.
  if (outcome) co_return;  // the program is being replaced and relaunched
  if (ports_.reportFailure) ports_.reportFailure(outcome.error());
  state_ = InstallState::Failed;
  emit changed();
}

void UpdateGate::onEvent(const DownloadEvent &event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      // An unknown length leaves total_ at 0, which makes the Progress branch ignore every chunk,
      // so progress_ stays null.
      total_ = event.contentLength.value_or(0);
      break;
    case DownloadEvent::Kind::Progress: {
      if (total_ <= 0) return;
      received_ += event.chunkLength;
      // Rounded and capped at 100: with total_ 2000 and received_ 1500 this gives 75, and bytes
      // beyond the announced length cannot push it past 100.
      const int percent = static_cast<int>(
          std::min<double>(100.0, std::round(double(received_) * 100.0 / double(total_))));
      // changed() is emitted only when the whole-number percentage moves, not on every chunk.
      if (progress_ == percent) return;
      progress_ = percent;
      emit changed();
      break;
    }
    case DownloadEvent::Kind::Finished:
      break;
  }
}

QJsonObject UpdateGate::snapshot() const {
  const auto stateName = [this] {
    switch (state_) {
      case InstallState::Idle:
        return QStringLiteral("ociosa");
      case InstallState::Installing:
        return QStringLiteral("instalando");
      case InstallState::Failed:
        return QStringLiteral("falhou");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("ociosa");
  };
  // Unknown progress is sent as JSON null rather than 0.
  const QJsonValue progress = progress_ ? QJsonValue(*progress_) : QJsonValue();
  QJsonValue available;
  QJsonValue button;
  QJsonValue notice;
  if (offer_) {
    const QString &version = offer_->version;
    available = QJsonObject{{QStringLiteral("version"), version},
                            {QStringLiteral("mandatory"), mandatory()}};
    button = QStringLiteral("Atualizar para ") + version;
    if (state_ == InstallState::Installing) {
      notice = QJsonObject{
          {QStringLiteral("kind"), QStringLiteral("instalando")},
          {QStringLiteral("heading"), QStringLiteral("Atualizando o Velatto")},
          {QStringLiteral("text"), QStringLiteral("Instalando a versão ") + version +
                                       QStringLiteral(". O aplicativo reabre sozinho.")},
          {QStringLiteral("progress"), progress}};
    } else if (state_ == InstallState::Failed && mandatory()) {
      // A failed optional update shows no notice; only a failed mandatory one gets the blocking
      // notice with its download and retry actions.
      notice = QJsonObject{
          {QStringLiteral("kind"), QStringLiteral("obrigatoria")},
          {QStringLiteral("heading"), QStringLiteral("Atualização obrigatória")},
          {QStringLiteral("text"),
           QStringLiteral("Esta versão não pode mais vender, e a instalação da versão ") + version +
               QStringLiteral(" não terminou. Confira a internet e tente de novo.")},
          {QStringLiteral("download"), QStringLiteral("Baixar instalador")},
          {QStringLiteral("retry"), QStringLiteral("Tentar de novo")}};
    }
  }
  return QJsonObject{{QStringLiteral("available"), available},
                     {QStringLiteral("state"), stateName()},
                     {QStringLiteral("progress"), progress},
                     {QStringLiteral("button"), button},
                     {QStringLiteral("notice"), notice}};
}

}  // namespace velatto::updates
