/*
 * Writes an order to the backend one phase at a time: the number, the order row, item rows,
 * participant rows with their codes, stock, gifts, the audit of forced sales, add-ons and combo
 * counters, and then builds the voucher data from the participant rows. Before each write phase
 * the recorder hook is asked, and a refusal ends the sale with an empty error text. Row ids are
 * made on the client, so each insert is checked by counting the rows it should have produced.
 * undoOrder runs the other way: it returns the stock, checks that no add-on stock is still held,
 * then deletes items, add-ons and the order row last.
 */
#include "app/sales/checkout/order_writer.h"

#include "app/sales/checkout/verified_writes.h"

#include "app/backend/audit_log.h"
#include "app/sales/addons/order_addons.h"
#include "app/sales/draft/ticket_groups.h"

#include <QJsonDocument>
#include <QSet>
#include <QUuid>

namespace velatto::sales {

namespace {

using backend::BackendError;
using backend::RpcCall;
using backend::TableQuery;
using platform::ToastKind;

// Makes a row id on the client, so the same id can later be used to look up whether an insert
// really happened.
QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Returns count fresh ids in order; a count of zero gives an empty list.
QStringList newIds(qsizetype count) {
  QStringList ids;
  ids.reserve(count);
  for (qsizetype i = 0; i < count; ++i) ids << newId();
  return ids;
}

// Gives the fallback text when the backend error carries no message.
QString messageOr(const BackendError &error, const QString &fallback) {
  return error.message.isEmpty() ? fallback : error.message;
}

// A value as JSON text, for messages that quote what the backend answered.
QString jsonText(const QJsonValue &value) {
  // QJsonDocument only serializes arrays and objects, so the value is wrapped in a one-element
  // array and the outer brackets are cut off; for example 42 becomes "[42]", then "42".
  const auto wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// A code must be a string of 8 to 32 characters inclusive; a number, or a 7-character string, is
// refused.
bool validCode(const QJsonValue &value) {
  if (!value.isString()) return false;
  const auto size = value.toString().size();
  return size >= 8 && size <= 32;
}

}  // namespace

// The notifier is held by reference, so it must outlive the writer.
OrderWriter::OrderWriter(SalesBackend backend, platform::Notifier &notifier, PriceCheck priceCheck,
                         PhaseRecorder recordPhase, QString toastId)
    : backend_(backend),
      notifier_(notifier),
      priceCheck_(std::move(priceCheck)),
      recordPhase_(std::move(recordPhase)),
      toastId_(std::move(toastId)) {}

// With no hook set, every phase proceeds; otherwise the hook's answer decides.
bool OrderWriter::record(const QString &phase, const QString &numero) {
  return !recordPhase_ || recordPhase_(phase, numero);
}

QCoro::Task<std::expected<QString, QString>> OrderWriter::orderNumber(QString tenantId) {
  const QString fallback = QStringLiteral("Falha ao gerar número");
  co_return co_await nextOrderNumber(backend_.client, std::move(tenantId), fallback);
}

QCoro::Task<std::expected<QStringList, QString>> OrderWriter::codes(QString tenantId, int count) {
  QStringList codes;
  // Asking for zero codes, or a negative number, returns an empty list without calling the
  // backend.
  if (count <= 0) co_return codes;
  const RpcCall call(QStringLiteral("gerar_qr_codes_unicos"),
                     {{"p_tenant_id", tenantId}, {"p_quantidade", count}});
  const auto answer = co_await idempotentRpc(backend_.client, call);
  if (!answer)
    co_return std::unexpected(QStringLiteral("Falha ao gerar QR Code: ") + answer.error().message);
  const auto list = answer->toArray();
  // The first entry that is not a valid code stops the call; a non-string entry is quoted as JSON
  // text.
  for (const auto &value : list) {
    if (!validCode(value)) {
      const QString shown = value.isString() ? value.toString() : jsonText(value);
      co_return std::unexpected(QStringLiteral("QR Code inválido retornado pela RPC: ") + shown);
    }
    codes << value.toString();
  }
  // The list must match the count asked for and hold no duplicates; for example, asking for 3 and
  // getting two equal codes plus one other gives a set of size 2, and the whole list is reported
  // joined by commas.
  if (codes.size() != count || QSet<QString>(codes.cbegin(), codes.cend()).size() != count)
    co_return std::unexpected(QStringLiteral("QR Code inválido retornado pela RPC: ") +
                              codes.join(QStringLiteral(",")));
  co_return codes;
}

QCoro::Task<std::expected<WrittenOrder, QString>> OrderWriter::write(CounterOrder order) {
  // context refers into the order taken by value, so the number stored here is seen by the row
  // builders and by the gift and audit steps that take the whole order.
  auto &context = order.context;
  const auto &draft = order.draft;
  const bool freeOrder = order.freeOrder();

  // The number is not known yet, so this phase is recorded with an empty number; a hook refusal
  // ends with an empty error text.
  if (!record(phases::kNumber, {})) co_return std::unexpected(QString());
  auto numero = co_await orderNumber(context.tenantId);
  if (!numero) co_return std::unexpected(numero.error());
  context.numero = *numero;

  // No link gives the plain saving text, a free link gives the 100% discount text, and a link
  // still to be paid gives the items-and-people text.
  const QString saving = !order.link        ? QStringLiteral("Salvando pedido…")
                         : order.link->free ? QStringLiteral("Finalizando — desconto 100%…")
                                            : QStringLiteral("Salvando itens e pessoas…");
  notifier_.toast(ToastKind::Loading, saving, toastId_);
  if (!record(phases::kOrder, context.numero)) co_return std::unexpected(QString());
  auto orderInsert = TableQuery::from(QStringLiteral("pedidos"));
  orderInsert.insert(order.link ? linkOrderRow(context, draft, order.totals, *order.link)
                                : counterOrderRow(context, draft, order.totals, order.payments));
  auto orderLookup = TableQuery::from(QStringLiteral("pedidos"));
  orderLookup.eq(QStringLiteral("id"), context.orderId);
  // (Arguments are built before co_await: temporaries made inside its operand trip the compiler.)
  VerifiedInsert orderWrite{orderInsert, orderLookup.countOnly(), 1};
  const auto orderWritten = co_await insertOnce(backend_.client, std::move(orderWrite));
  if (!orderWritten)
    co_return std::unexpected(
        messageOr(orderWritten.error(), QStringLiteral("Falha ao criar pedido")));

  // Only orders without a link announce code generation here.
  if (!order.link)
    notifier_.toast(ToastKind::Loading, QStringLiteral("Gerando QR codes das pessoas…"), toastId_);
  // These checks run after the order row exists, so a failure here leaves that row for the caller
  // to undo.
  if (const auto invalid = invalidLine(draft)) co_return std::unexpected(*invalid);
  if (priceCheck_) {
    const auto blocked = co_await priceCheck_(draft);
    if (blocked) co_return std::unexpected(*blocked);
  }

  // Ids are made even for an empty cart; each id matches the cart line at the same position, for
  // item rows, the participant lookup and the vouchers.
  const QStringList itemIds = newIds(draft.itens.size());
  if (!draft.itens.isEmpty()) {
    if (!record(phases::kItems, context.numero)) co_return std::unexpected(QString());
    auto itemsInsert = TableQuery::from(QStringLiteral("itens_pedido"));
    itemsInsert.insert(itemRows(context, draft, itemIds, freeOrder));
    auto itemsLookup = TableQuery::from(QStringLiteral("itens_pedido"));
    itemsLookup.eq(QStringLiteral("pedido_id"), context.orderId);
    VerifiedInsert itemsWrite{itemsInsert, itemsLookup.countOnly(), draft.itens.size()};
    const auto itemsWritten = co_await insertOnce(backend_.client, std::move(itemsWrite));
    if (!itemsWritten) {
      const auto &error = itemsWritten.error();
      // The error text takes the first non-empty value of message, details and hint.
      QString detail = error.message;
      if (detail.isEmpty()) detail = error.details;
      if (detail.isEmpty()) detail = error.hint;
      co_return std::unexpected(detail.isEmpty()
                                    ? QStringLiteral("Falha ao gravar itens do pedido")
                                    : QStringLiteral("Falha ao gravar itens do pedido: ") + detail);
    }
  }

  // One call for every code the order needs: the participants' first (unless they come with the
  // payment of a link), then one per single-code combo group.
  const int people = participantCount(draft);
  // For example, 3 people and 2 single-code groups ask for 5 codes: codes 0 to 2 go to the people
  // and codes 3 and 4 go to the groups. A link still to be paid asks for only the 2 group codes.
  const int personCodes = order.participantCodes() ? people : 0;
  const QStringList groups = singleCodeGroups(draft);
  const auto issued = co_await codes(context.tenantId, personCodes + int(groups.size()));
  if (!issued) co_return std::unexpected(issued.error());
  ParticipantRowsInput participants{itemIds, newIds(people), issued->mid(0, personCodes), {}};
  for (qsizetype g = 0; g < groups.size(); ++g)
    participants.groupCodes.insert(groups.at(g), issued->at(personCodes + g));
  const QJsonArray personRows = participantRows(context, draft, participants);
  if (!personRows.isEmpty()) {
    if (!record(phases::kParticipants, context.numero)) co_return std::unexpected(QString());
    auto peopleInsert = TableQuery::from(QStringLiteral("pessoas_ingresso"));
    peopleInsert.insert(personRows);
    auto peopleLookup = TableQuery::from(QStringLiteral("pessoas_ingresso"));
    // Participants are counted through the item ids they hang from, and the count must equal the
    // number of people.
    peopleLookup.in(QStringLiteral("item_pedido_id"), itemIds);
    VerifiedInsert peopleWrite{peopleInsert, peopleLookup.countOnly(), people};
    const auto peopleWritten = co_await insertOnce(backend_.client, std::move(peopleWrite));
    if (!peopleWritten)
      co_return std::unexpected(
          messageOr(peopleWritten.error(), QStringLiteral("Falha ao gravar participantes")));
  }

  const QJsonArray stock = stockLines(draft);
  if (!stock.isEmpty()) {
    if (!record(phases::kStock, context.numero)) co_return std::unexpected(QString());
    const RpcCall take(QStringLiteral("decrementar_estoque_pedido"),
                       {{"p_pedido_id", context.orderId}, {"p_linhas", stock}});
    const auto taken = co_await idempotentRpc(backend_.client, take);
    if (!taken) {
      // The backend names the refused line by its position in the cart.
      bool numbered = false;
      // For example, hint "2" in a cart of three lines puts the third line's ticket type name
      // before the message; a non-numeric or out-of-range hint gives the message alone.
      const int position = taken.error().hint.toInt(&numbered);
      const QString name = numbered && position >= 0 && position < draft.itens.size()
                               ? draft.itens.at(position).tipoIngressoNome
                               : QString();
      co_return std::unexpected(name.isEmpty()
                                    ? taken.error().message
                                    : name + QStringLiteral(": ") + taken.error().message);
    }
  }

  if (!orderGifts(draft).isEmpty()) {
    if (!record(phases::kGifts, context.numero)) co_return std::unexpected(QString());
    // Gift failures are logged inside issueGifts and do not stop the sale.
    co_await issueGifts(order);
  }
  // Runs for every order and returns nothing, so its outcome never ends the sale.
  co_await auditForcedSales(order);

  // The add-on write runs only when there are counted add-ons or combo entries; the flag for free
  // orders goes with them.
  OrderAddonsRequest addonRows{context.tenantId, context.orderId, countedAddons(draft),
                               comboEntriesInCart(draft), freeOrder};
  if (!addonRows.addons.isEmpty() || !addonRows.comboEntries.isEmpty()) {
    if (!record(phases::kAddons, context.numero)) co_return std::unexpected(QString());
    const auto addons = co_await writeOrderAddons(backend_, std::move(addonRows));
    if (!addons) co_return std::unexpected(addons.error());
  }

  const auto combos = comboSales(draft);
  if (!combos.isEmpty()) {
    if (!record(phases::kCombos, context.numero)) co_return std::unexpected(QString());
    // Combo counters are taken last among the writes; a failure here returns its text and the
    // caller undoes the order.
    const auto counted = co_await takeComboSales(backend_, context.orderId, combos);
    if (!counted) co_return std::unexpected(counted.error());
  }

  WrittenOrder written{context.numero, {}};
  // position walks the participant rows in cart order, so each line takes the next quantidade
  // rows; for example, lines of 2 and 1 take rows 0–1 and row 2.
  int position = 0;
  for (qsizetype li = 0; li < draft.itens.size(); ++li) {
    const auto &line = draft.itens.at(li);
    VoucherItem item{itemIds.at(li),
                     itemName(line),
                     line.loteNome.value_or(QString()),
                     line.data,
                     order.voucherInstructions.value(line.tipoIngressoId),
                     {}};
    for (int i = 0; i < line.quantidade; ++i, ++position) {
      const auto row = personRows.at(position).toObject();
      // A missing or non-string field, such as a null cpf, becomes nullopt rather than an empty
      // string.
      const auto text = [&](const char *key) -> std::optional<QString> {
        const auto value = row.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
      };
      item.pessoas.append(VoucherPerson{row.value("nome").toString(), text("cpf"),
                                        text("data_nascimento"), row.value("qr_code").toString()});
    }
    written.itens.append(item);
  }
  co_return written;
}

// Syncs the gifts, then asks for their codes; a failed sync is logged as an inconsistency and
// skips the codes and the notice. The result of the code call is not checked.
QCoro::Task<> OrderWriter::issueGifts(const CounterOrder &order) {
  const QString orderId = order.context.orderId;
  const QJsonArray gifts = orderGifts(order.draft);
  const RpcCall sync(QStringLiteral("sincronizar_brindes_pedido"),
                     {{"p_pedido_id", orderId}, {"p_brindes", gifts}});
  const auto synced = co_await backend_.client.rpc(sync);
  if (!synced) {
    backend_.logger.captureInconsistency(
        QStringLiteral("pedido.brindes.sincronizacao_falhou"),
        {orderId, order.context.tenantId, QStringLiteral("pedidos"), QStringLiteral("pedido"),
         synced.error().toJson()});
    co_return;
  }
  const RpcCall codes(QStringLiteral("gerar_qrcodes_pedido"), {{"p_pedido_id", orderId}});
  co_await backend_.client.rpc(codes);
  // The notice speaks of the return tickets, the visits the customer books later.
  int returns = 0;
  const auto rows = synced->toArray();
  for (const auto &value : rows) {
    const auto row = value.toObject();
    // A row without is_retorno counts as a return; for example, rows {is_retorno:false,
    // quantidade_depois:2} and {quantidade_depois:1} add up to 1.
    const bool isReturn = row.contains("is_retorno") ? row.value("is_retorno").toBool() : true;
    if (isReturn) returns += row.value("quantidade_depois").toInt();
  }
  if (returns > 0) {
    notifier_.toast(ToastKind::Info,
                    QStringLiteral("%1 ingresso(s) de retorno incluido(s) — o cliente agenda a "
                                   "visita na area do cliente.")
                        .arg(returns));
  }
}

// Writes one log_audit call per forced-sale override, keyed by the override's key, and ignores
// each call's result.
QCoro::Task<> OrderWriter::auditForcedSales(const CounterOrder &order) {
  const auto &context = order.context;
  for (auto it = order.draft.overrides.cbegin(); it != order.draft.overrides.cend(); ++it) {
    backend::AuditEntry entry;
    // An empty user id is sent as absent, not as an empty string.
    entry.userId = context.userId.isEmpty() ? std::nullopt : std::optional(context.userId);
    entry.action = QStringLiteral("pdv_override_venda");
    entry.module = QStringLiteral("pedidos");
    entry.description = forcedSaleDescription(it.value());
    entry.entityType = QStringLiteral("pedido");
    entry.entityId = context.orderId;
    entry.tenantId = context.tenantId;
    entry.metadata = QJsonObject{{"pedido_id", context.orderId},
                                 {"override_chave", it.key()},
                                 {"override_estoque", it.value().estoque},
                                 {"override_encerramento", it.value().encerramento},
                                 {"motivo", it.value().motivo}};
    // A missing entry never stops a sale already written.
    const RpcCall write(QStringLiteral("log_audit"), entry.toParameters());
    co_await backend_.client.rpc(write);
  }
}

// A failed existence check gives false; an order that was never written counts as already undone.
QCoro::Task<bool> undoOrder(SalesBackend backend, QString orderId) {
  auto &client = backend.client;
  const auto exists = co_await orderExists(client, orderId);
  if (!exists) co_return false;
  if (!*exists) co_return true;  // refused before it was written: nothing to undo
  // Stock first: the order's rows are what tells which stock it took.
  const RpcCall giveBack(QStringLiteral("devolver_estoque_pedido"), {{"p_pedido_id", orderId}});
  const auto given = co_await client.rpc(giveBack);
  if (!given) co_return false;
  // The add-on return is not checked directly; instead the count below of add-on rows that still
  // hold reserved stock must be zero.
  co_await giveBackAddonStock(backend, orderId);
  auto stillTaken = TableQuery::from(QStringLiteral("pedido_adicionais"));
  stillTaken.eq(QStringLiteral("pedido_id"), orderId)
      .notNull(QStringLiteral("estoque_reservado_em"))
      .notNull(QStringLiteral("adicional_disponibilidade_id"));
  const auto left = co_await client.count(stillTaken.countOnly());
  if (!left || *left > 0) co_return false;

  // Deletion runs in this order for every table even after a failure. The order row goes last, so
  // a failed run still finds it through orderExists the next time.
  bool complete = true;
  for (const auto &[table, column] :
       {std::pair{QStringLiteral("itens_pedido"), QStringLiteral("pedido_id")},
        std::pair{QStringLiteral("pedido_adicionais"), QStringLiteral("pedido_id")},
        std::pair{QStringLiteral("pedidos"), QStringLiteral("id")}}) {
    auto removal = TableQuery::from(table);
    removal.eq(column, orderId).remove();
    const auto removed = co_await client.run(removal);
    complete = complete && removed.has_value();
  }
  co_return complete;
}

}  // namespace velatto::sales
