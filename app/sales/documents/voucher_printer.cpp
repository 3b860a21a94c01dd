/*
 * Generates an order's voucher as a PDF, saves it as a download and reports the outcome in toasts.
 * generate refuses to overlap with a run already in progress: it sets generating_ and emits
 * changed when the flag turns on and again when it turns off. It builds the contents, awaits
 * logo() for the tenant's image and then calls produce, which lays the voucher out, renders it and
 * saves it. logo() downloads the image over HTTP, has the renderer prepare the bytes and caches
 * the result together with the address it came from. A logo problem is only written to the console
 * and the voucher is made without one; a produce error reaches the operator through fail.
 */
#include "app/sales/documents/voucher_printer.h"

#include <QFileInfo>
#include <QPointer>

#include <exception>

namespace velatto::sales {

namespace {

// Passed as the request timeout for the logo download.
constexpr std::chrono::seconds kLogoTimeout{20};

}  // namespace

VoucherPrinter::VoucherPrinter(Ports ports, QObject *parent) : QObject(parent), ports_(ports) {}

void VoucherPrinter::setBranding(const QString &company, const QString &logoUrl) {
  // Trimmed so that a name or address made only of blanks counts as empty in generate and logo.
  company_ = company.trimmed();
  logoUrl_ = logoUrl.trimmed();
}

void VoucherPrinter::fail(const QString &description) {
  ports_.notifier.toastDescribed(platform::ToastKind::Error,
                                 QStringLiteral("Erro ao gerar voucher"), description);
}

QCoro::Task<std::optional<documents::PreparedImage>> VoucherPrinter::logo() {
  // With no address, or no renderer to prepare the bytes, no request is sent.
  if (logoUrl_.isEmpty() || !ports_.renderer) co_return std::nullopt;
  // The cache is used only when it came from the same address. After setBranding changes the URL,
  // preparedUrl_ no longer matches and the logo is fetched again.
  if (prepared_ && preparedUrl_ == logoUrl_) co_return prepared_;
  // Falls back to the host console when the ports give none.
  platform::Console &console = ports_.console ? *ports_.console : platform::hostConsole();

  // Only web addresses are fetched (a relative path names the page's own asset, which the
  // voucher does without). Blanks and other characters a URL cannot carry are percent-encoded.
  const QString address = logoUrl_;
  const QUrl url(address, QUrl::TolerantMode);
  // Refuses, for example, "/img/logo.png" (no scheme, no host) or an ftp address: it warns and
  // returns nothing without sending a request.
  if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
      url.host().isEmpty()) {
    console.warn(
        QStringLiteral("Logo do voucher ignorada (endereço não suportado): %1").arg(address));
    co_return std::nullopt;
  }
  backend::HttpRequest request;
  request.url = url;
  request.timeout = kLogoTimeout;
  // An anonymous request: no credentials, no referrer.
  QPointer<VoucherPrinter> self(this);
  const backend::HttpReply reply = co_await ports_.transport.send(std::move(request));
  // The printer may have been destroyed during the await; the guard taken before it prevents any
  // member from being touched, and nothing is cached.
  if (!self) co_return std::nullopt;
  // A success status with an empty body also counts as unavailable.
  if (!reply.isSuccess() || reply.body.isEmpty()) {
    console.warn(
        QStringLiteral("Logo do voucher indisponível (%1): %2").arg(reply.status).arg(address));
    co_return std::nullopt;
  }
  auto image = ports_.renderer->prepareLogo(reply.body);
  if (!image) {
    console.warn(QStringLiteral("Logo do voucher não é uma imagem legível: %1").arg(address));
    co_return std::nullopt;
  }
  // Only a successful preparation is cached. After a failure the old address stays in
  // preparedUrl_, so the next generation tries again.
  prepared_ = std::move(image);
  preparedUrl_ = address;
  co_return prepared_;
}

// Checks both ports before laying anything out, so a missing one becomes a readable error. The
// layout is stamped with the clock's local time, a renderer error is passed through unchanged, and
// the result is the path that downloads->save returns.
std::expected<QString, QString> VoucherPrinter::produce(const VoucherRequest &request,
                                                        const VoucherContents &contents,
                                                        const VoucherBranding &branding) {
  if (!ports_.renderer) return std::unexpected(QStringLiteral("Gerador de PDF indisponível"));
  if (!ports_.downloads) return std::unexpected(QStringLiteral("Pasta de downloads indisponível"));
  const auto document = layoutVoucher(request, contents, branding, ports_.clock.nowLocal());
  const auto bytes = ports_.renderer->renderPdf(document);
  if (!bytes) return std::unexpected(bytes.error());
  return ports_.downloads->save(voucherFileName(request.numeroPedido, request.dataIngresso),
                                *bytes);
}

QCoro::Task<std::optional<QString>> VoucherPrinter::generate(VoucherRequest request,
                                                             QString emptyMessage) {
  // A second call while one is running returns nothing at once, with no toast and no change to the
  // flag.
  if (generating_) co_return std::nullopt;
  generating_ = true;
  emit changed();
  QPointer<VoucherPrinter> self(this);
  // Clears the flag and emits changed so that watchers of generating() see the end. Every return
  // taken while the object is still alive goes through it.
  const auto finish = [&](std::optional<QString> path) {
    generating_ = false;
    emit changed();
    return path;
  };

  const auto contents = voucherContents(request);
  if (!contents) {
    ports_.notifier.toast(platform::ToastKind::Error,
                          emptyMessage.isEmpty()
                              ? QStringLiteral("Nenhum ingresso disponivel para download")
                              : emptyMessage);
    co_return finish(std::nullopt);
  }

  auto prepared = co_await logo();
  if (!self) co_return std::nullopt;
  VoucherBranding branding;
  // Without a tenant name the voucher carries the default company.
  branding.company = company_.isEmpty() ? QStringLiteral("Velatto") : company_;
  branding.logo = std::move(prepared);

  std::expected<QString, QString> written;
  // An exception from layout, rendering or saving becomes a generic toast instead of escaping the
  // coroutine, and the flag is still cleared.
  try {
    written = produce(request, *contents, branding);
  } catch (const std::exception &) {
    ports_.notifier.toast(platform::ToastKind::Error, QStringLiteral("Falha ao gerar comprovante"));
    co_return finish(std::nullopt);
  }
  if (!written) {
    // The error text from produce becomes the toast's description.
    fail(written.error());
    co_return finish(std::nullopt);
  }
  ports_.notifier.toastDescribed(platform::ToastKind::Success,
                                 QStringLiteral("Voucher gerado com sucesso!"),
                                 QStringLiteral("Arquivo: ") + QFileInfo(*written).fileName());
  co_return finish(*written);
}

}  // namespace velatto::sales
