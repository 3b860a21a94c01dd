#pragma once

#include <QJsonObject>
#include <QString>

namespace velatto::sales {

// A coupon's or promotion's warning as the page shows it: {html: bool, texto}. Text shaped like
// markup (an angle bracket followed by a letter) becomes markup reduced to a few formatting
// elements without any attribute, everything else escaped; the content of script-like elements
// is dropped with them. Other text stays plain (the page keeps its line breaks).
[[nodiscard]] QJsonObject warningText(const QString &text);

// The markup part alone (exposed for tests).
[[nodiscard]] QString cleanMarkup(const QString &markup);

}  // namespace velatto::sales
