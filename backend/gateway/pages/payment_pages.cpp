/*
 * Serves the public payment-link and quote pages. Each request runs the link-expiry function and
 * then one page function with the URL token as the service role, parses the JSON text the second
 * statement returns, and renders a small HTML page chosen by its "estado" field. A clock timer
 * also runs the expiry on its own every 60 seconds, and alive_ lets a run still awaiting the
 * database skip rescheduling once the object is gone. Database text is escaped before it enters
 * markup.
 */
#include "gateway/pages/payment_pages.h"

#include "gateway/auth/caller.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cstdio>

namespace velatto::backend {

namespace {

using namespace std::chrono_literals;

// expireNow schedules the next run only once its own has finished.
constexpr auto kExpiryInterval = 60s;

// The first path segments these pages answer; kQuote is read-only, the other two accept POST to
// pay.
const QString kPay = QStringLiteral("pagar");
const QString kCheckout = QStringLiteral("pagamento");
const QString kQuote = QStringLiteral("cotacao");

// Text placed in a page: Qt's HTML escape, plus the apostrophe (attribute values may be quoted
// with it).
QString escaped(const QString &text) {
  // Qt's escape covers <, >, & and the double quote; e.g. O'Brien <x> becomes O&#39;Brien
  // &lt;x&gt;.
  return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// Missing or non-string fields read as an empty string.
QString text(const QJsonObject &object, const char *key) {
  return escaped(object.value(QLatin1String(key)).toString());
}

// A whole page; `body` is already escaped HTML.
HttpReply page(int status, const QString &title, const QString &body) {
  const QString html =
      QStringLiteral(
          "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
          "<title>%1</title><style>"
          "body{font-family:system-ui,sans-serif;margin:0;background:#f4f6f5;color:#1c2421}"
          "main{max-width:40rem;margin:2rem auto;padding:1.5rem;background:#fff;"
          "border-radius:.75rem;box-shadow:0 1px 4px rgba(0,0,0,.08)}"
          "table{width:100%;border-collapse:collapse;margin:1rem 0}"
          "th,td{text-align:left;padding:.4rem;border-bottom:1px solid #e3e8e6}"
          "td.n,th.n{text-align:right}.total{font-size:1.25rem;font-weight:700}"
          "button{font-size:1.1rem;padding:.75rem 2rem;border:0;border-radius:.5rem;"
          "background:#177245;color:#fff;cursor:pointer}"
          "</style></head><body><main>%2</main></body></html>\n")
          .arg(escaped(title), body);
  HttpReply reply = HttpReply::empty(status);
  reply.body = html.toUtf8();
  // These headers forbid caching, sniffing, framing and every source but inline styles, and let
  // forms post only back to this origin.
  return reply.withHeader("Content-Type", "text/html; charset=utf-8")
      .withHeader("Cache-Control", "no-store")
      .withHeader("X-Content-Type-Options", "nosniff")
      .withHeader("Referrer-Policy", "no-referrer")
      .withHeader("Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                  "base-uri 'none'; frame-ancestors 'none'");
}

HttpReply message(int status, const QString &title, const QString &detail) {
  return page(status, title,
              QStringLiteral("<h1>%1</h1><p>%2</p>").arg(escaped(title), escaped(detail)));
}

// Items as table rows: `keys` names each item's fields in column order; columns from
// `firstNumeric` on are right-aligned.
QString table(const QJsonArray &items, const QStringList &headings, const QList<const char *> &keys,
              int firstNumeric) {
  QString html = QStringLiteral("<table><thead><tr>");
  // With firstNumeric 2, columns 0 and 1 stay left-aligned and columns from 2 on are
  // right-aligned.
  for (int i = 0; i < headings.size(); ++i) {
    html += (i >= firstNumeric ? QStringLiteral("<th class=\"n\">") : QStringLiteral("<th>")) +
            escaped(headings[i]) + QStringLiteral("</th>");
  }
  html += QStringLiteral("</tr></thead><tbody>");
  for (const QJsonValue &value : items) {
    const QJsonObject item = value.toObject();
    html += QStringLiteral("<tr>");
    for (int i = 0; i < keys.size(); ++i) {
      const QJsonValue field = item.value(QLatin1String(keys[i]));
      // Numbers print with up to 12 significant digits, so 3 shows as "3" and 0.30000000000000004
      // as "0.3"; booleans, nulls and objects show as empty cells.
      const QString shown =
          field.isDouble() ? QString::number(field.toDouble(), 'g', 12) : field.toString();
      html += (i >= firstNumeric ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>")) +
              escaped(shown) + QStringLiteral("</td>");
    }
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</tbody></table>");
}

QString orderSummary(const QJsonObject &link) {
  return QStringLiteral("<p>Pedido <strong>#%1</strong></p><p>Cliente: %2</p>")
             .arg(text(link, "numero_pedido"), text(link, "cliente_nome")) +
         table(link.value("itens").toArray(),
               {QStringLiteral("Item"), QStringLiteral("Dia"), QStringLiteral("Qtd"),
                QStringLiteral("Valor")},
               {"nome", "dia", "quantidade", "valor"}, 2) +
         QStringLiteral("<p class=\"total\">Total: %1</p>").arg(text(link, "total"));
}

// Unknown links give 404, expired and cancelled ones 410, paid ones the summary with a stay or
// ticket note, and any other state the checkout form.
HttpReply linkPage(const QJsonObject &link, const QString &token) {
  const QString state = link.value("estado").toString();
  if (state == QLatin1String("desconhecido")) {
    return message(404, QStringLiteral("Link não encontrado"),
                   QStringLiteral("Confira o endereço recebido ou fale com o parque."));
  }
  if (state == QLatin1String("expirado")) {
    return page(410, QStringLiteral("Link expirado"),
                QStringLiteral("<h1>Link expirado</h1><p>Este link de pagamento do pedido "
                               "#%1 venceu em %2. Peça um novo link ao parque.</p>")
                    .arg(text(link, "numero_pedido"), text(link, "expira_em")));
  }
  if (state == QLatin1String("cancelado")) {
    return page(410, QStringLiteral("Link cancelado"),
                QStringLiteral("<h1>Link cancelado</h1><p>Este link de pagamento do pedido "
                               "#%1 não está mais disponível.</p>")
                    .arg(text(link, "numero_pedido")));
  }
  if (state == QLatin1String("pago")) {
    return page(200, QStringLiteral("Pagamento confirmado"),
                QStringLiteral("<h1>Pagamento confirmado</h1>") + orderSummary(link) +
                    (link.value("hospedagem").toBool()
                         ? QStringLiteral("<p>A reserva está confirmada.</p>")
                         : QStringLiteral("<p>Os ingressos foram emitidos.</p>")));
  }
  // The raw order number is safe to concatenate here because page escapes the title.
  return page(200, QStringLiteral("Pagamento do pedido #") + link.value("numero_pedido").toString(),
              QStringLiteral("<h1>Pagamento</h1>") + orderSummary(link) +
                  QStringLiteral("<p>Válido até %1</p>"
                                 "<form method=\"post\" action=\"/pagar/%2\">"
                                 "<button type=\"submit\">Pagar</button></form>")
                      .arg(text(link, "expira_em"), escaped(token)));
}

// Unknown quotes give 404 and expired ones 410; a "hospedagem" quote lists its alternatives with
// card and PIX prices, any other its ticket lines.
HttpReply quotePage(const QJsonObject &quote) {
  const QString state = quote.value("estado").toString();
  if (state == QLatin1String("desconhecida")) {
    return message(404, QStringLiteral("Cotação não encontrada"),
                   QStringLiteral("Confira o endereço recebido ou fale com o parque."));
  }
  if (state == QLatin1String("expirada")) {
    return page(410, QStringLiteral("Cotação expirada"),
                QStringLiteral("<h1>Cotação expirada</h1><p>A cotação #%1 venceu em %2. Peça "
                               "uma nova cotação ao parque.</p>")
                    .arg(text(quote, "numero_cotacao"), text(quote, "expira_em")));
  }
  if (quote.value("tipo").toString() == QLatin1String("hospedagem")) {
    // The alternatives of a stay: the customer picks one of them.
    return page(
        200, QStringLiteral("Cotação #") + quote.value("numero_cotacao").toString(),
        QStringLiteral("<h1>Cotação #%1</h1><p>Período: %2 (%3 noite(s))</p><p>Hóspedes: %4</p>")
                .arg(text(quote, "numero_cotacao"), text(quote, "periodo"),
                     QString::number(quote.value("noites").toInt()), text(quote, "hospedes")) +
            table(quote.value("alternativas").toArray(),
                  {QStringLiteral("Acomodação"), QStringLiteral("Plano"), QStringLiteral("Noites"),
                   QStringLiteral("Cartão"), QStringLiteral("PIX")},
                  {"acomodacao", "plano", "noites", "preco_cartao", "preco_pix"}, 2) +
            QStringLiteral("<p class=\"total\">A partir de %1</p><p>Válida até %2</p>")
                .arg(text(quote, "a_partir_de"), text(quote, "expira_em")));
  }
  return page(200, QStringLiteral("Cotação #") + quote.value("numero_cotacao").toString(),
              QStringLiteral("<h1>Cotação #%1</h1>").arg(text(quote, "numero_cotacao")) +
                  table(quote.value("itens").toArray(),
                        {QStringLiteral("Ingresso"), QStringLiteral("Dia"), QStringLiteral("Qtd"),
                         QStringLiteral("Preço unitário")},
                        {"nome", "dia", "quantidade", "preco"}, 2) +
                  QStringLiteral("<p class=\"total\">Total: %1</p><p>Válida até %2</p>")
                      .arg(text(quote, "total"), text(quote, "expira_em")));
}

PgStatement expiryStatement() {
  PgStatement expire;
  expire.sql = "select velatto.expirar_links_pagamento()";
  return expire;
}

// The expiry first, then the page's own statement, in one transaction.
QList<PgStatement> pageStatements(const QByteArray &sql, const QString &token, bool pay) {
  QList<PgStatement> statements;
  statements.append(expiryStatement());
  PgStatement read;
  read.sql = sql;
  read.params.append(token.toUtf8());
  // Only a statement with a $2 placeholder gets the pay flag, as the text "true" or "false"; the
  // quote statement gets just the token.
  if (sql.contains("$2")) read.params.append(pay ? QByteArray("true") : QByteArray("false"));
  statements.append(read);
  return statements;
}

}  // namespace

PaymentPages::PaymentPages(GatewayContext &context)
    : context_(context), timer_(context.clock.makeTimer()), alive_(std::make_shared<bool>(true)) {
  // The first expiry run is scheduled, not run, at construction.
  scheduleExpiry();
}

PaymentPages::~PaymentPages() {
  *alive_ = false;
  timer_->stop();
}

bool PaymentPages::serves(const QString &area) {
  return area == kPay || area == kCheckout || area == kQuote;
}

void PaymentPages::scheduleExpiry() {
  timer_->start(kExpiryInterval, [this] { expireNow(); });
}

QCoro::Task<> PaymentPages::expireNow() {
  // Copied before the await because this may be destroyed while it waits.
  const std::shared_ptr<bool> alive = alive_;
  QList<PgStatement> statements;
  statements.append(expiryStatement());
  const auto outcome = co_await runAsCaller(context_.pool, serviceRoleCaller(), statements);
  // A failed run is only logged; the next one is still scheduled.
  if (!outcome) {
    std::fprintf(stderr, "link expiry failed: %s\n", qPrintable(outcome.error().message));
    std::fflush(stderr);
  }
  if (*alive) scheduleExpiry();
}

QCoro::Task<HttpReply> PaymentPages::handle(const HttpRequest &request, const QString &area,
                                            const QString &token) {
  const bool quote = area == kQuote;
  // Only POST on a link area pays; GET and HEAD read, and any other method, including POST on a
  // quote, gets 405 with the allowed methods.
  const bool pay = request.method == "POST" && !quote;
  if (!pay && request.method != "GET" && request.method != "HEAD") {
    co_return message(405, QStringLiteral("Método não permitido"),
                      QStringLiteral("Abra o endereço no navegador."))
        .withHeader("Allow", quote ? "GET, HEAD" : "GET, HEAD, POST");
  }
  const QList<PgStatement> statements =
      quote ? pageStatements("select velatto.pagina_cotacao($1)::text", token, false)
            : pageStatements("select velatto.pagina_link($1, $2::boolean)::text", token, pay);
  const auto outcome = co_await runAsCaller(context_.pool, serviceRoleCaller(), statements);
  // Result 0 belongs to the expiry statement, so the page's JSON is the first cell of result 1; a
  // failed call or missing row gives 503.
  if (!outcome || outcome->size() < 2 || outcome->at(1).rows.isEmpty()) {
    co_return message(503, QStringLiteral("Serviço indisponível"),
                      QStringLiteral("Tente novamente em instantes."));
  }
  const QJsonObject answer = QJsonDocument::fromJson(outcome->at(1).text(0, 0)).object();
  co_return quote ? quotePage(answer) : linkPage(answer, token);
}

}  // namespace velatto::backend
