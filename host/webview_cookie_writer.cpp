/*
 * Turns a core cookie into a QNetworkCookie pinned to the kAppHost domain and hands it to the web
 * view's cookie store under the app origin. A max age of zero or below deletes the matching cookie
 * instead of storing one.
 */
#include "host/webview_cookie_writer.h"

#include "host/asset_scheme_handler.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>

namespace velatto::host {

WebViewCookieWriter::WebViewCookieWriter(QWebEngineCookieStore *store) : store_(store) {}

void WebViewCookieWriter::setCookie(const platform::Cookie &cookie) {
  QNetworkCookie written(cookie.name.toUtf8(), cookie.value.toUtf8());
  written.setPath(cookie.path);
  // The domain is always kAppHost, whatever the cookie carried, so the page sees the cookie on its
  // own origin.
  written.setDomain(QString::fromLatin1(kAppHost));
  written.setSecure(cookie.secure);
  written.setHttpOnly(cookie.httpOnly);
  switch (cookie.sameSite) {
    case platform::SameSite::Lax:
      written.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
      break;
    case platform::SameSite::Strict:
      written.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
      break;
    case platform::SameSite::None:
      written.setSameSitePolicy(QNetworkCookie::SameSite::None);
      break;
  }
  if (cookie.maxAgeSeconds <= 0) {
    store_->deleteCookie(written, appOrigin());
    return;
  }
  // The expiry is the current UTC time plus the max age; for example, 3600 gives one hour from
  // now.
  written.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(cookie.maxAgeSeconds));
  store_->setCookie(written, appOrigin());
}

}  // namespace velatto::host
