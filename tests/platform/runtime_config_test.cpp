/*
 * Tests RuntimeConfig::fromBuildAndEnvironment, which starts from the build-time values and lets
 * each VELATTO_ variable set in the given environment override its field, trimming trailing
 * slashes from URLs. An empty environment leaves every build value in place.
 */
#include "app/platform/runtime_config.h"

#include "velatto_build_config.h"

#include <gtest/gtest.h>

using velatto::platform::RuntimeConfig;

TEST(RuntimeConfig, EnvironmentOverridesTheBuildValues) {
  QProcessEnvironment environment;
  // Both trailing slashes go: the expected value ends at the port.
  environment.insert("VELATTO_BACKEND_URL", "http://127.0.0.1:5999//");
  environment.insert("VELATTO_ANON_KEY", "anon-from-env");
  environment.insert("VELATTO_SENTRY_DSN", "");  // set but empty: no error reporting
  // "1" turns the developer console on; without the variable it stays off.
  environment.insert("VELATTO_DEV_CONSOLE", "1");
  environment.insert("VELATTO_POSTAL_CODE_URL", "http://127.0.0.1:5999/");
  const auto config = RuntimeConfig::fromBuildAndEnvironment(environment);
  EXPECT_EQ(config.backendUrl, "http://127.0.0.1:5999");
  EXPECT_EQ(config.anonKey, "anon-from-env");
  EXPECT_TRUE(config.sentryDsn.isEmpty());
  EXPECT_TRUE(config.developerConsole);
  // No web panel variable was given, so that field keeps the build value.
  EXPECT_EQ(config.webPanelUrl, RuntimeConfig::fromBuild().webPanelUrl);
  EXPECT_EQ(config.postalCodeUrl, "http://127.0.0.1:5999");

  const auto built = RuntimeConfig::fromBuildAndEnvironment(QProcessEnvironment());
  EXPECT_EQ(built.anonKey, QString::fromUtf8(velatto::build::kAnonKey));
  EXPECT_EQ(built.sentryDsn, QString::fromUtf8(velatto::build::kSentryDsn));
  EXPECT_FALSE(built.developerConsole);
  EXPECT_EQ(built.postalCodeUrl, QString::fromUtf8(velatto::build::kPostalCodeUrl));
  // The release tag joins a fixed prefix with the build version.
  EXPECT_EQ(built.release(), QStringLiteral("velatto-desktop@") + velatto::build::kVersion);
  EXPECT_EQ(RuntimeConfig::environment(), "desktop");
}
