/*
 * Turns a finished sale into JSON and back, and drives what the operator can still do with it.
 * postSaleFromJson rebuilds a PostSaleResult and rejects one with no order id or an unknown mode;
 * postSaleToJson writes the same keys back. PostSaleView holds at most one result between show and
 * hide. Every state change ends in commit, which emits changed so the screen rereads snapshot.
 * Check-in goes through askCheckin, then confirmCheckin or cancelCheckin, guarded by dialogOpen_
 * and running_, while generation_ drops a late backend answer after the result is replaced.
 */
#include "app/sales/checkout/post_sale.h"

#include "app/sales/common/money.h"
#include "app/sales/common/permission_keys.h"
#include "app/sales/common/person_name.h"
#include "app/sales/documents/voucher_printer.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QPointer>

namespace velatto::sales {

namespace {

// "Válido até 16/12/2026 às 10:00" on the workstation's clock; null without a readable instant.
QJsonValue expiryText(const std::optional<QString> &instant) {
  if (!instant) return QJsonValue();
  // An instant with an offset is converted to local time before formatting, so the day and hour
  // are the workstation's: 13:00Z on a UTC-3 clock shows "às 10:00".
  const auto when = QDateTime::fromString(*instant, Qt::ISODateWithMs);
  if (!when.isValid()) return QJsonValue();
  return QStringLiteral("Válido até ") + when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")) +
         QStringLiteral(" às ") + when.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// Shared placeholder for missing text in the header, the rows and the payment label.
const QString kDash = QStringLiteral("—");

QString orDash(const QString &text) {
  // Whitespace-only text also becomes the dash, but text that is not blank is returned untrimmed.
  return text.trimmed().isEmpty() ? kDash : text;
}

QJsonValue orNull(const std::optional<QString> &text) {
  // An absent value is written as JSON null rather than omitted, and optionalText reads that null
  // back as nullopt, so the optional fields survive a round trip.
  return text ? QJsonValue(*text) : QJsonValue();
}

std::optional<QString> optionalText(const QJsonObject &json, const char *key) {
  const auto value = json.value(QLatin1String(key));
  // Only a JSON string counts: a missing key, null or a number all give nullopt.
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// The calendar day of a `data_uso` ("2026-12-14" or an instant starting with it).
QDate dayOf(const QString &text) {
  // Only the first ten characters are parsed, so "2026-12-14T23:00:00Z" gives 14 December whatever
  // its time or offset. Text that does not start with a valid yyyy-MM-dd gives an invalid date,
  // which cannot match a valid today in checkinOffered.
  return QDate::fromString(text.left(10), Qt::ISODate);
}

// The error's own text; none when the backend sent none (the client then only names the status).
QString ownMessage(const backend::BackendError &error) {
  // With status 500 and message "Erro 500" the result is empty. A status of zero never matches, so
  // its message is always kept.
  if (error.status != 0 && error.message == QStringLiteral("Erro %1").arg(error.status))
    return QString();
  return error.message;
}

QString shownDay(const QString &text) {
  const QDate day = dayOf(text);
  // Gives empty text rather than the dash when the day cannot be read.
  return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

bool isQuote(const PostSaleResult &result) {
  // A quote changes the header title, hides the payment label and row, and drops the ticket card
  // in snapshot.
  return result.modo == u"cotacao";
}

QString kicker(const QString &mode) {
  if (mode == u"imediato") return QStringLiteral("Cobrança no balcão");
  if (mode == u"link") return QStringLiteral("Link de pagamento enviado");
  if (mode == u"cortesia") return QStringLiteral("Cortesia emitida");
  if (mode == u"cotacao") return QStringLiteral("Cotação gerada");
  // An unknown mode gets an empty kicker, while modeLabel shows the raw mode instead.
  return QString();
}

QString modeLabel(const QString &mode) {
  if (mode == u"imediato") return QStringLiteral("Venda Balcão");
  if (mode == u"link") return QStringLiteral("Link de Pagamento");
  if (mode == u"cotacao") return QStringLiteral("Cotação");
  if (mode == u"cortesia") return QStringLiteral("Cortesia");
  return orDash(mode);
}

// One line of the "Dados da venda" card; only the total row sets the highlight.
QJsonObject row(const QString &label, const QString &value, bool highlight = false) {
  return QJsonObject{{"rotulo", label}, {"valor", value}, {"destaque", highlight}};
}

QJsonObject personToJson(const VoucherPerson &person) {
  return QJsonObject{{"nome", person.nome},
                     {"cpf", orNull(person.cpf)},
                     {"dataNascimento", orNull(person.dataNascimento)},
                     {"qrCode", person.qrCode}};
}

QJsonObject itemToJson(const VoucherItem &item) {
  QJsonArray people;
  for (const auto &person : item.pessoas) people.append(personToJson(person));
  return QJsonObject{{"itemId", item.itemId},
                     {"nomeIngresso", item.nomeIngresso},
                     {"loteNome", item.loteNome},
                     {"dataUso", item.dataUso},
                     {"instrucoes", QJsonArray::fromStringList(item.instrucoes)},
                     {"pessoas", people}};
}

}  // namespace

// Writes every field under the key that postSaleFromJson reads, so the two functions round-trip a
// result unchanged.
QJsonObject postSaleToJson(const PostSaleResult &result) {
  QJsonArray items;
  for (const auto &item : result.itens) items.append(itemToJson(item));
  return QJsonObject{{"pedidoId", result.pedidoId},
                     {"numeroPedido", result.numeroPedido},
                     {"modo", result.modo},
                     {"valorTotal", result.valorTotal},
                     {"clienteEmail", result.clienteEmail},
                     {"clienteNome", result.clienteNome},
                     {"formaPagamento", result.formaPagamento},
                     {"operadorNome", result.operadorNome},
                     {"itens", items},
                     {"checkoutUrl", orNull(result.checkoutUrl)},
                     {"expiraEm", orNull(result.expiraEm)},
                     {"checkinFeito", result.checkinFeito},
                     {"lodging", result.lodging}};
}

// Every field other than the two required ones falls back to its type's default when it is absent
// or has the wrong type: empty text, 0, false or an empty list.
std::expected<PostSaleResult, QString> postSaleFromJson(const QJsonObject &json) {
  PostSaleResult result;
  result.pedidoId = json.value("pedidoId").toString();
  result.modo = json.value("modo").toString();
  // pedidoId is checked first, so a result missing both its id and a valid mode reports only
  // "pedidoId ausente".
  if (result.pedidoId.isEmpty()) return std::unexpected(QStringLiteral("pedidoId ausente"));
  // Only these four modes pass; any other, including an empty one, fails with "modo inválido".
  static const QStringList modes{"imediato", "cortesia", "link", "cotacao"};
  if (!modes.contains(result.modo)) return std::unexpected(QStringLiteral("modo inválido"));
  // Reading through QVariant accepts a number as well as a string, so 1042 becomes "1042".
  result.numeroPedido = json.value("numeroPedido").toVariant().toString();
  result.valorTotal = json.value("valorTotal").toDouble();
  result.clienteEmail = json.value("clienteEmail").toString();
  result.clienteNome = json.value("clienteNome").toString();
  result.formaPagamento = json.value("formaPagamento").toString();
  result.operadorNome = json.value("operadorNome").toString();
  // An entry that is not an object becomes an item with every field empty rather than being
  // skipped.
  for (const auto &itemValue : json.value("itens").toArray()) {
    const auto itemJson = itemValue.toObject();
    // Positional initialisation in VoucherItem's field order; instrucoes and pessoas start empty
    // and are filled below.
    VoucherItem item{itemJson.value("itemId").toString(),
                     itemJson.value("nomeIngresso").toString(),
                     itemJson.value("loteNome").toString(),
                     itemJson.value("dataUso").toString(),
                     {},
                     {}};
    // A line that is not a string becomes empty text and is still kept.
    for (const auto &line : itemJson.value("instrucoes").toArray())
      item.instrucoes << line.toString();
    for (const auto &personValue : itemJson.value("pessoas").toArray()) {
      const auto personJson = personValue.toObject();
      // Positional in VoucherPerson's field order: nome, cpf, dataNascimento, qrCode.
      item.pessoas.append(VoucherPerson{
          personJson.value("nome").toString(), optionalText(personJson, "cpf"),
          optionalText(personJson, "dataNascimento"), personJson.value("qrCode").toString()});
    }
    result.itens.append(std::move(item));
  }
  result.checkoutUrl = optionalText(json, "checkoutUrl");
  result.expiraEm = optionalText(json, "expiraEm");
  result.checkinFeito = json.value("checkinFeito").toBool();
  result.lodging = json.value("lodging").toBool();
  return result;
}

QString paymentLabel(const QString &form) {
  static const QHash<QString, QString> labels{{"dinheiro", "Dinheiro"},
                                              {"cartao_debito", "Cartão de Débito"},
                                              {"cartao_credito", "Cartão de Crédito"},
                                              {"pix", "PIX"},
                                              {"cortesia", "Cortesia"},
                                              {"link_pagamento", "Link de pagamento"},
                                              {"cotacao", "Cotação (a definir)"}};
  if (form.isEmpty()) return kDash;
  // An unknown form is shown as given, so "boleto" stays "boleto".
  return labels.value(form, form);
}

// The printer is created with this view as its QObject parent, so it is destroyed with the view.
// Its changed signal repaints only while a result is shown, because snapshot is null when the view
// is hidden.
PostSaleView::PostSaleView(Services services, QObject *parent)
    : QObject(parent),
      services_(services),
      printer_(new VoucherPrinter({services.clock, services.notifier, services.backend.transport,
                                   services.renderer, services.downloads},
                                  this)) {
  connect(printer_, &VoucherPrinter::changed, this, [this] {
    if (result_) commit();
  });
}

PostSaleView::~PostSaleView() = default;

void PostSaleView::setBranding(const QString &company, const QString &logoUrl) {
  printer_->setBranding(company, logoUrl);
}

bool PostSaleView::voucherRunning() const {
  return printer_->generating();
}

// Single point where changed is emitted; every mutation below ends here.
void PostSaleView::commit() {
  emit changed();
}

void PostSaleView::show(PostSaleResult result) {
  // Replacing the result also clears the dialog and running flags and bumps generation_. A
  // check-in still awaiting the backend for the previous result then finds a different generation
  // and returns without touching the new one.
  result_ = std::move(result);
  dialogOpen_ = false;
  running_ = false;
  ++generation_;
  commit();
}

void PostSaleView::hide() {
  // Hiding a view that is already hidden emits nothing.
  if (!result_) return;
  result_.reset();
  dialogOpen_ = false;
  running_ = false;
  ++generation_;
  commit();
}

void PostSaleView::setPermissions(session::PermissionState permissions) {
  permissions_ = std::move(permissions);
  if (result_) commit();
}

void PostSaleView::setTenant(QString tenantId) {
  // No commit, because the tenant is only read when a check-in is sent and shows nowhere in the
  // snapshot.
  tenantId_ = std::move(tenantId);
}

int PostSaleView::participantCount() const {
  int count = 0;
  if (result_) {
    // Counts every person, including those whose code is still blank, so this can exceed
    // codes().size().
    for (const auto &item : result_->itens) count += static_cast<int>(item.pessoas.size());
  }
  return count;
}

QStringList PostSaleView::codes() const {
  QStringList codes;
  if (!result_) return codes;
  for (const auto &item : result_->itens) {
    for (const auto &person : item.pessoas) {
      // Blank codes are skipped and kept codes are not trimmed.
      if (!person.qrCode.trimmed().isEmpty()) codes << person.qrCode;
    }
  }
  return codes;
}

bool PostSaleView::codesExist() const {
  // A counter sale always has codes. Any other mode has them only when the total is zero or less:
  // a cortesia or link of 0.00 qualifies, while a link of 150.00 does not.
  return result_ && (result_->modo == u"imediato" || result_->valorTotal <= 0);
}

bool PostSaleView::checkinOffered() const {
  // codesExist being true also guarantees result_ is set before it is dereferenced here.
  if (!codesExist() || result_->checkinFeito || participantCount() == 0) return false;
  if (!permissions_.hasPermission(keys::kCheckin)) return false;
  const QDate today = services_.clock.today();
  // std::all_of is true for an empty list, but the participant check above already refuses a
  // result with no items.
  return std::all_of(result_->itens.cbegin(), result_->itens.cend(),
                     [&](const VoucherItem &item) { return dayOf(item.dataUso) == today; });
}

bool PostSaleView::askCheckin() {
  if (!checkinOffered()) return false;
  // Asking again while the dialog is open returns true without emitting a second change.
  if (!dialogOpen_) {
    dialogOpen_ = true;
    commit();
  }
  return true;
}

bool PostSaleView::cancelCheckin() {
  // The dialog cannot be dismissed while the backend call runs.
  if (!dialogOpen_ || running_) return false;
  dialogOpen_ = false;
  commit();
  return true;
}

QCoro::Task<> PostSaleView::confirmCheckin() {
  // Repeated confirms while one is running are ignored.
  if (!dialogOpen_ || running_) co_return;
  if (!checkinOffered()) {
    // The permission went away, or the check-in was made, while the dialog was open.
    dialogOpen_ = false;
    commit();
    co_return;
  }
  const QStringList sent = codes();
  // Reached when every participant's code is blank. The dialog stays open and running_ is still
  // false.
  if (sent.isEmpty()) {
    services_.notifier.toast(platform::ToastKind::Error,
                             QStringLiteral("Pedido sem QR codes para check-in."));
    co_return;
  }

  // Set and committed before suspending, so the dialog shows "Fazendo check-in..." and further
  // confirms or cancels are refused.
  running_ = true;
  commit();
  // Both guards are taken before the await: the view may be destroyed (self becomes null) or given
  // another result (generation_ changes) while the call is pending.
  const auto mine = generation_;
  QPointer<PostSaleView> self(this);
  const backend::RpcCall call(
      QStringLiteral("realizar_checkin_painel_lote"),
      QJsonObject{{"p_qr_codes", QJsonArray::fromStringList(sent)}, {"p_tenant_id", tenantId_}});
  const auto answer = co_await services_.backend.client.rpc(call);
  // In either case nothing more is touched; show and hide have already reset the flags for the new
  // state.
  if (!self || mine != generation_) co_return;
  running_ = false;

  if (!answer) {
    // On failure the dialog stays open with running_ cleared, so the operator can retry or cancel.
    const QString message = ownMessage(answer.error());
    services_.notifier.toast(
        platform::ToastKind::Error,
        message.isEmpty() ? QStringLiteral("Erro ao fazer check-in em massa") : message);
    commit();
    co_return;
  }
  const auto counts = answer->toObject();
  // A count that is missing or not a number falls back. For example, {"sucessos":3} with 4 codes
  // sent gives total 4 and failures 0, and so a success toast for 3 people.
  const auto number = [&](const char *key, qint64 fallback) {
    const auto value = counts.value(QLatin1String(key));
    return value.isDouble() ? value.toInteger() : fallback;
  };
  const qint64 successes = number("sucessos", 0);
  const qint64 total = number("total", sent.size());
  const qint64 failures = number("falhas", 0);
  if (failures == 0) {
    services_.notifier.toast(platform::ToastKind::Success,
                             QStringLiteral("Check-in de %1 pessoa(s) realizado!").arg(successes));
  } else {
    // For example, 3 successes out of 4 with 1 failure gives "Check-in parcial: 3/4 sucesso, 1
    // falha(s).".
    services_.notifier.toast(platform::ToastKind::Warning,
                             QStringLiteral("Check-in parcial: %1/%2 sucesso, %3 falha(s).")
                                 .arg(successes)
                                 .arg(total)
                                 .arg(failures));
  }
  // Even a partial check-in marks the order done, which withdraws the offer through checkinOffered
  // for this result.
  result_->checkinFeito = true;
  dialogOpen_ = false;
  commit();
}

QCoro::Task<> PostSaleView::voucher() {
  // A second tap while the printer is generating is ignored without a toast.
  if (!result_ || printer_->generating()) co_return;
  // Also refused when there are items but nobody in them.
  if (result_->itens.isEmpty() || participantCount() == 0) {
    services_.notifier.toast(
        platform::ToastKind::Error,
        QStringLiteral(
            "Não há ingressos para imprimir (cobrança pendente ou cortesia sem pessoas)."));
    co_return;
  }
  QPointer<PostSaleView> self(this);
  auto request = voucherRequestFrom(*result_, services_.clock.today());
  // Handed to the printer for its own case of finding nothing to print.
  const QString empty = QStringLiteral("Nenhum ingresso disponivel para gerar comprovante");
  const auto written = co_await printer_->generate(std::move(request), empty);
  // No success toast when the view is gone or nothing was written; a failed generation adds no
  // toast here.
  if (!self || !written) co_return;
  services_.notifier.toast(platform::ToastKind::Success, QStringLiteral("Comprovante gerado"));
}

void PostSaleView::newSale() {
  hide();
  emit newSaleRequested();
}

QJsonValue PostSaleView::snapshot() const {
  // Each part is rebuilt from the current state on every call. Parts that do not apply are JSON
  // null rather than omitted, so every key is always present.
  if (!result_) return QJsonValue();
  const PostSaleResult &r = *result_;
  const bool quote = isQuote(r);
  const bool codes = codesExist();
  const int people = participantCount();

  // A quote titles itself "Cotação #", has no payment label and prefixes the total with "a partir
  // de ".
  const QJsonObject header{
      {"kicker", kicker(r.modo)},
      {"titulo",
       (quote ? QStringLiteral("Cotação #") : QStringLiteral("Pedido #")) + r.numeroPedido},
      {"cliente", orDash(r.clienteNome)},
      {"pagamento", quote ? QJsonValue() : QJsonValue(paymentLabel(r.formaPagamento))},
      {"prefixoTotal", quote ? QStringLiteral("a partir de ") : QString()},
      {"total", money::formatCurrency(r.valorTotal)}};

  QJsonValue voucherButton;
  // The download button exists only when codes exist. It is disabled while the printer works, and
  // also when the item list is empty.
  if (codes) {
    voucherButton = QJsonObject{{"rotulo", "Baixar Comprovante"},
                                {"habilitado", !r.itens.isEmpty() && !printer_->generating()},
                                {"gerando", printer_->generating()}};
  }
  QJsonValue checkinButton;
  // Uses the full participant count, including people whose code is still blank.
  if (checkinOffered())
    checkinButton = QJsonObject{{"rotulo", QStringLiteral("Check-in de todos (%1)").arg(people)}};
  const QJsonObject buttons{
      {"comprovante", voucherButton},
      {"checkin", checkinButton},
      {"checkinFeito", r.checkinFeito},
      {"verPedido",
       quote ? QJsonObject{{"rotulo", "Ver cotação"}, {"caminho", "/painel/cotacoes/" + r.pedidoId}}
             : QJsonObject{{"rotulo", "Ver pedido"}, {"caminho", "/painel/pedidos/" + r.pedidoId}}},
      {"novaVenda", QJsonObject{{"rotulo", "Nova venda"}}}};

  QJsonValue link;
  // An empty URL counts as no link, and the link card stays null.
  if (r.checkoutUrl && !r.checkoutUrl->isEmpty()) {
    // The ternary binds looser than +, so the suffix only applies to the payment text. A link sale
    // without codes reads "Envie este link ... — os QR codes são gerados após a confirmação."
    const QString text =
        quote ? QStringLiteral(
                    "Envie ao cliente. Ele escolhe uma acomodação e clica em Reservar "
                    "Agora — só aí o pedido é criado.")
              : QStringLiteral("Envie este link para o cliente concluir o pagamento") +
                    (codes ? QString()
                           : QStringLiteral(" — os QR codes são gerados após a confirmação")) +
                    QStringLiteral(".");
    QJsonObject card{
        {"titulo", quote ? QStringLiteral("Link da cotação") : QStringLiteral("Link de pagamento")},
        {"texto", text},
        {"url", *r.checkoutUrl}};
    // The validity line is added only when expiraEm parses as an instant.
    if (const auto validity = expiryText(r.expiraEm); !validity.isNull())
      card.insert("validade", validity);
    link = card;
  }

  // The rows run Cliente, Email and Operador, then payment (not for quotes), mode, and the
  // highlighted total.
  QJsonArray rows{row("Cliente", orDash(r.clienteNome)), row("Email", orDash(r.clienteEmail)),
                  row("Operador", orDash(r.operadorNome))};
  if (!quote) rows.append(row("Forma de pagamento", paymentLabel(r.formaPagamento)));
  rows.append(row("Modo", modeLabel(r.modo)));
  rows.append(row(quote ? QStringLiteral("A partir de") : QStringLiteral("Total"),
                  money::formatCurrency(r.valorTotal), true));
  // Only link sales and quotes get a status row.
  if (r.modo == u"link") rows.append(row("Status", "Aguardando pagamento"));
  if (quote) rows.append(row("Status", "Aguardando cliente escolher"));

  QJsonValue tickets;
  // Quotes have no ticket card, so "ingressos" is null.
  if (!quote) {
    QJsonObject card{
        {"titulo", (r.lodging ? QStringLiteral("Reservas (%1)") : QStringLiteral("Ingressos (%1)"))
                       .arg(people)}};
    QJsonArray items;
    // With codes, every item is listed with its people; a name is title-cased and a blank one
    // shows the dash. semItensTexto appears only when there are no items.
    if (codes) {
      card.insert("texto", r.lodging ? QStringLiteral("Vouchers de check-in gerados para cada "
                                                      "hóspede. Use \"Baixar Comprovante\" para o "
                                                      "PDF da reserva.")
                                     : QStringLiteral("QR codes gerados para cada pessoa. Use "
                                                      "\"Baixar Comprovante\" para imprimir em PDF "
                                                      "com a logo da sua empresa."));
      for (const auto &item : r.itens) {
        QJsonArray persons;
        for (const auto &person : item.pessoas) {
          persons.append(
              QJsonObject{{"nome", orDash(titleCaseName(person.nome))}, {"codigo", person.qrCode}});
        }
        items.append(QJsonObject{
            {"nome", item.nomeIngresso}, {"dia", shownDay(item.dataUso)}, {"pessoas", persons}});
      }
      card.insert("aguardando", QJsonValue());
      card.insert("semItensTexto", r.itens.isEmpty()
                                       ? QJsonValue(QStringLiteral(
                                             "Os ingressos serão emitidos quando o pagamento do "
                                             "link for confirmado."))
                                       : QJsonValue());
    } else {
      // Without codes the card says what is awaited, and its item list stays empty.
      card.insert("texto",
                  QStringLiteral("Emitidos automaticamente após a confirmação do pagamento."));
      card.insert("aguardando",
                  QJsonObject{{"titulo", "Aguardando pagamento"},
                              {"texto", QStringLiteral("Os %1 serão gerados automaticamente assim "
                                                       "que o pagamento for confirmado.")
                                            .arg(r.lodging ? QStringLiteral("vouchers")
                                                           : QStringLiteral("QR codes"))}});
      card.insert("semItensTexto", QJsonValue());
    }
    card.insert("itens", items);
    tickets = card;
  }

  QJsonValue dialog;
  if (dialogOpen_) {
    // Singular or plural by count: 1 gives "Confirmar check-in de 1 pessoa?", 3 gives "... de 3
    // pessoas?".
    dialog = QJsonObject{
        {"titulo", QStringLiteral("Confirmar check-in de %1 %2?")
                       .arg(people)
                       .arg(people == 1 ? QStringLiteral("pessoa") : QStringLiteral("pessoas"))},
        {"texto", QStringLiteral("Todos os ingressos deste pedido serão marcados como usados. Não "
                                 "é reversível pelo mesmo botão (é possível reverter "
                                 "individualmente na página do pedido).")},
        {"cancelar", "Cancelar"},
        {"confirmar",
         running_ ? QStringLiteral("Fazendo check-in...") : QStringLiteral("Sim, fazer check-in")},
        {"executando", running_}};
  }

  return QJsonObject{{"modo", r.modo},
                     {"pedidoId", r.pedidoId},
                     {"lodging", r.lodging},
                     {"voltar", QJsonObject{{"rotulo", "Voltar ao Painel"},
                                            {"rotuloCurto", "Voltar"},
                                            {"caminho", "/painel"}}},
                     {"cabecalho", header},
                     {"botoes", buttons},
                     {"link", link},
                     {"dados", QJsonObject{{"titulo", "Dados da venda"}, {"linhas", rows}}},
                     {"ingressos", tickets},
                     {"checkinDialogo", dialog}};
}

}  // namespace velatto::sales
