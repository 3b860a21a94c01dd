/*
 * Checks the pure functions that turn a tenant's branding row into page styling. themeStyle builds
 * a ":root" block and a ".dark" block of CSS variables plus a list of rejected colours, and
 * isHslTriplet decides which colour strings are accepted. themeFonts yields font variables and one
 * stylesheet link, pageHead picks title, favicon and description per route, and contactLinks keeps
 * only usable contacts. Each row goes through mergeOverDefaults first, so a test states only the
 * fields it changes and the rest come from brandingDefaults.
 */
#include "app/session/theme_css.h"
#include "app/session/branding.h"
#include "app/session/branding_defaults.h"

#include <gtest/gtest.h>
#include <QJsonArray>

using namespace velatto::session;

namespace {

// The value a variable gets inside one block (":root" or ".dark") of the style text.
QString variable(const QString &css, const QString &selector, const QString &name) {
  // Finds the block by its selector plus " {", then cuts up to the first closing brace after it,
  // so a name from the other block is never matched.
  const qsizetype start = css.indexOf(selector + " {");
  const qsizetype end = css.indexOf('}', start);
  const QString block = css.mid(start, end - start);
  // Variables are written with two leading spaces and ": ", so searching for that exact form
  // avoids matching a name that is a prefix of another, such as "--primary" inside
  // "--primary-light".
  const qsizetype at = block.indexOf("  " + name + ": ");
  if (start < 0 || at < 0) return {};
  // The 4 skips the two leading spaces and the ": " after the name; for "--primary" (9 characters)
  // the value begins 13 characters after the match and runs to the next semicolon.
  const qsizetype from = at + name.size() + 4;
  return block.mid(from, block.indexOf(';', from) - from);
}

QJsonObject configWith(const QJsonObject &row) {
  return mergeOverDefaults(row);
}

}  // namespace

// With defaults the light block lists every variable in a fixed order, and the derived ones follow
// the base colours: --primary-light and --primary-dark are the primary's 58% lightness plus and
// minus 10, and --ring and --accent-foreground repeat the primary.
TEST(ThemeStyle, DefaultsGiveTheFullLightBlockAndAnIdenticalDarkOne) {
  const auto style = themeStyle(brandingDefaults());
  const QString light =
      ":root {\n"
      "  --primary: 262 83% 58%;\n"
      "  --primary-light: 262 83% 68%;\n"
      "  --primary-dark: 262 83% 48%;\n"
      "  --secondary: 262 83% 90%;\n"
      "  --accent: 262 83% 95%;\n"
      "  --success: 142 76% 36%;\n"
      "  --warning: 38 92% 50%;\n"
      "  --destructive: 0 84% 60%;\n"
      "  --info: 199 89% 48%;\n"
      "  --ring: 262 83% 58%;\n"
      "  --accent-foreground: 262 83% 58%;\n"
      "  --secondary-foreground: 0 0% 10%;\n"
      "  --gradient-primary: linear-gradient(135deg, hsl(262 83% 58%), hsl(262 83% 48%));\n"
      "  --gradient-hero: linear-gradient(135deg, hsl(262 83% 58%), hsl(262 83% 68%));\n"
      "  --gradient-secondary: linear-gradient(135deg, hsl(262 83% 90%), hsl(262 83% 100%));\n"
      "  --shadow-elegant: 0 10px 40px -10px hsl(262 83% 58% / 0.2);\n"
      "  --shadow-hover: 0 20px 60px -15px hsl(262 83% 58% / 0.3);\n"
      "}\n";
  // With no dark_ fields set, the dark block is the light block with only its selector changed,
  // and the two are joined light first.
  QString dark = light;
  dark.replace(":root", ".dark");
  EXPECT_EQ(style.css, light + dark);
  EXPECT_TRUE(style.issues.isEmpty());
}

// "roxo" is a colour name, not an HSL triplet, so --primary falls back to the default primary, and
// the issue records the field, the variable, the raw value and the replacement.
TEST(ThemeStyle, AColourNameInPrimaryFallsBackToTheDefaultWithOneIssue) {
  const auto style = themeStyle(configWith({{"cor_primaria", "roxo"}}));
  ASSERT_EQ(style.issues.size(), 1);
  EXPECT_EQ(style.issues[0], (ThemeIssue{"cor_primaria", "--primary", "roxo", "262 83% 58%"}));
  for (const char *selector : {":root", ".dark"}) {
    // --ring is derived from the primary, so it must carry the fallback too, in both blocks.
    EXPECT_EQ(variable(style.css, selector, "--primary"), "262 83% 58%") << selector;
    EXPECT_EQ(variable(style.css, selector, "--ring"), "262 83% 58%") << selector;
  }
  EXPECT_EQ(style.issues[0].toJson()["received"], "roxo");
}

// Four bad values give three issues because the invalid dark_cor_info is a dark twin, which is not
// counted. The issues come out in block order (--success, --warning, --info), not in row order,
// and the number 42 is reported as the text "42".
TEST(ThemeStyle, EachInvalidColourIsOneIssueWithWhatCameAndWhatReplacedIt) {
  const auto style = themeStyle(configWith({{"cor_info", 42},
                                            {"cor_success", "#22c55e"},
                                            {"cor_warning", "38 92% 50%; } body {"},
                                            {"dark_cor_info", "nope"}}));
  ASSERT_EQ(style.issues.size(), 3);
  EXPECT_EQ(style.issues[0], (ThemeIssue{"cor_success", "--success", "#22c55e", "142 76% 36%"}));
  EXPECT_EQ(style.issues[1].field, "cor_warning");
  EXPECT_EQ(style.issues[2], (ThemeIssue{"cor_info", "--info", "42", "199 89% 48%"}));
  // The warning value tries to close the block and open a new rule; because it is rejected as a
  // triplet, none of it reaches the CSS.
  EXPECT_FALSE(style.css.contains("body"));
}

// The dark block uses a dark_ twin only when it is a valid triplet, and otherwise repeats the
// light value rather than the default.
TEST(ThemeStyle, DarkTakesAValidTwinElseTheLightValue) {
  const auto style = themeStyle(configWith({{"cor_primaria", "10 50% 40%"},
                                            {"dark_cor_primaria", "10 50% 70%"},
                                            {"cor_accent", "20 30% 40%"},
                                            {"dark_cor_accent", "escuro"}}));
  EXPECT_EQ(variable(style.css, ":root", "--primary"), "10 50% 40%");
  EXPECT_EQ(variable(style.css, ".dark", "--primary"), "10 50% 70%");
  // Derived dark variables are computed from the dark primary: --ring copies 10 50% 70%, and the
  // hover shadow wraps it at 0.3 alpha.
  EXPECT_EQ(variable(style.css, ".dark", "--ring"), "10 50% 70%");
  EXPECT_EQ(variable(style.css, ".dark", "--shadow-hover"),
            "0 20px 60px -15px hsl(10 50% 70% / 0.3)");
  // "escuro" is rejected, so dark --accent keeps the light 20 30% 40%.
  EXPECT_EQ(variable(style.css, ".dark", "--accent"), "20 30% 40%");
  EXPECT_TRUE(style.issues.isEmpty()) << "dark twins never count as issues";
}

// --secondary-foreground switches on the secondary's lightness: 60% and 95% get the dark text 0 0%
// 10%, while 59.5% and 10% get the light 0 0% 98%. The gradient's second stop adds 10 to the
// lightness and caps it at 100, so 95% gives 100%, while hue and saturation pass through as
// written, even -20.5.
TEST(ThemeStyle, SecondaryDerivativesFollowItsLightness) {
  struct Case {
    const char *secondary;
    const char *foreground;
    const char *lighter;
  };
  const std::vector<Case> cases = {
      {"200 40% 60%", "0 0% 10%", "200 40% 70%"},
      {"200 40% 59.5%", "0 0% 98%", "200 40% 69.5%"},
      {"200 40% 95%", "0 0% 10%", "200 40% 100%"},
      {"-20.5 40% 10%", "0 0% 98%", "-20.5 40% 20%"},
  };
  for (const auto &c : cases) {
    const auto css = themeStyle(configWith({{"cor_secundaria", c.secondary}})).css;
    EXPECT_EQ(variable(css, ":root", "--secondary-foreground"), c.foreground) << c.secondary;
    EXPECT_EQ(variable(css, ":root", "--gradient-secondary"),
              QString("linear-gradient(135deg, hsl(%1), hsl(%2))").arg(c.secondary, c.lighter))
        << c.secondary;
  }
}

// Accepted values are exactly three space-separated numbers, the last two ending in %, with signs,
// decimals and surrounding spaces allowed. Commas, a missing %, an hsl() wrapper, hex, a fourth
// part, empty text and non-string JSON are all refused.
TEST(ThemeStyle, RecognisesHslTriplets) {
  struct Case {
    QJsonValue value;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"262 83% 58%", true},
      {"-12.5 0.5% 99.9%", true},
      {" 0 0% 0% ", true},
      {"purple", false},
      {"262, 83%, 58%", false},
      {"262 83 58", false},
      {"hsl(262 83% 58%)", false},
      {"#5b21b6", false},
      {"262 83% 58% 1", false},
      {"", false},
      {262, false},
      {QJsonValue(), false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isHslTriplet(c.value), c.valid) << c.value.toVariant().toString().toStdString();
  }
}

// Each font field becomes a quoted family with a sans-serif fallback. The link names each distinct
// family once, with spaces turned into '+', each followed by the same weight list, and ends with
// display=swap.
TEST(ThemeFonts, VariablesAndOneLinkForTheDistinctFamilies) {
  struct Case {
    const char *name;
    QJsonObject row;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> href;
  };
  const QString weights = ":wght@300;400;500;600;700";
  // A family name carrying a quote or brace is dropped: its variable is absent and it is left out
  // of the link, while the valid body font still appears.
  const std::vector<Case> cases = {
      {"no fonts", {}, std::nullopt, std::nullopt, std::nullopt},
      {"one family for both",
       {{"fonte_titulos", "Playfair Display"}, {"fonte_corpo", "Playfair Display"}},
       "'Playfair Display', sans-serif",
       "'Playfair Display', sans-serif",
       "https://fonts.googleapis.com/css2?family=Playfair+Display" + weights + "&display=swap"},
      {"two families",
       {{"fonte_titulos", "Fustat"}, {"fonte_corpo", "Open Sans"}},
       "'Fustat', sans-serif",
       "'Open Sans', sans-serif",
       "https://fonts.googleapis.com/css2?family=Fustat" + weights + "&family=Open+Sans" + weights +
           "&display=swap"},
      {"a name that would break out of the value is ignored",
       {{"fonte_titulos", "Inter'; } body { x: y"}, {"fonte_corpo", "Inter"}},
       std::nullopt,
       "'Inter', sans-serif",
       "https://fonts.googleapis.com/css2?family=Inter" + weights + "&display=swap"},
  };
  // The defaults carry no fonts, so the empty row leaves all three optionals empty.
  for (const auto &c : cases) {
    const auto fonts = themeFonts(configWith(c.row));
    EXPECT_EQ(fonts.titleVariable, c.title) << c.name;
    EXPECT_EQ(fonts.bodyVariable, c.body) << c.name;
    EXPECT_EQ(fonts.href, c.href) << c.name;
  }
}

// Paths under /painel and /master show a fixed panel title and the bundled favicon, marked by
// painelFixo; any other path uses the tenant's meta_title and favicon_url.
TEST(PageHead, StaffRoutesShowThePanelTitleElsewhereTheTenantsMeta) {
  const auto config = configWith({{"meta_title", "Parque Azul"},
                                  {"meta_description", "Ingressos do parque"},
                                  {"favicon_url", "https://cdn.test/azul.ico"}});
  struct Case {
    const char *path;
    bool painelFixo;
    const char *title;
    const char *favicon;
  };
  const std::vector<Case> cases = {
      {"/painel/vendas", true, "Velatto — Painel", "/favicon.ico"},
      {"/painel", true, "Velatto — Painel", "/favicon.ico"},
      {"/master/clientes", true, "Velatto — Painel Master", "/favicon.ico"},
      {"/login", false, "Parque Azul", "https://cdn.test/azul.ico"},
  };
  for (const auto &c : cases) {
    const auto head = pageHead(QString::fromUtf8(c.path), config);
    EXPECT_EQ(head.painelFixo, c.painelFixo) << c.path;
    EXPECT_EQ(head.title, QString::fromUtf8(c.title)) << c.path;
    EXPECT_EQ(head.favicon, QString::fromUtf8(c.favicon)) << c.path;
  }
  // On a non-panel path such as "/", the description comes from meta_description.
  EXPECT_EQ(pageHead("/", config).description, "Ingressos do parque");
}

// WhatsApp keeps only the digits and gains a 55 prefix, so "(11) 98765-4321" becomes
// wa.me/5511987654321. A javascript: Facebook link is dropped, and the email becomes a mailto:
// link. The order is WhatsApp, Instagram, E-mail.
TEST(ContactLinks, OffersOnlyTheContactsPresentAndSafe) {
  const auto links = contactLinks(configWith({{"whatsapp", "(11) 98765-4321"},
                                              {"instagram_url", "https://instagram.com/azul"},
                                              {"facebook_url", "javascript:alert(1)"},
                                              {"email", "contato@azul.com.br"}}));
  ASSERT_EQ(links.size(), 3);
  EXPECT_EQ(links[0].toObject()["label"], "WhatsApp");
  EXPECT_EQ(links[0].toObject()["url"], "https://wa.me/5511987654321");
  EXPECT_EQ(links[0].toObject()["external"], true);
  EXPECT_EQ(links[1].toObject()["label"], "Instagram");
  EXPECT_EQ(links[1].toObject()["url"], "https://instagram.com/azul");
  EXPECT_EQ(links[2].toObject()["label"], "E-mail");
  EXPECT_EQ(links[2].toObject()["url"], "mailto:contato@azul.com.br");

  EXPECT_TRUE(contactLinks(brandingDefaults()).isEmpty());
  // A phone with no digits and an email containing a space both yield no link, as do the defaults,
  // which carry no contacts.
  EXPECT_TRUE(contactLinks(configWith({{"whatsapp", "sem numero"}, {"email", "a b@c"}})).isEmpty());
}
