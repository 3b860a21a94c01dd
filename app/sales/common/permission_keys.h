/*
 * Holds the permission key strings the sales screen checks, one inline constant per key, so every
 * translation unit uses the same text.
 */
#pragma once

#include <QString>

// The permission keys the sales screen checks.
namespace velatto::sales::keys {

inline const QString kAccess = QStringLiteral("venda.access");
inline const QString kCreate = QStringLiteral("venda.create");
inline const QString kChargeNow = QStringLiteral("venda.cobrar_imediato");
inline const QString kPaymentLink = QStringLiteral("venda.gerar_link");
inline const QString kCourtesy = QStringLiteral("venda.cortesia");
inline const QString kHighValueCourtesy = QStringLiteral("venda.create_cortesia_high_value");
inline const QString kApplyDiscount = QStringLiteral("venda.aplicar_desconto");
inline const QString kDiscountAboveLimit = QStringLiteral("venda.apply_discount_above_limit");
inline const QString kOverridePrice = QStringLiteral("venda.override_price");
// The last three keys carry the checkin. and pdv. prefixes rather than the venda. prefix of the
// keys above.
inline const QString kCheckin = QStringLiteral("checkin.view");
inline const QString kForceStock = QStringLiteral("pdv.override_estoque");
inline const QString kForceClosing = QStringLiteral("pdv.override_encerramento");

}  // namespace velatto::sales::keys
