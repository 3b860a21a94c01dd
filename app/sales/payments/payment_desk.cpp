/*
 * Runs the counter's payment taking for the open sale: a registration dialog (held in Dialog), a
 * terminal chooser, a terminal charge with its wait dialog (held in Wait), and the payments'
 * safekeeping in the journal. The operator opens the dialog with open(), edits it through the
 * type/split/instalment calls and commits with confirm(): manual payments are registered at once,
 * while terminal payments go through charge(), sometimes after the chooser first. charging_ is
 * true from the start of a charge until its outcome is settled, and while it is set no second
 * charge can start and the wait dialog cannot be closed. A charge whose outcome stays unknown is
 * registered as "processando", and timers in rechecks_ ask about it again with growing delays.
 * Every change emits changed(), and snapshot() renders the whole state as JSON.
 */
#include "app/sales/payments/payment_desk.h"

#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/draft/participants.h"
#include "app/sales/draft/ticket_addition.h"
#include "app/sales/payments/payment_list.h"
#include "app/sales/payments/payment_methods.h"

#include <QJsonArray>
#include <QPointer>
#include <QUuid>

namespace velatto::sales {

namespace {

using platform::ToastKind;

// How long the wait dialog stays up after an approval (kApprovedClose) or a failure (kFailedClose)
// before closeWaitLater hides it.
constexpr std::chrono::milliseconds kApprovedClose{2'000};
constexpr std::chrono::milliseconds kFailedClose{3'000};
// How long an unsettled charge waits between automatic checks: 10 s, doubling up to 2 minutes.
constexpr qint64 kRecheckFirstMs = 10'000;
// Cap for the recheck delay: 10 s << attempt gives 10, 20, 40 and 80 s for attempts 0 to 3, and
// 160 s at attempt 4 is cut back to this 120 s.
constexpr qint64 kRecheckMaxMs = 120'000;

// Shown both as open()'s refusal of a terminal charge and as the snapshot's "bloqueado" entry
// while any payment is "processando".
const QString kBlocked = QStringLiteral(
    "Há uma cobrança no terminal ainda sem confirmação. Verifique-a antes de "
    "cobrar de novo.");

// "1.234,56": the currency without its symbol, as the amount field shows it.
QString fieldText(double reais) {
  // mid(3) drops the three characters formatCurrency puts before the number, leaving only the
  // digits with their separators.
  return money::formatCurrency(reais).mid(3);
}

// "10.50": two decimals and a decimal point, as the terminal texts write amounts.
QString plainAmount(double reais) {
  return QString::number(reais, 'f', 2);
}

// A terminal's pos id may be a JSON number or a string. 'g' with 15 significant digits prints an
// integral id such as 42 as "42", with no decimals, and keeps long ids whole.
QString posText(const QJsonValue &posId) {
  return posId.isDouble() ? QString::number(posId.toDouble(), 'g', 15) : posId.toString();
}

}  // namespace

// The open registration dialog's fields. The struct exists only while dialog_ is set, and every
// type/split call is a no-op without it.
struct PaymentDesk::Dialog {
  Mode mode = Mode::Manual;
  QString method;
  // The text as typed. amountCents() parses it with money::typedCentavos whenever an amount is
  // needed.
  QString amountText;
  // Digits only, at most four (typeDivisor). A value of 2 or more also fills the amount with that
  // share.
  QString divisor;
  // Instalments, 1 to 12, changed only for credit by setInstalments. Any other method is charged
  // or registered with 1.
  int parcelas = 1;
  QString code;
  QString payer;
  double balance = 0;  // the balance the fields were set from
};

// The wait dialog of a terminal charge. It stays after the charge ends until closeWait or the
// timed closer removes it.
struct PaymentDesk::Wait {
  QString state;  // enviando, aguardando, aprovado, naoConcluido, incerto
  QString text;
};

// terminal_ has this desk as its Qt parent, so it is destroyed together with the desk.
PaymentDesk::PaymentDesk(Services services, QObject *parent)
    : QObject(parent),
      services_(services),
      terminal_(new TerminalClient(services.backend, services.clock, this)) {
  // The dialog follows the balance while it is open.
  connect(&services_.screen, &SaleScreen::changed, this, [this] {
    // Only a real change of balance resets the fields, and the reset discards what was typed. For
    // example, a balance going from 100,00 to 60,00 sets the amount back to "60,00".
    if (dialog_ && !money::sameAmount(dialog_->balance, balance())) {
      resetDialogFields();
      emit changed();
    }
  });
  // Opening the screen starts from its saved copy or from nothing, and the saved copy may predate
  // its last payments: either way the journal's payments come back.
  for (const auto signal : {&SaleScreen::restored, &SaleScreen::opened}) {
    // A restored draft and a freshly opened screen are handled alike: journal entries missing from
    // the screen are added back.
    connect(&services_.screen, signal, this, [this] {
      bringBackJournalled();
      emit changed();
    });
  }
  // A concluded sale takes its payments with it.
  connect(&services_.screen, &SaleScreen::concluded, this,
          [this] { services_.journal.clear(journalKey()); });
}

PaymentDesk::~PaymentDesk() = default;

QString PaymentDesk::journalKey() const {
  return PaymentJournal::keyOf(tenantId_, userId_);
}

// Same tenant and user: nothing changes. Otherwise the old dialog and chooser are discarded, since
// they belonged to the previous identity's sale.
void PaymentDesk::setIdentity(const QString &tenantId, const QString &userId) {
  if (tenantId == tenantId_ && userId == userId_) return;
  const bool tenantChanged = tenantId != tenantId_;
  tenantId_ = tenantId;
  userId_ = userId;
  dialog_.reset();
  chooserCharge_.reset();
  // Without both ids there is no journal key to read and no tenant to load terminals for.
  if (tenantId_.isEmpty() || userId_.isEmpty()) {
    emit changed();
    return;
  }
  bringBackJournalled();
  // Terminal settings depend only on the tenant, so a change of user alone keeps the loaded
  // configuration.
  if (tenantChanged) loadTerminal(tenantId_);
  emit changed();
}

// Entries are matched to the screen by payment id. An unsettled entry gets a first recheck
// (attempt 0, 10 s) even when it is already shown, unless a recheck timer for it already exists.
void PaymentDesk::bringBackJournalled() {
  if (tenantId_.isEmpty() || userId_.isEmpty()) return;
  // Payments the journal holds and the screen does not (a crash, an expired draft) come back.
  const auto shown = services_.screen.data().pagamentos;
  int returned = 0;
  for (const auto &payment : services_.journal.entries(journalKey())) {
    const bool known = std::any_of(shown.begin(), shown.end(),
                                   [&](const RegisteredPayment &p) { return p.id == payment.id; });
    if (!known) {
      services_.screen.addPayment(payment);
      ++returned;
    }
    if (payment.status == u"processando" && !rechecks_.contains(payment.id))
      scheduleRecheck(payment.id, 0);
  }
  if (returned == 0) return;
  // They were taken at the counter: the sale goes on as a counter sale.
  if (!services_.screen.draft().modo)
    (void)services_.screen.setChargingMode(ChargingMode::Imediato);
  services_.notifier.toast(
      ToastKind::Warning,
      QStringLiteral("%1 pagamento(s) de uma venda não concluída foram recuperados. Conclua a "
                     "venda ou remova-os.")
          .arg(returned));
}

// Each load takes a new generation number. An answer that arrives after a newer load started (the
// tenant switched again) or after the desk was destroyed is dropped, and only the latest load
// clears tefLoading_.
QCoro::Task<> PaymentDesk::loadTerminal(QString tenantId) {
  QPointer<PaymentDesk> self(this);
  const quint64 generation = ++tefGeneration_;
  tefLoading_ = true;
  tefError_.clear();
  emit changed();
  const auto loaded = co_await loadTefConfig(services_.backend, tenantId);
  if (!self || generation != tefGeneration_) co_return;
  terminal_->setConfig(tenantId, loaded.config);
  tefError_ = loaded.error;
  tefLoading_ = false;
  emit changed();
}

// What remains to pay. It bounds the amount in canConfirm and is the default the fields are reset
// to.
double PaymentDesk::balance() const {
  const auto totals = services_.screen.totals();
  return dialogBalance(totals.totalDue, totals.paid);
}

// 0 when no dialog is open.
qint64 PaymentDesk::amountCents() const {
  return dialog_ ? money::typedCentavos(dialog_->amountText) : 0;
}

// Only a manual registration of a method that paymentMethod marks as terminal asks for a code. A
// Terminal-mode charge gets its code from the provider's answer in finishApproved.
bool PaymentDesk::codeRequired() const {
  if (!dialog_ || dialog_->mode != Mode::Manual) return false;
  const auto method = paymentMethod(dialog_->method);
  return method && method->terminal();
}

// The comparison is done in centavos. With a balance of 100,00 (10000), "100,00" passes, while
// "100,01" (10001) and any zero amount are refused.
bool PaymentDesk::canConfirm() const {
  if (!dialog_) return false;
  const qint64 cents = amountCents();
  if (cents <= 0 || cents > money::toCentavos(balance())) return false;
  return !codeRequired() || !dialog_->code.trimmed().isEmpty();
}

bool PaymentDesk::hasUnsettledCharge() const {
  const auto &payments = services_.screen.data().pagamentos;
  return std::any_of(payments.begin(), payments.end(),
                     [](const RegisteredPayment &p) { return p.status == u"processando"; });
}

// Precondition: dialog_ is set. It records the balance so the screen's change handler can tell
// when the balance really moved.
void PaymentDesk::resetDialogFields() {
  dialog_->balance = balance();
  dialog_->amountText = fieldText(dialog_->balance);
  dialog_->parcelas = 1;
  dialog_->divisor.clear();
  dialog_->code.clear();
  dialog_->payer.clear();
}

// The checks run in this order and the first one that fails shows its error and returns false.
// Opening again replaces any dialog already open.
bool PaymentDesk::open(Mode mode) {
  auto &notifier = services_.notifier;
  const auto &screen = services_.screen;
  const auto &draft = screen.draft();
  const auto &permissions = screen.permissions();
  const auto refuse = [&](const QString &text) {
    notifier.toast(ToastKind::Error, text);
    return false;
  };
  if (!permissions.hasPermission(keys::kCreate))
    return refuse(QStringLiteral("Voce nao tem permissao para criar vendas."));
  if (!permissions.hasPermission(keys::kChargeNow))
    return refuse(QStringLiteral("Voce nao tem permissao para cobranca imediata."));
  if (!draft.cliente) return refuse(QStringLiteral("Selecione um cliente"));
  if (!draft.hasProducts()) {
    return refuse(draft.isLodging() ? QStringLiteral("Adicione uma reserva ao carrinho")
                                    : QStringLiteral("Adicione ingressos ao carrinho"));
  }
  if (!draft.isLodging()) {
    // Participants are checked against today's date. For example, 5 people with 3 complete gives
    // "Preencha os dados das 2 pessoas pendentes".
    const participants::Roster roster(draft, services_.clock.today());
    if (const int missing = roster.total() - roster.complete(); missing > 0)
      return refuse(QStringLiteral("Preencha os dados das %1 pessoas pendentes").arg(missing));
  }
  // The method is the one selected on the screen for the counter, and it stays fixed for this
  // dialog.
  const QString method = screen.data().formaBalcao;
  if (mode == Mode::Terminal) {
    if (!tef().configured())
      return refuse(QStringLiteral("TEF não configurado para este estabelecimento"));
    const auto known = paymentMethod(method);
    if (!known || !known->terminal())
      return refuse(QStringLiteral("Forma de pagamento não suportada no terminal"));
    if (hasUnsettledCharge()) return refuse(kBlocked);
  }
  // A courtesy or unknown method returns false without any notice.
  if (method == kCourtesy || !paymentMethod(method)) return false;
  dialog_ = std::make_unique<Dialog>();
  dialog_->mode = mode;
  dialog_->method = method;
  resetDialogFields();
  emit changed();
  return true;
}

void PaymentDesk::close() {
  if (!dialog_) return;
  dialog_.reset();
  emit changed();
}

// Keeps only digits and commas, so "R$ 1.234,56" is stored as "1234,56". Dots and the symbol
// vanish, and the field is reformatted by leaveAmount.
void PaymentDesk::typeAmount(const QString &text) {
  if (!dialog_) return;
  QString kept;
  for (const QChar c : text) {
    if (c.isDigit() || c == u',') kept += c;
  }
  dialog_->amountText = kept;
  emit changed();
}

void PaymentDesk::leaveAmount() {
  if (!dialog_) return;
  // A positive amount is rewritten in the field's formatted form. Zero or unparsable text is left
  // as typed.
  if (const qint64 cents = amountCents(); cents > 0) dialog_->amountText = fieldText(cents / 100.0);
  emit changed();
}

void PaymentDesk::payAll() {
  if (!dialog_ || balance() <= 0) return;
  dialog_->amountText = fieldText(balance());
  emit changed();
}

void PaymentDesk::split(int n) {
  // A divisor below 2 or a non-positive balance leaves the amount unchanged.
  if (!dialog_ || balance() <= 0 || n < 2) return;
  dialog_->amountText = fieldText(splitShare(balance(), n));
  emit changed();
}

void PaymentDesk::typeDivisor(const QString &text) {
  if (!dialog_) return;
  QString digits;
  for (const QChar c : text) {
    if (c.isDigit()) digits += c;
  }
  // "12345" is kept as "1234". A divisor of 0 or 1 is stored but does not touch the amount.
  dialog_->divisor = digits.left(4);
  const int n = dialog_->divisor.toInt();
  if (n >= 2 && balance() > 0) dialog_->amountText = fieldText(splitShare(balance(), n));
  emit changed();
}

bool PaymentDesk::setInstalments(int n) {
  // Refused outside credit and outside 1 to 12, leaving parcelas as it was.
  if (!dialog_ || dialog_->method != kCredit || n < 1 || n > 12) return false;
  dialog_->parcelas = n;
  emit changed();
  return true;
}

void PaymentDesk::typeCode(const QString &text) {
  if (!dialog_) return;
  dialog_->code = text;
  emit changed();
}

void PaymentDesk::typePayer(const QString &text) {
  if (!dialog_) return;
  dialog_->payer = text;
  emit changed();
}

// Stamps the payment with the current UTC time. A failed journal write only warns: the payment is
// still added to the screen.
void PaymentDesk::registerPayment(RegisteredPayment payment) {
  payment.processadoEm = services_.clock.nowIsoUtc();
  // On disk first: what the screen shows as taken survives anything that follows.
  if (!services_.journal.put(journalKey(), payment)) {
    services_.notifier.toast(
        ToastKind::Warning,
        QStringLiteral("Não foi possível guardar o pagamento no disco. Conclua a venda antes de "
                       "fechar o programa."));
  }
  services_.screen.addPayment(payment);
}

bool PaymentDesk::confirm() {
  // charging_ refuses a confirm while a terminal charge is still running.
  if (!canConfirm() || charging_) return false;
  const qint64 cents = amountCents();
  // Only credit carries the chosen instalments. Every other method is 1.
  const int parcelas = dialog_->method == kCredit ? dialog_->parcelas : 1;
  if (dialog_->mode == Mode::Manual) {
    RegisteredPayment payment;
    payment.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    payment.valor = cents / 100.0;
    payment.formaPagamento = dialog_->method;
    payment.parcelas = parcelas;
    if (const QString payer = dialog_->payer.trimmed(); !payer.isEmpty())
      payment.pagadorNome = payer;
    // Payer and code are trimmed here only. Blank text leaves the optional fields unset.
    if (const QString code = dialog_->code.trimmed(); !code.isEmpty())
      payment.codigoAutorizacao = code;
    // The dialog is closed before registering, so the balance drop caused by the new payment does
    // not reset fields that are about to disappear.
    dialog_.reset();
    registerPayment(payment);
    emit changed();
    return true;
  }
  // The configuration is checked again because it may have been reloaded since open().
  if (!tef().configured()) {
    services_.notifier.toast(ToastKind::Error, QStringLiteral("TEF não configurado"));
    return false;
  }
  const auto active = tef().activeTerminals();
  // With more than one active terminal the charge waits in the chooser, with the default terminal
  // preselected, and the dialog closes.
  if (active.size() > 1) {
    chooserCharge_ = std::make_pair(cents, parcelas);
    chosenTerminal_ = tef().defaultTerminal()->posId;
    dialog_.reset();
    emit changed();
    return true;
  }
  // One active terminal is used directly. None gives a null pos id, which charge() labels
  // "Terminal Padrão". The dialog stays open during the charge, and finishApproved refreshes it.
  const QJsonValue posId = active.isEmpty() ? QJsonValue(QJsonValue::Null) : active.first().posId;
  charge(cents, parcelas, posId);
  return true;
}

bool PaymentDesk::chooseTerminal(const QJsonValue &posId) {
  if (!chooserCharge_) return false;
  // Only known, active terminals can be chosen. Unknown or inactive ids leave the choice as it
  // was.
  const auto terminal = tef().terminal(posId);
  if (!terminal || !terminal->ativo) return false;
  chosenTerminal_ = terminal->posId;
  emit changed();
  return true;
}

bool PaymentDesk::confirmTerminal() {
  // An undefined chosenTerminal_ means nothing has been picked. The chooser is cleared before the
  // charge starts.
  if (!chooserCharge_ || chosenTerminal_.isUndefined()) return false;
  const auto [cents, parcelas] = *chooserCharge_;
  chooserCharge_.reset();
  charge(cents, parcelas, chosenTerminal_);
  return true;
}

void PaymentDesk::cancelChooser() {
  chooserCharge_.reset();
  emit changed();
}

void PaymentDesk::showWait(const QString &state, const QString &text) {
  // Created on first use. Later calls only overwrite its state and text.
  if (!wait_) wait_ = std::make_unique<Wait>();
  wait_->state = state;
  wait_->text = text;
  emit changed();
}

void PaymentDesk::closeWaitLater(std::chrono::milliseconds delay) {
  // Assigning a new timer replaces any pending closer. Its callback does nothing if another charge
  // started meanwhile, so a late close never hides a running charge's wait.
  waitCloser_ = services_.clock.makeTimer();
  waitCloser_->start(delay, [this] {
    if (charging_) return;
    wait_.reset();
    emit changed();
  });
}

bool PaymentDesk::closeWait() {
  // Refused while a charge runs, so the operator cannot dismiss a wait whose outcome is still
  // open.
  if (charging_ || !wait_) return false;
  wait_.reset();
  if (waitCloser_) waitCloser_->stop();
  emit changed();
  return true;
}

// posId empty or null means the provider's default terminal. A pos id that the configuration does
// not know is labelled from the id itself, for example "Terminal 42".
QCoro::Task<> PaymentDesk::charge(qint64 cents, int parcelas, std::optional<QJsonValue> posId) {
  QPointer<PaymentDesk> self(this);
  if (charging_) co_return;
  const QString method = services_.screen.data().formaBalcao;
  const bool pix = method == u"pix";
  const double amount = cents / 100.0;
  QString label = QStringLiteral("Terminal Padrão");
  if (posId && !posId->isNull()) {
    const auto terminal = tef().terminal(*posId);
    label = terminal ? terminal->label() : QStringLiteral("Terminal ") + posText(*posId);
  }
  // charging_ is set before the first suspension, so any confirm or charge that arrives meanwhile
  // is refused.
  charging_ = true;
  // A closer left over from the previous result must not hide this charge's wait.
  if (waitCloser_) waitCloser_->stop();
  showWait(QStringLiteral("enviando"), QStringLiteral("Enviando ao %1...").arg(label));

  TerminalRequest request;
  request.valorCentavos = cents;
  request.formaPagamento = method;
  request.parcelas = parcelas;
  // The order id comes from the clock in milliseconds, for example "split-123". It is kept on the
  // payment so later status reads and cancels can find the charge even without the provider's
  // payment id.
  request.orderId = QStringLiteral("split-") + QString::number(services_.clock.nowMs());
  request.descricao = QStringLiteral("Pagamento - R$ ") + plainAmount(amount);
  request.posId = posId;
  const auto sent = co_await terminal_->request(request);
  if (!self) co_return;

  // The local payment id is a fresh UUID, never the provider's id, which goes into
  // pagamentoTerminalId.
  RegisteredPayment payment;
  payment.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  payment.valor = amount;
  payment.formaPagamento = method;
  payment.parcelas = parcelas;
  if (posId && !posId->isNull()) payment.terminalId = *posId;
  payment.provider = tef().provider;
  payment.pedidoTerminalId = request.orderId;

  // A clear failure means nothing was taken: nothing is registered, and the wait closes after
  // kFailedClose.
  if (!sent.success && !sent.uncertain) {
    charging_ = false;
    const QString error =
        sent.error.isEmpty() ? QStringLiteral("Erro ao enviar ao terminal") : sent.error;
    showWait(QStringLiteral("naoConcluido"), QStringLiteral("Erro: ") + error);
    services_.notifier.toast(ToastKind::Error, error);
    closeWaitLater(kFailedClose);
    co_return;
  }
  if (!sent.success) {
    // No answer: the charge may be on the terminal all the same.
    co_await settleUnknown(label, payment);
    co_return;
  }
  // An uncertain send never reaches this line, so settleUnknown may get a payment without
  // pagamentoTerminalId and rely on the order id alone.
  payment.pagamentoTerminalId = sent.paymentId;
  showWait(QStringLiteral("aguardando"),
           pix ? QStringLiteral("%1 exibindo QR Code PIX...\n\nTempo limite: 3 minutos").arg(label)
               : QStringLiteral("Aguarde o cliente inserir o cartão no %1...\n\nTempo limite: 2 "
                                "minutos")
                     .arg(label));
  const QString paymentId = sent.paymentId;
  // The observer holds the QPointer rather than this, so status updates after the desk is
  // destroyed are ignored. It only refreshes the text while the provider reports the charge as
  // pending.
  const auto observer = [self](const TerminalStatus &status) {
    if (self && status.success && status.pendente) {
      self->showWait(QStringLiteral("aguardando"),
                     QStringLiteral("Aguardando pagamento... (") + status.message + u')');
    }
  };
  // PIX waits 3 minutes and card 2, matching the limits shown in the wait text.
  const auto limit = pix ? kPixLimit : kCardLimit;
  const auto outcome = co_await terminal_->wait(paymentId, limit, observer);
  if (!self) co_return;

  if (outcome.end == WaitEnd::Approved) {
    finishApproved(label, payment, outcome.status.dadosPagamento);
    co_return;
  }
  if (outcome.end == WaitEnd::Cancelled) {
    // Declined at the terminal; the cancel goes out all the same.
    charging_ = false;
    showWait(QStringLiteral("naoConcluido"), QStringLiteral("Tempo esgotado. Cancelando..."));
    co_await terminal_->cancel(paymentId);
    if (!self) co_return;
    finishNotApproved();
    co_return;
  }
  // The limit passed or the status could not be read: the customer may have paid.
  co_await settleUnknown(label, payment);
}

// The terminal approved the charge: it is journalled and shown, with the codes the provider gave.
void PaymentDesk::finishApproved(const QString &terminalLabel, RegisteredPayment payment,
                                 const std::optional<PaymentData> &data) {
  // The provider's authorization code and NSU replace the payment's fields only when they are
  // non-empty.
  charging_ = false;
  if (data) {
    if (!data->autorizacao.isEmpty()) payment.codigoAutorizacao = data->autorizacao;
    if (!data->nsu.isEmpty()) payment.nsu = data->nsu;
  }
  registerPayment(payment);
  showWait(QStringLiteral("aprovado"),
           QStringLiteral("Pagamento aprovado no %1!").arg(terminalLabel));
  services_.notifier.toast(ToastKind::Success, QStringLiteral("Pagamento de R$ %1 aprovado no %2!")
                                                   .arg(plainAmount(payment.valor), terminalLabel));
  // The open dialog is brought to the new, lower balance.
  if (dialog_) resetDialogFields();
  closeWaitLater(kApprovedClose);
}

// Declined, or cancelled after its time ran out: nothing was taken.
void PaymentDesk::finishNotApproved() {
  // Nothing is registered. The wait shows the error and closes after kFailedClose.
  charging_ = false;
  const QString error = QStringLiteral("Pagamento não aprovado ou tempo esgotado");
  showWait(QStringLiteral("naoConcluido"), QStringLiteral("Erro: ") + error);
  services_.notifier.toast(ToastKind::Error, error);
  closeWaitLater(kFailedClose);
}

// One more look, then a cancel; a charge that is neither approved nor surely cancelled stays in
// the list as "processando" until it is settled.
QCoro::Task<> PaymentDesk::settleUnknown(QString terminalLabel, RegisteredPayment pending) {
  // The parameters are copied into locals that are used across every await below.
  QPointer<PaymentDesk> self(this);
  const QString label = terminalLabel;
  RegisteredPayment payment = pending;
  showWait(QStringLiteral("aguardando"),
           QStringLiteral("Verificando o pagamento no %1...").arg(label));
  const QString paymentId = payment.pagamentoTerminalId.value_or(QString());
  const QString orderId = payment.pedidoTerminalId.value_or(QString());
  // One last status read, by provider payment id and order id. Approval here ends like a normal
  // approval.
  const auto last = co_await terminal_->status(paymentId, orderId);
  if (!self) co_return;
  if (last.success && last.aprovado) {
    finishApproved(label, payment, last.dadosPagamento);
    co_return;
  }
  showWait(QStringLiteral("naoConcluido"), QStringLiteral("Tempo esgotado. Cancelando..."));
  const bool cancelled = co_await terminal_->cancel(paymentId, orderId);
  if (!self) co_return;
  // charging_ is cleared only after the cancel answers, so no new charge can start while the
  // outcome is still open.
  charging_ = false;
  if (cancelled) {
    finishNotApproved();
    co_return;
  }
  // Neither approved nor surely cancelled. The payment is journalled as "processando", which
  // blocks new terminal charges, and is rechecked from 10 s on.
  payment.status = QStringLiteral("processando");
  registerPayment(payment);
  showWait(QStringLiteral("incerto"),
           QStringLiteral("Não foi possível confirmar o pagamento no %1. Ele fica como "
                          "\"Processando\" até ser confirmado ou cancelado: verifique novamente "
                          "antes de cobrar outra vez.")
               .arg(label));
  services_.notifier.toast(ToastKind::Warning,
                           QStringLiteral("Pagamento no %1 sem confirmação.").arg(label));
  scheduleRecheck(payment.id, 0);
}

void PaymentDesk::scheduleRecheck(const QString &paymentId, int attempt) {
  // min(attempt, 8) bounds the shift: 10000 << 8 is 2560000 ms before the cap applies, so the left
  // shift cannot overflow for large attempt counts.
  const qint64 delay = std::min(kRecheckFirstMs << std::min(attempt, 8), kRecheckMaxMs);
  auto timer = services_.clock.makeTimer();
  // The callback captures this. The timer is owned by rechecks_, and the desk owns rechecks_.
  timer->start(std::chrono::milliseconds(delay),
               [this, paymentId, attempt] { keepChecking(paymentId, attempt + 1); });
  // The timer being replaced may be the one whose callback runs now: it is kept until the next
  // schedule instead of being destroyed under its own feet.
  retiredRechecks_.clear();
  if (auto previous = rechecks_.find(paymentId); previous != rechecks_.end())
    retiredRechecks_.push_back(std::move(previous->second));
  rechecks_[paymentId] = std::move(timer);
}

QCoro::Task<> PaymentDesk::keepChecking(QString paymentId, int attempt) {
  QPointer<PaymentDesk> self(this);
  // Rechecks automatically without announcing, and schedules another only while the payment is
  // still "processando". An approval or cancel stops the chain.
  co_await recheck(paymentId, false);
  if (self && isUnsettled(paymentId)) scheduleRecheck(paymentId, attempt);
}

bool PaymentDesk::isUnsettled(const QString &paymentId) const {
  const auto &payments = services_.screen.data().pagamentos;
  return std::any_of(payments.begin(), payments.end(), [&](const RegisteredPayment &p) {
    return p.id == paymentId && p.status == u"processando";
  });
}

QCoro::Task<> PaymentDesk::recheck(QString paymentId, bool announce) {
  QPointer<PaymentDesk> self(this);
  const auto &payments = services_.screen.data().pagamentos;
  const auto it = std::find_if(payments.begin(), payments.end(),
                               [&](const RegisteredPayment &p) { return p.id == paymentId; });
  // Only payments still "processando" are read. A payment that is unknown or already settled
  // returns at once.
  if (it == payments.end() || it->status != u"processando") co_return;
  // A copy is taken because the screen's list may change while the status is awaited.
  RegisteredPayment payment = *it;
  const QString terminalId = payment.pagamentoTerminalId.value_or(QString());
  const QString orderId = payment.pedidoTerminalId.value_or(QString());
  const auto status = co_await terminal_->status(terminalId, orderId);
  if (!self) co_return;
  // An approval turns the entry into an ordinary approved payment, updated in the journal first
  // and then on the screen.
  if (status.success && status.aprovado) {
    payment.status = QStringLiteral("aprovado");
    if (status.dadosPagamento && !status.dadosPagamento->autorizacao.isEmpty())
      payment.codigoAutorizacao = status.dadosPagamento->autorizacao;
    if (status.dadosPagamento && !status.dadosPagamento->nsu.isEmpty())
      payment.nsu = status.dadosPagamento->nsu;
    services_.journal.put(journalKey(), payment);
    (void)services_.screen.updatePayment(payment);
    services_.notifier.toast(ToastKind::Success,
                             QStringLiteral("Pagamento de R$ %1 confirmado no terminal.")
                                 .arg(plainAmount(payment.valor)));
    co_return;
  }
  // A charge reported as cancelled counts as settled. Otherwise a cancel is attempted, and only a
  // successful cancel settles it.
  bool settled = status.success && status.cancelado;
  if (!settled) settled = co_await terminal_->cancel(terminalId, orderId);
  if (!self) co_return;
  if (!settled) {
    if (announce) {
      services_.notifier.toast(ToastKind::Warning,
                               QStringLiteral("O pagamento continua sem confirmação no terminal."));
    }
    co_return;
  }
  services_.journal.remove(journalKey(), payment.id);
  (void)services_.screen.removePayment(payment.id);
  // The payment's timer is moved to retiredRechecks_ rather than destroyed, because this may run
  // from that timer's own callback chain.
  if (auto timer = rechecks_.find(payment.id); timer != rechecks_.end()) {
    retiredRechecks_.push_back(std::move(timer->second));
    rechecks_.erase(timer);
  }
  services_.notifier.toast(ToastKind::Info,
                           QStringLiteral("A cobrança de R$ %1 foi cancelada no terminal.")
                               .arg(plainAmount(payment.valor)));
}

QCoro::Task<bool> PaymentDesk::remove(QString paymentId) {
  QPointer<PaymentDesk> self(this);
  const auto &payments = services_.screen.data().pagamentos;
  const auto it = std::find_if(payments.begin(), payments.end(),
                               [&](const RegisteredPayment &p) { return p.id == paymentId; });
  // An unknown id or an unsettled charge is refused. An unsettled charge can only leave the list
  // through recheck.
  if (it == payments.end() || it->status == u"processando") co_return false;
  const RegisteredPayment payment = *it;
  // Only approved charges with a provider payment id are cancelled at the terminal, after the
  // operator confirms. Manual payments are removed directly.
  if (payment.pagamentoTerminalId && payment.status == u"aprovado") {
    platform::ConfirmationRequest question;
    question.title = QStringLiteral("Estornar pagamento no terminal?");
    question.description =
        QStringLiteral(
            "O pagamento de %1 foi aprovado no terminal. Para removê-lo, a cobrança é "
            "cancelada no terminal.")
            .arg(money::formatCurrency(payment.valor));
    question.confirmLabel = QStringLiteral("Estornar e remover");
    question.cancelLabel = QStringLiteral("Manter");
    question.destructive = true;
    const bool confirmed = co_await services_.notifier.confirm(question);
    if (!self || !confirmed) co_return false;
    const QString terminalId = *payment.pagamentoTerminalId;
    const QString orderId = payment.pedidoTerminalId.value_or(QString());
    const bool cancelled = co_await terminal_->cancel(terminalId, orderId);
    if (!self) co_return false;
    // If the cancel fails, the payment stays both in the journal and on the screen.
    if (!cancelled) {
      services_.notifier.toast(ToastKind::Error,
                               QStringLiteral("Não foi possível estornar o pagamento no terminal. "
                                              "Ele continua registrado."));
      co_return false;
    }
  }
  // The journal is updated before the screen, as in registerPayment.
  services_.journal.remove(journalKey(), paymentId);
  (void)services_.screen.removePayment(paymentId);
  co_return true;
}

QJsonObject PaymentDesk::snapshot() const {
  // Empty strings become JSON null, for both the TEF error and the blocking message.
  QJsonObject snapshot{
      {"tef", QJsonObject{{"configurado", tef().configured()},
                          {"provider", tef().provider},
                          {"carregando", tefLoading_},
                          {"erro", tefError_.isEmpty() ? QJsonValue() : QJsonValue(tefError_)}}},
      {"cobrando", charging_},
      {"bloqueado", hasUnsettledCharge() ? QJsonValue(kBlocked) : QJsonValue()}};
  if (dialog_) {
    const auto method = paymentMethod(dialog_->method);
    const double saldo = balance();
    const auto totals = services_.screen.totals();
    const qint64 cents = amountCents();
    const double amount = cents / 100.0;
    // The amount is compared with the balance in centavos, as in canConfirm.
    const bool exceeds = cents > money::toCentavos(saldo);
    QJsonArray splits;
    for (int n : {2, 3, 4}) splits.append(QJsonObject{{"n", n}, {"valor", splitShare(saldo, n)}});
    const int divisor = dialog_->divisor.toInt();
    QJsonArray instalments;
    if (dialog_->method == kCredit) {
      for (int n = 1; n <= 12; ++n)
        instalments.append(QJsonObject{{"n", n}, {"valor", amount / n}});
    }
    const bool terminal = dialog_->mode == Mode::Terminal;
    snapshot.insert(
        "dialogo",
        QJsonObject{
            {"modo", terminal ? "terminal" : "manual"},
            {"forma", dialog_->method},
            {"titulo", QStringLiteral("Pagamento - ") + (method ? method->dialogLabel : QString())},
            {"descricao", terminal ? QStringLiteral("Processamento via terminal")
                                   : QStringLiteral("Registro manual")},
            {"total", totals.totalDue},
            {"pago", totals.paid},
            {"saldo", saldo},
            {"valorTexto", dialog_->amountText},
            {"valor", amount},
            {"excede", exceeds},
            {"resta", cents > 0 && !exceeds && amount < saldo - 0.0049 ? QJsonValue(saldo - amount)
                                                                       : QJsonValue()},
            {"divisoes", splits},
            {"divisor", dialog_->divisor},
            {"divisaoOutro", divisor >= 2 ? QJsonValue(splitShare(saldo, divisor)) : QJsonValue()},
            {"parcelas", dialog_->parcelas},
            {"opcoesParcelas", instalments},
            {"pedeCodigo", codeRequired()},
            {"codigo", dialog_->code},
            {"pagador", dialog_->payer},
            {"podeConfirmar", canConfirm() && !charging_},
            {"confirmar", (terminal ? QStringLiteral("Cobrar ") : QStringLiteral("Confirmar ")) +
                              money::formatCurrency(amount)}});
  }
  if (chooserCharge_) {
    QJsonArray terminals;
    const auto standard = tef().defaultTerminal();
    for (const auto &terminal : tef().activeTerminals()) {
      // The default and selected flags are worked out by QJsonValue equality of pos ids, so a
      // number and a string id never match.
      terminals.append(QJsonObject{{"posId", terminal.posId},
                                   {"nome", terminal.nome},
                                   {"pos", QStringLiteral("POS #") + posText(terminal.posId)},
                                   {"padrao", standard && standard->posId == terminal.posId},
                                   {"selecionado", terminal.posId == chosenTerminal_}});
    }
    snapshot.insert("escolhaTerminal", QJsonObject{{"terminais", terminals}});
  }
  if (wait_) {
    // "enviando" and "aguardando" keep the default instruction. emAndamento tells the view whether
    // the wait can still be closed.
    QString description = QStringLiteral("Siga as instruções no terminal.");
    if (wait_->state == u"aprovado") description = QStringLiteral("Pagamento confirmado.");
    if (wait_->state == u"naoConcluido") description = QStringLiteral("Pagamento não concluído.");
    if (wait_->state == u"incerto") description = QStringLiteral("Pagamento sem confirmação.");
    snapshot.insert("espera", QJsonObject{{"estado", wait_->state},
                                          {"texto", wait_->text},
                                          {"descricao", description},
                                          {"emAndamento", charging_}});
  }
  return snapshot;
}

}  // namespace velatto::sales
