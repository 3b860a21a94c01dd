#pragma once

#include "app/platform/command_registry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include <QCoroTask>

#include <functional>

namespace velatto::bridge {

// Published on the page's web channel as `velatto`. The page calls `call(id, command, args)` and
// gets `reply(id, {ok, data} | {ok: false, error: {code, message}})`; the core's events arrive
// through `event(topic, payload)`. Only commands in the registry run.
class Bridge : public QObject {
  Q_OBJECT

 public:
  explicit Bridge(platform::CommandRegistry &registry, QObject *parent = nullptr);

  Q_INVOKABLE void call(int id, const QString &command, const QJsonValue &args);

  // Asked before every call: whether the document now on the page may use the bridge. Calls from
  // any other document are dropped unanswered.
  void setCallerCheck(std::function<bool()> check) { callerCheck_ = std::move(check); }

 signals:
  void reply(int id, const QJsonObject &result);
  // The payload travels wrapped as {payload}: the web channel in Qt 6.4 turns a bare QJsonValue
  // holding an object into an empty array.
  void event(const QString &topic, const QJsonObject &envelope);

 private:
  QCoro::Task<> run(int id, QString command, QJsonObject args);

  platform::CommandRegistry &registry_;
  std::function<bool()> callerCheck_;
};

// The JSON the page receives for a command's outcome.
QJsonObject replyFor(const platform::CommandResult &result);

}  // namespace velatto::bridge
