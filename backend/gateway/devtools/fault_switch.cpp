/*
 * Decides and shapes injected faults. count has the database register a call and maps the returned
 * kind to an InjectedFault. The two static methods build the replies sent in place of a normal
 * one.
 */
#include "gateway/devtools/fault_switch.h"

#include "gateway/auth/caller.h"

namespace velatto::backend {

// Runs as the service role. A failed statement, an empty outcome, no row, or any unrecognized text
// all give nullopt.
QCoro::Task<std::optional<InjectedFault>> FaultSwitch::count(QString target) {
  QList<PgStatement> statements{
      PgStatement{"select devtools.registrar_chamada($1)", {target.toUtf8()}}};
  const auto outcome =
      co_await runAsCaller(context_.pool, serviceRoleCaller(), std::move(statements));
  if (!outcome || outcome->isEmpty()) co_return std::nullopt;
  const PgRows &rows = outcome->first();
  if (rows.rows.isEmpty()) co_return std::nullopt;
  const QByteArray kind = rows.text(0, 0);
  if (kind == "falhar") co_return InjectedFault::Fail;
  if (kind == "lixo") co_return InjectedFault::Garbage;
  if (kind == "perder_resposta") co_return InjectedFault::LoseReply;
  co_return std::nullopt;
}

HttpReply FaultSwitch::failure(const QString &target) {
  return HttpReply::json(500, QJsonObject{{"code", "XX000"},
                                          {"message", "Falha injetada"},
                                          {"details", target},
                                          {"hint", QJsonValue()}});
}

// LoseReply keeps the call's reply but marks the connection to be dropped. Any other value gets a
// 200 whose HTML fragment is labelled as JSON.
HttpReply FaultSwitch::afterRunning(InjectedFault fault, HttpReply reply) {
  if (fault == InjectedFault::LoseReply) {
    reply.dropConnection = true;
    return reply;
  }
  HttpReply garbage;
  garbage.status = 200;
  garbage.body = "<html><body>upstream ok";
  garbage.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  return garbage;
}

}  // namespace velatto::backend
