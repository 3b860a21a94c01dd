// Writing an order at the counter against the fixture backend: order numbers and codes, stock
// taken and given back under concurrency, gifts, the price check, check-in of an order's codes,
// and the faults tests arm in the gateway.

#include "gateway_http.h"
#include "raw_http.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace velatto::testing {
namespace {

// Drives the backend's order functions through the gateway as the demo tenant's operator and,
// where a test needs it, as the master user, then checks each answer's status, body and the rows
// left behind. The fixture signs both users in once for the whole suite and keeps the shared
// client and tokens in static members. Helpers insert stock and orders through direct SQL or REST,
// so most tests work on rows created just for them. Tests that race calls send them together with
// rpcAtOnce. The fault test arms faults with devtools.armar_falha, checks that each one fired, and
// then deletes them.
const QString kDemo = QStringLiteral("11111111-1111-4111-8111-111111111111");
// A second tenant. The operator is refused with 403 for calls naming it, while the master may use
// it. The check-in test also uses it to hold another tenant's paid participant.
const QString kSuspended = QStringLiteral("22222222-2222-4222-8222-222222222222");
// Shape every issued code must match: exactly twelve characters, drawn from uppercase letters
// without I, L and O and from digits 2 to 9. A code therefore never contains 0, 1, I, L or O.
const QRegularExpression kCode(QStringLiteral("^[A-HJKMNP-Z2-9]{12}$"));

// Random UUID text without braces. It serves as a client-chosen row id, or as an id that no row
// has.
QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A function's scalar text answer ("..." on the wire).
QString scalar(const HttpResult &result) {
  // Wrapping the body in brackets turns a bare JSON string such as "42" into the one-element array
  // ["42"], which yields 42. An unparsable body gives an empty array, whose at(0) is Undefined, so
  // the result is an empty string.
  return QJsonDocument::fromJson("[" + result.body + "]").array().at(0).toString();
}

// Any value that is not an array is serialized through toObject. A scalar passed here therefore
// becomes an empty object.
QByteArray compact(const QJsonValue &value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A ticket type of the demo tenant of its own (a draft: never in the counter's catalogue) with
// one day of stock and one lot.
struct Stock {
  // Ids of the three rows newStock inserts: the ticket type, its one day of availability, and the
  // lot tied to both.
  QString type;
  QString availability;
  QString lot;
};

// Suite fixture whose statics are shared by every test. They hold one gateway client and two
// bearer tokens, set once before the first test and freed after the last.
class OrderFinalizationTest : public ::testing::Test {
 protected:
  // If the environment names no backend, the suite fails before a client is built. If either
  // sign-in returns an empty token, the suite fails too.
  static void SetUpTestSuite() {
    auto backend = TestBackend::fromEnvironment();
    ASSERT_TRUE(backend.has_value()) << backend.error().toStdString();
    // The client is owned by the suite and deleted in TearDownTestSuite. Every request below goes
    // through it with one of the two tokens.
    http_ = new GatewayHttp(*backend);
    operator_ = http_->signIn(QStringLiteral("operador@parquedemo.com.br"));
    master_ = http_->signIn(QStringLiteral("master@velatto.com.br"));
    ASSERT_FALSE(operator_.isEmpty() || master_.isEmpty());
  }

  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }

  // Runs a statement directly on the backend, bypassing the gateway. A failure is recorded as a
  // non-fatal failure and returns an empty string, so the caller's own comparison fails next.
  // Callers split the text on '|' between columns and on newlines between rows.
  static QString sql(const QString &statement) {
    auto result = http_->backend().sql(statement);
    EXPECT_TRUE(result.has_value()) << result.error().toStdString();
    return result.value_or(QString());
  }

  // `closed`: sales of the day closed a minute ago (else they close tomorrow).
  static Stock newStock(int units, bool closed = false) {
    // One statement with chained data-modifying CTEs inserts the type, a day 30 days ahead with
    // `units` as both total and available stock, and one lot priced 10. It returns the three ids
    // in one row. With `closed`, the sales end is set to one minute before now instead of one day
    // after. If the answer does not split into exactly three ids, the test fails and an empty
    // Stock is returned.
    const QStringList ids =
        sql(QStringLiteral(
                "with t as (insert into tipos_ingresso (tenant_id, nome) values ('%1', 'Teste "
                "estoque') returning id), "
                "d as (insert into disponibilidade_ingresso (tenant_id, tipo_ingresso_id, data, "
                "estoque_total, estoque_disponivel, venda_encerra_em) select '%1', t.id, "
                "current_date + 30, %2, %2, now() + interval '%3' from t returning id, "
                "tipo_ingresso_id), "
                "l as (insert into lotes_ingresso (tenant_id, tipo_ingresso_id, "
                "disponibilidade_id, "
                "nome, preco) select '%1', d.tipo_ingresso_id, d.id, 'Lote', 10 from d returning "
                "id) "
                "select t.id, d.id, l.id from t, d, l")
                .arg(kDemo)
                .arg(units)
                .arg(closed ? QStringLiteral("-1 minute") : QStringLiteral("1 day")))
            .split(QLatin1Char('|'));
    EXPECT_EQ(ids.size(), 3);
    return ids.size() == 3 ? Stock{ids[0], ids[1], ids[2]} : Stock{};
  }

  // Reads the day's available units as an integer. As the forced cases show, this value can go
  // below zero.
  static int unitsOf(const QString &availability) {
    return sql(QStringLiteral("select estoque_disponivel from disponibilidade_ingresso where id = "
                              "'%1'")
                   .arg(availability))
        .toInt();
  }

  // An order of the demo tenant written by the operator with an id of the client's choosing.
  static QString newOrder(const QString &status = QStringLiteral("pago")) {
    // The order number is "T-" plus the first 13 characters of the new id, so each test order gets
    // its own number. return=minimal asks for no body, so success is a bare 201.
    const QString id = newId();
    const HttpResult written =
        http_->send("POST", "/rest/v1/pedidos", operator_,
                    compact(QJsonObject{{"id", id},
                                        {"tenant_id", kDemo},
                                        {"numero_pedido", QStringLiteral("T-") + id.left(13)},
                                        {"status", status}}),
                    {{"Prefer", "return=minimal"}});
    EXPECT_EQ(written.status, 201) << written.body.constData();
    return id;
  }

  static QJsonObject take(const Stock &stock, int units, const QString &order,
                          bool forceStock = false, bool forceClosing = false) {
    // Argument object for decrementar_estoque. Both force flags default to false, and the cases
    // below show that an unforced take is refused past the stock or after sales close.
    return {{"p_disponibilidade_id", stock.availability},
            {"p_quantidade", units},
            {"p_lote_id", stock.lot},
            {"p_forcar_encerramento", forceClosing},
            {"p_forcar_estoque", forceStock},
            {"p_pedido_id", order}};
  }

  // One line for decrementar_estoque_pedido. The position is the caller's own number, and a
  // refusal echoes it in the hint. Closing is never forced by this helper.
  static QJsonObject line(int position, const Stock &stock, int units, bool force = false) {
    return {{"posicao", position},     {"disponibilidade_id", stock.availability},
            {"lote_id", stock.lot},    {"quantidade", units},
            {"forcar_estoque", force}, {"forcar_encerramento", false}};
  }

  static HttpResult takeLines(const QString &order, const QJsonArray &lines) {
    return http_->rpc("decrementar_estoque_pedido", {{"p_pedido_id", order}, {"p_linhas", lines}},
                      operator_);
  }

  // Error text of a refused call, taken from the body's message field. It is empty when the body
  // is not such an object.
  static QString message(const HttpResult &result) {
    return result.json().object().value("message").toString();
  }

  // Arms a fault on the `ordinal`-th call that matches `target`. Targets carry a prefix: "table:"
  // for a REST table, "rpc:" for a function. The kinds used below are falhar, lixo and
  // perder_resposta. The text returned is the fault's id, which the last test collects so it can
  // check and delete its faults.
  static QString armFault(const QString &target, int ordinal, const QString &kind) {
    return sql(QStringLiteral("select devtools.armar_falha('%1', %2, '%3')")
                   .arg(target)
                   .arg(ordinal)
                   .arg(kind));
  }

  // Set in SetUpTestSuite and shared by every test. The two token fields are the bearer values
  // sent with each request.
  static inline GatewayHttp *http_ = nullptr;
  static inline QByteArray operator_;
  static inline QByteArray master_;
};

TEST_F(OrderFinalizationTest, OrderNumbersNeverRepeatAndStartAboveTheTenantsNumbers) {
  // Twelve racing calls ask for numbers of the demo tenant. After sorting, the numbers must be
  // positive, distinct and consecutive; for example, 501 to 512 spans 11, which is the size minus
  // one.
  const QList<QJsonObject> calls(12, QJsonObject{{"p_tenant_id", kDemo}});
  QList<qint64> numbers;
  for (const HttpResult &result : http_->rpcAtOnce("gerar_numero_pedido", calls, operator_)) {
    ASSERT_EQ(result.status, 200) << result.body.constData();
    numbers.append(scalar(result).toLongLong());
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_GT(numbers.first(), 0);
  // Once the list is sorted, any repeat sits next to its twin, so adjacent_find finding nothing
  // proves there are no duplicates.
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "a repeat";
  // Together with the absence of repeats, a span of size minus one means no number was skipped
  // between the concurrent callers.
  EXPECT_EQ(numbers.last() - numbers.first(), numbers.size() - 1) << "a gap between callers";

  // A tenant's first number comes after the numeric numbers its orders already carry.
  const qint64 existing =
      sql(QStringLiteral(
              "delete from velatto.numeradores_pedido where tenant_id = '%1'; "
              "insert into pedidos (tenant_id, numero_pedido) select '%1', "
              "(coalesce(max(numero_pedido::bigint) filter (where numero_pedido ~ '^[0-9]+$'), 0) "
              "+ 500)::text from pedidos where tenant_id = '%1' returning numero_pedido")
              .arg(kSuspended))
          .toLongLong();
  // The statement above deletes the other tenant's counter row. It then inserts an order numbered
  // 500 past that tenant's highest all-digit number, returning that number; for example, 740 when
  // the highest is 240. The next number must be exactly that plus one, and the master is allowed
  // to ask for it.
  const HttpResult next = http_->rpc("gerar_numero_pedido", {{"p_tenant_id", kSuspended}}, master_);
  EXPECT_EQ(next.body, '"' + QByteArray::number(existing + 1) + '"');
  // The operator belongs to the demo tenant and is refused with 403 for the other tenant's
  // numbers.
  EXPECT_EQ(http_->rpc("gerar_numero_pedido", {{"p_tenant_id", kSuspended}}, operator_).status,
            403);
}

TEST_F(OrderFinalizationTest, CodesAreTwelveUnambiguousCharactersNeverIssuedTwice) {
  // Collects codes across both batches, so uniqueness is checked across calls as well as within
  // one.
  QSet<QString> seen;
  for (int batch = 0; batch < 2; ++batch) {
    // Each batch asks for 2000 codes, the largest quantity accepted, as the 2001 refusal below
    // shows. Any duplicate among the 4000 would shrink the set.
    const HttpResult result = http_->rpc(
        "gerar_qr_codes_unicos", {{"p_tenant_id", kDemo}, {"p_quantidade", 2000}}, operator_);
    ASSERT_EQ(result.status, 200) << result.body.constData();
    const QJsonArray codes = result.json().array();
    ASSERT_EQ(codes.size(), 2000);
    for (const QJsonValue &code : codes) {
      EXPECT_TRUE(kCode.match(code.toString()).hasMatch()) << code.toString().toStdString();
      seen.insert(code.toString());
    }
  }
  EXPECT_EQ(seen.size(), 4000) << "a code was issued twice";

  // A single code must have the same shape and must not repeat a batch code. It is also recorded
  // in codigos_emitidos under the tenant it was issued for.
  const HttpResult one = http_->rpc("gerar_qr_code_unico", {{"p_tenant_id", kDemo}}, operator_);
  const QString code = scalar(one);
  EXPECT_TRUE(kCode.match(code).hasMatch()) << one.body.constData();
  EXPECT_FALSE(seen.contains(code));
  EXPECT_EQ(sql(QStringLiteral("select tenant_id from velatto.codigos_emitidos where codigo = '%1'")
                    .arg(code)),
            kDemo);

  // Both 0 and 2001 are refused with P0001, the SQLSTATE of a raised exception. This bounds a
  // batch to between 1 and 2000 codes.
  for (const int refused : {0, 2001}) {
    const HttpResult result = http_->rpc(
        "gerar_qr_codes_unicos", {{"p_tenant_id", kDemo}, {"p_quantidade", refused}}, operator_);
    EXPECT_EQ(result.status, 400) << refused;
    EXPECT_EQ(result.code(), QStringLiteral("P0001")) << refused;
  }
  // The single-code function refuses the operator for the other tenant, just as number generation
  // does.
  EXPECT_EQ(http_->rpc("gerar_qr_code_unico", {{"p_tenant_id", kSuspended}}, operator_).status,
            403);
}

TEST_F(OrderFinalizationTest, AStockTakeRefusesOrIsForced) {
  // Each case creates `units` of stock, closed or open, then asks for `take` units with the given
  // force flags. With `otherLot`, the lot of a different type is sent. `unitsAfter` is the stock
  // the day must show afterwards, whether the take went through or not. For example, forcing 2
  // units past a stock of 1 leaves -1, while forcing only the stock after closing is still
  // refused.
  const struct {
    const char *name;
    int units;
    bool closed;
    int take;
    bool forceStock;
    bool forceClosing;
    bool otherLot;
    const char *refusal;  // nullptr: taken
    int unitsAfter;
  } cases[] = {
      {"within the stock", 3, false, 2, false, false, false, nullptr, 1},
      {"the whole stock", 2, false, 2, false, false, false, nullptr, 0},
      {"past the stock", 1, false, 2, false, false, false, "Estoque insuficiente", 1},
      {"past the stock, forced", 1, false, 2, true, false, false, nullptr, -1},
      {"after closing", 5, true, 1, false, false, false, "Vendas encerradas", 5},
      {"after closing, forced", 5, true, 1, false, true, false, nullptr, 4},
      {"after closing, only the stock forced", 5, true, 1, true, false, false, "Vendas encerradas",
       5},
      {"nothing", 5, false, 0, false, false, false, "Quantidade inválida", 5},
      {"a lot of another ticket", 5, false, 1, false, false, true, "Lote não encontrado", 5},
  };
  // The lot of this extra type is what the "a lot of another ticket" case sends. Every case gets a
  // fresh stock row, so the one order they share never takes the same row twice.
  const Stock other = newStock(1);
  const QString order = newOrder();
  for (const auto &c : cases) {
    Stock stock = newStock(c.units, c.closed);
    QJsonObject call = take(stock, c.take, order, c.forceStock, c.forceClosing);
    if (c.otherLot) call["p_lote_id"] = other.lot;
    const HttpResult result = http_->rpc("decrementar_estoque", call, operator_);
    // A refusal must be a 400 with P0001 and the expected text in its message. A successful take
    // answers 204 with no body.
    if (c.refusal) {
      EXPECT_EQ(result.status, 400) << c.name;
      EXPECT_EQ(result.code(), QStringLiteral("P0001")) << c.name;
      EXPECT_TRUE(message(result).contains(QString::fromUtf8(c.refusal)))
          << c.name << " " << result.body.constData();
    } else {
      EXPECT_EQ(result.status, 204) << c.name << " " << result.body.constData();
    }
    // Checked in both branches, so a refusal must leave the stock exactly as it was created.
    EXPECT_EQ(unitsOf(stock.availability), c.unitsAfter) << c.name;
  }
}

TEST_F(OrderFinalizationTest, TwoSalesOfTheLastUnitAtOnceSellItOnce) {
  // Repeated on fresh rows, each round with two new orders. This way the once-per-order rule
  // cannot be what stops the second take.
  for (int round = 0; round < 5; ++round) {
    const Stock stock = newStock(1);
    const QList<QJsonObject> calls{take(stock, 1, newOrder()), take(stock, 1, newOrder())};
    QList<int> statuses;
    for (const HttpResult &result : http_->rpcAtOnce("decrementar_estoque", calls, operator_)) {
      statuses.append(result.status);
      if (result.status == 400) {
        EXPECT_TRUE(message(result).contains("Estoque insuficiente"));
      }
    }
    // Sorting makes the check independent of which racing call won.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{204, 400})) << "round " << round;
    // Zero rather than -1: the last unit was sold exactly once.
    EXPECT_EQ(unitsOf(stock.availability), 0) << "round " << round;
  }
}

TEST_F(OrderFinalizationTest, AnOrdersLinesAreTakenAllOrNothingAndOnlyOnce) {
  const Stock plenty = newStock(5);
  const Stock last = newStock(1);
  const Stock closed = newStock(5, true);
  const QString order = newOrder();

  // The refusal of the second line leaves the first untaken and names its position.
  const HttpResult refused = takeLines(order, {line(1, plenty, 2), line(2, last, 2)});
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(message(refused).contains("Estoque insuficiente")) << refused.body.constData();
  EXPECT_EQ(refused.json().object().value("hint").toString(), QStringLiteral("2"));
  // A closed line placed first with position 7 is reported as "7", so the hint carries the
  // caller's position, not the array index.
  const HttpResult closedLine = takeLines(order, {line(7, closed, 1), line(1, plenty, 2)});
  EXPECT_TRUE(message(closedLine).contains("Vendas encerradas")) << closedLine.body.constData();
  EXPECT_EQ(closedLine.json().object().value("hint").toString(), QStringLiteral("7"));
  // Neither refused call took anything from the rows of its other lines.
  EXPECT_EQ(unitsOf(plenty.availability), 5);
  EXPECT_EQ(unitsOf(last.availability), 1);

  // Taken once; the same call again (a retry after a lost answer) takes nothing more, and a line
  // added later is taken on its own.
  const QJsonArray lines{line(1, plenty, 2), line(2, last, 1)};
  EXPECT_EQ(takeLines(order, lines).status, 204);
  // Resending the same lines answers 204 but takes nothing, so the counts below show a single
  // take: 5-2 and 1-1.
  EXPECT_EQ(takeLines(order, lines).status, 204);
  EXPECT_EQ(unitsOf(plenty.availability), 3);
  EXPECT_EQ(unitsOf(last.availability), 0);
  // The first two lines repeat earlier ones and take nothing. Only the added forced line takes 2
  // from the empty row, which goes from 0 to -2, while plenty stays at 3.
  EXPECT_EQ(takeLines(order, {line(1, plenty, 2), line(2, last, 1), line(3, last, 2, true)}).status,
            204);
  EXPECT_EQ(unitsOf(plenty.availability), 3);
  EXPECT_EQ(unitsOf(last.availability), -2);

  // Orders taking the same rows in opposite line orders, all at once, never deadlock.
  const Stock a = newStock(100);
  const Stock b = newStock(100);
  QList<QJsonObject> calls;
  for (int i = 0; i < 8; ++i) {
    calls.append(
        {{"p_pedido_id", newOrder()}, {"p_linhas", QJsonArray{line(1, a, 1), line(2, b, 1)}}});
    calls.append(
        {{"p_pedido_id", newOrder()}, {"p_linhas", QJsonArray{line(1, b, 1), line(2, a, 1)}}});
  }
  for (const HttpResult &result : http_->rpcAtOnce("decrementar_estoque_pedido", calls, operator_))
    EXPECT_EQ(result.status, 204) << result.body.constData();
  EXPECT_EQ(unitsOf(a.availability), 84);
  EXPECT_EQ(unitsOf(b.availability), 84);
}

TEST_F(OrderFinalizationTest, AnOrdersStockComesBackExactlyOnce) {
  const Stock a = newStock(10);
  const Stock b = newStock(10);
  const QString order = newOrder();
  // The order takes from a twice: 2 units here, then 3 units plus 1 from b through its lines,
  // leaving a at 10-2-3 = 5.
  ASSERT_EQ(http_->rpc("decrementar_estoque", take(a, 2, order), operator_).status, 204);
  ASSERT_EQ(takeLines(order, {line(1, a, 3), line(2, b, 1)}).status, 204);
  ASSERT_EQ(unitsOf(a.availability), 5);

  // Through the order, the quantity sent does not matter: what its takes of the row hold comes
  // back, once, even when the give-back is sent twice at once.
  const QJsonObject back{{"p_disponibilidade_id", a.availability},
                         {"p_quantidade", 999},
                         {"p_lote_id", a.lot},
                         {"p_pedido_id", order}};
  // Both racing give-backs answer 204, yet a ends at 10. Only the 2+3 that the order's takes held
  // came back, once, and not the 999 that was sent.
  for (const HttpResult &result : http_->rpcAtOnce("incrementar_estoque", {back, back}, operator_))
    EXPECT_EQ(result.status, 204) << result.body.constData();
  EXPECT_EQ(unitsOf(a.availability), 10);
  // A give-back naming a leaves b's take in place.
  EXPECT_EQ(unitsOf(b.availability), 9);

  // With a already returned, only b's take is left. One racing call answers 1 and the other 0, and
  // sorting the bodies lets either call be the one that gave it back.
  const QList<HttpResult> whole = http_->rpcAtOnce(
      "devolver_estoque_pedido", {{{"p_pedido_id", order}}, {{"p_pedido_id", order}}}, operator_);
  QStringList given{QString::fromUtf8(whole[0].body), QString::fromUtf8(whole[1].body)};
  given.sort();
  EXPECT_EQ(given, (QStringList{"0", "1"}));
  EXPECT_EQ(unitsOf(b.availability), 10);
  // Once everything has been returned, a further call answers 0 and changes no stock.
  EXPECT_EQ(http_->rpc("devolver_estoque_pedido", {{"p_pedido_id", order}}, operator_).body, "0");

  // Without an order, the quantity is added (single-day tickets likewise).
  EXPECT_EQ(http_
                ->rpc("incrementar_estoque",
                      {{"p_disponibilidade_id", a.availability}, {"p_quantidade", 2}}, operator_)
                .status,
            204);
  // Without an order, the quantity is added as sent: 10+2 = 12.
  EXPECT_EQ(unitsOf(a.availability), 12);
  // A single-day row for a's type with a total of 5 and 3 available. Adding 2 below brings it to
  // 5.
  const QString single =
      sql(QStringLiteral("insert into ingressos_dia_unico (tenant_id, tipo_ingresso_id, data, "
                         "estoque_total, estoque_disponivel) values ('%1', '%2', current_date, 5, "
                         "3) returning id")
              .arg(kDemo, a.type));
  EXPECT_EQ(http_
                ->rpc("incrementar_estoque_dia_unico",
                      {{"p_ingresso_id", single}, {"p_quantidade", 2}}, operator_)
                .status,
            204);
  EXPECT_EQ(sql(QStringLiteral("select estoque_disponivel from ingressos_dia_unico where id = '%1'")
                    .arg(single)),
            QStringLiteral("5"));
  // An id that matches no row is refused with a not-found message rather than adding to nothing.
  const HttpResult missing =
      http_->rpc("incrementar_estoque_dia_unico", {{"p_ingresso_id", newId()}, {"p_quantidade", 1}},
                 operator_);
  EXPECT_TRUE(message(missing).contains(QString::fromUtf8("Ingresso dia único não encontrado")))
      << missing.body.constData();
}

TEST_F(OrderFinalizationTest, StaffWriteAnOrdersRowsAndDeletingThemGivesNoStockBack) {
  const Stock stock = newStock(10);
  const QString order = newOrder();
  // The order's 2-unit take leaves 8. Deleting every row of the order below must not change that.
  ASSERT_EQ(http_->rpc("decrementar_estoque", take(stock, 2, order), operator_).status, 204);
  // return=representation asks for the inserted rows back, so the item's id can be read for its
  // people.
  const HttpResult items =
      http_->send("POST", "/rest/v1/itens_pedido", operator_,
                  compact(QJsonArray{QJsonObject{{"tenant_id", kDemo},
                                                 {"pedido_id", order},
                                                 {"tipo_ingresso_id", stock.type},
                                                 {"disponibilidade_id", stock.availability},
                                                 {"lote_id", stock.lot},
                                                 {"nome_ingresso", "Teste estoque - Lote"},
                                                 {"tipo_ingresso", "dayuse"},
                                                 {"quantidade", 2},
                                                 {"preco_unitario", 10},
                                                 {"subtotal", 20}}}),
                  {{"Prefer", "return=representation"}});
  ASSERT_EQ(items.status, 201) << items.body.constData();
  const QString item = items.json().array()[0].toObject().value("id").toString();
  // Two people on the one item, written through REST by the operator.
  for (const QString &name : {QStringLiteral("Ana"), QStringLiteral("Bia")}) {
    EXPECT_EQ(http_
                  ->send("POST", "/rest/v1/pessoas_ingresso", operator_,
                         compact(QJsonObject{{"tenant_id", kDemo},
                                             {"item_pedido_id", item},
                                             {"nome", name},
                                             {"checkin_realizado", false}}))
                  .status,
              201);
  }
  EXPECT_EQ(http_
                ->send("POST", "/rest/v1/pedido_adicionais", operator_,
                       compact(QJsonObject{{"tenant_id", kDemo},
                                           {"pedido_id", order},
                                           {"nome_adicional", "Toalha"},
                                           {"quantidade", 1},
                                           {"preco_unitario", 5},
                                           {"subtotal", 5}}))
                .status,
            201);

  const QByteArray byOrder = "?pedido_id=eq." + order.toUtf8();
  // Deleting the order's items also removes their people, as the count of 0 shows, before any
  // other row is deleted.
  EXPECT_EQ(http_->send("DELETE", "/rest/v1/itens_pedido" + byOrder, operator_).status, 204);
  EXPECT_EQ(sql(QStringLiteral("select count(*) from pessoas_ingresso where item_pedido_id = '%1'")
                    .arg(item)),
            QStringLiteral("0"));
  EXPECT_EQ(http_->send("DELETE", "/rest/v1/pedido_adicionais" + byOrder, operator_).status, 204);
  // With its items and add-ons gone, the order row itself can be deleted, and no row of it
  // remains.
  EXPECT_EQ(http_->send("DELETE", "/rest/v1/pedidos?id=eq." + order.toUtf8(), operator_).status,
            204);
  EXPECT_EQ(sql(QStringLiteral("select count(*) from pedidos where id = '%1'").arg(order)),
            QStringLiteral("0"));
  // Still 8 after every row is deleted: deleting gives no stock back.
  EXPECT_EQ(unitsOf(stock.availability), 8);
}

TEST_F(OrderFinalizationTest, GiftsFollowTheLastListAndTheirUnitsGetCodes) {
  const Stock boat = newStock(5);
  const Stock zip = newStock(5);
  const QString order = newOrder();
  // One gift entry in the client's shape, keyed by ticket type, with null lot and promotion ids.
  const auto gift = [](const Stock &stock, int units, const QString &name) {
    return QJsonObject{{"ingressoId", stock.type}, {"loteId", QJsonValue()},
                       {"quantidade", units},      {"promocaoId", QJsonValue()},
                       {"promocaoNome", "Volte"},  {"ingressoNome", name},
                       {"isRetorno", true}};
  };
  // Syncs the order's gifts to `gifts` and returns each row of the answer as "name=quantity
  // after", sorted so row order does not matter.
  const auto sync = [&](const QJsonArray &gifts) {
    const HttpResult result = http_->rpc("sincronizar_brindes_pedido",
                                         {{"p_pedido_id", order}, {"p_brindes", gifts}}, operator_);
    EXPECT_EQ(result.status, 200) << result.body.constData();
    QStringList rows;
    for (const QJsonValue &row : result.json().array()) {
      rows << row.toObject().value("ingresso_nome").toString() + QLatin1Char('=') +
                  QString::number(row.toObject().value("quantidade_depois").toInt());
    }
    rows.sort();
    return rows;
  };
  // Per gift name, the count of units and the count of units holding a code, as
  // "name=units/coded", read from the database.
  const auto units = [&] {
    return sql(QStringLiteral("select b.ingresso_nome || '=' || count(u.id) || '/' || "
                              "count(u.qr_code) from pedido_brindes b left join "
                              "pedido_brinde_unidades u on u.brinde_id = b.id where b.pedido_id "
                              "= '%1' group by b.ingresso_nome order by 1")
                   .arg(order))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  };

  // Entries of one ticket add up; syncing the same list again changes nothing.
  const QJsonArray gifts{gift(boat, 1, "Barco"), gift(zip, 1, "Tirolesa"), gift(boat, 1, "Barco")};
  // The two Barco entries add up to one gift of 2. The second sync of the same list must answer
  // the same.
  EXPECT_EQ(sync(gifts), (QStringList{"Barco=2", "Tirolesa=1"}));
  EXPECT_EQ(sync(gifts), (QStringList{"Barco=2", "Tirolesa=1"}));
  // Syncing creates units but issues no codes, which is why both show 0 coded.
  EXPECT_EQ(units(), (QStringList{"Barco=2/0", "Tirolesa=1/0"}));

  EXPECT_EQ(http_->rpc("gerar_qrcodes_pedido", {{"p_pedido_id", order}}, operator_).status, 204);
  // gerar_qrcodes_pedido gives every unit a code: 2 of 2 and 1 of 1.
  EXPECT_EQ(units(), (QStringList{"Barco=2/2", "Tirolesa=1/1"}));
  const QStringList codes =
      sql(QStringLiteral("select u.qr_code from pedido_brinde_unidades u join pedido_brindes b on "
                         "b.id = u.brinde_id where b.pedido_id = '%1'")
              .arg(order))
          .split(QLatin1Char('\n'));
  for (const QString &code : codes) EXPECT_TRUE(kCode.match(code).hasMatch()) << code.toStdString();

  // A shorter list drops gifts and units; codes already issued stay with the units kept.
  EXPECT_EQ(sync({gift(boat, 1, "Barco")}), (QStringList{"Barco=1"}));
  // Barco went from 2 units to 1, and the kept unit still holds its code (1/1). The empty list
  // that follows removes every gift and unit.
  EXPECT_EQ(units(), (QStringList{"Barco=1/1"}));
  EXPECT_EQ(sync({}), QStringList());
  EXPECT_EQ(units(), QStringList());

  // A ticket type id that no row has is refused with 400.
  const HttpResult foreign = http_->rpc(
      "sincronizar_brindes_pedido",
      {{"p_pedido_id", order},
       {"p_brindes", QJsonArray{QJsonObject{{"ingressoId", newId()}, {"quantidade", 1}}}}},
      operator_);
  EXPECT_EQ(foreign.status, 400);
}

TEST_F(OrderFinalizationTest, PricesAreCheckedAgainstTheRateInForceAsExactDecimals) {
  // One type of its own: an active fluctuation set-up whose calendar level prices category
  // "nivel" on the first day only; other categories keep their lots' stored prices.
  const QStringList ids =
      sql(QStringLiteral(
              "with t as (insert into tipos_ingresso (tenant_id, nome) values ('%1', 'Teste "
              "preço') returning id), "
              "c as (insert into categorias_lote (tenant_id, nome) select '%1', n from "
              "unnest(array['nivel', 'lote', 'centavo']) n returning id, nome), "
              "d as (insert into disponibilidade_ingresso (tenant_id, tipo_ingresso_id, data, "
              "estoque_total, estoque_disponivel) select '%1', t.id, current_date + k, 10, 10 "
              "from t, generate_series(40, 41) k returning id, data), "
              "l as (insert into lotes_ingresso (tenant_id, tipo_ingresso_id, disponibilidade_id, "
              "categoria_lote_id, nome, preco, ativo) select '%1', t.id, d.id, c.id, x.nome, "
              "x.preco, x.ativo from t, d, c join (values ('nivel', 'Lote X', 40.00, true), "
              "('lote', 'Lote Y', 30.30, true), ('lote', 'Lote W', 99.00, false), ('centavo', "
              "'Lote Z', 1.10, true)) x (categoria, nome, preco, ativo) on x.categoria = c.nome "
              "returning id), "
              "f as (insert into flutuacao_config (tenant_id, tipo_ingresso_id, ativo) select "
              "'%1', t.id, true from t returning id), "
              "n as (insert into flutuacao_niveis (tenant_id, flutuacao_config_id, nome, "
              "ocupacao_min) select '%1', f.id, 'Nível teste', null from f returning id), "
              "p as (insert into flutuacao_niveis_precos (tenant_id, nivel_id, categoria_lote_id, "
              "preco) select '%1', n.id, c.id, 50.00 from n, c where c.nome = 'nivel' returning "
              "id), "
              "k as (insert into flutuacao_calendario (tenant_id, flutuacao_config_id, data, "
              "nivel_id) select '%1', f.id, current_date + 40, n.id from f, n returning id) "
              "select t.id, (select string_agg(c.id::text, ',' order by c.nome) from c), "
              "to_char(current_date + 40, 'YYYY-MM-DD'), to_char(current_date + 41, "
              "'YYYY-MM-DD'), (select count(*) from l) + (select count(*) from p) + (select "
              "count(*) from k) from t")
              .arg(kDemo))
          .split(QLatin1Char('|'));
  // Five columns: the type id, the category ids joined by commas in name order, the first and
  // second days as ISO dates, and a count of the inserted rows.
  ASSERT_EQ(ids.size(), 5);
  const QString type = ids[0];
  const QStringList categories = ids[1].split(QLatin1Char(','));  // centavo, lote, nivel
  const QString &cent = categories[0];
  const QString &stored = categories[1];
  const QString &level = categories[2];
  // The first day, 40 days ahead, has the test level in the calendar. The second day, 41 days
  // ahead, has none.
  const QString first = ids[2];
  const QString second = ids[3];

  // Each case sends one item at the given day, category and price. `reportedRate` is the expected
  // rate name (bar_nome) and `rate` the expected price in force (preco_vigente). With a tolerance
  // of 0.01, 30.29 agrees with 30.30 but 30.28 does not. Computed in binary floating point, 1.11
  // minus 1.10 comes out slightly above 0.01, so that case agrees only if the comparison is made
  // on exact decimals.
  const struct {
    const char *name;
    QString day;
    QString category;
    double price;
    const char *reportedRate;  // nullptr: agrees
    double rate;
  } cases[] = {
      {"the level price", first, level, 50.00, nullptr, 0},
      {"the lot's stored price on a level day", first, level, 40.00, "Nível teste", 50.00},
      {"a cent below the stored price", first, stored, 30.29, nullptr, 0},
      {"two cents below the stored price", first, stored, 30.28, "Lote Y", 30.30},
      {"a cent above, off in binary", first, cent, 1.11, nullptr, 0},
      {"two cents above", first, cent, 1.12, "Lote Z", 1.10},
      {"the stored price on a day without a level", second, level, 40.00, nullptr, 0},
      {"the level price on a day without a level", second, level, 50.00, "Lote X", 40.00},
      {"an inactive lot's price", first, stored, 99.00, "Lote Y", 30.30},
  };
  // Items are appended in case order, so an item's position in the array is the index a divergence
  // reports.
  QJsonArray items;
  for (const auto &c : cases) {
    items.append(QJsonObject{{"tipo_ingresso_id", type},
                             {"data", c.day},
                             {"categoria_lote_id", c.category},
                             {"preco_unitario", c.price},
                             {"quantidade", 1}});
  }
  const HttpResult result =
      http_->rpc("validar_preco_pedido", {{"p_itens", items}, {"p_tolerancia", 0.01}}, operator_);
  ASSERT_EQ(result.status, 200) << result.body.constData();
  const QJsonObject answer = result.json().object();
  // The answer is invalid as soon as any item diverges.
  EXPECT_FALSE(answer.value("valido").toBool());
  // Divergences are keyed by item index, so each case can be looked up no matter in which order
  // they are listed.
  QHash<int, QJsonObject> reported;
  for (const QJsonValue &entry : answer.value("divergencias").toArray())
    reported.insert(entry.toObject().value("index").toInt(), entry.toObject());
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const auto &c = cases[i];
    if (!c.reportedRate) {
      EXPECT_FALSE(reported.contains(i)) << c.name;
      continue;
    }
    ASSERT_TRUE(reported.contains(i)) << c.name;
    const QJsonObject &entry = reported[i];
    EXPECT_EQ(entry.value("bar_nome").toString(), QString::fromUtf8(c.reportedRate)) << c.name;
    EXPECT_EQ(entry.value("data").toString(), c.day) << c.name;
    // Exact double comparison works because each value is parsed from JSON decimals that match the
    // literals in the table.
    EXPECT_EQ(entry.value("preco_vigente").toDouble(), c.rate) << c.name;
    EXPECT_EQ(entry.value("preco_informado").toDouble(), c.price) << c.name;
    EXPECT_EQ(entry.value("categoria_lote_id").toString(), c.category) << c.name;
  }

  // Only agreeing items: valid; a tolerance of zero reports the cent.
  const QJsonArray agreeing{items[0], items[2]};
  // Items 0 and 2 agree, and with no tolerance sent the answer is valid. So when no tolerance is
  // sent, at least the one-cent gap of 30.29 against 30.30 is accepted.
  const QJsonObject valid =
      http_->rpc("validar_preco_pedido", {{"p_itens", agreeing}}, operator_).json().object();
  EXPECT_TRUE(valid.value("valido").toBool());
  EXPECT_EQ(valid.value("divergencias").toArray(), QJsonArray());
  const QJsonArray strict =
      http_->rpc("validar_preco_pedido", {{"p_itens", agreeing}, {"p_tolerancia", 0}}, operator_)
          .json()
          .object()
          .value("divergencias")
          .toArray();
  ASSERT_EQ(strict.size(), 1);
  // With a tolerance of 0, only the 30.29 item diverges, reported at index 1: its position in this
  // two-item array.
  EXPECT_EQ(strict[0].toObject().value("index").toInt(), 1);
}

TEST_F(OrderFinalizationTest, CheckInTakesEachPaidCodeOnce) {
  // Issues `count` fresh codes of the demo tenant through the gateway.
  const auto codes = [](int count) {
    QStringList out;
    for (const QJsonValue &code :
         http_
             ->rpc("gerar_qr_codes_unicos", {{"p_tenant_id", kDemo}, {"p_quantidade", count}},
                   operator_)
             .json()
             .array())
      out << code.toString();
    return out;
  };
  // Writes an order with the given status and one item holding one person per code. It returns the
  // order id.
  const auto orderWith = [&](const QString &status, const QStringList &people) {
    const QString order = newOrder(status);
    const HttpResult item = http_->send("POST", "/rest/v1/itens_pedido", operator_,
                                        compact(QJsonObject{{"tenant_id", kDemo},
                                                            {"pedido_id", order},
                                                            {"nome_ingresso", "Passaporte"},
                                                            {"tipo_ingresso", "dayuse"},
                                                            {"quantidade", int(people.size())},
                                                            {"preco_unitario", 10},
                                                            {"subtotal", 10 * int(people.size())}}),
                                        {{"Prefer", "return=representation"}});
    const QString itemId = item.json().array()[0].toObject().value("id").toString();
    for (const QString &code : people) {
      EXPECT_EQ(http_
                    ->send("POST", "/rest/v1/pessoas_ingresso", operator_,
                           compact(QJsonObject{{"tenant_id", kDemo},
                                               {"item_pedido_id", itemId},
                                               {"nome", "Pessoa"},
                                               {"qr_code", code}}))
                    .status,
                201);
    }
    return order;
  };
  const QStringList paid = codes(3);
  const QStringList unpaid = codes(1);
  const QString paidOrder = orderWith(QStringLiteral("pago"), paid);
  orderWith(QStringLiteral("pendente"), unpaid);
  // A gift unit of the paid order.
  const Stock boat = newStock(1);
  // One gift unit on the paid order, given its code by the next call, so check-in also covers gift
  // codes.
  http_->rpc("sincronizar_brindes_pedido",
             {{"p_pedido_id", paidOrder},
              {"p_brindes", QJsonArray{QJsonObject{{"ingressoId", boat.type}, {"quantidade", 1}}}}},
             operator_);
  http_->rpc("gerar_qrcodes_pedido", {{"p_pedido_id", paidOrder}}, operator_);
  const QString giftCode =
      sql(QStringLiteral("select u.qr_code from pedido_brinde_unidades u join pedido_brindes b on "
                         "b.id = u.brinde_id where b.pedido_id = '%1'")
              .arg(paidOrder));
  // A paid participant of the other tenant.
  const QString foreign =
      QStringLiteral("ZZ") + newId().remove(QLatin1Char('-')).left(10).toUpper();
  // The other tenant's paid participant is inserted directly through SQL. Its code starts with ZZ
  // followed by ten uppercase hex characters of a UUID, so it is unique to this run.
  sql(QStringLiteral("with p as (insert into pedidos (tenant_id, numero_pedido, status) values "
                     "('%1', 'T-%2', 'pago') returning id), i as (insert into itens_pedido "
                     "(tenant_id, pedido_id, nome_ingresso, tipo_ingresso, quantidade, "
                     "preco_unitario, subtotal) select '%1', p.id, 'Outro', 'dayuse', 1, 0, 0 "
                     "from p returning id) insert into pessoas_ingresso (tenant_id, "
                     "item_pedido_id, nome, qr_code) select '%1', i.id, 'Outro', '%2' from i")
          .arg(kSuspended, foreign));
  // The third paid code was already used.
  ASSERT_EQ(http_
                ->rpc("realizar_checkin_painel_lote",
                      {{"p_qr_codes", QJsonArray{paid[2]}}, {"p_tenant_id", kDemo}}, operator_)
                .json()
                .object()
                .value("sucessos")
                .toInt(),
            1);

  // Codes are sent in one batch and handled in this order. paid[0] succeeds and then, later in the
  // same batch, fails as already used. paid[2] was used by the call above. The other tenant's code
  // reads as not found, not as belonging elsewhere, and the pending order's code is refused as
  // unpaid.
  const struct {
    QString code;
    const char *failure;  // nullptr: checked in
  } cases[] = {
      {paid[0], nullptr},
      {paid[1], nullptr},
      {paid[0], "já utilizado"},
      {paid[2], "já utilizado"},
      {QStringLiteral("NAOEXISTE234"), "não encontrado"},
      {foreign, "não encontrado"},
      {unpaid[0], "não está pago"},
      {giftCode, nullptr},
  };
  QJsonArray sent;
  for (const auto &c : cases) sent.append(c.code);
  const HttpResult result = http_->rpc("realizar_checkin_painel_lote",
                                       {{"p_qr_codes", sent}, {"p_tenant_id", kDemo}}, operator_);
  ASSERT_EQ(result.status, 200) << result.body.constData();
  const QJsonObject answer = result.json().object();
  EXPECT_EQ(answer.value("total").toInt(), int(std::size(cases)));
  // Exactly three codes check in: paid[0], paid[1] and the gift code.
  EXPECT_EQ(answer.value("sucessos").toInt(), 3);
  EXPECT_EQ(answer.value("falhas").toInt(), int(std::size(cases)) - 3);
  const QJsonArray results = answer.value("resultados").toArray();
  ASSERT_EQ(results.size(), int(std::size(cases)));
  // Results come back in the order the codes were sent, one per code, duplicates included.
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const QJsonObject row = results[i].toObject();
    EXPECT_EQ(row.value("qr_code").toString(), cases[i].code) << i;
    EXPECT_EQ(row.value("ok").toBool(), cases[i].failure == nullptr) << i;
    if (cases[i].failure) {
      EXPECT_TRUE(row.value("motivo").toString().contains(QString::fromUtf8(cases[i].failure)))
          << i << " " << row.value("motivo").toString().toStdString();
    }
  }
  // Only paid[0] is marked as checked in. The unpaid code and the other tenant's code stay false.
  QStringList stored = sql(QStringLiteral("select qr_code || '=' || checkin_realizado from "
                                          "pessoas_ingresso where qr_code in ('%1', '%2', '%3')")
                               .arg(paid[0], unpaid[0], foreign))
                           .split(QLatin1Char('\n'));
  stored.sort();
  QStringList expected{paid[0] + "=true", unpaid[0] + "=false", foreign + "=false"};
  expected.sort();
  EXPECT_EQ(stored, expected);
  // The gift unit is marked as checked in and given a check-in time.
  EXPECT_EQ(sql(QStringLiteral("select checkin_realizado and checkin_em is not null from "
                               "pedido_brinde_unidades where qr_code = '%1'")
                    .arg(giftCode)),
            QStringLiteral("t"));
  // The operator cannot check in codes for the other tenant.
  EXPECT_EQ(http_
                ->rpc("realizar_checkin_painel_lote",
                      {{"p_qr_codes", QJsonArray{foreign}}, {"p_tenant_id", kSuspended}}, operator_)
                .status,
            403);
}

TEST_F(OrderFinalizationTest, ArmedFaultsFailGarbleOrLoseTheAnswerOnce) {
  QStringList armed;

  // Fails without running: the order row is not written; the next try goes through.
  armed << armFault(QStringLiteral("table:pedidos"), 1, QStringLiteral("falhar"));
  // The first insert fails with 500 and "Falha injetada" and writes no row. The same body sent
  // again is created, so the fault fires only once.
  const QString id = newId();
  const QByteArray order = compact(QJsonObject{
      {"id", id}, {"tenant_id", kDemo}, {"numero_pedido", QStringLiteral("F-") + id.left(13)}});
  const HttpResult failed = http_->send("POST", "/rest/v1/pedidos", operator_, order);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(message(failed), QStringLiteral("Falha injetada"));
  EXPECT_EQ(sql(QStringLiteral("select count(*) from pedidos where id = '%1'").arg(id)),
            QStringLiteral("0"));
  EXPECT_EQ(http_->send("POST", "/rest/v1/pedidos", operator_, order).status, 201);

  // Garbage on the second call: it ran (its number is used up) but the answer is not JSON.
  armed << armFault(QStringLiteral("rpc:gerar_numero_pedido"), 2, QStringLiteral("lixo"));
  // Each call asks the demo tenant for its next order number.
  const auto number = [] {
    return http_->rpc("gerar_numero_pedido", {{"p_tenant_id", kDemo}}, operator_);
  };
  const HttpResult before = number();
  const HttpResult garbled = number();
  const HttpResult after = number();
  EXPECT_EQ(garbled.status, 200);
  QJsonParseError parsed{};
  QJsonDocument::fromJson(garbled.body, &parsed);
  EXPECT_NE(parsed.error, QJsonParseError::NoError) << garbled.body.constData();
  // At least 2 apart: the garbled call ran, and its number lies between before and after.
  EXPECT_GE(scalar(after).toLongLong() - scalar(before).toLongLong(), 2);

  // The answer is lost but the stock was taken; the retry takes nothing more.
  armed << armFault(QStringLiteral("rpc:decrementar_estoque_pedido"), 1,
                    QStringLiteral("perder_resposta"));
  const Stock stock = newStock(5);
  const QString sale = newOrder();
  // (On a connection of its own: a client reusing a kept-alive connection may send the request
  // again by itself when it closes unanswered.)
  const QByteArray body =
      compact(QJsonObject{{"p_pedido_id", sale}, {"p_linhas", QJsonArray{line(1, stock, 2)}}});
  // The call is sent over a raw connection with the anon key and the operator's bearer token. An
  // empty reply means the connection closed without an answer.
  const QByteArray lost =
      RawHttp(http_->backend().url)
          .exchange(RawHttp::request("POST", "/rest/v1/rpc/decrementar_estoque_pedido",
                                     http_->backend().anonKey.toUtf8(), body,
                                     "Authorization: Bearer " + operator_ + "\r\n"));
  EXPECT_TRUE(lost.isEmpty()) << lost.constData();
  // The stock went from 5 to 3 even though no answer arrived.
  EXPECT_EQ(unitsOf(stock.availability), 3);
  // The retry with the same order and line answers 204 but takes nothing more, so the stock stays
  // at 3.
  EXPECT_EQ(takeLines(sale, {line(1, stock, 2)}).status, 204);
  EXPECT_EQ(unitsOf(stock.availability), 3);

  // Each armed fault has disparada_em set, so every one of them fired.
  EXPECT_EQ(sql(QStringLiteral("select count(*) from devtools.faults where id in (%1) and "
                               "disparada_em is not null")
                    .arg(armed.join(QLatin1Char(',')))),
            QString::number(armed.size()));
  // Deleting them keeps these faults from affecting later runs.
  sql(QStringLiteral("delete from devtools.faults where id in (%1)")
          .arg(armed.join(QLatin1Char(','))));
}

}  // namespace
}  // namespace velatto::testing
