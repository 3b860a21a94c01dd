#pragma once

#include "app/backend/backend_client.h"
#include "app/platform/clock.h"
#include "app/platform/key_value_storage.h"
#include "app/platform/notifier.h"
#include "app/session/tenant_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <optional>

namespace velatto::session {

// The maintenance switch of the whole service, as `get_maintenance_status` answers it.
struct MaintenanceStatus {
  bool isActive = false;
  QString message;
};

// What replaces every screen, if anything.
struct MaintenanceGate {
  enum class Screen { Normal, Maintenance };

  static inline const QString kDefaultMessage = QStringLiteral(
      "Estamos em manutenção no momento. Voltamos em breve — obrigado pela paciência.");

  Screen screen = Screen::Normal;
  QString message;            // the page's message
  bool passwordForm = false;  // a suspended tenant's notice has none

  // {screen: "normal" | "maintenance", message, passwordForm}
  [[nodiscard]] QJsonObject toJson() const;
};

// In order: a suspended tenant shows its notice (its `bloqueio_mensagem`, else the default text)
// without the form; while the status loads, the normal screens; active maintenance without the
// workstation's bypass, the page with the form; otherwise the normal screens.
[[nodiscard]] MaintenanceGate maintenanceGate(const std::optional<Tenant> &tenant, bool loading,
                                              const MaintenanceStatus &status, bool hasBypass);

// The answer to the maintenance page's password form.
struct PasswordOutcome {
  static inline const QString kEmpty = QStringLiteral("Por favor, digite a senha");
  static inline const QString kGranted = QStringLiteral("Acesso liberado! Redirecionando...");
  static inline const QString kWrong = QStringLiteral("Senha incorreta");
  static inline const QString kFailed = QStringLiteral("Erro ao validar senha");
  static constexpr std::chrono::milliseconds kReloadDelay{1000};

  bool ignored = false;  // a check was already running
  platform::ToastKind kind = platform::ToastKind::Error;
  QString text;
  bool granted = false;     // reload the page after kReloadDelay
  bool clearField = false;  // a wrong password empties the field

  // {ignored, kind: "success" | "error", text, granted, clearField, reloadAfterMs}
  [[nodiscard]] QJsonObject toJson() const;
};

// The maintenance status (read once per start, or on checkStatus; cached in session storage
// "vt_maint" for a minute) and the workstation's bypass ("maintenance_bypass" in local storage).
class Maintenance : public QObject {
  Q_OBJECT

 public:
  static inline const QString kStatusKey = QStringLiteral("vt_maint");
  static inline const QString kBypassKey = QStringLiteral("maintenance_bypass");
  static constexpr std::chrono::milliseconds kStatusFresh{60'000};

  // Over the shared client (its failures of `get_maintenance_status` are tolerated).
  Maintenance(backend::BackendClient &client, platform::KeyValueStorage &sessionStorage,
              platform::KeyValueStorage &localStorage, platform::Clock &clock,
              QObject *parent = nullptr);

  // A failed read keeps the previous status: the program stays usable.
  QCoro::Task<> checkStatus();
  // True only when the backend answers exactly true; any failure counts as a wrong password.
  QCoro::Task<bool> validatePassword(QString password);
  void grantBypass();
  void revokeBypass();
  // The password form's submit: validates, grants the bypass and says what to show.
  QCoro::Task<PasswordOutcome> submitPassword(QString password);

  [[nodiscard]] const MaintenanceStatus &status() const { return status_; }
  [[nodiscard]] bool isActive() const { return status_.isActive; }
  [[nodiscard]] const QString &message() const { return status_.message; }
  [[nodiscard]] bool hasBypass() const { return hasBypass_; }
  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] bool checkingPassword() const { return checkingPassword_; }

  // {isActive, message, hasBypass, loading, checkingPassword}.
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  [[nodiscard]] std::optional<MaintenanceStatus> cachedStatus() const;
  void readBypass();

  backend::BackendClient &client_;
  platform::KeyValueStorage &session_;
  platform::KeyValueStorage &local_;
  platform::Clock &clock_;
  MaintenanceStatus status_;
  bool hasBypass_ = false;
  bool loading_ = true;
  bool checkingPassword_ = false;
  quint64 generation_ = 0;
};

}  // namespace velatto::session
