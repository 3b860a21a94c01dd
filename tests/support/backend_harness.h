/*
 * Builds a complete backend layer for tests from in-memory parts. The constructor passes the
 * clock, storage, cookies, event bus, page state, console and transport to BackendAccess::create,
 * then subscribes to window events and captured error reports so tests can inspect them
 * afterwards. Tests script replies through transport, move time through clock, and can seed a
 * stored session with storeStaffSession.
 */
#pragma once

#include "app/backend/backend_access.h"
#include "app/platform/key_value_storage.h"
#include "jwt_maker.h"
#include "manual_clock.h"
#include "memory_cookie_jar.h"
#include "recording_console.h"
#include "scripted_transport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace velatto::testing {

inline const QString kTestBackend = QStringLiteral("http://backend.test");
inline const QString kTestSentryDsn = QStringLiteral("http://pubkey@sentry.test/42");

// The backend layer over a scripted transport, a manual clock and in-memory storage, with every
// window event, console line and error-report event recorded.
struct BackendHarness {
  platform::ManualClock clock;
  platform::MemoryStorage localStorage;
  platform::MemoryCookieJar cookies;
  platform::WindowEventBus events;
  platform::PageState page;
  platform::RecordingConsole console;
  ScriptedTransport transport;
  // Declared after every part it refers to, so those parts exist when the constructor creates it.
  std::unique_ptr<backend::BackendAccess> access;
  // Name and detail of each window event, in the order raised.
  std::vector<std::pair<QString, QJsonObject>> raised;
  // Each event the error reporter captured, in order.
  std::vector<QJsonObject> reports;

  // Over the scripted transport unless another is given.
  explicit BackendHarness(platform::RuntimeConfig config = defaultConfig(),
                          backend::HttpTransport *otherTransport = nullptr) {
    // A supplied transport replaces the scripted one, which then receives no requests.
    access = backend::BackendAccess::create(backend::BackendPorts{
        .config = std::move(config),
        .clock = clock,
        .localStorage = localStorage,
        .cookies = cookies,
        .events = events,
        .page = page,
        .console = console,
        .transport = otherTransport ? otherTransport : &transport,
    });
    // The subscriptions are made after create, so events raised during creation are not recorded.
    QObject::connect(&events, &platform::WindowEventBus::raised,
                     [this](const QString &name, const QJsonObject &detail) {
                       raised.emplace_back(name, detail);
                     });
    QObject::connect(&access->errorReporter(), &backend::ErrorReporter::eventCaptured,
                     [this](const QJsonObject &event) { reports.push_back(event); });
  }

  static platform::RuntimeConfig defaultConfig() {
    platform::RuntimeConfig config;
    config.backendUrl = kTestBackend;
    // An unsigned token built by makeJwt with the anon role.
    config.anonKey = anonKey();
    config.sentryDsn = kTestSentryDsn;
    config.version = QStringLiteral("0.1.0");
    config.userAgent = QStringLiteral("Mozilla/5.0 QtWebEngine/6.4.2 Chrome/102");
    return config;
  }
  static QString anonKey() { return makeJwt({{"role", "anon"}, {"iss", "test"}}); }

  // Clock time in whole seconds, truncated; expires_at below uses the same unit.
  [[nodiscard]] qint64 nowS() const { return clock.nowMs() / 1000; }

  // Writes a session with the given token and expiry, plus a fixed user, as compact JSON under
  // "velatto-admin-session", so a test can start from a stored staff session.
  void storeStaffSession(const QString &accessToken, qint64 expiresAt,
                         const QString &refresh = QStringLiteral("staff-refresh-0001")) {
    QJsonObject session{{"access_token", accessToken},
                        {"refresh_token", refresh},
                        {"expires_at", expiresAt},
                        {"user", QJsonObject{{"id", "user-1"}, {"email", "ana@parque.test"}}}};
    localStorage.setItem(QStringLiteral("velatto-admin-session"),
                         QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)));
  }

  // Returns the Authorization header's token without its "Bearer " prefix, or an empty string when
  // the header is absent.
  static QString bearerOf(const backend::HttpRequest &request) {
    return QString::fromUtf8(request.header("Authorization").value_or(QByteArray()))
        .remove(QStringLiteral("Bearer "));
  }

  // Keeps the reports whose message.formatted text starts with the prefix. A report without that
  // field has empty text and matches only an empty prefix.
  [[nodiscard]] std::vector<QJsonObject> reportsWithMessage(const QString &prefix) const {
    std::vector<QJsonObject> out;
    for (const auto &event : reports) {
      if (event.value("message").toObject().value("formatted").toString().startsWith(prefix))
        out.push_back(event);
    }
    return out;
  }
};

}  // namespace velatto::testing
