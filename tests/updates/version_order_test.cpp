/*
 * Tests that versionIsLower compares only the first three dot-separated parts as numbers, and that
 * isMandatory requires an update only when the current version is below a minimum given as a
 * string in the manifest's minima field.
 */
#include "app/updates/version_order.h"
#include "app/updates/update_manifest.h"

#include <gtest/gtest.h>

using velatto::updates::isMandatory;
using velatto::updates::versionIsLower;

TEST(VersionOrder, ComparesTheFirstThreeNumbers) {
  // Each row holds a pair and the expected result. In the row "1.x.1" vs "1.4.2", the first parts
  // match and "x" is skipped, so the third parts (1 < 2) decide and the result is true.
  const struct {
    const char *a;
    const char *b;
    bool lower;
  } cases[] = {
      {"1.4.2", "1.5.0", true},
      {"1.5.0", "1.4.2", false},
      {"1.4.2", "1.4.2", false},
      {"1.3.9", "1.4.0", true},
      {"1.9.0", "1.10.0", true},  // numbers, not text
      {"2.0.0", "1.99.99", false},
      {"0.1.0", "0.1.1", true},
      {"1.4.0.9", "1.4.0.1", false},  // only three components count
      {"1.4.0.1", "1.4.0.9", false},
      {"1.x.0", "1.4.0", false},  // a component that is not a number never decides
      {"1.4.0", "1.x.0", false},
      {"1.x.1", "1.4.2", true},
      {"1.4.0-beta", "1.4.0", false},
      {"1.4", "1.4.1", false},  // a missing component is not a number either
      {"", "1.0.0", false},
      {"abc", "def", false},
  };
  // The streamed pair names the failing row, since one test covers every case.
  for (const auto &c : cases) {
    EXPECT_EQ(versionIsLower(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.lower)
        << c.a << " < " << c.b;
  }
}

TEST(VersionOrder, MandatoryOnlyBelowATextMinimum) {
  // Passing Undefined leaves the minima key out entirely, which is different from an explicit JSON
  // null.
  const auto manifest = [](QJsonValue minima) {
    QJsonObject raw{{QStringLiteral("version"), QStringLiteral("1.5.0")}};
    if (!minima.isUndefined()) raw.insert(QStringLiteral("minima"), minima);
    return raw;
  };
  // 1.3.9 is below 1.4.0, so the update is mandatory. A current version equal to or above the
  // minimum is not.
  EXPECT_TRUE(isMandatory(manifest(QStringLiteral("1.4.0")), QStringLiteral("1.3.9")));
  EXPECT_FALSE(isMandatory(manifest(QStringLiteral("1.4.0")), QStringLiteral("1.4.2")));
  EXPECT_FALSE(isMandatory(manifest(QStringLiteral("1.4.0")), QStringLiteral("1.4.0")));
  EXPECT_FALSE(isMandatory(manifest(QJsonValue::Undefined), QStringLiteral("0.0.1")));
  // A number or null minimum is ignored even for version 0.0.1.
  EXPECT_FALSE(isMandatory(manifest(QJsonValue(140)), QStringLiteral("0.0.1")));
  EXPECT_FALSE(isMandatory(manifest(QJsonValue()), QStringLiteral("0.0.1")));
}
