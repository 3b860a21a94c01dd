/*
 * Tests the logger on a BackendHarness, which records outgoing requests, error reports and console
 * lines without a network. One logger call can fan out to an error report, a log_audit RPC, a
 * breadcrumb and gated console lines, and the tests check the exact shape of each. auditParameters
 * and answerAuditWith read and script the audit call. The last test feeds secrets through every
 * path and checks that none leaves.
 */
#include "app/backend/logger_commands.h"
#include "backend_harness.h"

#include <gtest/gtest.h>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::testing;

namespace {

// Path of the audit RPC, used to pick the audit calls out of all recorded requests.
const QString kAuditPath = QStringLiteral("/rest/v1/rpc/log_audit");

// Returns the JSON body of the index-th audit call, or an empty object when fewer calls were made.
// A missing call then fails on the field checks instead of reading out of range.
QJsonObject auditParameters(const BackendHarness &h, size_t index = 0) {
  const auto calls = h.transport.toPath(kAuditPath);
  if (index >= calls.size()) return {};
  return QJsonDocument::fromJson(calls[index].body).object();
}

// Answers every request, not just the audit call, with the given status. A 204 gets an empty body
// and any other status the JSON message "falhou", which later shows up in the logger's failure
// line.
void answerAuditWith(BackendHarness &h, int status) {
  h.transport.setHandler([status](const HttpRequest &) {
    return jsonReply(status, status == 204 ? "" : R"({"message":"falhou"})");
  });
}

}  // namespace

// One operational error yields exactly one report and one audit call.
TEST(Logger, OperationalErrorGoesToReportAndAudit) {
  BackendHarness h;
  h.page.setPath("/painel/vendas");
  answerAuditWith(h, 204);
  BackendError duplicate;
  duplicate.code = "23505";
  duplicate.message =
      QStringLiteral("duplicate key value violates unique constraint ") + QString(200, 'x');
  QCoro::waitFor(h.access->logger().logOperationalError({.module = "pedidos",
                                                         .description = "Falha ao gravar pedido",
                                                         .error = duplicate,
                                                         .userId = "user-1",
                                                         .tenantId = "T1",
                                                         .metadata = {{"pedido_id", "P1"}},
                                                         .entityType = "pedido",
                                                         .entityId = "P1"}));

  ASSERT_EQ(h.reports.size(), 1u);
  const auto report = h.reports[0];
  // The formatted message is "[module] description: " followed by "code: message" cut to 160
  // characters, so most of the 200 padding x's are dropped.
  const QString expectedMessage =
      "[pedidos] Falha ao gravar pedido: " + ("23505: " + duplicate.message).left(160);
  EXPECT_EQ(report["message"].toObject()["formatted"].toString(), expectedMessage);
  EXPECT_EQ(report["level"].toString(), "error");
  // The fingerprint is the module, "error" and the error code.
  EXPECT_EQ(report["fingerprint"].toArray(), (QJsonArray{"pedidos", "error", "23505"}));
  EXPECT_EQ(report["tags"].toObject(), (QJsonObject{{"module", "pedidos"},
                                                    {"action", "error"},
                                                    {"tenant_id", "T1"},
                                                    {"entity_type", "pedido"}}));
  // The context merges the error fields, the entity, the page url and the caller's metadata. The
  // error set no hint, and no erro_hint key appears.
  const auto context = report["contexts"].toObject()["operational_error"].toObject();
  EXPECT_EQ(context["erro_code"].toString(), "23505");
  EXPECT_EQ(context["entity_id"].toString(), "P1");
  EXPECT_EQ(context["url"].toString(), "velatto://app/painel/vendas");
  EXPECT_EQ(context["pedido_id"].toString(), "P1");
  EXPECT_FALSE(context.contains("erro_hint"));

  const auto params = auditParameters(h);
  // log_audit always receives 13 keys. Unset ones, such as the ip address and the old values, are
  // sent as JSON null rather than left out.
  EXPECT_EQ(params.size(), 13);
  EXPECT_EQ(params["p_description"].toString(), "[ERRO] Falha ao gravar pedido");
  EXPECT_EQ(params["p_action"].toString(), "error");
  EXPECT_EQ(params["p_module"].toString(), "pedidos");
  EXPECT_EQ(params["p_severity"].toString(), "error");
  EXPECT_EQ(params["p_user_id"].toString(), "user-1");
  EXPECT_EQ(params["p_tenant_id"].toString(), "T1");
  EXPECT_EQ(params["p_entity_id"].toString(), "P1");
  EXPECT_TRUE(params["p_ip_address"].isNull());
  EXPECT_TRUE(params["p_old_values"].isNull());
  EXPECT_EQ(params["p_user_agent"].toString(), h.access->config().userAgent);
  const auto metadata = params["p_metadata"].toObject();
  EXPECT_EQ(metadata["severity"].toString(), "error");
  // The timestamp comes from the harness clock as UTC ISO text with milliseconds, so it can be
  // matched exactly.
  EXPECT_EQ(metadata["timestamp"].toString(),
            QDateTime::fromMSecsSinceEpoch(h.clock.nowMs(), Qt::UTC).toString(Qt::ISODateWithMs));
  EXPECT_EQ(metadata["error"].toObject()["details"].toObject()["code"].toString(), "23505");
  EXPECT_EQ(metadata["url"].toString(), "velatto://app/painel/vendas");
  // Inside the host (secure origin) the gated console stays silent.
  EXPECT_TRUE(h.console.lines().empty());
}

// An ErrorInstance becomes an exception value carrying its type and message. With no code, the
// fingerprint ends in the message, and the audit metadata keeps the name, message and stack.
TEST(Logger, ThrownErrorIsCapturedAsAnException) {
  BackendHarness h;
  answerAuditWith(h, 204);
  QCoro::waitFor(h.access->logger().logOperationalError(
      {.module = "voucher",
       .description = "Falha ao gerar PDF",
       .error = ErrorInstance{"RangeError", "page out of range", "at draw()"}}));
  const auto report = h.reports.at(0);
  const auto exception = report["exception"].toObject()["values"].toArray()[0].toObject();
  EXPECT_EQ(exception["type"].toString(), "RangeError");
  EXPECT_EQ(exception["value"].toString(), "page out of range");
  EXPECT_EQ(report["fingerprint"].toArray(), (QJsonArray{"voucher", "error", "page out of range"}));
  EXPECT_EQ(auditParameters(h)["p_metadata"].toObject()["error"].toObject(),
            (QJsonObject{
                {"message", "page out of range"}, {"name", "RangeError"}, {"stack", "at draw()"}}));
}

// Gated lines appear on an insecure page or with the developer console on, and not in the host;
// the inconsistency line appears in all three cases.
TEST(Logger, ConsoleGateAndAuditFailure) {
  struct Case {
    const char *name;
    bool secureOrigin;
    bool developerConsole;
    bool gatedLinesShown;
  };
  for (const auto &c : {Case{"host", true, false, false}, Case{"insecure page", false, false, true},
                        Case{"developer console", true, true, true}}) {
    auto config = BackendHarness::defaultConfig();
    config.developerConsole = c.developerConsole;
    BackendHarness h(config);
    h.page.setSecureOrigin(c.secureOrigin);
    // A 500 from the audit call makes the logger print its failure line with the reply message.
    answerAuditWith(h, 500);
    QCoro::waitFor(h.access->logger().logSuccess({.module = "vendas",
                                                  .action = "create",
                                                  .description = "Venda concluída",
                                                  .metadata = {{"total", 10}}}));
    // The inconsistency line shows the kind and a compact JSON of data, entityId and tenantId with
    // sorted keys, with the unset data printed as null.
    h.access->logger().captureInconsistency("pedido.sem_itens",
                                            {.entityId = "P1", .tenantId = "T1"});

    QStringList expected;
    if (c.gatedLinesShown) {
      expected << "[vendas] Venda concluída"
               << "[logger] Falha ao salvar log no banco: falhou";
    }
    expected
        << R"([INCONSISTÊNCIA] pedido.sem_itens {"data":null,"entityId":"P1","tenantId":"T1"})";
    // The failing audit call is itself reported once by the request layer (not gated).
    QStringList seen = h.console.texts();
    // Lines starting with [SUPABASE come from the request layer reporting the failed audit call
    // and are not under test here.
    seen.removeIf([](const QString &line) { return line.startsWith("[SUPABASE"); });
    EXPECT_EQ(seen, expected) << c.name;
  }
}

// logSuccess leaves a breadcrumb in category module.action carrying the metadata, writes an info
// audit entry with a null user, and files no report.
TEST(Logger, SuccessLeavesABreadcrumbAndAnInfoAuditEntry) {
  BackendHarness h;
  answerAuditWith(h, 204);
  QCoro::waitFor(h.access->logger().logSuccess({.module = "vendas",
                                                .action = "payment",
                                                .description = "Venda registrada",
                                                .tenantId = "T1",
                                                .metadata = {{"total", 99.5}}}));
  const auto &crumbs = h.access->errorReporter().breadcrumbs();
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs.back().category, "vendas.payment");
  EXPECT_EQ(crumbs.back().data["total"].toDouble(), 99.5);
  const auto params = auditParameters(h);
  EXPECT_EQ(params["p_description"].toString(), "Venda registrada");
  EXPECT_EQ(params["p_severity"].toString(), "info");
  EXPECT_EQ(params["p_metadata"].toObject()["severity"].toString(), "info");
  EXPECT_TRUE(params["p_user_id"].isNull());
  EXPECT_TRUE(h.reports.empty());
}

// captureError takes the formatted message from message, then details, then the object's compact
// JSON, or uses plain text as it stands. It tags the module and action, puts the metadata under
// error_context, and writes no audit entry.
TEST(Logger, CaptureErrorAndInconsistencyShapes) {
  struct Case {
    const char *name;
    ErrorValue error;
    QString message;
  };
  const Case cases[] = {
      {"object message", QJsonObject{{"message", "m"}, {"details", "d"}}, "m"},
      {"object details", QJsonObject{{"details", "d"}}, "d"},
      {"object otherwise", QJsonObject{{"status", 3}}, R"({"status":3})"},
      {"text", QStringLiteral("texto"), "texto"},
  };
  for (const auto &c : cases) {
    BackendHarness h;
    h.access->logger().captureError(c.error, {.module = "auth",
                                              .action = "login",
                                              .metadata = {{"flow", "master_login"}},
                                              .fingerprint = {"auth", "login"}});
    ASSERT_EQ(h.reports.size(), 1u) << c.name;
    const auto report = h.reports[0];
    EXPECT_EQ(report["message"].toObject()["formatted"].toString(), c.message) << c.name;
    EXPECT_EQ(report["tags"].toObject(), (QJsonObject{{"module", "auth"}, {"action", "login"}}));
    EXPECT_EQ(report["contexts"].toObject()["error_context"].toObject()["flow"].toString(),
              "master_login");
    EXPECT_TRUE(h.transport.toPath(kAuditPath).empty()) << c.name;
  }

  // An inconsistency becomes a warning with a fixed prefix, a fingerprint starting with
  // inconsistency, a kind tag, and the data in its context.
  BackendHarness h;
  h.access->logger().captureInconsistency(
      "turnstile.stall", {.module = "auth", .data = QJsonObject{{"timeout", 20000}}});
  const auto report = h.reports.at(0);
  EXPECT_EQ(report["level"].toString(), "warning");
  EXPECT_EQ(report["message"].toObject()["formatted"].toString(),
            "[INCONSISTÊNCIA] turnstile.stall");
  EXPECT_EQ(report["fingerprint"].toArray(), (QJsonArray{"inconsistency", "turnstile.stall"}));
  EXPECT_EQ(report["tags"].toObject(),
            (QJsonObject{{"inconsistency_kind", "turnstile.stall"}, {"module", "auth"}}));
  EXPECT_EQ(report["contexts"].toObject()["inconsistency"].toObject()["data"].toObject()["timeout"],
            20000);
}

// The registered command turns a plain JSON error into an exception report with module ui and a
// fingerprint of the area and the error name.
TEST(Logger, RenderFailureReachesTheReportThroughTheCommand) {
  BackendHarness h;
  platform::CommandRegistry registry;
  registerLoggerCommands(registry, h.access->logger());
  const auto answer = QCoro::waitFor(registry.invoke(
      "log.renderFailure",
      {{"area", "turnstile"},
       {"error", QJsonObject{{"name", "TypeError"}, {"message", "boom"}, {"stack", "at X"}}},
       {"componentStack", "in Turnstile\n in Login"}}));
  EXPECT_TRUE(answer.has_value());
  const auto report = h.reports.at(0);
  EXPECT_EQ(report["fingerprint"].toArray(),
            (QJsonArray{"limite-de-erro", "turnstile", "TypeError"}));
  EXPECT_EQ(report["tags"].toObject(),
            (QJsonObject{{"module", "ui"}, {"action", "limite_de_erro"}}));
  EXPECT_EQ(report["contexts"].toObject()["error_context"].toObject(),
            (QJsonObject{{"area", "turnstile"}, {"componentStack", "in Turnstile\n in Login"}}));
  EXPECT_EQ(report["exception"].toObject()["values"].toArray()[0].toObject()["value"].toString(),
            "boom");

  // Without an error argument the command is refused with code argumento_invalido.
  const auto refused = QCoro::waitFor(registry.invoke("log.renderFailure", {{"area", "x"}}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "argumento_invalido");
}

// Secrets reach the logger by every route: an auth reply echoing the password, a table reply
// echoing the tokens, and an error, description, metadata and inconsistency data that hold them.
TEST(Secrets, NeverInALogLineAnAuditEntryOrAReport) {
  auto config = BackendHarness::defaultConfig();
  config.developerConsole = true;
  BackendHarness h(config);
  const QString password = QStringLiteral("Senha-Secreta-42");
  const auto staffAccess = tokenExpiringAt(h.nowS() + 3600);
  // Both refresh values have no token shape, so only matching the live values can remove them.
  const QString staffRefresh = QStringLiteral("opaque-staff-refresh-1234");
  const QString customerRefresh = QStringLiteral("opaque-customer-refresh-5678");
  // Outside the echoing reply, the customer refresh token exists only in local storage.
  h.localStorage.setItem("velatto_refresh_token", customerRefresh);

  // The auth service fails and echoes what it got; then a table call fails echoing the tokens.
  h.transport.setHandler([&](const HttpRequest &request) {
    const auto path = request.url.path();
    // Only the password grant fails with an echo. The table call fails as described, and every
    // other call, including log_audit, gets 204.
    if (path == "/auth/v1/token" && request.url.query().contains("password"))
      return jsonReply(500, QJsonDocument(QJsonObject{{"message", "could not check " + password},
                                                      {"password", password}})
                                .toJson());
    if (path == "/rest/v1/pedidos")
      return jsonReply(500, ("upstream said: Bearer " + staffAccess + " / " + staffRefresh + " / " +
                             customerRefresh)
                                .toUtf8());
    return jsonReply(204, "");
  });
  EXPECT_FALSE(
      QCoro::waitFor(h.access->staffAuth().signInWithPassword("ana@parque.test", password)));
  // The staff session is stored directly after the failed sign-in, so the table call carries the
  // staff token.
  h.storeStaffSession(staffAccess, h.nowS() + 3600, staffRefresh);
  (void)QCoro::waitFor(h.access->staffClient().rows(TableQuery::from("pedidos")));
  QCoro::waitFor(h.access->logger().logOperationalError(
      {.module = "auth",
       .description = "Falha ao renovar sessão de " + staffRefresh,
       .error = QStringLiteral("token rejeitado: ") + staffAccess,
       .metadata = {{"refresh_token", staffRefresh}, {"nota", "senha=" + password}}}));
  h.access->logger().captureInconsistency("sessao",
                                          {.data = QJsonObject{{"access_token", staffAccess}}});

  // Gathers everything that leaves: the console text, each report as JSON, and the bodies of the
  // audit calls and of requests to the report host.
  QStringList outbound{h.console.joined()};
  for (const auto &report : h.reports)
    outbound << QString::fromUtf8(QJsonDocument(report).toJson());
  for (const auto &request : h.transport.requests()) {
    // What left for the audit log and the error reporter.
    if (request.url.path() == kAuditPath || request.url.host() == "sentry.test")
      outbound << QString::fromUtf8(request.body);
  }
  // At least three reports and exactly one audit call must exist, so the search below runs over
  // real output.
  ASSERT_GE(h.reports.size(), 3u);
  ASSERT_EQ(h.transport.toPath(kAuditPath).size(), 1u);
  const auto everything = outbound.join('\n');
  for (const auto &secret : {password, staffAccess, staffRefresh, customerRefresh})
    EXPECT_FALSE(everything.contains(secret)) << secret.toStdString();
  // Something was redacted, so the absence of secrets does not come merely from nothing having
  // been logged.
  EXPECT_TRUE(everything.contains("[redacted]"));
}
