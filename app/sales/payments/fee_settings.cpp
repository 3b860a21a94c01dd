/*
 * Builds `FeeSettings` from a `get_tenant_payment_fees` answer, keeping the default for every
 * field that is missing or has the wrong JSON type. It also lists the card instalment options
 * those settings allow. `loadFeeSettings` makes the backend call and falls back to the defaults
 * when the call fails; `instalmentOptions` only computes from its arguments.
 */
#include "app/sales/payments/fee_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::sales {

namespace {

QMap<int, double> defaultCardFees() {
  const double table[] = {4.39,  8.19,  9.89,  11.59, 13.29, 14.99,
                          16.79, 18.49, 20.19, 21.89, 23.59, 25.29};
  QMap<int, double> fees;
  // Entry n of the table is the percent for n instalments, for n from 1 to 12.
  for (int n = 1; n <= 12; ++n) fees.insert(n, table[n - 1]);
  return fees;
}

// `taxas_cartao` as an object, or as its JSON text; entries whose key is an integer and whose
// value is a number.
QMap<int, double> cardFees(const QJsonValue &value) {
  QJsonObject object = value.toObject();
  // Text that is not a JSON object parses to an empty object, which ends in the default table.
  if (value.isString()) object = QJsonDocument::fromJson(value.toString().toUtf8()).object();
  QMap<int, double> fees;
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool isInteger = false;
    const int n = it.key().toInt(&isInteger);
    // Keys that are not integers and values that are not numbers are skipped. A partial table is
    // kept as it is, so a count it lacks later reads as 0 percent in `instalmentOptions`.
    if (isInteger && it.value().isDouble()) fees.insert(n, it.value().toDouble());
  }
  // The default table is used only when nothing usable survived.
  return fees.isEmpty() ? defaultCardFees() : fees;
}

// Any value that is not a number, such as the string "12", keeps the fallback.
int integerOr(const QJsonObject &record, const char *key, int fallback) {
  const auto value = record.value(QLatin1String(key));
  return value.isDouble() ? value.toInt() : fallback;
}

}  // namespace

FeeSettings FeeSettings::defaults(const QString &provider) {
  FeeSettings fees;
  fees.provedor = provider;
  fees.taxasCartao = defaultCardFees();
  return fees;
}

FeeSettings FeeSettings::fromAnswer(const QJsonValue &answer, const QString &provider) {
  FeeSettings fees = defaults(provider);
  QJsonValue record = answer;
  // For example, `{"data":{...}}` yields the inner object, `[]` yields null and so the defaults,
  // and `[{...},{...}]` yields the first element.
  if (answer.isObject() && answer.toObject().contains("data")) {
    record = answer.toObject().value("data");
  } else if (answer.isArray()) {
    record = answer.toArray().isEmpty() ? QJsonValue() : answer.toArray().at(0);
  }
  if (!record.isObject()) return fees;
  const auto object = record.toObject();
  // Only an explicit `success: false` rejects the record; a record without `success` is read.
  if (object.value("success") == QJsonValue(false)) return fees;
  if (object.value("provedor").isString()) fees.provedor = object.value("provedor").toString();
  if (object.value("taxa_pix").isDouble()) fees.taxaPix = object.value("taxa_pix").toDouble();
  if (object.contains("taxas_cartao")) fees.taxasCartao = cardFees(object.value("taxas_cartao"));
  if (object.value("repassar_taxa_cliente").isBool())
    fees.repassarTaxaCliente = object.value("repassar_taxa_cliente").toBool();
  fees.maxParcelas = integerOr(object, "max_parcelas", fees.maxParcelas);
  fees.parcelasSemJuros = integerOr(object, "parcelas_sem_juros", fees.parcelasSemJuros);
  fees.valorMinimoParcelaCentavos =
      integerOr(object, "valor_minimo_parcela_centavos", fees.valorMinimoParcelaCentavos);
  QStringList methods;
  for (const auto &method : object.value("metodos_habilitados").toArray()) {
    const QString name = method.toString();
    // Only "pix" and "credit_card" are kept, each once. If none remain, both default methods stay
    // enabled.
    if ((name == u"pix" || name == u"credit_card") && !methods.contains(name)) methods << name;
  }
  if (!methods.isEmpty()) fees.metodosHabilitados = methods;
  return fees;
}

QList<InstalmentOption> instalmentOptions(double amount, const FeeSettings &fees, bool withFees,
                                          bool evenWithoutAmount) {
  QList<InstalmentOption> options;
  // Example: with amount 100, `parcelasSemJuros` 2 and the default table with fees, n = 3 gives
  // 9.89 %, a total of 109.89 and 36.63 per instalment. The minimum is 500 centavos, so R$ 5,00.
  if (amount <= 0 && !evenWithoutAmount) return options;
  const double minimum = fees.valorMinimoParcelaCentavos / 100.0;
  for (int n = 1; n <= fees.maxParcelas; ++n) {
    InstalmentOption option;
    option.n = n;
    option.semJuros = n <= fees.parcelasSemJuros;
    option.pct = option.semJuros || !withFees ? 0 : fees.taxasCartao.value(n);
    option.total = amount + option.pct / 100 * amount;
    option.valorParcela = option.total / n;
    // The tolerance keeps an exact minimum (8 × R$ 5,00 on R$ 40,00) from falling out by a bit.
    if (n == 1 || option.valorParcela + 1e-9 >= minimum) options.append(option);
  }
  return options;
}

QCoro::Task<FeeSettings> loadFeeSettings(SalesBackend backend, QString tenantId, QString provider) {
  const QJsonObject params{{"p_tenant_id", tenantId}, {"p_provedor", provider}};
  const QString function = QStringLiteral("get_tenant_payment_fees");
  const auto answer = co_await backend.client.rpc(function, params);
  // A failed call still returns settings, using the requested provider.
  if (!answer) co_return FeeSettings::defaults(provider);
  co_return FeeSettings::fromAnswer(*answer, provider);
}

}  // namespace velatto::sales
