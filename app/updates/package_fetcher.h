#pragma once

#include "app/platform/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace velatto::updates {

struct FetchOptions {
  // 0: no limit.
  std::chrono::milliseconds timeout{0};
  QList<std::pair<QByteArray, QByteArray>> headers = {};
  // Answers longer than this are refused (a hostile site must not fill the memory).
  qint64 maxBytes = 512LL * 1024 * 1024;
};

// What a download reports while it runs: its length when the server said it, then each chunk.
struct FetchProgress {
  std::function<void(std::optional<qint64> contentLength)> started;
  std::function<void(qint64 chunkLength)> chunk;
};

// The body of a 2xx answer. (A bare QByteArray inside std::expected trips GCC 12 when a QCoro
// task of it is awaited.)
struct Fetched {
  QByteArray bytes;
};
using FetchResult = std::expected<Fetched, QString>;

// Fetches one address whole: the body of a 2xx answer, or why not.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual QCoro::Task<FetchResult> fetch(QUrl url, FetchOptions options,
                                         FetchProgress progress) = 0;
};

// Over the network, with the time-out on the core's clock.
class NetworkFetcher final : public Fetcher {
 public:
  explicit NetworkFetcher(platform::Clock &clock);
  ~NetworkFetcher() override;

  QCoro::Task<FetchResult> fetch(QUrl url, FetchOptions options, FetchProgress progress) override;

 private:
  platform::Clock &clock_;
  std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace velatto::updates
