// A counter sale of 1 and of 20 people written against the local backend: the sequential round
// trips of "Concluir venda" and its wall time. Run through run_finalization_bench.sh, which starts
// a backend that answers every request after --latency-ms 30.
//
// Budget: the same round trips for 1 and 20 people, one request in flight at a time, and a wall
// time of at most 1.1 × (round trips × latency). The local backend's own work (durable commits,
// the database functions) is not network latency: the script measures it first with no latency
// and passes it as VELATTO_BENCH_BASELINE_MS, which the wall time is judged without.
// VELATTO_BENCH_TRACE=1 lists every request with its time.

#include "live_counter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace velatto;
using namespace velatto::testing;

namespace {

// Counts the requests the counter waits for (the outside notification is not waited for) and the
// most that were ever in flight together.
class CountingTransport final : public backend::HttpTransport {
 public:
  explicit CountingTransport(backend::HttpTransport &inner) : inner_(inner) {}

  QCoro::Task<backend::HttpReply> send(backend::HttpRequest request) override {
    const bool awaited = !request.url.path().endsWith(QStringLiteral("/sync-bitrix24"));
    if (awaited) {
      ++requests;
      maxInFlight = std::max(maxInFlight, ++inFlight_);
      if (qEnvironmentVariableIsSet("VELATTO_BENCH_TRACE"))
        std::fprintf(stderr, "  %d %s %s\n", inFlight_, request.method.constData(),
                     qPrintable(request.url.path()));
    }
    QElapsedTimer took;
    took.start();
    auto reply = co_await inner_.send(request);
    if (awaited) --inFlight_;
    if (awaited && qEnvironmentVariableIsSet("VELATTO_BENCH_TRACE"))
      std::fprintf(stderr, "    %lld ms\n", static_cast<long long>(took.elapsed()));
    co_return reply;
  }

  [[nodiscard]] bool idle() const { return inFlight_ == 0; }

  int requests = 0;
  int maxInFlight = 0;

 private:
  backend::HttpTransport &inner_;
  int inFlight_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const auto server = TestBackend::fromEnvironment();
  if (!server) {
    std::fprintf(stderr, "finalization_bench: %s\n", qPrintable(server.error()));
    return 2;
  }
  const int latency = qEnvironmentVariableIntValue("VELATTO_BENCH_LATENCY_MS");
  const int baseline = qEnvironmentVariableIntValue("VELATTO_BENCH_BASELINE_MS");
  const QDate day = QDate::currentDate().addDays(3);
  std::printf("people  round trips  in flight  wall ms  wall - backend ms  budget ms\n");
  QList<qint64> walls;
  bool within = true;
  int firstTrips = -1;
  for (const int people : {1, 20, 1, 20, 1, 20}) {
    QTemporaryDir journal;
    platform::ManualClock clock;
    backend::NetworkTransport network{clock};
    CountingTransport counting(network);
    LiveCounter live(*server, journal.path(), &counting);
    if (!live.open(QStringLiteral("operador@parquedemo.com.br"),
                   session::PermissionState::administrator())) {
      std::fprintf(stderr, "finalization_bench: cannot sign in\n");
      return 2;
    }
    live.chooseCustomer();
    if (!live.addTickets(day, demo::kPassport, QStringLiteral("Inteira"), people)) {
      std::fprintf(stderr, "finalization_bench: cannot fill the cart\n");
      return 2;
    }
    live.payAll();
    // The loads the cart started (payment promotions, add-ons) end before the button is pressed.
    LiveCounter::waitUntil([&] { return counting.idle(); });
    LiveCounter::waitUntil([] { return false; }, 300);
    counting.requests = 0;
    counting.maxInFlight = 0;
    QElapsedTimer timer;
    timer.start();
    live.finalize();
    const qint64 wall = timer.elapsed();
    const auto errors = live.notifier.texts(platform::ToastKind::Error);
    if (!errors.isEmpty()) {
      std::fprintf(stderr, "finalization_bench: %s\n",
                   qPrintable(errors.join(QStringLiteral(" / "))));
      return 2;
    }
    const double budget = 1.1 * counting.requests * latency;
    const qint64 waiting = wall - baseline;
    std::printf("%6d  %11d  %9d  %7lld  %17lld  %9.0f\n", people, counting.requests,
                counting.maxInFlight, static_cast<long long>(wall), static_cast<long long>(waiting),
                budget);
    walls.append(wall);
    if (firstTrips < 0) firstTrips = counting.requests;
    within = within && counting.requests == firstTrips && counting.maxInFlight == 1 &&
             (latency == 0 || waiting <= budget);
  }
  std::sort(walls.begin(), walls.end());
  std::printf("median wall ms %lld\n", static_cast<long long>(walls.at(walls.size() / 2)));
  std::printf("%s\n", within ? "within budget" : "OVER BUDGET");
  return within ? 0 : 1;
}
