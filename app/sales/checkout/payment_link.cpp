/*
 * Checks whether a payment link may be made, builds its customer block, checkout lines and request
 * body, sends it to the create-payment-link function, and reads the answer into a
 * PaymentLinkResult. The order of calls is linkCustomer, then linkRefusal, then paymentLinkBody,
 * then readPaymentLinkAnswer, and createPaymentLink strings them together after fetching the staff
 * access token. withdrawPaymentLink asks cancel-payment-link, retrying once when no answer came,
 * and on refusal reads the link's stored status to tell a paid link from an unknown one.
 */
#include "app/sales/checkout/payment_link.h"

#include "app/sales/checkout/order_rows.h"
#include "app/sales/customer/customer_record.h"
#include "app/sales/draft/ticket_groups.h"

#include <QJsonDocument>

#include <cmath>

namespace velatto::sales {

namespace {

const QString kLinkFailed = QStringLiteral("Erro ao criar link de pagamento");

// Builds a result whose success stays false.
PaymentLinkResult failure(const QString &provider, const QString &error, const QString &code = {}) {
  PaymentLinkResult result;
  result.provider = provider;
  result.error = error;
  result.errorCode = code;
  return result;
}

// Rounds instead of truncating, because of float drift: 0.29 × 100 is 28.999999999999996, which
// llround makes 29, while truncation would give 28.
qint64 centavos(double reais) {
  return qint64(std::llround(reais * 100));
}

// Keeps only digit characters, for example "123.456.789-09" becomes "12345678909", which is 11
// digits.
QString digitsOf(const QString &text) {
  QString digits;
  for (const QChar c : text) {
    if (c.isDigit()) digits += c;
  }
  return digits;
}

}  // namespace

// When whatsapp is empty the telefone field stands in; id and email are read straight from the
// record, and the rest through customerField.
QJsonObject linkCustomer(const QJsonObject &customer) {
  QString whatsapp = customerField(customer, QStringLiteral("whatsapp"));
  if (whatsapp.isEmpty()) whatsapp = customerField(customer, QStringLiteral("telefone"));
  return QJsonObject{{"id", customer.value("id").toString()},
                     {"nome", customerField(customer, QStringLiteral("nome"))},
                     {"email", customer.value("email").toString()},
                     {"cpf", customerField(customer, QStringLiteral("cpf"))},
                     {"whatsapp", whatsapp},
                     {"tipo_documento", customerField(customer, QStringLiteral("tipo_documento"))},
                     {"documento", customerField(customer, QStringLiteral("documento"))}};
}

// Checks run in this order: configuration, token, customer document, provider. A passport or
// foreign document needs at least 5 characters after trimming; any other kind needs a CPF with
// exactly 11 digits. Only pagarme and cielo pass.
std::optional<QString> linkRefusal(const OnlinePaymentConfig &config, bool hasAccessToken,
                                   const QJsonObject &linkCustomer) {
  if (!config.isConfigured())
    return QStringLiteral("Payment Link não configurado para esta empresa");
  if (!hasAccessToken) return QStringLiteral("Usuário não autenticado");
  const QString kind = linkCustomer.value("tipo_documento").toString();
  if (kind == u"passaporte" || kind == u"doc_estrangeiro") {
    if (linkCustomer.value("documento").toString().trimmed().size() < 5)
      return QStringLiteral(
          "Documento do cliente é obrigatório. Complete o cadastro antes de gerar o link.");
  } else if (digitsOf(linkCustomer.value("cpf").toString()).size() != 11) {
    return QStringLiteral("CPF do cliente é obrigatório. Cadastre o CPF antes de gerar o link.");
  }
  if (config.provider == u"stone") return QStringLiteral("Integração Stone ainda não disponível");
  if (config.provider != u"pagarme" && config.provider != u"cielo")
    return QStringLiteral("Provider não suportado");
  return std::nullopt;
}

// Amounts are per unit in centavos; ticket lines come first, then the counted add-ons.
QJsonArray linkItems(const SaleDraft &draft) {
  QJsonArray items;
  for (const auto &line : draft.itens) {
    const QString name = nameWithLot(line);
    items.append(QJsonObject{
        {"name", name}, {"amount", centavos(line.precoUnitario)}, {"quantity", line.quantidade}});
  }
  for (const auto &addon : countedAddons(draft)) {
    items.append(QJsonObject{{"name", addon.nome},
                             {"amount", centavos(addon.preco_unitario)},
                             {"quantity", addon.quantidade}});
  }
  return items;
}

// No enabled methods means pix and credit card. The output order is fixed and unknown methods are
// dropped; for example, ["pix","credit_card"] gives ["credit_card","debit_card","pix"].
QStringList checkoutMethods(const QStringList &enabled) {
  const QStringList methods =
      enabled.isEmpty() ? QStringList{QStringLiteral("pix"), QStringLiteral("credit_card")}
                        : enabled;
  QStringList out;
  if (methods.contains(u"credit_card"))
    out << QStringLiteral("credit_card") << QStringLiteral("debit_card");
  if (methods.contains(u"pix")) out << QStringLiteral("pix");
  return out;
}

QJsonObject paymentLinkBody(const PaymentLinkRequest &request, const OnlinePaymentConfig &config) {
  // Methods come from the request, then the configuration, then card and PIX. Instalments take any
  // value the request sets, else a positive configured value, else 12; a validity of zero or less
  // is sent as 24 hours.
  QStringList methods = request.metodosPagamento;
  if (methods.isEmpty()) methods = config.metodosPagamentoHabilitados;
  if (methods.isEmpty()) methods = {QStringLiteral("credit_card"), QStringLiteral("pix")};
  const int instalments = request.maxParcelas      ? *request.maxParcelas
                          : config.maxParcelas > 0 ? config.maxParcelas
                                                   : 12;
  return QJsonObject{{"pedido_id", request.pedidoId},
                     {"numero_pedido", request.numeroPedido},
                     {"link_id", request.linkId},
                     {"tenant_id", request.tenantId},
                     {"cliente", request.cliente},
                     {"items", request.items},
                     {"valor_total", request.valorTotal},
                     {"validade_horas", request.validadeHoras > 0 ? request.validadeHoras : 24},
                     {"metodos_pagamento", QJsonArray::fromStringList(methods)},
                     {"max_parcelas", instalments}};
}

PaymentLinkResult readPaymentLinkAnswer(const backend::EdgeCallResult &answer,
                                        const PublicAddress &where, const QString &nowIso) {
  // The result always names pagarme here, whatever the configured provider.
  const QString provider = QStringLiteral("pagarme");
  // Status 0 means no HTTP answer came, so the caller's transport error text is used when there is
  // one.
  if (answer.status == 0) {
    const QString text = answer.errorText();
    return failure(provider, text.isEmpty() ? kLinkFailed : text);
  }
  const QByteArray body = answer.body.trimmed();
  // An HTML page in place of JSON is reported as a communication error.
  if (body.startsWith("<!DOCTYPE") || body.contains("<html"))
    return failure(provider,
                   QStringLiteral("Erro de comunicação com o servidor. Tente novamente."));
  QJsonParseError parse{};
  const auto document = QJsonDocument::fromJson(body, &parse);
  if (parse.error != QJsonParseError::NoError)
    return failure(provider, QStringLiteral("Resposta inválida do servidor"));
  const auto object = document.object();
  // Success needs both a 2xx status and success true in the body; anything else takes the body's
  // error and error_code.
  const bool succeeded =
      answer.status >= 200 && answer.status < 300 && object.value("success").toBool();
  if (!succeeded) {
    const QString error = object.value("error").toString();
    return failure(provider, error.isEmpty() ? kLinkFailed : error,
                   object.value("error_code").toString());
  }
  PaymentLinkResult result;
  result.success = true;
  result.provider = provider;
  result.orderId = object.value("order_id").toString();
  result.checkoutId = object.value("checkout_id").toString();
  result.checkoutUrl = publicCheckoutUrl(object.value("token").toString(),
                                         object.value("checkout_url").toString(), where);
  result.expiresAt = object.value("expires_at").toString();
  // The creation time is the caller's clock, not the service's.
  result.createdAt = nowIso;
  return result;
}

QCoro::Task<PaymentLinkResult> createPaymentLink(SalesBackend backend, OnlinePaymentConfig config,
                                                 PaymentLinkRequest request, PublicAddress where,
                                                 QString nowIso) {
  // The token is fetched before the refusals, since linkRefusal needs to know whether one exists.
  const auto token = co_await backend.staffAuth.accessTokenForRequest();
  const QJsonObject customer = request.cliente;
  if (const auto refusal = linkRefusal(config, token.has_value(), customer))
    co_return failure(config.provider, *refusal);
  const QJsonObject body = paymentLinkBody(request, config);
  const QString function = QStringLiteral("create-payment-link");
  const auto answer = co_await backend.functions.post(function, body);
  // A 401 that carries the caller's not-authenticated text is reported as no signed-in user; other
  // failures go through readPaymentLinkAnswer.
  if (answer.status == 401 && answer.errorText() == backend::EdgeFunctionCaller::kNotAuthenticated)
    co_return failure(config.provider, QStringLiteral("Usuário não autenticado"));
  co_return readPaymentLinkAnswer(answer, where, nowIso);
}

QCoro::Task<LinkWithdrawal> withdrawPaymentLink(SalesBackend backend, QString linkId,
                                                QString tenantId) {
  const QJsonObject body{{"link_id", linkId}, {"tenant_id", tenantId}};
  const QString function = QStringLiteral("cancel-payment-link");
  auto answer = co_await backend.functions.post(function, body);
  // Withdrawing twice is harmless: a lost answer is asked again once.
  if (answer.status == 0 || answer.status >= 500)
    answer = co_await backend.functions.post(function, body);
  if (answer.ok() && answer.data.toObject().value("success").toBool())
    co_return LinkWithdrawal::Withdrawn;
  // Refused: a link already paid is the one refusal that keeps the order.
  auto status = backend::TableQuery::from(QStringLiteral("links_pagamento"));
  status.select(QStringLiteral("status")).eq(QStringLiteral("id"), linkId);
  const auto row = co_await backend.client.maybeOne(status);
  if (row && *row && (*row)->value("status").toString() == u"pago")
    co_return LinkWithdrawal::AlreadyPaid;
  co_return LinkWithdrawal::Unknown;
}

}  // namespace velatto::sales
