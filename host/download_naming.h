#pragma once

#include <QString>

#include <optional>

namespace velatto::host {

// "name (n).ext": the first name not yet taken in `folder`, counting n = 1, 2, 3, ...
QString freeFileName(const QString &folder, const QString &fileName);

// Where a download goes: Downloads/Velatto (created with parents) under a free name. Nothing when
// the file name or the Downloads folder is unknown, or the folder cannot be made: the web view's
// own proposal then stands.
std::optional<QString> downloadDestination(const QString &fileName, const QString &downloadsFolder);

}  // namespace velatto::host
