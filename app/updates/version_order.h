#pragma once

#include <QString>

namespace velatto::updates {

// Whether version `a` is lower than version `b`: both are split at "." and their first three
// components compared in order as numbers; the first pair that differs decides, and all equal means
// not lower. A component that is not a number (or is missing) never decides: "1.x.0" is not lower
// than "1.4.0", while "1.x.1" is lower than "1.4.2".
bool versionIsLower(const QString &a, const QString &b);

}  // namespace velatto::updates
