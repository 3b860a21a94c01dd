/*
 * Writes a lodging order to the backend in a fixed order of phases: number, order, reservations,
 * nights, units and payments. Each phase is recorded through the caller's recorder before its
 * write starts. Reservation and payment ids are name-based UUIDs derived from the order id, and
 * each insert is paired with a count lookup through insertOnce, so a repeated attempt targets the
 * same rows. A failed phase returns a message, and only a failed payment write is flagged true.
 * undoLodgingOrder gives back units before deleting nights, reservations and the order, and logs
 * an operational error when any step was not done.
 */
#include "app/sales/checkout/lodging_writer.h"

#include "app/sales/checkout/verified_writes.h"

#include <QUuid>

namespace velatto::sales {

namespace {

using backend::RpcCall;
using backend::TableQuery;
using platform::ToastKind;

// A backend message takes precedence; the fallback covers only an empty one.
QString messageOr(const backend::BackendError &error, const QString &fallback) {
  return error.message.isEmpty() ? fallback : error.message;
}

// Ids that follow from the order's, so that a later attempt writes (and finds) the same rows.
QStringList derivedIds(const QString &orderId, const QString &kind, qsizetype count) {
  // Example: kind `reserva` with count 2 hashes `reserva0` and `reserva1` under the order id, so
  // the same order id always gives the same list.
  QStringList ids;
  const QUuid order(orderId);
  for (qsizetype i = 0; i < count; ++i) {
    ids << QUuid::createUuidV5(order, kind + QString::number(i)).toString(QUuid::WithoutBraces);
  }
  return ids;
}

// Reports only whether the RPC succeeded; each caller decides what a failure means.
QCoro::Task<bool> giveBackUnits(backend::BackendClient &client, QString reservationId) {
  const RpcCall call(QStringLiteral("incrementar_disponibilidade_acomodacao"),
                     {{"p_reserva_id", reservationId}});
  const auto given = co_await idempotentRpc(client, call);
  co_return given.has_value();
}

}  // namespace

LodgingWriter::LodgingWriter(SalesBackend backend, platform::Notifier &notifier,
                             LodgingPriceCheck priceCheck, PhaseRecorder recordPhase,
                             QString toastId)
    : backend_(backend),
      notifier_(notifier),
      priceCheck_(std::move(priceCheck)),
      recordPhase_(std::move(recordPhase)),
      toastId_(std::move(toastId)) {}

// Without a recorder every phase counts as recorded. A false from the recorder stops the write
// before that phase starts.
bool LodgingWriter::record(const QString &phase, const QString &numero) {
  return !recordPhase_ || recordPhase_(phase, numero);
}

QCoro::Task<std::expected<WrittenLodging, LodgingFailure>> LodgingWriter::write(
    LodgingOrder order) {
  auto &context = order.context;
  const auto &draft = order.draft;
  auto &client = backend_.client;
  // Failures built here carry false as their second field; only the payment phase builds one with
  // true.
  const auto failure = [](const QString &message) {
    return std::unexpected(LodgingFailure{message, false});
  };

  // The prices are confirmed before anything is written.
  if (priceCheck_) {
    // A returned message blocks the sale before any phase is recorded.
    const auto blocked = co_await priceCheck_(draft);
    if (blocked) co_return failure(*blocked);
  }

  // An unrecorded phase fails with an empty message.
  if (!record(phases::kNumber, {})) co_return failure(QString());
  const QString numberFallback = QStringLiteral("Falha ao gerar número de pedido");
  const auto numero = co_await nextOrderNumber(client, context.tenantId, numberFallback);
  if (!numero) co_return failure(numero.error());
  // The number goes into the context, so every later row and phase record carries it.
  context.numero = *numero;

  if (!record(phases::kOrder, context.numero)) co_return failure(QString());
  auto orderInsert = TableQuery::from(QStringLiteral("pedidos"));
  // A link expiry selects the pending link row; without one, the counter or courtesy row is
  // written.
  orderInsert.insert(order.linkExpiry
                         ? lodgingLinkOrderRow(context, draft, order.amounts, *order.linkExpiry)
                         : lodgingCounterOrderRow(context, draft, order.amounts, order.payments));
  auto orderLookup = TableQuery::from(QStringLiteral("pedidos"));
  orderLookup.eq(QStringLiteral("id"), context.orderId);
  // Pairs the insert with a count of `pedidos` rows with this id, expecting exactly 1.
  VerifiedInsert orderWrite{orderInsert, orderLookup.countOnly(), 1};
  const auto orderWritten = co_await insertOnce(client, std::move(orderWrite));
  if (!orderWritten)
    co_return failure(messageOr(orderWritten.error(), QStringLiteral("Falha ao criar pedido")));

  const auto &items = draft.hospedagem.itens;
  // Derived from the order id and the line count alone, so a later attempt for the same order gets
  // the same reservation ids.
  const QStringList reservationIds =
      derivedIds(context.orderId, QStringLiteral("reserva"), items.size());
  if (!record(phases::kReservations, context.numero)) co_return failure(QString());
  // Link sales reserve as pending; counter sales and courtesies confirm at once.
  const QString status =
      order.linkExpiry ? QStringLiteral("pendente") : QStringLiteral("confirmada");
  auto reservationsInsert = TableQuery::from(QStringLiteral("reservas"));
  reservationsInsert.insert(reservationRows(context, draft, reservationIds, status));
  auto reservationsLookup = TableQuery::from(QStringLiteral("reservas"));
  reservationsLookup.eq(QStringLiteral("pedido_id"), context.orderId);
  // The count lookup expects one reservation per draft line under this order.
  VerifiedInsert reservationsWrite{reservationsInsert, reservationsLookup.countOnly(),
                                   items.size()};
  const auto reserved = co_await insertOnce(client, std::move(reservationsWrite));
  if (!reserved)
    co_return failure(messageOr(reserved.error(), QStringLiteral("Falha ao criar reserva")));
  // Room allocation never stops the sale; its failures are only reported.
  co_await allocate(order, reservationIds);

  const QJsonArray nights = nightRows(draft, reservationIds);
  // A draft without nights skips this phase and its record entirely.
  if (!nights.isEmpty()) {
    if (!record(phases::kNights, context.numero)) co_return failure(QString());
    auto nightsInsert = TableQuery::from(QStringLiteral("reserva_diarias"));
    nightsInsert.insert(nights);
    auto nightsLookup = TableQuery::from(QStringLiteral("reserva_diarias"));
    nightsLookup.in(QStringLiteral("reserva_id"), reservationIds);
    // Expects as many night rows under these reservations as were built.
    VerifiedInsert nightsWrite{nightsInsert, nightsLookup.countOnly(), nights.size()};
    const auto written = co_await insertOnce(client, std::move(nightsWrite));
    if (!written)
      co_return failure(
          messageOr(written.error(), QStringLiteral("Falha ao gravar as diárias da reserva")));
  }

  if (!record(phases::kUnits, context.numero)) co_return failure(QString());
  // Units are taken only after the reservations exist, because each take names its reservation id.
  const auto taken = co_await takeUnits(order, reservationIds);
  if (!taken) co_return failure(taken.error());

  // Courtesies write no payment rows even when payments were registered.
  if (!order.payments.isEmpty() && !context.courtesy) {
    if (!record(phases::kPayments, context.numero)) co_return failure(QString());
    const auto paid = co_await recordLodgingPayments(backend_, context, order.payments);
    if (!paid) {
      // The only failure flagged true: by this point the order, reservations and units have all
      // been written.
      co_return std::unexpected(LodgingFailure{
          messageOr(paid.error(), QStringLiteral("Falha ao registrar os pagamentos")), true});
    }
  }
  co_return WrittenLodging{context.numero, reservationIds};
}

QCoro::Task<> LodgingWriter::allocate(const LodgingOrder &order,
                                      const QStringList &reservationIds) {
  // Each reservation is allocated on its own, so one failure does not stop the others.
  for (const auto &id : reservationIds) {
    const RpcCall call(QStringLiteral("alocar_unidade_reserva_hospedagem"), {{"p_reserva_id", id}});
    const auto allocated = co_await idempotentRpc(backend_.client, call);
    if (allocated) continue;
    // The sale goes on (the units are counted apart), but a reservation without a room is an
    // inconsistency someone has to see.
    backend::InconsistencyOptions report;
    report.entityId = id;
    report.tenantId = order.context.tenantId;
    report.module = QStringLiteral("hospedagem");
    report.entityType = QStringLiteral("reserva");
    report.data = QJsonObject{{"pedido_id", order.context.orderId},
                              {"mensagem", "[finalizar-venda-hospedagem] auto-aloca falhou"},
                              {"erro", allocated.error().toJson()}};
    // Captured as an inconsistency tied to the reservation, with the order id and the RPC error in
    // its data.
    backend_.logger.captureInconsistency(QStringLiteral("hospedagem.alocacao.falhou"), report);
  }
}

// Takes units line by line. On the first refusal it gives back what the earlier lines took and
// fails with that line's name. The refused line's own take is not given back.
QCoro::Task<std::expected<void, QString>> LodgingWriter::takeUnits(
    const LodgingOrder &order, const QStringList &reservationIds) {
  auto &client = backend_.client;
  const auto &draft = order.draft;
  const auto &items = draft.hospedagem.itens;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const auto &item = items.at(i);
    const QJsonObject params{
        {"p_acomodacao_id", lodgingTypeId(item)},
        {"p_checkin", draft.hospedagem.checkin.value_or(QString())},
        {"p_checkout", draft.hospedagem.checkout.value_or(QString())},
        {"p_plano_tarifario_id",
         item.planoTarifarioId ? QJsonValue(*item.planoTarifarioId) : QJsonValue()},
        {"p_quantidade", unitsTaken(item)},
        {"p_reserva_id", reservationIds.at(i)}};
    const RpcCall take(QStringLiteral("decrementar_disponibilidade_acomodacao"), params);
    const auto taken = co_await idempotentRpc(client, take);
    if (taken) continue;
    // What the earlier reservations took goes back before the checkout stops.
    for (qsizetype j = 0; j < i; ++j) co_await giveBackUnits(client, reservationIds.at(j));
    co_return std::unexpected(
        QStringLiteral("Sem disponibilidade para \"%1\" no período.").arg(item.acomodacaoNome));
  }
  co_return std::expected<void, QString>{};
}

// Because the ids derive from the order id and each payment's position, calling this again for the
// same order and payments builds the same rows and the same count lookup.
QCoro::Task<backend::BackendResult<void>> recordLodgingPayments(SalesBackend backend,
                                                                OrderContext context,
                                                                QList<RegisteredPayment> payments) {
  // Having no payments counts as success and writes nothing.
  if (payments.isEmpty()) co_return backend::BackendResult<void>{};
  const QStringList ids = derivedIds(context.orderId, QStringLiteral("pagamento"), payments.size());
  auto insert = TableQuery::from(QStringLiteral("pagamentos"));
  insert.insert(lodgingPaymentRows(context, payments, ids));
  auto lookup = TableQuery::from(QStringLiteral("pagamentos"));
  lookup.eq(QStringLiteral("pedido_id"), context.orderId);
  VerifiedInsert write{insert, lookup.countOnly(), payments.size()};
  co_return co_await insertOnce(backend.client, std::move(write));
}

// Returns true only when every step was done, or when the order is known not to exist.
QCoro::Task<bool> undoLodgingOrder(SalesBackend backend, QString orderId, QString reason) {
  auto &client = backend.client;
  const auto exists = co_await orderExists(client, orderId);
  // When the existence lookup failed, the cleanup still gives back what it can but can no longer
  // count as complete.
  if (exists && !*exists) co_return true;  // refused before it was written: nothing to undo
  bool complete = exists.has_value();
  auto reservations = TableQuery::from(QStringLiteral("reservas"));
  reservations.select(QStringLiteral("id")).eq(QStringLiteral("pedido_id"), orderId);
  const auto rows = co_await client.rows(reservations);
  QStringList ids;
  if (rows) {
    for (const auto &row : *rows) ids << row.toObject().value("id").toString();
  }
  // A failed reservation lookup leaves no ids, so no units are given back and nothing is deleted.
  complete = complete && rows.has_value();
  // Units first: the reservations are what tells which units were taken.
  for (const auto &id : ids) {
    const bool given = co_await giveBackUnits(client, id);
    complete = complete && given;
  }
  // Deletes only when every unit was given back, so a reservation is never removed while the units
  // it names are still taken.
  if (complete) {
    // With no reservations, only the order row is removed.
    if (!ids.isEmpty()) {
      auto nights = TableQuery::from(QStringLiteral("reserva_diarias"));
      nights.in(QStringLiteral("reserva_id"), ids).remove();
      const auto nightsRemoved = co_await client.run(nights);
      auto removal = TableQuery::from(QStringLiteral("reservas"));
      removal.in(QStringLiteral("id"), ids).remove();
      const auto reservationsRemoved = co_await client.run(removal);
      // Both deletions always run, and the order is removed only if both succeeded.
      complete = nightsRemoved.has_value() && reservationsRemoved.has_value();
    }
    if (complete) {
      auto order = TableQuery::from(QStringLiteral("pedidos"));
      order.eq(QStringLiteral("id"), orderId).remove();
      const auto removed = co_await client.run(order);
      complete = removed.has_value();
    }
  }
  // Any incomplete cleanup is logged with the order id and the caller's reason, so the remains can
  // be found later.
  if (!complete) {
    backend::OperationalError report;
    report.module = QStringLiteral("hospedagem");
    report.action = QStringLiteral("cleanup_parcial");
    report.description = QStringLiteral("Limpeza parcial do pedido de hospedagem");
    report.error = reason;
    report.metadata = QJsonObject{{"pedido_id", orderId}, {"erro", reason}};
    report.entityType = QStringLiteral("pedido");
    report.entityId = orderId;
    co_await backend.logger.logOperationalError(report);
  }
  co_return complete;
}

}  // namespace velatto::sales
