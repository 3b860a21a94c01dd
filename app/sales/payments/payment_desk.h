#pragma once

#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/payments/payment_journal.h"
#include "app/sales/payments/terminal_client.h"
#include "app/sales/screen/sale_screen.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

namespace velatto::sales {

// Taking the money at the counter: the payment registration dialog (manual or on a terminal),
// the terminal chooser, the terminal charge with its wait, and the payments' safekeeping. Every
// approved payment is written to the journal before the screen shows it; a charge whose outcome
// cannot be confirmed stays in the list as "processando" until it is settled.
class PaymentDesk : public QObject {
  Q_OBJECT

 public:
  enum class Mode { Manual, Terminal };

  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    SaleScreen &screen;
    PaymentJournal &journal;
  };

  static constexpr std::chrono::milliseconds kCardLimit{120'000};
  static constexpr std::chrono::milliseconds kPixLimit{180'000};

  explicit PaymentDesk(Services services, QObject *parent = nullptr);
  ~PaymentDesk() override;

  // The tenant and operator: loads the terminal settings and brings back journalled payments.
  void setIdentity(const QString &tenantId, const QString &userId);

  // ---- the registration dialog
  // Runs the checks of a payment button (each refusal is an error notice); true when it opened.
  bool open(Mode mode);
  void close();
  void typeAmount(const QString &text);
  void leaveAmount();
  void payAll();
  void split(int n);
  void typeDivisor(const QString &text);
  bool setInstalments(int n);
  void typeCode(const QString &text);
  void typePayer(const QString &text);
  // Manual: registers the payment. Terminal: opens the chooser or starts the charge.
  bool confirm();

  // ---- the terminal chooser
  bool chooseTerminal(const QJsonValue &posId);
  bool confirmTerminal();
  void cancelChooser();

  // ---- the wait dialog and the list
  bool closeWait();
  // Drops a payment: an approved terminal charge is cancelled at the provider first (asked).
  QCoro::Task<bool> remove(QString paymentId);
  // Reads again a charge whose outcome is not known (`announce`: say so when it still is not).
  QCoro::Task<> recheck(QString paymentId, bool announce = true);

  [[nodiscard]] const TefConfig &tef() const { return terminal_->config(); }
  [[nodiscard]] bool charging() const { return charging_; }
  // An unsettled charge blocks new terminal charges and the conclusion of the sale.
  [[nodiscard]] bool hasUnsettledCharge() const;
  // The `payment` event: {tef, dialogo, escolhaTerminal, espera}.
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  struct Dialog;
  struct Wait;

  [[nodiscard]] QString journalKey() const;
  [[nodiscard]] double balance() const;
  [[nodiscard]] qint64 amountCents() const;
  [[nodiscard]] bool codeRequired() const;
  [[nodiscard]] bool canConfirm() const;
  void resetDialogFields();
  void bringBackJournalled();
  void registerPayment(RegisteredPayment payment);
  QCoro::Task<> loadTerminal(QString tenantId);
  QCoro::Task<> charge(qint64 cents, int parcelas, std::optional<QJsonValue> posId);
  QCoro::Task<> settleUnknown(QString terminalLabel, RegisteredPayment pending);
  void finishApproved(const QString &terminalLabel, RegisteredPayment payment,
                      const std::optional<PaymentData> &data);
  void finishNotApproved();
  void showWait(const QString &state, const QString &text);
  void closeWaitLater(std::chrono::milliseconds delay);
  void scheduleRecheck(const QString &paymentId, int attempt);
  QCoro::Task<> keepChecking(QString paymentId, int attempt);
  [[nodiscard]] bool isUnsettled(const QString &paymentId) const;

  Services services_;
  TerminalClient *terminal_;
  QString tenantId_;
  QString userId_;
  QString tefError_;
  bool tefLoading_ = false;
  quint64 tefGeneration_ = 0;
  std::unique_ptr<Dialog> dialog_;
  std::optional<std::pair<qint64, int>> chooserCharge_;  // centavos, instalments
  QJsonValue chosenTerminal_;
  std::unique_ptr<Wait> wait_;
  bool charging_ = false;
  std::unique_ptr<platform::Timer> waitCloser_;
  std::map<QString, std::unique_ptr<platform::Timer>> rechecks_;
  std::vector<std::unique_ptr<platform::Timer>> retiredRechecks_;
};

}  // namespace velatto::sales
