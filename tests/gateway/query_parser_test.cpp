/*
 * Tests the REST query parser at four levels: select lists, single column conditions, and/or
 * groups, and whole query strings. Select parses are compared as text through a local renderer
 * that rebuilds each item as alias:name!hint!inner::cast(children), so one expected string checks
 * the whole tree. Each test pairs inputs that must parse with malformed or hostile ones that must
 * yield no value. Refused select lists must also carry status 400 and code PGRST100. The tests
 * share no state.
 */
#include "gateway/rest/query_parser.h"

#include <gtest/gtest.h>

namespace velatto::backend {
namespace {

// A compact rendering of a select tree, to compare parses as text.
QString render(const std::vector<SelectItem> &items) {
  // Items are joined by bare commas, so the spaces accepted on input, as in " id , nome ", never
  // appear in the rendering.
  QStringList parts;
  for (const SelectItem &item : items) {
    QString text;
    // An AllColumns item prints only "*"; render ignores any alias, hint or cast it carries.
    if (item.kind == SelectItem::Kind::AllColumns) {
      text = QStringLiteral("*");
    } else {
      // The alias and its colon appear only when the alias is non-empty, e.g. alias valor on name
      // preco renders as valor:preco.
      text = (item.alias.isEmpty() ? QString() : item.alias + QLatin1Char(':')) + item.name;
      if (!item.hint.isEmpty()) text += QLatin1Char('!') + item.hint;
      // The fields print in a fixed order of hint, then !inner, then the cast, so an expected
      // string must list them in that order.
      if (item.inner) text += QStringLiteral("!inner");
      if (!item.cast.isEmpty()) text += QStringLiteral("::") + item.cast;
      // Only Embed items print their children, recursing through render; an embed with no children
      // renders as name(), which the vazio() case relies on.
      if (item.kind == SelectItem::Kind::Embed)
        text += QLatin1Char('(') + render(item.children) + QLatin1Char(')');
    }
    parts.append(text);
  }
  return parts.join(QLatin1Char(','));
}

// A case passes only if every field that render prints came out right; the first two inputs differ
// only in spacing and share one expected text.
TEST(QueryParserTest, SelectListsParseIntoColumnsCastsAndEmbeds) {
  const struct {
    const char *input;
    const char *expected;
  } cases[] = {
      {"id,nome", "id,nome"},
      {" id , nome ", "id,nome"},
      {"*", "*"},
      {"*,valor:preco::text", "*,valor:preco::text"},
      {"tenants:tenant_id(id,nome,slug,bloqueado)", "tenants:tenant_id(id,nome,slug,bloqueado)"},
      {"id,tipos_ingresso!inner(id,ativo),lotes_ingresso(id)",
       "id,tipos_ingresso!inner(id,ativo),lotes_ingresso(id)"},
      {"a(b(c(d)))", "a(b(c(d)))"},
      {"dono:tenants!admin_profiles_tenant_id_fkey!inner(id)",
       "dono:tenants!admin_profiles_tenant_id_fkey!inner(id)"},
      {"vazio()", "vazio()"},
  };
  for (const auto &c : cases) {
    const auto parsed = QueryParser::parseSelect(QString::fromUtf8(c.input));
    // ASSERT stops at the first input that does not parse and names it, so the rendering is never
    // taken from an empty result.
    ASSERT_TRUE(parsed.has_value()) << c.input;
    EXPECT_EQ(render(*parsed), QString::fromUtf8(c.expected)) << c.input;
  }
}

// Each input must be refused: statements, comments, a subquery, a regclass cast (while ::text
// passes above), empty text, a trailing comma, !inner without parentheses, a quoted name, two
// names separated by a space, doubled parentheses, deep nesting, a JSON arrow and a non-ASCII
// name.
TEST(QueryParserTest, HostileOrMalformedSelectListsAreRefused) {
  for (const char *input :
       {"id;drop table tenants", "id,nome)--", "id/*x*/", "(select 1)", "nome::regclass",
        "nome::text;select", "a:(b)", "", "id,", "a!inner", "\"id\"", "id nome", "a((b))",
        "tenants:tenant_id(id);drop", "a(b(c(d(e(f(g(h(i(j))))))))))", "nome->>x", "ação"}) {
    const auto parsed = QueryParser::parseSelect(QString::fromUtf8(input));
    ASSERT_FALSE(parsed.has_value()) << input;
    EXPECT_EQ(parsed.error().status, 400) << input;
    EXPECT_EQ(parsed.error().code, "PGRST100") << input;
  }
}

// The not. prefix sets negated and leaves op as in; values split on commas outside double quotes
// and lose their quotes and backslash escapes, so "a,b" stays one value and c\"d becomes c"d.
TEST(QueryParserTest, ConditionsKeepOperatorNegationAndOperands) {
  const auto inList = QueryParser::parseCondition(QStringLiteral("id"),
                                                  QStringLiteral("not.in.(1,\"a,b\",\"c\\\"d\")"));
  ASSERT_TRUE(inList.has_value());
  EXPECT_TRUE(inList->negated);
  EXPECT_EQ(inList->op, QStringLiteral("in"));
  EXPECT_EQ(inList->values, (QStringList{"1", "a,b", "c\"d"}));

  // Everything after eq. is kept verbatim as the value, quotes and semicolons included; this test
  // only checks that it arrives unchanged.
  const auto raw =
      QueryParser::parseCondition(QStringLiteral("nome"), QStringLiteral("eq.'; drop table x; --"));
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->value, QStringLiteral("'; drop table x; --"));

  // Refused: is with an operand other than those it accepts, an unknown operator, an operator with
  // no operand, punctuation or a call in the column, an in list without parentheses, an
  // unterminated quote, and a doubled not.
  for (const auto &[column, expression] :
       std::initializer_list<std::pair<const char *, const char *>>{{"x", "is.drop"},
                                                                    {"x", "foo.1"},
                                                                    {"x", "eq"},
                                                                    {"x;drop", "eq.1"},
                                                                    {"x", "in.1,2"},
                                                                    {"x", "in.(\"a)"},
                                                                    {"pg_sleep(1)", "eq.1"},
                                                                    {"x", "not.not"}}) {
    EXPECT_FALSE(
        QueryParser::parseCondition(QString::fromUtf8(column), QString::fromUtf8(expression))
            .has_value())
        << column << "=" << expression;
  }
}

// The caller supplies the group kind and its negation; the children nest, so the second child is
// an and group whose second child is the negated nome.not.is.null, and the quoted email keeps its
// comma.
TEST(QueryParserTest, LogicGroupsNestAndUnquoteTheirValues) {
  const auto group = QueryParser::parseGroup(
      FilterExpression::Kind::Or, false,
      QStringLiteral("(email.eq.\"a,b@c.com\",and(cpf.eq.123,nome.not.is.null))"));
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ(group->children.size(), 2u);
  EXPECT_EQ(group->children[0].value, QStringLiteral("a,b@c.com"));
  EXPECT_EQ(group->children[1].kind, FilterExpression::Kind::And);
  EXPECT_TRUE(group->children[1].children[1].negated);

  // Refused: a missing or extra closing parenthesis, no parentheses at all, an unterminated quote,
  // an unclosed nested group, and a bare column with no operator.
  for (const char *text : {"(a.eq.1", "a.eq.1", "(a.eq.\"x)", "(and(a.eq.1)", "(a)", "(a.eq.1))"}) {
    EXPECT_FALSE(QueryParser::parseGroup(FilterExpression::Kind::Or, false, QString::fromUtf8(text))
                     .has_value())
        << text;
  }
}

// Only four pairs become filters: tipos_ingresso.ativo, each of the two data pairs, and not.or,
// the last one negated; select, lotes.order, lotes.limit, apikey and columns are not counted, and
// a dotted prefix becomes the path.
TEST(QueryParserTest, QueryStringsScopeFiltersOrderAndPagingToEmbeds) {
  const auto request = QueryParser::parse({{"select", "id,tipos_ingresso!inner(id)"},
                                           {"tipos_ingresso.ativo", "eq.true"},
                                           {"data", "gte.2031-01-01"},
                                           {"data", "lt.2031-02-01"},
                                           {"lotes.order", "preco.desc.nullslast,id"},
                                           {"lotes.limit", "3"},
                                           {"not.or", "(a.eq.1,b.eq.2)"},
                                           {"apikey", "ignored"},
                                           {"columns", "\"nome\",preco"}});
  ASSERT_TRUE(request.has_value());
  ASSERT_EQ(request->filters.size(), 4u);
  EXPECT_EQ(request->filters[0].path, QStringList{"tipos_ingresso"});
  EXPECT_EQ(request->filters[1].expression.column, QStringLiteral("data"));
  EXPECT_TRUE(request->filters[3].expression.negated);
  ASSERT_EQ(request->orders.size(), 1u);
  EXPECT_EQ(request->orders[0].path, QStringList{"lotes"});
  EXPECT_TRUE(request->orders[0].terms[0].descending);
  EXPECT_EQ(request->orders[0].terms[0].nullsFirst, false);
  // lotes.limit is the only paging entry, so it sits at index 0; the columns value loses the
  // quotes around nome.
  EXPECT_EQ(request->paging[0].limit, 3);
  EXPECT_EQ(*request->columns, (QStringList{"nome", "preco"}));

  // Each pair is parsed alone and must be refused: a negative limit, a non-numeric offset, a
  // function or unknown direction in order, punctuation in a key, a hostile columns list, and an
  // order with a space in it under a two-level path.
  for (const auto &[key, value] :
       std::initializer_list<std::pair<const char *, const char *>>{{"limit", "-1"},
                                                                    {"offset", "x"},
                                                                    {"order", "random()"},
                                                                    {"order", "nome.sideways"},
                                                                    {"a;b.c", "eq.1"},
                                                                    {"columns", "nome;drop"},
                                                                    {"x.y.z.order", "a desc"}}) {
    EXPECT_FALSE(QueryParser::parse({{key, value}}).has_value()) << key << "=" << value;
  }
}

}  // namespace
}  // namespace velatto::backend
