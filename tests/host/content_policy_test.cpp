/*
 * Tests how a served HTML document gets its Content-Security-Policy: policyForDocument extends the
 * build-time base policy with inline-script hashes and a per-document nonce, and makeNonce makes
 * that nonce. prepareDocument then writes the policy as a meta tag at the start of head, followed
 * by a host script that carries the same nonce.
 */
#include "host/assets/content_policy.h"
#include "velatto_build_config.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

using velatto::assets::policyForDocument;
using velatto::assets::prepareDocument;

TEST(ContentPolicy, ScriptSrcGainsHashesAndNonceWhileStyleSrcStaysUntouched) {
  const QString base = QString::fromUtf8(velatto::build::kContentSecurityPolicy);
  // The base policy's length is fixed at 396, so any change to the build-time policy shows up here
  // first.
  EXPECT_EQ(base.size(), 396);

  const struct {
    QStringList hashes;
    QString nonce;
    QString expectedScriptSrc;
  } cases[] = {
      {{}, {}, QStringLiteral("script-src 'self' 'wasm-unsafe-eval'")},
      {{},
       QStringLiteral("abc"),
       QStringLiteral("script-src 'self' 'wasm-unsafe-eval' 'nonce-abc'")},
      {{QStringLiteral("'sha256-A='"), QStringLiteral("'sha256-B='")},
       QStringLiteral("n1"),
       QStringLiteral("script-src 'self' 'wasm-unsafe-eval' 'sha256-A=' 'sha256-B=' 'nonce-n1'")},
  };
  // The directive count stays 11 in every case, so the hashes and the nonce are added to
  // script-src and never as a new directive. Hashes come first in the order given, then
  // 'nonce-<value>'; an empty nonce adds nothing.
  for (const auto &c : cases) {
    const QStringList directives =
        policyForDocument(base, c.hashes, c.nonce).split(QStringLiteral("; "));
    EXPECT_EQ(directives.size(), 11);
    EXPECT_TRUE(directives.contains(c.expectedScriptSrc)) << qPrintable(directives.join(u'|'));
    // style-src and object-src come out the same in every case.
    EXPECT_TRUE(directives.contains(
        QStringLiteral("style-src 'self' 'unsafe-inline' https://fonts.googleapis.com")));
    EXPECT_TRUE(directives.contains(QStringLiteral("object-src 'none'")));
  }
}

TEST(ContentPolicy, NoncesAreFreshPerDocument) {
  const QString a = velatto::assets::makeNonce();
  const QString b = velatto::assets::makeNonce();
  // Each nonce is 24 characters long, and two calls in a row give different values.
  EXPECT_EQ(a.size(), 24);
  EXPECT_NE(a, b);
}

TEST(ContentPolicy, PolicyIsTheFirstHeadElementFollowedByTheHostScript) {
  const struct {
    QByteArray html;
    QByteArray expectedPrefix;
  } cases[] = {
      {"<!doctype html><html lang=\"pt-BR\"><head><meta "
       "charset=\"UTF-8\"><title>V</title></head></html>",
       "<!doctype html><html lang=\"pt-BR\"><head><meta http-equiv=\"Content-Security-Policy\""},
      {"<HTML><HEAD lang=x><title>V</title></HEAD></HTML>",
       "<HTML><HEAD lang=x><meta http-equiv=\"Content-Security-Policy\""},
      {"<p>no head</p>", "<meta http-equiv=\"Content-Security-Policy\""},
  };
  // The meta tag goes right after the head opening tag, which is matched without regard to case
  // and with its attributes kept; when there is no head, the output starts with the tag.
  for (const auto &c : cases) {
    const QByteArray out = prepareDocument(c.html, QStringLiteral("script-src 'self' 'nonce-N1'"),
                                           QStringLiteral("N1"), "window.velatto = {};");
    EXPECT_TRUE(out.startsWith(c.expectedPrefix)) << out.constData();
    // Either HTML-escaped apostrophes or raw ones are accepted in the content attribute.
    EXPECT_TRUE(out.contains("content=\"script-src &#39;self&#39; &#39;nonce-N1&#39;\"") ||
                out.contains("content=\"script-src 'self' 'nonce-N1'\""))
        << out.constData();
    // The host script follows the meta tag's closing '>' with no gap and carries the nonce passed
    // in.
    EXPECT_TRUE(out.contains("><script nonce=\"N1\">window.velatto = {};</script>"));
  }
}
