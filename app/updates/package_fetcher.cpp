/*
 * Downloads one address whole with QNetworkAccessManager inside a QCoro coroutine. The body builds
 * up chunk by chunk from readyRead under a byte cap. An optional timer on the injected clock
 * aborts the reply when the time-out passes. Progress callbacks fire only for 2xx answers: started
 * once with the announced length, then chunk for each piece. After the reply finishes, the result
 * is an error for a time-out, an oversized body, a non-2xx status or a network error, checked in
 * that order, else the body.
 */
#include "app/updates/package_fetcher.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace velatto::updates {

NetworkFetcher::NetworkFetcher(platform::Clock &clock)
    : clock_(clock), manager_(std::make_unique<QNetworkAccessManager>()) {}

NetworkFetcher::~NetworkFetcher() = default;

QCoro::Task<FetchResult> NetworkFetcher::fetch(QUrl url, FetchOptions options,
                                               FetchProgress progress) {
  QNetworkRequest request(url);
  for (const auto &[name, value] : options.headers) request.setRawHeader(name, value);
  // AlwaysNetwork skips Qt's cache, so every check sees the server's current manifest and package.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Deleted only after the last use below; the timer is stopped before that.
  QNetworkReply *raw = manager_->get(request);

  QByteArray body;
  bool announced = false;
  bool tooLarge = false;
  // announce runs at most once, on the first readyRead or at the end, so started fires a single
  // time even when no chunk arrived.
  const auto announce = [&] {
    if (announced) return;
    announced = true;
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300) return;  // an error page is no download
    if (progress.started)
      progress.started(length.isValid() ? std::optional<qint64>(length.toLongLong())
                                        : std::nullopt);
  };
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
    announce();
    const QByteArray chunk = raw->readAll();
    // The cap is checked before appending, so body never exceeds maxBytes; aborting then ends the
    // wait below.
    if (body.size() + chunk.size() > options.maxBytes) {
      tooLarge = true;
      raw->abort();
      return;
    }
    body += chunk;
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (progress.chunk && !chunk.isEmpty() && status >= 200 && status < 300)
      progress.chunk(chunk.size());
  });

  bool timedOut = false;
  std::unique_ptr<platform::Timer> timer;
  // A zero or negative timeout means no timer, so the wait below lasts until the reply ends on its
  // own.
  if (options.timeout.count() > 0) {
    timer = clock_.makeTimer();
    timer->start(options.timeout, [&timedOut, raw] {
      timedOut = true;
      raw->abort();
    });
  }
  // Waits with no limit of its own; the clock timer is what ends a hung request.
  co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
  if (timer) timer->stop();
  // The reply may still hold bytes that came with the end.
  if (raw->bytesAvailable() > 0 && !tooLarge) {
    announce();
    const QByteArray rest = raw->readAll();
    body += rest;
    if (progress.chunk) progress.chunk(rest.size());
  }
  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const auto error = raw->error();
  const QString errorText = raw->errorString();
  raw->deleteLater();

  // These flags are checked before the status and error because an aborted reply also carries a
  // cancellation error; this way the message says why it stopped.
  if (timedOut)
    co_return std::unexpected(QStringLiteral("tempo esgotado ao buscar ") + url.toString());
  if (tooLarge)
    co_return std::unexpected(QStringLiteral("resposta grande demais de ") + url.toString());
  // A reply that never got an HTTP status reads as 0 here, so it is reported with this message
  // instead of the network error text.
  if (status < 200 || status >= 300) {
    co_return std::unexpected(QStringLiteral("resposta %1 de %2").arg(status).arg(url.toString()));
  }
  if (error != QNetworkReply::NoError) co_return std::unexpected(errorText);
  co_return Fetched{body};
}

}  // namespace velatto::updates
