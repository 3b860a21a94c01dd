#pragma once

#include "app/backend/http_transport.h"
#include "app/platform/clock.h"
#include "app/platform/console.h"
#include "app/platform/download_folder.h"
#include "app/platform/notifier.h"
#include "app/sales/documents/document.h"
#include "app/sales/documents/voucher_layout.h"

#include <QCoroTask>
#include <QObject>

namespace velatto::sales {

// "Baixar Comprovante": lays the voucher out, has it rendered as a PDF and saved as a download,
// and tells the operator how it went. One generation at a time; the tenant's logo is fetched once
// and kept while the program runs.
class VoucherPrinter : public QObject {
  Q_OBJECT

 public:
  struct Ports {
    platform::Clock &clock;
    platform::Notifier &notifier;
    backend::HttpTransport &transport;  // fetches the logo, without credentials
    documents::DocumentRenderer *renderer = nullptr;
    platform::FileDownloads *downloads = nullptr;
    platform::Console *console = nullptr;  // the host's log when none
  };

  explicit VoucherPrinter(Ports ports, QObject *parent = nullptr);

  // The tenant's company name and logo address (empty: none).
  void setBranding(const QString &company, const QString &logoUrl);
  [[nodiscard]] bool generating() const { return generating_; }

  // Produces the file; `emptyMessage` is shown when nobody on the order has a code. Answers the
  // path written, or nothing (the operator was told why). A call while one runs does nothing.
  QCoro::Task<std::optional<QString>> generate(VoucherRequest request, QString emptyMessage);

 signals:
  void changed();

 private:
  QCoro::Task<std::optional<documents::PreparedImage>> logo();
  std::expected<QString, QString> produce(const VoucherRequest &request,
                                          const VoucherContents &contents,
                                          const VoucherBranding &branding);
  void fail(const QString &description);

  Ports ports_;
  QString company_;
  QString logoUrl_;
  QString preparedUrl_;
  std::optional<documents::PreparedImage> prepared_;
  bool generating_ = false;
};

}  // namespace velatto::sales
