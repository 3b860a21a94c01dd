#pragma once

#include "app/backend/edge_function_caller.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/checkout/public_links.h"
#include "app/sales/draft/sale_draft.h"
#include "app/sales/payments/online_payment_config.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// A payment link: the hosted checkout the customer pays by PIX or card for a pending order.
namespace velatto::sales {

// What the checkout service is asked for, once the order and its link record exist.
struct PaymentLinkRequest {
  QString pedidoId;
  QString numeroPedido;
  QString linkId;  // from criar_link_pagamento
  QString tenantId;
  QJsonObject cliente;    // id, nome, email, cpf, whatsapp, tipo_documento, documento
  QJsonArray items;       // name, description?, amount (centavos), quantity, code?
  qint64 valorTotal = 0;  // centavos
  int validadeHoras = 24;
  QStringList metodosPagamento;  // empty: the configuration's
  std::optional<int> maxParcelas;
};

struct PaymentLinkResult {
  bool success = false;
  QString provider;
  QString orderId;
  QString checkoutId;
  QString checkoutUrl;  // the public address (see publicCheckoutUrl)
  QString expiresAt;
  QString createdAt;
  QString error;
  QString errorCode;
};

// The link's customer block from the sale's customer record.
[[nodiscard]] QJsonObject linkCustomer(const QJsonObject &customer);

// Why no link can be made for this customer under this configuration (checked before anything is
// written): not configured, no signed-in user, the customer's CPF or foreign document, a provider
// this program cannot use. None when a link may be asked for.
[[nodiscard]] std::optional<QString> linkRefusal(const OnlinePaymentConfig &config,
                                                 bool hasAccessToken,
                                                 const QJsonObject &linkCustomer);

// The checkout lines: one per ticket line (combo lines too), then one per add-on of the sale.
[[nodiscard]] QJsonArray linkItems(const SaleDraft &draft);
// The checkout methods from the fee settings' enabled methods: a card gives credit and debit.
[[nodiscard]] QStringList checkoutMethods(const QStringList &enabled);

// The body sent to create-payment-link.
[[nodiscard]] QJsonObject paymentLinkBody(const PaymentLinkRequest &request,
                                          const OnlinePaymentConfig &config);

// Reads the checkout service's answer.
[[nodiscard]] PaymentLinkResult readPaymentLinkAnswer(const backend::EdgeCallResult &answer,
                                                      const PublicAddress &where,
                                                      const QString &nowIso);

// Asks the checkout service for the link (after the refusals above).
QCoro::Task<PaymentLinkResult> createPaymentLink(SalesBackend backend, OnlinePaymentConfig config,
                                                 PaymentLinkRequest request, PublicAddress where,
                                                 QString nowIso);

// Withdrawing a link at the provider so it can no longer be paid, before its order is undone.
enum class LinkWithdrawal {
  Withdrawn,    // it cannot be paid (also when it never reached the provider)
  AlreadyPaid,  // the customer paid it meanwhile: the order stands
  Unknown,      // no answer: the order behind it must stay until this is known
};
QCoro::Task<LinkWithdrawal> withdrawPaymentLink(SalesBackend backend, QString linkId,
                                                QString tenantId);

}  // namespace velatto::sales
