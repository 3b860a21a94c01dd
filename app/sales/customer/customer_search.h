#pragma once

#include "app/platform/clock.h"
#include "app/sales/access/sales_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <optional>

namespace velatto::sales {

// The search field of card "1. Cliente": 350 ms after the last change of a text of 3 or more
// characters it asks `buscar_clientes_tenant`; when that fails it searches the tenant's full
// customer list locally (loaded in pages by `get_all_clientes` and cached until a customer is
// chosen or completed). An answer for an older text is dropped.
class CustomerSearch : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDelay{350};
  static constexpr int kLimit = 20;
  static constexpr qint64 kPage = 1000;
  static constexpr qint64 kLastOffset = 500'000;
  static inline const QString kNothingFound = QStringLiteral("Nenhum cliente encontrado");

  CustomerSearch(SalesBackend backend, platform::Clock &clock, QObject *parent = nullptr);
  ~CustomerSearch() override;

  // Another tenant drops the results, the cached list and any search under way.
  void setTenant(const QString &tenantId);
  void setText(const QString &text);
  // After a customer is chosen: no results, and the cached list goes.
  void clearResults();
  void dropCachedList();

  [[nodiscard]] const QList<QJsonObject> &results() const { return results_; }
  [[nodiscard]] std::optional<QJsonObject> result(const QString &id) const;
  [[nodiscard]] bool searching() const { return searching_; }
  [[nodiscard]] bool hasCachedList() const { return cache_.has_value(); }
  // {buscando, resultados: [{id, nome, email, cpf}], vazio: text or null}
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  QCoro::Task<> run(QString term, quint64 generation);
  QCoro::Task<std::optional<QJsonArray>> fullList(QString tenantId);
  [[nodiscard]] bool current(quint64 generation) const { return generation == generation_; }

  SalesBackend backend_;
  std::unique_ptr<platform::Timer> timer_;
  QString tenantId_;
  QString text_;
  QList<QJsonObject> results_;
  std::optional<QJsonArray> cache_;
  bool searching_ = false;
  quint64 generation_ = 0;
};

}  // namespace velatto::sales
