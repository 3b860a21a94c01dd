/*
 * Pure decisions for the unsaved-work guard. isActive says whether to guard at all, intercepts
 * filters the link clicks worth examining, and needsConfirmation decides whether an intercepted
 * link leaves the screen. dialog and dialogJson give the fixed texts of the confirmation.
 */
#include "app/sales/draft/leave_guard.h"

namespace velatto::sales::leave_guard {

bool isActive(bool dirty, bool finalizing, bool postSaleShown) {
  // A sale being written must not be left half-way: the guard holds while it runs.
  return finalizing || (dirty && !postSaleShown);
}

bool intercepts(const LinkClick &link) {
  const QString target = link.target.trimmed().toLower();
  // The target is trimmed and lowercased first, so " _SELF" still counts as the same window.
  const bool sameWindow =
      target.isEmpty() || target == u"_self" || target == u"_top" || target == u"_parent";
  const QString href = link.href.trimmed();
  if (!sameWindow || link.download || href.isEmpty()) return false;
  // Fragment-only and javascript: links do not navigate away, so they pass untouched; the scheme
  // test ignores case.
  return !href.startsWith(u'#') && !href.startsWith(u"javascript:", Qt::CaseInsensitive);
}

bool needsConfirmation(const QUrl &current, const LinkClick &link) {
  // Resolving against the current address turns relative links such as "?p=2" into full ones. With
  // current /venda#a, "/venda#b" passes, while "/venda#a" and "/painel" ask.
  const QUrl target = current.resolved(QUrl(link.href.trimmed()));
  const auto withoutFragment = QUrl::RemoveFragment;
  if (target.adjusted(withoutFragment) != current.adjusted(withoutFragment)) return true;
  return target.fragment() == current.fragment();
}

Dialog dialog() {
  return Dialog{QStringLiteral("Sair sem salvar?"),
                QStringLiteral("Você tem alterações não salvas nesta venda. Se sair agora, vai "
                               "perder o que preencheu até aqui."),
                QStringLiteral("Continuar editando"), QStringLiteral("Sair sem salvar")};
}

QJsonObject dialogJson() {
  const auto texts = dialog();
  return QJsonObject{{"title", texts.title},
                     {"description", texts.description},
                     {"stay", texts.stayLabel},
                     {"leave", texts.leaveLabel}};
}

}  // namespace velatto::sales::leave_guard
