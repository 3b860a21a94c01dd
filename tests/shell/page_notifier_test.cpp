/*
 * Tests PageNotifier, which turns the core's toasts and confirmations into events on the command
 * registry. A confirmation stays pending until the page sends back "dialog.answer" carrying the id
 * from its event.
 */
#include "app/shell/page_notifier.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>

using namespace velatto;

TEST(PageNotifier, ConfirmationsGoOutAsEventsAndComeBackThroughTheCommand) {
  platform::CommandRegistry registry;
  shell::PageNotifier notifier(registry);
  // Every event the registry emits is captured with its topic and payload.
  std::vector<std::pair<QString, QJsonObject>> events;
  QObject::connect(&registry, &platform::CommandRegistry::event,
                   [&](const QString &topic, const QJsonValue &payload) {
                     events.emplace_back(topic, payload.toObject());
                   });

  std::optional<bool> first;
  std::optional<bool> second;
  // Both confirmations stay pending, and each emits a "confirm" event at once carrying its title,
  // labels, destructive flag and an id.
  auto a =
      notifier
          .confirm(
              {QStringLiteral("Limpar carrinho"), QStringLiteral("Remover tudo?"), {}, {}, true})
          .then([&](bool answer) { first = answer; });
  auto b =
      notifier
          .confirm(
              {QStringLiteral("Outra"), {}, QStringLiteral("Sim"), QStringLiteral("Não"), false})
          .then([&](bool answer) { second = answer; });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, QStringLiteral("confirm"));
  EXPECT_EQ(events[0].second.value("title").toString(), QStringLiteral("Limpar carrinho"));
  EXPECT_TRUE(events[0].second.value("destructive").toBool());
  EXPECT_EQ(events[1].second.value("confirmLabel").toString(), QStringLiteral("Sim"));

  // Answers are matched by id, in any order; a repeated or unknown answer changes nothing.
  const auto answer = [&](const QJsonObject &args) {
    auto result = QCoro::waitFor(registry.invoke(QStringLiteral("dialog.answer"), args));
    QCoreApplication::processEvents();  // the waiting side resumes from the event loop
    return result;
  };
  // The command's reply says whether a pending confirmation was found. Answering the second
  // resolves it and replies true, while the first stays pending.
  EXPECT_EQ(*answer({{"id", events[1].second.value("id")}, {"answer", true}}), QJsonValue(true));
  EXPECT_EQ(second, true);
  EXPECT_FALSE(first.has_value());
  // A second answer to the same id finds nothing pending and replies false.
  EXPECT_EQ(*answer({{"id", events[1].second.value("id")}, {"answer", false}}), QJsonValue(false));
  EXPECT_FALSE(answer({{"id", 7}}).has_value());  // malformed
  // The first still resolves after the other, and the reply is true even though the answer given
  // is false.
  EXPECT_EQ(*answer({{"id", events[0].second.value("id")}, {"answer", false}}), QJsonValue(true));
  EXPECT_EQ(first, false);
  EXPECT_EQ(notifier.pendingConfirmations(), 0);
}

// Each toast becomes one event whose kind is the lowercase name, and the id key appears only when
// an id was given.
TEST(PageNotifier, ToastsCarryKindTextAndOptionalId) {
  platform::CommandRegistry registry;
  shell::PageNotifier notifier(registry);
  std::vector<QJsonObject> toasts;
  QObject::connect(
      &registry, &platform::CommandRegistry::event,
      [&](const QString &, const QJsonValue &payload) { toasts.push_back(payload.toObject()); });
  notifier.toast(platform::ToastKind::Loading, QStringLiteral("Salvando..."),
                 QStringLiteral("venda"));
  notifier.toast(platform::ToastKind::Success, QStringLiteral("Salvo"), QStringLiteral("venda"));
  notifier.toast(platform::ToastKind::Info, QStringLiteral("Oi"));
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[0],
            (QJsonObject{{"kind", "loading"}, {"text", "Salvando..."}, {"id", "venda"}}));
  EXPECT_EQ(toasts[1].value("kind").toString(), QStringLiteral("success"));
  EXPECT_FALSE(toasts[2].contains("id"));
}
