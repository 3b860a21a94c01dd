#include "../support/test_backend.h"
#include "demo_park.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>

using namespace velatto::testing;
using namespace velatto::testing::demo;

namespace {

// The counter killed (SIGKILL) right after each write of an order reached the backend, then
// started again on the journal it left: the backend and the screen must end consistent.
class CheckoutCrash : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
    // The program under test is the driver, a plain build: the sanitized copy would repeat it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto found = TestBackend::fromEnvironment();
    if (!found) GTEST_SKIP() << found.error().toStdString();
    driver_ = qEnvironmentVariable("VELATTO_FINALIZATION_DRIVER");
    if (driver_.isEmpty()) GTEST_SKIP() << "VELATTO_FINALIZATION_DRIVER is not set";
    server_ = *found;
    day_ = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    initialStock_ = stock();
  }
  void TearDown() override {
    if (server_.url.isEmpty()) return;
    // The orders the driver completed go, and the day's stock is put back as it was.
    if (!written_.isEmpty())
      sql("delete from pedidos where id in ('" + written_.join("','") + "')");
    const QStringList levels = initialStock_.split(u',');
    std::array<QString, 2> sorted{kPassport, kKids};
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype i = 0; i < levels.size() && i < 2; ++i) {
      sql(QStringLiteral("update disponibilidade_ingresso set estoque_disponivel = %1 where "
                         "data = '%2' and tipo_ingresso_id = '%3'")
              .arg(levels.at(i), day_, sorted.at(i)));
    }
  }

  QString sql(const QString &statement) {
    const auto out = server_.sql(statement);
    EXPECT_TRUE(out.has_value()) << out.error().toStdString();
    return out.value_or(QString());
  }
  // The day's stock of the two ticket types the driver sells.
  QString stock() {
    return sql(QStringLiteral("select string_agg(estoque_disponivel::text, ',' order by "
                              "tipo_ingresso_id) from disponibilidade_ingresso where data = '%1' "
                              "and tipo_ingresso_id in ('%2', '%3')")
                   .arg(day_, kPassport, kKids));
  }
  QStringList orders() {
    return sql("select coalesce(string_agg(id::text, ','), '') from pedidos where tenant_id = '" +
               kTenant + "'")
        .split(u',', Qt::SkipEmptyParts);
  }

  struct Run {
    bool crashed = false;
    QJsonObject report;
  };
  Run drive(const QStringList &args) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    process.setProcessEnvironment(environment);
    process.start(driver_, args);
    EXPECT_TRUE(process.waitForFinished(60000));
    Run run;
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    const auto output = process.readAllStandardOutput().trimmed();
    run.report = QJsonDocument::fromJson(output.split('\n').last()).object();
    if (!run.crashed && process.exitCode() != 0)
      ADD_FAILURE() << process.readAllStandardError().toStdString();
    return run;
  }

  // Sells with `sellArgs` (the driver dies after the named request), starts again on the journal
  // it left: the recovery's report and the orders that were left written.
  std::pair<Run, QStringList> killAndRecover(const QStringList &sellArgs) {
    const QStringList ordersBefore = orders();
    const auto sold = drive(sellArgs);
    EXPECT_TRUE(sold.crashed);
    const QString journalDir = sellArgs.at(1);
    auto recovered = drive({"recover", journalDir});
    EXPECT_FALSE(recovered.report.value("pendente").toBool());
    QStringList added;
    for (const auto &id : orders()) {
      if (!ordersBefore.contains(id)) added << id;
    }
    written_ << added;
    return {recovered, added};
  }

  TestBackend server_;
  QString driver_;
  QString day_;
  QStringList written_;
  QString initialStock_;
};

}  // namespace

TEST_F(CheckoutCrash, EveryWriteCutShortIsFinishedOrUndoneAtTheNextStart) {
  struct Case {
    const char *request;  // the program dies once this request's answer arrived
    bool completed;       // the order was complete by then
  };
  const Case cases[] = {
      {"POST /rest/v1/rpc/gerar_numero_pedido", false},
      {"POST /rest/v1/pedidos", false},
      {"POST /rest/v1/itens_pedido", false},
      {"POST /rest/v1/pessoas_ingresso", false},
      {"POST /rest/v1/rpc/decrementar_estoque_pedido", false},
      {"POST /rest/v1/rpc/log_audit", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    QTemporaryDir journal;
    const QString stockBefore = stock();
    const auto [recovered, added] =
        killAndRecover({"sell", journal.path(), day_, QString::fromLatin1(c.request)});
    if (c.completed) {
      // The order stands, and its post-sale view shows again.
      EXPECT_EQ(added.size(), 1);
      EXPECT_TRUE(recovered.report.value("postSale").toBool());
      const QStringList before = stockBefore.split(u',');
      const QStringList after = stock().split(u',');
      ASSERT_EQ(after.size(), 2);
      EXPECT_EQ(after[0].toInt() + after[1].toInt(), before[0].toInt() + before[1].toInt() - 3);
      EXPECT_EQ(sql("select count(*) from pessoas_ingresso p join itens_pedido i on i.id = "
                    "p.item_pedido_id where i.pedido_id = '" +
                    added.value(0) + "'"),
                "3");
    } else {
      // Nothing of it is left, the stock is whole and the sale is back on the screen.
      EXPECT_TRUE(added.isEmpty());
      EXPECT_EQ(stock(), stockBefore);
      EXPECT_FALSE(recovered.report.value("postSale").toBool());
      EXPECT_EQ(recovered.report.value("itens").toInt(), 2);
      EXPECT_EQ(recovered.report.value("pagamentos").toInt(), 1);
    }
  }
  EXPECT_EQ(sql("select count(*) from itens_pedido i where not exists (select 1 from pedidos p "
                "where p.id = i.pedido_id)"),
            "0");
}

TEST_F(CheckoutCrash, AStayCutShortIsFinishedOrUndoneAtTheNextStart) {
  struct Case {
    const char *request;
    bool completed;  // the order stands (its payments may have been the last thing missing)
  };
  const Case cases[] = {
      {"POST /rest/v1/pedidos", false},
      {"POST /rest/v1/reservas", false},
      {"POST /rest/v1/rpc/alocar_unidade_reserva_hospedagem", false},
      {"POST /rest/v1/reserva_diarias", false},
      {"POST /rest/v1/rpc/decrementar_disponibilidade_acomodacao", false},
      {"POST /rest/v1/pagamentos", true},
      {"POST /rest/v1/rpc/log_audit", true},
  };
  const QString checkin = QDate::currentDate().addDays(25).toString(Qt::ISODate);
  const auto units = [&] {
    return sql(QStringLiteral("select coalesce(sum(unidades_disponiveis), 0) from "
                              "disponibilidade_acomodacao where acomodacao_id = '%1' and data >= "
                              "'%2' and data < ('%2'::date + 2)")
                   .arg(kStandardSuite, checkin));
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    QTemporaryDir journal;
    const QString unitsBefore = units();
    const auto [recovered, added] =
        killAndRecover({"sell-stay", journal.path(), checkin, QString::fromLatin1(c.request)});
    if (c.completed) {
      ASSERT_EQ(added.size(), 1);
      EXPECT_EQ(sql("select r.status || ' ' || (select count(*) from pagamentos g where "
                    "g.pedido_id = r.pedido_id) from reservas r where r.pedido_id = '" +
                    added.first() + "'"),
                "confirmada 1");
      EXPECT_EQ(units().toInt(), unitsBefore.toInt() - 2);
    } else {
      // Nothing of it is left, its units are back and the stay returns to the screen.
      EXPECT_TRUE(added.isEmpty());
      EXPECT_EQ(units(), unitsBefore);
      EXPECT_EQ(recovered.report.value("reservas").toInt(), 1);
    }
  }
  EXPECT_EQ(sql("select count(*) from reservas r where not exists (select 1 from pedidos p "
                "where p.id = r.pedido_id)"),
            "0");
}
