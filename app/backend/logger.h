#pragma once

#include "app/backend/audit_log.h"
#include "app/backend/error_reporter.h"
#include "app/backend/error_value.h"
#include "app/platform/console.h"

namespace velatto::backend {

struct OperationalError {
  QString module{};
  QString action = QStringLiteral("error");
  QString description{};
  ErrorValue error{};
  std::optional<QString> userId{};
  std::optional<QString> tenantId{};
  QJsonObject metadata{};
  std::optional<QString> entityType{};
  std::optional<QString> entityId{};
};

struct SuccessEntry {
  QString module{};
  QString action{};
  QString description{};
  std::optional<QString> userId{};
  std::optional<QString> tenantId{};
  QJsonObject metadata{};
  std::optional<QString> entityType{};
  std::optional<QString> entityId{};
};

struct CaptureOptions {
  QString module{};
  QString action{};
  QJsonObject metadata{};
  QStringList fingerprint{};
};

struct InconsistencyOptions {
  std::optional<QString> entityId{};
  std::optional<QString> tenantId{};
  std::optional<QString> module{};
  std::optional<QString> entityType{};
  QJsonValue data{};
};

// The four operations every screen uses to be remembered: operational errors and successes go to
// the audit log (and errors to error reporting), captured errors and inconsistencies to error
// reporting only. None of them fails or throws; audit failures end in a console line.
//
// Console gate: lines go to the console only when the page's origin is not secure, or when the
// developer console is opened by configuration. The inconsistency warning is never gated.
class Logger {
 public:
  Logger(platform::Console &console, ErrorReporter &reporter, AuditLog &audit,
         const platform::PageState &page, platform::Clock &clock,
         const platform::RuntimeConfig &config, const Redactor &redactor);

  QCoro::Task<> logOperationalError(OperationalError entry);
  QCoro::Task<> logSuccess(SuccessEntry entry);
  void captureError(const ErrorValue &error, const CaptureOptions &options = {});
  void captureInconsistency(const QString &kind, const InconsistencyOptions &options = {});
  void addBreadcrumb(Breadcrumb breadcrumb) { reporter_.addBreadcrumb(std::move(breadcrumb)); }

  // The render-failure boundary of the page: a child that failed to render in `area`.
  // An error the page did not catch (`mechanism` onerror or onunhandledrejection), reported as the
  // reporting service's browser integrations report them.
  void reportPageError(const QString &mechanism, const ErrorInstance &error);
  void reportRenderFailure(const QString &area, const ErrorInstance &error,
                           const QString &componentStack);

  [[nodiscard]] bool consoleOpen() const;

  // "[" + module + "] " + description [+ ": " + summary], where the summary is the error's code and
  // message joined by ": ", at most 160 characters.
  [[nodiscard]] static QString operationalMessage(const OperationalError &entry);

 private:
  void gated(platform::Console::Level level, const QString &line);
  QCoro::Task<> writeAudit(AuditEntry entry);

  platform::Console &console_;
  ErrorReporter &reporter_;
  AuditLog &audit_;
  const platform::PageState &page_;
  platform::Clock &clock_;
  const platform::RuntimeConfig &config_;
  const Redactor &redactor_;
};

}  // namespace velatto::backend
