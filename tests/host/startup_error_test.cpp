/*
 * Checks the single line StartupError::message gives for each kind: ConfigWorker prints a fixed
 * thread-stack line and ignores its text, while Setup puts a fixed phrase before its text, or
 * prints the phrase alone when the text is empty.
 */
#include "host/startup.h"

#include <gtest/gtest.h>

using velatto::host::StartupError;

TEST(StartupError, PrintsTheLineTheProcessStopsWith) {
  const struct {
    StartupError error;
    const char *line;
  } cases[] = {
      {{StartupError::Kind::ConfigWorker, QStringLiteral("ignored")},
       "unable to create thread with 8MiB stack"},
      {{StartupError::Kind::Setup, QStringLiteral("ícone da janela indisponível")},
       "erro ao iniciar o Velatto: ícone da janela indisponível"},
      {{StartupError::Kind::Setup, {}}, "erro ao iniciar o Velatto"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.error.message(), QString::fromUtf8(c.line));
}
