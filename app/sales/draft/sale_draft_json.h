#pragma once

#include "app/sales/common/json_memo.h"
#include "app/sales/draft/sale_draft.h"

#include <QJsonArray>
#include <QJsonObject>

#include <expected>

// The JSON form of the draft and its parts, with the field names the page and the stored copy
// use. Reading is lenient about absent fields (they take their initial values) and refuses values
// of the wrong type, so a malformed command argument or stored copy is rejected whole.
namespace velatto::sales {

template <typename T>
using Parsed = std::expected<T, QString>;

[[nodiscard]] QString productKindName(ProductKind kind);  // "" for None
[[nodiscard]] QString chargingModeName(ChargingMode mode);
[[nodiscard]] QString discountModeName(DiscountMode mode);
[[nodiscard]] QString lodgingModeName(LodgingMode mode);
[[nodiscard]] QString collectionModeName(CollectionMode mode);
[[nodiscard]] QString qrModeName(QrMode mode);
[[nodiscard]] std::optional<ChargingMode> chargingModeFromName(const QString &name);
[[nodiscard]] std::optional<DiscountMode> discountModeFromName(const QString &name);
// Unknown or absent values read as the default (obrigatorio, por_pessoa): the safe reading.
[[nodiscard]] CollectionMode collectionModeFromName(const QString &name);
[[nodiscard]] QrMode qrModeFromName(const QString &name);

[[nodiscard]] QJsonObject toJson(const FormField &field);
[[nodiscard]] QJsonObject toJson(const ParticipantForm &form);
[[nodiscard]] QJsonObject toJson(const TicketLine &line);
[[nodiscard]] QJsonObject toJson(const Participant &participant);
[[nodiscard]] QJsonObject toJson(const AddonSelection &addon);
[[nodiscard]] QJsonObject toJson(const ComboAddonEntry &entry);
[[nodiscard]] QJsonObject toJson(const LodgingNight &night);
[[nodiscard]] QJsonObject toJson(const LodgingItem &item);
[[nodiscard]] QJsonObject toJson(const LodgingPromotionSummary &summary);
[[nodiscard]] QJsonObject toJson(const AppliedPromotion &promotion);
[[nodiscard]] QJsonObject toJson(const PricedLine &line);
[[nodiscard]] QJsonObject toJson(const PromotionGift &gift);
[[nodiscard]] QJsonObject toJson(const PromotionResult &result);
[[nodiscard]] QJsonObject toJson(const AppliedCoupon &coupon);
[[nodiscard]] QJsonObject toJson(const ForcedSaleRecord &record);
[[nodiscard]] QJsonObject toJson(const RegisteredPayment &payment);
// The JSON of the cart's long lists, kept between builds of the same screen.
struct DraftJsonMemo {
  JsonMemo<TicketLine> lines;
  JsonMemo<Participant, std::pair<QString, int>> people;
  JsonMemo<QList<AddonSelection>, QString, QJsonArray> groupAddons;
  void sweep() {
    lines.sweep();
    people.sweep();
    groupAddons.sweep();
  }
};

[[nodiscard]] QJsonObject toJson(const SaleDraft &draft, DraftJsonMemo *memo = nullptr);
[[nodiscard]] QJsonObject toJson(const SaleScreenData &data, DraftJsonMemo *memo = nullptr);

template <typename T>
[[nodiscard]] QJsonArray toJsonArray(const QList<T> &items) {
  QJsonArray array;
  for (const auto &item : items) array.append(toJson(item));
  return array;
}

// A form configuration as the catalogue stores it: an object with `campos`, or the list itself.
// Null, absent or empty gives none (the default form applies).
[[nodiscard]] Parsed<std::optional<ParticipantForm>> participantFormFromJson(
    const QJsonValue &value);
[[nodiscard]] Parsed<TicketLine> ticketLineFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<Participant> participantFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<AddonSelection> addonSelectionFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<ComboAddonEntry> comboAddonEntryFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<LodgingNight> lodgingNightFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<LodgingItem> lodgingItemFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<LodgingPromotionSummary> lodgingPromotionSummaryFromJson(
    const QJsonObject &object);
[[nodiscard]] Parsed<PromotionResult> promotionResultFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<AppliedCoupon> appliedCouponFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<ForcedSaleRecord> forcedSaleRecordFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<RegisteredPayment> registeredPaymentFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<SaleDraft> saleDraftFromJson(const QJsonObject &object);
[[nodiscard]] Parsed<SaleScreenData> saleScreenDataFromJson(const QJsonObject &object);

// Reads every element of a JSON array with `parse`; the first bad element fails the whole list.
template <typename Parse>
[[nodiscard]] auto listFromJson(const QJsonArray &array, const QString &where, Parse parse)
    -> Parsed<QList<typename std::invoke_result_t<Parse, QJsonObject>::value_type>> {
  using Item = typename std::invoke_result_t<Parse, QJsonObject>::value_type;
  QList<Item> items;
  items.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) {
    if (!array.at(i).isObject()) {
      return std::unexpected(QStringLiteral("%1[%2]: deve ser objeto").arg(where).arg(i));
    }
    auto item = parse(array.at(i).toObject());
    if (!item)
      return std::unexpected(QStringLiteral("%1[%2].%3").arg(where).arg(i).arg(item.error()));
    items.append(std::move(*item));
  }
  return items;
}

}  // namespace velatto::sales
