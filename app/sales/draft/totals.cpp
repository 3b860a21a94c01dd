/*
 * Computes a sale's figures from the draft in a fixed chain. First come the ticket and add-on
 * subtotal (or, for lodging, the taxed stay total), then promotions, the manual discount and the
 * coupon, and finally what is due and what remains to pay. couponDiscount takes its base after
 * promotions, net of any that a non-cumulative coupon cancels. manualDiscountLimit and paidAmount
 * are exposed on their own as well.
 */
#include "app/sales/draft/totals.h"

#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/draft/ticket_groups.h"

#include <algorithm>

namespace velatto::sales {

namespace {

// Add-ons enter the base only when the coupon applies to them. An absent eligible list admits
// every add-on, and a present one admits only the listed ids. For example, tickets 200, eligible
// add-ons 50 and kept promotions 30 give a base of 220, so 10 percent gives 22.
double couponDiscount(const AppliedCoupon &coupon, const QList<AddonSelection> &addons,
                      double tickets, double promotionsKept) {
  double eligibleAddons = 0;
  if (coupon.aplicar_em_adicionais) {
    for (const auto &addon : addons) {
      if (!coupon.adicionais_elegiveis || coupon.adicionais_elegiveis->contains(addon.id)) {
        eligibleAddons += addon.subtotal;
      }
    }
  }
  // The base always deducts the promotions, even when the automatic discount is not applied.
  const double base = std::max(0.0, tickets + eligibleAddons - promotionsKept);
  if (coupon.tipo_desconto == u"percentual") {
    double discount = base * coupon.valor / 100;
    // A maximum of zero or an absent maximum leaves the percentage uncapped.
    if (coupon.valor_maximo_desconto && *coupon.valor_maximo_desconto != 0 &&
        discount > *coupon.valor_maximo_desconto) {
      discount = *coupon.valor_maximo_desconto;
    }
    return money::roundToCents(discount);
  }
  // A fixed coupon never exceeds its base (valor 50 on a base of 30 gives 30) and is not rounded.
  return std::min(coupon.valor, base);
}

}  // namespace

double manualDiscountLimit(double subtotal, const session::PermissionState &permissions) {
  // Without the discount permission the limit is zero. With the above-limit permission, or with no
  // percentage set, it is the whole subtotal. Otherwise it is that share: 10 percent of 480 gives
  // 48.
  if (!permissions.hasPermission(keys::kApplyDiscount)) return 0;
  if (permissions.hasPermission(keys::kDiscountAboveLimit) ||
      !permissions.descontoMaximoPercentual) {
    return subtotal;
  }
  return std::max(0.0, *permissions.descontoMaximoPercentual / 100 * subtotal);
}

double paidAmount(const QList<RegisteredPayment> &payments) {
  double paid = 0;
  for (const auto &payment : payments) {
    // Only payments whose status is aprovado count. Processing or any other status adds nothing.
    if (payment.status == u"aprovado") paid += payment.valor;
  }
  return paid;
}

SaleTotals computeTotals(const SaleDraft &draft, const session::PermissionState &permissions,
                         const QList<RegisteredPayment> &payments) {
  SaleTotals totals;
  const bool lodging = draft.isLodging();
  const auto addons = countedAddons(draft);

  for (const auto &addon : addons) totals.addons += addon.subtotal;
  if (!lodging) {
    for (const auto &line : draft.itens) totals.tickets += line.precoTotal;
    totals.subtotal = totals.tickets + totals.addons;
  } else {
    // Lodging leaves tickets and add-ons at zero, because countedAddons returns nothing for it.
    for (const auto &item : draft.hospedagem.itens) totals.subtotal += item.valorReservaComImposto;
  }

  if (draft.resultadoPromocoes) {
    totals.promotionDiscount = draft.resultadoPromocoes->descontoTotal;
    // Promotions are excluded only when an applied coupon is non-cumulative. For example, P = 40,
    // made of a cumulative 15 and a non-cumulative 25, gives X = 25 and keeps 15.
    if (draft.cupomAplicado && !draft.cupomAplicado->acumulavel) {
      for (const auto &promotion : draft.resultadoPromocoes->promocoesAplicadas) {
        if (!promotion.acumulavel) totals.excludedPromotions += promotion.descontoValor;
      }
    }
  }
  if (draft.resultadoPromocoesHospedagem && draft.resultadoPromocoesHospedagem->promocaoAplicada) {
    totals.lodgingPromotion = draft.resultadoPromocoesHospedagem->promocaoAplicada->desconto_total;
  }
  const double promotionsKept = std::max(0.0, totals.promotionDiscount - totals.excludedPromotions);
  totals.automaticOffered = promotionsKept + totals.lodgingPromotion;

  totals.manual = draft.desconto.valor;
  totals.manualMode = draft.desconto.effectiveMode();
  // Substituir replaces the automatic discount only when the manual amount is positive. Removing
  // the automatic discount by hand zeroes it in any mode.
  const bool replacedByManual = totals.manualMode == DiscountMode::Substituir && totals.manual > 0;
  totals.automaticApplied =
      draft.descontoAutoRemovido || replacedByManual ? 0 : totals.automaticOffered;

  if (draft.cupomAplicado) {
    totals.coupon = couponDiscount(*draft.cupomAplicado, addons, totals.tickets, promotionsKept);
  }
  // D is a plain sum and may exceed S. For example, S = 100, Da = 20, C = 30 and M = 60 give D =
  // 110, a recorded discount of 100 and, outside lodging, a total due of 0.
  totals.totalDiscount = totals.automaticApplied + totals.coupon + totals.manual;
  totals.recordedDiscount = std::max(0.0, std::min(totals.totalDiscount, totals.subtotal));

  if (!lodging) {
    totals.totalDue = std::max(0.0, totals.subtotal - totals.totalDiscount);
  } else {
    double listed = 0;
    double afterPromotions = 0;
    for (const auto &item : draft.hospedagem.itens) {
      for (const auto &night : item.diarias) listed += night.valorOriginal.value_or(night.valor);
      afterPromotions += item.valorReservaSemImposto;
    }
    // Lodging rates already hold their promotions, so only the part of D above R comes off the
    // subtotal. Nights listed at 500 and billed at 450 give R = 50, and D = 70 then takes 20 off.
    totals.embeddedLodgingDiscount = std::max(0.0, listed - afterPromotions);
    totals.totalDue =
        std::max(0.0, totals.subtotal -
                          std::max(0.0, totals.totalDiscount - totals.embeddedLodgingDiscount));
  }

  totals.manualLimit = manualDiscountLimit(totals.subtotal, permissions);
  // The tolerance lets a manual discount that equals its limit up to rounding pass.
  totals.manualOverLimit = totals.manual > totals.manualLimit + money::kTolerance;
  // This is judged on the subtotal, not the total due. Operators with the high-value courtesy
  // permission, or with no courtesy limit, are never over.
  totals.courtesyOverLimit = !permissions.hasPermission(keys::kHighValueCourtesy) &&
                             permissions.limiteCortesiaValor &&
                             totals.subtotal > *permissions.limiteCortesiaValor + money::kTolerance;

  totals.paid = paidAmount(payments);
  // The balance is rounded to cents before clamping, so an overpayment leaves 0 rather than a
  // negative balance.
  totals.remaining = std::max(money::roundToCents(totals.totalDue - totals.paid), 0.0);
  return totals;
}

}  // namespace velatto::sales
