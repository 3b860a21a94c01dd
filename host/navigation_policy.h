#pragma once

#include <QUrl>

namespace velatto::host {

enum class NavigationDecision {
  Inside,        // let the web view navigate
  OpenExternal,  // cancel and hand the address to the system's default handler
  Cancel,        // cancel, open nothing
};

// What happens to a navigation of the main web view: our own pages and about/blob/data stay
// inside; other web addresses, mailto and tel go to the system; anything else is dropped.
NavigationDecision decideNavigation(const QUrl &url);

// Whether a document at this address gets the bridge: only our own pages do. about:, blob: and
// data: documents may be shown inside but never talk to the core.
bool bridgeAllowedFor(const QUrl &url);

// Addresses the page may ask the host to open: http, https, mailto and tel only.
bool openerMayOpen(const QUrl &url);

}  // namespace velatto::host
