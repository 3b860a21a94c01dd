#include "app/sales/customer/customer_commands.h"

#include "app/sales/common/command_arguments.h"
#include "app/sales/common/json_fields.h"
#include "app/sales/customer/countries.h"

#include <QJsonArray>
#include <QPointer>

// The customer of the sale: the search field, the new-customer dialog and the completion dialog.
// The page names customers by the ids the core gave it (search results, the duplicate finder) and
// sends what the operator typed and chose; it never sends a customer record. Every command reads
// all its arguments first: malformed arguments answer {code "argumento_invalido"} and change
// nothing. The new state arrives as the `customer` event (and `sale` for the sale's customer).
//
// clang-format off
// | command                         | arguments                                   | answer
// |---------------------------------|---------------------------------------------|------------------------------
// | customer.snapshot               | {}                                          | the `customer` snapshot
// | sale.setCustomerSearch          | {texto}                                     | {}  (searched 350 ms later)
// | sale.selectCustomer             | {id}  (an id of the current results)        | {}
// | sale.clearCustomer              | {}  ("Trocar")                              | {}
// | customer.countries              | {busca?}                                    | {paises: [{code, nome, ddi}]}
// | customer.openNew                | {}                                          | {}
// | customer.closeNew               | {}                                          | {}  (refused while creating)
// | customer.type                   | {dialogo: novo | completar, campo, valor}   | {}
// | customer.typeEmail              | {dialogo, valor}                            | {}
// | customer.typeEmailConfirmation  | {dialogo, valor}                            | {}
// | customer.leaveEmail             | {dialogo}                                   | {}  (asks about the domain)
// | customer.acceptEmailSuggestion  | {dialogo}                                   | {}
// | customer.dismissEmailSuggestion | {dialogo}                                   | {}
// | customer.setDocumentType        | {tipo: cpf | passaporte | doc_estrangeiro}  | {}
// | customer.chooseCountry          | {pais: ISO code}                            | {}
// | customer.pickDuplicate          | {id}  (an id of the duplicate list)         | {}
// | customer.create                 | {}                                          | {criado: bool}
// | customer.ensureLinkData         | {}  (opens the completion dialog if needed) | {completo: bool}
// | customer.saveCompletion         | {}                                          | {salvo: bool}
// | customer.cancelCompletion       | {}                                          | {}
// | customer.dismissPassword        | {}                                          | {}
// clang-format on
//
// Fields of customer.type: novo — nome, sobrenome, cpf, documento, whatsapp, dataNascimento, cep,
// estado, cidade, rua, numero, bairro, complemento; completar — nome, cpf, documento, telefone,
// cep, rua, numero, complemento, bairro, cidade, estado.
//
// Other error codes: "nao_encontrado" (an id the core did not offer), "dialogo_fechado" (the
// dialog is not open), "ocupado" (creating or saving), "sem_permissao" (foreign customers are not
// taken by the tenant).
namespace velatto::sales {

namespace {

using platform::CommandError;
using platform::CommandRegistry;
using platform::CommandResult;

CommandResult notFound() {
  return std::unexpected(
      CommandError{QStringLiteral("nao_encontrado"), QStringLiteral("Cliente não encontrado.")});
}

template <typename Refusal>
CommandResult answer(const std::expected<void, Refusal> &outcome) {
  if (outcome) return kDone;
  switch (outcome.error()) {
    case Refusal::Closed:
      return std::unexpected(CommandError{QStringLiteral("dialogo_fechado"),
                                          QStringLiteral("Este cadastro já foi fechado.")});
    case Refusal::Busy:
      return std::unexpected(CommandError{QStringLiteral("ocupado"),
                                          QStringLiteral("Aguarde o cadastro em andamento.")});
    case Refusal::Unknown:
      return notFound();
    default:
      break;
  }
  return std::unexpected(CommandError{QStringLiteral("sem_permissao"),
                                      QStringLiteral("Esta empresa não aceita clientes sem CPF.")});
}

// Which dialog a shared field command is for.
enum class Which { New, Completion };

std::optional<Which> dialogArgument(JsonFields &fields) {
  const QString name = fields.requiredText(QStringLiteral("dialogo"));
  if (name == u"novo") return Which::New;
  if (name == u"completar") return Which::Completion;
  if (fields.ok())
    fields.fail(QStringLiteral("dialogo"), QStringLiteral("deve ser novo ou completar"));
  return std::nullopt;
}

// The e-mail commands: each dialog's field takes the same operations.
template <typename Operation>
void addEmailCommand(CommandRegistry &registry, CustomerCapture &capture, const QString &name,
                     bool withText, Operation operation) {
  registry.addSync(name, [&capture, withText, operation](const QJsonObject &args) {
    JsonFields fields(args);
    const auto which = dialogArgument(fields);
    const QString text = withText ? fields.text(QStringLiteral("valor")) : QString();
    if (!fields.ok()) return badArguments(*fields.error());
    if (*which == Which::New) return answer(operation(capture.newCustomer(), text));
    return answer(operation(capture.completion(), text));
  });
}

void addSearchCommands(CommandRegistry &registry, CustomerCapture &capture) {
  registry.addSync(QStringLiteral("customer.snapshot"),
                   [&capture](const QJsonObject &) { return CommandResult(capture.snapshot()); });

  registry.addSync(QStringLiteral("sale.setCustomerSearch"), [&capture](const QJsonObject &args) {
    JsonFields fields(args);
    const QString text = fields.text(QStringLiteral("texto"));
    if (!fields.ok()) return badArguments(*fields.error());
    capture.setSearchText(text);
    return CommandResult(kDone);
  });

  registry.addSync(QStringLiteral("sale.selectCustomer"), [&capture](const QJsonObject &args) {
    JsonFields fields(args);
    const QString id = fields.requiredText(QStringLiteral("id"));
    if (!fields.ok()) return badArguments(*fields.error());
    return capture.selectFromSearch(id) ? CommandResult(kDone) : notFound();
  });

  registry.addSync(QStringLiteral("sale.clearCustomer"), [&capture](const QJsonObject &) {
    capture.clearCustomer();
    return CommandResult(kDone);
  });

  registry.addSync(QStringLiteral("customer.countries"), [](const QJsonObject &args) {
    JsonFields fields(args);
    const QString text = fields.text(QStringLiteral("busca"));
    if (!fields.ok()) return badArguments(*fields.error());
    QJsonArray list;
    for (const auto &country : searchCountries(text)) {
      list.append(
          QJsonObject{{"code", country.code}, {"nome", country.nome}, {"ddi", country.ddi}});
    }
    return CommandResult(QJsonObject{{"paises", list}});
  });

  registry.addSync(QStringLiteral("customer.dismissPassword"), [&capture](const QJsonObject &) {
    capture.dismissTemporaryPassword();
    return CommandResult(kDone);
  });
}

void addNewCustomerCommands(CommandRegistry &registry, CustomerCapture &capture) {
  NewCustomerDialog &dialog = capture.newCustomer();

  registry.addSync(QStringLiteral("customer.openNew"), [&dialog](const QJsonObject &) {
    if (dialog.creating())
      return answer(NewCustomerDialog::Outcome(std::unexpected(NewCustomerDialog::Refusal::Busy)));
    dialog.open();
    return CommandResult(kDone);
  });

  registry.addSync(QStringLiteral("customer.closeNew"),
                   [&dialog](const QJsonObject &) { return answer(dialog.close()); });

  registry.addSync(QStringLiteral("customer.type"), [&capture](const QJsonObject &args) {
    JsonFields fields(args);
    const auto which = dialogArgument(fields);
    const QString field = fields.requiredText(QStringLiteral("campo"));
    const QString text = fields.text(QStringLiteral("valor"));
    if (!fields.ok()) return badArguments(*fields.error());
    const auto refused = [&field] { return badArguments(QStringLiteral("campo: ") + field); };
    if (*which == Which::New) {
      const auto outcome = capture.newCustomer().type(field, text);
      if (!outcome && outcome.error() == NewCustomerDialog::Refusal::Unknown) return refused();
      return answer(outcome);
    }
    const auto outcome = capture.completion().type(field, text);
    if (!outcome && outcome.error() == CompletionDialog::Refusal::Unknown) return refused();
    return answer(outcome);
  });

  addEmailCommand(registry, capture, QStringLiteral("customer.typeEmail"), true,
                  [](auto &d, const QString &text) { return d.typeEmail(text); });
  addEmailCommand(registry, capture, QStringLiteral("customer.typeEmailConfirmation"), true,
                  [](auto &d, const QString &text) { return d.typeEmailConfirmation(text); });
  addEmailCommand(registry, capture, QStringLiteral("customer.leaveEmail"), false,
                  [](auto &d, const QString &) { return d.leaveEmail(); });
  addEmailCommand(registry, capture, QStringLiteral("customer.acceptEmailSuggestion"), false,
                  [](auto &d, const QString &) { return d.acceptEmailSuggestion(); });
  addEmailCommand(registry, capture, QStringLiteral("customer.dismissEmailSuggestion"), false,
                  [](auto &d, const QString &) { return d.dismissEmailSuggestion(); });

  registry.addSync(QStringLiteral("customer.setDocumentType"), [&dialog](const QJsonObject &args) {
    JsonFields fields(args);
    const auto type = documentTypeFromName(fields.requiredText(QStringLiteral("tipo")));
    if (fields.ok() && !type)
      fields.fail(QStringLiteral("tipo"),
                  QStringLiteral("deve ser cpf, passaporte ou doc_estrangeiro"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(dialog.setDocumentType(*type));
  });

  registry.addSync(QStringLiteral("customer.chooseCountry"), [&dialog](const QJsonObject &args) {
    JsonFields fields(args);
    const QString code = fields.requiredText(QStringLiteral("pais"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(dialog.chooseCountry(code));
  });

  registry.addSync(QStringLiteral("customer.pickDuplicate"), [&dialog](const QJsonObject &args) {
    JsonFields fields(args);
    const QString id = fields.requiredText(QStringLiteral("id"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(dialog.pickDuplicate(id));
  });

  registry.add(
      QStringLiteral("customer.create"),
      [guard = QPointer<NewCustomerDialog>(&dialog)](QJsonObject) -> QCoro::Task<CommandResult> {
        if (guard.isNull()) co_return badArguments(QStringLiteral("tela fechada"));
        const bool created = co_await guard->create();
        co_return CommandResult(QJsonObject{{"criado", created}});
      });
}

void addCompletionCommands(CommandRegistry &registry, CustomerCapture &capture) {
  registry.add(
      QStringLiteral("customer.ensureLinkData"),
      [guard = QPointer<CustomerCapture>(&capture)](QJsonObject) -> QCoro::Task<CommandResult> {
        if (guard.isNull()) co_return badArguments(QStringLiteral("tela fechada"));
        const bool complete = co_await guard->ensureLinkData();
        co_return CommandResult(QJsonObject{{"completo", complete}});
      });

  registry.add(QStringLiteral("customer.saveCompletion"),
               [guard = QPointer<CompletionDialog>(&capture.completion())](
                   QJsonObject) -> QCoro::Task<CommandResult> {
                 if (guard.isNull()) co_return badArguments(QStringLiteral("tela fechada"));
                 const bool saved = co_await guard->save();
                 co_return CommandResult(QJsonObject{{"salvo", saved}});
               });

  registry.addSync(QStringLiteral("customer.cancelCompletion"), [&capture](const QJsonObject &) {
    return answer(capture.completion().cancel());
  });
}

}  // namespace

void registerCustomerCommands(CommandRegistry &registry, CustomerCapture &capture) {
  addSearchCommands(registry, capture);
  addNewCustomerCommands(registry, capture);
  addCompletionCommands(registry, capture);
  QObject::connect(&capture, &CustomerCapture::changed, &registry, [&registry, &capture] {
    registry.publish(QStringLiteral("customer"), capture.snapshot());
  });
}

}  // namespace velatto::sales
