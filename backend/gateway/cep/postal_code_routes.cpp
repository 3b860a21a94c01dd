/*
 * Answers one postal-code lookup from the devtools.ceps table, queried as service_role, in the
 * JSON shape of the public lookup service.
 */
#include "gateway/cep/postal_code_routes.h"

#include "gateway/auth/caller.h"

#include <QRegularExpression>

namespace velatto::backend {

QCoro::Task<HttpReply> PostalCodeRoutes::handle(const HttpRequest &request, const QString &code) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{8}$"));
  // The code must be exactly eight ASCII digits. Any other method or form gets 400 before the
  // database is touched.
  if (request.method != "GET" || !digits.match(code).hasMatch()) {
    co_return HttpReply::json(400, QJsonObject{{"erro", true}});
  }
  QList<PgStatement> outcomeStatements{PgStatement{
      "select cep, logradouro, complemento, bairro, localidade, uf, estado, regiao, ibge, ddd "
      "from devtools.ceps where cep = $1",
      {code.toUtf8()}}};
  const auto outcome =
      co_await runAsCaller(context_.pool, serviceRoleCaller(), std::move(outcomeStatements));
  // A database failure answers 500 with the same error body.
  if (!outcome) co_return HttpReply::json(500, QJsonObject{{"erro", true}});
  const PgRows &rows = outcome->first();
  // A well-formed but unknown code answers 200 with the error flag, as the public service does.
  if (rows.rows.isEmpty()) co_return HttpReply::json(200, QJsonObject{{"erro", true}});
  const auto field = [&](int column) { return QString::fromUtf8(rows.text(0, column)); };
  const QString cep = field(0);
  // The stored eight digits are shown with a hyphen, so 01310100 becomes 01310-100. Only the first
  // row is read, and unidade, gia and siafi have no column, so they are always empty.
  co_return HttpReply::json(200, QJsonObject{{"cep", cep.left(5) + QLatin1Char('-') + cep.mid(5)},
                                             {"logradouro", field(1)},
                                             {"complemento", field(2)},
                                             {"unidade", ""},
                                             {"bairro", field(3)},
                                             {"localidade", field(4)},
                                             {"uf", field(5)},
                                             {"estado", field(6)},
                                             {"regiao", field(7)},
                                             {"ibge", field(8)},
                                             {"gia", ""},
                                             {"ddd", field(9)},
                                             {"siafi", ""}});
}

}  // namespace velatto::backend
