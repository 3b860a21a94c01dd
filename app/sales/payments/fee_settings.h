#pragma once

#include "app/sales/access/sales_backend.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QStringList>

namespace velatto::sales {

// The tenant's card and PIX fees (percentages are numbers of percent: 4.39 is 4.39 %).
struct FeeSettings {
  QString provedor = QStringLiteral("pagarme");
  double taxaPix = 0.99;
  QMap<int, double> taxasCartao;  // instalments -> percent
  bool repassarTaxaCliente = false;
  int maxParcelas = 12;
  int parcelasSemJuros = 0;
  int valorMinimoParcelaCentavos = 500;
  QStringList metodosHabilitados{QStringLiteral("pix"), QStringLiteral("credit_card")};

  bool operator==(const FeeSettings &) const = default;

  static FeeSettings defaults(const QString &provider = QStringLiteral("pagarme"));
  // An answer of get_tenant_payment_fees: the record is `data` when present, else the first
  // element of a non-empty list, else the answer; anything unusable gives the defaults.
  static FeeSettings fromAnswer(const QJsonValue &answer, const QString &provider);
};

struct InstalmentOption {
  int n = 1;
  double pct = 0;
  double total = 0;
  double valorParcela = 0;
  bool semJuros = false;
  bool operator==(const InstalmentOption &) const = default;
};

// Card instalments of an amount: for n from 1 to max_parcelas, fee-free up to parcelas_sem_juros,
// otherwise the fee table's percent on top (when `withFees`); n = 1 is always listed, others only
// when the instalment reaches the minimum. An amount of 0 or less gives none, unless
// `evenWithoutAmount` (the lodging card list still shows 1x of R$ 0,00).
[[nodiscard]] QList<InstalmentOption> instalmentOptions(double amount, const FeeSettings &fees,
                                                        bool withFees,
                                                        bool evenWithoutAmount = false);

// Reads the tenant's fees (defaults when the read fails or answers nothing usable).
QCoro::Task<FeeSettings> loadFeeSettings(SalesBackend backend, QString tenantId,
                                         QString provider = QStringLiteral("pagarme"));

}  // namespace velatto::sales
