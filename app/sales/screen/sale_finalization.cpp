#include "app/sales/screen/sale_finalization.h"

#include "app/backend/audit_log.h"
#include "app/sales/checkout/counter_checks.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/draft/sale_draft_json.h"
#include "app/sales/payments/payment_methods.h"

#include <QPointer>
#include <QUuid>

namespace velatto::sales {

namespace {

using backend::TableQuery;
using platform::ToastKind;

const QString kToastId = QStringLiteral("checkout");

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QStringList ticketTypeIds(const SaleDraft &draft) {
  QStringList ids;
  for (const auto &line : draft.itens) {
    if (!line.tipoIngressoId.isEmpty() && !ids.contains(line.tipoIngressoId))
      ids << line.tipoIngressoId;
  }
  return ids;
}

}  // namespace

SaleFinalization::SaleFinalization(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)) {}

void SaleFinalization::setOperator(const QString &profileId, const QString &nome,
                                   const QString &email) {
  profileId_ = profileId;
  profileName_ = nome;
  userEmail_ = email;
}

QString SaleFinalization::owner() const {
  return FinalizationJournal::ownerOf(services_.screen.tenantId(), services_.screen.userId());
}

QString SaleFinalization::operatorName() const {
  if (!profileName_.isEmpty()) return profileName_;
  if (!userEmail_.isEmpty()) return userEmail_;
  return QStringLiteral("Operador");
}

QCoro::Task<> SaleFinalization::finalize() {
  auto &screen = services_.screen;
  const auto &draft = screen.draft();
  if (running_ || screen.finalizing()) co_return;
  if (!draft.cliente || screen.tenantId().isEmpty() || screen.userId().isEmpty()) co_return;
  if (draft.isLodging()) {
    services_.notifier.toast(ToastKind::Error,
                             QStringLiteral("A venda de hospedagem ainda não pode ser concluída "
                                            "nesta versão."));
    co_return;
  }
  if (draft.modo != ChargingMode::Imediato) {
    services_.notifier.toast(ToastKind::Error,
                             QStringLiteral("Links de pagamento e cotações ainda não podem ser "
                                            "gerados nesta versão."));
    co_return;
  }
  QPointer<SaleFinalization> self(this);
  running_ = true;
  screen.setFinalizing(true);
  co_await counterSale();
  if (!self) co_return;
  running_ = false;
  services_.screen.setFinalizing(false);
}

QCoro::Task<> SaleFinalization::counterSale() {
  QPointer<SaleFinalization> self(this);
  auto &screen = services_.screen;
  auto &notifier = services_.notifier;
  const auto refuse = [&notifier](const QString &text) {
    if (!text.isEmpty()) notifier.toast(ToastKind::Error, text);
  };

  if (services_.journal.entry(owner())) {
    const bool settled = co_await recover();
    if (!self) co_return;
    if (!settled) {
      refuse(
          QStringLiteral("A venda interrompida anteriormente ainda não foi desfeita. Tente "
                         "novamente em instantes."));
      co_return;
    }
  }
  if (services_.recheckClosing) {
    const bool open = co_await services_.recheckClosing();
    if (!self || !open) co_return;
  }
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

  const SaleScreenData data = screen.data();
  const SaleTotals totals = screen.totals();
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

  OrderContext context;
  context.tenantId = screen.tenantId();
  context.userId = screen.userId();
  context.orderId = newId();
  context.vendedorId = profileId_;
  context.contaPagamento = account->first;
  context.courtesy = courtesy;
  context.courtesyReason = data.motivoCortesia.trimmed();
  context.chosenMethod = data.formaBalcao;
  context.nowIso = services_.clock.nowIsoUtc();
  context.today = services_.clock.today().toString(Qt::ISODate);

  // Recorded before the first write: a crash from here on is settled at the next start.
  auto entry = std::make_shared<FinalizationEntry>();
  entry->checkoutKey = newId();
  entry->orderId = context.orderId;
  entry->phase = QStringLiteral("preparando");
  entry->data = toJson(data);
  entry->startedAt = context.nowIso;
  const QString journalOwner = owner();
  if (!services_.journal.put(journalOwner, *entry)) {
    notifier.toast(ToastKind::Error,
                   QStringLiteral("Não foi possível registrar a venda neste computador. Nada foi "
                                  "gravado; verifique o disco e tente novamente."),
                   kToastId);
    co_return;
  }
  FinalizationJournal &journal = services_.journal;
  const auto recordPhase = [entry, &journal, journalOwner](const QString &phase,
                                                           const QString &numero) {
    entry->phase = phase;
    entry->written << phase;
    if (!numero.isEmpty()) entry->numero = numero;
    return journal.put(journalOwner, *entry);
  };

  OrderWriter writer(services_.backend, notifier, services_.priceCheck, recordPhase, kToastId);
  CounterOrder order{context, data.rascunho, totals, data.pagamentos, account->second};
  auto written = co_await writer.write(std::move(order));
  if (!self) co_return;
  if (!written) {
    co_await failed(*entry, written.error());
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
  result.formaPagamento = counterOrderRow(context, data.rascunho, totals, data.pagamentos)
                              .value("forma_pagamento")
                              .toString();
  result.operadorNome = operatorName();
  result.itens = written->itens;
  entry->phase = FinalizationEntry::kConcluded;
  entry->result = postSaleToJson(result);
  journal.put(journalOwner, *entry);
  co_await completed(context, data.rascunho, totals, result);
}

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
  entry.severity = context.courtesy ? QStringLiteral("warning") : QStringLiteral("info");
  entry.metadata = audit.metadata;
  auto &client = services_.backend.client;
  const backend::RpcCall write(QStringLiteral("log_audit"), entry.toParameters());
  co_await client.rpc(write);
  if (!self) co_return;

  // Outside systems hear of the sale; nobody waits for them.
  const QJsonObject notice{{"tenant_id", context.tenantId},
                           {"evento", QStringLiteral("pdv_venda")},
                           {"entidade_id", context.orderId}};
  [](backend::BackendClient &sender, QJsonObject body) -> QCoro::Task<> {
    co_await sender.invoke(QStringLiteral("sync-bitrix24"), body);
  }(client, notice);

  services_.notifier.toast(ToastKind::Success,
                           QStringLiteral("Pedido #%1 finalizado").arg(context.numero), kToastId);
  services_.screen.markCurrentAsSaved();
  emit concluded(result);
  services_.journal.remove(owner());
}

QCoro::Task<> SaleFinalization::failed(FinalizationEntry entry, QString message) {
  QPointer<SaleFinalization> self(this);
  const QString journalOwner = owner();
  bool settled = true;
  if (entry.written.contains(phases::kOrder)) {
    settled = co_await undoOrder(services_.backend, entry.orderId);
    if (!self) co_return;
  }
  if (settled) services_.journal.remove(journalOwner);
  QString text = message.isEmpty() ? QStringLiteral("Erro ao finalizar venda") : message;
  if (!settled) {
    text += QStringLiteral(
        " A venda não pôde ser desfeita por completo; o programa tentará de "
        "novo antes da próxima venda.");
  }
  services_.notifier.toast(ToastKind::Error, text, kToastId);
}

QCoro::Task<bool> SaleFinalization::recover() {
  if (recovering_) co_return false;
  QPointer<SaleFinalization> self(this);
  recovering_ = true;
  const bool settled = co_await settle();
  if (self) recovering_ = false;
  co_return settled;
}

QCoro::Task<bool> SaleFinalization::settle() {
  QPointer<SaleFinalization> self(this);
  const QString journalOwner = owner();
  const auto entry = services_.journal.entry(journalOwner);
  if (!entry) co_return true;
  auto &notifier = services_.notifier;
  const QString numero = entry->numero.isEmpty() ? QStringLiteral("—") : entry->numero;

  if (entry->concluded()) {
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

  if (entry->written.contains(phases::kOrder)) {
    const bool undone = co_await undoOrder(services_.backend, entry->orderId);
    if (!self) co_return false;
    if (!undone) {
      notifier.toast(ToastKind::Error,
                     QStringLiteral("Não foi possível desfazer a venda interrompida (pedido #%1). "
                                    "O programa tentará de novo antes da próxima venda.")
                         .arg(numero));
      co_return false;
    }
  }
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

}  // namespace velatto::sales
