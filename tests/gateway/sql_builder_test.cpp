/*
 * Tests SqlBuilder against a small in-memory SchemaCache instead of a live database: the builder
 * turns a parsed QueryRequest into a statement of SQL text plus separate params, or a RestError
 * with status and code. schema() builds five tables, their foreign keys and one function; query()
 * runs the real parser so inputs read like query strings; codeOf reduces an outcome to its error
 * code or "ok". Every builder gets a row cap of 1000, which the paging test checks against.
 */
#include "gateway/rest/sql_builder.h"
#include "gateway/rest/query_parser.h"

#include <gtest/gtest.h>

namespace velatto::backend {
namespace {

// Each column spec is "name type", with the type defaulting to text when absent; the third field
// is true only when the type is spelled text, the fourth is always false, and every table gets the
// primary key id.
TableInfo table(const QString &name, const QStringList &columns) {
  TableInfo info;
  info.name = name;
  for (const QString &column : columns) {
    const QStringList parts = column.split(QLatin1Char(' '));
    info.columns.append(ColumnInfo{parts[0], parts.value(1, QStringLiteral("text")),
                                   parts.value(1) == QLatin1String("text"), false});
  }
  info.primaryKey = {QStringLiteral("id")};
  return info;
}

// tenants <- tipos <- lotes, and profiles -> tenants; `ambiguo` has two keys to tenants.
SchemaCache schema() {
  SchemaCache cache;
  cache.addTable(table("tenants", {"id uuid", "nome text", "slug text", "ativo boolean"}));
  cache.addTable(table("tipos", {"id uuid", "tenant_id uuid", "nome text", "ativo boolean"}));
  cache.addTable(table("lotes", {"id uuid", "tipo_id uuid", "preco numeric", "descricao text"}));
  cache.addTable(table("profiles", {"id uuid", "tenant_id uuid", "nome text"}));
  // ambiguo has two foreign keys to tenants, so embedding it from tenants needs a hint to pick
  // one.
  cache.addTable(table("ambiguo", {"id uuid", "origem_id uuid", "destino_id uuid"}));
  cache.addForeignKey({"tipos_tenant_fk", "tipos", {"tenant_id"}, "tenants", {"id"}});
  cache.addForeignKey({"lotes_tipo_fk", "lotes", {"tipo_id"}, "tipos", {"id"}});
  cache.addForeignKey({"profiles_tenant_fk", "profiles", {"tenant_id"}, "tenants", {"id"}});
  cache.addForeignKey({"ambiguo_origem_fk", "ambiguo", {"origem_id"}, "tenants", {"id"}});
  cache.addForeignKey({"ambiguo_destino_fk", "ambiguo", {"destino_id"}, "tenants", {"id"}});
  // conta takes a uuid p_tenant_id and an integer p_limite flagged true; the call test succeeds
  // with p_tenant_id alone.
  cache.addFunction({"conta",
                     {{"p_tenant_id", "uuid", false}, {"p_limite", "integer", true}},
                     FunctionResult::SetOfRows});
  return cache;
}

// The error code of an outcome, or "ok".
template <typename T>
QByteArray codeOf(const std::expected<T, RestError> &outcome) {
  return outcome ? QByteArray("ok") : outcome.error().code;
}

// A parse failure is recorded and replaced by an empty QueryRequest, so the builder still runs.
QueryRequest query(const QList<std::pair<QString, QString>> &items) {
  auto parsed = QueryParser::parse(items);
  EXPECT_TRUE(parsed.has_value());
  return parsed.value_or(QueryRequest{});
}

TEST(SqlBuilderTest, HostileValuesTravelOnlyAsParameters) {
  const SchemaCache cache = schema();
  const SqlBuilder builder(cache, 1000);
  // Each hostile string reaches the builder three ways: as an eq. value, inside an or group with
  // eq and ilike, and inside an in list.
  for (const QString &hostile :
       {QStringLiteral("'; drop table tenants; --"), QStringLiteral("x\" or 1=1 --"),
        QStringLiteral("$$; drop table tenants; $$"), QStringLiteral(") or (true"),
        QStringLiteral("\\'; select pg_sleep(10); --")}) {
    // Wrapping the string in double quotes with inner quotes backslash-escaped keeps it one value
    // inside the group and the in list.
    const QString quoted = QLatin1Char('"') +
                           QString(hostile).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                           QLatin1Char('"');
    const auto built =
        builder.read(QStringLiteral("tenants"),
                     query({{"select", "id"},
                            {"nome", QStringLiteral("eq.") + hostile},
                            {"or", QStringLiteral("(slug.eq.%1,slug.ilike.*%1*)").arg(quoted)},
                            {"slug", QStringLiteral("in.(%1,b)").arg(quoted)}}),
                     {});
    ASSERT_TRUE(built.has_value()) << hostile.toStdString();
    const QString sql = QString::fromUtf8(built->statement.sql);
    // The SQL text must contain neither the hostile string nor the word drop, while at least one
    // non-null param must carry the string.
    EXPECT_FALSE(sql.contains(hostile)) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral("drop"))) << sql.toStdString();
    bool bound = false;
    for (const auto &param : built->statement.params)
      bound = bound || (param && QString::fromUtf8(*param).contains(hostile));
    EXPECT_TRUE(bound) << hostile.toStdString();
  }
}

TEST(SqlBuilderTest, NamesOutsideTheSchemaAreRefusedWithTheHostedCodes) {
  const SchemaCache cache = schema();
  const SqlBuilder builder(cache, 1000);
  const struct {
    const char *table;
    QList<std::pair<QString, QString>> items;
    int status;
    const char *code;
  } cases[] = {
      {"nada", {}, 404, "PGRST205"},
      {"tenants", {{"select", "id,senha"}}, 400, "42703"},
      {"tenants", {{"senha", "eq.1"}}, 400, "42703"},
      {"tenants", {{"order", "senha.desc"}}, 400, "42703"},
      {"tenants", {{"select", "id,lotes(id)"}}, 400, "PGRST200"},
      {"tenants", {{"select", "id,ambiguo(id)"}}, 300, "PGRST201"},
      {"tenants", {{"select", "id"}, {"tipos.ativo", "eq.true"}}, 400, "PGRST108"},
      {"tenants", {{"select", "id,tipos(id)"}, {"tipos.senha", "eq.1"}}, 400, "42703"},
  };
  for (const auto &c : cases) {
    const auto built = builder.read(QString::fromUtf8(c.table), query(c.items), {});
    ASSERT_FALSE(built.has_value()) << c.table;
    EXPECT_EQ(built.error().status, c.status) << c.table;
    EXPECT_EQ(built.error().code, QByteArray(c.code)) << c.table;
  }
  // A hint picks one of two keys.
  EXPECT_TRUE(builder.read("tenants", query({{"select", "id,ambiguo!ambiguo_origem_fk(id)"}}), {})
                  .has_value());
}

TEST(SqlBuilderTest, EmbedsJoinLaterallyByRelationshipKind) {
  const SchemaCache cache = schema();
  const SqlBuilder builder(cache, 1000);
  // profiles to tenants through tenant_id is many-to-one, built as a row_to_json LEFT JOIN
  // LATERAL; tipos to lotes is one-to-many, and !inner turns its json_agg into an INNER JOIN
  // LATERAL with a not-null check on the joined j.
  const auto manyToOne =
      builder.read("profiles", query({{"select", "id,dono:tenant_id(nome)"}}), {});
  ASSERT_TRUE(manyToOne.has_value());
  EXPECT_TRUE(manyToOne->statement.sql.contains("row_to_json"));
  EXPECT_TRUE(manyToOne->statement.sql.contains("LEFT JOIN LATERAL"));
  const auto inner = builder.read(
      "tipos", query({{"select", "id,lotes!inner(preco)"}, {"lotes.preco", "gt.10"}}), {});
  ASSERT_TRUE(inner.has_value());
  EXPECT_TRUE(inner->statement.sql.contains("json_agg"));
  EXPECT_TRUE(inner->statement.sql.contains("INNER JOIN LATERAL"));
  EXPECT_TRUE(inner->statement.sql.contains(".j IS NOT NULL"));
}

TEST(SqlBuilderTest, PagingNeverExceedsTheRowCap) {
  const SchemaCache cache = schema();
  const SqlBuilder builder(cache, 1000);
  // A limit of 5000 is held to the cap, so 1000 appears among the params; a Range starting at 1000
  // is reported back as the offset.
  const auto asked = builder.read("tenants", query({{"limit", "5000"}}), {});
  ASSERT_TRUE(asked.has_value());
  EXPECT_TRUE(asked->statement.params.contains(QByteArray("1000")));
  ReadOptions range;
  range.rangeOffset = 1000;
  range.rangeLimit = 1000;
  const auto paged = builder.read("tenants", query({}), range);
  ASSERT_TRUE(paged.has_value());
  EXPECT_EQ(paged->offset, 1000);
}

TEST(SqlBuilderTest, WritesNeedFiltersAndKnownColumns) {
  const SchemaCache cache = schema();
  const SqlBuilder builder(cache, 1000);
  // Update and delete with no filter give 21000; a hostile key is an unknown column, PGRST204; an
  // array holding a non-object and non-JSON text both give PGRST102.
  EXPECT_EQ(codeOf(builder.update("tenants", query({}), R"({"nome":"x"})", {})), "21000");
  EXPECT_EQ(codeOf(builder.remove("tenants", query({}), {})), "21000");
  EXPECT_EQ(
      codeOf(builder.insert("tenants", query({}), R"({"nome); drop table tenants; --":"x"})", {})),
      "PGRST204");
  EXPECT_EQ(codeOf(builder.insert("tenants", query({}), R"([{"nome":"x"}, 3])", {})), "PGRST102");
  EXPECT_EQ(codeOf(builder.insert("tenants", query({}), "não é json", {})), "PGRST102");
  // Objects with different keys still form one bulk insert through json_populate_recordset, and
  // return=representation adds RETURNING.
  const auto bulk =
      builder.insert("tenants", query({}), R"([{"nome":"a"},{"slug":"b"}])",
                     WriteOptions{ReturnMode::Representation, ConflictMode::None, false});
  ASSERT_TRUE(bulk.has_value());
  EXPECT_TRUE(bulk->statement.sql.contains("json_populate_recordset"));
  EXPECT_TRUE(bulk->statement.sql.contains("RETURNING"));
}

TEST(SqlBuilderTest, FunctionCallsMatchNamedArguments) {
  const SchemaCache cache = schema();
  const SqlBuilder builder(cache, 1000);
  // Arguments are matched by name: an unknown name or a missing p_tenant_id gives PGRST202, and a
  // function absent from the cache is 404.
  const auto ok = builder.call("conta", query({}),
                               R"({"p_tenant_id":"00000000-0000-0000-0000-000000000000"})", {});
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->returnsSet);
  EXPECT_TRUE(ok->statement.sql.contains("json_to_record"));
  EXPECT_EQ(codeOf(builder.call("conta", query({}), R"({"p_outro":1})", {})), "PGRST202");
  EXPECT_EQ(codeOf(builder.call("conta", query({}), R"({})", {})), "PGRST202");
  const auto unknown = builder.call("pg_sleep", query({}), R"({})", {});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().status, 404);
}

}  // namespace
}  // namespace velatto::backend
