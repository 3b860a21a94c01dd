/*
 * Tests downloadDestination, which takes a file name and a downloads folder and returns a path
 * inside its "Velatto" subfolder, numbering the name when a file of that name already exists. It
 * returns no value when the name or the folder is empty, or when the subfolder cannot be made.
 */
#include "app/platform/download_folder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using velatto::platform::downloadDestination;

namespace {
void touch(const QString &path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(DownloadNaming, SecondDownloadOfANameGetsTheNextFreeNumber) {
  QTemporaryDir downloads;
  // Every destination is expected inside this subfolder, which downloadDestination creates itself.
  const QString folder = downloads.filePath(QStringLiteral("Velatto"));
  const struct {
    const char *name;
    const char *first;
    const char *second;
    const char *third;
  } cases[] = {
      {"recibo.pdf", "recibo.pdf", "recibo (1).pdf", "recibo (2).pdf"},
      {"dados", "dados", "dados (1)", "dados (2)"},
      {"pedido.2026.tar.gz", "pedido.2026.tar.gz", "pedido.2026.tar (1).gz",
       "pedido.2026.tar (2).gz"},
      {".config", ".config", ".config (1)", ".config (2)"},
  };
  // The number goes before the last extension only, so "pedido.2026.tar.gz" becomes
  // "pedido.2026.tar (1).gz", while a name that starts with a dot counts as having no extension.
  for (const auto &c : cases) {
    for (const char *expected : {c.first, c.second, c.third}) {
      const auto destination = downloadDestination(QString::fromUtf8(c.name), downloads.path());
      ASSERT_TRUE(destination.has_value());
      EXPECT_EQ(*destination, QDir(folder).filePath(QString::fromUtf8(expected)));
      // Creating each returned file is what makes the next call pick the next free number.
      touch(*destination);
    }
  }
}

TEST(DownloadNaming, KeepsTheProposedDestinationWhenItCannotChooseOne) {
  QTemporaryDir downloads;
  EXPECT_FALSE(downloadDestination(QString(), downloads.path()).has_value());
  EXPECT_FALSE(downloadDestination(QStringLiteral("recibo.pdf"), QString()).has_value());
  // "Velatto" exists as a file: the folder cannot be made.
  touch(downloads.filePath(QStringLiteral("Velatto")));
  EXPECT_FALSE(downloadDestination(QStringLiteral("recibo.pdf"), downloads.path()).has_value());
}
