// Sells or recovers at the counter in a process of its own, so the crash tests can kill it in the
// middle of writing an order and start the next one on the journal it left.
//
//   finalization_driver sell <journal dir> <day yyyy-MM-dd> [<request to die after>]
//   finalization_driver sell-stay <journal dir> <check-in yyyy-MM-dd> [<request to die after>]
//   finalization_driver recover <journal dir>
//
// The request is "<METHOD> <path>" ("POST /rest/v1/pedidos"): once its answer arrives the process
// kills itself (SIGKILL), before the counter learns the answer. `sell-stay` sells a room of the
// demo park for two nights, paid in cash. `recover` opens the counter, lets it settle what the
// journal holds and prints {postSale, itens, reservas, pagamentos, avisos} as JSON.

#include "app/sales/checkout/finalization_journal.h"
#include "demo_accounts.h"
#include "live_counter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>

using namespace velatto;
using namespace velatto::testing;

namespace {

class DyingTransport final : public backend::HttpTransport {
 public:
  DyingTransport(backend::HttpTransport &inner, QString dieAfter)
      : inner_(inner), dieAfter_(std::move(dieAfter)) {}

  QCoro::Task<backend::HttpReply> send(backend::HttpRequest request) override {
    const QString name = QString::fromLatin1(request.method) + u' ' + request.url.path();
    auto reply = co_await inner_.send(request);
    if (!dieAfter_.isEmpty() && name == dieAfter_) std::raise(SIGKILL);
    co_return reply;
  }

 private:
  backend::HttpTransport &inner_;
  QString dieAfter_;
};

const QString &kOperator = velatto::testing::demo::kOperator;

int fail(const char *why) {
  std::fprintf(stderr, "finalization_driver: %s\n", why);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const auto server = TestBackend::fromEnvironment();
  if (!server) return fail("no backend");
  if (args.size() < 3) return fail("usage: sell|recover <journal dir> ...");
  const QString mode = args.at(1);
  const QString journalDir = args.at(2);

  platform::ManualClock clock;
  backend::NetworkTransport network{clock};
  const bool selling = mode == u"sell" || mode == u"sell-stay";
  DyingTransport dying(network, selling ? args.value(4) : QString());
  LiveCounter live(*server, journalDir, &dying);

  bool postSale = false;
  QObject::connect(&live.counter->finalization(), &sales::SaleFinalization::concluded,
                   [&postSale](const sales::PostSaleResult &) { postSale = true; });
  if (!live.open(kOperator, session::PermissionState::administrator()))
    return fail("cannot sign in");

  if (mode == u"sell") {
    const QDate day = QDate::fromString(args.value(3), Qt::ISODate);
    live.chooseCustomer();
    if (!live.addTickets(day, demo::kPassport, QStringLiteral("Inteira"), 2) ||
        !live.addTickets(day, demo::kKids, QStringLiteral("Criança"), 1))
      return fail("cannot fill the cart");
    live.payAll();
    live.finalize();
    return 0;
  }
  if (mode == u"sell-stay") {
    live.startStay(QDate::fromString(args.value(3), Qt::ISODate));
    if (!live.addRoom(demo::kStandardSuite, demo::kFlexibleRate, QStringLiteral("hosp-crash")))
      return fail("cannot add the room");
    live.payAll();
    live.finalize();
    return 0;
  }

  const sales::FinalizationJournal journal(journalDir +
                                           QStringLiteral("/finalization-journal.json"));
  const QString owner = sales::FinalizationJournal::ownerOf(demo::kTenant, live.userId);
  LiveCounter::waitUntil(
      [&] { return !sales::FinalizationJournal(journal.filePath()).entry(owner).has_value(); });
  QJsonArray notices;
  for (const auto &toast : live.notifier.toasts) notices.append(toast.text);
  const auto &data = live.counter->screen().data();
  const QJsonObject report{
      {"postSale", postSale},
      {"itens", int(data.rascunho.itens.size())},
      {"reservas", int(data.rascunho.hospedagem.itens.size())},
      {"pagamentos", int(data.pagamentos.size())},
      {"pendente", sales::FinalizationJournal(journal.filePath()).entry(owner).has_value()},
      {"avisos", notices}};
  std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
  return 0;
}
