/*
 * Tests CouponDesk on top of a SaleScreen, with a harness transport that answers only the
 * validar_cupom RPC, records each request body in sent_ and replies with the status_ and reply_
 * the test sets. FakePricer stands in for promotion pricing and FakeNotifier collects toasts and
 * answers confirmation questions. Tests open a sale with tickets, set the reply, run apply through
 * a coroutine wrapper, then check the outcome, the toasts, the parameters sent and the coupon and
 * totals on the draft. The recheck test swaps in a handler that returns a raw body per case.
 */
#include "app/sales/promotions/coupon_desk.h"
#include "backend_harness.h"
#include "fake_notifier.h"
#include "fake_pricer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// Coupons typed at the counter: the code goes to validar_cupom with the sale, the answer is
// applied (after asking when it would replace a non-cumulative promotion) or refused with its text.
using namespace velatto;
using namespace velatto::sales;
using velatto::platform::ToastKind;

namespace {

// The only path the fake transport answers; every other request gets a 404.
const QString kRpc = QStringLiteral("/rest/v1/rpc/validar_cupom");

class CouponDeskTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the screen needs the clock, notifier, storage and
  // pricer already built, and the desk needs the screen, so reordering the fields breaks
  // construction.
  CouponDeskTest()
      : pricer_(h_.clock),
        screen_(SaleScreen::Services{h_.clock, notifier_, storage_, &pricer_}),
        desk_(CouponDesk::Services{SalesBackend::from(*h_.access), notifier_, screen_}) {
    h_.transport.setHandler([this](const backend::HttpRequest &request) {
      // Any other path fails with 404 and is not recorded, so sent_ holds only validation calls.
      if (request.url.path() != kRpc) return velatto::testing::jsonReply(404, "{}");
      sent_.append(QJsonDocument::fromJson(request.body).object());
      return velatto::testing::jsonReply(status_, QJsonDocument(reply_).toJson());
    });
  }

  // Opens a sale with identity t1 (sent as the tenant) and a selected customer, then adds three
  // tickets over two types and two days, each priced so the order value comes to 300.
  void openWithTickets() {
    screen_.setPermissions(session::PermissionState::administrator());
    screen_.setIdentity(QStringLiteral("t1"), QStringLiteral("u1"));
    screen_.open();
    screen_.selectCustomer(QJsonObject{{"id", "cliente-1"}, {"email", "ana@example.com"}}, false);
    for (const auto &[type, day] :
         {std::pair{"tipo-a", "2026-12-20"}, {"tipo-b", "2026-12-21"}, {"tipo-a", "2026-12-21"}}) {
      TicketAddition addition;
      addition.ingresso.id = QString::fromLatin1(type);
      addition.ingresso.nome = QStringLiteral("Inteira");
      addition.ingresso.data = QString::fromLatin1(day);
      addition.ingresso.estoqueDisponivel = 100;
      addition.lotes = {{LotOffer{QStringLiteral("l1"), {}, 100}, 1}};
      screen_.addTicket(addition);
    }
  }

  CouponDesk::Outcome apply(const QString &typed,
                            CouponDesk::Source source = CouponDesk::Source::Typed) {
    // The coroutine lambda takes its arguments by value, so the code and source outlive the call;
    // the outcome must be present, or the dereference fails.
    return *QCoro::waitFor(
        [](CouponDesk *desk, QString code,
           CouponDesk::Source from) -> QCoro::Task<std::optional<CouponDesk::Outcome>> {
          co_return co_await desk->apply(code, from);
        }(&desk_, typed, source));
  }

  static QJsonObject valid(const QString &code, const QString &type, double value, double discount,
                           bool cumulative = true, QJsonValue cap = 15) {
    return QJsonObject{{"valido", true},
                       {"cupom_id", "c-" + code},
                       {"codigo", code},
                       {"nome", QJsonValue()},
                       {"tipo_desconto", type},
                       {"valor", value},
                       {"valor_desconto", discount},
                       {"valor_maximo_desconto", cap},
                       {"aplicar_em_adicionais", false},
                       {"adicionais_elegiveis", QJsonValue()},
                       {"mensagem_aviso", QJsonValue()},
                       {"acumulavel", cumulative}};
  }

  velatto::testing::BackendHarness h_;
  platform::MemoryStorage storage_;
  FakeNotifier notifier_;
  FakePricer pricer_;
  SaleScreen screen_;
  CouponDesk desk_;
  QJsonObject reply_;
  int status_ = 200;
  QList<QJsonObject> sent_;
};

}  // namespace

TEST_F(CouponDeskTest, RefusalsShowTheirTextAndLeaveTheSaleAlone) {
  openWithTickets();
  struct Case {
    const char *name;
    int status;
    QJsonObject reply;
    CouponDesk::Source source;
    QString toast;
  };
  // A typed code shows the backend's erro or mensagem; a listed coupon falls back to the generic
  // text when only mensagem is given; a non-boolean valido is refused; a failed call shows the
  // body's message.
  const Case cases[] = {
      {"backend refusal",
       200,
       {{"valido", false}, {"erro", "Cupom expirado"}},
       CouponDesk::Source::Typed,
       "Cupom expirado"},
      {"message of a typed code",
       200,
       {{"valido", false}, {"mensagem", "Fora do horário"}},
       CouponDesk::Source::Typed,
       "Fora do horário"},
      {"a listed coupon shows only erro",
       200,
       {{"valido", false}, {"mensagem", "Fora do horário"}},
       CouponDesk::Source::Listed,
       "Cupom inválido"},
      {"no reason", 200, {{"valido", "sim"}}, CouponDesk::Source::Typed, "Cupom inválido"},
      {"failed call",
       500,
       {{"message", "Banco indisponível"}},
       CouponDesk::Source::Typed,
       "Banco indisponível"},
  };
  for (const auto &c : cases) {
    notifier_.toasts.clear();
    status_ = c.status;
    reply_ = c.reply;
    EXPECT_EQ(apply(QStringLiteral("VERAO"), c.source), CouponDesk::Outcome::Refused) << c.name;
    EXPECT_EQ(notifier_.texts(ToastKind::Error), QStringList{c.toast}) << c.name;
    EXPECT_FALSE(screen_.draft().cupomAplicado) << c.name;
  }
  // A blank code never reaches the backend.
  const auto calls = sent_.size();
  notifier_.toasts.clear();
  EXPECT_EQ(apply(QStringLiteral("   ")), CouponDesk::Outcome::Refused);
  EXPECT_EQ(notifier_.texts(ToastKind::Error), QStringList{"Digite um código de cupom"});
  EXPECT_EQ(sent_.size(), calls);
}

// openWithTickets is never called, so no tenant is set and the desk refuses before any request.
TEST_F(CouponDeskTest, WithoutATenantNothingIsAsked) {
  notifier_.toasts.clear();
  EXPECT_EQ(apply(QStringLiteral("VERAO")), CouponDesk::Outcome::Refused);
  EXPECT_EQ(notifier_.texts(ToastKind::Error),
            QStringList{"Não foi possível identificar a empresa. Recarregue a página."});
  EXPECT_TRUE(sent_.isEmpty());
}

TEST_F(CouponDeskTest, TheBackendValidatesTheSaleAndTheCouponFollowsTheCart) {
  openWithTickets();
  reply_ = valid("BEMVINDO10", "percentual", 10, 30);
  // The typed code is sent trimmed and in capitals.
  EXPECT_EQ(apply(QStringLiteral("  bemvindo10 ")), CouponDesk::Outcome::Applied);
  ASSERT_EQ(sent_.size(), 1);
  const auto &params = sent_.first();
  EXPECT_EQ(params.value("p_codigo").toString(), QStringLiteral("BEMVINDO10"));
  EXPECT_EQ(params.value("p_tenant_id").toString(), QStringLiteral("t1"));
  EXPECT_EQ(params.value("p_cliente_id").toString(), QStringLiteral("cliente-1"));
  // No CPF is known for this customer, so the parameter is sent as null.
  EXPECT_TRUE(params.value("p_cpf").isNull());
  EXPECT_DOUBLE_EQ(params.value("p_valor_pedido").toDouble(), 300);
  // Ticket types and use days are sent without repeats, in the order first seen: tipo-a appears
  // twice but is sent once.
  EXPECT_EQ(params.value("p_produtos_ids").toArray(), (QJsonArray{"tipo-a", "tipo-b"}));
  EXPECT_EQ(params.value("p_datas_uso").toArray(), (QJsonArray{"2026-12-20", "2026-12-21"}));
  EXPECT_EQ(notifier_.texts(ToastKind::Success).last(),
            QStringLiteral("Cupom aplicado com sucesso!"));
  ASSERT_TRUE(screen_.draft().cupomAplicado);
  // 10 % of 300 is capped at 15, whatever the backend computed at validation.
  EXPECT_DOUBLE_EQ(screen_.totals().coupon, 15);

  // A listed coupon has its own success text.
  reply_ = valid("DESC20", "valor", 20, 20);
  // A second coupon replaces the first: the total coupon discount becomes 20, not 35.
  EXPECT_EQ(apply(QStringLiteral("DESC20"), CouponDesk::Source::Listed),
            CouponDesk::Outcome::Applied);
  EXPECT_EQ(notifier_.texts(ToastKind::Success).last(), QStringLiteral("Cupom DESC20 aplicado."));
  EXPECT_DOUBLE_EQ(screen_.totals().coupon, 20);
  // Removing the coupon takes it off the draft.
  desk_.remove();
  EXPECT_FALSE(screen_.draft().cupomAplicado);
}

TEST_F(CouponDeskTest, NonCumulativeCouponAsksBeforeReplacingThePromotion) {
  // Two promotions worth 25 together: the group one for 20, whose last flag is false, and the
  // early-purchase one for 5, whose flag is true.
  pricer_.respond = [](const PromotionRequest &) {
    PromotionResult result;
    result.descontoTotal = 25;
    AppliedPromotion group{"p1", "Grupo 5+", "TIERED_QUANTITY", 20, 10, QJsonValue(), {}, false};
    AppliedPromotion early{"p2", "Compra antecipada", "EARLY_PURCHASE", 5, {}, QJsonValue(), {},
                           true};
    result.promocoesAplicadas = {group, early};
    return std::optional<PromotionResult>(result);
  };
  openWithTickets();
  // Advancing the clock by the schedule's delay lets the promotion pricing run, so the draft has a
  // promotion result before the coupon is tried.
  h_.clock.advance(PromotionSchedule::kDelay);
  ASSERT_TRUE(screen_.draft().resultadoPromocoes);
  // Non-cumulative coupon with no cap, so its percentage is not limited.
  reply_ = valid("EXCLUSIVO15", "percentual", 15, 30, false, QJsonValue());

  // The operator declines: the outcome is Kept, the coupon is not applied and the promotions stay
  // at 25.
  notifier_.answer = false;
  EXPECT_EQ(apply(QStringLiteral("EXCLUSIVO15")), CouponDesk::Outcome::Kept);
  ASSERT_EQ(notifier_.questions.size(), 1);
  const auto &question = notifier_.questions.first();
  EXPECT_EQ(question.title, QStringLiteral("Promoção não acumulável"));
  // The question names only the group promotion, quoting both its discount and the coupon's
  // discount from the reply.
  EXPECT_EQ(question.description,
            QStringLiteral("A promoção \"Grupo 5+\" (R$ 20,00 de desconto) não acumula com o "
                           "cupom EXCLUSIVO15 (R$ 30,00 de desconto). Aplicar o cupom substitui a "
                           "promoção."));
  EXPECT_EQ(question.confirmLabel, QStringLiteral("Usar o cupom"));
  EXPECT_EQ(question.cancelLabel, QStringLiteral("Manter promoção"));
  EXPECT_FALSE(screen_.draft().cupomAplicado);
  EXPECT_DOUBLE_EQ(screen_.totals().automaticOffered, 25);

  notifier_.answer = true;
  EXPECT_EQ(apply(QStringLiteral("EXCLUSIVO15")), CouponDesk::Outcome::Applied);
  ASSERT_TRUE(screen_.draft().cupomAplicado);
  const auto totals = screen_.totals();
  // After accepting, only the 5 early-purchase promotion is left.
  EXPECT_DOUBLE_EQ(totals.automaticOffered, 5);
  // The base deducts the promotions kept: 15 % of (300 − 5).
  EXPECT_DOUBLE_EQ(totals.coupon, 44.25);
  EXPECT_DOUBLE_EQ(totals.automaticApplied, 5);

  // A cumulative coupon never asks.
  notifier_.questions.clear();
  // A cumulative coupon is applied without asking, even with a non-cumulative promotion in place.
  reply_ = valid("BEMVINDO10", "percentual", 10, 30);
  EXPECT_EQ(apply(QStringLiteral("BEMVINDO10")), CouponDesk::Outcome::Applied);
  EXPECT_TRUE(notifier_.questions.isEmpty());
}

TEST_F(CouponDeskTest, BeforeConcludingTheAppliedCouponIsValidatedAgain) {
  openWithTickets();
  // Nothing to check without a coupon.
  EXPECT_TRUE(QCoro::waitFor(desk_.recheck()).has_value());
  EXPECT_TRUE(sent_.isEmpty());

  reply_ = valid("UNICO", "valor", 20, 20);
  ASSERT_EQ(apply(QStringLiteral("UNICO")), CouponDesk::Outcome::Applied);
  EXPECT_TRUE(QCoro::waitFor(desk_.recheck()).has_value());
  EXPECT_EQ(sent_.last().value("p_codigo").toString(), QStringLiteral("UNICO"));

  struct Case {
    const char *name;
    int status;
    QByteArray body;
    QString refusal;
  };
  const Case cases[] = {
      {"used up meanwhile", 200, R"({"valido": false, "erro": "Cupom esgotado"})",
       "Cupom esgotado"},
      {"refusal without a reason", 200, R"([{"valido": false}])", "Cupom inválido"},
      {"an empty list", 200, "[]", "Cupom inválido"},
      {"failed call", 503, R"({"message": "Banco indisponível"})", "Banco indisponível"},
  };
  // Each case swaps in a handler returning its raw body; c is captured by reference, which holds
  // for the iteration in which the handler is used.
  for (const auto &c : cases) {
    h_.transport.setHandler([&c](const backend::HttpRequest &) {
      return velatto::testing::jsonReply(c.status, c.body);
    });
    const auto checked = QCoro::waitFor(desk_.recheck());
    // A failed recheck carries the text to show: the backend's erro, the generic text for a
    // refusal without reason or an empty list, or the message of a failed call.
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error(), c.refusal) << c.name;
    // The coupon stays on the sale: the operator decides what to do with it.
    EXPECT_TRUE(screen_.draft().cupomAplicado) << c.name;
  }
}
