#pragma once

#include <QString>
#include <QUuid>

// What the finalization flows of tickets and of stays share: the notice they update and the ids
// they choose before writing.
namespace velatto::sales::finalization {

inline const QString kToastId = QStringLiteral("checkout");
inline const QString kCounterFailed = QStringLiteral("Erro ao finalizar venda");
inline const QString kLinkFailed = QStringLiteral("Erro ao preparar link");
inline const QString kLinkPhase = QStringLiteral("link");

inline QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace velatto::sales::finalization
