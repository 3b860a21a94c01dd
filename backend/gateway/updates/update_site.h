#pragma once

#include "gateway/http/http_exchange.h"

#include <QString>

#include <optional>

namespace velatto::backend {

// The program's update site, served from one folder (serve --updates-dir D):
//   GET /latest.json          D/latest.json, the manifest the program checks
//   GET /pacotes/<file>       D/pacotes/<file>, the signed packages
//   GET /baixar               a page with a link to the newest package, for a manual install
// Without a folder the site does not exist and these paths are left to the rest of the gateway.
class UpdateSite {
 public:
  explicit UpdateSite(QString folder) : folder_(std::move(folder)) {}

  // The answer for a path of the site, nothing for any other path.
  [[nodiscard]] std::optional<HttpReply> handle(const HttpRequest &request) const;

 private:
  [[nodiscard]] HttpReply manifest() const;
  [[nodiscard]] HttpReply package(const QString &name) const;
  [[nodiscard]] HttpReply downloadPage() const;

  QString folder_;
};

}  // namespace velatto::backend
