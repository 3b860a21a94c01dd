/*
 * Keeps the room and camping sale forms in step with the sale screen's lodging draft, turns
 * confirmed choices into lodging items on that draft, and renders the forms as one JSON snapshot.
 * The screen and both catalogues signal changes into follow(), which resets the form state when
 * the modality changes, gives each catalogue the tenant once and passes the draft's stay to the
 * room catalogue. The setters check the modality or an open panel, store what was typed and emit
 * changed. confirmRoom and addCamping run their checks in order, toast the first failure and add
 * the item through the screen. snapshot combines stayJson, cartJson and either roomsJson with
 * panelJson or campingJson, all read from the same state: mode_, panel_, chosenPlans_ and the two
 * search occupancies.
 */
#include "app/lodging/stay_forms.h"

#include "app/sales/common/money.h"
#include "app/sales/common/person_name.h"
#include "app/sales/customer/customer_record.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace velatto::lodging {

using platform::ToastKind;
using sales::money::roundToCents;

namespace {

// Ceiling for adults in any typed occupancy; the lower bound comes from the caller.
constexpr int kMaxPersons = 99;
constexpr int kMaxChildren = 20;
constexpr int kMaxAge = 17;
// A price difference counts as a discount only above half a cent, so rounding noise never shows a
// struck-through price or a PIX line.
constexpr double kVisibleDiscount = 0.005;
// Units left are announced on a room card only from 1 through this count.
constexpr int kFewUnits = 3;

// A number as the forms write it: no trailing zeros, a decimal comma.
QString plainNumber(double value) {
  // The dot that formatPlainNumber writes becomes a decimal comma, e.g. a value it writes as
  // "12.5" becomes "12,5".
  return sales::money::formatPlainNumber(value).replace(u'.', u',');
}

QString digitsOnly(const QString &text) {
  // Keeps each character QChar::isDigit accepts, so "123.456.789-09" becomes "12345678909".
  QString digits;
  for (const QChar c : text) {
    if (c.isDigit()) digits.append(c);
  }
  return digits;
}

QJsonValue textOrNull(const QString &text) {
  // Blank or whitespace-only text becomes JSON null rather than an empty string.
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QString customerFullName(const QJsonObject &customer) {
  const QString nome = sales::customerField(customer, QStringLiteral("nome")).trimmed();
  const QString sobrenome = sales::customerField(customer, QStringLiteral("sobrenome")).trimmed();
  // Just the first name when there is no surname.
  return sobrenome.isEmpty() ? nome : nome + u' ' + sobrenome;
}

QString acomodacaoIdOf(const sales::LodgingItem &item) {
  // An item without `acomodacaoId` yields an empty id.
  return item.outros.value(QLatin1StringView("acomodacaoId")).toString();
}

QString nightsWord(int nights) {
  // Only exactly 1 takes the singular; 0 reads "noites".
  return nights == 1 ? QStringLiteral("noite") : QStringLiteral("noites");
}

QJsonArray agesJson(const QList<int> &ages) {
  QJsonArray array;
  for (const int age : ages) array.append(age);
  return array;
}

QJsonObject occupancyJson(const Occupancy &occupancy) {
  return QJsonObject{{"adultos", occupancy.adultos},
                     {"criancas", occupancy.criancas},
                     {"idades", agesJson(occupancy.idadesCriancas)}};
}

// The price block of a room: card price with tax, the price before the promotion when it lowered
// it visibly, the PIX price when the plan discounts PIX.
QJsonObject priceJson(const StayPrice &price) {
  // The promotion is shown only when the pre-promotion card price exceeds the current one by more
  // than half a cent; 200.00 against 199.996 is not a promotion.
  const bool promo = price.valorComImpostoSemPromo - price.valorComImposto > kVisibleDiscount;
  QJsonObject json{{"cartao", roundToCents(price.valorComImposto)}, {"promo", promo}};
  json.insert("cartaoSemPromo", promo ? QJsonValue(roundToCents(price.valorComImpostoSemPromo))
                                      : QJsonValue(QJsonValue::Null));
  // PIX keys carry prices only when the plan's PIX discount is above 0; a 5 percent discount is
  // labelled "PIX (-5%)".
  if (price.descontoPix > 0) {
    json.insert("pix", roundToCents(price.valorComImpostoPix));
    json.insert("pixSemPromo", promo ? QJsonValue(roundToCents(price.valorComImpostoPixSemPromo))
                                     : QJsonValue(QJsonValue::Null));
    json.insert("pixRotulo", QStringLiteral("PIX (-%1%)").arg(plainNumber(price.descontoPix)));
  } else {
    json.insert("pix", QJsonValue::Null);
  }
  return json;
}

bool priced(const std::optional<StayPrice> &price) {
  // A price rounding to 0 cents counts as no tariff, so such a room is neither priced on its card
  // nor sold.
  return price && roundToCents(price->valorComImposto) > 0;
}

QString capacityText(const AccommodationType &type) {
  // E.g. capacity 4, bed "Casal", 25 m² gives "Até 4 pessoas · Casal · 25m²"; a blank bed or
  // absent size is left out.
  QString text = QStringLiteral("Até %1 pessoas").arg(type.capacidadeTotal());
  if (!type.tipoCama.trimmed().isEmpty()) text += QStringLiteral(" · ") + type.tipoCama.trimmed();
  if (type.tamanhoM2) text += QStringLiteral(" · %1m²").arg(plainNumber(*type.tamanhoM2));
  return text;
}

QString campingBaseText(const QString &base) {
  // Any other base, including an empty one, reads as per person.
  if (base == kPorVaga) return QStringLiteral("por vaga");
  if (base == kPorPacote) return QStringLiteral("pacote");
  return QStringLiteral("por pessoa");
}

}  // namespace

QString formErrorText(FormError error) {
  switch (error) {
    case FormError::NotFound:
      return QStringLiteral("Item não encontrado.");
    case FormError::Locked:
      // The room lock note serves every Locked error.
      return StayForms::kRoomLockNote;
    case FormError::WrongMode:
      return QStringLiteral("Escolha o tipo de venda antes.");
    case FormError::Unavailable:
      return QStringLiteral("Um pedido de camping comporta uma reserva.");
    case FormError::Busy:
      return QStringLiteral("Aguarde a finalização da venda em andamento.");
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// Clamps adults to minAdults…99 and children to 0…20, then makes exactly one age per child: ages
// missing are 0, extras are dropped, each age is clamped to 0…17. E.g. 0 adults with minAdults 1,
// 2 children, ages {5} gives 1 adult, ages {5, 0}.
Occupancy occupancyOf(const TypedOccupancy &typed, int minAdults) {
  Occupancy occupancy;
  occupancy.adultos = std::clamp(typed.adultos, minAdults, kMaxPersons);
  occupancy.criancas = std::clamp(typed.criancas, 0, kMaxChildren);
  for (int i = 0; i < occupancy.criancas; ++i)
    occupancy.idadesCriancas.append(
        i < typed.idades.size() ? std::clamp(typed.idades.at(i), 0, kMaxAge) : 0);
  return occupancy;
}

QMap<QString, QString> guestFromCustomer(const QJsonObject &customer) {
  QMap<QString, QString> guest;
  // No customer leaves every guest field empty.
  if (customer.isEmpty()) return guest;
  const auto field = [&customer](const QString &key) {
    return sales::customerField(customer, key).trimmed();
  };
  guest.insert(QStringLiteral("nome"), customerFullName(customer));
  // The CPF keeps at most its first 11 digits.
  guest.insert(QStringLiteral("cpf"), digitsOnly(field(QStringLiteral("cpf"))).left(11));
  guest.insert(QStringLiteral("email"), customer.value(QLatin1StringView("email")).toString());
  QString phone = field(QStringLiteral("telefone"));
  // The phone prefers `telefone` and falls back to `whatsapp`, the reverse of the camping guest.
  if (phone.isEmpty()) phone = field(QStringLiteral("whatsapp"));
  guest.insert(QStringLiteral("telefone"), phone);
  guest.insert(QStringLiteral("data_nascimento"), field(QStringLiteral("data_nascimento")));
  for (const char *key : {"cep", "rua", "numero", "complemento", "bairro", "cidade", "estado"})
    guest.insert(QLatin1String(key), field(QLatin1String(key)));
  return guest;
}

// Writes every key of kGuestFields and no other, with a missing or blank value as null and the CPF
// reduced to digits.
QJsonObject guestJson(const QMap<QString, QString> &fields) {
  QJsonObject guest;
  for (const QString &key : kGuestFields) {
    QString value = fields.value(key);
    if (key == u"cpf") value = digitsOnly(value);
    guest.insert(key, textOrNull(value));
  }
  return guest;
}

StayForms::StayForms(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)) {
  connect(&services_.screen, &sales::SaleScreen::changed, this, &StayForms::follow);
  connect(&services_.rooms, &LodgingCatalogue::changed, this, &StayForms::follow);
  connect(&services_.camping, &CampingCatalogue::changed, this, &StayForms::follow);
  // Runs once so the forms start from the draft as it already is.
  follow();
}

// Keeps the forms in step with the sale: a new modality starts them over, the catalogue of the
// modality shown is loaded for the tenant once and priced for the draft's stay.
void StayForms::follow() {
  // Empty when the draft is not a lodging sale.
  const QString mode = roomMode() ? kHospedagem : campingMode() ? kCamping : QString();
  // Leaving or changing the modality closes the panel, forgets plan choices and resets both
  // searches to 2 adults and no children.
  if (mode != mode_) {
    mode_ = mode;
    panel_.reset();
    chosenPlans_.clear();
    search_ = Occupancy{2, 0, {}};
    campingSearch_ = Occupancy{2, 0, {}};
  }
  const QString tenant = services_.screen.tenantId();
  // Only the room catalogue is given the stay; camping prices are asked per area with the stay
  // each time.
  if (!tenant.isEmpty() && mode == kHospedagem) {
    // Asked once per tenant: a failed load stays failed rather than being asked again and again.
    if (tenant != roomsTenant_) {
      roomsTenant_ = tenant;
      services_.rooms.setTenant(tenant);
    }
    services_.rooms.setStay(stay());
  }
  if (!tenant.isEmpty() && mode == kCamping && tenant != campingTenant_) {
    campingTenant_ = tenant;
    services_.camping.setTenant(tenant);
  }
  // Emitted on each follow, whether or not anything here changed.
  emit changed();
}

bool StayForms::roomMode() const {
  const auto &draft = services_.screen.draft();
  return draft.isLodging() && draft.hospedagem.modalidade == sales::LodgingMode::Hospedagem;
}

bool StayForms::campingMode() const {
  const auto &draft = services_.screen.draft();
  return draft.isLodging() && draft.hospedagem.modalidade == sales::LodgingMode::Camping;
}

Stay StayForms::stay() const {
  const auto &lodging = services_.screen.draft().hospedagem;
  // An absent date becomes an empty text, which stayOf reads as an invalid day, so the stay is
  // invalid until both dates exist.
  return stayOf(lodging.checkin.value_or(QString()), lodging.checkout.value_or(QString()));
}

const QList<sales::LodgingItem> &StayForms::items() const {
  return services_.screen.draft().hospedagem.itens;
}

std::optional<QString> StayForms::openRoom() const {
  if (!panel_) return std::nullopt;
  return panel_->typeId;
}

// Returns the chosen plan while the type still offers it for the stay, else the type's first plan,
// else null; a choice that drops out after a date change falls back to the first plan.
const RatePlan *StayForms::planFor(const QString &typeId) const {
  const auto plans = plansOfType(services_.rooms.data(), typeId, stay());
  const QString chosen = chosenPlans_.value(typeId);
  for (const RatePlan *plan : plans) {
    if (plan->id == chosen) return plan;
  }
  return plans.isEmpty() ? nullptr : plans.first();
}

quint32 StayForms::random() const {
  // services_.random when one is provided, else Qt's global generator.
  return services_.random ? services_.random() : QRandomGenerator::global()->generate();
}

// The id is "hosp-", the clock's milliseconds, "-" and six characters drawn from 0-9 and a-z.
QString StayForms::newRoomId() const {
  static const QString digits = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
  QString suffix;
  for (int i = 0; i < 6; ++i) suffix.append(digits.at(int(random() % 36)));
  return QStringLiteral("hosp-%1-%2").arg(services_.clock.nowMs()).arg(suffix);
}

QString StayForms::newCampingId() const {
  // The suffix is a number from 0 to 999999, not zero-padded.
  return QStringLiteral("camping-%1-%2").arg(services_.clock.nowMs()).arg(random() % 1000000);
}

void StayForms::refuse(const QString &text) {
  // Callers return false right after, leaving the form as it was.
  services_.notifier.toast(ToastKind::Error, text);
}

// ---- both forms

StayForms::Result StayForms::setStay(const std::optional<QString> &checkin,
                                     const std::optional<QString> &checkout) {
  // Checked in this order: the modality, then the lock (dates are fixed once the cart holds any
  // line), then a sale being finalized.
  if (!roomMode() && !campingMode()) return std::unexpected(FormError::WrongMode);
  if (!items().isEmpty()) return std::unexpected(FormError::Locked);
  if (services_.screen.finalizing()) return std::unexpected(FormError::Busy);
  services_.screen.setLodgingPeriod(checkin, checkout);
  return {};
}

StayForms::Result StayForms::removeItem(const QString &itemId) {
  const auto removed = services_.screen.removeLodgingItem(itemId);
  if (!removed) {
    // Any refusal other than Busy is reported as NotFound.
    return std::unexpected(removed.error() == sales::EditError::Busy ? FormError::Busy
                                                                     : FormError::NotFound);
  }
  return {};
}

// ---- room form

StayForms::Result StayForms::setSearchOccupancy(const TypedOccupancy &occupancy) {
  if (!roomMode()) return std::unexpected(FormError::WrongMode);
  // The search always asks for at least 1 adult.
  search_ = occupancyOf(occupancy, 1);
  emit changed();
  return {};
}

// Accepts only a plan the type offers for the current stay; the choice is kept per type across
// panel closes until the modality changes.
StayForms::Result StayForms::choosePlan(const QString &typeId, const QString &planId) {
  if (!roomMode()) return std::unexpected(FormError::WrongMode);
  const auto plans = plansOfType(services_.rooms.data(), typeId, stay());
  if (std::ranges::none_of(plans, [&planId](const RatePlan *plan) { return plan->id == planId; }))
    return std::unexpected(FormError::NotFound);
  chosenPlans_.insert(typeId, planId);
  emit changed();
  return {};
}

StayForms::Result StayForms::toggleRoom(const QString &typeId) {
  if (!roomMode()) return std::unexpected(FormError::WrongMode);
  // The open type toggles closed; another type replaces the panel, so at most one room panel is
  // open.
  if (panel_ && panel_->typeId == typeId) {
    closeRoom();
    return {};
  }
  if (services_.rooms.data().type(typeId) == nullptr) return std::unexpected(FormError::NotFound);
  Panel panel;
  panel.typeId = typeId;
  panel.occupancy = search_;
  // The guest starts from the draft's customer and the occupancy from the search.
  panel.hospede = guestFromCustomer(services_.screen.draft().cliente.value_or(QJsonObject()));
  if (!chosenPlans_.contains(typeId)) {
    // Pins the default plan so the card and panel keep showing it even if the order of offered
    // plans changes.
    if (const RatePlan *plan = planFor(typeId)) chosenPlans_.insert(typeId, plan->id);
  }
  panel_ = std::move(panel);
  emit changed();
  return {};
}

void StayForms::closeRoom() {
  // Nothing to close means no signal.
  if (!panel_) return;
  panel_.reset();
  emit changed();
}

StayForms::Result StayForms::setRoomOccupancy(const TypedOccupancy &occupancy) {
  // Minimum 0 adults here, so an empty room can be typed and is refused only at confirmation.
  if (!panel_) return std::unexpected(FormError::NotFound);
  // Out-of-range counts stay as typed: "Confirmar reserva" names the limit they break.
  panel_->occupancy = occupancyOf(occupancy, 0);
  emit changed();
  return {};
}

// Merges the given keys into the guest, leaving other keys as they were; " sp " as estado becomes
// "SP", a CPF keeps at most 11 digits.
StayForms::Result StayForms::setGuest(const QMap<QString, QString> &fields) {
  if (!panel_) return std::unexpected(FormError::NotFound);
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    QString value = it.value();
    if (it.key() == u"cpf") value = digitsOnly(value).left(11);
    if (it.key() == u"estado") value = value.trimmed().toUpper().left(2);
    panel_->hospede.insert(it.key(), value);
  }
  emit changed();
  return {};
}

StayForms::Result StayForms::setObservations(const QString &text) {
  if (!panel_) return std::unexpected(FormError::NotFound);
  // Stored as typed; blank text becomes null only in the confirmed item.
  panel_->observacoes = text;
  emit changed();
  return {};
}

// Runs its checks in order (period, plan, guest name, adults, per-kind limits, total capacity,
// tariff, availability), toasts the first failure and returns false with the panel still open for
// correction.
bool StayForms::confirmRoom() {
  if (!panel_ || !roomMode()) return false;
  const LodgingData &data = services_.rooms.data();
  const Stay period = stay();
  const AccommodationType *type = data.type(panel_->typeId);
  const Occupancy &occupancy = panel_->occupancy;
  if (!period.valid()) {
    refuse(QStringLiteral("Selecione um período válido (check-in e check-out)."));
    return false;
  }
  const RatePlan *plan = type ? planFor(type->id) : nullptr;
  if (type == nullptr || plan == nullptr) {
    refuse(QStringLiteral("Selecione um plano tarifário."));
    return false;
  }
  if (panel_->hospede.value(QStringLiteral("nome")).trimmed().isEmpty()) {
    refuse(QStringLiteral("Informe o nome do hóspede."));
    return false;
  }
  if (occupancy.adultos < 1) {
    refuse(QStringLiteral("Informe ao menos 1 adulto."));
    return false;
  }
  if (occupancy.adultos > type->maxAdultos) {
    refuse(QStringLiteral("Máximo de %1 adulto(s) nesta acomodação.").arg(type->maxAdultos));
    return false;
  }
  if (occupancy.criancas > type->maxCriancas) {
    refuse(QStringLiteral("Máximo de %1 criança(s) nesta acomodação.").arg(type->maxCriancas));
    return false;
  }
  // The total is checked apart from the per-kind limits: with 3 adults, 2 children and a total of
  // 4 allowed, 3 + 2 passes both per-kind checks but is refused here.
  if (occupancy.adultos + occupancy.criancas > type->capacidadeTotal()) {
    refuse(QStringLiteral("Ocupação total máxima desta acomodação: %1 pessoa(s).")
               .arg(type->capacidadeTotal()));
    return false;
  }
  const auto price = services_.rooms.price(type->id, plan->id, occupancy);
  if (!priced(price)) {
    refuse(QStringLiteral("Não há tarifa configurada para este período/ocupação."));
    return false;
  }
  // Units left over the stay (unknown while their read is pending or failed), the type's sale
  // window, and the lines of this type already in the cart.
  const UnitsLeft units = unitsLeft(*type, period, services_.rooms.figures());
  // Each cart line of this type takes one unit: with 2 units left and 2 lines already in the cart,
  // a third is refused.
  const auto inCart = std::ranges::count_if(
      items(), [type](const sales::LodgingItem &item) { return acomodacaoIdOf(item) == type->id; });
  // Unknown units also refuse, as does a stay outside the type's sale window.
  if (units.availability != Availability::Available || !inSaleWindow(data, *type, period) ||
      inCart >= units.unidades) {
    refuse(QStringLiteral("Sem disponibilidade no período selecionado."));
    return false;
  }

  sales::LodgingItem item = reservationItemOf(newRoomId(), *type, *plan, occupancy, *price);
  item.outros.insert("hospede", guestJson(panel_->hospede));
  item.outros.insert("observacoes", textOrNull(panel_->observacoes));
  // The name is copied before the add changes the draft, so the toast does not depend on what the
  // add sets off.
  const QString name = type->nome;
  // A refused add returns false with no toast here and the panel kept.
  if (!services_.screen.addLodgingItem(item)) return false;
  // The panel closes only once the item is in the cart.
  panel_.reset();
  services_.notifier.toast(ToastKind::Success, QStringLiteral("Reserva adicionada: ") + name);
  emit changed();
  return true;
}

// ---- camping form

StayForms::Result StayForms::setCampingOccupancy(const TypedOccupancy &occupancy) {
  if (!campingMode()) return std::unexpected(FormError::WrongMode);
  // At least 1 adult, as in the room search.
  campingSearch_ = occupancyOf(occupancy, 1);
  emit changed();
  return {};
}

// Errors cover the wrong modality, an unknown area and a cart already holding an item; false means
// a refusal was toasted; true means the item was added. The area is checked first, so an unknown
// area reports NotFound even when the cart is full.
std::expected<bool, FormError> StayForms::addCamping(const QString &areaId) {
  if (!campingMode()) return std::unexpected(FormError::WrongMode);
  const CampingData &data = services_.camping.data();
  if (data.area(areaId) == nullptr) return std::unexpected(FormError::NotFound);
  if (!items().isEmpty()) return std::unexpected(FormError::Unavailable);
  const auto &customer = services_.screen.draft().cliente;
  if (!customer) {
    refuse(QStringLiteral("Selecione o cliente primeiro"));
    return false;
  }
  const Stay period = stay();
  const int adultos = campingSearch_.adultos;
  const QList<int> &ages = campingSearch_.idadesCriancas;
  // Stay and occupancy checks are left to the catalogue, whose refusal becomes the toast.
  auto item = services_.camping.reservationItem(newCampingId(), areaId, period, adultos, ages);
  if (!item) {
    refuse(campingRefusalText(item.error()));
    return false;
  }
  QJsonObject guest;
  const auto field = [&customer](const QString &key) {
    return sales::customerField(*customer, key).trimmed();
  };
  const QString email = customer->value(QLatin1StringView("email")).toString().trimmed();
  const QString name = customerFullName(*customer);
  // The phone prefers `whatsapp` and falls back to `telefone`.
  QString phone = field(QStringLiteral("whatsapp"));
  if (phone.isEmpty()) phone = field(QStringLiteral("telefone"));
  // With no name the e-mail stands in as the guest's name.
  guest.insert("nome", textOrNull(name.isEmpty() ? email : name));
  guest.insert("cpf", textOrNull(digitsOnly(field(QStringLiteral("cpf")))));
  guest.insert("email", textOrNull(email));
  guest.insert("telefone", textOrNull(phone));
  guest.insert("data_nascimento", textOrNull(field(QStringLiteral("data_nascimento"))));
  item->outros.insert("hospede", guest);
  // Camping items always carry a 0 percent PIX discount.
  item->outros.insert("descontoPixPercentual", 0);
  if (!services_.screen.addLodgingItem(*item)) return false;
  return true;
}

// ---- snapshot

QJsonObject StayForms::snapshot() const {
  // Without a modality the snapshot holds only a null `modalidade`.
  if (mode_.isEmpty()) return QJsonObject{{"modalidade", QJsonValue::Null}};
  QJsonObject json{{"modalidade", mode_}, {"periodo", stayJson()}, {"carrinho", cartJson()}};
  if (mode_ == kHospedagem) {
    json.insert("hospedagem", roomsJson());
  } else {
    json.insert("camping", campingJson());
  }
  return json;
}

QJsonObject StayForms::stayJson() const {
  const auto &lodging = services_.screen.draft().hospedagem;
  const Stay period = stay();
  const bool locked = !items().isEmpty();
  const int nights = period.nights();
  // Dates are given as stored, null when absent, even when unreadable.
  QJsonObject json{{"checkin", lodging.checkin ? QJsonValue(*lodging.checkin) : QJsonValue()},
                   {"checkout", lodging.checkout ? QJsonValue(*lodging.checkout) : QJsonValue()},
                   {"valido", period.valid()},
                   {"noites", nights},
                   {"bloqueado", locked}};
  // Empty while the stay is invalid; camping writes "3 noite(s)", rooms "3 noites" or "1 noite".
  json.insert("noitesTexto", !period.valid() ? QString()
                             : mode_ == kCamping
                                 ? QStringLiteral("%1 noite(s)").arg(nights)
                                 : QStringLiteral("%1 %2").arg(nights).arg(nightsWord(nights)));
  // The lock note appears only while the cart holds a line.
  json.insert("nota", !locked             ? QJsonValue()
                      : mode_ == kCamping ? QJsonValue(kCampingLockNote)
                                          : QJsonValue(kRoomLockNote));
  return json;
}

QJsonObject StayForms::roomsJson() const {
  const auto &rooms = services_.rooms;
  const Stay period = stay();
  QJsonObject json{{"busca", occupancyJson(search_)}};
  QJsonArray types;
  QString message;
  // Messages take precedence in this order: invalid stay, loading, nothing listed; cards are built
  // only in the last case.
  if (!period.valid()) {
    message = QStringLiteral("Informe check-in e check-out para listar acomodações disponíveis.");
  } else if (rooms.loading() || rooms.readingStay()) {
    message = QStringLiteral("Carregando acomodações…");
  } else {
    const auto listed = rooms.listed(search_);
    if (listed.isEmpty()) {
      // E.g. 3 adults and 2 children searched gives "Nenhuma acomodação comporta 5 pessoa(s).".
      message = QStringLiteral("Nenhuma acomodação comporta %1 pessoa(s).")
                    .arg(search_.adultos + search_.criancas);
    }
    for (const ListedType &entry : listed) {
      const AccommodationType &type = *entry.type;
      const RatePlan *plan = planFor(type.id);
      QJsonArray plans;
      for (const RatePlan *offered : entry.plans)
        plans.append(QJsonObject{{"id", offered->id}, {"nome", offered->nome}});
      // Cards are priced for the search occupancy, not the panel's.
      const auto price = plan ? rooms.price(type.id, plan->id, search_) : std::nullopt;
      QJsonObject card{
          {"id", type.id},
          {"nome", type.nome},
          {"imagem",
           type.imagemPrincipal.isEmpty() ? QJsonValue() : QJsonValue(type.imagemPrincipal)},
          {"capacidade", capacityText(type)},
          {"planos", plans},
          {"planoId", plan ? QJsonValue(plan->id) : QJsonValue()},
          {"planoRotulo",
           plan && !plan->nome.trimmed().isEmpty() ? plan->nome : QStringLiteral("Plano padrão")},
          {"aberto", panel_ && panel_->typeId == type.id},
      };
      if (priced(price)) {
        QJsonObject block = priceJson(*price);
        // E.g. 3 nights with 2 units known left reads "3× · imposto incl. · 2 restantes"; 1 unit
        // reads "1 restante".
        QString detail = QStringLiteral("%1× · imposto incl.").arg(period.nights());
        const int left = entry.units.unidades;
        if (entry.units.availability == Availability::Available && left >= 1 && left <= kFewUnits)
          detail += QStringLiteral(" · %1 %2")
                        .arg(left)
                        .arg(left == 1 ? QStringLiteral("restante") : QStringLiteral("restantes"));
        block.insert("detalhe", detail);
        card.insert("preco", block);
      } else {
        // An unpriced type is still listed, with a null price.
        card.insert("preco", QJsonValue::Null);
      }
      types.append(card);
    }
  }
  json.insert("mensagem", message.isEmpty() ? QJsonValue() : QJsonValue(message));
  json.insert("tipos", types);
  json.insert("painel", panelJson());
  return json;
}

QJsonObject StayForms::panelJson() const {
  // Empty when no panel is open or its type has left the catalogue.
  if (!panel_) return {};
  const AccommodationType *type = services_.rooms.data().type(panel_->typeId);
  if (type == nullptr) return {};
  const RatePlan *plan = planFor(type->id);
  const Stay period = stay();
  QJsonObject guest;
  // Guest fields are sent as plain strings, empty when unset, beside the CPF formatted for
  // display.
  for (const QString &key : kGuestFields) guest.insert(key, panel_->hospede.value(key));
  guest.insert("cpfFormatado", sales::formatCpf(panel_->hospede.value(QStringLiteral("cpf"))));
  QJsonObject json{{"acomodacaoId", type->id},
                   {"nome", type->nome},
                   {"ocupacao", occupancyJson(panel_->occupancy)},
                   {"maxAdultos", type->maxAdultos},
                   {"maxCriancas", type->maxCriancas},
                   {"hospede", guest},
                   {"observacoes", panel_->observacoes}};
  // The panel is priced for its own occupancy and only with a valid stay.
  const auto price = plan && period.valid()
                         ? services_.rooms.price(type->id, plan->id, panel_->occupancy)
                         : std::nullopt;
  if (priced(price)) {
    QJsonObject block = priceJson(*price);
    block.insert("rotulo",
                 QStringLiteral("Preço deste quarto (%1×, imposto incl.)").arg(period.nights()));
    json.insert("preco", block);
  } else {
    json.insert("preco", QJsonValue::Null);
  }
  return json;
}

QJsonObject StayForms::campingJson() const {
  const auto &camping = services_.camping;
  const CampingData &data = camping.data();
  const Stay period = stay();
  QJsonObject json{{"busca", occupancyJson(campingSearch_)}, {"carregando", camping.loading()}};
  // The message shows only once loading has finished and no area exists.
  json.insert("mensagem", !camping.loading() && data.areas.isEmpty()
                              ? QJsonValue(QStringLiteral("Nenhuma área de camping ativa."))
                              : QJsonValue());
  QJsonArray areas;
  for (const AccommodationType &area : data.areas) {
    QJsonObject card{
        {"id", area.id},
        {"nome", area.nome},
        {"imagem",
         area.imagemPrincipal.isEmpty() ? QJsonValue() : QJsonValue(area.imagemPrincipal)},
        {"descricao", QStringLiteral("Até %1 pessoas · %2")
                          .arg(area.capacidadeTotal())
                          .arg(campingBaseText(area.basePreco))},
        {"veiculo", area.aceitaVeiculo},
        {"energia", area.temEnergia},
        {"pet", area.petFriendly},
    };
    bool canAdd = false;
    if (!period.valid()) {
      card.insert("precoTexto", QStringLiteral("Defina as datas"));
    } else {
      const auto price =
          camping.price(area.id, period, campingSearch_.adultos, campingSearch_.idadesCriancas);
      // A priced card gets a total and no price text; it can be added only while the cart is
      // empty.
      if (price) {
        card.insert("total", roundToCents(price->total));
        canAdd = items().isEmpty();
      } else if (price.error().kind == CampingRefusal::Kind::MinimumNights) {
        card.insert("precoTexto",
                    QStringLiteral("Mín. %1 noites").arg(price.error().minimumNights));
      } else {
        card.insert("precoTexto", QStringLiteral("Sem tarifa"));
      }
    }
    card.insert("podeAdicionar", canAdd);
    areas.append(card);
  }
  json.insert("areas", areas);
  return json;
}

QJsonObject StayForms::cartJson() const {
  QJsonArray lines;
  for (const sales::LodgingItem &item : items()) {
    // The line's modality comes from the item's `modalidade`; anything but camping is drawn as a
    // room.
    const bool camping = item.outros.value(QLatin1StringView("modalidade")).toString() == kCamping;
    QJsonObject line{{"itemId", item.itemId},
                     {"nome", item.acomodacaoNome},
                     {"cartao", item.valorReservaComImposto}};
    if (camping) {
      line.insert("detalhe", QStringLiteral("%1 adulto(s) · %2 criança(s) · %3 noite(s)")
                                 .arg(item.numAdultos)
                                 .arg(item.numCriancas)
                                 .arg(item.diarias.size()));
      line.insert("pix", QJsonValue::Null);
    } else {
      QString detail = item.planoNome + QStringLiteral(" · %1 adulto(s)").arg(item.numAdultos);
      // Children are mentioned only when there is at least one.
      if (item.numCriancas > 0) detail += QStringLiteral(" · %1 criança(s)").arg(item.numCriancas);
      line.insert("detalhe", detail);
      const QString guest = item.outros.value(QLatin1StringView("hospede"))
                                .toObject()
                                .value(QLatin1StringView("nome"))
                                .toString();
      line.insert("hospede", QStringLiteral("Hóspede: ") + sales::titleCaseName(guest));
      // A missing PIX price falls back to the card price, so it shows only when it undercuts the
      // card price by more than half a cent.
      const double pix = item.valorReservaComImpostoPix.value_or(item.valorReservaComImposto);
      line.insert("pix", item.valorReservaComImposto - pix > kVisibleDiscount ? QJsonValue(pix)
                                                                              : QJsonValue());
    }
    lines.append(line);
  }
  // The title counts every line, rooms and camping alike.
  return QJsonObject{{"titulo", QStringLiteral("Reservas no carrinho (%1)").arg(items().size())},
                     {"itens", lines}};
}

}  // namespace velatto::lodging
