/*
 * Checks, through tables of cases, how errorToText turns each shape an ErrorValue can hold into
 * one line of text, and how Redactor strips secrets from text and from JSON. Each table is walked
 * by one loop that prints the case name on a mismatch, so covering a new shape only needs a new
 * row.
 */
#include "app/backend/error_value.h"
#include "app/backend/redactor.h"
#include "jwt_maker.h"

#include <gtest/gtest.h>
#include <QJsonArray>

using namespace velatto::backend;

// The cases fix the output shapes. A thrown error gives its message alone. Backend errors and
// objects put the code in brackets, then the message, then the details or hint after a dash. An
// object without a message falls back to its compact JSON, and an empty ErrorValue reads as
// undefined.
TEST(ErrorToText, EachKindOfError) {
  struct Case {
    const char *name;
    ErrorValue error;
    QString text;
  };
  BackendError backendError;
  backendError.code = "23505";
  backendError.message = "duplicate key";
  backendError.details = "Key (email)=(a@b.c) already exists.";
  const Case cases[] = {
      {"thrown error", ErrorInstance{"TypeError", "x is undefined", "at f()"}, "x is undefined"},
      {"backend error object", backendError,
       "[23505] duplicate key — Key (email)=(a@b.c) already exists."},
      {"object with message and hint", QJsonObject{{"message", "m"}, {"hint", "h"}}, "m — h"},
      {"object with only a code", QJsonObject{{"code", "X"}}, R"([X] {"code":"X"})"},
      {"object with nothing known", QJsonObject{{"status", 500}}, R"({"status":500})"},
      {"array", QJsonArray{1, 2}, "[1,2]"},
      {"text", QStringLiteral("falhou"), "falhou"},
      {"number", QJsonValue(42), "42"},
      {"null", QJsonValue(), "null"},
      {"nothing", ErrorValue(), "undefined"},
  };
  for (const auto &c : cases) EXPECT_EQ(errorToText(c.error), c.text) << c.name;
}

// One Redactor covers three routes: fixed shapes such as JWTs and bearer credentials, secret field
// names in JSON, forms and queries, and live values handed over by a registered source.
TEST(Redactor, RemovesSecretsByShapeByFieldAndByValue) {
  Redactor redactor;
  // The source is a callback whose listed values are matched inside ordinary text; the "short"
  // entry and its case check that a listed value this short is left untouched.
  redactor.addSecretSource([] { return QStringList{"opaque-refresh-7788", "short"}; });
  const auto jwt = velatto::testing::makeJwt({{"sub", "u1"}});

  struct Case {
    const char *name;
    QString text;
    QString expected;
  };
  const Case cases[] = {
      {"JWT anywhere", "token " + jwt + " end", "token [redacted] end"},
      {"bearer credential", "Authorization: Bearer abc.def-ghi",
       "Authorization: Bearer [redacted]"},
      {"secret JSON field", R"({"email":"a@b.c","password":"hunter2 \"x\"","ok":1})",
       R"({"email":"a@b.c","password":"[redacted]","ok":1})"},
      {"form and query fields", "grant=1&refresh_token=abc123&senha=xyz",
       "grant=1&refresh_token=[redacted]&senha=[redacted]"},
      {"live secret without a shape", "refresh failed for opaque-refresh-7788!",
       "refresh failed for [redacted]!"},
      {"too short to be a secret", "short answer", "short answer"},
      {"ordinary text", "Estoque insuficiente para o lote", "Estoque insuficiente para o lote"},
  };
  for (const auto &c : cases) EXPECT_EQ(redactor.redact(c.text), c.expected) << c.name;

  // JSON redaction walks nested objects and arrays. Secret keys are replaced at any depth, a bare
  // JWT string inside an array is replaced by its shape, and a null under a secret key stays null.
  const QJsonObject nested{{"user", QJsonObject{{"email", "a@b.c"}, {"access_token", "zz"}}},
                           {"items", QJsonArray{QJsonObject{{"novaSenha", "Abc12345"}}, jwt}},
                           {"token", QJsonValue()}};
  const auto clean = redactor.redact(QJsonValue(nested)).toObject();
  EXPECT_EQ(clean["user"].toObject()["access_token"].toString(), "[redacted]");
  EXPECT_EQ(clean["user"].toObject()["email"].toString(), "a@b.c");
  EXPECT_EQ(clean["items"].toArray()[0].toObject()["novaSenha"].toString(), "[redacted]");
  EXPECT_EQ(clean["items"].toArray()[1].toString(), "[redacted]");
  EXPECT_TRUE(clean["token"].isNull());
}
