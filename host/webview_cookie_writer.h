#pragma once

#include "app/platform/cookie_writer.h"

class QWebEngineCookieStore;

namespace velatto::host {

// Writes the core's cookies into the web view's store, on the page's own origin.
class WebViewCookieWriter final : public platform::CookieWriter {
 public:
  explicit WebViewCookieWriter(QWebEngineCookieStore *store);
  void setCookie(const platform::Cookie &cookie) override;

 private:
  QWebEngineCookieStore *store_;
};

}  // namespace velatto::host
