/*
 * Pins the exact HTTP requests that TableQuery and RpcCall build, and how readReply turns an
 * HttpReply into a value or a BackendError. URL cases compare the fully encoded URL against kBase
 * plus an expected suffix, so any change in parameter order, spacing or quoting fails. Header
 * cases tie Accept and Prefer to the read mode and the kind of write. Reply cases cover single-row
 * modes, counts taken from Content-Range, scalar and empty bodies, and broken bodies with their
 * error codes and messages.
 */
#include "app/backend/postgrest_query.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QJsonArray>

using namespace velatto::backend;

namespace {

// The base has no path; every expected URL is appended to it directly.
const QString kBase = QStringLiteral("http://127.0.0.1:54321");

QByteArray header(const HttpRequest &request, const QByteArray &name) {
  return request.header(name).value_or("<none>");
}

HttpReply reply(int status, QByteArray body, HttpHeaders headers = {}) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

}  // namespace

TEST(TableQuery, BuildsExactPostgrestUrls) {
  struct Case {
    const char *name;
    TableQuery query;
    const char *method;
    QByteArray url;  // after the base
  };
  // Worth noting below: blanks and newlines inside select are dropped, and range(1000, 1999)
  // becomes offset=1000&limit=1000. Two bounds on one column give two parameters, and several
  // orders join with a comma. Reads default to select=*, while insert, update and delete send no
  // select.
  const Case cases[] = {
      {"aliased embed",
       TableQuery::from("admin_profiles")
           .select("id,user_id,tenants:tenant_id(id,nome,slug,bloqueado)")
           .eq("user_id", "u-1"),
       "GET",
       "/rest/v1/"
       "admin_profiles?select=id,user_id,tenants:tenant_id(id,nome,slug,bloqueado)&user_id=eq.u-1"},
      {"inner embed, filters on the embed, paging",
       TableQuery::from("disponibilidade_ingresso")
           .select("id, data,\n tipos_ingresso!inner(id, ativo)")
           .eq("ativo", true)
           .eq("tipos_ingresso.tenant_id", "T")
           .gte("data", QDate(2025, 1, 2))
           .gt("estoque_disponivel", 0)
           .order("id")
           .range(1000, 1999),
       "GET",
       "/rest/v1/"
       "disponibilidade_ingresso?select=id,data,tipos_ingresso!inner(id,ativo)&ativo=eq.true"
       "&tipos_ingresso.tenant_id=eq.T&data=gte.2025-01-02&estoque_disponivel=gt.0&order=id.asc"
       "&offset=1000&limit=1000"},
      {"two bounds on one column, several orders, limit",
       TableQuery::from("disponibilidade_acomodacao")
           .select("id")
           .gte("data", "2025-03-01")
           .lt("data", "2025-03-04")
           .order("prioridade")
           .order("codigo", false)
           .limit(5),
       "GET",
       "/rest/v1/disponibilidade_acomodacao?select=id&data=gte.2025-03-01&data=lt.2025-03-04"
       "&order=prioridade.asc,codigo.desc&limit=5"},
      {"in-list items with list punctuation are quoted",
       TableQuery::from("lotes_ingresso").select("id").in("id", {"a", "b,c", "x\"y"}), "GET",
       "/rest/v1/lotes_ingresso?select=id&id=in.(a,%22b,c%22,%22x%5C%22y%22)"},
      {"or-group values are always quoted",
       TableQuery::from("usuarios")
           .select("nome")
           .eq("tenant_id", "T")
           .anyOf(OrGroup().eq("email", "a@b.com").eq("cpf", "1,2).or=(x")),
       "GET",
       "/rest/v1/"
       "usuarios?select=nome&tenant_id=eq.T&or=(email.eq.%22a%40b.com%22,cpf.eq.%221,2).or%3D(x%"
       "22)"},
      {"pattern, negated null test, blanks and accents encoded",
       TableQuery::from("usuarios")
           .select("*")
           .ilike("nome", "*joão silva*")
           .notNull("cpf")
           .negate("status", "eq", "cancelado"),
       "GET",
       "/rest/v1/"
       "usuarios?select=*&nome=ilike.*jo%C3%A3o%20silva*&cpf=not.is.null&status=not.eq.cancelado"},
      {"plus sign of an offset is encoded",
       TableQuery::from("cupons").eq("validade", "2025-01-01T00:00:00+00:00"), "GET",
       "/rest/v1/cupons?select=*&validade=eq.2025-01-01T00:00:00%2B00:00"},
      {"count only", TableQuery::from("tarifas").eq("tenant_id", "T").countOnly(), "HEAD",
       "/rest/v1/tarifas?select=*&tenant_id=eq.T"},
      {"insert", TableQuery::from("pedidos").insert(QJsonObject{{"total", 10}}, true), "POST",
       "/rest/v1/pedidos"},
      {"update with filter",
       TableQuery::from("pedido_adicionais")
           .update(QJsonObject{{"estoque_reservado_em", QJsonValue()}})
           .eq("id", "r1"),
       "PATCH", "/rest/v1/pedido_adicionais?id=eq.r1"},
      {"delete with filter", TableQuery::from("itens_pedido").remove().eq("pedido_id", "P"),
       "DELETE", "/rest/v1/itens_pedido?pedido_id=eq.P"},
  };
  // In-list values holding a comma or quote get wrapped in %22 with the quote backslash-escaped
  // (%5C%22). Or-group values are always quoted, with '@' and '=' encoded. The '+' of a time
  // offset becomes %2B.
  for (const auto &c : cases) {
    const auto request = c.query.toRequest(kBase);
    EXPECT_EQ(request.method, QByteArray(c.method)) << c.name;
    // toEncoded compares the wire form, so %20 against '+' or a raw accent would differ.
    EXPECT_EQ(request.url.toEncoded(), kBase.toUtf8() + c.url) << c.name;
  }
}

TEST(TableQuery, HeadersFollowTheReadModeAndWrite) {
  struct Case {
    const char *name;
    TableQuery query;
    QByteArray accept;
    QByteArray prefer;
    QByteArray body;
  };
  // atMostOne keeps plain JSON because the single row is picked client-side. Insert with true asks
  // return=representation, while the bulk insert without it and delete ask return=minimal; reads
  // carry no body.
  const Case cases[] = {
      {"rows", TableQuery::from("t").select("id"), "application/json", "<none>", ""},
      {"exactly one", TableQuery::from("t").exactlyOne(), "application/vnd.pgrst.object+json",
       "<none>", ""},
      // At most one of a GET is decided here from the rows, so the server sends an array.
      {"at most one", TableQuery::from("t").atMostOne(), "application/json", "<none>", ""},
      {"count only", TableQuery::from("t").countOnly(), "application/json", "count=exact", ""},
      {"rows with count", TableQuery::from("t").withCount(), "application/json", "count=exact", ""},
      {"insert returning one",
       TableQuery::from("t").insert(QJsonObject{{"a", 1}}, true).exactlyOne(),
       "application/vnd.pgrst.object+json", "return=representation", R"({"a":1})"},
      {"bulk insert without return",
       TableQuery::from("t").insert(QJsonArray{QJsonObject{{"a", 1}}, QJsonObject{{"a", 2}}}),
       "application/json", "return=minimal", R"([{"a":1},{"a":2}])"},
      {"delete", TableQuery::from("t").remove().eq("id", 1), "application/json", "return=minimal",
       ""},
  };
  for (const auto &c : cases) {
    const auto request = c.query.toRequest(kBase);
    EXPECT_EQ(header(request, "Accept"), c.accept) << c.name;
    EXPECT_EQ(header(request, "Prefer"), c.prefer) << c.name;
    // Content-Type is expected on every request, including bodiless GET and HEAD.
    EXPECT_EQ(header(request, "Content-Type"), "application/json") << c.name;
    EXPECT_EQ(request.body, c.body) << c.name;
  }
}

TEST(RpcCall, PostsNamedParametersWithOptionalRange) {
  const auto request =
      RpcCall("get_all_clientes", {{"p_tenant_id", "T"}}).range(0, 999).toRequest(kBase);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url.toEncoded(),
            kBase.toUtf8() + "/rest/v1/rpc/get_all_clientes?offset=0&limit=1000");
  EXPECT_EQ(request.body, R"({"p_tenant_id":"T"})");
  // A call without parameters still posts the empty object "{}", not an empty body.
  EXPECT_EQ(RpcCall("get_maintenance_status").toRequest(kBase).body, "{}");
}

TEST(TableQuery, ReadsRepliesInItsMode) {
  const auto atMostOne = TableQuery::from("t").atMostOne();
  // atMostOne on a 200: "[]" gives null data, one row gives that object, and two rows give
  // PGRST116 with status 406 although the reply itself was 200.
  EXPECT_TRUE(atMostOne.readReply(reply(200, "[]"))->data.isNull());
  EXPECT_EQ(atMostOne.readReply(reply(200, R"([{"id":1}])"))->data.toObject().value("id"), 1);
  const auto several = atMostOne.readReply(reply(200, R"([{"id":1},{"id":2}])"));
  ASSERT_FALSE(several.has_value());
  EXPECT_EQ(several.error().code, "PGRST116");
  EXPECT_EQ(several.error().status, 406);

  // exactlyOne passes the server's 406 object through, keeping its code and details.
  const auto missing = TableQuery::from("tenants").exactlyOne().readReply(reply(
      406,
      R"({"code":"PGRST116","message":"JSON object requested, multiple (or no) rows returned","details":"The result contains 0 rows","hint":null})"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "PGRST116");
  EXPECT_EQ(missing.error().details, "The result contains 0 rows");

  // A function read as at most one: "0 rows" is null, not an error.
  const auto none =
      RpcCall("get_payment_public_config")
          .atMostOne()
          .readReply(reply(
              406,
              R"({"code":"PGRST116","message":"JSON object requested","details":"The result contains 0 rows"})"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->data.isNull());

  const auto counted = TableQuery::from("t").countOnly();
  // The count is the total after the slash; the header name matches case-insensitively and a 206
  // partial reply is accepted.
  EXPECT_EQ(counted.readReply(reply(200, "", {{"Content-Range", "*/42"}}))->count, 42);
  EXPECT_EQ(counted.readReply(reply(206, "", {{"content-range", "0-9/137"}}))->count, 137);
}

TEST(BackendReply, ScalarsAndEmptyBodiesAreValues) {
  const RpcCall call("gerar_qr_code_unico");
  EXPECT_EQ(call.readReply(reply(200, R"("QR-123")"))->data.toString(), "QR-123");
  EXPECT_EQ(call.readReply(reply(200, "true"))->data, QJsonValue(true));
  EXPECT_EQ(call.readReply(reply(200, "42"))->data, QJsonValue(42));
  // A 204 with an empty body is a null value, not an error.
  EXPECT_TRUE(call.readReply(reply(204, ""))->data.isNull());
}

TEST(BackendReply, BrokenBodiesAreClearErrors) {
  struct Case {
    const char *name;
    HttpReply reply;
    QString code;
    QString message;
  };
  // These two replies carry no body at all, only a transport error text or the time-out flag.
  HttpReply offline;
  offline.transportError = QStringLiteral("Connection refused");
  HttpReply late;
  late.timedOut = true;
  // HTML is recognised by its leading doctype or html tag, or by a text/html Content-Type. Plain
  // text gives an empty code with the text as message. Error codes and messages come from
  // code/message, error_code/msg, error/error_description, or an edge body's code with its error
  // text.
  const Case cases[] = {
      {"HTML page where JSON was expected",
       reply(200, "<!DOCTYPE html><html><body>Bad gateway</body></html>"), "resposta_html",
       "Erro de comunicação com o servidor. Tente novamente."},
      {"HTML error page", reply(502, "<html><h1>502</h1></html>", {{"Content-Type", "text/html"}}),
       "resposta_html", "Erro de comunicação com o servidor. Tente novamente."},
      {"truncated JSON", reply(200, R"([{"id":1},{"id":)"), "resposta_invalida",
       "Resposta inválida do servidor"},
      {"plain-text refusal", reply(503, "Service Unavailable"), "", "Service Unavailable"},
      {"no connection", offline, "erro_rede", "Failed to fetch"},
      {"time-out", late, "tempo_esgotado", "Tempo de resposta esgotado"},
      {"PostgREST error object",
       reply(409,
             R"j({"code":"23505","message":"duplicate key","details":"Key (id)","hint":null})j"),
       "23505", "duplicate key"},
      {"auth error",
       reply(
           400,
           R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})"),
       "invalid_credentials", "Invalid login credentials"},
      {"older auth error",
       reply(
           400,
           R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Already Used"})"),
       "invalid_grant", "Invalid Refresh Token: Already Used"},
      {"edge refusal", reply(400, R"({"error":"Pagador incompleto","code":"PAGADOR_INCOMPLETO"})"),
       "PAGADOR_INCOMPLETO", "Pagador incompleto"},
  };
  for (const auto &c : cases) {
    const auto result = TableQuery::from("t").readReply(c.reply);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
    // The error's status mirrors the reply's own, including the transport-failure replies that
    // never set one.
    EXPECT_EQ(result.error().status, c.reply.status) << c.name;
  }
}
