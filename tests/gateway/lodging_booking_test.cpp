// Lodging booking against the fixture backend: nightly units taken all or nothing and given back
// once per reservation (by the give-back, by deleting the reservation or its order, by cancelling
// it), two counters selling the last unit, physical units allocated without double booking, links
// confirming or releasing their stays, the lodging quote and its page, and the prices of room and
// camping stays checked against the demo park's rates.
//
// Types made here are inactive (the counter never lists them) and their stays lie far beyond the
// demo seasons, so the units they sell never move a best-available-rate level.

#include "gateway_http.h"

#include <QDate>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace velatto::testing {
namespace {

// Tenant every row made here belongs to.
const QString kDemo = QStringLiteral("11111111-1111-4111-8111-111111111111");
// Another tenant, used for types the operator must not sell or price and for the quote refused
// with 403.
const QString kSuspended = QStringLiteral("22222222-2222-4222-8222-222222222222");
// Operator profile id passed as p_operator_id when making a quote.
const QString kOperatorProfile = QStringLiteral("b0000000-0000-4000-8000-000000000001");
// Fixture room, camping and plan ids of kDemo. The price cases depend on the rates stored for
// them.
const QString kStandard = QStringLiteral("b0d00000-0000-4000-8000-000000000001");
const QString kChalet = QStringLiteral("b0d00000-0000-4000-8000-000000000002");
const QString kMaster = QStringLiteral("b0d00000-0000-4000-8000-000000000003");
const QString kCampingArea = QStringLiteral("b0d00000-0000-4000-8000-000000000004");
const QString kCampingSpot = QStringLiteral("b0d00000-0000-4000-8000-000000000005");
const QString kCampingPackage = QStringLiteral("b0d00000-0000-4000-8000-000000000006");
const QString kFlexible = QStringLiteral("b1a00000-0000-4000-8000-000000000001");
const QString kPixPlan = QStringLiteral("b1a00000-0000-4000-8000-000000000002");
const QString kCampingPlan = QStringLiteral("b1a00000-0000-4000-8000-000000000003");

// Random UUID without braces, usable directly in SQL literals and RPC arguments.
QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The error's "message" field, or an empty string when the body is not a JSON object.
QString message(const HttpResult &result) {
  return result.json().object().value("message").toString();
}

class LodgingBookingTest : public ::testing::Test {
 protected:
  // One operator session for the whole suite; every RPC below is sent with it.
  static void SetUpTestSuite() {
    auto backend = TestBackend::fromEnvironment();
    ASSERT_TRUE(backend.has_value()) << backend.error().toStdString();
    http_ = new GatewayHttp(*backend);
    operator_ = http_->signIn(QStringLiteral("operador@parquedemo.com.br"));
    ASSERT_FALSE(operator_.isEmpty());
  }

  // The types and rows made by the cases are left in the database; only the HTTP client is freed.
  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }

  // Runs the statement over the direct SQL channel and records a failure on error. It returns the
  // text result, or an empty string.
  static QString sql(const QString &statement) {
    auto result = http_->backend().sql(statement);
    EXPECT_TRUE(result.has_value()) << result.error().toStdString();
    return result.value_or(QString());
  }

  // The park's day `offset` days from today, as yyyy-MM-dd.
  static QString day(int offset) {
    // Dates follow the park's own calendar, not the machine's, so RPC dates line up with the rows
    // the SQL helpers make. day(400) is 400 days after the park's today.
    return sql(QStringLiteral("select velatto.tenant_today('%1') + %2").arg(kDemo).arg(offset));
  }

  // An inactive room type of the demo park with `units` units (they are made with the type).
  static QString newType(int units) {
    // The name gets eight random characters, so repeated runs never clash. The type is inactive
    // with modalidade hospedagem, and its id is returned.
    return sql(QStringLiteral("insert into tipos_acomodacao (tenant_id, nome, modalidade, ativo, "
                              "quantidade_unidades) values ('%1', 'Teste ' || "
                              "left(gen_random_uuid()::text, 8), 'hospedagem', false, %2) "
                              "returning id")
                   .arg(kDemo)
                   .arg(units));
  }

  static QString newOrder(const QString &status = QStringLiteral("pendente")) {
    // numero_pedido is "H" followed by microseconds since the epoch from clock_timestamp(). That
    // value advances within a transaction, so consecutive orders get different numbers.
    return sql(QStringLiteral("insert into pedidos (tenant_id, numero_pedido, status, "
                              "modo_cobranca, total, expira_em) values ('%1', 'H' || "
                              "(extract(epoch from clock_timestamp()) * 1000000)::bigint, '%2', "
                              "'link', 100, now() + interval '1 day') returning id")
                   .arg(kDemo, status));
  }

  // A reservation of `type` for the nights [today + from, today + to).
  static QString newReservation(const QString &order, const QString &type, int from, int to,
                                int units = 1, const QString &status = QStringLiteral("pendente")) {
    // Arguments fill %1–%4 with tenant, order, type and kFlexible, then %5 from, %6 to, %7 status
    // and %8 units, in that order. Check-in and check-out are day offsets from the park's today.
    return sql(QStringLiteral("insert into reservas (tenant_id, pedido_id, acomodacao_id, "
                              "plano_tarifario_id, data_checkin, data_checkout, valor_total, "
                              "status, quantidade_consumida, hospede_nome) values ('%1', '%2', "
                              "'%3', '%4', velatto.tenant_today('%1') + %5, "
                              "velatto.tenant_today('%1') + %6, 100, '%7', %8, 'Hóspede') "
                              "returning id")
                   .arg(kDemo, order, type, kFlexible)
                   .arg(from)
                   .arg(to)
                   .arg(status)
                   .arg(units));
  }

  // Units left of each night of [today + from, today + to) that has a row ("-" for none).
  static std::string unitsLeft(const QString &type, int from, int to) {
    // One value per night from today + from to today + to − 1, in date order, with "-" where the
    // night has no row. For example nights 400–403 with 3 left each give "3,3,3,3".
    return sql(QStringLiteral("select string_agg(coalesce(d.unidades_disponiveis::text, '-'), "
                              "',' order by n) from generate_series(velatto.tenant_today('%1') + "
                              "%3, velatto.tenant_today('%1') + %4 - 1, interval '1 day') n left "
                              "join disponibilidade_acomodacao d on d.acomodacao_id = '%2' and "
                              "d.data = n::date")
                   .arg(kDemo, type)
                   .arg(from)
                   .arg(to))
        .toStdString();
  }

  static QJsonObject takeCall(const QString &type, int from, int to, int units,
                              const QString &reservation = {}) {
    // Arguments of the take RPC. Dates go through day(), so they use the park's calendar.
    QJsonObject call{{"p_acomodacao_id", type},
                     {"p_checkin", day(from)},
                     {"p_checkout", day(to)},
                     {"p_plano_tarifario_id", kFlexible},
                     {"p_quantidade", units}};
    // Left out when empty, which is the take without a reservation that the later cases exercise.
    if (!reservation.isEmpty()) call.insert("p_reserva_id", reservation);
    return call;
  }

  static HttpResult take(const QString &type, int from, int to, int units,
                         const QString &reservation = {}) {
    // Takes `units` of every night of the stay in one call, answering 204 on success.
    return http_->rpc("decrementar_disponibilidade_acomodacao",
                      takeCall(type, from, to, units, reservation), operator_);
  }

  static HttpResult giveBack(const QString &reservation) {
    // Gives back whatever the reservation took.
    return http_->rpc("incrementar_disponibilidade_acomodacao", {{"p_reserva_id", reservation}},
                      operator_);
  }

  static HttpResult allocate(const QString &reservation) {
    // Assigns physical units to the reservation and returns the rows it holds.
    return http_->rpc("alocar_unidade_reserva_hospedagem", {{"p_reserva_id", reservation}},
                      operator_);
  }

  // The names of the units a reservation holds, in order.
  static QStringList unitsHeld(const HttpResult &allocation) {
    // Empty when the answer is not an array, as it is for a refused allocation.
    QStringList names;
    for (const QJsonValue &row : allocation.json().array())
      names.append(row.toObject().value("unidade_nome").toString());
    return names;
  }

  // Shared by every case and set once in SetUpTestSuite.
  static inline GatewayHttp *http_ = nullptr;
  // The operator's access token, empty if sign-in failed.
  static inline QByteArray operator_;
};

TEST_F(LodgingBookingTest, AStayTakesEveryNightOrNone) {
  // A type of 3 units with rows for nights 400 … 403 as each case sets them.
  const struct {
    const char *name;
    const char *arrange;  // SQL run on the type's rows (%1: the type), or empty
    int from, to, units;
    int status;
    const char *refusal;  // part of the message or detail
    const char *before;
    const char *after;
  } cases[] = {
      {"every night has room", "", 400, 404, 2, 204, "", "3,3,3,3", "1,1,1,1"},
      {"a stop-sell night in the middle",
       "update disponibilidade_acomodacao set stop_sell = true where acomodacao_id = '%1' and "
       "data = velatto.tenant_today(tenant_id) + 402",
       400, 404, 1, 400, "Vendas fechadas", "3,3,3,3", "3,3,3,3"},
      {"one night with too few units",
       "update disponibilidade_acomodacao set unidades_disponiveis = 1 where acomodacao_id = '%1' "
       "and data = velatto.tenant_today(tenant_id) + 401",
       400, 404, 2, 400, "Restam 1 unidade", "3,1,3,3", "3,1,3,3"},
      {"the last unit of every night", "", 400, 404, 3, 204, "", "3,3,3,3", "0,0,0,0"},
      {"more units than the type has", "", 400, 404, 4, 400, "Restam 3", "3,3,3,3", "3,3,3,3"},
      {"nights without a row start from the type's units",
       "delete from disponibilidade_acomodacao where acomodacao_id = '%1'", 400, 402, 1, 204, "",
       "-,-", "2,2"},
      {"no units asked", "", 400, 404, 0, 400, "Quantidade inválida", "3,3,3,3", "3,3,3,3"},
      {"check-out before check-in", "", 403, 401, 1, 400, "Período inválido", "3,3", "3,3"},
  };
  for (const auto &c : cases) {
    // A new type for each case, so no case sees another's rows.
    const QString type = newType(3);
    // Rows for nights 400–403 with 3 total and 3 available. Nights the arrange step deletes start
    // again from the type's 3 units.
    sql(QStringLiteral("insert into disponibilidade_acomodacao (tenant_id, acomodacao_id, data, "
                       "unidades_total, unidades_disponiveis) select '%1', '%2', "
                       "velatto.tenant_today('%1') + n, 3, 3 from generate_series(400, 403) n")
            .arg(kDemo, type));
    // Only cases with something to arrange run it; an empty string skips the step.
    if (*c.arrange) sql(QString::fromUtf8(c.arrange).arg(type));
    // The reversed case (403 to 401) still reads nights 401–402 and gets "3,3". The take below is
    // sent unreversed.
    const int from = std::min(c.from, c.to);
    const int to = std::max(c.from, c.to);
    EXPECT_EQ(unitsLeft(type, from, to), std::string(c.before)) << c.name;
    // Sent with no reservation, so only the nightly counters are tested here.
    const HttpResult result = take(type, c.from, c.to, c.units);
    EXPECT_EQ(result.status, c.status) << c.name << " " << result.body.constData();
    if (c.status == 400) {
      // P0001 is the SQLSTATE of an exception raised in PL/pgSQL.
      EXPECT_EQ(result.code(), QStringLiteral("P0001")) << c.name;
      EXPECT_TRUE(QString::fromUtf8(result.body).contains(QString::fromUtf8(c.refusal)))
          << c.name << " " << result.body.constData();
    }
    // For refusals after equals before: a refused stay changes no night, not even the ones that
    // had room. For the first case, 3 − 2 leaves "1,1,1,1".
    EXPECT_EQ(unitsLeft(type, from, to), std::string(c.after)) << c.name;
  }

  // Another park's type is not the operator's to sell.
  const QString foreign =
      sql(QStringLiteral("insert into tipos_acomodacao (tenant_id, nome, ativo) values ('%1', "
                         "'Teste alheio', false) returning id")
              .arg(kSuspended));
  // The operator's tenant does not own this type.
  const HttpResult refused = take(foreign, 400, 401, 1);
  EXPECT_EQ(refused.status, 400);
  // No availability row was written for the foreign type.
  EXPECT_EQ(unitsLeft(foreign, 400, 401), std::string("-"));
}

TEST_F(LodgingBookingTest, AReservationsUnitsComeBackExactlyOnce) {
  // Each case takes 1 unit for nights 410 … 412 through a reservation (the take sent twice, as
  // after a lost answer) and then ends it its own way; the units must be back exactly once.
  using Step = std::function<void(const QString &order, const QString &reservation)>;
  // Two identical give-backs sent at the same moment. Both answer 204, yet the units must come
  // back only once.
  const Step giveBackTwiceAtOnce = [](const QString &, const QString &reservation) {
    const QJsonObject call{{"p_reserva_id", reservation}};
    for (const HttpResult &result :
         http_->rpcAtOnce("incrementar_disponibilidade_acomodacao", {call, call}, operator_))
      EXPECT_EQ(result.status, 204) << result.body.constData();
  };
  // Deletion through REST with an in.() filter.
  const Step deleteReservation = [](const QString &, const QString &reservation) {
    const HttpResult deleted =
        http_->send("DELETE", "/rest/v1/reservas?id=in.(" + reservation.toUtf8() + ")", operator_);
    EXPECT_EQ(deleted.status, 204) << deleted.body.constData();
  };
  // Deleting the order must give back its reservation's units.
  const Step deleteOrder = [](const QString &order, const QString &) {
    const HttpResult deleted =
        http_->send("DELETE", "/rest/v1/pedidos?id=eq." + order.toUtf8(), operator_);
    EXPECT_EQ(deleted.status, 204) << deleted.body.constData();
  };
  // Cancelling goes through SQL, not REST, so the database itself must handle the give-back.
  const Step cancelOrder = [](const QString &order, const QString &) {
    sql(QStringLiteral("update pedidos set status = 'cancelado' where id = '%1'").arg(order));
  };
  // Same for the reservation's own status.
  const Step cancelReservation = [](const QString &, const QString &reservation) {
    sql(QStringLiteral("update reservas set status = 'cancelada' where id = '%1'")
            .arg(reservation));
  };
  // Each case lists the steps that end the reservation, run in order. After every step the units
  // must show exactly one give-back.
  const struct {
    const char *name;
    QList<Step> steps;
  } cases[] = {
      {"given back twice at once", {giveBackTwiceAtOnce}},
      {"given back, then deleted by the clean-up", {giveBackTwiceAtOnce, deleteReservation}},
      {"given back, then its order deleted", {giveBackTwiceAtOnce, deleteOrder}},
      {"the reservation deleted", {deleteReservation}},
      {"its order deleted", {deleteOrder}},
      {"its order cancelled, then deleted", {cancelOrder, deleteOrder}},
      {"cancelled, given back, then deleted",
       {cancelReservation, giveBackTwiceAtOnce, deleteReservation}},
  };
  for (const auto &c : cases) {
    // Two units, so one take shows as 1 left and one give-back as 2.
    const QString type = newType(2);
    const QString order = newOrder();
    const QString reservation = newReservation(order, type, 410, 413);
    // The same take sent twice, as a retry would. It must count once, which the "1,1,1" check
    // below confirms.
    ASSERT_EQ(take(type, 410, 413, 1, reservation).status, 204) << c.name;
    ASSERT_EQ(take(type, 410, 413, 1, reservation).status, 204) << c.name;
    // The reservation also holds a physical unit, which every ending must release.
    ASSERT_EQ(allocate(reservation).status, 200) << c.name;
    EXPECT_EQ(unitsLeft(type, 410, 413), std::string("1,1,1")) << c.name << ": taken twice";
    for (const Step &step : c.steps) {
      step(order, reservation);
      // Checked after each step, so a later step that gives back again would show 3.
      EXPECT_EQ(unitsLeft(type, 410, 413), std::string("2,2,2")) << c.name;
    }
    // Every ending leaves no unit assigned to the reservation.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from reserva_unidades where reserva_id = '%1'")
                      .arg(reservation)),
              QStringLiteral("0"))
        << c.name << ": still holds its unit";
  }

  // A reservation whose units came back cannot take them again; one of another type or period
  // is refused; a stay without a reservation is not recorded and nothing comes back for it.
  const QString type = newType(2);
  const QString order = newOrder();
  const QString reservation = newReservation(order, type, 410, 412);
  // Take and give back once.
  ASSERT_EQ(take(type, 410, 412, 1, reservation).status, 204);
  ASSERT_EQ(giveBack(reservation).status, 204);
  // A reservation whose units already came back cannot take again.
  const HttpResult again = take(type, 410, 412, 1, reservation);
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(message(again).contains(QString::fromUtf8("já foram devolvidas")))
      << again.body.constData();
  // Same order, type and nights, but nothing taken yet.
  const QString other = newReservation(order, type, 410, 412);
  // A take whose period differs from the reservation's (410–413 against 410–412) is refused.
  EXPECT_EQ(take(type, 410, 413, 1, other).status, 400);
  // A take for a type other than the reservation's is refused too.
  EXPECT_EQ(take(newType(2), 410, 412, 1, other).status, 400);
  // Neither refusal moved any night.
  EXPECT_EQ(unitsLeft(type, 410, 412), std::string("2,2"));
  // Two units taken with no reservation, which empties both nights.
  ASSERT_EQ(take(type, 410, 412, 2).status, 204);
  // Accepted, yet the counts stay at "0,0", since `other` gave no units back.
  EXPECT_EQ(giveBack(other).status, 204);
  EXPECT_EQ(unitsLeft(type, 410, 412), std::string("0,0"));
  // A reservation id that exists nowhere is refused.
  EXPECT_EQ(giveBack(newId()).status, 400);

  // A take sent without its reservation counts against the oldest one of that stay that has
  // taken nothing: deleting that reservation gives it back.
  const QString plain = newType(3);
  // Two reservations for the same stay, neither of which has taken anything.
  const QString first = newReservation(order, plain, 410, 412);
  const QString second = newReservation(order, plain, 410, 412);
  // Three takes of one unit each with no reservation, which empties a 3-unit type.
  ASSERT_EQ(take(plain, 410, 412, 1).status, 204);
  ASSERT_EQ(take(plain, 410, 412, 1).status, 204);
  ASSERT_EQ(take(plain, 410, 412, 1).status, 204);
  EXPECT_EQ(unitsLeft(plain, 410, 412), std::string("0,0"));
  sql(QStringLiteral("delete from reservas where id in ('%1', '%2')").arg(first, second));
  // 0 + 1 + 1 = 2: each reservation gives back the unit counted against it. The third take matched
  // no reservation, so nothing comes back for it.
  EXPECT_EQ(unitsLeft(plain, 410, 412), std::string("2,2"));
}

TEST_F(LodgingBookingTest, TwoCountersSellingTheLastUnitSellItOnce) {
  // Repeated because a race may resolve the same way by chance in a single round.
  for (int round = 0; round < 5; ++round) {
    // One unit, so the overlapping nights 421 and 422 can go to only one of the two stays.
    const QString type = newType(1);
    // Nights 420–422 and 421–423, each with its own order.
    const QString first = newReservation(newOrder(), type, 420, 423);
    const QString second = newReservation(newOrder(), type, 421, 424);
    QList<int> statuses;
    for (const HttpResult &result :
         http_->rpcAtOnce("decrementar_disponibilidade_acomodacao",
                          {takeCall(type, 420, 423, 1, first), takeCall(type, 421, 424, 1, second)},
                          operator_)) {
      statuses.append(result.status);
      // The loser must fail on availability, not on some other error.
      if (result.status == 400) {
        EXPECT_EQ(message(result), QStringLiteral("Sem disponibilidade"));
      }
    }
    // The order the answers come back in is not fixed, so the statuses are sorted before
    // comparing.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{204, 400})) << "round " << round;
    // The loser's nights without a row were never written (its take rolled back whole).
    const std::string left = unitsLeft(type, 420, 424);
    // If the first stay wins, nights 420–422 are 0 and 423 has no row; if the second wins, night
    // 420 has none. A row for the loser's extra night would mean its take was partly kept.
    EXPECT_TRUE(left == "0,0,0,-" || left == "-,0,0,0") << "round " << round << ": " << left;
  }

  // Many overlapping stays at once on a type with room for all: none waits for ever, each takes
  // its nights once.
  const QString type = newType(20);
  QList<QJsonObject> calls;
  for (int i = 0; i < 12; ++i) {
    // Starts cycle 430, 431, 432, 433, three stays each, three nights per stay.
    const int from = 430 + (i % 4);
    calls.append(
        takeCall(type, from, from + 3, 1, newReservation(newOrder(), type, from, from + 3)));
  }
  for (const HttpResult &result :
       http_->rpcAtOnce("decrementar_disponibilidade_acomodacao", calls, operator_))
    EXPECT_EQ(result.status, 204) << result.body.constData();
  // Night 430 is covered by 3 stays (20 − 3 = 17), 431 by 6 (14), 432 and 433 by 9 (11), 434 by 6
  // (14) and 435 by 3 (17).
  EXPECT_EQ(unitsLeft(type, 430, 436), std::string("17,14,11,11,14,17"));
}

TEST_F(LodgingBookingTest, UnitsAreAllocatedWithoutDoubleBooking) {
  const QString type = newType(2);
  // The type's units are created with it and numbered by ordem. Unit 1 is named Quarto A and the
  // rest Quarto B, so allocations can be compared by name.
  sql(QStringLiteral("update unidades_acomodacao set nome = case ordem when 1 then 'Quarto A' "
                     "else 'Quarto B' end where acomodacao_id = '%1'")
          .arg(type));
  const QString order = newOrder();
  // Stays over nights 440 … 444, allocated in this order.
  const struct {
    const char *name;
    int from, to, units;
    int status;
    QStringList held;
  } stays[] = {
      {"the first stay takes the first unit", 440, 443, 1, 200, {"Quarto A"}},
      {"an overlapping stay takes the next one", 441, 444, 1, 200, {"Quarto B"}},
      {"a stay after the first one ends reuses its unit", 443, 445, 1, 200, {"Quarto A"}},
      {"a night both units hold: none free", 442, 443, 1, 400, {}},
      {"two units for one stay", 445, 447, 2, 200, {"Quarto A", "Quarto B"}},
      {"more units than the type has", 447, 448, 3, 400, {}},
  };
  QStringList reservations;
  for (const auto &s : stays) {
    // Each stay gets its own reservation in the shared order; the ids are kept for the checks
    // below.
    const QString reservation = newReservation(order, type, s.from, s.to, s.units);
    reservations.append(reservation);
    const HttpResult result = allocate(reservation);
    EXPECT_EQ(result.status, s.status) << s.name << " " << result.body.constData();
    if (s.status == 200) {
      // Units come back in ordem order.
      EXPECT_EQ(unitsHeld(result), s.held) << s.name;
      // Asked again, the reservation keeps what it holds.
      EXPECT_EQ(unitsHeld(allocate(reservation)), s.held) << s.name;
    } else {
      EXPECT_TRUE(message(result).contains(QStringLiteral("Nenhuma unidade livre"))) << s.name;
    }
  }

  // The table itself refuses a unit held twice on one night, whoever writes it.
  const QString unitA = sql(
      QStringLiteral("select id from unidades_acomodacao where acomodacao_id = '%1' and ordem = 1")
          .arg(type));
  // Sent directly rather than through sql(), because the insert is expected to fail and sql()
  // would record the error as a failure.
  auto doubled = http_->backend().sql(
      QStringLiteral("insert into reserva_unidades (tenant_id, reserva_id, unidade_id, noites) "
                     "values ('%1', '%2', '%3', daterange(velatto.tenant_today('%1') + 442, "
                     "velatto.tenant_today('%1') + 443))")
          .arg(kDemo, reservations[3], unitA));
  ASSERT_FALSE(doubled.has_value());
  // The error names the constraint, so the refusal comes from the table itself and not from the
  // allocation function.
  EXPECT_TRUE(doubled.error().contains(QStringLiteral("reserva_unidades_sem_sobreposicao")))
      << doubled.error().toStdString();

  // A cancelled stay frees its unit for the one that found none; a cancelled stay gets none.
  sql(QStringLiteral("update reservas set status = 'cancelada' where id = '%1'")
          .arg(reservations[0]));
  // The stay that found no unit now gets the freed one.
  EXPECT_EQ(unitsHeld(allocate(reservations[3])), QStringList{"Quarto A"});
  // A cancelled reservation is never given a unit.
  EXPECT_EQ(allocate(reservations[0]).status, 400);
}

TEST_F(LodgingBookingTest, PayingALinkConfirmsItsStaysAndExpiryReleasesThemOnce) {
  const struct {
    const char *name;
    bool pay;
    const char *order;
    const char *reservation;
    const char *units;
  } cases[] = {
      {"paid on its page", true, "pago", "confirmada", "1,1"},
      {"expired", false, "cancelado", "cancelada", "2,2"},
  };
  for (const auto &c : cases) {
    // Two units, so a held stay shows "1,1" and a released one "2,2".
    const QString type = newType(2);
    const QString order = newOrder();
    const QString reservation = newReservation(order, type, 450, 452);
    ASSERT_EQ(take(type, 450, 452, 1, reservation).status, 204) << c.name;
    ASSERT_EQ(allocate(reservation).status, 200) << c.name;
    // A UUID without dashes: 32 hex characters.
    const QString token = newId().remove(QLatin1Char('-'));
    sql(QStringLiteral("insert into links_pagamento (tenant_id, pedido_id, token, valor_total, "
                       "expira_em) values ('%1', '%2', '%3', 100, now() + interval '1 day')")
            .arg(kDemo, order, token));

    // The public payment page needs no token; the link's token in the path identifies it.
    const HttpResult shown = http_->send("GET", "/pagar/" + token.toUtf8());
    EXPECT_EQ(shown.status, 200) << c.name;
    EXPECT_TRUE(QString::fromUtf8(shown.body).contains(QString::fromUtf8("Tarifa Flexível (2x)")))
        << c.name << " " << shown.body.constData();
    if (c.pay) {
      // Paying through the page itself.
      const HttpResult paid = http_->send("POST", "/pagar/" + token.toUtf8());
      EXPECT_TRUE(
          QString::fromUtf8(paid.body).contains(QString::fromUtf8("reserva está confirmada")))
          << c.name << " " << paid.body.constData();
    } else {
      // Moving the expiry into the past makes the link eligible for expiry.
      sql(QStringLiteral("update links_pagamento set expira_em = now() - interval '1 second' "
                         "where token = '%1'")
              .arg(token));
    }
    // Run twice; the second run must neither release units again nor change the statuses.
    sql(QStringLiteral("select devtools.expirar_links_pagamento()"));
    sql(QStringLiteral("select devtools.expirar_links_pagamento()"));
    // One "order,reservation" status pair, for example "pago,confirmada" when paid.
    EXPECT_EQ(sql(QStringLiteral("select p.status || ',' || r.status from pedidos p join reservas "
                                 "r on r.pedido_id = p.id where r.id = '%1'")
                      .arg(reservation)),
              QStringLiteral("%1,%2").arg(QLatin1String(c.order), QLatin1String(c.reservation)))
        << c.name;
    EXPECT_EQ(unitsLeft(type, 450, 452), std::string(c.units)) << c.name;
    // A paid stay keeps its unit and an expired one holds none.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from reserva_unidades where reserva_id = '%1'")
                      .arg(reservation)),
              c.pay ? QStringLiteral("1") : QStringLiteral("0"))
        << c.name;
    // Deleting the order afterwards (the program's clean-up) gives nothing back a second time.
    sql(QStringLiteral("delete from pedidos where id = '%1'").arg(order));
    // Both cases end at "2,2". The paid stay gives its unit back on deletion, and the expired
    // stay, already given back, does not add a third.
    EXPECT_EQ(unitsLeft(type, 450, 452), std::string("2,2")) << c.name;
  }
}

TEST_F(LodgingBookingTest, ALodgingQuoteListsItsAlternativesOnItsPage) {
  // Two nights at 300 make 600 before tax. 600 plus 5 % is 630, and minus the 5 % PIX discount is
  // 598.5, the PIX price. The card price varies per case.
  const auto alternative = [](const QString &type, const QString &plan, const QJsonValue &card) {
    return QJsonObject{{"acomodacao_id", type},
                       {"plano_tarifario_id", plan},
                       {"valor_reserva_sem_imposto", 600},
                       {"valor_reserva_com_imposto", card},
                       {"valor_reserva_com_imposto_pix", 598.5},
                       {"taxa_imposto_percentual", 5},
                       {"desconto_pix_percentual", 5},
                       {"forma_pagamento_plano", "ambos"},
                       {"diarias_snapshot", QJsonArray{QJsonObject{{"data", "2031-03-09"},
                                                                   {"valor", 300},
                                                                   {"temporada_id", QJsonValue()},
                                                                   {"promocao_id", QJsonValue()}},
                                                       QJsonObject{{"data", "2031-03-10"},
                                                                   {"valor", 300},
                                                                   {"temporada_id", QJsonValue()},
                                                                   {"promocao_id", QJsonValue()}}}},
                       {"observacoes_item", QJsonValue()}};
  };
  // Quote-creation arguments. Only items, dates, validity hours and tenant vary.
  const auto call = [](const QJsonValue &items, const QString &checkin, const QString &checkout,
                       int hours, const QString &tenant = kDemo) {
    return QJsonObject{{"p_tenant_id", tenant},
                       {"p_cliente_id", "e0000000-0000-4000-8000-000000000006"},
                       {"p_operador_id", kOperatorProfile},
                       {"p_operador_nome", QString::fromUtf8("Olívia")},
                       {"p_data_checkin", checkin},
                       {"p_data_checkout", checkout},
                       {"p_num_adultos", 2},
                       {"p_num_criancas", 1},
                       {"p_idades_criancas", QJsonArray{4}},
                       {"p_observacoes", QJsonValue()},
                       {"p_validade_horas", hours},
                       {"p_itens", items},
                       {"p_origem", "painel"},
                       {"p_hospede_nome", QJsonValue()},
                       {"p_hospede_email", QJsonValue()},
                       {"p_hospede_telefone", QJsonValue()},
                       {"p_hospede_cpf", QJsonValue()}};
  };
  // Two alternatives: the chalet on the flexible plan at 900 and the standard room on the PIX plan
  // at 650.
  const QJsonArray items{alternative(kChalet, kFlexible, 900),
                         alternative(kStandard, kPixPlan, 650)};
  // A type of the other tenant, for the refusal below.
  const QString foreignType =
      sql(QStringLiteral("insert into tipos_acomodacao (tenant_id, nome, ativo) values ('%1', "
                         "'Teste alheio', false) returning id")
              .arg(kSuspended));

  const struct {
    const char *name;
    QJsonObject call;
    int status;
  } refusals[] = {
      {"no alternatives", call(QJsonArray(), "2031-03-09", "2031-03-11", 48), 400},
      {"check-out on check-in", call(items, "2031-03-09", "2031-03-09", 48), 400},
      {"another park's type",
       call(QJsonArray{alternative(foreignType, kFlexible, 900)}, "2031-03-09", "2031-03-11", 48),
       400},
      {"a plan that does not exist",
       call(QJsonArray{alternative(kChalet, newId(), 900)}, "2031-03-09", "2031-03-11", 48), 400},
      {"no card price",
       call(QJsonArray{alternative(kChalet, kFlexible, QJsonValue())}, "2031-03-09", "2031-03-11",
            48),
       400},
      {"a negative price",
       call(QJsonArray{alternative(kChalet, kFlexible, -1)}, "2031-03-09", "2031-03-11", 48), 400},
      {"past 720 hours", call(items, "2031-03-09", "2031-03-11", 721), 400},
      {"another park", call(items, "2031-03-09", "2031-03-11", 48, kSuspended), 403},
  };
  // Each refusal must leave no quote behind, yet only the status is checked. Everything is 400
  // except the foreign tenant's 403.
  for (const auto &r : refusals) {
    const HttpResult result = http_->rpc("criar_cotacao_hospedagem", r.call, operator_);
    EXPECT_EQ(result.status, r.status) << r.name << " " << result.body.constData();
  }

  const HttpResult made = http_->rpc("criar_cotacao_hospedagem",
                                     call(items, "2031-03-09", "2031-03-11", 48), operator_);
  ASSERT_EQ(made.status, 200) << made.body.constData();
  // The RPC returns a set, so the quote is the first element.
  const QJsonObject quote = made.json().array().at(0).toObject();
  const QString token = quote.value("token").toString();
  EXPECT_GE(token.size(), 32);
  // Checks the stored row in one query. The items compare equal as jsonb, the child ages come back
  // as Postgres array text "{4}", and expira_em matches what the RPC returned.
  EXPECT_EQ(sql(QStringLiteral("select tipo || '|' || (itens = '%1'::jsonb) || '|' || "
                               "data_checkin || '|' || data_checkout || '|' || num_adultos || "
                               "'|' || num_criancas || '|' || idades_criancas::text || '|' || "
                               "(expira_em = '%2'::timestamptz) from cotacoes where id = '%3'")
                    .arg(QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)),
                         quote.value("expira_em").toString(), quote.value("id").toString())),
            QStringLiteral("hospedagem|true|2031-03-09|2031-03-11|2|1|{4}|true"));

  // The public quote page, reached by token alone.
  const HttpResult shown = http_->send("GET", "/cotacao/" + token.toUtf8());
  EXPECT_EQ(shown.status, 200);
  const QString html = QString::fromUtf8(shown.body);
  // Dates shown as dd/MM/yyyy and prices in reais with a decimal comma. The card price 900 and the
  // PIX price 598.50 both appear.
  for (const QString &expected :
       {QStringLiteral("Cotação #") + quote.value("numero_cotacao").toString(),
        QStringLiteral("09/03/2031 a 11/03/2031"), QString::fromUtf8("Chalé Família"),
        QString::fromUtf8("Tarifa Flexível"), QString::fromUtf8("Suíte Standard"),
        QStringLiteral("Tarifa PIX"), QStringLiteral("R$ 900,00"), QStringLiteral("R$ 598,50"),
        QStringLiteral("A partir de R$ 650,00")})
    EXPECT_TRUE(html.contains(expected)) << expected.toStdString() << "\n" << html.toStdString();
}

TEST_F(LodgingBookingTest, ReservationPricesAreCheckedAgainstTheRatesInForce) {
  // The demo park's rooms (5 % tax on both plans). "Alta temporada" (from today + 20 for 3
  // weeks) has best-available-rate levels for "Tarifa Flexível": BAR 2 within 30 days of its
  // start, BAR 3 from 50 % of the 16 rooms sold; "Feriado prolongado" (4 nights inside it)
  // outranks it. Weekdays outside them have no season; Friday and Saturday nights are "Fim de
  // semana". Days are read from the seasons, which follow the day the demo was refreshed on.
  const auto seasonDay = [](const char *column, const char *season) {
    // Reads a date column of a fixture season by id, in ISO form.
    return QDate::fromString(sql(QStringLiteral("select %1 from temporadas where id = '%2'")
                                     .arg(QLatin1String(column), QLatin1String(season))),
                             Qt::ISODate);
  };
  const QDate high = seasonDay("data_inicio", "b2a00000-0000-4000-8000-000000000002");
  const QDate holiday = seasonDay("data_inicio", "b2a00000-0000-4000-8000-000000000003");
  // The first Monday at least ten days after the high season ends. The two nights from it fall on
  // weekdays outside every season.
  QDate mon = seasonDay("data_fim", "b2a00000-0000-4000-8000-000000000002").addDays(10);
  while (mon.dayOfWeek() != Qt::Monday) mon = mon.addDays(1);
  // An invalid date would mean the fixture seasons are missing.
  ASSERT_TRUE(high.isValid() && holiday.isValid());
  // idades_criancas is null when there are no children, and num_criancas always equals the number
  // of ages.
  const auto item = [](const QString &type, const QString &plan, const QDate &from, const QDate &to,
                       int adults, const QJsonArray &ages, const QJsonValue &value) {
    return QJsonObject{{"acomodacao_id", type},
                       {"plano_tarifario_id", plan},
                       {"checkin", from.toString(Qt::ISODate)},
                       {"checkout", to.toString(Qt::ISODate)},
                       {"num_adultos", adults},
                       {"num_criancas", ages.size()},
                       {"idades_criancas", ages.isEmpty() ? QJsonValue() : QJsonValue(ages)},
                       {"valor_total", value}};
  };
  // Prices are totals for the stay. 462 for two nights is 231 a night; a child of 8 adds 42 (273);
  // BAR 2 makes it 378 a night (756). Camping's 154.5 a night becomes 185.4 with the 20 %
  // surcharge.
  const struct {
    const char *name;
    QJsonObject item;
    bool valid;
  } cases[] = {
      {"two weekday nights without a season",
       item(kStandard, kFlexible, mon, mon.addDays(2), 2, {}, 462), true},
      {"a cent off is within the tolerance",
       item(kStandard, kFlexible, mon, mon.addDays(2), 2, {}, 462.01), true},
      {"two cents off", item(kStandard, kFlexible, mon, mon.addDays(2), 2, {}, 462.02), false},
      {"a Saturday in the weekend season",
       item(kStandard, kFlexible, mon.addDays(-2), mon.addDays(-1), 2, {}, 294), true},
      {"a child of 4 is free on the flexible plan",
       item(kStandard, kFlexible, mon, mon.addDays(1), 2, {4}, 231), true},
      {"a child of 8 pays", item(kStandard, kFlexible, mon, mon.addDays(1), 2, {8}, 273), true},
      {"a child of 8 priced as free", item(kStandard, kFlexible, mon, mon.addDays(1), 2, {8}, 231),
       false},
      {"high season at BAR 2",
       item(kStandard, kFlexible, high.addDays(1), high.addDays(3), 2, {}, 756), true},
      {"high season priced at the standard season rate",
       item(kStandard, kFlexible, high.addDays(1), high.addDays(3), 2, {}, 672), false},
      {"six paying persons: the 4 price and 2 extras at BAR 2",
       item(kChalet, kFlexible, high.addDays(1), high.addDays(2), 5, {10}, 850.5), true},
      {"a level without a rate for the type keeps the season's rate",
       item(kMaster, kFlexible, high.addDays(1), high.addDays(2), 2, {}, 609), true},
      {"a plan without season rates falls back to its own",
       item(kStandard, kPixPlan, high.addDays(1), high.addDays(2), 2, {}, 210), true},
      {"the holiday outranks the high season",
       item(kStandard, kFlexible, holiday, holiday.addDays(2), 2, {}, 840), true},
      {"a plan of camping is not a room plan",
       item(kStandard, kCampingPlan, mon, mon.addDays(1), 2, {}, 231), false},
      {"camping per person, a child of 4 free",
       item(kCampingArea, kCampingPlan, mon, mon.addDays(2), 2, {4, 8}, 309), true},
      {"camping per person with the camping season's 20 %",
       item(kCampingArea, kCampingPlan, high.addDays(1), high.addDays(2), 2, {4, 8}, 185.4), true},
      {"camping priced without the season's surcharge",
       item(kCampingArea, kCampingPlan, high.addDays(1), high.addDays(2), 2, {4, 8}, 154.5), false},
      {"a spot with one person beyond its capacity",
       item(kCampingSpot, kCampingPlan, mon, mon.addDays(2), 4, {8}, 298.7), true},
      {"a spot below its minimum stay",
       item(kCampingSpot, kCampingPlan, mon, mon.addDays(1), 4, {8}, 149.35), false},
      {"a package longer than its longest key, extended along its slope",
       item(kCampingPackage, kCampingPlan, mon, mon.addDays(6), 2, {8}, 1163.9), true},
  };
  // Each item is checked alone with a tolerance of 0.01. 462.01 passes and 462.02 fails.
  for (const auto &c : cases) {
    const HttpResult result =
        http_->rpc("validar_preco_reservas_hospedagem",
                   {{"p_itens", QJsonArray{c.item}}, {"p_tolerancia", 0.01}}, operator_);
    // A wrong price is still a 200; the verdict is in "valido".
    ASSERT_EQ(result.status, 200) << c.name << " " << result.body.constData();
    EXPECT_EQ(result.json().object().value("valido").toBool(), c.valid)
        << c.name << " " << result.body.constData();
  }

  // Several items: the differences name their positions and the rate in force.
  const HttpResult two = http_->rpc(
      "validar_preco_reservas_hospedagem",
      {{"p_itens",
        QJsonArray{item(kStandard, kFlexible, mon, mon.addDays(2), 2, {}, 462),
                   item(kStandard, kFlexible, high.addDays(1), high.addDays(3), 2, {}, 700),
                   item(kMaster, kFlexible, high.addDays(1), high.addDays(2), 2, {}, 1)}},
       {"p_tolerancia", 0.01}},
      operator_);
  // Only wrong items are listed. Item 0 is right, item 1 has 700 against 756, and item 2 has 1.
  const QJsonArray differences = two.json().object().value("divergencias").toArray();
  ASSERT_EQ(differences.size(), 2) << two.body.constData();
  // Positions are zero-based.
  EXPECT_EQ(differences[0].toObject().value("index").toInt(), 1);
  EXPECT_DOUBLE_EQ(differences[0].toObject().value("valor_vigente").toDouble(), 756);
  EXPECT_EQ(differences[1].toObject().value("index").toInt(), 2);

  // Eight rooms sold on the second night (half of the 16) move it to BAR 3.
  const QString type = newType(8);
  const QString order = newOrder();
  // Rows inserted directly with no plan and no take, so only the count of rooms sold moves.
  sql(QStringLiteral("insert into reservas (tenant_id, pedido_id, acomodacao_id, data_checkin, "
                     "data_checkout, valor_total, status) select '%1', '%2', '%3', '%4', '%5', "
                     "100, 'pendente' from generate_series(1, 8)")
          .arg(kDemo, order, type, high.addDays(2).toString(Qt::ISODate),
               high.addDays(3).toString(Qt::ISODate)));
  // 808.5 − 378 for the first night leaves 430.5 for the BAR 3 night.
  const HttpResult busy = http_->rpc(
      "validar_preco_reservas_hospedagem",
      {{"p_itens",
        QJsonArray{item(kStandard, kFlexible, high.addDays(1), high.addDays(3), 2, {}, 808.5)}},
       {"p_tolerancia", 0.01}},
      operator_);
  // Removes the eight reservations' order before the check, so a failing assertion does not leave
  // them in place.
  sql(QStringLiteral("delete from pedidos where id = '%1'").arg(order));
  EXPECT_TRUE(busy.json().object().value("valido").toBool()) << busy.body.constData();

  // Another park's rooms are not the operator's to check.
  const HttpResult foreign = http_->rpc(
      "validar_preco_reservas_hospedagem",
      {{"p_itens", QJsonArray{item(sql(QStringLiteral("insert into tipos_acomodacao (tenant_id, "
                                                      "nome, ativo) values ('%1', 'Teste alheio', "
                                                      "false) returning id")
                                           .arg(kSuspended)),
                                   kFlexible, mon, mon.addDays(1), 2, {}, 1)}},
       {"p_tolerancia", 0.01}},
      operator_);
  // The operator may not price another tenant's type.
  EXPECT_EQ(foreign.status, 400);
}

}  // namespace
}  // namespace velatto::testing
