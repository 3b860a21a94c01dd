/*
 * Loads the tenant's active promotions and coupons for listing, and decides whether a day falls in
 * a promotion's window or a coupon is valid at an instant. reload bumps generation_, raises both
 * loading flags and starts both loads. After its await, each load ignores its result if the object
 * is gone or generation_ changed through reload or clear. Otherwise it clears its own flag,
 * replaces its list on success, keeps the old list on failure and emits changed.
 */
#include "app/sales/promotions/discount_offers.h"

#include <QPointer>
#include <QTimeZone>

namespace velatto::sales {

namespace {

using backend::TableQuery;

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Keeps the first ten characters (the day) of a string; any non-string gives an empty day.
QString day(const QJsonValue &value) {
  return value.isString() ? value.toString().left(10) : QString();
}

// Reads the prefix's _modo, _inicio, _fim and _datas columns; for example, "venda" reads
// venda_modo and the rest. Non-string date entries are skipped.
SaleWindow window(const QJsonObject &row, const char *prefix) {
  const QString p = QString::fromLatin1(prefix);
  SaleWindow result;
  result.modo = row.value(p + QStringLiteral("_modo")).toString();
  result.inicio = day(row.value(p + QStringLiteral("_inicio")));
  result.fim = day(row.value(p + QStringLiteral("_fim")));
  for (const auto &entry : row.value(p + QStringLiteral("_datas")).toArray()) {
    if (entry.isString()) result.datas.append(entry.toString().left(10));
  }
  return result;
}

// Midnight in the local time zone, as milliseconds since the epoch.
qint64 localMidnight(const QDate &date) {
  return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
}

// The instant a bound stands for; an end that is a bare day (or a midnight) runs to the end of
// that local day.
std::optional<qint64> bound(const QString &text, bool end) {
  if (text.isEmpty()) return std::nullopt;
  // A ten-character text is a day. As a start it stands for that day's local midnight; as an end
  // it stands for the next day's midnight, so the end day is included.
  if (text.size() == 10) {
    const QDate date = QDate::fromString(text, kDayFormat);
    if (!date.isValid()) return std::nullopt;
    return localMidnight(end ? date.addDays(1) : date);
  }
  // Tried with milliseconds first, then without; text that fits neither counts as no bound.
  QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!instant.isValid()) instant = QDateTime::fromString(text, Qt::ISODate);
  if (!instant.isValid()) return std::nullopt;
  if (end) {
    const QDateTime utc = instant.toUTC();
    const QDateTime local = instant.toLocalTime();
    // An end at local midnight, or failing that at UTC midnight, moves to the local midnight after
    // that date. Any other instant is used as it is.
    if (local.time() == QTime(0, 0)) return localMidnight(local.date().addDays(1));
    if (utc.time() == QTime(0, 0)) return localMidnight(utc.date().addDays(1));
  }
  return instant.toMSecsSinceEpoch();
}

}  // namespace

// "especificas" admits only listed days, and an empty list admits none. Otherwise yyyy-MM-dd
// strings compare in date order, and an empty bound is open.
bool SaleWindow::admits(const QString &day) const {
  if (modo == u"especificas") return !datas.isEmpty() && datas.contains(day);
  return (inicio.isEmpty() || day >= inicio) && (fim.isEmpty() || day <= fim);
}

// The start is inclusive and the end exclusive. A missing or unparsable bound leaves that side
// open.
bool couponValidAt(const OfferedCoupon &coupon, qint64 nowMs) {
  const auto start = bound(coupon.validadeInicio, false);
  const auto end = bound(coupon.validadeFim, true);
  return (!start || *start <= nowMs) && (!end || nowMs < *end);
}

DiscountOffers::DiscountOffers(SalesBackend backend, platform::Clock &clock, QObject *parent)
    : QObject(parent), backend_(backend), clock_(clock) {}

void DiscountOffers::clear() {
  // Loads still in flight see the new generation and drop their results.
  ++generation_;
  loadingPromotions_ = loadingCoupons_ = false;
  promotions_.clear();
  coupons_.clear();
  emit changed();
}

void DiscountOffers::reload(const QString &tenantId) {
  // An empty tenant is ignored and leaves the lists and flags as they are.
  if (tenantId.isEmpty()) return;
  const quint64 generation = ++generation_;
  loadingPromotions_ = loadingCoupons_ = true;
  emit changed();
  loadPromotions(tenantId, generation);
  loadCoupons(tenantId, generation);
}

QCoro::Task<> DiscountOffers::loadPromotions(QString tenantId, quint64 generation) {
  const QPointer<DiscountOffers> self(this);
  auto query = TableQuery::from(QStringLiteral("promocoes"));
  query
      .select(QStringLiteral(
          "id,nome,descricao,ativo,tipo_id,prioridade,venda_modo,venda_inicio,venda_fim,"
          "venda_datas,produto_modo,produto_inicio,produto_fim,produto_datas,promocao_tipo(nome)"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("prioridade"));
  const auto rows = co_await backend_.client.rows(std::move(query));
  if (!self || generation != generation_) co_return;
  loadingPromotions_ = false;
  // A failed read keeps the previous list, although the loading flag is already cleared.
  if (rows) {
    promotions_.clear();
    for (const auto &value : *rows) {
      const QJsonObject row = value.toObject();
      OfferedPromotion promotion;
      promotion.id = row.value("id").toString();
      promotion.nome = row.value("nome").toString();
      promotion.tipoNome = row.value("promocao_tipo").toObject().value("nome").toString();
      // A missing or non-numeric priority reads as 0.
      promotion.prioridade = row.value("prioridade").toDouble();
      promotion.venda = window(row, "venda");
      promotion.uso = window(row, "produto");
      promotions_.append(promotion);
    }
  }
  emit changed();
}

QCoro::Task<> DiscountOffers::loadCoupons(QString tenantId, quint64 generation) {
  const QPointer<DiscountOffers> self(this);
  auto query = TableQuery::from(QStringLiteral("cupons"));
  query
      .select(QStringLiteral(
          "id,codigo,nome,tipo_desconto,valor,validade_inicio,validade_fim,ativo,promocao_id"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true)
      .order(QStringLiteral("codigo"));
  const auto rows = co_await backend_.client.rows(std::move(query));
  if (!self || generation != generation_) co_return;
  loadingCoupons_ = false;
  if (rows) {
    coupons_.clear();
    for (const auto &value : *rows) {
      const QJsonObject row = value.toObject();
      OfferedCoupon coupon;
      coupon.id = row.value("id").toString();
      coupon.codigo = row.value("codigo").toString();
      // nome is set only when the column is a string; likewise promocaoId below.
      if (row.value("nome").isString()) coupon.nome = row.value("nome").toString();
      coupon.tipoDesconto = row.value("tipo_desconto").toString();
      coupon.valor = row.value("valor").toDouble();
      coupon.validadeInicio = row.value("validade_inicio").toString();
      coupon.validadeFim = row.value("validade_fim").toString();
      if (row.value("promocao_id").isString())
        coupon.promocaoId = row.value("promocao_id").toString();
      coupons_.append(coupon);
    }
  }
  emit changed();
}

}  // namespace velatto::sales
