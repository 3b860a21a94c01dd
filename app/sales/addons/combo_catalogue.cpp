/*
 * Keeps the combo list of one tenant and day. setContext bumps a generation and starts an
 * asynchronous load. The load reads the combos and fluctuation prices, then the day's ticket
 * availability for their ticket types. Its results are dropped if the generation moved on or the
 * object was destroyed in the meantime. After a load, a timer wakes at the next combo cutoff or
 * sales closing and emits changed, so views ask sellableNow again.
 */
#include "app/sales/addons/combo_catalogue.h"

#include "app/sales/addons/combo_sale_rules.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace velatto::sales {

namespace {

using backend::TableQuery;

}  // namespace

ComboCatalogue::ComboCatalogue(Services services, QObject *parent)
    : QObject(parent), services_(services), cutoffTimer_(services.clock.makeTimer()) {}

ComboCatalogue::~ComboCatalogue() = default;

void ComboCatalogue::setContext(const QString &tenantId, const QString &day) {
  // An unchanged context does nothing, so repeated calls do not restart a load.
  if (tenantId == tenantId_ && day == day_) return;
  tenantId_ = tenantId;
  day_ = day;
  const quint64 generation = ++generation_;
  listings_.clear();
  listedDay_.clear();
  cutoffTimer_->stop();
  // changed is emitted with the lists already cleared, so views drop the previous day's combos
  // before the load ends.
  loading_ = !tenantId.isEmpty() && !day.isEmpty();
  emit changed();
  if (loading_) load(generation, tenantId, day);
}

const ComboListing *ComboCatalogue::listing(const QString &comboId) const {
  for (const auto &candidate : listings_) {
    if (candidate.combo.id == comboId) return &candidate;
  }
  return nullptr;
}

bool ComboCatalogue::sellableNow(const ComboListing &listing) const {
  // A combo is not sold past the closing of its tickets' sales for the day either.
  if (listing.vendaEncerraMs && services_.clock.nowMs() >= *listing.vendaEncerraMs) return false;
  return comboSellable(listing.combo, listedDay_, services_.clock.nowLocal());
}

QCoro::Task<> ComboCatalogue::load(quint64 generation, QString tenantId, QString day) {
  QPointer<ComboCatalogue> self(this);
  // stale is checked after each co_await. A newer setContext, or the catalogue's destruction,
  // makes the rest of the coroutine stop without touching any state.
  const auto stale = [&] { return !self || generation != generation_; };
  const QDate today = services_.clock.today();
  const QDate date = QDate::fromString(day, Qt::ISODate);
  // The day's fluctuation prices are fetched beside the combos (cached with the catalogue's).
  auto prices =
      services_.prices.forTenant(tenantId, today, std::max(today.addDays(kPriceDays), date));

  auto combosQuery = TableQuery::from(QStringLiteral("combos"));
  combosQuery.select(kComboColumns)
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true)
      .eq(QStringLiteral("requer_data"), true)
      .order(QStringLiteral("id"));
  const auto rows = co_await services_.backend.client.rows(combosQuery);
  const auto tables = co_await std::move(prices);
  if (stale()) co_return;

  QList<ComboRecord> combos;
  QStringList types;
  if (rows) {
    for (const auto &value : *rows) {
      auto combo = comboRecordFromRow(value.toObject());
      if (!combo) continue;
      for (const auto &item : combo->itens) {
        if (item.isTicket() && item.tipoIngressoId && !types.contains(*item.tipoIngressoId))
          types << *item.tipoIngressoId;
      }
      combos.append(std::move(*combo));
    }
  }

  QJsonArray availability;
  // read stays true only if the combos read succeeded and, when there are ticket types, the stock
  // read did too; with no ticket types the stock query is skipped.
  bool read = rows.has_value();
  if (!types.isEmpty()) {
    auto stockQuery = TableQuery::from(QStringLiteral("disponibilidade_ingresso"));
    stockQuery.select(QStringLiteral("id,tipo_ingresso_id,estoque_disponivel,venda_encerra_em"))
        .in(QStringLiteral("tipo_ingresso_id"), types)
        .eq(QStringLiteral("data"), day)
        .eq(QStringLiteral("ativo"), true)
        .gt(QStringLiteral("estoque_disponivel"), 0);
    const auto stock = co_await services_.backend.client.rows(stockQuery);
    if (stale()) co_return;
    read = read && stock.has_value();
    if (stock) availability = *stock;
  }

  loading_ = false;
  // A failed read lists nothing rather than combos whose stock is unknown.
  listings_ = read ? comboListings(combos, availability, tables, day) : QList<ComboListing>();
  listedDay_ = day;
  scheduleNextCutoff();
  emit changed();
}

void ComboCatalogue::scheduleNextCutoff() {
  const QDateTime now = services_.clock.nowLocal();
  std::optional<QDateTime> next;
  const auto consider = [&](const std::optional<QDateTime> &instant) {
    // Only instants after now are considered, and the earliest one wins.
    if (instant && *instant > now && (!next || *instant < *next)) next = instant;
  };
  for (const auto &listing : listings_) {
    consider(comboCutoff(listing.combo, listedDay_));
    if (listing.vendaEncerraMs)
      consider(QDateTime::fromMSecsSinceEpoch(*listing.vendaEncerraMs).toLocalTime());
  }
  if (!next) return;
  const auto delay = std::chrono::milliseconds(now.msecsTo(*next));
  // Each firing emits changed and arms the timer for the following instant, so cutoffs are
  // announced one at a time until none is left.
  cutoffTimer_->start(delay, [this] {
    emit changed();
    scheduleNextCutoff();
  });
}

}  // namespace velatto::sales
