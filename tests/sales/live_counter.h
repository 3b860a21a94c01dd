#pragma once

#include "../support/test_backend.h"
#include "app/backend/http_transport.h"
#include "app/lodging/lodging_catalogue.h"
#include "app/platform/key_value_storage.h"
#include "app/sales/customer/customer_record.h"
#include "app/sales/screen/sales_counter.h"
#include "backend_harness.h"
#include "demo_park.h"
#include "fake_notifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>

#include <functional>

// The whole counter over the real network against the local backend, signed in as a demo
// operator, as the live checkout tests and the crash driver sell with it.
namespace velatto::testing {

class LiveCounter {
 public:
  // `transport`: another way to the network (a wrapper that misbehaves); the plain one when none.
  LiveCounter(const TestBackend &server, const QString &journalDir,
              backend::HttpTransport *transport = nullptr)
      : server_(server) {
    auto config = BackendHarness::defaultConfig();
    config.backendUrl = server.url;
    config.anonKey = server.anonKey;
    config.postalCodeUrl = server.url;
    // The local backend serves the customers' pages; the demo parks have no public domain.
    config.publicAppUrl = server.url;
    config.publicTenantDomain.clear();
    config.sentryDsn.clear();
    config.userAgent = QStringLiteral("VelattoTest/checkout");
    harness_ = std::make_unique<BackendHarness>(config, transport ? transport : &network_);
    harness_->clock.setNow(QDateTime::currentMSecsSinceEpoch());
    sales::SalesCounter::Services services{sales::SalesBackend::from(*harness_->access),
                                           harness_->clock,
                                           notifier,
                                           session_,
                                           nullptr,
                                           nullptr,
                                           journalDir + QStringLiteral("/payments-journal.json")};
    counter = std::make_unique<sales::SalesCounter>(services);
  }

  ~LiveCounter() { counter.reset(); }  // before the backend it sells through

  // Signs in and opens the screen for the demo tenant with these rights.
  bool open(const QString &email, const session::PermissionState &permissions) {
    const auto signedIn = QCoro::waitFor(
        harness_->access->staffAuth().signInWithPassword(email, QStringLiteral("Demo@2026")));
    if (!signedIn) return false;
    const auto profile = server_.sql(
        QStringLiteral("select id || '|' || user_id || '|' || nome from admin_profiles where "
                       "email = '%1'")
            .arg(email));
    if (!profile) return false;
    const QStringList parts = profile->split(u'|');
    userId = parts.value(1);
    counter->setPermissions(permissions);
    counter->setIdentity(demo::kTenant, userId);
    counter->setOperator(parts.value(0), parts.value(2), email);
    counter->screen().open();
    settle();
    return true;
  }

  // Lets the event loop run until `done` (or 20 s).
  static void waitUntil(const std::function<bool()> &done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  void settle() {
    auto &catalogue = counter->catalogue();
    waitUntil([&] { return !catalogue.loadingCalendar() && !catalogue.loadingDay(); });
  }

  // The demo customer (Carlos).
  void chooseCustomer() {
    counter->screen().selectCustomer(
        QJsonObject{{"id", "e0000000-0000-4000-8000-000000000006"},
                    {"email", "cliente@parquedemo.com.br"},
                    {"user_metadata", QJsonObject{{"nome", "Carlos"}}}},
        false);
  }

  // Adds `quantity` tickets of a lot (by its name) of a ticket type on a day, as the operator
  // would on the ticket card. False when the catalogue does not offer it.
  bool addTickets(const QDate &day, const QString &type, const QString &lotName, int quantity) {
    auto &catalogue = counter->catalogue();
    const QString date = day.toString(Qt::ISODate);
    if (!catalogue.selectDay(date)) return false;
    settle();
    if (!catalogue.toggleTicket(type)) return false;
    QString lotId;
    for (const auto &entry : catalogue.tickets()) {
      if (entry.id != type) continue;
      for (const auto &lot : entry.lotes) {
        if (lot.nome.value_or(QString()) == lotName) lotId = lot.id.value_or(QString());
      }
    }
    if (lotId.isEmpty() || !catalogue.setLotQuantity(lotId, quantity)) return false;
    const auto added = counter->addChosenTickets(date, type);
    return added && added->kind == sales::TicketAdditionResult::Kind::Added;
  }

  // A stay of two nights from `checkin` as the kind of sale, sold to João da Silva (whose record
  // holds everything a payment link needs).
  void startStay(const QDate &checkin) {
    const auto row = server_.sql(
        "select row_to_json(u) from usuarios u where id = 'e0000000-0000-4000-8000-000000000101'");
    auto &screen = counter->screen();
    screen.selectCustomer(
        sales::customerFromRow(QJsonDocument::fromJson(row.value_or(QString()).toUtf8()).object()),
        false);
    QCoro::waitFor(screen.chooseKind(sales::KindChoice::Hospedagem));
    screen.setLodgingPeriod(checkin.toString(Qt::ISODate),
                            checkin.addDays(2).toString(Qt::ISODate));
  }

  // A room of `type` on `plan` for two adults, priced by the lodging catalogue, with its guest,
  // as the stay form adds it. False when the catalogue does not offer it.
  bool addRoom(const QString &type, const QString &plan, const QString &id) {
    const auto &stay = counter->screen().draft().hospedagem;
    lodging::LodgingCatalogue catalogue(
        {lodging::LodgingBackend::from(access()), clock(), notifier});
    catalogue.setTenant(demo::kTenant);
    waitUntil([&] { return !catalogue.loading(); });
    catalogue.setStay(
        lodging::Stay{QDate::fromString(stay.checkin.value_or(QString()), Qt::ISODate),
                      QDate::fromString(stay.checkout.value_or(QString()), Qt::ISODate)});
    waitUntil([&] { return !catalogue.readingStay(); });
    lodging::Occupancy two;
    two.adultos = 2;
    auto item = catalogue.reservationItem(id, type, plan, two);
    if (!item) return false;
    item->outros.insert("hospede", QJsonObject{{"nome", "João da Silva"},
                                               {"cpf", "12345678909"},
                                               {"email", "joao.silva@gmail.com"}});
    return counter->screen().addLodgingItem(*item).has_value();
  }

  // The whole total paid with one method (cash unless said otherwise).
  void payAll(const QString &method = QStringLiteral("dinheiro")) {
    auto &screen = counter->screen();
    screen.setChargingMode(sales::ChargingMode::Imediato);
    screen.setPaymentMethod(method);
    sales::RegisteredPayment payment;
    payment.id = QStringLiteral("pay-") + method;
    payment.formaPagamento = method;
    payment.valor = screen.totals().totalDue;
    screen.addPayment(payment);
  }

  void finalize() { QCoro::waitFor(counter->finalization().finalize()); }

  [[nodiscard]] backend::BackendAccess &access() { return *harness_->access; }
  [[nodiscard]] platform::ManualClock &clock() { return harness_->clock; }

  FakeNotifier notifier;
  std::unique_ptr<sales::SalesCounter> counter;
  QString userId;

 private:
  TestBackend server_;
  platform::ManualClock transportClock_;
  backend::NetworkTransport network_{transportClock_};
  std::unique_ptr<BackendHarness> harness_;
  platform::MemoryStorage session_;
};

}  // namespace velatto::testing
