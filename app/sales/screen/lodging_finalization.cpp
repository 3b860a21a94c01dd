// The stay flows of the finalization: a stay sold at the counter (or given as a courtesy), by
// payment link, or quoted.

#include "app/backend/audit_log.h"
#include "app/sales/checkout/counter_checks.h"
#include "app/sales/checkout/public_links.h"
#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/draft/sale_draft_json.h"
#include "app/sales/payments/payment_methods.h"
#include "app/sales/screen/finalization_support.h"
#include "app/sales/screen/sale_finalization.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>

namespace velatto::sales {

namespace {

using namespace finalization;
using backend::TableQuery;
using platform::ToastKind;

// Refusal text for an empty stay, used only by the link flow; the counter and quote flows pass
// their own wording to stayRefusal.
const QString kNoReservations = QStringLiteral("Nenhuma reserva no carrinho.");

}  // namespace

// Runs the stay checks in a fixed order and returns the first failure, or nullopt when the stay
// may go on: both dates set with check-out strictly after check-in, then at least one line, then a
// check-in not before today. Check-in equal to check-out is refused because it is zero nights. A
// check-in of today passes, since the comparison is strict.
std::optional<QString> SaleFinalization::stayRefusal(const QString &noLines) const {
  const auto &stay = services_.screen.draft().hospedagem;
  if (!stay.checkin || !stay.checkout || *stay.checkout <= *stay.checkin)
    return QStringLiteral("Defina check-in e check-out.");
  // The empty-lines text comes from the caller so each flow can word that refusal its own way.
  if (stay.itens.isEmpty()) return noLines;
  // A draft kept from another day may hold a stay that already began.
  if (QDate::fromString(*stay.checkin, Qt::ISODate) < services_.clock.today())
    return QStringLiteral("A data de check-in já passou. Escolha outro período.");
  return std::nullopt;
}

// Writes the audit entry through the `log_audit` RPC. The answer is not inspected, so a failed
// audit write does not stop the flow that awaited it.
QCoro::Task<> SaleFinalization::auditStay(backend::AuditEntry entry) {
  const backend::RpcCall write(QStringLiteral("log_audit"), entry.toParameters());
  co_await services_.backend.client.rpc(write);
}

// Writes the stay order through a LodgingWriter and turns the outcome into a partial
// PostSaleResult. The caller fills in the mode, the payment method and the link fields. Every
// failure is reported here and yields nullopt, so callers only need to stop. `fallback` is both
// the failure notice and the marker that picks the logged action.
QCoro::Task<std::optional<PostSaleResult>> SaleFinalization::writeStay(
    LodgingOrder order, QString fallback, std::shared_ptr<FinalizationEntry> entry) {
  // Checked after every co_await: if the finalization object was destroyed while suspended, the
  // coroutine ends without touching `this`.
  QPointer<SaleFinalization> self(this);
  // Lets the writer record each phase and order number into the shared entry. The shared_ptr keeps
  // the entry alive across the writer's suspensions.
  const auto recorder = [this, entry](const QString &phase, const QString &numero) {
    return this->recordPhase(*entry, phase, numero);
  };
  // The writer receives the flow's toast id, so its notices replace the same "checkout" notice as
  // the flow's own.
  LodgingWriter writer(services_.backend, services_.notifier, services_.lodgingPriceCheck, recorder,
                       kToastId);
  // Copied before `order` is moved into write(), because these are still needed after the call.
  const OrderContext context = order.context;
  const SaleDraft draft = order.draft;
  const double total = order.amounts.totalDue;
  auto written = co_await writer.write(std::move(order));
  if (!self) co_return std::nullopt;
  if (!written) {
    // The error here is already past the point of taking money. Only the notice with the entry's
    // number is shown: no operational error is logged and failed() is not called.
    if (written.error().keepOrder) {
      // The money was taken and the stay is written: nothing is undone, the journal keeps the
      // order until its payments are recorded.
      services_.notifier.toast(
          ToastKind::Error,
          QStringLiteral("O pedido #%1 foi gravado e os pagamentos recebidos, mas não puderam "
                         "ser registrados: %2. O programa tentará registrá-los de novo antes da "
                         "próxima venda.")
              .arg(entry->numero, written.error().message),
          kToastId);
      co_return std::nullopt;
    }
    // For every other failure an operational error is logged. The action comes from the fallback
    // text: kLinkFailed gives "preparar_link", anything else gives "venda_balcao".
    backend::OperationalError report;
    report.module = QStringLiteral("hospedagem");
    report.action =
        fallback == kLinkFailed ? QStringLiteral("preparar_link") : QStringLiteral("venda_balcao");
    report.description = written.error().message;
    report.error = written.error().message;
    report.tenantId = context.tenantId;
    report.userId = context.userId;
    report.metadata = QJsonObject{{"pedido_id", context.orderId},
                                  {"cliente_id", orderCustomer(draft).id},
                                  {"forma_pagamento", context.chosenMethod}};
    co_await services_.backend.logger.logOperationalError(report);
    if (!self) co_return std::nullopt;
    // Marks the entry failed with the writer's message and shows the fallback text.
    co_await failed(*entry, written.error().message, fallback);
    co_return std::nullopt;
  }
  // The buyer is read from the draft copy taken before the write, not from the screen, which may
  // have changed while suspended.
  const auto buyer = orderCustomer(draft);
  PostSaleResult result;
  result.pedidoId = context.orderId;
  result.numeroPedido = written->numero;
  result.clienteEmail = buyer.email;
  result.clienteNome = buyer.nome;
  result.operadorNome = operatorName();
  result.valorTotal = total;
  result.lodging = true;
  co_return result;
}

// Counter or courtesy stay sale. The flow settles pending work first, then runs the counter checks
// and the stay checks. It then writes the order under a new finalization entry, completes the
// result, marks it concluded, audits it and announces it. Any refusal or failure ends the flow
// early.
QCoro::Task<> SaleFinalization::lodgingCounter() {
  QPointer<SaleFinalization> self(this);
  auto &screen = services_.screen;
  auto &notifier = services_.notifier;
  const bool settled = co_await settledBeforeStart();
  if (!self || !settled) co_return;
  // A sale is a courtesy when the chosen counter method equals kCourtesy. That choice drops the
  // payments and reports a zero total.
  const bool courtesy = screen.data().formaBalcao == kCourtesy;
  // The first refusal from the counter rules is shown through refuse() and ends the flow before
  // anything is written.
  if (const auto refusal =
          counterSaleRefusal({screen.data(), screen.totals(), screen.permissions(), courtesy})) {
    refuse(*refusal);
    co_return;
  }
  if (const auto refusal = stayRefusal(QStringLiteral("Adicione ao menos uma reserva."))) {
    refuse(*refusal);
    co_return;
  }

  // Copied once after validation, so every later step uses the validated values even if the screen
  // changes during the awaits.
  const SaleScreenData data = screen.data();
  const SaleTotals totals = screen.totals();
  const auto &draft = data.rascunho;
  notifier.toast(
      ToastKind::Loading,
      courtesy ? QStringLiteral("Emitindo cortesia…") : QStringLiteral("Registrando venda…"),
      kToastId);
  LodgingOrder order;
  order.context = newOrderContext();
  order.context.courtesy = courtesy;
  order.context.courtesyReason = data.motivoCortesia.trimmed();
  order.context.chosenMethod = data.formaBalcao;
  order.draft = draft;
  order.amounts = lodgingAmounts(draft.hospedagem.itens, totals.totalDiscount);
  // A courtesy order is written with no payments.
  if (!courtesy) order.payments = data.pagamentos;
  const OrderContext context = order.context;
  const LodgingAmounts amounts = order.amounts;

  const auto entry = startEntry(context, data);
  // A null entry ends the flow before any write.
  if (!entry) co_return;
  auto result = co_await writeStay(std::move(order), kCounterFailed, entry);
  if (!self || !result) co_return;

  // Set after the write. For a courtesy, valorTotal is forced to 0 even though amounts.totalDue
  // (for example 500) was what the order carried.
  result->modo = courtesy ? kCourtesy : QStringLiteral("imediato");
  result->valorTotal = courtesy ? 0.0 : amounts.totalDue;
  result->formaPagamento = orderPaymentMethod(context, data.pagamentos);
  // The entry is marked concluded before the audit write, so the audit's outcome does not affect
  // it.
  markConcluded(*entry, *result);

  // The reservation count is the number of stay lines, e.g. three rooms give reservas_qtd 3.
  const int reservations = int(draft.hospedagem.itens.size());
  backend::AuditEntry audit;
  audit.userId = context.userId;
  audit.action = QStringLiteral("payment");
  audit.module = QStringLiteral("hospedagem");
  audit.description = courtesy
                          ? lodgingCourtesyDescription(result->numeroPedido, result->clienteNome,
                                                       context.courtesyReason)
                          : lodgingSaleDescription(result->numeroPedido, result->clienteNome,
                                                   reservations, amounts.totalDue);
  audit.entityType = QStringLiteral("pedido");
  audit.entityId = context.orderId;
  audit.tenantId = context.tenantId;
  // Courtesies are audited with "warning" severity and paid sales with "info".
  audit.severity = courtesy ? QStringLiteral("warning") : QStringLiteral("info");
  audit.metadata =
      QJsonObject{{"pedido_id", context.orderId},          {"numero_pedido", result->numeroPedido},
                  {"cliente_id", orderCustomer(draft).id}, {"modo_cobranca", result->modo},
                  {"forma_pagamento", data.formaBalcao},   {"total", result->valorTotal},
                  {"reservas_qtd", reservations}};
  co_await auditStay(audit);
  if (!self) co_return;

  announce(*result, QStringLiteral("Pedido #%1 finalizado").arg(result->numeroPedido));
}

// Stay sale by payment link. Rights are checked before and after the optional data dialog, then
// the stay and the customer. Next come the provider configuration, the access token, the fees and
// the plans' payment forms, all before anything is written. Only then is the order written, the
// link issued, the entry concluded and the result audited.
QCoro::Task<> SaleFinalization::lodgingLink() {
  QPointer<SaleFinalization> self(this);
  auto &screen = services_.screen;
  auto &notifier = services_.notifier;
  // The create right is checked first, then the payment-link right, and the first one missing
  // gives the refusal.
  const auto rights = [&screen]() -> std::optional<QString> {
    if (!screen.permissions().hasPermission(keys::kCreate))
      return QStringLiteral("Voce nao tem permissao para criar vendas.");
    if (!screen.permissions().hasPermission(keys::kPaymentLink))
      return QStringLiteral("Voce nao tem permissao para gerar links de pagamento.");
    return std::nullopt;
  };
  const bool settled = co_await settledBeforeStart();
  if (!self || !settled) co_return;
  if (const auto refusal = rights()) {
    refuse(*refusal);
    co_return;
  }
  // ensureLinkData is optional. When it is set, a false answer ends the flow with no notice from
  // here.
  if (services_.ensureLinkData) {
    const bool complete = co_await services_.ensureLinkData();
    if (!self || !complete) co_return;
  }
  // The rights again (they may have changed while the dialog was open), then the stay.
  auto stopped = rights();
  if (!stopped) stopped = stayRefusal(kNoReservations);
  if (stopped) {
    refuse(*stopped);
    co_return;
  }
  // With no customer on the draft the flow ends silently; the customer is needed by linkCustomer
  // just below.
  if (!screen.draft().cliente) co_return;

  const SaleScreenData data = screen.data();
  const SaleTotals totals = screen.totals();
  const auto &draft = data.rascunho;
  const QJsonObject customer = linkCustomer(*draft.cliente);
  // Everything the checkout provider needs is checked before the first write.
  const OnlinePaymentConfig config = co_await onlineConfig();
  if (!self) co_return;
  const auto token = co_await services_.backend.staffAuth.accessTokenForRequest();
  if (!self) co_return;
  // linkRefusal receives the configuration, whether a token exists and the customer object. Any
  // refusal stops the flow before the first write.
  if (const auto refusal = linkRefusal(config, token.has_value(), customer)) {
    refuse(*refusal);
    co_return;
  }
  const FeeSettings fees = co_await feeSettings();
  if (!self) co_return;
  // Collects the distinct rate-plan ids in first-seen order and skips lines without a plan. Lines
  // with plans A, A, none and B give [A, B].
  QStringList planIds;
  for (const auto &item : draft.hospedagem.itens) {
    if (item.planoTarifarioId && !planIds.contains(*item.planoTarifarioId))
      planIds << *item.planoTarifarioId;
  }
  QStringList planForms;
  // The plans are only read when there are ids. A failed read leaves planForms empty and the flow
  // continues, so lodgingCheckoutMethods then receives an empty list.
  if (!planIds.isEmpty()) {
    auto plans = TableQuery::from(QStringLiteral("planos_tarifarios"));
    plans.select(QStringLiteral("id,forma_pagamento"));
    const QString idColumn = QStringLiteral("id");
    const auto rows = co_await services_.backend.client.rowsByIds(plans, idColumn, planIds);
    if (!self) co_return;
    if (rows) {
      for (const auto &row : *rows) planForms << row.toObject().value("forma_pagamento").toString();
    }
  }

  notifier.toast(ToastKind::Loading, QStringLiteral("Preparando pedido…"), kToastId);
  LodgingOrder order;
  order.context = newOrderContext();
  order.draft = draft;
  order.amounts = lodgingAmounts(draft.hospedagem.itens, totals.totalDiscount);
  // The order's expiry is the link's: the backend gives the same instant to the provider.
  const QString expiry =
      QDateTime::fromMSecsSinceEpoch(
          services_.clock.nowMs() + qint64(draft.validadeLinkHoras) * 3600 * 1000, Qt::UTC)
          .toString(Qt::ISODateWithMs);
  // With validadeLinkHoras of 24, the expiry is now plus 24 × 3600 × 1000 = 86,400,000 ms. The
  // qint64 cast comes before the multiplication, so the whole product is computed in 64 bits.
  order.linkExpiry = expiry;
  const LodgingAmounts amounts = order.amounts;
  // A mutable copy, so the number assigned by the write can be added before the link is issued.
  OrderContext context = order.context;

  const auto entry = startEntry(context, data);
  if (!entry) co_return;
  auto result = co_await writeStay(std::move(order), kLinkFailed, entry);
  if (!self || !result) co_return;
  context.numero = result->numeroPedido;

  LinkIssue issue;
  issue.context = context;
  issue.customer = customer;
  issue.clienteNome = result->clienteNome;
  issue.clienteEmail = result->clienteEmail;
  // The link total is rounded to cents, while the audit below records the unrounded
  // amounts.totalDue.
  issue.total = money::roundToCents(amounts.totalDue);
  issue.validadeHoras = draft.validadeLinkHoras;
  issue.items = lodgingLinkItems(draft.hospedagem.itens);
  issue.methods = lodgingCheckoutMethods(planForms);
  issue.maxParcelas = fees.maxParcelas;
  issue.config = config;
  const auto link = co_await issueLink(std::move(issue), entry);
  if (!self) co_return;
  // By this point the order has been written; a link failure only marks the entry failed with the
  // link error and shows kLinkFailed.
  if (!link) {
    co_await failed(*entry, link.error(), kLinkFailed);
    co_return;
  }

  result->modo = QStringLiteral("link");
  result->formaPagamento = QStringLiteral("link_pagamento");
  result->checkoutUrl = link->checkoutUrl;
  // The provider's expiry is used when it is given; otherwise the locally computed one is kept.
  result->expiraEm = link->expiresAt.isEmpty() ? expiry : link->expiresAt;
  markConcluded(*entry, *result);

  const int reservations = int(draft.hospedagem.itens.size());
  backend::AuditEntry audit;
  audit.userId = context.userId;
  audit.action = QStringLiteral("create");
  audit.module = QStringLiteral("hospedagem");
  audit.description = lodgingLinkDescription(result->numeroPedido, result->clienteNome,
                                             reservations, amounts.totalDue);
  audit.entityType = QStringLiteral("pedido");
  audit.entityId = context.orderId;
  audit.tenantId = context.tenantId;
  audit.severity = QStringLiteral("info");
  audit.metadata = QJsonObject{{"pedido_id", context.orderId},
                               {"numero_pedido", result->numeroPedido},
                               {"cliente_id", orderCustomer(draft).id},
                               {"modo_cobranca", QStringLiteral("link")},
                               {"total", amounts.totalDue},
                               {"reservas_qtd", reservations},
                               {"validade_horas", draft.validadeLinkHoras}};
  co_await auditStay(audit);
  if (!self) co_return;

  announce(*result, QStringLiteral("Link gerado com sucesso!"));
}

// Stay quote. It creates no order and no finalization entry: after the checks it makes a single
// `criar_cotacao_hospedagem` RPC and emits concluded directly. Its refusals are plain error
// notices without the checkout toast id, rather than refuse().
QCoro::Task<> SaleFinalization::lodgingQuote() {
  QPointer<SaleFinalization> self(this);
  auto &screen = services_.screen;
  auto &notifier = services_.notifier;
  const auto &can = screen.permissions();
  std::optional<QString> refusal;
  // A quote needs the same two rights as a link, in the same order, with its own wording for the
  // second.
  if (!can.hasPermission(keys::kCreate)) {
    refusal = QStringLiteral("Voce nao tem permissao para criar vendas.");
  } else if (!can.hasPermission(keys::kPaymentLink)) {
    refusal = QStringLiteral("Voce nao tem permissao para gerar cotacoes.");
  } else {
    refusal = stayRefusal(QStringLiteral("Adicione ao menos uma acomodacao ao carrinho."));
  }
  if (refusal) {
    notifier.toast(ToastKind::Error, *refusal);
    co_return;
  }
  const SaleDraft draft = screen.draft();
  const auto &items = draft.hospedagem.itens;
  // An absent customer becomes an empty object, which sends a null p_cliente_id and leaves the
  // email empty.
  const QJsonObject customer = draft.cliente.value_or(QJsonObject());

  auto tenantRead = TableQuery::from(QStringLiteral("tenants"));
  tenantRead.select(QStringLiteral("slug,dominio_personalizado"))
      .eq(QStringLiteral("id"), screen.tenantId())
      .limit(1);
  const auto tenantRow = co_await services_.backend.client.maybeOne(tenantRead);
  if (!self) co_return;
  // The outer test is the read's success and the inner one is whether a row exists. Either missing
  // yields an empty tenant object, which is passed on with the configured public domain.
  const QJsonObject tenant = tenantRow && *tenantRow ? **tenantRow : QJsonObject();
  const auto domain = tenantPublicDomain(tenant, services_.backend.config.publicTenantDomain);

  // stayRefusal has already ensured at least one line, so first() is valid. Guests and child ages
  // come from the first line only.
  const LodgingItem &first = items.first();
  QJsonArray ages;
  for (const int age : childAges(first)) ages.append(age);
  // A non-positive validity falls back to 48 hours: 0 gives 48, and 72 stays 72.
  const int validity = draft.validadeCotacaoHoras > 0 ? draft.validadeCotacaoHoras : 48;
  // Empty ids and an empty ages list are sent as JSON null. Adults default to 1 when the first
  // line holds 0.
  const QJsonObject params{
      {"p_tenant_id", screen.tenantId()},
      {"p_cliente_id",
       customer.value("id").toString().isEmpty() ? QJsonValue() : customer.value("id")},
      {"p_operador_id", profileId_.isEmpty() ? QJsonValue() : QJsonValue(profileId_)},
      {"p_operador_nome", operatorName()},
      {"p_data_checkin", draft.hospedagem.checkin.value_or(QString())},
      {"p_data_checkout", draft.hospedagem.checkout.value_or(QString())},
      {"p_num_adultos", first.numAdultos > 0 ? first.numAdultos : 1},
      {"p_num_criancas", first.numCriancas},
      {"p_idades_criancas", ages.isEmpty() ? QJsonValue() : QJsonValue(ages)},
      {"p_observacoes", QJsonValue()},
      {"p_validade_horas", validity},
      {"p_itens", lodgingQuoteItems(items)},
      {"p_origem", QStringLiteral("painel")},
      {"p_hospede_nome", QJsonValue()},
      {"p_hospede_email", QJsonValue()},
      {"p_hospede_telefone", QJsonValue()},
      {"p_hospede_cpf", QJsonValue()}};
  const backend::RpcCall call(QStringLiteral("criar_cotacao_hospedagem"), params);
  const auto answer = co_await services_.backend.client.rpc(call);
  if (!self) co_return;
  // The RPC may answer with an array, in which case its first element is used, or with an object.
  // A failed call yields an empty row.
  const auto row = answer && answer->isArray() ? answer->toArray().first().toObject()
                   : answer                    ? answer->toObject()
                                               : QJsonObject();
  // A call that succeeded with nothing is captured as "Resposta vazia" and shows the generic
  // notice. A failed call shows the backend's message, or the generic text when that message is
  // empty.
  if (!answer || row.isEmpty()) {
    backend::CaptureOptions report;
    report.module = QStringLiteral("cotacao");
    report.action = QStringLiteral("criar_cotacao_hospedagem");
    report.metadata = QJsonObject{{"mensagem", "[cotacao] criar_cotacao_hospedagem falhou"}};
    const backend::ErrorValue error =
        answer ? backend::ErrorValue(QStringLiteral("Resposta vazia")) : answer.error();
    services_.backend.logger.captureError(error, report);
    const QString message = answer ? QString() : answer.error().message;
    notifier.toast(ToastKind::Error,
                   message.isEmpty() ? QStringLiteral("Falha ao criar cotação") : message,
                   kToastId);
    co_return;
  }

  PostSaleResult result;
  result.pedidoId = row.value("id").toString();
  // A numeric quote number is turned into integer text (1042 gives "1042", with no decimals); any
  // other value is taken as text.
  result.numeroPedido = row.value("numero_cotacao").isDouble()
                            ? QString::number(row.value("numero_cotacao").toInteger())
                            : row.value("numero_cotacao").toString();
  result.modo = QStringLiteral("cotacao");
  // The customer picks one of the alternatives: the quote starts at the cheapest.
  double lowest = items.first().valorReservaComImposto;
  // With lines of 300, 250 and 410, valorTotal becomes 250.
  for (const auto &item : items) lowest = std::min(lowest, item.valorReservaComImposto);
  result.valorTotal = lowest;
  const QString nome = orderCustomer(draft).nome;
  result.clienteEmail = customer.value("email").toString();
  // When the customer has no name, the email stands in for it.
  result.clienteNome = nome.isEmpty() ? result.clienteEmail : nome;
  result.operadorNome = operatorName();
  result.formaPagamento = QStringLiteral("cotacao");
  const PublicAddress where = services_.publicAddress ? services_.publicAddress() : PublicAddress{};
  result.checkoutUrl = publicQuoteUrl(row.value("token").toString(), domain, where);
  result.expiraEm = row.value("expira_em").toString();
  result.lodging = true;
  // The screen is marked saved and concluded is emitted directly; announce() is not used in this
  // flow.
  screen.markCurrentAsSaved();
  notifier.toast(ToastKind::Success,
                 QStringLiteral("Cotacao gerada — %1 acomodacao(oes)").arg(items.size()), kToastId);
  emit concluded(result);
}

// Rebuilds a post-sale result from a finalization entry's stored screen data rather than the live
// screen. The total is the sum of the stored payments, e.g. 200 + 150 gives 350. If the data does
// not parse, only the id, number, mode, operator and lodging flag are set.
PostSaleResult SaleFinalization::recoveredStaySale(const FinalizationEntry &entry) const {
  PostSaleResult result;
  result.pedidoId = entry.orderId;
  result.numeroPedido = entry.numero;
  result.modo = QStringLiteral("imediato");
  result.operadorNome = operatorName();
  result.lodging = true;
  if (const auto data = saleScreenDataFromJson(entry.data)) {
    const auto buyer = orderCustomer(data->rascunho);
    result.clienteNome = buyer.nome;
    result.clienteEmail = buyer.email;
    for (const auto &payment : data->pagamentos) result.valorTotal += payment.valor;
    // A bare context with only the chosen method, which is the only field given to
    // orderPaymentMethod here.
    OrderContext context;
    context.chosenMethod = data->formaBalcao;
    result.formaPagamento = orderPaymentMethod(context, data->pagamentos);
  }
  return result;
}

// Builds the same "payment" audit as the counter flow, but for a recovered entry. User and tenant
// come from the current screen. Unreadable stored data gives 0 reservations and empty customer and
// method fields.
backend::AuditEntry SaleFinalization::recoveredStayAudit(const FinalizationEntry &entry,
                                                         const PostSaleResult &result) const {
  const auto data = saleScreenDataFromJson(entry.data);
  const int reservations = data ? int(data->rascunho.hospedagem.itens.size()) : 0;
  backend::AuditEntry audit;
  audit.userId = services_.screen.userId();
  audit.action = QStringLiteral("payment");
  audit.module = QStringLiteral("hospedagem");
  audit.description = lodgingSaleDescription(result.numeroPedido, result.clienteNome, reservations,
                                             result.valorTotal);
  audit.entityType = QStringLiteral("pedido");
  audit.entityId = entry.orderId;
  audit.tenantId = services_.screen.tenantId();
  audit.severity = QStringLiteral("info");
  audit.metadata = QJsonObject{{"pedido_id", entry.orderId},
                               {"numero_pedido", result.numeroPedido},
                               {"cliente_id", data ? orderCustomer(data->rascunho).id : QString()},
                               {"modo_cobranca", result.modo},
                               {"forma_pagamento", data ? data->formaBalcao : QString()},
                               {"total", result.valorTotal},
                               {"reservas_qtd", reservations}};
  return audit;
}

// Records the stored payments of a written stay order against its id. Returns false when the
// stored data does not parse or the recording gives no value, and true otherwise.
QCoro::Task<bool> SaleFinalization::recordMissingPayments(FinalizationEntry entry) {
  const auto data = saleScreenDataFromJson(entry.data);
  if (!data) co_return false;
  OrderContext context;
  context.tenantId = services_.screen.tenantId();
  context.orderId = entry.orderId;
  context.nowIso = services_.clock.nowIsoUtc();
  const auto recorded =
      co_await recordLodgingPayments(services_.backend, context, data->pagamentos);
  co_return recorded.has_value();
}

}  // namespace velatto::sales
