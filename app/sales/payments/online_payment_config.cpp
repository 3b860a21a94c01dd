/*
 * Works out the tenant's online payment configuration in three backend calls made one after
 * another. Each call needs an earlier answer: listing the providers picks the provider, that
 * provider's public config decides whether online payment is active, and only then is the fees
 * answer read to limit the instalments and methods. `onlineConfigFrom` does all the
 * interpretation, so `loadOnlinePaymentConfig` only sequences the calls and handles their
 * failures.
 */
#include "app/sales/payments/online_payment_config.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velatto::sales {

namespace {

const QString kPagarme = QStringLiteral("pagarme");

}  // namespace

// The first row that is both online and active wins, and an unnamed one falls back to pagarme.
// Returns pagarme when there is no such row or no array at all.
QString onlineProvider(const QJsonValue &providerRows) {
  for (const auto &value : providerRows.toArray()) {
    const auto row = value.toObject();
    if (row.value("tipo").toString() == u"online" && row.value("ativo").toBool()) {
      const QString provider = row.value("provedor").toString();
      return provider.isEmpty() ? kPagarme : provider;
    }
  }
  return kPagarme;
}

OnlinePaymentConfig onlineConfigFrom(const QJsonValue &publicRows, const QString &provider,
                                     const std::optional<QJsonValue> &feesAnswer) {
  OnlinePaymentConfig config;
  // A single object counts as a one-row list. Anything else, including null, leaves the config
  // inactive.
  const auto rows = publicRows.isArray()    ? publicRows.toArray()
                    : publicRows.isObject() ? QJsonArray{publicRows}
                                            : QJsonArray{};
  if (rows.isEmpty()) return config;
  config.ativo = true;
  const QString named = rows.first().toObject().value("provedor").toString();
  // The provider is taken from the first row's `provedor`, else from the argument, else pagarme.
  config.provider = named.isEmpty() ? (provider.isEmpty() ? kPagarme : provider) : named;
  if (!feesAnswer) return config;
  QJsonValue record = *feesAnswer;
  // Only a `data` wrapper is unwrapped; a list answer becomes an empty object and leaves the
  // defaults.
  if (record.isObject() && record.toObject().contains("data"))
    record = record.toObject().value("data");
  const auto fees = record.toObject();
  const auto instalments = fees.value("max_parcelas");
  // A fractional value is truncated, so 6.7 allows 6 instalments. Values below 1 are ignored.
  if (instalments.isDouble() && instalments.toDouble() >= 1)
    config.maxParcelas = int(instalments.toDouble());
  QStringList methods;
  for (const auto &method : fees.value("metodos_habilitados").toArray()) {
    const QString name = method.toString();
    if ((name == u"pix" || name == u"credit_card") && !methods.contains(name)) methods << name;
  }
  if (!methods.isEmpty()) config.metodosPagamentoHabilitados = methods;
  return config;
}

QCoro::Task<OnlinePaymentConfig> loadOnlinePaymentConfig(SalesBackend backend, QString tenantId) {
  auto &client = backend.client;
  const backend::RpcCall providersCall(QStringLiteral("list_tenant_payment_providers"),
                                       {{"p_tenant_id", tenantId}});
  const auto providers = co_await client.rpc(providersCall);
  const QString provider = onlineProvider(providers ? *providers : QJsonValue());

  const backend::RpcCall publicCall(
      QStringLiteral("get_payment_public_config"),
      {{"p_tenant_id", tenantId}, {"p_provedor", provider}, {"p_tipo", QStringLiteral("online")}});
  const auto publicConfig = co_await client.rpc(publicCall);
  QJsonValue rows;
  if (!publicConfig) {
    // "No row" is an answer, not a failure: the tenant has no online configuration.
    if (publicConfig.error().code != backend::BackendError::kNoSingleRow) {
      OnlinePaymentConfig failed;
      failed.error = publicConfig.error().message.isEmpty()
                         ? QStringLiteral("Erro ao carregar configuração de pagamento")
                         : publicConfig.error().message;
      co_return failed;
    }
  } else {
    rows = *publicConfig;
  }
  // When there are no rows, the fees are never requested and the config comes back inactive.
  if (rows.toArray().isEmpty() && !rows.isObject()) co_return onlineConfigFrom(rows, provider, {});

  const backend::RpcCall feesCall(QStringLiteral("get_tenant_payment_fees"),
                                  {{"p_tenant_id", tenantId}, {"p_provedor", provider}});
  // If the fees call fails, the config stays active with its provider but keeps its default
  // instalments and methods.
  const auto fees = co_await client.rpc(feesCall);
  co_return onlineConfigFrom(rows, provider,
                             fees ? std::optional<QJsonValue>(*fees) : std::nullopt);
}

}  // namespace velatto::sales
