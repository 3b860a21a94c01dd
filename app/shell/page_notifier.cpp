/*
 * Carries toasts and confirmation dialogs to the page over the command registry. Toasts are
 * one-way `toast` events; confirm publishes a `confirm` event with a fresh id, records the id as
 * pending and suspends until the `answered` signal carries that id. The page settles it with
 * `dialog.answer`, which goes through answer, and answer removes the id and emits only once per
 * id.
 */
#include "app/shell/page_notifier.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace velatto::shell {

QString toastKindName(platform::ToastKind kind) {
  switch (kind) {
    case platform::ToastKind::Success:
      return u"success"_s;
    case platform::ToastKind::Error:
      return u"error"_s;
    case platform::ToastKind::Warning:
      return u"warning"_s;
    case platform::ToastKind::Info:
      return u"info"_s;
    case platform::ToastKind::Loading:
      return u"loading"_s;
  }
  // Reached only for a value outside the listed kinds, which then shows as info.
  return u"info"_s;
}

PageNotifier::PageNotifier(platform::CommandRegistry &registry, QObject *parent)
    : QObject(parent), registry_(registry) {
  registry_.addSync(u"dialog.answer"_s, [this](const QJsonObject &args) -> platform::CommandResult {
    const auto id = args.value(QLatin1String("id"));
    const auto confirmed = args.value(QLatin1String("answer"));
    if (!id.isString() || !confirmed.isBool()) {
      return std::unexpected(platform::invalidArgument(u"id e answer são obrigatórios"_s));
    }
    // The command answers true when the id was pending and false when it was unknown or already
    // settled.
    return QJsonValue(answer(id.toString(), confirmed.toBool()));
  });
}

PageNotifier::~PageNotifier() {
  // Anyone still waiting hears "no".
  const auto ids = pending_.keys();
  for (const auto &id : ids) answer(id, false);
}

void PageNotifier::toast(platform::ToastKind kind, const QString &text, const QString &id) {
  QJsonObject payload{{u"kind"_s, toastKindName(kind)}, {u"text"_s, text}};
  if (!id.isEmpty()) payload.insert(u"id"_s, id);
  registry_.publish(u"toast"_s, payload);
}

void PageNotifier::toastFor(platform::ToastKind kind, const QString &text,
                            std::chrono::milliseconds duration) {
  registry_.publish(u"toast"_s, QJsonObject{{u"kind"_s, toastKindName(kind)},
                                            {u"text"_s, text},
                                            {u"duration"_s, qint64(duration.count())}});
}

void PageNotifier::toastDescribed(platform::ToastKind kind, const QString &text,
                                  const QString &description) {
  registry_.publish(u"toast"_s, QJsonObject{{u"kind"_s, toastKindName(kind)},
                                            {u"text"_s, text},
                                            {u"description"_s, description}});
}

QCoro::Task<bool> PageNotifier::confirm(platform::ConfirmationRequest request) {
  QPointer<PageNotifier> self(this);
  // Ids run confirmacao-1, confirmacao-2 and so on per notifier; the id is pending before the
  // event goes out, so an immediate answer is accepted.
  const QString id = u"confirmacao-"_s + QString::number(nextId_++);
  pending_.insert(id, false);
  QJsonObject payload{{u"id"_s, id},
                      {u"title"_s, request.title},
                      {u"description"_s, request.description},
                      {u"destructive"_s, request.destructive}};
  if (!request.confirmLabel.isEmpty()) payload.insert(u"confirmLabel"_s, request.confirmLabel);
  if (!request.cancelLabel.isEmpty()) payload.insert(u"cancelLabel"_s, request.cancelLabel);
  registry_.publish(u"confirm"_s, payload);
  for (;;) {
    // Answers for other dialogs also wake this loop and are skipped; if the notifier was destroyed
    // meanwhile, the wait ends with false.
    const auto [answeredId, confirmed] = co_await qCoro(this, &PageNotifier::answered);
    if (answeredId == id) co_return confirmed;
    if (!self) co_return false;
  }
}

bool PageNotifier::answer(const QString &id, bool confirmed) {
  if (!pending_.remove(id)) return false;
  emit answered(id, confirmed);
  return true;
}

}  // namespace velatto::shell
