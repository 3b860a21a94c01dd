#pragma once

#include "app/backend/backend_client.h"

#include <QCoroTask>

#include <expected>

// Writes that are safe to send again: rows whose ids were chosen before the first send, and
// database functions that do nothing the second time. A write whose answer was lost (the network
// layer may also have resent it) is looked up instead of repeated blindly.
namespace velatto::sales {

// The rows `verify` counts once `insert` went through.
struct VerifiedInsert {
  backend::TableQuery insert;
  backend::TableQuery verify;
  qint64 expected = 0;
};

// Inserts rows whose ids were chosen beforehand. When the answer was lost, counts the rows: all
// there is success, none there sends the insert once more, anything else is a failure.
QCoro::Task<backend::BackendResult<void>> insertOnce(backend::BackendClient &client,
                                                     VerifiedInsert write);

// A call that may safely run twice: sent once more when its answer was lost.
QCoro::Task<backend::BackendResult<QJsonValue>> idempotentRpc(backend::BackendClient &client,
                                                              backend::RpcCall call);

// The tenant's next order number (numbers may skip, never repeat); the error's message, else
// `fallback`, when none came.
QCoro::Task<std::expected<QString, QString>> nextOrderNumber(backend::BackendClient &client,
                                                             QString tenantId, QString fallback);

// Whether the order row exists; none when that could not be read. (Every row an order writes
// refers to it: an order that never got written left nothing behind.)
QCoro::Task<std::optional<bool>> orderExists(backend::BackendClient &client, QString orderId);

// A write whose answer never came (or came unreadable): it may or may not have happened.
[[nodiscard]] bool answerLost(const backend::BackendError &error);

}  // namespace velatto::sales
