#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

// The decisions of the guard that asks before the operator leaves the sales screen with unsaved
// work. The page wires them to its link, back-button and close events.
namespace velatto::sales::leave_guard {

// Active while a finalization runs, and while there is unsaved work and no post-sale view is
// shown.
[[nodiscard]] bool isActive(bool dirty, bool finalizing, bool postSaleShown);

// A click on a link inside the page, as the page sees it.
struct LinkClick {
  QString href;    // the link's address as written ("#x", "/painel", "javascript:...")
  QString target;  // "_blank", a window name, or empty
  bool download = false;
};

// Whether the guard intercepts the click at all: not for links that open another window or
// download, have no address, or point to a fragment or a script.
[[nodiscard]] bool intercepts(const LinkClick &link);

// For an intercepted link: whether it leaves the screen and so needs the dialog. A link that
// changes only the fragment of the current address passes; any other change of path or query,
// and a link to the very same address with the same fragment, asks.
[[nodiscard]] bool needsConfirmation(const QUrl &current, const LinkClick &link);

struct Dialog {
  QString title;
  QString description;
  QString stayLabel;
  QString leaveLabel;  // destructive
};
[[nodiscard]] Dialog dialog();
// {title, description, stay, leave}, as the page shows it.
[[nodiscard]] QJsonObject dialogJson();

}  // namespace velatto::sales::leave_guard
