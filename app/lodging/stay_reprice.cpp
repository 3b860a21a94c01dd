/*
 * Reprices each room line of a draft against the lodging catalogue after refreshing the stay, and
 * turns any line whose current price moved into one blocking message built by
 * sales::lodgingPriceMessage. A draft without a valid stay, or a catalogue destroyed during the
 * refresh, yields no message.
 */
#include "app/lodging/stay_reprice.h"

#include "app/sales/checkout/lodging_rows.h"
#include "app/sales/checkout/price_check.h"

#include <QJsonArray>
#include <QPointer>

#include <cmath>

namespace velatto::lodging {

// The draft is taken by value, so the coroutine frame keeps its own copy while it is suspended.
QCoro::Task<std::optional<QString>> repriceRoomLines(LodgingCatalogue &catalogue,
                                                     sales::SaleDraft draft) {
  QPointer<LodgingCatalogue> guard(&catalogue);
  const auto &cart = draft.hospedagem;
  const Stay stay{QDate::fromString(cart.checkin.value_or(QString()), Qt::ISODate),
                  QDate::fromString(cart.checkout.value_or(QString()), Qt::ISODate)};
  if (!stay.valid()) co_return std::nullopt;
  if (stay.checkin != catalogue.stay().checkin || stay.checkout != catalogue.stay().checkout)
    catalogue.setStay(stay);
  co_await catalogue.refreshStay();
  if (!guard) co_return std::nullopt;

  QJsonArray differences;
  for (const auto &line : cart.itens) {
    if (sales::isCampingLine(line)) continue;
    Occupancy occupancy;
    occupancy.adultos = line.numAdultos;
    occupancy.criancas = line.numCriancas;
    occupancy.idadesCriancas = sales::childAges(line);
    const auto price = catalogue.price(sales::lodgingTypeId(line),
                                       line.planoTarifarioId.value_or(QString()), occupancy);
    const bool unpriced = !price || price->semTarifa();
    // A gap of more than one cent flags the line: 450.00 against 450.50 is listed, but 450.00
    // against 450.004 is not. An unpriced line is listed with a null current value.
    if (unpriced || std::abs(price->valorComImposto - line.valorReservaComImposto) > 0.01) {
      differences.append(QJsonObject{
          {"item_id", line.itemId},
          {"valor_informado", line.valorReservaComImposto},
          {"valor_vigente", unpriced ? QJsonValue() : QJsonValue(price->valorComImposto)}});
    }
  }
  if (differences.isEmpty()) co_return std::nullopt;
  co_return sales::lodgingPriceMessage(differences);
}

}  // namespace velatto::lodging
