/*
 * Scripted catalogue for sales tests: CatalogueBackend holds rows that tests fill in directly, and
 * answer() routes each request by path suffix and select or filter parameters to a builder that
 * turns those rows into JSON replies. Every read is tallied in reads under a kind name, and naming
 * a kind in failing makes that read answer 500. Fluctuation calls also log their date range.
 * CatalogueHarness connects answer() to the test transport and gives dates relative to the harness
 * clock.
 */
#pragma once

#include "app/sales/access/sales_backend.h"
#include "backend_harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>

#include <functional>

// A tenant's catalogue behind a scripted transport: ticket types with their days, lots and stock,
// fluctuation configurations and BAR rows, pictures and reason lists. It answers the reads the
// counter makes with the filters they carry, and counts them.
namespace catalogue_fixture {

using velatto::backend::HttpReply;
using velatto::backend::HttpRequest;

// Tenant id written into every type and fluctuation row.
inline const QString kTenant = QStringLiteral("11111111-1111-4111-8111-111111111111");

// A lot sold under an availability. An empty categoria is sent as JSON null.
struct Lot {
  QString id;
  QString nome;
  double preco = 0;
  QString categoria;  // empty: none
  bool ativo = true;
};

// One ticket type on one day. stock is what the in-stock filters test against; total is only
// reported.
struct Availability {
  QString id;
  QString type;  // ticket type id
  QString data;
  int stock = 100;
  int total = 100;
  QString closesAt;  // ISO instant or empty
  QList<Lot> lots;
};

// Tests fill these containers before the code under test reads, and inspect reads and rpcRanges
// afterwards.
struct CatalogueBackend {
  QMap<QString, QJsonObject> types;  // ticket type rows by id
  QList<Availability> days;
  QStringList principals;  // ids of types marked principal
  QJsonArray configs;      // flutuacao_config rows
  QJsonArray barRows;      // calcular_bar_lote_multi rows
  QHash<QString, QString> pictures;
  QJsonObject reasonConfig;  // motivos_config row, empty for none
  QJsonArray reasons;
  // A read whose kind is listed still counts in reads, but answers 500.
  QSet<QString>
      failing;  // "calendar", "day", "horizon", "config", "rpc", "images", "reasons", "recheck"
  QStringList rpcRanges;  // "start..end" of every fluctuation call, in order
  // Read count per kind, incremented before the failure check.
  QMap<QString, int> reads;

  // A full ticket-type row with neutral defaults: dayuse, active, published, mandatory participant
  // collection, and null optional fields.
  static QJsonObject type(const QString &id, const QString &nome, double base = 0) {
    return QJsonObject{{"id", id},
                       {"nome", nome},
                       {"descricao", QJsonValue()},
                       {"imagem_url", QJsonValue()},
                       {"tipo", "dayuse"},
                       {"ativo", true},
                       {"status", "publicado"},
                       {"tenant_id", kTenant},
                       {"form_config", QJsonValue()},
                       {"cpf_opcional_por_idade", false},
                       {"idade_minima_cpf", QJsonValue()},
                       {"modo_coleta_participantes", "obrigatorio"},
                       {"preco_base", base},
                       {"preco_exibicao_modo", QJsonValue()},
                       {"preco_exibicao_categoria_id", QJsonValue()}};
  }

  // Marks a type as having an active fluctuation configuration.
  void addFluctuation(const QString &type) {
    configs.append(QJsonObject{{"id", "cfg-" + type},
                               {"tipo_ingresso_id", type},
                               {"ativo", true},
                               {"tenant_id", kTenant}});
  }
  // BAR rows carry the day with a midnight time part, which the fluctuation handler cuts back to
  // the date.
  void addBar(const QString &type, const QString &day, const QString &category, double price) {
    barRows.append(QJsonObject{{"tipo_ingresso_id", type},
                               {"data", day + "T00:00:00"},
                               {"categoria_lote_id", category},
                               {"bar_id", "bar-1"},
                               {"nome", "BAR"},
                               {"ordem", 1},
                               {"preco", price},
                               {"motivo", "teste"},
                               {"fonte", "calendario"}});
  }

  // Unmatched paths get 404. Each known read first counts its kind and then either builds its
  // reply or fails.
  HttpReply answer(const HttpRequest &request) {
    const QString path = request.url.path();
    const QUrlQuery query(request.url);
    // Values are decoded in full, so filter operators stay in the text for the builders to strip.
    const auto param = [&](const char *key) {
      return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    if (path.endsWith("/rpc/calcular_bar_lote_multi")) return fluctuation(request);
    if (path.endsWith("/tipos_ingresso")) return count("principal") ? principal() : fail();
    if (path.endsWith("/flutuacao_config")) return count("config") ? rows(configs) : fail();
    if (path.endsWith("/imagens_ingresso"))
      return count("images") ? images(param("tipo_ingresso_id")) : fail();
    if (path.endsWith("/motivos_config")) return count("reasons") ? reasonConfigReply() : fail();
    if (path.endsWith("/motivos")) return count("reasons") ? rows(reasons) : fail();
    if (path.endsWith("/disponibilidade_ingresso")) {
      const QString select = param("select");
      // The date bounds carry a four-character operator prefix, and mid(4) leaves the bare date.
      // An equality filter's prefix is three characters, hence mid(3) for the single day and the
      // type.
      if (select == u"data") return count("horizon") ? horizon(param("data").mid(4)) : fail();
      // Tested before the contains check below, because this select also mentions venda_encerra_em
      // and would otherwise be routed as a day read.
      if (select.startsWith(u"id,venda_encerra_em"))
        return count("recheck") ? closing(param("id")) : fail();
      // Any value in the stock filter means "only days with stock left"; its operand is not read.
      const bool inStock = !param("estoque_disponivel").isEmpty();
      if (select.contains(u"venda_encerra_em"))
        return count("day") ? day(param("data").mid(3), inStock) : fail();
      return count("calendar")
                 ? calendar(param("data").mid(4), inStock, param("tipo_ingresso_id").mid(3))
                 : fail();
    }
    return velatto::testing::jsonReply(404, R"({"message":"not here"})");
  }

 private:
  // Counts the read and answers whether it should succeed.
  bool count(const QString &kind) {
    ++reads[kind];
    return !failing.contains(kind);
  }
  static HttpReply fail() { return velatto::testing::jsonReply(500, R"({"message":"falhou"})"); }
  static HttpReply rows(const QJsonArray &array) {
    return velatto::testing::jsonReply(200, QJsonDocument(array).toJson(QJsonDocument::Compact));
  }

  // Read as "at most one": the client refuses several rows itself.
  HttpReply principal() {
    QJsonArray out;
    for (const auto &id : principals) out.append(QJsonObject{{"id", id}});
    return rows(out);
  }

  // Latest date on or after from, across all types. Dates compare as text, which orders yyyy-MM-dd
  // correctly. With no such date the reply is an empty array.
  HttpReply horizon(const QString &from) {
    QString last;
    for (const auto &d : days) {
      if (d.data >= from && d.data > last) last = d.data;
    }
    QJsonArray out;
    if (!last.isEmpty()) out.append(QJsonObject{{"data", last}});
    return rows(out);
  }

  // Filters BAR rows by the requested type ids and by the inclusive date range.
  HttpReply fluctuation(const HttpRequest &request) {
    ++reads["rpc"];
    const auto body = QJsonDocument::fromJson(request.body).object();
    const QString start = body.value("p_data_inicio").toString();
    const QString end = body.value("p_data_fim").toString();
    // Logged before the failure check, so failed calls appear in rpcRanges too.
    rpcRanges << start + ".." + end;
    if (failing.contains("rpc")) return fail();
    QStringList ids;
    for (const auto &id : body.value("p_tipo_ingresso_ids").toArray()) ids << id.toString();
    QJsonArray out;
    for (const auto &value : barRows) {
      const auto row = value.toObject();
      const QString day = row.value("data").toString().left(10);
      if (ids.contains(row.value("tipo_ingresso_id").toString()) && day >= start && day <= end)
        out.append(row);
    }
    return rows(out);
  }

  // The calendar sends only price, status and category. The day read adds name and description.
  QJsonArray lotsJson(const Availability &d, bool full) const {
    QJsonArray out;
    for (const auto &lot : d.lots) {
      QJsonObject row{{"id", lot.id},
                      {"preco", lot.preco},
                      {"ativo", lot.ativo},
                      {"categoria_lote_id",
                       lot.categoria.isEmpty() ? QJsonValue() : QJsonValue(lot.categoria)}};
      if (full) {
        row.insert("nome", lot.nome);
        row.insert("descricao", QJsonValue());
      }
      out.append(row);
    }
    return out;
  }

  // An empty onlyType returns days of every type. Each day embeds its type row, which is empty
  // when the type was never added to types.
  HttpReply calendar(const QString &from, bool inStock, const QString &onlyType) {
    QJsonArray out;
    for (const auto &d : days) {
      if (d.data < from || (inStock && d.stock <= 0)) continue;
      if (!onlyType.isEmpty() && d.type != onlyType) continue;
      out.append(QJsonObject{{"id", d.id},
                             {"data", d.data},
                             {"estoque_disponivel", d.stock},
                             {"estoque_total", d.total},
                             {"tipo_ingresso_id", d.type},
                             {"tipos_ingresso", types.value(d.type)},
                             {"lotes_ingresso", lotsJson(d, false)}});
    }
    return rows(out);
  }

  // Only exact date matches, with the closing instant, a fixed entry time and the full lot rows.
  HttpReply day(const QString &date, bool inStock) {
    QJsonArray out;
    for (const auto &d : days) {
      if (d.data != date || (inStock && d.stock <= 0)) continue;
      out.append(QJsonObject{
          {"id", d.id},
          {"data", d.data},
          {"estoque_disponivel", d.stock},
          {"estoque_total", d.total},
          {"venda_encerra_em", d.closesAt.isEmpty() ? QJsonValue() : QJsonValue(d.closesAt)},
          {"horario_entrada", "09:00:00"},
          {"horario_saida", QJsonValue()},
          {"tipos_ingresso", types.value(d.type)},
          {"lotes_ingresso", lotsJson(d, true)}});
    }
    return rows(out);
  }

  HttpReply closing(const QString &filter) {
    QJsonArray out;
    for (const auto &d : days) {
      // Matching is by substring of the raw filter, so any id appearing in a list-style filter is
      // answered.
      if (filter.contains(d.id))
        out.append(QJsonObject{
            {"id", d.id},
            {"venda_encerra_em", d.closesAt.isEmpty() ? QJsonValue() : QJsonValue(d.closesAt)}});
    }
    return rows(out);
  }

  // Same substring matching, over type ids.
  HttpReply images(const QString &filter) {
    QJsonArray out;
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
      if (filter.contains(it.key()))
        out.append(QJsonObject{{"tipo_ingresso_id", it.key()}, {"url", it.value()}});
    }
    return rows(out);
  }

  HttpReply reasonConfigReply() {
    // An empty reasonConfig answers no rows, standing for a tenant with no configuration.
    return rows(reasonConfig.isEmpty() ? QJsonArray() : QJsonArray{reasonConfig});
  }
};

// The backend layer over the scripted transport, answering from a CatalogueBackend.
struct CatalogueHarness {
  velatto::testing::BackendHarness harness;
  CatalogueBackend backend;

  // The handler captures this, so the object must stay at this address while the transport can
  // call it.
  CatalogueHarness() {
    harness.transport.setHandler(
        [this](const HttpRequest &request) { return backend.answer(request); });
  }
  velatto::sales::SalesBackend sales() {
    return velatto::sales::SalesBackend::from(*harness.access);
  }
  // Formatted like Availability::data, so tests can build days relative to the harness clock.
  [[nodiscard]] QString day(int offset) const {
    return harness.clock.today().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
  }
};

}  // namespace catalogue_fixture
