/*
 * Tests FileStorage, a string key-value store kept in a JSON file at the given path. Values that
 * are set or removed persist across instances. The file is created, along with its missing parent
 * folder, readable and writable by the owner only. A corrupt file reads as empty, and a write that
 * cannot reach the disk still keeps the value in memory.
 */
#include "app/platform/key_value_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>
#include <QTemporaryDir>

using velatto::platform::FileStorage;

TEST(FileStorage, SurvivesReopenAndIsPrivateToTheUser) {
  QTemporaryDir dir;
  const auto path = dir.filePath(QStringLiteral("cfg/local-storage.json"));
  {
    FileStorage storage(path);
    storage.setItem(QStringLiteral("velatto-theme"), QStringLiteral("dark"));
    storage.setItem(QStringLiteral("k"), QStringLiteral("v"));
    // A removed key must be gone after reopening, not just from memory.
    storage.removeItem(QStringLiteral("k"));
  }
  FileStorage reopened(path);
  EXPECT_EQ(reopened.getItem(QStringLiteral("velatto-theme")), QStringLiteral("dark"));
  EXPECT_FALSE(reopened.getItem(QStringLiteral("k")).has_value());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // Only the permission bits are compared: 0600 is read and write for the owner and nothing for
  // group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FileStorage, UnreadableFileReadsAsEmptyAndWritesAreDroppedQuietly) {
  QTemporaryDir dir;
  const auto path = dir.filePath(QStringLiteral("local-storage.json"));
  QFile broken(path);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // Truncated JSON, so parsing fails.
  broken.write("{not json");
  broken.close();
  FileStorage storage(path);
  EXPECT_FALSE(storage.getItem(QStringLiteral("anything")).has_value());

  // A path under a regular file can never be created: the write is dropped, the value kept in
  // memory.
  FileStorage unwritable(path + QStringLiteral("/inside/file.json"));
  unwritable.setItem(QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(unwritable.getItem(QStringLiteral("a")), QStringLiteral("b"));
}
