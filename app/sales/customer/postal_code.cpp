/*
 * Looks up a CEP through the injected transport and maps the JSON answer onto a PostalAddress.
 * Every failure, whether bad input, transport error, non-object body or an unknown CEP, becomes an
 * empty optional.
 */
#include "app/sales/customer/postal_code.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace velatto::sales {

namespace {

// Each lookup gives up after ten seconds.
constexpr std::chrono::milliseconds kTimeout{10'000};

}  // namespace

QCoro::Task<std::optional<PostalAddress>> lookUpPostalCode(backend::HttpTransport &transport,
                                                           QString baseUrl, QString cep) {
  static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
  // Only exactly eight digits are sent, so a masked "01310-100" is refused without any request. An
  // empty base URL also ends the lookup here.
  if (!eightDigits.match(cep).hasMatch() || baseUrl.isEmpty()) co_return std::nullopt;
  backend::HttpRequest request;
  request.url = QUrl(baseUrl + QStringLiteral("/ws/") + cep + QStringLiteral("/json/"));
  request.setHeader("Accept", "application/json");
  request.timeout = kTimeout;
  const auto reply = co_await transport.send(std::move(request));
  if (!reply.isSuccess()) co_return std::nullopt;
  const auto document = QJsonDocument::fromJson(reply.body);
  if (!document.isObject()) co_return std::nullopt;
  const QJsonObject answer = document.object();
  // Only the presence of an `erro` key is checked, not its value.
  if (answer.contains(QLatin1String("erro"))) co_return std::nullopt;
  // Any field missing from the answer becomes an empty string.
  co_return PostalAddress{answer.value("logradouro").toString(), answer.value("bairro").toString(),
                          answer.value("localidade").toString(), answer.value("uf").toString()};
}

}  // namespace velatto::sales
