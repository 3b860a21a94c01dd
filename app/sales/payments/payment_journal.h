#pragma once

#include "app/sales/draft/sale_draft.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velatto::sales {

// Payments taken at the counter, kept on disk (mode 0600, written and synced before the screen
// shows them) until their sale is concluded or the charge is cancelled at the provider: a crash,
// an expired draft or a lost window never makes money already taken disappear. One list per
// tenant and operator.
class PaymentJournal {
 public:
  explicit PaymentJournal(QString filePath);

  [[nodiscard]] QList<RegisteredPayment> entries(const QString &key) const;
  // Adds or replaces (by id). False when the file could not be written.
  bool put(const QString &key, const RegisteredPayment &payment);
  bool remove(const QString &key, const QString &paymentId);
  bool clear(const QString &key);

  [[nodiscard]] const QString &filePath() const { return filePath_; }
  // <per-user config>/com.velatto.desktop/payments-journal.json
  [[nodiscard]] static QString defaultPath();
  [[nodiscard]] static QString keyOf(const QString &tenantId, const QString &userId) {
    return tenantId + u'|' + userId;
  }

 private:
  bool persist() const;

  QString filePath_;
  QJsonObject lists_;  // key -> [payment]
};

}  // namespace velatto::sales
