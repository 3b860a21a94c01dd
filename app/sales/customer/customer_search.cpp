/*
 * Runs the debounced customer search. setText arms the timer, and run then queries the search
 * function. When that call fails, run matches locally over the tenant's full list, loaded by
 * fullList and cached in cache_. Every reset or new text bumps generation_, and run drops any
 * answer whose generation is no longer current. snapshot turns results_ and searching_ into the
 * card's data, and each state change emits changed().
 */
#include "app/sales/customer/customer_search.h"

#include "app/sales/customer/customer_matching.h"
#include "app/sales/customer/customer_record.h"

#include <QPointer>

namespace velatto::sales {

CustomerSearch::CustomerSearch(SalesBackend backend, platform::Clock &clock, QObject *parent)
    : QObject(parent), backend_(backend), timer_(clock.makeTimer()) {}

CustomerSearch::~CustomerSearch() = default;

void CustomerSearch::setTenant(const QString &tenantId) {
  if (tenantId == tenantId_) return;
  tenantId_ = tenantId;
  // Bumping the generation makes any run already in flight discard its answer.
  ++generation_;
  timer_->stop();
  text_.clear();
  results_.clear();
  cache_.reset();
  searching_ = false;
  emit changed();
}

void CustomerSearch::setText(const QString &text) {
  text_ = text;
  const quint64 generation = ++generation_;
  const QString term = text.trimmed();
  // A text under 3 characters after trimming never reaches the backend. For example, " ab " clears
  // the results at once.
  if (term.size() < 3) {
    timer_->stop();
    results_.clear();
    searching_ = false;
    emit changed();
    return;
  }
  searching_ = true;
  // The trimmed term and this keystroke's generation are captured, so the run can tell later
  // whether it is still current.
  timer_->start(kDelay, [this, term, generation] { run(term, generation); });
  emit changed();
}

void CustomerSearch::clearResults() {
  ++generation_;
  timer_->stop();
  text_.clear();
  results_.clear();
  searching_ = false;
  cache_.reset();
  emit changed();
}

void CustomerSearch::dropCachedList() {
  cache_.reset();
}

std::optional<QJsonObject> CustomerSearch::result(const QString &id) const {
  for (const auto &customer : results_) {
    if (customer.value("id").toString() == id) return customer;
  }
  return std::nullopt;
}

QCoro::Task<> CustomerSearch::run(QString term, quint64 generation) {
  // The coroutine can outlive the object while suspended, so every resume checks self before
  // touching members.
  QPointer<CustomerSearch> self(this);
  // The tenant is captured before awaiting, so the fallback loads the list of the tenant that
  // started the search.
  const QString tenantId = tenantId_;
  backend::RpcCall call(
      QStringLiteral("buscar_clientes_tenant"),
      QJsonObject{{"p_tenant_id", tenantId}, {"p_termo", term}, {"p_limite", kLimit}});
  const auto answer = co_await backend_.client.rpc(std::move(call));
  if (!self || !current(generation)) co_return;
  if (answer) {
    QList<QJsonObject> found;
    for (const auto &row : answer->toArray()) {
      if (!row.toObject().value("id").toString().isEmpty())
        found.append(customerFromRow(row.toObject()));
    }
    results_ = found;
  } else {
    std::optional<QJsonArray> list = cache_;
    if (!list) list = co_await fullList(tenantId);
    // The loaded list is cached whenever the tenant is unchanged, even if the text moved on. The
    // next search can then reuse it, and only applying results depends on the generation.
    if (!self || tenantId != tenantId_) co_return;
    // If another run filled the cache meanwhile, that copy is kept.
    if (list && !cache_) cache_ = list;
    if (!current(generation)) co_return;
    // A page that failed ends the search: the previous results stay.
    if (list) results_ = matchCustomers(*list, term, kLimit);
  }
  searching_ = false;
  emit changed();
}

QCoro::Task<std::optional<QJsonArray>> CustomerSearch::fullList(QString tenantId) {
  QPointer<CustomerSearch> self(this);
  QJsonArray all;
  // Pages of kPage rows are requested until a short page arrives. Offsets stop at kLastOffset, so
  // at most 501 pages are asked for, and one failed page discards everything loaded so far.
  for (qint64 offset = 0; offset <= kLastOffset; offset += kPage) {
    backend::RpcCall call(QStringLiteral("get_all_clientes"),
                          QJsonObject{{"p_tenant_id", tenantId}});
    call.range(offset, offset + kPage - 1);
    const auto page = co_await backend_.client.rpc(std::move(call));
    if (!self || !page) co_return std::nullopt;
    const QJsonArray rows = page->toArray();
    for (const auto &row : rows) all.append(row);
    if (rows.size() < kPage) break;
  }
  co_return all;
}

QJsonObject CustomerSearch::snapshot() const {
  QJsonArray list;
  for (const auto &customer : results_) list.append(customerListEntry(customer));
  // vazio is shown only when no search is pending, nothing was found and the text was long enough
  // to be searched.
  const bool nothing = !searching_ && results_.isEmpty() && text_.trimmed().size() >= 3;
  return QJsonObject{{"buscando", searching_},
                     {"resultados", list},
                     {"vazio", nothing ? QJsonValue(kNothingFound) : QJsonValue(QJsonValue::Null)}};
}

}  // namespace velatto::sales
