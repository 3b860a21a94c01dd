#pragma once

#include <QString>

// The demo park's accounts as the local backend seeds them (README.md lists them for people).
namespace velatto::testing::demo {

inline const QString kPassword = QStringLiteral("Demo@2026");
inline const QString kOperator = QStringLiteral("operador@parquedemo.com.br");
inline const QString kOperatorId = QStringLiteral("a0000000-0000-4000-8000-000000000001");
inline const QString kCustomer = QStringLiteral("cliente@parquedemo.com.br");
inline const QString kNewPasswordUser = QStringLiteral("novasenha@parquedemo.com.br");
inline const QString kTenantId = QStringLiteral("11111111-1111-4111-8111-111111111111");

}  // namespace velatto::testing::demo
