#pragma once

#include "app/platform/clock.h"
#include "app/updates/updater.h"

#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace velatto::updates {

// What the operator sees of updates, and when the program looks for them: at start and every 30
// minutes; an update found by the first check, or a mandatory one (the running version is below
// the manifest's `minima`), installs at once; otherwise the header offers it. One installation
// at a time; a failed mandatory installation covers the program with its notice until one works.
class UpdateGate : public QObject {
  Q_OBJECT

 public:
  enum class InstallState { Idle, Installing, Failed };

  static constexpr std::chrono::milliseconds kCheckInterval{1'800'000};
  static constexpr std::chrono::milliseconds kCheckTimeout{10'000};

  struct Ports {
    Updater &updater;
    platform::Clock &clock;
    // Reports a failed installation (error reporting, tag area "atualizacao").
    std::function<void(const QString &message)> reportFailure;
  };

  explicit UpdateGate(Ports ports, QObject *parent = nullptr);
  ~UpdateGate() override;

  // The first check now, then one every 30 minutes.
  void start();
  // Installs the available update ("Atualizar para ...", "Tentar de novo"); ignored while one runs
  // or when there is none.
  void installNow();

  [[nodiscard]] InstallState state() const { return state_; }
  [[nodiscard]] std::optional<int> progress() const { return progress_; }
  [[nodiscard]] bool hasUpdate() const { return offer_.has_value(); }
  [[nodiscard]] bool mandatory() const;

  // The `update` snapshot: {available: {version, mandatory} | null, state, progress,
  // button: text | null, notice: null | {kind, heading, text, progress?, ...}}.
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  QCoro::Task<> check();
  QCoro::Task<> install();
  void scheduleNext();
  void onEvent(const DownloadEvent &event);

  Ports ports_;
  std::unique_ptr<platform::Timer> timer_;
  std::optional<UpdateOffer> offer_;
  InstallState state_ = InstallState::Idle;
  std::optional<int> progress_;
  qint64 total_ = 0;
  qint64 received_ = 0;
  bool checkedOnce_ = false;
};

}  // namespace velatto::updates
