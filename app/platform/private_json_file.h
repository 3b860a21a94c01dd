#pragma once

#include <QJsonObject>
#include <QString>

// JSON files only this user may read (mode 0600) that hold what must survive a crash: written to
// a temporary file, synced to disk and renamed over the old one, so a crash or a power cut leaves
// the old file or the new one, never half of one.
namespace velatto::platform {

// The file's object; an empty object when it is missing or unreadable.
[[nodiscard]] QJsonObject readPrivateJson(const QString &filePath);
// False when the file could not be written (its folder is created first).
bool writePrivateJson(const QString &filePath, const QJsonObject &document);

}  // namespace velatto::platform
