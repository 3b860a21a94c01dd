/*
 * Runs the sales promotion and coupon rules against a live local backend seeded with the demo
 * park, after signing in as the demo operator. The fixture gives date, lot lookup,
 * coupon-validation and line-building helpers. Each test then checks the results the backend or
 * the pricing engines return. Coupon checks go through the `validar_cupom` RPC and direct SQL.
 * Concurrent use goes through order inserts. Line pricing goes through `ActivePromotions` and
 * `PaymentMethodPromotions`, which read from the same backend session the fixture opened.
 */
#include "app/sales/promotions/active_promotions.h"
#include "app/sales/promotions/payment_method_promotions.h"
#include "demo_park.h"
#include "live_backend_fixture.h"

#include <QJsonArray>

// The demo park's promotions and coupons as the counter reads them from the local backend.
using namespace velatto;
using namespace velatto::sales;
using namespace velatto::testing;
using namespace velatto::testing::demo;

namespace {

// Fixture shared by every test here; each test starts connected and signed in, or is skipped when
// no backend is reachable.
class PromotionsLive : public LiveBackendFixture {
 protected:
  void SetUp() override {
    connectToBackend(QStringLiteral("VelattoTest/promocoes"));
    // A skipped connection has no backend to sign in to, so the rest of the setup must not run.
    if (IsSkipped()) return;
    const auto session = QCoro::waitFor(access().staffAuth().signInWithPassword(
        QStringLiteral("operador@parquedemo.com.br"), QStringLiteral("Demo@2026")));
    // Every helper below calls the backend as this signed-in operator, so a failed sign-in stops
    // the test here.
    ASSERT_TRUE(session.has_value());
  }

  // ISO date `offset` days from the test clock's today, so the dates follow the harness clock and
  // not the wall clock; day(1) is tomorrow.
  [[nodiscard]] QString day(int offset) const {
    return harness->clock.today().addDays(offset).toString(Qt::ISODate);
  }

  // A lot of a ticket type on a day, by its name.
  QString lot(const QString &type, const QString &onDay, const QString &name) {
    // Returns the id of the lot named `name` for ticket type `type` on `onDay`, found through the
    // lot's availability row; the result is whatever text `sql` gives back for the query.
    return sql(QStringLiteral("select l.id from lotes_ingresso l join disponibilidade_ingresso d "
                              "on d.id = l.disponibilidade_id where d.tipo_ingresso_id = '%1' "
                              "and d.data = '%2' and l.nome = '%3'")
                   .arg(type, onDay, name));
  }

  // Asks the backend to validate `code` for an order of `total` over ticket types `types`, with no
  // client and no CPF. An empty `days` is sent as JSON null rather than an empty array.
  QJsonObject validate(const QString &code, double total, const QStringList &types,
                       const QStringList &days = {}) {
    backend::RpcCall call(
        QStringLiteral("validar_cupom"),
        QJsonObject{
            {"p_codigo", code},
            {"p_tenant_id", kTenant},
            {"p_cliente_id", QJsonValue()},
            {"p_cpf", QJsonValue()},
            {"p_valor_pedido", total},
            {"p_produtos_ids", QJsonArray::fromStringList(types)},
            {"p_datas_uso", days.isEmpty() ? QJsonValue() : QJsonArray::fromStringList(days)}});
    // The RPC is awaited synchronously so each test reads as a straight sequence of calls.
    const auto reply = QCoro::waitFor(access().sharedClient().rpc(std::move(call)));
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().message.toStdString());
    // On a failed call the test is already marked failed and an empty object comes back. Lookups
    // then read as defaults: `valido` false and `erro` empty.
    return reply ? reply->toObject() : QJsonObject();
  }

  // Builds one engine input line of `quantity` tickets at `price`; the ticket name is fixed
  // because the tests match promotions by id, day and lot.
  PromotionInputLine input(const QString &type, const QString &onDay, int quantity, double price,
                           const QString &lotId) {
    PromotionInputLine line;
    line.ingressoId = type;
    line.ingressoNome = QStringLiteral("Ingresso");
    line.loteId = lotId;
    line.data = onDay;
    line.quantidade = quantity;
    line.preco = price;
    return line;
  }
};

// Inserts one pending order that uses `coupon`. Yields the new order's id, or the backend's
// message prefixed with "erro:". The concurrency test sorts the two outcomes by that prefix. The
// optional is engaged on both paths, so callers dereference it directly.
QCoro::Task<std::optional<QString>> insertOrder(backend::BackendClient *client, QString number,
                                                QString coupon) {
  auto query = backend::TableQuery::from(QStringLiteral("pedidos"));
  query.insert(QJsonObject{{"tenant_id", kTenant},
                           {"numero_pedido", number},
                           {"subtotal", 100},
                           {"desconto", 10},
                           {"total", 90},
                           {"cupom_id", coupon},
                           {"cupom_codigo", QStringLiteral("UMAVEZ")},
                           {"status", QStringLiteral("pendente")}},
               true);
  const auto rows = co_await client->rows(std::move(query));
  if (!rows) co_return std::optional<QString>(QStringLiteral("erro:") + rows.error().message);
  // Reads the id from the first returned row; a successful insert is expected to return exactly
  // the inserted row.
  co_return std::optional<QString>(rows->at(0).toObject().value("id").toString());
}

}  // namespace

// The coupon starts inactive, expired, used up (limit 1, 1 use), with a minimum of 1000 over an
// order of 200, and restricted to the boat type while the order holds a passport. The expected
// refusals fix the order in which the backend runs its checks.
TEST_F(PromotionsLive, CouponChecksRunInTheirOrder) {
  // One coupon failing every check; each step mends one and the next check speaks.
  sql(QStringLiteral(
          "delete from cupons where codigo = 'ORDEM'; "
          "insert into cupons (tenant_id, codigo, tipo_desconto, valor, ativo, validade_fim, "
          "limite_uso, usos, valor_minimo_pedido, tipo_ingresso_ids, dias_semana) values ('%1', "
          "'ORDEM', 'percentual', 10, false, now() - interval '1 hour', 1, 1, 1000, '{%2}', '{}')")
          .arg(kTenant, kBoat));
  // Only passports are in the order, so the type restriction to kBoat refuses until it is cleared.
  const QStringList types{kPassport};
  const struct {
    const char *mend;
    const char *refusal;
  } steps[] = {
      {"", "Cupom inativo"},
      {"ativo = true", "Cupom expirado"},
      {"validade_fim = now() + interval '1 day'", "Cupom esgotado"},
      {"limite_uso = null", "Valor mínimo do pedido para este cupom: R$ 1.000,00"},
      {"valor_minimo_pedido = 100", "Cupom não válido para os ingressos do pedido"},
  };
  for (const auto &step : steps) {
    // The first step has an empty mend, so `*step.mend` is the terminating zero and no update
    // runs; it checks the untouched coupon.
    if (*step.mend) {
      sql(QStringLiteral("update cupons set %1 where codigo = 'ORDEM'")
              .arg(QString::fromUtf8(step.mend)));
    }
    // The code is sent in lower case while the row stores "ORDEM", so each step also shows that
    // lookup ignores case.
    const auto reply = validate(QStringLiteral("ordem"), 200, types);
    EXPECT_FALSE(reply.value("valido").toBool()) << step.refusal;
    EXPECT_EQ(reply.value("erro").toString(), QString::fromUtf8(step.refusal));
  }
  // Clearing the type list lets the day-of-week rule speak next; only days 0 and 6 are allowed.
  sql(
      QStringLiteral("update cupons set tipo_ingresso_ids = null, dias_semana = '{0,6}' "
                     "where codigo = 'ORDEM'"));
  // Tuesday and Wednesday are not weekend days.
  QDate weekday = harness->clock.today();
  while (weekday.dayOfWeek() != 2) weekday = weekday.addDays(1);
  // A Tuesday (Qt counts Monday as 1) falls outside days 0 and 6, so the coupon is refused for its
  // usage dates.
  EXPECT_EQ(validate(QStringLiteral("ORDEM"), 200, types, {weekday.toString(Qt::ISODate)})
                .value("erro")
                .toString(),
            QStringLiteral("Cupom não válido para as datas de uso"));
  // Tuesday plus 4 days is a Saturday, which is allowed. The code also carries surrounding spaces,
  // so the lookup trims them. 10 % of 200 gives the expected discount of 20.
  const auto valid =
      validate(QStringLiteral(" ordem "), 200, types, {weekday.addDays(4).toString(Qt::ISODate)});
  EXPECT_TRUE(valid.value("valido").toBool());
  EXPECT_DOUBLE_EQ(valid.value("valor_desconto").toDouble(), 20);
  EXPECT_EQ(validate(QStringLiteral("NAOEXISTE"), 200, types).value("erro").toString(),
            QStringLiteral("Cupom não encontrado"));

  // The demo coupons of every kind.
  EXPECT_EQ(validate(QStringLiteral("EXPIRADO"), 200, types).value("erro").toString(),
            QStringLiteral("Cupom expirado"));
  EXPECT_EQ(validate(QStringLiteral("ESGOTADO"), 200, types).value("erro").toString(),
            QStringLiteral("Cupom esgotado"));
  EXPECT_EQ(validate(QStringLiteral("UMAPORCLIENTE"), 200, types).value("erro").toString(),
            QStringLiteral("Selecione o cliente para usar este cupom"));
  EXPECT_EQ(validate(QStringLiteral("DESC20"), 90, types).value("erro").toString(),
            QStringLiteral("Valor mínimo do pedido para este cupom: R$ 100,00"));
  // A 400 order yields a discount of 30 here, the value the demo coupon's settings give for that
  // total.
  const auto capped = validate(QStringLiteral("BEMVINDO10"), 400, types);
  EXPECT_DOUBLE_EQ(capped.value("valor_desconto").toDouble(), 30);
  EXPECT_FALSE(validate(QStringLiteral("EXCLUSIVO15"), 400, types).value("acumulavel").toBool());
}

// Two orders claim a coupon limited to one use, and the backend must let only one of them through.
TEST_F(PromotionsLive, ASingleUseCouponGoesToExactlyOneOfTwoConcurrentOrders) {
  const QString coupon =
      sql(QStringLiteral("delete from cupons where codigo = 'UMAVEZ'; "
                         "insert into cupons (tenant_id, codigo, tipo_desconto, valor, limite_uso) "
                         "values ('%1', 'UMAVEZ', 'valor', 10, 1) returning id")
              .arg(kTenant));
  ASSERT_FALSE(coupon.isEmpty());
  // The millisecond stamp keeps the order numbers distinct from any earlier run against the same
  // database.
  const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
  auto *client = &access().sharedClient();
  // Both tasks are created before either is awaited, so the two inserts compete for the coupon's
  // single use.
  auto first = insertOrder(client, QStringLiteral("CUPOM-A-") + stamp, coupon);
  auto second = insertOrder(client, QStringLiteral("CUPOM-B-") + stamp, coupon);
  const auto a = *QCoro::waitFor(std::move(first));
  const auto b = *QCoro::waitFor(std::move(second));
  const QStringList outcomes{a, b};
  // Exactly one outcome may carry the "erro:" prefix; the joined outcomes are printed when that
  // fails.
  const auto refused = outcomes.filter(QStringLiteral("erro:"));
  ASSERT_EQ(refused.size(), 1) << outcomes.join(QStringLiteral(" / ")).toStdString();
  EXPECT_TRUE(refused.first().contains(QStringLiteral("Cupom esgotado")))
      << refused.first().toStdString();
  // The accepted order counts as the coupon's one use.
  EXPECT_EQ(sql(QStringLiteral("select usos from cupons where id = '%1'").arg(coupon)),
            QStringLiteral("1"));
  // Deleting the order (a finalization's rollback) frees the use.
  const QString order = a.startsWith(QStringLiteral("erro:")) ? b : a;
  sql(QStringLiteral("delete from pedidos where id = '%1'").arg(order));
  EXPECT_EQ(sql(QStringLiteral("select usos from cupons where id = '%1'").arg(coupon)),
            QStringLiteral("0"));
  // With the use freed, the coupon validates again on a fresh order of 100.
  EXPECT_TRUE(validate(QStringLiteral("UMAVEZ"), 100, {kPassport}).value("valido").toBool());
}

// Prices one sale that triggers each demo promotion kind at once, checking the discounts, gifts
// and payment-method simulation.
TEST_F(PromotionsLive, EveryDemoPromotionTypePricesTheLines) {
  ActivePromotions engine(sales::SalesBackend::from(access()), harness->clock);
  // The passport, infantil and boat lines fall on this day.
  const QString far = day(8);  // a week ahead: early purchase
  // First Saturday on or after day 8 (Qt's day 6), so the zip-line line meets a weekend condition
  // while staying at least a week ahead.
  QDate weekend = harness->clock.today().addDays(8);
  while (weekend.dayOfWeek() != 6) weekend = weekend.addDays(1);
  const QString saturday = weekend.toString(Qt::ISODate);
  PromotionRequest request;
  request.tenantId = kTenant;
  request.nowMs = harness->clock.nowMs();
  // Lines: 5 × 100 and 1 × 80 passports (580), 4 × 45 zip line on Saturday, 2 × 35 boat, and 1 ×
  // 50 kids ticket for tomorrow, which is not an early purchase.
  request.linhas = {
      input(kPassport, far, 5, 100, lot(kPassport, far, QStringLiteral("Inteira"))),
      input(kPassport, far, 1, 80, lot(kPassport, far, QStringLiteral("Infantil"))),
      input(kZipLine, saturday, 4, 45, lot(kZipLine, saturday, QStringLiteral("Descida"))),
      input(kBoat, far, 2, 35, lot(kBoat, far, QStringLiteral("Adulto"))),
      input(kKids, day(1), 1, 50, lot(kKids, day(1), QStringLiteral("Criança")))};
  const auto result = QCoro::waitFor(engine.price(request));
  ASSERT_TRUE(result);
  QMap<QString, double> given;
  // Applied promotions are keyed by name; a name applied twice keeps only the last value.
  for (const auto &applied : result->promocoesAplicadas)
    given.insert(applied.promocaoNome, applied.descontoValor);
  // One non-cumulative promotion for the whole sale, the highest benefit: the pair (half of two of
  // the five adults, 100) over "Grupo 5+" (10 % of the six passports, 58) and the kids' 10 %.
  EXPECT_DOUBLE_EQ(given.value(QStringLiteral("2º adulto com 50%")), 100);
  EXPECT_FALSE(given.contains(QStringLiteral("Grupo 5+")));
  EXPECT_FALSE(given.contains(QStringLiteral("Kids família")));
  // The cumulative ones: early purchase 10 % of 580, the children's ceiling 80 → 70.
  EXPECT_DOUBLE_EQ(given.value(QStringLiteral("Compra antecipada")), 58);
  EXPECT_DOUBLE_EQ(given.value(QStringLiteral("Infantil a R$ 70")), 10);
  // 100 from the pair, 58 early purchase and 10 from the children's ceiling: 100 + 58 + 10 = 168.
  EXPECT_DOUBLE_EQ(result->descontoTotal, 168);
  QMap<QString, const PromotionGift *> gifts;
  // Gifts are kept apart from the discount total, so the 45 saved by the free zip-line ticket is
  // not part of the 168.
  for (const auto &gift : result->brindes) gifts.insert(gift.promocaoNome, &gift);
  const PromotionGift *buyFour = gifts.value(QStringLiteral("Leve 4, pague 3"));
  const PromotionGift *comeBack = gifts.value(QStringLiteral("Volte grátis"));
  ASSERT_TRUE(buyFour != nullptr && comeBack != nullptr);
  // Four zip-line tickets at 45 give one free ticket, worth 45.
  EXPECT_EQ(buyFour->quantidade, 1);
  EXPECT_DOUBLE_EQ(buyFour->valorEconomizado, 45);
  EXPECT_TRUE(comeBack->isRetorno);
  // The return gift is valid until 30 days after the lines' use date, day 8, not 30 days after
  // today.
  EXPECT_EQ(comeBack->validoAte, harness->clock.today().addDays(8 + 30).toString(Qt::ISODate));

  // The kids' pair alone: equal benefit, the lower priority value wins.
  PromotionRequest kids = request;
  // Only the kids line is priced, so both kids promotions give the same benefit and the tie-break
  // decides.
  kids.linhas = {request.linhas.last()};
  const auto tie = QCoro::waitFor(engine.price(kids));
  ASSERT_TRUE(tie);
  ASSERT_EQ(tie->promocoesAplicadas.size(), 1);
  EXPECT_EQ(tie->promocoesAplicadas[0].promocaoNome, QStringLiteral("Kids família"));

  PaymentMethodPromotions payments(sales::SalesBackend::from(access()));
  // Simulates a 200 passport order per payment method.
  const auto simulation = QCoro::waitFor(payments.simulate(kTenant, {kPassport}, 200));
  ASSERT_TRUE(simulation);
  ASSERT_TRUE(simulation->pix);
  EXPECT_DOUBLE_EQ(simulation->pix->descontoTotal, 16);  // 5 % + 3 %
  ASSERT_TRUE(simulation->cartao);
  EXPECT_DOUBLE_EQ(simulation->cartao->descontoTotal, 6);  // the non-cumulative 3 % alone
}
