#pragma once

#include "app/backend/error_value.h"
#include "app/backend/http_transport.h"
#include "app/backend/redactor.h"
#include "app/backend/sentry_envelope.h"
#include "app/platform/page_state.h"
#include "app/platform/runtime_config.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace velatto::backend {

enum class ReportLevel { Fatal, Error, Warning, Info, Debug };
QString levelName(ReportLevel level);

struct Breadcrumb {
  double timestamp = 0;  // seconds since the epoch; the reporter stamps it when 0
  QString category{};
  QString message{};
  ReportLevel level = ReportLevel::Info;
  QJsonObject data{};
};

// What one capture adds to the event on top of the reporter's own scope.
struct ReportScope {
  QMap<QString, QString> tags{};
  QJsonObject contexts{};  // context name -> object
  QJsonObject extras{};
  QStringList fingerprint{};
};

// The error-reporting client: builds Sentry events (environment "desktop", the release, tags,
// contexts, fingerprint, level, user, breadcrumbs, the page address and user agent), removes
// secrets from them and posts them as envelopes to the configured DSN in the background. A capture
// never waits for the network and never fails its caller; delivery failures are ignored.
class ErrorReporter : public QObject {
  Q_OBJECT

 public:
  struct Options {
    int maxBreadcrumbs = 100;
    // Sees every breadcrumb before it is kept; none drops it.
    std::function<std::optional<Breadcrumb>(Breadcrumb)> beforeBreadcrumb;
  };

  ErrorReporter(const platform::RuntimeConfig &config, const platform::PageState &page,
                platform::Clock &clock, HttpTransport &transport, const Redactor &redactor,
                Options options, QObject *parent = nullptr);
  ErrorReporter(const platform::RuntimeConfig &config, const platform::PageState &page,
                platform::Clock &clock, HttpTransport &transport, const Redactor &redactor,
                QObject *parent = nullptr)
      : ErrorReporter(config, page, clock, transport, redactor, Options{}, parent) {}

  // Both answer the event id, or an empty text when the event was dropped as a repeat.
  QString captureMessage(const QString &message, ReportLevel level, const ReportScope &scope = {});
  QString captureException(const ErrorInstance &error, const ReportScope &scope = {},
                           ReportLevel level = ReportLevel::Error);

  void addBreadcrumb(Breadcrumb breadcrumb);
  [[nodiscard]] const std::deque<Breadcrumb> &breadcrumbs() const { return breadcrumbs_; }

  // The reporter's own scope, applied to every later event.
  void setUser(const QJsonObject &user) { user_ = user; }
  void setTag(const QString &name, const QString &value) { tags_.insert(name, value); }
  void removeTag(const QString &name) { tags_.remove(name); }
  void removeContext(const QString &name) { contexts_.remove(name); }
  void setContext(const QString &name, const QJsonObject &context) {
    contexts_.insert(name, context);
  }

  [[nodiscard]] bool sends() const { return dsn_.has_value(); }

 signals:
  // Every event as it is sent (secrets already removed), whether or not a DSN is configured.
  void eventCaptured(const QJsonObject &event);
  // An envelope left and got this answer (0 without one).
  void envelopeDelivered(int status);

 private:
  QString capture(QJsonObject event, ReportLevel level, const ReportScope &scope);
  [[nodiscard]] bool isRepeatOfPrevious(const QJsonObject &event);
  void post(QByteArray envelope);

  const platform::RuntimeConfig &config_;
  const platform::PageState &page_;
  platform::Clock &clock_;
  HttpTransport &transport_;
  const Redactor &redactor_;
  Options options_;
  std::optional<SentryDsn> dsn_;
  std::deque<Breadcrumb> breadcrumbs_;
  QJsonObject user_;
  QMap<QString, QString> tags_;
  QJsonObject contexts_;
  QString previousSignature_;
};

}  // namespace velatto::backend
