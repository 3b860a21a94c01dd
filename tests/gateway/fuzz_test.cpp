// Seeded random inputs for the parsers that take bytes straight from clients: the error-report
// envelope, the REST grammar (through to the SQL it builds) and the HTTP request reader. Valid
// inputs are mutated with the grammar's own tokens; nothing may crash (the sanitized copy of this
// suite catches overflows and reads past a buffer), and what gets through must keep its
// invariants. The run is fixed in length and seed, so a failure reproduces; VELATTO_FUZZ_ROUNDS
// makes a longer session.

#include "gateway/db/schema_cache.h"
#include "gateway/http/http_limits.h"
#include "gateway/http/query_string.h"
#include "gateway/http/request_reader.h"
#include "gateway/ingest/sentry_envelope.h"
#include "gateway/rest/query_parser.h"
#include "gateway/rest/sql_builder.h"

#include <QRegularExpression>

#include <random>

#include <gtest/gtest.h>

namespace velatto::backend {
namespace {

// Feeds seeded random inputs to three client-facing parsers: the error-report envelope, the REST
// query grammar through to SQL building, and the HTTP request reader. Mutator starts each input
// from a seed picked at random and applies one to six edits, including the grammar's own tokens;
// every choice comes from one fixed-seed mt19937, so each run repeats the same inputs. rounds lets
// a positive VELATTO_FUZZ_ROUNDS replace a test's default count. Each test checks invariants on
// whatever is accepted, and also requires a minimum share of inputs to get through, so the
// mutations cannot turn into rejection alone.
int rounds(int normal) {
  const int asked = qEnvironmentVariableIntValue("VELATTO_FUZZ_ROUNDS");
  return asked > 0 ? asked : normal;
}

// A single generator drives the seed choice, every edit and number(), so the inputs depend on the
// order of calls as well as on the seed.
class Mutator {
 public:
  Mutator(QList<QByteArray> seeds, QList<QByteArray> tokens, quint32 seed)
      : seeds_(std::move(seeds)), tokens_(std::move(tokens)), random_(seed) {}

  QByteArray next() {
    QByteArray input = pick(seeds_);
    const int edits = 1 + int(random_() % 6);
    for (int i = 0; i < edits; ++i) edit(input);
    return input;
  }

  // Returns a value in [0, bound); bound must be nonzero.
  quint32 number(quint32 bound) { return random_() % bound; }

 private:
  const QByteArray &pick(const QList<QByteArray> &list) { return list[random_() % list.size()]; }

  void edit(QByteArray &input) {
    // Picks a position from 0 to size inclusive, so insertions can land at the very end; on an
    // empty input it is 0.
    const auto at = [&] { return input.isEmpty() ? 0 : qsizetype(random_() % (input.size() + 1)); };
    switch (random_() % 7) {
      case 0:  // flip a byte
        // at() can equal size, so the modulo keeps the index inside the array.
        if (!input.isEmpty()) input[at() % input.size()] = char(random_());
        break;
      case 1:  // the grammar's own pieces, where they do not belong
        input.insert(at(), pick(tokens_));
        break;
      case 2: {  // drop a range
        const qsizetype from = at();
        input.remove(from, qsizetype(random_() % 16));
        break;
      }
      case 3: {  // repeat a range (deep nesting, long lists)
        const qsizetype from = at();
        // A piece of 1 to 8 bytes, repeated 1 to 64 times, so one edit adds at most 512 bytes.
        const QByteArray piece = input.mid(from, 1 + qsizetype(random_() % 8));
        input.insert(from, piece.repeated(1 + int(random_() % 64)));
        break;
      }
      case 4:  // splice with another seed
        // Keeps a prefix of this input and appends another seed with its first 0 to 31 bytes
        // dropped.
        input = input.left(at()) + pick(seeds_).mid(qsizetype(random_() % 32));
        break;
      case 5:
        input.truncate(at());
        break;
      default:
        // Inserts one byte below 32, which covers NUL and line breaks.
        input.insert(at(), QByteArray(1, char(random_() % 32)));  // control bytes, NUL
        break;
    }
  }

  QList<QByteArray> seeds_;
  QList<QByteArray> tokens_;
  std::mt19937 random_;
};

TEST(Fuzz, ErrorReportEnvelopes) {
  Mutator mutator(
      {"{\"event_id\":\"9ec79c33ec9942ab8353589fcb2e04dc\"}\n{\"type\":\"event\",\"length\":16}\n"
       "{\"message\":\"x\"}\n",
       "{}\n{\"type\":\"event\"}\n{\"level\":\"error\"}\n{\"type\":\"attachment\",\"length\":3}"
       "\nabc",
       "{\"dsn\":\"http://k@h/1\"}\n{\"type\":\"session\"}\n{\"sid\":\"1\"}\n"},
      {"\n", "{", "}", "\"length\":", "9223372036854775807", "18446744073709551616", "-1", "1e308",
       "0.5", "NaN", "\"type\":\"event\"", ",", "\"event_id\":1"},
      0x5e47);
  int parsed = 0;
  const int total = rounds(100000);
  for (int i = 0; i < total; ++i) {
    const QByteArray input = mutator.next();
    const auto envelope = SentryEnvelope::parse(input);
    if (envelope) {
      ++parsed;
      // An accepted envelope never yields more than 100 events; on failure the input is printed as
      // hex so it can be replayed.
      EXPECT_LE(envelope->events.size(), 100) << input.toHex().constData();
    }
  }
  // More than one input in twenty must still parse.
  EXPECT_GT(parsed, total / 20);
}

// Two tables, with items.tenant_id referencing tenants.id so seeds can embed items(...) from
// tenants, plus one set-returning function, buscar, for call().
SchemaCache fuzzSchema() {
  SchemaCache schema;
  TableInfo tenants;
  tenants.name = QStringLiteral("tenants");
  tenants.columns = {
      {"id", "uuid", false, false}, {"nome", "text", true, false}, {"tags", "text[]", false, true}};
  tenants.primaryKey = {QStringLiteral("id")};
  schema.addTable(tenants);
  TableInfo items;
  items.name = QStringLiteral("items");
  items.columns = {{"id", "uuid", false, false},
                   {"tenant_id", "uuid", false, false},
                   {"valor", "numeric(12,2)", false, false}};
  items.primaryKey = {QStringLiteral("id")};
  schema.addTable(items);
  schema.addForeignKey({"items_tenant_id_fkey", "items", {"tenant_id"}, "tenants", {"id"}});
  schema.addFunction({"buscar",
                      {{"p_nome", "text", false}, {"p_limite", "integer", true}},
                      FunctionResult::SetOfRows});
  return schema;
}

// Every $n the statement names has a value, and every value is named.
void expectParametersMatch(const BuiltStatement &built, const QByteArray &input) {
  // Only the highest placeholder is compared: SQL ending in "$1 ... $2" needs exactly two params.
  static const QRegularExpression placeholder(QStringLiteral("\\$(\\d+)"));
  int highest = 0;
  auto matches = placeholder.globalMatch(QString::fromUtf8(built.statement.sql));
  while (matches.hasNext()) highest = std::max(highest, matches.next().captured(1).toInt());
  EXPECT_EQ(highest, built.statement.params.size()) << input.constData();
}

TEST(Fuzz, RestGrammarThroughToSql) {
  const SchemaCache schema = fuzzSchema();
  const SqlBuilder builder(schema, 1000);
  Mutator mutator(
      {"select=id,nome,items(valor)&nome=ilike.*a*&order=nome.desc.nullslast&limit=10&offset=5",
       "select=n:nome,_p:id,_s:items!inner(_p:valor)&or=(nome.eq.a,and(id.is.null,nome.neq.b))",
       "items.order=valor&items.limit=2&select=*,items(*)&id=in.(\"a,b\",c)&not.and=(nome.like.x)",
       "select=id::text,nome&tags=is.not_null&columns=\"id\",\"nome\"&on_conflict=id"},
      {"(",       ")",       ",",
       ".",       "!",       ":",
       "::",      "*",       "\"",
       "\\",      "not.",    "or=",
       "and=",    "eq.",     "in.(",
       "is.null", "select=", "order=",
       "limit=",  "&",       "=",
       "%00",     "%",       "_p",
       "_s",      "items(",  "99999999999999999999",
       "-1",      "\xc3\x28"},
      0x9a55);
  const QByteArray body = R"({"nome":"x","id":"00000000-0000-4000-8000-000000000000"})";
  int builtCount = 0;
  const int total = rounds(40000);
  for (int i = 0; i < total; ++i) {
    const QByteArray input = mutator.next();
    // The raw bytes are percent-decoded first, as a real query string would be; queries the parser
    // rejects are skipped.
    const auto query = QueryParser::parse(decodeQueryString(input));
    if (!query) continue;
    // Each parsed query goes through all five statement kinds, and any of them may refuse it.
    for (const auto &statement :
         {builder.read(QStringLiteral("tenants"), *query, ReadOptions{}),
          builder.insert(QStringLiteral("tenants"), *query, body, WriteOptions{}),
          builder.update(QStringLiteral("tenants"), *query, body, WriteOptions{}),
          builder.remove(QStringLiteral("items"), *query, WriteOptions{}),
          builder.call(QStringLiteral("buscar"), *query, R"({"p_nome":"a"})", ReadOptions{})}) {
      if (statement) {
        ++builtCount;
        expectParametersMatch(*statement, input);
      }
    }
  }
  // Mutants must still reach the SQL builder often, or the run proves little.
  EXPECT_GT(builtCount, total / 10);
}

TEST(Fuzz, HttpRequestsInAnyPieces) {
  HttpLimits limits;
  limits.maxBodyBytes = 4096;
  limits.maxHeadBytes = 2048;
  limits.maxTargetBytes = 1024;
  limits.maxHeaderFields = 20;
  // The second seed has no comma between its literals, so it is a POST with a body followed by a
  // GET on the same connection.
  Mutator mutator(
      {"GET /rest/v1/tenants?select=id HTTP/1.1\r\nHost: x\r\napikey: k\r\n\r\n",
       "POST /rest/v1/t HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
       "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       "PATCH /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;e=1\r\nhello\r\n0\r\nT: "
       "1\r\n\r\n"},
      {"\r\n", "\n", "\r", ":", " ", "Content-Length: ", "Transfer-Encoding: chunked\r\n",
       "Content-Length: 99999999999999999999\r\n", "ffffffffffffffff\r\n", "0\r\n\r\n",
       "Expect: 100-continue\r\n", "HTTP/2.0", "\t"},
      0xb7e1);
  int requests = 0;
  const int total = rounds(100000);
  for (int i = 0; i < total; ++i) {
    const QByteArray input = mutator.next();
    // A fresh reader per input keeps one input's leftovers from affecting the next.
    RequestReader reader(limits);
    qsizetype offset = 0;
    bool refused = false;
    while (offset < input.size() && !refused) {
      // Pieces of 1 to 64 bytes put split points inside tokens, line breaks and chunk sizes.
      const qsizetype piece = 1 + qsizetype(mutator.number(64));
      reader.append(QByteArrayView(input).sliced(offset, std::min(piece, input.size() - offset)));
      offset += piece;
      // Drains every complete request after each append: monostate means more bytes are needed,
      // and a refusal ends this input.
      while (true) {
        RequestReader::Step step = reader.next();
        if (std::holds_alternative<std::monostate>(step)) break;
        if (std::holds_alternative<ReadRefusal>(step)) {
          refused = true;
          break;
        }
        const WireRequest &request = std::get<WireRequest>(step);
        ++requests;
        EXPECT_LE(request.body.size(), limits.maxBodyBytes) << input.toHex().constData();
        EXPECT_LE(request.target.size(), limits.maxTargetBytes) << input.toHex().constData();
      }
      // Held bytes stay bounded: a head, a body and the piece that just came.
      EXPECT_LE(reader.bufferedBytes(), limits.maxHeadBytes + limits.maxBodyBytes + 1024 + 64);
    }
  }
  // More than one request per ten inputs must get through whole.
  EXPECT_GT(requests, total / 10);
}

}  // namespace
}  // namespace velatto::backend
