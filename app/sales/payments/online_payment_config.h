#pragma once

#include "app/sales/access/sales_backend.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QStringList>

namespace velatto::sales {

// The tenant's online payment configuration: who hosts the checkout of a payment link and what it
// offers. Configured only with a provider and an active record.
struct OnlinePaymentConfig {
  QString provider = QStringLiteral("none");  // pagarme, cielo, stone, or none
  bool ativo = false;
  QStringList metodosPagamentoHabilitados{QStringLiteral("credit_card"), QStringLiteral("pix")};
  int maxParcelas = 12;
  QString error;  // why loading failed; links are then refused as not configured

  [[nodiscard]] bool isConfigured() const { return provider != u"none" && ativo; }
  bool operator==(const OnlinePaymentConfig &) const = default;
};

// The provider of the first active `online` row of list_tenant_payment_providers; pagarme without
// one (or when the list could not be read).
[[nodiscard]] QString onlineProvider(const QJsonValue &providerRows);

// The configuration once get_payment_public_config answered `publicRows` for `provider`;
// `feesAnswer` is get_tenant_payment_fees' answer (none when that call failed: defaults stand).
[[nodiscard]] OnlinePaymentConfig onlineConfigFrom(const QJsonValue &publicRows,
                                                   const QString &provider,
                                                   const std::optional<QJsonValue> &feesAnswer);

// Loads it: providers, the public configuration, then the limits from the fees record.
QCoro::Task<OnlinePaymentConfig> loadOnlinePaymentConfig(SalesBackend backend, QString tenantId);

}  // namespace velatto::sales
