/*
 * Loads, for a tenant, the calendar of days on sale and, for a selected day, its tickets, lots and
 * prices, and holds the quantities being prepared. setContext resets everything and starts
 * loadTenant, which resolves the principal type and the price horizon, reads the fluctuation
 * tables and then the calendar; selectDay starts loadDay for one day. Each load captures the
 * context_ and dayLoad_ counters and drops its answer when either has moved on or the object is
 * gone, so only the newest request writes state. Each handled answer and each state change emits
 * changed, and snapshot turns the state into the page's JSON.
 */
#include "app/sales/catalogue/ticket_catalogue.h"

#include "app/sales/catalogue/catalogue_snapshot.h"
#include "app/sales/catalogue/price_windows.h"

#include <QPointer>

namespace velatto::sales {

namespace {

using backend::TableQuery;
using platform::ToastKind;

// Days are parsed, sent to the backend and used as keys of days_ as text in this form.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

const QString kCalendarColumns = QStringLiteral(
    "id,data,estoque_disponivel,estoque_total,tipo_ingresso_id,"
    "tipos_ingresso!inner(id,ativo,status,tenant_id,preco_base,preco_exibicao_modo,"
    "preco_exibicao_categoria_id),"
    "lotes_ingresso(id,preco,ativo,categoria_lote_id)");

// The day read adds names, descriptions, times, form settings and lot names to what the calendar
// reads.
const QString kDayColumns = QStringLiteral(
    "id,data,estoque_disponivel,estoque_total,venda_encerra_em,horario_entrada,horario_saida,"
    "tipos_ingresso!inner(id,nome,descricao,imagem_url,tipo,ativo,status,tenant_id,form_config,"
    "cpf_opcional_por_idade,idade_minima_cpf,modo_coleta_participantes,preco_base,"
    "preco_exibicao_modo,preco_exibicao_categoria_id),"
    "lotes_ingresso(id,nome,preco,descricao,ativo,categoria_lote_id)");

// The filters shared by the calendar and day reads: active rows of published types of the tenant,
// and sold-out rows only for operators who may sell over the stock.
void onSaleFilters(TableQuery &query, const QString &tenantId, bool overStock) {
  query.eq(QStringLiteral("ativo"), true)
      .eq(QStringLiteral("tipos_ingresso.tenant_id"), tenantId)
      .eq(QStringLiteral("tipos_ingresso.ativo"), true)
      .eq(QStringLiteral("tipos_ingresso.status"), QStringLiteral("publicado"));
  // Greater than zero, so sold-out availabilities drop out for operators without the override.
  if (!overStock) query.gt(QStringLiteral("estoque_disponivel"), 0);
}

}  // namespace

QString catalogueErrorText(CatalogueError error) {
  switch (error) {
    case CatalogueError::StaleDay:
      return QStringLiteral("Os ingressos desta data mudaram. Confira e tente de novo.");
    case CatalogueError::UnknownTicket:
      return QStringLiteral("Ingresso não encontrado para esta data.");
    case CatalogueError::UnknownLot:
      return QStringLiteral("Lote não encontrado neste ingresso.");
    case CatalogueError::NothingChosen:
      return QStringLiteral("Ajuste a quantidade de cada lote");
    case CatalogueError::NotAvailable:
      return QStringLiteral("Esta data não está disponível para venda.");
  }
  // Reached only for a value outside the enum.
  return {};
}

// month_ starts on the first of the current month: on the 17th, adding 1 - 17 moves back 16 days.
TicketCatalogue::TicketCatalogue(Services services, QObject *parent)
    : QObject(parent),
      services_(services),
      prices_(new FluctuationPrices(services.backend, services.clock, this)),
      month_(services.clock.today().addDays(1 - services.clock.today().day())) {}

TicketCatalogue::~TicketCatalogue() = default;

void TicketCatalogue::setContext(const QString &tenantId, std::optional<bool> stockOverride) {
  // The same tenant with the same override is a no-op, so repeated calls do not reload.
  if (tenantId == tenantId_ && stockOverride == stockOverride_) return;
  tenantId_ = tenantId;
  stockOverride_ = stockOverride;
  // Bumping both counters makes every load still in flight drop its answer.
  const quint64 context = ++context_;
  ++dayLoad_;
  principal_.reset();
  tables_ = {};
  days_.clear();
  // The calendar reads as loading even when nothing will load until both values are known.
  loadingCalendar_ = true;
  const QString day = selectedDay_;
  selectedDay_.clear();
  ticketsDay_.clear();
  tickets_.clear();
  loadingDay_ = false;
  openTicketId_.clear();
  quantities_.clear();
  // daySelected fires only when a day had been selected.
  if (!day.isEmpty()) emit daySelected(QString());
  emit changed();
  // This tests that the override is known, not that it is true, so a known false also loads.
  if (!tenantId_.isEmpty() && stockOverride_) loadTenant(context);
}

QCoro::Task<std::optional<QString>> TicketCatalogue::principalType(QString tenantId) {
  auto query = TableQuery::from(QStringLiteral("tipos_ingresso"));
  query.select(QStringLiteral("id"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("principal"), true)
      .atMostOne();
  // None also when the read fails or finds more than one.
  const auto row = co_await services_.backend.client.maybeOne(query);
  // Both the outer result and the inner row must be present.
  if (!row || !*row) co_return std::nullopt;
  const QString id = (*row)->value("id").toString();
  // An empty id counts as no principal type.
  co_return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QCoro::Task<QDate> TicketCatalogue::horizonEnd(QString tenantId, QDate today) {
  auto query = TableQuery::from(QStringLiteral("disponibilidade_ingresso"));
  // The latest active availability from today on: descending by date, one row.
  query.select(QStringLiteral("data"))
      .eq(QStringLiteral("tenant_id"), tenantId)
      .eq(QStringLiteral("ativo"), true)
      .gte(QStringLiteral("data"), today.toString(kDayFormat))
      .order(QStringLiteral("data"), false)
      .limit(1);
  const auto rows = co_await services_.backend.client.rows(query);
  std::optional<QDate> last;
  if (rows && !rows->isEmpty()) {
    const QDate day =
        QDate::fromString(rows->at(0).toObject().value("data").toString().left(10), kDayFormat);
    if (day.isValid()) last = day;
  }
  co_return fluctuationHorizonEnd(last, today);
}

QCoro::Task<> TicketCatalogue::loadTenant(quint64 context) {
  // QPointer lets the coroutine see that the catalogue was destroyed while it was suspended.
  QPointer<TicketCatalogue> self(this);
  const QString tenant = tenantId_;
  const QDate today = services_.clock.today();
  // The principal lookup and the fluctuation prices run side by side; the calendar needs both.
  auto principal = principalType(tenant);
  auto horizon = horizonEnd(tenant, today);
  const auto principalId = co_await std::move(principal);
  const QDate end = co_await std::move(horizon);
  if (!self || context != context_) co_return;
  auto tables = co_await prices_->forTenant(tenant, today, end);
  if (!self || context != context_) co_return;
  // State is written only after every await has passed the checks, so a dropped load leaves
  // nothing half set.
  principal_ = principalId;
  horizonEnd_ = end;
  tables_ = std::move(tables);
  co_await loadCalendar(context);
}

QCoro::Task<> TicketCatalogue::loadCalendar(quint64 context) {
  QPointer<TicketCatalogue> self(this);
  auto query = TableQuery::from(QStringLiteral("disponibilidade_ingresso"));
  query.select(kCalendarColumns);
  // The override is read when the query is built; a change of it bumps context_, so this answer
  // would be dropped.
  onSaleFilters(query, tenantId_, overStock());
  query.gte(QStringLiteral("data"), services_.clock.today().toString(kDayFormat));
  // With a principal type the calendar lists that type's days only.
  if (principal_) query.eq(QStringLiteral("tipo_ingresso_id"), *principal_);
  query.order(QStringLiteral("id"));
  const auto rows = co_await services_.backend.client.allRows(query);
  if (!self || context != context_) co_return;
  // Loading ends even when the read fails.
  loadingCalendar_ = false;
  if (rows) {
    days_ = calendarDays(*rows, tables_);
  } else {
    // The calendar keeps what it had.
    services_.notifier.toast(ToastKind::Error, kCalendarFailed);
  }
  emit changed();
}

void TicketCatalogue::showMonth(const QDate &anyDayOfMonth) {
  if (!anyDayOfMonth.isValid()) return;
  const QDate first = anyDayOfMonth.addDays(1 - anyDayOfMonth.day());
  // The same month emits nothing.
  if (first == month_) return;
  month_ = first;
  emit changed();
}

std::expected<void, CatalogueError> TicketCatalogue::selectDay(const QString &day) {
  const QDate date = QDate::fromString(day, kDayFormat);
  // A day must parse, not be in the past and be on the loaded calendar; while the calendar is
  // empty after a reset, no day can be selected.
  if (!date.isValid() || date < services_.clock.today() || !days_.contains(day)) {
    return std::unexpected(CatalogueError::NotAvailable);
  }
  // Bumping dayLoad_ makes any earlier day load drop its answer.
  const quint64 load = ++dayLoad_;
  selectedDay_ = day;
  ticketsDay_.clear();
  tickets_.clear();
  openTicketId_.clear();
  quantities_.clear();
  loadingDay_ = true;
  // Moves the calendar to the day's month, which emits changed as well when the month differs.
  showMonth(date);
  emit daySelected(day);
  emit changed();
  // The task is not awaited; its outcome reaches the page through changed.
  loadDay(context_, load, day);
  return {};
}

void TicketCatalogue::clearDay() {
  if (selectedDay_.isEmpty()) return;
  // Bumped so a day load in progress does not fill the list back in.
  ++dayLoad_;
  selectedDay_.clear();
  ticketsDay_.clear();
  tickets_.clear();
  openTicketId_.clear();
  quantities_.clear();
  loadingDay_ = false;
  emit daySelected(QString());
  emit changed();
}

QCoro::Task<> TicketCatalogue::loadDay(quint64 context, quint64 dayLoad, QString day) {
  QPointer<TicketCatalogue> self(this);
  // Captures by reference, so each check sees the counters as they are after the latest await.
  const auto stale = [&] { return !self || context != context_ || dayLoad != dayLoad_; };
  const QString tenant = tenantId_;
  // Fluctuation prices are reread once their two minutes are over.
  auto tables = co_await prices_->forTenant(tenant, services_.clock.today(), horizonEnd_);
  if (stale()) co_return;
  tables_ = std::move(tables);

  auto query = TableQuery::from(QStringLiteral("disponibilidade_ingresso"));
  query.select(kDayColumns).eq(QStringLiteral("data"), day);
  onSaleFilters(query, tenant, overStock());
  const auto rows = co_await services_.backend.client.rows(query);
  if (stale()) co_return;
  if (!rows) {
    // No list rather than another day's.
    loadingDay_ = false;
    services_.notifier.toast(ToastKind::Error, kDayFailed);
    emit changed();
    co_return;
  }

  QHash<QString, QString> images;
  // No rows means no image read.
  if (!rows->isEmpty()) {
    QStringList types;
    for (const auto &row : *rows) {
      const QString type = row.toObject().value("tipos_ingresso").toObject().value("id").toString();
      // Distinct type ids, in row order.
      if (!type.isEmpty() && !types.contains(type)) types << type;
    }
    auto imageQuery = TableQuery::from(QStringLiteral("imagens_ingresso"));
    imageQuery.select(QStringLiteral("tipo_ingresso_id,url"))
        .in(QStringLiteral("tipo_ingresso_id"), types)
        .eq(QStringLiteral("is_principal"), true);
    const auto pictures = co_await services_.backend.client.rows(imageQuery);
    if (stale()) co_return;
    // Without them each type shows its own picture.
    if (pictures) {
      for (const auto &value : *pictures) {
        const auto picture = value.toObject();
        // When a type has more than one principal picture, the last row wins.
        images.insert(picture.value("tipo_ingresso_id").toString(),
                      picture.value("url").toString());
      }
    }
  }
  // ticketsDay_ is set only together with the list, so takeAddition refuses until this day's list
  // is in.
  tickets_ = dayEntries(*rows, images, tables_);
  ticketsDay_ = day;
  loadingDay_ = false;
  openTicketId_.clear();
  quantities_.clear();
  emit changed();
}

// Points into tickets_ and stays valid only until the list is replaced.
const TicketEntry *TicketCatalogue::openTicket() const {
  for (const auto &ticket : tickets_) {
    if (ticket.id == openTicketId_) return &ticket;
  }
  return nullptr;
}

std::expected<void, CatalogueError> TicketCatalogue::toggleTicket(const QString &ticketId) {
  const bool known = std::any_of(tickets_.begin(), tickets_.end(),
                                 [&](const TicketEntry &ticket) { return ticket.id == ticketId; });
  if (!known) return std::unexpected(CatalogueError::UnknownTicket);
  // The same id closes the card and another id switches to it; quantities_ is left as it is.
  openTicketId_ = openTicketId_ == ticketId ? QString() : ticketId;
  emit changed();
  return {};
}

std::expected<void, CatalogueError> TicketCatalogue::changeLot(
    const QString &loteId, const std::function<void(const TicketEntry &)> &change) {
  const TicketEntry *ticket = openTicket();
  // A lot of a closed ticket, or of a ticket other than the open one, is refused.
  if (!ticket || !ticket->lot(loteId)) return std::unexpected(CatalogueError::UnknownLot);
  change(*ticket);
  emit changed();
  return {};
}

std::expected<void, CatalogueError> TicketCatalogue::setLotQuantity(const QString &loteId,
                                                                    int quantity) {
  return changeLot(loteId, [&](const TicketEntry &ticket) {
    // The lambda captures by reference; changeLot runs it before returning.
    quantities_.set(ticket, loteId, quantity, overStock());
  });
}

std::expected<void, CatalogueError> TicketCatalogue::stepLotQuantity(const QString &loteId,
                                                                     int step) {
  return changeLot(loteId, [&](const TicketEntry &ticket) {
    quantities_.step(ticket, loteId, step, overStock());
  });
}

std::expected<TicketAddition, CatalogueError> TicketCatalogue::takeAddition(
    const QString &day, const QString &ticketId) {
  // All three must match: a day whose list is still loading, or a list of an earlier day, is
  // refused.
  if (day.isEmpty() || day != selectedDay_ || day != ticketsDay_) {
    return std::unexpected(CatalogueError::StaleDay);
  }
  const auto it = std::find_if(tickets_.begin(), tickets_.end(),
                               [&](const TicketEntry &ticket) { return ticket.id == ticketId; });
  if (it == tickets_.end()) return std::unexpected(CatalogueError::UnknownTicket);
  // Checked against the ticket named by the page, which need not be the open one.
  if (!quantities_.canAdd(*it, overStock())) return std::unexpected(CatalogueError::NothingChosen);
  TicketAddition addition;
  addition.ingresso = *it;
  // take clears only this ticket's lots; other tickets' quantities stay.
  addition.lotes = quantities_.take(*it);
  emit changed();
  return addition;
}

void TicketCatalogue::invalidatePrices() {
  prices_->invalidate();
}

QJsonObject TicketCatalogue::snapshot() const {
  // active mirrors the condition under which setContext starts loading.
  return catalogueSnapshot(CatalogueView{
      .active = !tenantId_.isEmpty() && stockOverride_.has_value(),
      .today = services_.clock.today(),
      .nowMs = services_.clock.nowMs(),
      .month = month_,
      .days = days_,
      .loadingCalendar = loadingCalendar_,
      .selectedDay = selectedDay_,
      .loadingDay = loadingDay_,
      .listedDay = ticketsDay_,
      .tickets = tickets_,
      .openTicketId = openTicketId_,
      .quantities = quantities_,
      .overStock = overStock(),
  });
}

}  // namespace velatto::sales
