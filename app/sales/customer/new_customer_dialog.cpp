/*
 * Runs the new-customer dialog as a state object that a view reads through snapshot() and is told
 * about through changed(). Each edit passes editable(), updates the NewCustomerForm or EmailField,
 * and may start background work: a debounced duplicate search, a postal-code lookup, an e-mail
 * domain check, and, on opening, the foreign-document policy question. Each coroutine holds a
 * QPointer to the dialog and, where newer input can supersede it, a generation number compared
 * after the await. This way late answers for a destroyed dialog or older input are dropped.
 * create() validates, posts to the creation function, and ends either in finishCreated(), which
 * emits chosen(), or in an error toast.
 */
#include "app/sales/customer/new_customer_dialog.h"

#include "app/sales/customer/countries.h"
#include "app/sales/customer/cpf_rule.h"
#include "app/sales/customer/customer_record.h"
#include "app/sales/customer/phone_rules.h"
#include "app/sales/customer/postal_code.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <array>

namespace velatto::sales {

namespace {

using platform::ToastKind;
using namespace std::chrono_literals;

// These are the columns read for each duplicate-finder row. customerFromRow builds the picked
// customer from exactly these, and role feeds the papel tag.
const QString kPersonColumns = QStringLiteral(
    "id,nome,sobrenome,cpf,tipo_documento,documento,pais,email,whatsapp,telefone,data_nascimento,"
    "cep,rua,numero,complemento,bairro,cidade,estado,role");
const QString kAlreadyRegistered =
    QStringLiteral("Este e-mail ou CPF já está cadastrado nesta empresa");
const QString kCreationFailed = QStringLiteral("Erro ao criar cliente");
const QStringList kAddressFields{QStringLiteral("rua"), QStringLiteral("bairro"),
                                 QStringLiteral("cidade"), QStringLiteral("estado")};

// The typed name as a pattern: the pattern's own wildcards and escapes are not the operator's.
QString namePattern(const QString &name) {
  QString plain = name.trimmed().toLower();
  // Removing *, %, _ and backslash leaves only literal text, and the surrounding * makes it a
  // contains match. For example, " Ana_M " becomes "*anam*".
  plain.remove(QRegularExpression(QStringLiteral("[*%_\\\\]")));
  return u'*' + plain + u'*';
}

QJsonObject duplicateEntry(const QJsonObject &row) {
  auto entry = customerListEntry(customerFromRow(row));
  const QString role = row.value("role").toString();
  // Role is compared in lower case, so "Cliente" also counts as a plain customer and gets a null
  // papel. Any other role is shown through roleLabel.
  entry.insert("papel", role.toLower() == u"cliente" ? QJsonValue(QJsonValue::Null)
                                                     : QJsonValue(roleLabel(role)));
  return entry;
}

}  // namespace

NewCustomerDialog::NewCustomerDialog(Services services, QObject *parent)
    : QObject(parent), services_(services), duplicateTimer_(services.clock.makeTimer()) {}

NewCustomerDialog::~NewCustomerDialog() = default;

void NewCustomerDialog::setContext(const CreationContext &context) {
  // A tenant switch closes an open form so it is not searched or created against another tenant. A
  // creation in progress keeps its already built body, so the dialog stays open for it.
  if (context.tenantId != context_.tenantId && open_ && !creating_) {
    open_ = false;
    emit changed();
  }
  context_ = context;
}

void NewCustomerDialog::open() {
  // Reopening is refused while a creation runs, so its reply still finds the form it was built
  // from.
  if (creating_) return;
  open_ = true;
  form_ = NewCustomerForm();
  email_ = EmailField(true);
  problem_.reset();
  duplicates_.clear();
  findingDuplicates_ = false;
  lookingUpCep_ = false;
  foreignAllowed_ = false;
  duplicateTimer_->stop();
  // Bumping both generations makes any duplicate search or CEP lookup still in flight from a
  // previous opening discard its answer.
  ++duplicateGeneration_;
  ++cepGeneration_;
  // opening_ tags this question, and askForeignPolicy drops the answer if the dialog has been
  // reopened since. foreignAllowed_ was reset above, so foreign documents stay refused until a
  // true answer arrives.
  askForeignPolicy(context_.tenantId, ++opening_);
  emit changed();
}

NewCustomerDialog::Outcome NewCustomerDialog::close() {
  // Closing during creation is refused. Closing a dialog that is already closed succeeds without
  // emitting changed().
  if (creating_) return std::unexpected(Refusal::Busy);
  if (!open_) return {};
  open_ = false;
  duplicateTimer_->stop();
  ++duplicateGeneration_;
  ++cepGeneration_;
  emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::editable() const {
  // Closed is reported before Busy, and every edit method returns this refusal unchanged.
  if (!open_) return std::unexpected(Refusal::Closed);
  if (creating_) return std::unexpected(Refusal::Busy);
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::type(const QString &field, const QString &text) {
  if (auto ok = editable(); !ok) return ok;
  // The old CEP is kept because the form filters typing. For example, a letter typed into a
  // Brazilian CEP leaves it unchanged, and then no new lookup starts.
  const QString previousCep = form_.cep;
  // An unknown field name changes nothing and emits nothing.
  if (!form_.type(field, text)) return std::unexpected(Refusal::Unknown);
  // The shown error is cleared only when it concerns the field just edited.
  if (problem_ && problem_->field == field) problem_.reset();
  // Only the name and the CPF feed the duplicate search.
  if (field == u"nome" || field == u"cpf") scheduleDuplicates();
  if (field == u"cep" && form_.cep != previousCep) {
    // A pending answer is for another CEP now: it must not land.
    ++cepGeneration_;
    lookingUpCep_ = false;
    // A lookup runs only for a Brazilian form with all 8 digits. For example, "01310-100" is
    // stored as 01310100 and starts a lookup tagged with the new generation.
    if (form_.brazilian() && form_.cep.size() == 8) lookUpCep(form_.cep, cepGeneration_);
  } else if (kAddressFields.contains(field) && lookingUpCep_) {
    // What the operator typed while the lookup ran wins over its answer.
    ++cepGeneration_;
    lookingUpCep_ = false;
  }
  emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::typeEmail(const QString &text) {
  if (auto ok = editable(); !ok) return ok;
  email_.type(text);
  // Typing in the confirmation field below does not clear an e-mail error; only this field does.
  if (problem_ && problem_->field == u"email") problem_.reset();
  emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::typeEmailConfirmation(const QString &text) {
  if (auto ok = editable(); !ok) return ok;
  email_.typeConfirmation(text);
  emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::leaveEmail() {
  if (auto ok = editable(); !ok) return ok;
  // leave() yields a domain only when one should be checked. changed() is emitted first, so the
  // view shows the left field before the check is answered.
  const auto domain = email_.leave();
  emit changed();
  if (domain) checkEmailDomain(*domain);
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::acceptEmailSuggestion() {
  if (auto ok = editable(); !ok) return ok;
  // changed() is emitted only when a suggestion was actually applied.
  if (email_.acceptSuggestion()) emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::dismissEmailSuggestion() {
  if (auto ok = editable(); !ok) return ok;
  email_.dismissSuggestion();
  emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::setDocumentType(DocumentType type) {
  if (auto ok = editable(); !ok) return ok;
  // CPF is always allowed; the other types are allowed only after the tenant's policy said yes.
  if (type != DocumentType::Cpf && !foreignAllowed_) return std::unexpected(Refusal::NotAllowed);
  const bool wasBrazilian = form_.brazilian();
  form_.switchDocumentType(type);
  // switchDocumentType sets pais to BR or clears a BR value, and the CEP's format differs between
  // Brazil and elsewhere, so a change of that kind empties it.
  if (wasBrazilian != form_.brazilian()) form_.cep.clear();
  // Any error is cleared, whatever field it named, because the document fields it may refer to
  // were just reset.
  if (problem_) problem_.reset();
  // The switch empties either the CPF or the document, so the duplicate search is re-evaluated.
  scheduleDuplicates();
  emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::chooseCountry(const QString &code) {
  if (auto ok = editable(); !ok) return ok;
  // A country can be chosen only with a foreign document, since a CPF fixes pais to BR.
  if (!form_.foreign()) return std::unexpected(Refusal::NotAllowed);
  // A code that countryName returns unchanged is treated as unknown.
  if (countryName(code) == code) return std::unexpected(Refusal::Unknown);
  const bool wasBrazilian = form_.brazilian();
  form_.chooseCountry(code);
  // Choosing BR, or leaving it, switches the CEP format, so the old value is dropped.
  if (wasBrazilian != form_.brazilian()) form_.cep.clear();
  if (problem_ && problem_->field == u"pais") problem_.reset();
  emit changed();
  return {};
}

NewCustomerDialog::Outcome NewCustomerDialog::pickDuplicate(const QString &id) {
  if (auto ok = editable(); !ok) return ok;
  // Only rows from the latest duplicate search can be picked. An id not among them is refused with
  // Unknown.
  for (const auto &row : duplicates_) {
    if (row.value("id").toString() != id) continue;
    const auto customer = customerFromRow(row);
    services_.notifier.toast(ToastKind::Success,
                             QStringLiteral("Cliente \"%1\" selecionado!")
                                 .arg(customerListEntry(customer).value("nome").toString()));
    open_ = false;
    duplicateTimer_->stop();
    emit chosen(customer);
    emit changed();
    return {};
  }
  return std::unexpected(Refusal::Unknown);
}

// ---- duplicate finder

void NewCustomerDialog::scheduleDuplicates() {
  // Every call takes a new generation, so a search already started for older text discards its
  // result.
  const quint64 generation = ++duplicateGeneration_;
  // A search needs at least 6 CPF digits or a trimmed name of 3 characters. For example, CPF 12345
  // with name "Jo" clears the list at once, while name "Joa" schedules a search.
  if (digitsOf(form_.cpf).size() < 6 && form_.nome.trimmed().size() < 3) {
    duplicateTimer_->stop();
    duplicates_.clear();
    findingDuplicates_ = false;
    return;
  }
  findingDuplicates_ = true;
  // The search runs kDuplicateDelay after this call and carries the generation taken above.
  duplicateTimer_->start(kDuplicateDelay, [this, generation] { findDuplicates(generation); });
}

QCoro::Task<> NewCustomerDialog::findDuplicates(quint64 generation) {
  QPointer<NewCustomerDialog> self(this);
  const QString cpf = digitsOf(form_.cpf);
  auto query = backend::TableQuery::from(QStringLiteral("usuarios"));
  query.select(kPersonColumns).eq(QStringLiteral("tenant_id"), context_.tenantId).limit(5);
  // The CPF takes precedence once it has 6 digits; otherwise the name is searched. Both search
  // within the tenant and return at most 5 rows.
  if (cpf.size() >= 6) {
    query.ilike(QStringLiteral("cpf"), u'*' + cpf + u'*');
  } else {
    query.ilike(QStringLiteral("nome"), namePattern(form_.nome));
  }
  const auto rows = co_await services_.backend.client.rows(std::move(query));
  // A changed generation means a newer schedule, a reopening or a close, so this result and its
  // spinner state belong to someone else.
  if (!self || generation != duplicateGeneration_) co_return;
  findingDuplicates_ = false;
  // A failed read leaves the list as it was.
  if (rows) {
    duplicates_.clear();
    for (const auto &row : *rows) duplicates_.append(row.toObject());
  }
  emit changed();
}

// ---- postal code

QCoro::Task<> NewCustomerDialog::lookUpCep(QString cep, quint64 generation) {
  QPointer<NewCustomerDialog> self(this);
  // The flag is set before the await, so typing into an address field during the lookup can cancel
  // it in type().
  lookingUpCep_ = true;
  const auto address = co_await lookUpPostalCode(services_.backend.transport,
                                                 services_.backend.config.postalCodeUrl, cep);
  if (!self || generation != cepGeneration_) co_return;
  lookingUpCep_ = false;
  if (address) {
    form_.rua = address->logradouro;
    form_.bairro = address->bairro;
    form_.cidade = address->localidade;
    // The state is upper-cased and cut to two characters, like the form's own rule for typed
    // states.
    form_.estado = address->uf.toUpper().left(2);
  }
  emit changed();
}

// ---- e-mail domain

QCoro::Task<> NewCustomerDialog::checkEmailDomain(QString domain) {
  QPointer<NewCustomerDialog> self(this);
  const auto receives = co_await services_.domains.receivesMail(domain);
  // A missing answer leaves the field as it was; the domain passed along lets the field ignore an
  // answer for text typed since.
  if (!self || !receives) co_return;
  email_.setDomainAnswer(domain, *receives);
  emit changed();
}

QCoro::Task<> NewCustomerDialog::askForeignPolicy(QString tenantId, quint64 opening) {
  QPointer<NewCustomerDialog> self(this);
  const bool accepted = co_await services_.foreignPolicy.accepts(tenantId);
  // A changed() signal is sent only when the answer differs from the current value.
  if (!self || opening != opening_ || accepted == foreignAllowed_) co_return;
  foreignAllowed_ = accepted;
  emit changed();
}

// ---- creation

QCoro::Task<QString> NewCustomerDialog::bearer() {
  // Three sources are tried in order: a fresh token, then the stored session's token, then the
  // anonymous key.
  const auto token = co_await services_.backend.staffAuth.accessTokenForRequest();
  if (token && !token->isEmpty()) co_return *token;
  if (const auto stored = services_.backend.staffAuth.storedSession())
    co_return stored->accessToken;
  co_return services_.backend.config.anonKey;
}

QCoro::Task<bool> NewCustomerDialog::create() {
  // These refusals return false with no toast. An invalid e-mail also keeps podeCriar false in the
  // snapshot.
  if (!open_ || creating_ || !email_.valid()) co_return false;
  QPointer<NewCustomerDialog> self(this);
  // problem_ stays set and shows in the snapshot until the named field is edited.
  problem_ = checkNewCustomer(form_, email_.text(), services_.clock.today());
  if (problem_) {
    services_.notifier.toast(ToastKind::Error, problem_->message);
    emit changed();
    co_return false;
  }
  // creating_ blocks edits, open and close until each path below resets it.
  creating_ = true;
  emit changed();

  backend::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(services_.backend.config.backendUrl +
                     QStringLiteral("/functions/v1/create-cliente-operador"));
  request.setHeader("Content-Type", "application/json");
  request.setHeader("apikey", services_.backend.config.anonKey.toUtf8());
  // The body is built before awaiting the token, so it holds the form and context as they were
  // when the button was pressed.
  request.body = backend::compactJson(creationBody(form_, email_.text(), context_));
  const QString token = co_await bearer();
  // If the dialog is destroyed during either await, it returns without touching members.
  if (!self) co_return false;
  request.setHeader("Authorization", "Bearer " + token.toUtf8());
  const auto reply = co_await services_.backend.transport.send(std::move(request));
  if (!self) co_return false;

  // An empty or non-JSON body gives an empty object, so every value read below is empty.
  const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
  if (reply.isSuccess()) {
    creating_ = false;
    finishCreated(answer);
    co_return true;
  }
  const QJsonObject existing = answer.value("cliente_existente").toObject();
  // A 409 that names the existing customer is reported with their name and e-mail.
  if (reply.status == 409 && !existing.isEmpty()) {
    creating_ = false;
    services_.notifier.toast(ToastKind::Error, QStringLiteral("Cliente já cadastrado: %1 (%2)")
                                                   .arg(existing.value("nome").toString(),
                                                        existing.value("email").toString()));
    emit changed();
    co_return false;
  }
  const QString error = answer.value("error").toString();
  const QString message = error.isEmpty() ? kCreationFailed : error;
  const QString lower = message.toLower();
  // 23505 is the SQLSTATE code for a unique violation. Each of these texts leads to a lookup of
  // who already holds the e-mail or CPF.
  if (lower.contains(QLatin1String("duplicate key")) ||
      lower.contains(QLatin1String("unique constraint")) ||
      lower.contains(QLatin1String("23505"))) {
    const QString text = co_await uniqueViolationText();
    if (!self) co_return false;
    creating_ = false;
    // Only a message that names the holder gets the longer 8-second toast; the generic fallback
    // uses the default length.
    if (text.startsWith(QStringLiteral("Já existe")))
      services_.notifier.toastFor(ToastKind::Error, text, 8s);
    else
      services_.notifier.toast(ToastKind::Error, text);
  } else {
    creating_ = false;
    const bool already =
        lower.contains(QStringLiteral("já cadastrado")) || lower.contains(QLatin1String("already"));
    services_.notifier.toast(ToastKind::Error, already ? kAlreadyRegistered : message);
  }
  emit changed();
  co_return false;
}

// Who holds the typed e-mail or CPF: the e-mail first, then the CPF, each as a plain value of its
// own filter and at most one row.
QCoro::Task<QString> NewCustomerDialog::uniqueViolationText() {
  QPointer<NewCustomerDialog> self(this);
  const QString email = email_.text().trimmed().toLower();
  // A foreign form has no CPF to search, so only the e-mail is looked up.
  const QString cpf = form_.foreign() ? QString() : digitsOf(form_.cpf);
  std::optional<QJsonObject> person;
  const std::array<std::pair<QString, QString>, 2> lookups{
      {{QStringLiteral("email"), email}, {QStringLiteral("cpf"), cpf}}};
  for (const auto &[column, value] : lookups) {
    // An empty value would match nothing useful, so that lookup is skipped.
    if (value.isEmpty()) continue;
    auto query = backend::TableQuery::from(QStringLiteral("usuarios"));
    query.select(QStringLiteral("nome,role,email,cpf"))
        .eq(QStringLiteral("tenant_id"), context_.tenantId)
        .eq(column, value)
        .limit(1);
    const auto rows = co_await services_.backend.client.rows(std::move(query));
    // A failed read, or a dialog destroyed meanwhile, falls back to the generic message.
    if (!self || !rows) co_return kAlreadyRegistered;
    if (!rows->isEmpty()) {
      person = rows->first().toObject();
      break;
    }
  }
  if (!person) co_return kAlreadyRegistered;
  const QString role = person->value("role").toString();
  const QString papel =
      role.toLower() == u"cliente" ? QString() : QStringLiteral(" (%1)").arg(roleLabel(role));
  // The row was found either by e-mail or by CPF. If its e-mail equals the typed one, the message
  // names the e-mail; otherwise it names the CPF.
  const bool sameEmail = person->value("email").toString().trimmed().toLower() == email;
  co_return QStringLiteral(
      "Já existe %1%2 com esse %3 nesta empresa. Digite o CPF novamente pra "
      "selecionar.")
      .arg(person->value("nome").toString().trimmed(), papel,
           sameEmail ? QStringLiteral("e-mail") : QStringLiteral("CPF"));
}

void NewCustomerDialog::finishCreated(const QJsonObject &answer) {
  // The customer is built from the form plus the "cliente" object of the reply.
  const auto customer = createdCustomer(form_, answer.value("cliente").toObject());
  if (answer.value("email_enviado").toBool()) {
    services_.notifier.toastFor(
        ToastKind::Success,
        QStringLiteral("Cliente criado com sucesso! Email enviado com as credenciais."), 5s);
  } else {
    const QString password = answer.value("senha_temporaria").toString();
    // Known as a secret before it is shown anywhere.
    if (!password.isEmpty()) passwords_.append(password);
    services_.notifier.toastFor(
        ToastKind::Warning,
        QStringLiteral("Cliente criado, mas falha ao enviar email. Senha temporária: ") + password,
        15s);
    if (!password.isEmpty()) {
      // The clipboard may be absent, and the info toast appears only when copying succeeded.
      if (services_.clipboard && services_.clipboard->setText(password)) {
        services_.notifier.toastFor(
            ToastKind::Info, QStringLiteral("Senha copiada para a área de transferência"), 3s);
      }
      emit temporaryPassword(password);
    }
  }
  // A created customer closes the dialog the same way picking a duplicate does.
  open_ = false;
  duplicateTimer_->stop();
  emit chosen(customer);
  emit changed();
}

// ---- view

QJsonObject NewCustomerDialog::snapshot() const {
  // A closed dialog exposes only aberto:false, so the view must not read any other key then.
  if (!open_) return QJsonObject{{"aberto", false}};
  QJsonArray duplicates;
  for (const auto &row : duplicates_) duplicates.append(duplicateEntry(row));
  const bool foreign = form_.foreign();
  // A Brazilian number is masked, a foreign one without a country is shown as raw digits, and
  // otherwise it is formatted for the chosen country.
  const QString whatsapp = form_.brazilian()      ? maskWhatsapp(form_.whatsapp)
                           : form_.pais.isEmpty() ? form_.whatsapp
                                                  : formatForeignPhone(form_.whatsapp, form_.pais);
  const QJsonObject fields{{"nome", form_.nome},
                           {"sobrenome", form_.sobrenome},
                           {"cpf", maskCpf(form_.cpf)},
                           {"documento", form_.documento},
                           {"pais", form_.pais},
                           {"paisNome", form_.pais.isEmpty() ? QString() : countryName(form_.pais)},
                           {"ddi", form_.ddi},
                           {"whatsapp", whatsapp},
                           {"dataNascimento", form_.dataNascimento},
                           {"cep", form_.cep},
                           {"estado", form_.estado},
                           {"cidade", form_.cidade},
                           {"rua", form_.rua},
                           {"numero", form_.numero},
                           {"bairro", form_.bairro},
                           {"complemento", form_.complemento}};
  return QJsonObject{
      {"aberto", true},
      {"criando", creating_},
      {"podeCriar", !creating_ && email_.valid()},
      {"estrangeiroPermitido", foreignAllowed_},
      {"estrangeiro", foreign},
      {"brasileiro", form_.brazilian()},
      {"tipoDocumento", documentTypeName(form_.tipoDocumento)},
      {"documentoRotulo", foreign ? documentTypeLabel(form_.tipoDocumento) + QStringLiteral(" *")
                                  : QStringLiteral("CPF *")},
      {"campos", fields},
      {"email", email_.snapshot()},
      {"erro", problem_ ? QJsonValue(QJsonObject{{"campo", problem_->field},
                                                 {"mensagem", problem_->message}})
                        : QJsonValue(QJsonValue::Null)},
      {"duplicados", duplicates},
      {"buscandoDuplicados", findingDuplicates_},
      {"buscandoCep", lookingUpCep_}};
}

}  // namespace velatto::sales
