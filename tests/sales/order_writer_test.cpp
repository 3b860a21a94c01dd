/*
 * Runs the order writer of a counter sale against a scripted backend that answers each RPC and
 * table call by its path. The backend records every call as its method plus the last path segment.
 * One fixture flag per fault (lost order answer, stock refusal, failed stock give-back, non-text
 * QR code) lets each test steer a single failure. write() builds a writer with an optional price
 * check and a phase callback that logs phases, then waits for the result. Tests assert on the
 * returned order or error, the logged phases and the call counts, and on undoOrder.
 */
#include "app/sales/checkout/order_writer.h"
#include "backend_harness.h"
#include "fake_notifier.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace sale_fixtures;

namespace {

// Serialises any JSON value, scalars included, by wrapping it in a one-element array and cutting
// off the outer brackets. For the array of codes, that leaves the array's own compact text.
QByteArray json(const QJsonValue &value) {
  return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// A backend that answers every call of a counter sale, with switches for the faults under test.
class OrderWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.transport.setHandler([this](const backend::HttpRequest &request) {
      const QString path = request.url.path();
      const QByteArray method = request.method;
      // Only the last path segment is kept, so "POST itens_pedido" counts the same call whatever
      // the base path.
      calls_ << QString::fromLatin1(method) + u' ' + path.section(u'/', -1);
      if (path.endsWith("/rpc/gerar_numero_pedido")) return jsonReply(200, "\"1001\"");
      if (path.endsWith("/rpc/gerar_qr_codes_unicos")) {
        // Answers with exactly as many codes as were asked for, numbered from 0 with four digits.
        const int n = QJsonDocument::fromJson(request.body).object().value("p_quantidade").toInt();
        QJsonArray codes;
        for (int i = 0; i < n; ++i)
          codes.append(badCode_ ? QJsonValue(7)
                                : QJsonValue(QStringLiteral("QRCODE%1").arg(i, 4, 10, QChar('0'))));
        return jsonReply(200, json(codes));
      }
      // The refusal's hint is "1", and in the failure test the error names the second line.
      if (path.endsWith("/rpc/decrementar_estoque_pedido") && stockRefusal_) {
        return jsonReply(400, R"({"code":"P0001","message":"Estoque insuficiente","hint":"1"})");
      }
      if (path.endsWith("/rpc/devolver_estoque_pedido") && giveBackFails_)
        return jsonReply(500, R"({"message":"indisponível"})");
      if (path.endsWith("/pedidos") && method == "POST") {
        orderRows_ = 1;
        // This is a post-decrement, so a value of 1 loses the first answer only. orderRows_ is
        // already 1 by then, so a later lookup finds the committed row.
        if (loseOrderAnswer_-- > 0) return backend::HttpReply{};  // committed, answer lost
        return jsonReply(201, "");
      }
      // Reads report their row count as the total in Content-Range. Only the orders table ever has
      // rows, and only after one was posted or a test set orderRows_.
      if (method == "GET" || method == "HEAD") {
        const qint64 count = path.endsWith("/pedidos") ? orderRows_ : 0;
        return jsonReply(200, "[]", {{"Content-Range", "*/" + QByteArray::number(count)}});
      }
      // Any other call succeeds: 201 with no body for POST, JSON null otherwise.
      return jsonReply(method == "POST" ? 201 : 200, method == "POST" ? "" : "null");
    });
  }

  CounterOrder order() {
    CounterOrder o;
    o.context.tenantId = QStringLiteral("tenant");
    o.context.orderId = QStringLiteral("order");
    o.context.contaPagamento = QStringLiteral("principal");
    o.context.chosenMethod = QStringLiteral("dinheiro");
    o.context.today = QStringLiteral("2026-12-14");
    o.draft.cliente = QJsonObject{{"id", "c"}, {"email", "a@b.c"}};
    o.draft.itens.reserve(2);  // `first` stays valid while the second line is added
    auto &first = addLine(o.draft, "a", 50, 2);
    first.tipoIngressoNome = QStringLiteral("Passaporte");
    first.disponibilidadeId = QStringLiteral("d1");
    auto &second = addLine(o.draft, "b", 30, 1);
    second.tipoIngressoNome = QStringLiteral("Tirolesa");
    second.disponibilidadeId = QStringLiteral("d2");
    // The totals match the lines: 2 × 50 + 30 = 130.
    o.totals.subtotal = 130;
    o.totals.totalDue = 130;
    // Instructions are keyed by ticket type id and are expected on the first written item.
    o.voucherInstructions.insert(QStringLiteral("tipo-a"), {QStringLiteral("Chegue cedo")});
    return o;
  }

  // Each call makes a new writer over the same harness and fixture, so calls_ and phases_ keep
  // growing across writes in one test unless cleared. The phase callback returns true for every
  // phase.
  std::expected<WrittenOrder, QString> write(PriceCheck check = nullptr) {
    OrderWriter writer(
        SalesBackend::from(*harness_.access), notifier_, std::move(check),
        [this](const QString &phase, const QString &) {
          phases_ << phase;
          return true;
        },
        QStringLiteral("checkout"));
    return QCoro::waitFor(writer.write(order()));
  }

  [[nodiscard]] int count(const QString &call) const { return int(calls_.count(call)); }

  BackendHarness harness_;
  FakeNotifier notifier_;
  QStringList calls_;
  QStringList phases_;
  int loseOrderAnswer_ = 0;
  qint64 orderRows_ = 0;
  bool stockRefusal_ = false;
  bool giveBackFails_ = false;
  bool badCode_ = false;
};

}  // namespace

TEST_F(OrderWriterTest, WritesEveryPhaseInFewCallsAndReturnsTheVoucher) {
  const auto written = write();
  ASSERT_TRUE(written.has_value()) << written.error().toStdString();
  EXPECT_EQ(written->numero, "1001");
  // The phases arrive in write order, each reported once.
  EXPECT_EQ(phases_, (QStringList{"numero", "pedido", "itens", "pessoas", "estoque"}));
  // One call each for the rows, the codes and the stock, however many people.
  EXPECT_EQ(count("POST itens_pedido"), 1);
  EXPECT_EQ(count("POST pessoas_ingresso"), 1);
  EXPECT_EQ(count("POST gerar_qr_codes_unicos"), 1);
  EXPECT_EQ(count("POST decrementar_estoque_pedido"), 1);
  ASSERT_EQ(written->itens.size(), 2);
  EXPECT_EQ(written->itens[0].instrucoes, QStringList{"Chegue cedo"});
  EXPECT_EQ(written->itens[0].pessoas.size(), 2);
  // Codes are handed out in people order. The first line's two people take 0000 and 0001, so the
  // second line's only person gets 0002 along with the placeholder name.
  EXPECT_EQ(written->itens[1].pessoas[0].qrCode, "QRCODE0002");
  EXPECT_EQ(written->itens[1].pessoas[0].nome, "Convidado");
}

TEST_F(OrderWriterTest, AnOrderWhoseAnswerWasLostIsFoundInsteadOfWrittenTwice) {
  loseOrderAnswer_ = 1;
  const auto written = write();
  ASSERT_TRUE(written.has_value()) << written.error().toStdString();
  // The order is posted once. With its answer lost, the writer looks the order up instead of
  // posting it again.
  EXPECT_EQ(count("POST pedidos"), 1);
  EXPECT_GE(count("GET pedidos") + count("HEAD pedidos"), 1);
}

TEST_F(OrderWriterTest, FailuresNameTheirCauseAndStopTheWriting) {
  stockRefusal_ = true;
  // After the stock refusal nothing further is written, as the missing additionals call shows.
  EXPECT_EQ(write().error(), "Tirolesa: Estoque insuficiente");
  EXPECT_EQ(count("POST pedido_adicionais"), 0);

  stockRefusal_ = false;
  badCode_ = true;
  // A code that is not a string stops the write, and the message includes the value received.
  EXPECT_EQ(write().error(), "QR Code inválido retornado pela RPC: 7");

  badCode_ = false;
  calls_.clear();
  // A price check that returns a message blocks the write, and that text becomes the error.
  const auto blocked = write([](SaleDraft) -> QCoro::Task<std::optional<QString>> {
    co_return QStringLiteral("O preço de 2 itens foi atualizado. Por favor confirme novamente.");
  });
  EXPECT_EQ(blocked.error(), "O preço de 2 itens foi atualizado. Por favor confirme novamente.");
  EXPECT_EQ(count("POST itens_pedido"), 0);  // checked before the items are written
}

TEST_F(OrderWriterTest, UndoingGivesStockBackBeforeDeletingAndKeepsRowsWhenItCannot) {
  const auto backend = SalesBackend::from(*harness_.access);
  orderRows_ = 1;
  // With orderRows_ at 1 the first call finds the order, so stock is given back before any delete.
  EXPECT_TRUE(QCoro::waitFor(undoOrder(backend, QStringLiteral("order"))));
  const QStringList deletes{"DELETE itens_pedido", "DELETE pedido_adicionais", "DELETE pedidos"};
  EXPECT_EQ(calls_.at(1), "POST devolver_estoque_pedido");  // after finding the order
  // Deletes come last, children first: items, then additionals, then the order.
  EXPECT_EQ(calls_.mid(calls_.size() - 3), deletes);

  calls_.clear();
  giveBackFails_ = true;
  // When the give-back fails, undo reports false.
  EXPECT_FALSE(QCoro::waitFor(undoOrder(backend, QStringLiteral("order"))));
  EXPECT_EQ(count("DELETE pedidos"), 0);  // the order still tells which stock it holds

  // An order refused before it was written left nothing: undoing it is done at once (the stock
  // function would refuse an unknown order forever and keep the next sale waiting).
  calls_.clear();
  orderRows_ = 0;
  EXPECT_TRUE(QCoro::waitFor(undoOrder(backend, QStringLiteral("order"))));
  EXPECT_EQ(count("POST devolver_estoque_pedido"), 0);
}
