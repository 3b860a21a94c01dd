#pragma once

#include <QString>

namespace velatto::session {

// Turns an authentication service message into the Portuguese text shown to staff. An empty
// message gives `fallback` (or the generic text); a message outside the table is kept as it is.
QString translateAuthMessage(const QString &message, const QString &fallback = {});

// Login failures that are the operator's or the account's doing, not faults worth a report.
bool isExpectedLoginRefusal(const QString &text);

}  // namespace velatto::session
