#pragma once

#include <QString>

// Ids of the demo park the live suites sell from (the local backend's demo seed).
namespace velatto::testing::demo {

inline const QString kTenant = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kPassport = QStringLiteral("d2000000-0000-4000-8000-000000000001");
inline const QString kZipLine = QStringLiteral("d2000000-0000-4000-8000-000000000002");
inline const QString kBoat = QStringLiteral("d2000000-0000-4000-8000-000000000003");
inline const QString kKids = QStringLiteral("d2000000-0000-4000-8000-000000000004");
// Rooms and the rate plan sold for card or PIX.
inline const QString kStandardSuite = QStringLiteral("b0d00000-0000-4000-8000-000000000001");
inline const QString kChalet = QStringLiteral("b0d00000-0000-4000-8000-000000000002");
inline const QString kFlexibleRate = QStringLiteral("b1a00000-0000-4000-8000-000000000001");

}  // namespace velatto::testing::demo
