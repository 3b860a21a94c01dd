/*
 * Carries a sale from "Concluir venda" to its post-sale result. finalize() picks one flow from the
 * draft's charging mode and whether it is a stay. The counter and link flows first settle any
 * attempt left in the journal, then repeat their checks and read the payment account. They record
 * a journal entry before the first backend write and write the order through OrderWriter, which
 * reports each phase back through recordPhase. A success marks the entry concluded and announces
 * the result; a failure goes through failed(), which withdraws any link before undoing the order.
 * settle() uses the same entry to finish or undo an attempt that a crash cut short.
 */
#include "app/sales/screen/sale_finalization.h"

#include "app/backend/audit_log.h"
#include "app/sales/checkout/counter_checks.h"
#include "app/sales/checkout/ticket_quote.h"
#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/draft/sale_draft_json.h"
#include "app/sales/payments/payment_methods.h"
#include "app/sales/promotions/payment_method_promotions.h"
#include "app/sales/screen/finalization_support.h"

#include <QDateTime>
#include <QPointer>

namespace velatto::sales {

namespace {

using backend::TableQuery;
using platform::ToastKind;

using namespace finalization;

// Collects the draft's ticket type ids in line order, skipping empty ids and repeats: lines with
// ids A, "", A, B give [A, B]. The same list feeds the payment-account read and the promotion
// simulation.
QStringList ticketTypeIds(const SaleDraft &draft) {
  QStringList ids;
  for (const auto &line : draft.itens) {
    if (!line.tipoIngressoId.isEmpty() && !ids.contains(line.tipoIngressoId))
      ids << line.tipoIngressoId;
  }
  return ids;
}

}  // namespace

// Only stores the services; nothing is loaded until a flow runs.
SaleFinalization::SaleFinalization(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)) {}

// profileId_ becomes the order's vendedorId and the quote's operadorId; until this is called both
// are empty.
void SaleFinalization::setOperator(const QString &profileId, const QString &nome,
                                   const QString &email) {
  profileId_ = profileId;
  profileName_ = nome;
  userEmail_ = email;
}

// The journal key is derived from the screen's current tenant and user on every call, not cached.
QString SaleFinalization::owner() const {
  return FinalizationJournal::ownerOf(services_.screen.tenantId(), services_.screen.userId());
}

// Falls back from profile name to email to a fixed label, so the post-sale view and link record
// always get a non-empty name.
QString SaleFinalization::operatorName() const {
  if (!profileName_.isEmpty()) return profileName_;
  if (!userEmail_.isEmpty()) return userEmail_;
  return QStringLiteral("Operador");
}

// Entry point for every mode; the guards below return silently with no toast.
QCoro::Task<> SaleFinalization::finalize() {
  auto &screen = services_.screen;
  const auto &draft = screen.draft();
  // Blocks a second run while one is in progress, while the screen reports finalizing, or while
  // the post-sale view is up, so a double click cannot write two orders.
  if (running_ || screen.finalizing() || screen.postSaleShown()) co_return;
  if (!draft.cliente || screen.tenantId().isEmpty() || screen.userId().isEmpty()) co_return;
  if (!draft.modo) co_return;
  const ChargingMode mode = *draft.modo;
  const bool lodging = draft.isLodging();
  // Every flow keeps a guard like this one. After each co_await, a null self means the object was
  // destroyed and the coroutine returns without touching members.
  QPointer<SaleFinalization> self(this);
  running_ = true;
  // Both flags are set before any flow awaits, and are cleared only after the chosen flow returns.
  // The flows themselves therefore just return on refusal or failure.
  screen.setFinalizing(true);
  // (One co_await per branch: a task made inside a conditional operand trips the compiler.)
  if (mode == ChargingMode::Imediato && lodging) {
    // Imediato covers both the counter sale and the courtesy; any mode other than Imediato and
    // Link falls through to the quote flows.
    co_await lodgingCounter();
  } else if (mode == ChargingMode::Imediato) {
    co_await counterSale();
  } else if (mode == ChargingMode::Link && lodging) {
    co_await lodgingLink();
  } else if (mode == ChargingMode::Link) {
    co_await linkSale();
  } else if (lodging) {
    co_await lodgingQuote();
  } else {
    co_await quote();
  }
  if (!self) co_return;
  running_ = false;
  services_.screen.setFinalizing(false);
}

// With no journal entry for this owner it answers true at once; otherwise it runs recover().
// recover() also answers false when another recovery is already running, so that case is refused
// with the same toast.
QCoro::Task<bool> SaleFinalization::settledBeforeStart() {
  QPointer<SaleFinalization> self(this);
  if (!services_.journal.entry(owner())) co_return true;
  const bool settled = co_await recover();
  if (!self) co_return false;
  if (!settled) {
    services_.notifier.toast(
        ToastKind::Error,
        QStringLiteral("A venda interrompida anteriormente ainda não foi desfeita. Tente "
                       "novamente em instantes."));
  }
  co_return settled;
}

// Order of steps: settle leftovers, closing times, local refusals, promotions and coupon, refusals
// again, payment account, journal entry, order write, result. Every refusal returns before the
// journal entry exists, so nothing needs undoing.
QCoro::Task<> SaleFinalization::counterSale() {
  QPointer<SaleFinalization> self(this);
  auto &screen = services_.screen;
  auto &notifier = services_.notifier;

  const bool settled = co_await settledBeforeStart();
  if (!self || !settled) co_return;
  // Each re-check is optional; an unset callback skips it.
  if (services_.recheckClosing) {
    const bool open = co_await services_.recheckClosing();
    if (!self || !open) co_return;
  }
  // A courtesy is a counter sale whose chosen method is kCourtesy; it skips the discount re-check
  // and is written with total 0 in the result.
  const bool courtesy = screen.data().formaBalcao == kCourtesy;
  if (const auto refusal =
          counterSaleRefusal({screen.data(), screen.totals(), screen.permissions(), courtesy})) {
    refuse(*refusal);
    co_return;
  }
  if (services_.recheckDiscounts && !courtesy) {
    const auto discounts = co_await services_.recheckDiscounts();
    if (!self) co_return;
    if (!discounts) {
      refuse(discounts.error());
      co_return;
    }
    // The promotions may have moved the total the payments were taken for.
    if (const auto refusal =
            counterSaleRefusal({screen.data(), screen.totals(), screen.permissions(), courtesy})) {
      refuse(*refusal);
      co_return;
    }
  }

  // Snapshots are taken after the re-checks, so the order is written with the re-priced totals,
  // and later edits on the screen cannot change it mid-write.
  const SaleScreenData data = screen.data();
  const SaleTotals totals = screen.totals();
  // first is the payment account name; second maps each ticket type id to its voucher instruction
  // lines.
  const auto account = co_await accountAndInstructions(data.rascunho);
  if (!self) co_return;
  if (!account) {
    refuse(account.error());
    co_return;
  }

  notifier.toast(
      ToastKind::Loading,
      courtesy ? QStringLiteral("Emitindo cortesia…") : QStringLiteral("Registrando venda…"),
      kToastId);

  OrderContext context = newOrderContext();
  context.contaPagamento = account->first;
  context.courtesy = courtesy;
  context.courtesyReason = data.motivoCortesia.trimmed();
  context.chosenMethod = data.formaBalcao;

  // Recorded before the first write: a crash from here on is settled at the next start.
  const auto entry = startEntry(context, data);
  // A null entry means the journal could not be written; startEntry already showed the error and
  // no backend write has happened.
  if (!entry) co_return;
  // The lambda holds the shared entry, so phases recorded by the writer update the same object
  // that failed() later receives. A false return from it stops the writer before that phase.
  const auto recordPhase = [this, entry](const QString &phase, const QString &numero) {
    return this->recordPhase(*entry, phase, numero);
  };

  OrderWriter writer(services_.backend, notifier, services_.priceCheck, recordPhase, kToastId);
  // A counter order carries the taken payments and no link amounts.
  CounterOrder order{context, data.rascunho, totals, data.pagamentos, account->second, {}};
  auto written = co_await writer.write(std::move(order));
  if (!self) co_return;
  if (!written) {
    // failed() is awaited so the undo completes before this flow returns and finalize() clears
    // running_.
    co_await failed(*entry, written.error(), kCounterFailed);
    co_return;
  }
  context.numero = written->numero;

  const auto customer = orderCustomer(data.rascunho);
  PostSaleResult result;
  result.pedidoId = context.orderId;
  result.numeroPedido = context.numero;
  result.modo = courtesy ? kCourtesy : QStringLiteral("imediato");
  result.valorTotal = courtesy ? 0.0 : totals.totalDue;
  result.clienteEmail = customer.email;
  result.clienteNome = customer.nome;
  // The label comes from the same row builder the order uses, so the post-sale view shows the
  // stored forma_pagamento.
  result.formaPagamento = counterOrderRow(context, data.rascunho, totals, data.pagamentos)
                              .value("forma_pagamento")
                              .toString();
  result.operadorNome = operatorName();
  result.itens = written->itens;
  // Concluded before the audit and notices: if the program stops during them, settle() shows this
  // result instead of undoing a finished sale.
  markConcluded(*entry, result);
  co_await completed(context, data.rascunho, totals, result);
}

// With no ticket lines there is nothing to read: the result is "principal" and an empty map.
// Otherwise it makes one read of tipos_ingresso by id, and paymentAccount() chooses the account
// from those rows; its refusal text is passed on unchanged.
QCoro::Task<std::expected<std::pair<QString, QHash<QString, QStringList>>, QString>>
SaleFinalization::accountAndInstructions(SaleDraft draft) {
  QHash<QString, QStringList> instructions;
  const QStringList ids = ticketTypeIds(draft);
  if (ids.isEmpty()) co_return std::pair{QStringLiteral("principal"), instructions};
  auto query = TableQuery::from(QStringLiteral("tipos_ingresso"));
  query.select(QStringLiteral("id,conta_pagamento,voucher_instrucoes"));
  const auto rows = co_await services_.backend.client.rowsByIds(query, QStringLiteral("id"), ids);
  // Selling on the principal account by mistake sends the money elsewhere: a failed read stops.
  if (!rows) {
    co_return std::unexpected(QStringLiteral(
        "Não foi possível conferir a conta de pagamento dos ingressos. Tente novamente."));
  }
  const auto account = paymentAccount(*rows);
  if (!account) co_return std::unexpected(account.error());
  // Instructions may be stored as a single string or an array. "Traga documento" gives ["Traga
  // documento"], ["a","b"] gives ["a","b"], and null or an empty string gives []. For a string,
  // toArray() is empty, so the loop adds nothing twice.
  for (const auto &value : *rows) {
    const auto row = value.toObject();
    const auto lines = row.value("voucher_instrucoes");
    QStringList texts;
    if (lines.isString() && !lines.toString().isEmpty()) texts << lines.toString();
    for (const auto &line : lines.toArray()) texts << line.toString();
    instructions.insert(row.value("id").toString(), texts);
  }
  co_return std::pair{*account, instructions};
}

// Runs after the entry is concluded: it writes the audit, starts the outside sync, then announces.
QCoro::Task<> SaleFinalization::completed(OrderContext context, SaleDraft draft, SaleTotals totals,
                                          PostSaleResult result) {
  QPointer<SaleFinalization> self(this);
  const auto audit =
      counterSaleAudit(context, draft, totals,
                       services_.screen.permissions().hasPermission(keys::kDiscountAboveLimit));
  backend::AuditEntry entry;
  entry.userId = context.userId;
  entry.action = QStringLiteral("payment");
  entry.module = QStringLiteral("vendas");
  entry.description = audit.description;
  entry.entityType = QStringLiteral("pedido");
  entry.entityId = context.orderId;
  entry.tenantId = context.tenantId;
  // A courtesy is logged as a warning, any other counter sale as info.
  entry.severity = context.courtesy ? QStringLiteral("warning") : QStringLiteral("info");
  entry.metadata = audit.metadata;
  auto &client = services_.backend.client;
  const backend::RpcCall write(QStringLiteral("log_audit"), entry.toParameters());
  // Awaited so the audit is sent before the view changes; its outcome is not examined and announce
  // follows either way.
  co_await client.rpc(write);
  if (!self) co_return;

  // Outside systems hear of the sale; nobody waits for them.
  const QJsonObject notice{{"tenant_id", context.tenantId},
                           {"evento", QStringLiteral("pdv_venda")},
                           {"entidade_id", context.orderId}};
  // Started at once and never awaited. The body is taken by value, so the coroutine keeps its own
  // copy after this function returns.
  [](backend::BackendClient &sender, QJsonObject body) -> QCoro::Task<> {
    co_await sender.invoke(QStringLiteral("sync-bitrix24"), body);
  }(client, notice);

  announce(result, QStringLiteral("Pedido #%1 finalizado").arg(context.numero));
}

// Decides the attempt's fate in order: the link first, then the order. Example: an entry whose
// written list holds the order phase and that has no link id goes straight to undoOrder.
QCoro::Task<SaleFinalization::Undoing> SaleFinalization::undo(FinalizationEntry entry) {
  QPointer<SaleFinalization> self(this);
  auto &notifier = services_.notifier;
  if (!entry.linkId.isEmpty()) {
    // A link that may be live is withdrawn before its order goes: a customer must never pay for
    // an order that no longer exists.
    const auto withdrawal =
        co_await withdrawPaymentLink(services_.backend, entry.linkId, services_.screen.tenantId());
    // Unknown, or the object gone, yields Unsettled so the journal entry stays and the next start
    // tries again.
    if (!self || withdrawal == LinkWithdrawal::Unknown) co_return Undoing::Unsettled;
    // A paid link means the customer's money exists: the order is kept and only a warning is
    // shown.
    if (withdrawal == LinkWithdrawal::AlreadyPaid) {
      notifier.toast(ToastKind::Warning,
                     QStringLiteral("O link do pedido #%1 já foi pago pelo cliente; o pedido foi "
                                    "mantido.")
                         .arg(entry.numero),
                     kToastId);
      co_return Undoing::Kept;
    }
  }
  // When the order phase was never recorded there is nothing on the backend to remove.
  if (!entry.written.contains(phases::kOrder)) co_return Undoing::Undone;
  bool undone = false;
  // A stay with reservations is undone through the lodging path, which also takes a reason.
  if (entry.written.contains(phases::kReservations)) {
    const QString reason = QStringLiteral("venda interrompida");
    undone = co_await undoLodgingOrder(services_.backend, entry.orderId, reason);
  } else {
    undone = co_await undoOrder(services_.backend, entry.orderId);
  }
  co_return undone ? Undoing::Undone : Undoing::Unsettled;
}

// The owner is read before awaiting so the entry removed afterwards is the one this attempt
// created.
QCoro::Task<> SaleFinalization::failed(FinalizationEntry entry, QString message, QString fallback) {
  QPointer<SaleFinalization> self(this);
  const QString journalOwner = owner();
  const Undoing undoing = co_await undo(entry);
  if (!self) co_return;
  // Undone and Kept both drop the entry; Unsettled keeps it for settledBeforeStart() and the next
  // start.
  if (undoing != Undoing::Unsettled) services_.journal.remove(journalOwner);
  // Kept already showed its warning in undo(), so no error follows.
  if (undoing == Undoing::Kept) co_return;
  const bool settled = undoing == Undoing::Undone;
  // An empty message (a journal write that failed, or the object destroyed in issueLink) falls
  // back to the flow's own text.
  QString text = message.isEmpty() ? fallback : message;
  if (!settled) {
    text += QStringLiteral(
        " A venda não pôde ser desfeita por completo; o programa tentará de "
        "novo antes da próxima venda.");
  }
  services_.notifier.toast(ToastKind::Error, text, kToastId);
}

// A call made while settle() runs answers false at once instead of settling the same entry twice.
QCoro::Task<bool> SaleFinalization::recover() {
  if (recovering_) co_return false;
  QPointer<SaleFinalization> self(this);
  recovering_ = true;
  const bool settled = co_await settle();
  if (self) recovering_ = false;
  co_return settled;
}

// Cases in order: no entry; a concluded result; payments taken for a stay; an order or link to
// undo; nothing written. Only the payments case and the Unsettled case return with the entry still
// present.
QCoro::Task<bool> SaleFinalization::settle() {
  QPointer<SaleFinalization> self(this);
  const QString journalOwner = owner();
  const auto entry = services_.journal.entry(journalOwner);
  if (!entry) co_return true;
  auto &notifier = services_.notifier;
  // Orders not yet numbered show "—" in the messages.
  const QString numero = entry->numero.isEmpty() ? QStringLiteral("—") : entry->numero;

  if (entry->concluded()) {
    // A result that does not parse still ends with the info toast and the entry removed.
    if (const auto result = postSaleFromJson(entry->result)) {
      services_.screen.markCurrentAsSaved();
      emit concluded(*result);
    }
    notifier.toast(
        ToastKind::Info,
        QStringLiteral("O pedido #%1 foi concluído antes de o programa fechar.").arg(numero));
    services_.journal.remove(journalOwner);
    co_return true;
  }

  // Checked before the order case, so a stay whose money was taken is completed, never undone.
  if (entry->written.contains(phases::kPayments)) {
    // The money was taken and the stay written: only the payment rows are missing.
    const bool recorded = co_await recordMissingPayments(*entry);
    if (!self) co_return false;
    if (recorded) {
      const PostSaleResult result = recoveredStaySale(*entry);
      co_await auditStay(recoveredStayAudit(*entry, result));
      if (!self) co_return false;
      // The sale is complete: its view replaces the screen, so it is never sold a second time.
      announce(result,
               QStringLiteral("Os pagamentos do pedido #%1 foram registrados.").arg(numero));
    }
    // When the rows could not be recorded the entry stays and false makes the caller refuse a new
    // sale.
    co_return recorded;
  }
  if (entry->written.contains(phases::kOrder) || !entry->linkId.isEmpty()) {
    // Reached for any order phase or a recorded link id, even if only the link record exists.
    const Undoing undoing = co_await undo(*entry);
    if (!self) co_return false;
    if (undoing == Undoing::Kept) {
      services_.journal.remove(journalOwner);
      co_return true;
    }
    if (undoing == Undoing::Unsettled) {
      notifier.toast(ToastKind::Error,
                     QStringLiteral("Não foi possível desfazer a venda interrompida (pedido #%1). "
                                    "O programa tentará de novo antes da próxima venda.")
                         .arg(numero));
      co_return false;
    }
  }
  // Restores the cart and payments captured by startEntry(), then drops the entry whatever the
  // restore did.
  if (auto data = saleScreenDataFromJson(entry->data)) services_.screen.restoreData(*data);
  services_.journal.remove(journalOwner);
  notifier.toast(ToastKind::Warning,
                 entry->written.contains(phases::kOrder)
                     ? QStringLiteral("A venda interrompida (pedido #%1) foi desfeita; o carrinho "
                                      "e os pagamentos voltaram para a tela.")
                           .arg(numero)
                     : QStringLiteral("A venda interrompida não chegou a ser gravada; o carrinho "
                                      "e os pagamentos voltaram para a tela."));
  co_return true;
}

// Cached by tenant: the same tenant reuses it, a different tenant reloads and replaces the cache.
QCoro::Task<OnlinePaymentConfig> SaleFinalization::onlineConfig() {
  QPointer<SaleFinalization> self(this);
  const QString tenantId = services_.screen.tenantId();
  if (config_ && configTenant_ == tenantId) co_return *config_;
  const auto loaded = co_await loadOnlinePaymentConfig(services_.backend, tenantId);
  // A load that finishes after destruction is returned without caching.
  if (!self) co_return loaded;
  // A failed load stands until the tenant changes, as a configuration that is not there.
  config_ = loaded;
  configTenant_ = tenantId;
  co_return loaded;
}

// Prefers the fees the summary already holds; otherwise it reads them from the backend on every
// call, with no cache.
QCoro::Task<FeeSettings> SaleFinalization::feeSettings() {
  if (services_.loadedFees) {
    if (const auto fees = services_.loadedFees()) co_return *fees;
  }
  const QString tenantId = services_.screen.tenantId();
  co_return co_await loadFeeSettings(services_.backend, tenantId);
}

// Like the counter sale, but a customer completion step and its second refusal run first. The
// total decides whether a provider is involved at all.
QCoro::Task<> SaleFinalization::linkSale() {
  QPointer<SaleFinalization> self(this);
  auto &screen = services_.screen;
  auto &notifier = services_.notifier;
  // Reads the screen on each call, so the check after ensureLinkData sees the completed customer.
  const auto refusal = [&screen] {
    return linkSaleRefusal({screen.data(), screen.totals(), screen.permissions(), false});
  };

  const bool settled = co_await settledBeforeStart();
  if (!self || !settled) co_return;
  if (const auto refused = refusal()) {
    refuse(*refused);
    co_return;
  }
  if (services_.ensureLinkData) {
    const bool complete = co_await services_.ensureLinkData();
    if (!self || !complete) co_return;
    // The completed customer replaced the sale's: the checks run again.
    if (const auto refused = refusal()) {
      refuse(*refused);
      co_return;
    }
  }
  if (services_.recheckClosing) {
    const bool open = co_await services_.recheckClosing();
    if (!self || !open) co_return;
  }
  if (services_.recheckDiscounts) {
    const auto discounts = co_await services_.recheckDiscounts();
    if (!self) co_return;
    if (!discounts) {
      refuse(discounts.error());
      co_return;
    }
  }
  // The customer can still be missing after the callbacks; the flow stops silently then.
  if (!screen.draft().cliente) co_return;

  const SaleScreenData data = screen.data();
  const SaleTotals totals = screen.totals();
  const auto account = co_await accountAndInstructions(data.rascunho);
  if (!self) co_return;
  if (!account) {
    refuse(account.error());
    co_return;
  }

  // Rounded first, then compared: 0.004 rounds to 0.00 and is free, 0.01 is free, 0.02 is charged.
  const double total = money::roundToCents(totals.totalDue);
  LinkAmounts amounts;
  amounts.free = total <= 0.01;
  OnlinePaymentConfig config;
  FeeSettings fees;
  const QJsonObject customer = linkCustomer(*data.rascunho.cliente);
  // A free order needs no provider, so config, token and fees stay default.
  if (!amounts.free) {
    // Everything the checkout provider needs is checked before the first write.
    config = co_await onlineConfig();
    if (!self) co_return;
    const auto token = co_await services_.backend.staffAuth.accessTokenForRequest();
    if (!self) co_return;
    // Only the presence of a staff token is passed on, not the token.
    if (const auto refused = linkRefusal(config, token.has_value(), customer)) {
      refuse(*refused);
      co_return;
    }
    fees = co_await feeSettings();
    if (!self) co_return;
  }

  notifier.toast(ToastKind::Loading, QStringLiteral("Preparando pedido…"), kToastId);
  // Expiry is counted from before the writes. With 24 hours, 24*3600*1000 adds 86,400,000 ms. The
  // qint64 cast comes before the multiplication: 720 hours gives 2,592,000,000, above the 32-bit
  // int limit of 2,147,483,647.
  const qint64 startedMs = services_.clock.nowMs();
  OrderContext context = newOrderContext();
  context.contaPagamento = account->first;
  if (!amounts.free) {
    amounts.total = total;
    // The order's expiry is the link's: the backend gives the same instant to the provider.
    amounts.expiraEm =
        QDateTime::fromMSecsSinceEpoch(
            startedMs + qint64(data.rascunho.validadeLinkHoras) * 3600 * 1000, Qt::UTC)
            .toString(Qt::ISODateWithMs);
    PaymentMethodPromotions promotions(services_.backend);
    const QStringList typeIds = ticketTypeIds(data.rascunho);
    const auto simulation = co_await promotions.simulate(context.tenantId, typeIds, total);
    if (!self) co_return;
    // Either method without a promotion, or a failed simulation, charges the rounded total for
    // that method.
    amounts.totalPix = simulation && simulation->pix ? simulation->pix->totalFinal : total;
    amounts.totalCartao = simulation && simulation->cartao ? simulation->cartao->totalFinal : total;
  }

  const auto entry = startEntry(context, data);
  if (!entry) co_return;
  const auto recordPhase = [this, entry](const QString &phase, const QString &numero) {
    return this->recordPhase(*entry, phase, numero);
  };

  OrderWriter writer(services_.backend, notifier, services_.priceCheck, recordPhase, kToastId);
  // A link order carries no taken payments, only the link amounts.
  CounterOrder order{context, data.rascunho, totals, {}, account->second, amounts};
  auto written = co_await writer.write(std::move(order));
  if (!self) co_return;
  if (!written) {
    co_await failed(*entry, written.error(), kLinkFailed);
    co_return;
  }
  context.numero = written->numero;
  const auto buyer = orderCustomer(data.rascunho);
  PostSaleResult result;
  result.pedidoId = context.orderId;
  result.numeroPedido = context.numero;
  result.clienteEmail = buyer.email;
  result.clienteNome = buyer.nome;
  result.operadorNome = operatorName();
  result.itens = written->itens;

  // A free order is concluded and announced at once, and announce() drops the entry right after
  // marking it.
  if (amounts.free) {
    // Nothing to charge: the tickets are issued now; no link, entry or notice goes out.
    result.modo = kCourtesy;
    result.valorTotal = 0;
    result.formaPagamento = kCourtesy;
    markConcluded(*entry, result);
    announce(result, QStringLiteral("Pedido #%1 finalizado — R$ 0,00").arg(context.numero));
    co_return;
  }

  LinkIssue issue;
  issue.context = context;
  issue.customer = customer;
  issue.clienteNome = buyer.nome;
  issue.clienteEmail = buyer.email;
  issue.total = total;
  issue.validadeHoras = data.rascunho.validadeLinkHoras;
  issue.items = linkItems(data.rascunho);
  // fees is loaded here because the free case returned above.
  issue.methods = checkoutMethods(fees.metodosHabilitados);
  issue.config = config;
  // The entry goes along so the link id is journaled before the provider is called.
  const auto link = co_await issueLink(std::move(issue), entry);
  if (!self) co_return;
  if (!link) {
    co_await failed(*entry, link.error(), kLinkFailed);
    co_return;
  }

  result.modo = QStringLiteral("link");
  result.valorTotal = totals.totalDue;
  result.formaPagamento = QStringLiteral("link_pagamento");
  result.checkoutUrl = link->checkoutUrl;
  // The provider's expiry wins; the computed one is used only when it is empty.
  result.expiraEm = link->expiresAt.isEmpty() ? amounts.expiraEm : link->expiresAt;
  // Concluded before the webhook, so a crash after this point shows the link instead of
  // withdrawing it.
  markConcluded(*entry, result);

  // The outside world hears of the order only once its link exists; nobody waits for it.
  const QJsonObject notice{{"evento", QStringLiteral("pedido.criado")},
                           {"pedido_id", context.orderId},
                           {"tenant_id", context.tenantId}};
  [](backend::BackendClient &sender, QJsonObject body) -> QCoro::Task<> {
    co_await sender.invoke(QStringLiteral("dispatch-webhook"), body);
  }(services_.backend.client, notice);

  announce(result, QStringLiteral("Link gerado com sucesso!"));
}

// Each call mints a new order id, so a retried attempt never reuses the id of one that was undone.
OrderContext SaleFinalization::newOrderContext() const {
  OrderContext context;
  context.tenantId = services_.screen.tenantId();
  context.userId = services_.screen.userId();
  context.orderId = newId();
  context.vendedorId = profileId_;
  context.nowIso = services_.clock.nowIsoUtc();
  context.today = services_.clock.today().toString(Qt::ISODate);
  return context;
}

// An empty text shows nothing.
void SaleFinalization::refuse(const QString &text) {
  if (!text.isEmpty()) services_.notifier.toast(ToastKind::Error, text);
}

// The result stays in the journal until announce() or settle() removes the entry; the put's
// outcome is not checked.
void SaleFinalization::markConcluded(FinalizationEntry &entry, const PostSaleResult &result) {
  entry.phase = FinalizationEntry::kConcluded;
  entry.result = postSaleToJson(result);
  services_.journal.put(owner(), entry);
}

// The entry is removed last, after the view has been emitted.
void SaleFinalization::announce(const PostSaleResult &result, const QString &text) {
  services_.notifier.toast(ToastKind::Success, text, kToastId);
  services_.screen.markCurrentAsSaved();
  emit concluded(result);
  services_.journal.remove(owner());
}

// The entry holds a fresh checkout key, the order id, the phase "preparando" and a snapshot of the
// screen data that settle() can restore. If it cannot be stored, the caller gets null and writes
// nothing.
std::shared_ptr<FinalizationEntry> SaleFinalization::startEntry(const OrderContext &context,
                                                                const SaleScreenData &data) {
  auto entry = std::make_shared<FinalizationEntry>();
  entry->checkoutKey = newId();
  entry->orderId = context.orderId;
  entry->phase = QStringLiteral("preparando");
  entry->data = toJson(data);
  entry->startedAt = context.nowIso;
  if (services_.journal.put(owner(), *entry)) return entry;
  services_.notifier.toast(ToastKind::Error,
                           QStringLiteral("Não foi possível registrar a venda neste computador. "
                                          "Nada foi gravado; verifique o disco e tente novamente."),
                           kToastId);
  return nullptr;
}

// The phase is added to written before its write happens, so undo() treats every listed phase as
// possibly written. A number is kept once known; an empty one never clears it.
bool SaleFinalization::recordPhase(FinalizationEntry &entry, const QString &phase,
                                   const QString &numero) {
  entry.phase = phase;
  entry.written << phase;
  if (!numero.isEmpty()) entry.numero = numero;
  return services_.journal.put(owner(), entry);
}

// Records the link phase, creates the link record, journals its id, then asks the provider for a
// checkout. Journal failures return an empty text so failed() uses the flow's fallback.
QCoro::Task<std::expected<PaymentLinkResult, QString>> SaleFinalization::issueLink(
    LinkIssue issue, std::shared_ptr<FinalizationEntry> entry) {
  QPointer<SaleFinalization> self(this);
  auto &notifier = services_.notifier;
  const auto &context = issue.context;
  notifier.toast(ToastKind::Loading, QStringLiteral("Criando link no banco…"), kToastId);
  if (!recordPhase(*entry, kLinkPhase, context.numero)) co_return std::unexpected(QString());
  const QJsonObject linkParams{{"p_pedido_id", context.orderId},
                               {"p_operador_id", context.userId},
                               {"p_operador_nome", operatorName()},
                               {"p_cliente_nome", issue.clienteNome},
                               {"p_cliente_email", issue.clienteEmail},
                               {"p_cliente_whatsapp", issue.customer.value("whatsapp").toString()},
                               {"p_valor_total", issue.total},
                               {"p_validade_horas", issue.validadeHoras},
                               {"p_tenant_id", context.tenantId}};
  const backend::RpcCall linkRecord(QStringLiteral("criar_link_pagamento"), linkParams);
  const auto linkRows = co_await services_.backend.client.rpc(linkRecord);
  if (!self) co_return std::unexpected(QString());
  // The RPC may answer with an object or an array: [] fails with "Falha ao preparar link", and
  // [{link_id: …}] uses the first row.
  if (!linkRows || (linkRows->toArray().isEmpty() && !linkRows->isObject())) {
    QString message = linkRows ? QString() : linkRows.error().message;
    if (message.isEmpty()) message = QStringLiteral("Falha ao preparar link");
    co_return std::unexpected(message);
  }
  const auto firstRow =
      linkRows->isObject() ? linkRows->toObject() : linkRows->toArray().first().toObject();
  const QString linkId = firstRow.value("link_id").toString();
  if (linkId.isEmpty()) co_return std::unexpected(QStringLiteral("Falha ao obter ID do link"));
  // From here the link may reach the provider: an undo withdraws it first.
  entry->linkId = linkId;
  // The id must be on disk before the provider call; otherwise a crash could leave a live link
  // that nobody withdraws.
  if (!services_.journal.put(owner(), *entry)) co_return std::unexpected(QString());

  notifier.toast(ToastKind::Loading, QStringLiteral("Gerando link de pagamento…"), kToastId);
  PaymentLinkRequest request;
  request.pedidoId = context.orderId;
  request.numeroPedido = context.numero;
  request.linkId = linkId;
  request.tenantId = context.tenantId;
  request.cliente = issue.customer;
  request.items = issue.items;
  // The provider gets the rounded total in centavos, through money::toCentavos.
  request.valorTotal = money::toCentavos(issue.total);
  request.validadeHoras = issue.validadeHoras;
  request.metodosPagamento = issue.methods;
  request.maxParcelas = issue.maxParcelas;
  const PublicAddress where = services_.publicAddress ? services_.publicAddress() : PublicAddress{};
  const QString requestedAt = services_.clock.nowIsoUtc();
  const auto link =
      co_await createPaymentLink(services_.backend, issue.config, request, where, requestedAt);
  if (!self) co_return std::unexpected(QString());
  // A reported success without a checkout URL is still a failure.
  if (!link.success || link.checkoutUrl.isEmpty()) {
    co_return std::unexpected(
        link.error.isEmpty() ? QStringLiteral("Erro ao gerar link de pagamento") : link.error);
  }
  co_return link;
}

// A quote writes no order, so it skips the journal, settle, re-checks and undo; success saves the
// draft and emits directly.
QCoro::Task<> SaleFinalization::quote() {
  QPointer<SaleFinalization> self(this);
  auto &screen = services_.screen;
  auto &notifier = services_.notifier;
  if (const auto refused = quoteRefusal(screen.draft(), screen.permissions())) {
    notifier.toast(ToastKind::Error, *refused);
    co_return;
  }
  TicketQuoteRequest request;
  request.tenantId = screen.tenantId();
  request.operadorId = profileId_;
  request.operadorNome = operatorName();
  request.draft = screen.draft();
  // A validity of zero or less becomes 48 hours: 0 gives 48, 72 stays 72.
  request.validadeHoras =
      request.draft.validadeCotacaoHoras > 0 ? request.draft.validadeCotacaoHoras : 48;
  request.where = services_.publicAddress ? services_.publicAddress() : PublicAddress{};
  request.serviceTenantDomain = services_.backend.config.publicTenantDomain;
  const auto quoted = co_await createTicketQuote(services_.backend, std::move(request));
  if (!self) co_return;
  if (!quoted) {
    notifier.toast(ToastKind::Error, quoted.error(), kToastId);
    co_return;
  }
  PostSaleResult result;
  result.pedidoId = quoted->cotacaoId;
  result.numeroPedido = quoted->numeroCotacao;
  result.modo = QStringLiteral("cotacao");
  result.valorTotal = quoted->valorTotal;
  result.clienteEmail = quoted->clienteEmail;
  result.clienteNome = quoted->clienteNome;
  result.operadorNome = quoted->operadorNome;
  result.formaPagamento = QStringLiteral("cotacao");
  result.checkoutUrl = quoted->cotacaoUrl;
  result.expiraEm = quoted->expiraEm;
  screen.markCurrentAsSaved();
  notifier.toast(ToastKind::Success,
                 QStringLiteral("Cotacao gerada — %1 ingresso(s)").arg(quoted->totalItens),
                 kToastId);
  emit concluded(result);
}

}  // namespace velatto::sales
