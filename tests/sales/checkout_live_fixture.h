#pragma once

#include "demo_accounts.h"
#include "demo_park.h"
#include "live_counter.h"

#include <gtest/gtest.h>
#include <QMap>
#include <QTemporaryDir>

namespace velatto::testing {

// Counter sales written to the local backend by the whole counter, checked in the database.
// Every test sells three days ahead, where the demo has stock of every ticket, and removes what
// it wrote.
class CheckoutLive : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = TestBackend::fromEnvironment();
    if (!found) GTEST_SKIP() << found.error().toStdString();
    server_ = *found;
    day_ = QDate::currentDate().addDays(3);
    ordersBefore_ = sql("select coalesce(string_agg(id::text, ','), '') from pedidos").split(u',');
    stockBefore_ = stock();
  }
  void TearDown() override {
    if (server_.url.isEmpty()) return;
    if (!fault_.isEmpty()) sql("delete from devtools.faults where id = " + fault_);
    // The orders this test wrote go, and the stock is put back as it was.
    const QStringList orders = newOrders();
    if (!orders.isEmpty()) sql("delete from pedidos where id in ('" + orders.join("','") + "')");
    sql(QStringLiteral("update disponibilidade_ingresso set venda_encerra_em = null where data = "
                       "'%1'")
            .arg(day_.toString(Qt::ISODate)));
    for (auto it = stockBefore_.cbegin(); it != stockBefore_.cend(); ++it) {
      sql(QStringLiteral("update disponibilidade_ingresso set estoque_disponivel = %1 where id = "
                         "'%2'")
              .arg(it.value())
              .arg(it.key()));
    }
  }

  QString sql(const QString &statement) {
    const auto out = server_.sql(statement);
    EXPECT_TRUE(out.has_value()) << statement.toStdString() << ": " << out.error().toStdString();
    return out.value_or(QString());
  }

  // Stock of the day's availabilities, by id.
  QMap<QString, int> stock() {
    QMap<QString, int> rows;
    const auto out = sql(QStringLiteral("select id, estoque_disponivel from "
                                        "disponibilidade_ingresso where data = '%1'")
                             .arg(day_.toString(Qt::ISODate)));
    for (const auto &line : out.split(u'\n', Qt::SkipEmptyParts))
      rows.insert(line.section(u'|', 0, 0), line.section(u'|', 1).toInt());
    return rows;
  }
  QString availability(const QString &type) {
    return sql(QStringLiteral("select id from disponibilidade_ingresso where tipo_ingresso_id = "
                              "'%1' and data = '%2'")
                   .arg(type, day_.toString(Qt::ISODate)));
  }
  QStringList newOrders() {
    QStringList orders;
    const auto now = sql("select coalesce(string_agg(id::text, ','), '') from pedidos").split(u',');
    for (const auto &id : now) {
      if (!id.isEmpty() && !ordersBefore_.contains(id)) orders << id;
    }
    return orders;
  }

  std::unique_ptr<LiveCounter> counter(const session::PermissionState &permissions,
                                       backend::HttpTransport *transport = nullptr) {
    auto live = std::make_unique<LiveCounter>(server_, dir_.path(), transport);
    EXPECT_TRUE(live->open(demo::kOperator, permissions));
    live->chooseCustomer();
    return live;
  }

  // Two passports (full price) and one kids' day use.
  static void fillCart(LiveCounter &live, const QDate &day) {
    ASSERT_TRUE(live.addTickets(day, demo::kPassport, QStringLiteral("Inteira"), 2));
    ASSERT_TRUE(live.addTickets(day, demo::kKids, QStringLiteral("Criança"), 1));
  }

  [[nodiscard]] QStringList errors(const LiveCounter &live) const {
    return live.notifier.texts(platform::ToastKind::Error);
  }

  TestBackend server_;
  QTemporaryDir dir_;
  QDate day_;
  QStringList ordersBefore_;
  QMap<QString, int> stockBefore_;
  QString fault_;  // the one this test armed
};

}  // namespace velatto::testing
