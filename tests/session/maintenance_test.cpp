/*
 * Exercises Maintenance in four parts. The status check keeps its last answer in session storage
 * for one minute. The password check calls a backend function. The submit flow turns that check
 * into a toast and a bypass remembered in local storage. maintenanceGate decides the screen as a
 * pure function. MaintenanceFixture routes the password function's path to one reply and every
 * other path to the status reply. Each open() builds a new Maintenance over the same storages and
 * clock, so a later instance sees what an earlier one stored. Status reads are counted by path to
 * tell a stored answer from a new call.
 */
#include "app/session/maintenance.h"
#include "backend_harness.h"

#include <gtest/gtest.h>
#include <QCoroTask>

using namespace velatto;
using namespace velatto::backend;
using namespace velatto::session;
using namespace velatto::testing;

namespace {

const QString kStatusPath = QStringLiteral("/rest/v1/rpc/get_maintenance_status");
const QString kPasswordPath = QStringLiteral("/rest/v1/rpc/validate_maintenance_password");

struct MaintenanceFixture {
  BackendHarness h;
  // This session storage is separate from the harness's local storage. The status entry vt_maint
  // is kept here, while the bypass flag goes to local storage.
  platform::MemoryStorage session;
  HttpReply status = jsonReply(200, "[]");
  HttpReply password = jsonReply(200, "false");

  MaintenanceFixture() {
    h.transport.setHandler([this](const HttpRequest &request) {
      return request.url.path() == kPasswordPath ? password : status;
    });
  }
  [[nodiscard]] std::unique_ptr<Maintenance> open() {
    return std::make_unique<Maintenance>(h.access->sharedClient(), session, h.localStorage,
                                         h.clock);
  }
  [[nodiscard]] int statusReads() const { return h.transport.countPath(kStatusPath); }
};

// Builds a Tenant from a minimal row. Only bloqueado and bloqueio_mensagem affect the gate.
std::optional<Tenant> tenantRow(bool bloqueado, QJsonValue mensagem = QJsonValue()) {
  return Tenant::fromRow(QJsonObject{{"id", "t1"},
                                     {"slug", "parque-azul"},
                                     {"bloqueado", bloqueado},
                                     {"bloqueio_mensagem", mensagem}});
}

}  // namespace

TEST(MaintenanceStatus, ASecondCheckWithinAMinuteMakesNoCall) {
  MaintenanceFixture f;
  f.status = jsonReply(200, R"([{"is_active":true,"message":"Voltamos às 14h"}])");
  auto first = f.open();
  QCoro::waitFor(first->checkStatus());
  ASSERT_EQ(f.statusReads(), 1);
  EXPECT_TRUE(first->isActive());
  EXPECT_EQ(first->message(), "Voltamos às 14h");
  EXPECT_FALSE(first->loading());
  // The stored entry is JSON holding the write time in em and the status object in d.
  const auto stored = QJsonDocument::fromJson(f.session.getItem("vt_maint")->toUtf8()).object();
  EXPECT_EQ(stored["em"].toInteger(), f.h.clock.nowMs());
  EXPECT_EQ(stored["d"].toObject()["is_active"], true);

  // A second start in the same window session.
  f.h.clock.advance(std::chrono::milliseconds(59'999));
  // At 59999 ms after the first read, a new instance reuses the stored status without a call. One
  // more millisecond, 60000 in all, makes the status expire and the next check call again.
  auto second = f.open();
  QCoro::waitFor(second->checkStatus());
  EXPECT_EQ(f.statusReads(), 1);
  EXPECT_TRUE(second->isActive());
  EXPECT_EQ(second->message(), "Voltamos às 14h");

  f.h.clock.advance(std::chrono::milliseconds(1));
  QCoro::waitFor(second->checkStatus());
  EXPECT_EQ(f.statusReads(), 2);
}

TEST(MaintenanceStatus, ReadOutcomes) {
  struct Case {
    const char *name;
    std::optional<MaintenanceStatus> before;  // a status read earlier, now expired
    HttpReply reply;
    bool active;
    QString message;
    bool stored;
  };
  // A failed read, whether an error status or an empty HttpReply, never replaces an earlier
  // status: both the active flag and the stored entry stay. A first read that fails stores nothing
  // and reports inactive. With several rows, only the first row counts.
  const std::vector<Case> cases = {
      {"no row means inactive", std::nullopt, jsonReply(200, "[]"), false, "", true},
      {"first row counts", std::nullopt,
       jsonReply(200, R"([{"is_active":true,"message":"a"},{"is_active":false,"message":"b"}])"),
       true, "a", true},
      {"a failed first read leaves the program usable", std::nullopt,
       jsonReply(500, R"({"message":"boom"})"), false, "", false},
      {"a failed read keeps the previous status", MaintenanceStatus{true, "antes"},
       jsonReply(503, "Service Unavailable"), true, "antes", true},
      {"no answer at all keeps it too", MaintenanceStatus{true, "antes"}, HttpReply{}, true,
       "antes", true},
  };
  for (const auto &c : cases) {
    MaintenanceFixture f;
    auto maintenance = f.open();
    // Seeds an earlier status with a successful read, then ages it by exactly 60000 ms so the next
    // check must call again.
    if (c.before) {
      f.status =
          jsonReply(200, QJsonDocument(QJsonArray{QJsonObject{{"is_active", c.before->isActive},
                                                              {"message", c.before->message}}})
                             .toJson());
      QCoro::waitFor(maintenance->checkStatus());
      f.h.clock.advance(std::chrono::milliseconds(60'000));
    }
    f.status = c.reply;
    QCoro::waitFor(maintenance->checkStatus());
    EXPECT_EQ(maintenance->isActive(), c.active) << c.name;
    EXPECT_EQ(maintenance->message(), c.message) << c.name;
    EXPECT_FALSE(maintenance->loading()) << c.name;
    EXPECT_EQ(f.session.getItem("vt_maint").has_value(), c.stored) << c.name;
    EXPECT_TRUE(f.h.reports.empty()) << c.name << ": the status read's failures are tolerated";
  }
}

TEST(MaintenancePassword, ValidOnlyWhenTheAnswerIsExactlyTrue) {
  struct Case {
    HttpReply reply;
    bool valid;
  };
  // Only the bare JSON literal true validates. A quoted "true", an array, the number 1, an error
  // status or no reply all give false.
  const std::vector<Case> cases = {
      {jsonReply(200, "true"), true},
      {jsonReply(200, "false"), false},
      {jsonReply(200, "\"true\""), false},
      {jsonReply(200, "[true]"), false},
      {jsonReply(200, "1"), false},
      {jsonReply(500, R"({"message":"x"})"), false},
      {HttpReply{}, false},
  };
  for (const auto &c : cases) {
    MaintenanceFixture f;
    f.password = c.reply;
    auto maintenance = f.open();
    EXPECT_EQ(QCoro::waitFor(maintenance->validatePassword("segredo 1")), c.valid)
        << c.reply.body.toStdString();
    ASSERT_EQ(f.h.transport.countPath(kPasswordPath), 1);
    // The typed text is sent unchanged, inner space included, as input_password in the JSON body.
    EXPECT_EQ(f.h.transport.toPath(kPasswordPath)[0].body, R"({"input_password":"segredo 1"})");
  }
}

TEST(MaintenancePassword, SubmitSaysWhatToShowAndGrantsTheBypass) {
  struct Case {
    const char *name;
    QString typed;
    HttpReply reply;
    platform::ToastKind kind;
    QString text;
    bool granted;
    bool clearField;
    int calls;
  };
  using platform::ToastKind;
  // Empty or whitespace-only input is refused before any call. A failed check is shown like a
  // wrong password and asks to clear the field. Only a granted bypass carries reloadAfterMs, set
  // to 1000.
  const std::vector<Case> cases = {
      {"empty", "", jsonReply(200, "true"), ToastKind::Error, "Por favor, digite a senha", false,
       false, 0},
      {"blank", "   ", jsonReply(200, "true"), ToastKind::Error, "Por favor, digite a senha", false,
       false, 0},
      {"right", "segredo", jsonReply(200, "true"), ToastKind::Success,
       "Acesso liberado! Redirecionando...", true, false, 1},
      {"wrong", "errada", jsonReply(200, "false"), ToastKind::Error, "Senha incorreta", false, true,
       1},
      {"failing check counts as wrong", "segredo", jsonReply(500, R"({"message":"x"})"),
       ToastKind::Error, "Senha incorreta", false, true, 1},
  };
  for (const auto &c : cases) {
    MaintenanceFixture f;
    f.password = c.reply;
    auto maintenance = f.open();
    const auto outcome = QCoro::waitFor(maintenance->submitPassword(c.typed));
    EXPECT_FALSE(outcome.ignored) << c.name;
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    EXPECT_EQ(outcome.text, c.text) << c.name;
    EXPECT_EQ(outcome.granted, c.granted) << c.name;
    EXPECT_EQ(outcome.clearField, c.clearField) << c.name;
    EXPECT_EQ(f.h.transport.countPath(kPasswordPath), c.calls) << c.name;
    EXPECT_EQ(maintenance->hasBypass(), c.granted) << c.name;
    EXPECT_EQ(f.h.localStorage.getItem("maintenance_bypass").has_value(), c.granted) << c.name;
    EXPECT_EQ(outcome.toJson()["reloadAfterMs"], c.granted ? QJsonValue(1000) : QJsonValue())
        << c.name;
  }
}

TEST(MaintenancePassword, ASecondSubmitWhileCheckingIsIgnored) {
  MaintenanceFixture f;
  // The deferred transport keeps the first call pending, so the second submit arrives while
  // checkingPassword() is true.
  f.h.transport.deferred = true;
  f.password = jsonReply(200, "true");
  auto maintenance = f.open();
  auto first = maintenance->submitPassword("segredo");
  EXPECT_TRUE(maintenance->checkingPassword());
  // The second submit returns ignored without making a call. The pending first submit still
  // completes and grants the bypass.
  EXPECT_TRUE(QCoro::waitFor(maintenance->submitPassword("segredo")).ignored);
  EXPECT_TRUE(QCoro::waitFor(std::move(first)).granted);
  EXPECT_EQ(f.h.transport.countPath(kPasswordPath), 1);
}

TEST(MaintenanceBypass, IsRememberedOnTheWorkstationUntilRevoked) {
  MaintenanceFixture f;
  f.status = jsonReply(200, R"([{"is_active":true,"message":"m"}])");
  auto maintenance = f.open();
  // The bypass is written as the text true under maintenance_bypass in local storage.
  maintenance->grantBypass();
  EXPECT_EQ(f.h.localStorage.getItem("maintenance_bypass"), "true");

  auto restarted = f.open();
  QCoro::waitFor(restarted->checkStatus());
  EXPECT_TRUE(restarted->hasBypass());
  // With the bypass held, the gate shows the normal screen even though the stored status is
  // active.
  EXPECT_EQ(maintenanceGate(std::nullopt, restarted->loading(), restarted->status(),
                            restarted->hasBypass())
                .screen,
            MaintenanceGate::Screen::Normal);

  restarted->revokeBypass();
  EXPECT_FALSE(f.h.localStorage.getItem("maintenance_bypass").has_value());
  f.h.localStorage.setItem("maintenance_bypass", "yes");
  EXPECT_FALSE(f.open()->hasBypass()) << "only the exact text true counts";
}

TEST(MaintenanceGate, DecidesInOrder) {
  using Screen = MaintenanceGate::Screen;
  const QString fallback = MaintenanceGate::kDefaultMessage;
  struct Case {
    const char *name;
    std::optional<Tenant> tenant;
    bool loading;
    MaintenanceStatus status;
    bool bypass;
    Screen screen;
    QString message;
    bool form;
  };
  const MaintenanceStatus active{true, "Voltamos às 14h"};
  const MaintenanceStatus inactive{};
  // The decisions follow a fixed order. A blocked tenant shows maintenance with its own message
  // whatever the loading flag, status or bypass; a blank message falls back to kDefaultMessage.
  // Next, loading shows the normal screen. Next, an active status without bypass shows maintenance
  // with the status message, possibly empty, plus the password form. Every other case shows the
  // normal screen.
  const std::vector<Case> cases = {
      {"suspended tenant with its message, no maintenance", tenantRow(true, "Conta suspensa"),
       false, inactive, false, Screen::Maintenance, "Conta suspensa", false},
      {"suspended tenant without message", tenantRow(true, "  "), false, inactive, false,
       Screen::Maintenance, fallback, false},
      {"suspension ignores the bypass and loading", tenantRow(true), true, active, true,
       Screen::Maintenance, fallback, false},
      {"loading shows the normal screens", tenantRow(false), true, active, false, Screen::Normal,
       "", false},
      {"active without bypass", std::nullopt, false, active, false, Screen::Maintenance,
       "Voltamos às 14h", true},
      {"active without a message", std::nullopt, false, MaintenanceStatus{true, ""}, false,
       Screen::Maintenance, "", true},
      {"active with bypass", std::nullopt, false, active, true, Screen::Normal, "", false},
      {"inactive", tenantRow(false), false, inactive, false, Screen::Normal, "", false},
  };
  for (const auto &c : cases) {
    const auto gate = maintenanceGate(c.tenant, c.loading, c.status, c.bypass);
    EXPECT_EQ(gate.screen, c.screen) << c.name;
    EXPECT_EQ(gate.message, c.message) << c.name;
    EXPECT_EQ(gate.passwordForm, c.form) << c.name;
  }
}
