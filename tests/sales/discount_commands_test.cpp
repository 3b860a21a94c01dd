/*
 * Drives the discount commands end to end through a command registry, a sales counter and a fake
 * HTTP transport. The fixture answers only the coupon-validation call with the canned reply_,
 * records each code sent in codes_, and answers every other request with an empty JSON array. The
 * open sale holds one ticket line worth 80, so an applied coupon shows up directly in totalDue.
 */
#include "app/sales/screen/discount_commands.h"
#include "app/platform/command_registry.h"
#include "app/platform/snapshot_channel.h"
#include "app/sales/screen/sales_counter.h"
#include "backend_harness.h"
#include "fake_notifier.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The page's discount commands: only a typed code crosses, and the core answers what became of it.
using namespace velatto;
using namespace velatto::sales;

namespace {

class DiscountCommands : public ::testing::Test {
 protected:
  DiscountCommands() {
    // Requests are matched by path suffix. The p_codigo value from the body is recorded before the
    // reply, so codes_ shows exactly what reached the backend and in what form.
    h_.transport.setHandler([this](const backend::HttpRequest &request) {
      if (!request.url.path().endsWith(u"/rpc/validar_cupom"))
        return velatto::testing::jsonReply(200, "[]");
      codes_.append(QJsonDocument::fromJson(request.body).object().value("p_codigo").toString());
      return velatto::testing::jsonReply(200, reply_);
    });
    counter_ = std::make_unique<SalesCounter>(
        SalesCounter::Services{SalesBackend::from(*h_.access), h_.clock, notifier_, storage_,
                               nullptr, nullptr, journalDir_.filePath("journal.json"), false});
    registerDiscountCommands(registry_, channel_, *counter_);
    counter_->setPermissions(session::PermissionState::administrator());
    counter_->setIdentity(QStringLiteral("t1"), QStringLiteral("u1"));
    auto &screen = counter_->screen();
    screen.open();
    TicketAddition addition;
    addition.ingresso.id = QStringLiteral("tipo-a");
    addition.ingresso.nome = QStringLiteral("Inteira");
    addition.ingresso.data = QStringLiteral("2026-12-20");
    addition.ingresso.estoqueDisponivel = 100;
    // One lot at 80 with quantity 1 makes the subtotal 80.
    addition.lotes = {{LotOffer{QStringLiteral("l1"), {}, 80}, 1}};
    screen.addTicket(addition);
  }

  // Blocks on the registry's coroutine, so each command has finished before the next assertion
  // runs.
  platform::CommandResult call(const QString &name, const QJsonObject &args = {}) {
    return QCoro::waitFor(registry_.invoke(name, args));
  }

  velatto::testing::BackendHarness h_;
  platform::MemoryStorage storage_;
  QTemporaryDir journalDir_;
  FakeNotifier notifier_;
  platform::CommandRegistry registry_;
  platform::SnapshotChannel channel_{registry_};
  std::unique_ptr<SalesCounter> counter_;
  QByteArray reply_;
  QStringList codes_;
};

}  // namespace

TEST_F(DiscountCommands, OnlyATypedCodeIsAcceptedAndTheCoreAnswersItsFate) {
  struct Refused {
    const char *name;
    QJsonObject args;
  };
  // Argument checks come first: a non-string code, a 33-character code and a non-boolean lista all
  // fail with argumento_invalido.
  const Refused refused[] = {
      {"a coupon record", {{"codigo", QJsonObject{{"valor", 50}}}}},
      {"longer than a code", {{"codigo", QString(33, u'A')}}},
      {"a listed flag that is not a choice", {{"codigo", "BEMVINDO10"}, {"lista", "sim"}}},
  };
  for (const auto &r : refused) {
    const auto answer = call(QStringLiteral("coupon.apply"), r.args);
    ASSERT_FALSE(answer) << r.name;
    EXPECT_EQ(answer.error().code, QStringLiteral("argumento_invalido")) << r.name;
  }
  // A blank code is the operator's mistake, told as such; the backend is not asked.
  auto blank = call(QStringLiteral("coupon.apply"), {{"codigo", "   "}});
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->toObject().value("status").toString(), QStringLiteral("recusado"));
  EXPECT_EQ(notifier_.texts(platform::ToastKind::Error),
            QStringList{QStringLiteral("Digite um código de cupom")});
  EXPECT_TRUE(codes_.isEmpty());

  // A refusal arriving inside an array still yields recusado, and the code is sent upper-cased.
  reply_ = R"([{"valido": false, "erro": "Cupom expirado"}])";
  auto answer = call(QStringLiteral("coupon.apply"), {{"codigo", "expirado"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->toObject().value("status").toString(), QStringLiteral("recusado"));

  // A plain object reply is accepted too. Its 20 off brings the subtotal of 80 down to 60, and
  // codes_ shows the input was trimmed and upper-cased before sending.
  reply_ = R"({"valido": true, "cupom_id": "c1", "codigo": "DESC20", "tipo_desconto": "valor",
               "valor": 20, "valor_desconto": 20, "acumulavel": true})";
  answer = call(QStringLiteral("coupon.apply"), {{"codigo", " desc20 "}, {"lista", true}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->toObject().value("status").toString(), QStringLiteral("aplicado"));
  EXPECT_EQ(codes_, (QStringList{"EXPIRADO", "DESC20"}));
  EXPECT_DOUBLE_EQ(counter_->screen().totals().totalDue, 60);

  const auto snapshot = call(QStringLiteral("discounts.snapshot"));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->toObject().value("caixa").toObject().value("botao").toString(),
            QStringLiteral("Gerenciar"));

  // Removing the coupon clears the draft flag and brings the total back to 80.
  ASSERT_TRUE(call(QStringLiteral("coupon.remove")));
  EXPECT_FALSE(counter_->screen().draft().cupomAplicado);
  EXPECT_DOUBLE_EQ(counter_->screen().totals().totalDue, 80);
}
