/*
 * Drives a dialog in which the operator fills in a customer's missing registration data. ask()
 * loads the record into values_ and the e-mail field, then suspends until a finished signal
 * carrying its own opening number arrives; it returns the completed record only when the dialog
 * was saved. Edits pass through editable(), which refuses them while the dialog is closed or
 * saving, and each edit emits changed() so the page re-reads snapshot(). save() validates with
 * problem(), writes changes() to the usuarios table and merges the written columns into the
 * record. CEP lookups and domain checks run without being awaited.
 */
#include "app/sales/customer/completion_dialog.h"

#include "app/sales/common/person_name.h"
#include "app/sales/customer/countries.h"
#include "app/sales/customer/cpf_rule.h"
#include "app/sales/customer/customer_record.h"
#include "app/sales/customer/foreign_document.h"
#include "app/sales/customer/phone_rules.h"
#include "app/sales/customer/postal_code.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QPointer>

namespace velatto::sales {

namespace {

using platform::ToastKind;

// Any of these keys in the missing list shows the address block, and such a key is left out of the
// individually shown fields.
const QStringList kAddressKeys{QStringLiteral("cep"), QStringLiteral("rua"),
                               QStringLiteral("cidade"), QStringLiteral("estado")};
// These are the only fields type() accepts; the e-mail has its own editing methods.
const QStringList kTextFields{
    QStringLiteral("nome"),     QStringLiteral("documento"),   QStringLiteral("cpf"),
    QStringLiteral("telefone"), QStringLiteral("cep"),         QStringLiteral("rua"),
    QStringLiteral("numero"),   QStringLiteral("complemento"), QStringLiteral("bairro"),
    QStringLiteral("cidade"),   QStringLiteral("estado")};

// Skips non-letters and stops once max letters are kept: "s p" with max 2 gives "SP".
QString upperLetters(const QString &text, qsizetype max) {
  QString letters;
  for (const QChar c : text.toUpper()) {
    if (letters.size() >= max) break;
    if (c.isLetter()) letters += c;
  }
  return letters;
}

}  // namespace

CompletionDialog::CompletionDialog(Services services, QObject *parent)
    : QObject(parent), services_(services) {}

CompletionDialog::~CompletionDialog() {
  if (open_) finish(false);
}

bool CompletionDialog::brazilian() const {
  return isBrazilianCustomer(customer_);
}

bool CompletionDialog::addressShown() const {
  return std::any_of(kAddressKeys.begin(), kAddressKeys.end(),
                     [&](const QString &key) { return missing_.contains(key); });
}

QCoro::Task<std::optional<QJsonObject>> CompletionDialog::ask(QJsonObject customer,
                                                              QStringList missing) {
  // A second ask() closes the first as not saved. The first caller's wait receives its own opening
  // number back and returns no record.
  if (open_) finish(false);
  QPointer<CompletionDialog> self(this);
  // Each opening gets a new number, so the loop below ignores finished signals meant for an
  // earlier opening.
  const quint64 opening = ++opening_;
  open_ = true;
  saving_ = false;
  customer_ = customer;
  missing_ = missing;
  completed_.reset();
  const auto field = [&](const char *key) { return customerField(customer, QLatin1String(key)); };
  QString phone = field("whatsapp");
  // The WhatsApp number is preferred; the plain phone is taken only when the WhatsApp number has
  // no digits.
  if (digitsOf(phone).isEmpty()) phone = field("telefone");
  values_ = {{QStringLiteral("nome"), field("nome")},
             {QStringLiteral("cpf"), digitsOf(field("cpf"), 11)},
             {QStringLiteral("documento"), field("documento")},
             {QStringLiteral("telefone"), digitsOf(phone, brazilian() ? 11 : 17)},
             {QStringLiteral("cep"), digitsOf(field("cep"), 8)},
             {QStringLiteral("rua"), field("rua")},
             {QStringLiteral("numero"), field("numero")},
             {QStringLiteral("complemento"), field("complemento")},
             {QStringLiteral("bairro"), field("bairro")},
             {QStringLiteral("cidade"), field("cidade")},
             {QStringLiteral("estado"), field("estado").toUpper().left(2)}};
  email_ = EmailField(false);
  email_.type(customer.value("email").toString());
  lookingUpCep_ = false;
  // Bumping the generation makes any CEP lookup still running from a previous opening discard its
  // answer.
  ++cepGeneration_;
  emit changed();
  for (;;) {
    // Resumes on every finished signal. A finish for a different opening is skipped and the wait
    // continues, while a deleted dialog returns no record.
    const auto [finishedOpening, saved] = co_await qCoro(this, &CompletionDialog::finished);
    if (!self) co_return std::nullopt;
    if (finishedOpening != opening) continue;
    co_return saved ? completed_ : std::nullopt;
  }
}

void CompletionDialog::finish(bool saved) {
  open_ = false;
  saving_ = false;
  // Also invalidates any CEP lookup in flight, so its answer cannot change the fields after
  // closing.
  ++cepGeneration_;
  emit changed();
  emit finished(opening_, saved);
}

CompletionDialog::Outcome CompletionDialog::cancel() {
  if (!open_) return std::unexpected(Refusal::Closed);
  // Cancel is refused while a write is in flight; the save then either closes the dialog or
  // reopens it for edits.
  if (saving_) return std::unexpected(Refusal::Busy);
  finish(false);
  return {};
}

CompletionDialog::Outcome CompletionDialog::editable() const {
  if (!open_) return std::unexpected(Refusal::Closed);
  if (saving_) return std::unexpected(Refusal::Busy);
  return {};
}

CompletionDialog::Outcome CompletionDialog::type(const QString &field, const QString &text) {
  if (auto ok = editable(); !ok) return ok;
  if (!kTextFields.contains(field)) return std::unexpected(Refusal::Unknown);
  QString kept = text;
  if (field == u"cpf") kept = digitsOf(text, 11);
  if (field == u"telefone") kept = digitsOf(text, brazilian() ? 11 : 17);
  if (field == u"cep") kept = digitsOf(text, 8);
  if (field == u"estado") kept = upperLetters(text, 2);
  if (field == u"documento") kept = text.toUpper().left(20);
  const QString previous = values_.value(field);
  values_.insert(field, kept);
  // Only a changed CEP restarts the lookup. The old lookup's generation becomes outdated, and a
  // new lookup starts once eight digits are in for a Brazilian customer.
  if (field == u"cep" && kept != previous) {
    ++cepGeneration_;
    lookingUpCep_ = false;
    if (kept.size() == 8 && brazilian()) lookUpCep(kept, cepGeneration_);
  }
  emit changed();
  return {};
}

CompletionDialog::Outcome CompletionDialog::typeEmail(const QString &text) {
  if (auto ok = editable(); !ok) return ok;
  email_.type(text);
  emit changed();
  return {};
}

CompletionDialog::Outcome CompletionDialog::typeEmailConfirmation(const QString &text) {
  if (auto ok = editable(); !ok) return ok;
  email_.typeConfirmation(text);
  emit changed();
  return {};
}

CompletionDialog::Outcome CompletionDialog::leaveEmail() {
  if (auto ok = editable(); !ok) return ok;
  const auto domain = email_.leave();
  emit changed();
  // When leave() returns a domain, the check of that domain starts without being awaited, so
  // leaveEmail returns at once.
  if (domain) checkEmailDomain(*domain);
  return {};
}

CompletionDialog::Outcome CompletionDialog::acceptEmailSuggestion() {
  if (auto ok = editable(); !ok) return ok;
  if (email_.acceptSuggestion()) emit changed();
  return {};
}

CompletionDialog::Outcome CompletionDialog::dismissEmailSuggestion() {
  if (auto ok = editable(); !ok) return ok;
  email_.dismissSuggestion();
  emit changed();
  return {};
}

QCoro::Task<> CompletionDialog::checkEmailDomain(QString domain) {
  QPointer<CompletionDialog> self(this);
  const auto receives = co_await services_.domains.receivesMail(domain);
  // With no answer from the service, the e-mail field stays as it was, and a dialog destroyed in
  // the meantime is not touched.
  if (!self || !receives) co_return;
  email_.setDomainAnswer(domain, *receives);
  emit changed();
}

// Fills only the address fields that are still empty (the record's own data stays).
QCoro::Task<> CompletionDialog::lookUpCep(QString cep, quint64 generation) {
  QPointer<CompletionDialog> self(this);
  lookingUpCep_ = true;
  const auto address = co_await lookUpPostalCode(services_.backend.transport,
                                                 services_.backend.config.postalCodeUrl, cep);
  // An answer that arrives after the CEP was edited again, or after the dialog closed or reopened,
  // is dropped.
  if (!self || generation != cepGeneration_) co_return;
  lookingUpCep_ = false;
  if (address) {
    const auto fill = [&](const QString &field, const QString &value) {
      // Example: a record whose rua is already typed keeps it, while an empty bairro and cidade
      // take the looked-up values.
      if (values_.value(field).trimmed().isEmpty()) values_.insert(field, value);
    };
    fill(QStringLiteral("rua"), address->logradouro);
    fill(QStringLiteral("bairro"), address->bairro);
    fill(QStringLiteral("cidade"), address->localidade);
    fill(QStringLiteral("estado"), address->uf.toUpper().left(2));
  }
  emit changed();
}

std::optional<QString> CompletionDialog::problem() const {
  const auto blank = [&](const char *field) {
    return values_.value(QLatin1String(field)).trimmed().isEmpty();
  };
  // Checks follow the order of missing_, so the first missing item that is wrong decides the
  // single message shown.
  for (const auto &key : missing_) {
    if (key == u"nome" && blank("nome")) return QStringLiteral("Informe o nome.");
    if (key == u"email" && email_.text().trimmed().isEmpty())
      return QStringLiteral("Informe o email.");
    if (key == u"documento") {
      if (auto message = documentProblem(values_.value(key))) return message;
    }
    if (key == u"cpf") {
      if (auto message = cpfProblem(values_.value(key))) return message;
    }
    if (key == u"telefone") {
      const QString phone = values_.value(key);
      // A foreign number is checked by its country's plan, not as a Brazilian one.
      if (!brazilian()) {
        if (phone.trimmed().isEmpty()) return QStringLiteral("Telefone é obrigatório");
        if (auto message = whatsappProblem(phone, customerField(customer_, QStringLiteral("pais"))))
          return message;
      } else if (auto message = phoneProblem(phone)) {
        return message;
      }
    }
    if (key == u"cep" && digitsOf(values_.value(key)).size() != 8)
      return QStringLiteral("CEP deve ter 8 dígitos.");
    if (key == u"rua" && blank("rua")) return QStringLiteral("Informe a rua.");
    if (key == u"cidade" && blank("cidade")) return QStringLiteral("Informe a cidade.");
    // The value must be two characters after trimming; type() has already kept only letters.
    if (key == u"estado" && values_.value(key).trimmed().size() != 2)
      return QStringLiteral("UF deve ter 2 letras.");
  }
  return std::nullopt;
}

// The columns to write: the missing items' values when filled, and the address fields whenever
// they are filled.
QJsonObject CompletionDialog::changes() const {
  QJsonObject row;
  const auto filled = [&](const char *field) {
    return !values_.value(QLatin1String(field)).trimmed().isEmpty();
  };
  if (missing_.contains(u"nome") && filled("nome"))
    row.insert("nome", values_.value("nome").trimmed());
  if (missing_.contains(u"email") && !email_.text().trimmed().isEmpty())
    row.insert("email", email_.text().trimmed());
  if (missing_.contains(u"cpf") && filled("cpf")) row.insert("cpf", digitsOf(values_.value("cpf")));
  if (missing_.contains(u"documento") && filled("documento"))
    row.insert("documento", normalizeDocument(values_.value("documento")));
  if (missing_.contains(u"telefone") && filled("telefone")) {
    // The one phone value is written to both the whatsapp and the telefone columns.
    row.insert("whatsapp", digitsOf(values_.value("telefone")));
    row.insert("telefone", digitsOf(values_.value("telefone")));
  }
  if (missing_.contains(u"cep") && filled("cep")) row.insert("cep", digitsOf(values_.value("cep")));
  // These address parts are written whenever they are filled, even when not missing, so looked-up
  // values also reach the record.
  for (const char *field : {"rua", "numero", "complemento", "bairro", "cidade"}) {
    if (filled(field))
      row.insert(QLatin1String(field), values_.value(QLatin1String(field)).trimmed());
  }
  if (filled("estado")) row.insert("estado", values_.value("estado").trimmed().toUpper());
  return row;
}

QCoro::Task<bool> CompletionDialog::save() {
  // A closed dialog, or one already saving, does nothing. An invalid e-mail also stops the save,
  // without a toast.
  if (!open_ || saving_) co_return false;
  if (missing_.contains(u"email") && !email_.valid()) co_return false;
  if (const auto message = problem()) {
    services_.notifier.toast(ToastKind::Error, *message);
    co_return false;
  }
  QPointer<CompletionDialog> self(this);
  // Remembered so that the write's answer is dropped if the dialog was reopened or destroyed while
  // the write was pending.
  const quint64 opening = opening_;
  const QJsonObject row = changes();
  const QString id = customer_.value("id").toString();
  saving_ = true;
  emit changed();
  auto query = backend::TableQuery::from(QStringLiteral("usuarios"));
  query.update(row, true).eq(QStringLiteral("id"), id);
  const auto written = co_await services_.backend.client.run(std::move(query));
  if (!self || opening != opening_ || !open_) co_return false;
  saving_ = false;
  // A row the update did not reach (gone, or not the tenant's) is a failure too.
  if (!written || written->data.toArray().isEmpty()) {
    // A failed call shows the backend's message when it has one; an empty message or an empty
    // result shows the generic text.
    const QString message = written ? QString() : written.error().message;
    services_.notifier.toast(ToastKind::Error, message.isEmpty()
                                                   ? QStringLiteral("Falha ao atualizar cadastro.")
                                                   : message);
    emit changed();
    co_return false;
  }
  QJsonObject completed = customer_;
  QJsonObject metadata = completed.value("user_metadata").toObject();
  // The e-mail sits at the record's top level and every other written column in user_metadata,
  // which is where customerDisplayName reads the name.
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (it.key() == u"email")
      completed.insert("email", it.value());
    else
      metadata.insert(it.key(), it.value());
  }
  completed.insert("user_metadata", metadata);
  completed_ = completed;
  services_.notifier.toast(ToastKind::Success, QStringLiteral("Cadastro atualizado."));
  finish(true);
  co_return true;
}

QJsonObject CompletionDialog::snapshot() const {
  if (!open_) return QJsonObject{{"aberto", false}};
  QString name = customerField(customer_, QStringLiteral("nome")).trimmed();
  // Falls back to the e-mail when no name is stored.
  name = name.isEmpty() ? customer_.value("email").toString() : titleCaseName(name);
  QStringList labels;
  for (const auto &key : missing_) labels << linkDataLabel(key);
  const qsizetype count = missing_.size();
  QJsonObject fields;
  for (const auto &field : kTextFields) fields.insert(field, values_.value(field));
  // In the fields object, the cpf and telefone entries show masked display forms instead of raw
  // digits.
  fields.insert("cpf", maskCpf(values_.value("cpf")));
  fields.insert("telefone",
                brazilian() ? formatPhone(values_.value("telefone"))
                            : formatForeignPhone(values_.value("telefone"),
                                                 customerField(customer_, QStringLiteral("pais"))));
  QJsonArray shown;
  for (const auto &key : missing_) {
    // Address keys are not listed one by one; the endereco flag shows the whole address block
    // instead.
    if (!kAddressKeys.contains(key)) shown.append(key);
  }
  const bool emailShown = missing_.contains(u"email");
  // podeSalvar looks only at saving and e-mail validity. The other checks run when save() is
  // called and answer with a toast.
  return QJsonObject{{"aberto", true},
                     {"salvando", saving_},
                     {"podeSalvar", !saving_ && (!emailShown || email_.valid())},
                     {"nome", name},
                     {"quantidade", count},
                     {"faltando", count == 1 ? QStringLiteral("dado obrigatório faltando")
                                             : QStringLiteral("dados obrigatórios faltando")},
                     {"itens", labels.join(QStringLiteral(", "))},
                     {"mostrar", shown},
                     {"endereco", addressShown()},
                     {"brasileiro", brazilian()},
                     {"campos", fields},
                     {"email", email_.snapshot()},
                     {"buscandoCep", lookingUpCep_}};
}

}  // namespace velatto::sales
