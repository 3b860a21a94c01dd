#include "app/sales/screen/catalogue_commands.h"

#include "app/sales/catalogue/lot_quantities.h"
#include "app/sales/common/command_arguments.h"
#include "app/sales/common/json_fields.h"

#include <QDate>

// The ticket picker and the forced-sale dialog. The page names what the operator picked (a day, a
// ticket, a lot, a quantity as typed or a step); prices, stock and every field of a line come from
// what the core loaded for that day. Arguments are read whole before anything changes.
//
// clang-format off
// | command                  | arguments                            | answer
// |--------------------------|--------------------------------------|--------------------------------------------
// | catalogue.snapshot       | {}                                   | the `catalogue` snapshot
// | catalogue.showMonth      | {mes: "yyyy-MM"}                     | {}
// | catalogue.selectDay      | {data: "yyyy-MM-dd"}                 | {}  (the day's tickets load; `catalogue` follows)
// | catalogue.toggleTicket   | {tipoIngressoId}                     | {}  (opens its card, closing any other, or closes it)
// | catalogue.setLotQuantity | {loteId, quantidade: number | text}  | {}  (clamped to what the lot allows)
// | catalogue.stepLot        | {loteId, passo: 1 | -1}              | {}
// | catalogue.add            | {data, tipoIngressoId}               | {status: "adicionado", itemIds}
// |                          |                                      | {status: "recusado", mensagem}
// |                          |                                      | {status: "forcarVenda", id}  (the dialog opened)
// | forcedSale.snapshot      | {}                                   | the `forcedSale` snapshot
// | forcedSale.choose        | {id, motivoId: id | null}            | {}
// | forcedSale.type          | {id, texto}                          | {}
// | forcedSale.confirm       | {id}                                 | {}  (the lines are added with the reason)
// | forcedSale.cancel        | {id}                                 | {}
// clang-format on
//
// Error codes: "argumento_invalido", "data_indisponivel" (not a day on sale),
// "lista_desatualizada" (the page acted on another day's list), "nao_encontrado" (no such ticket,
// lot or open dialog), "nada_selecionado" (no quantity, or more than the stock), "motivo_invalido"
// (the reason does not meet the tenant's rules).
namespace velatto::sales {

namespace {

using platform::CommandError;
using platform::CommandRegistry;
using platform::CommandResult;

CommandResult refused(CatalogueError error) {
  QString code;
  switch (error) {
    case CatalogueError::NotAvailable:
      code = QStringLiteral("data_indisponivel");
      break;
    case CatalogueError::StaleDay:
      code = QStringLiteral("lista_desatualizada");
      break;
    case CatalogueError::UnknownTicket:
    case CatalogueError::UnknownLot:
      code = QStringLiteral("nao_encontrado");
      break;
    case CatalogueError::NothingChosen:
      code = QStringLiteral("nada_selecionado");
      break;
  }
  return std::unexpected(CommandError{code, catalogueErrorText(error)});
}

CommandResult answer(const std::expected<void, CatalogueError> &result) {
  if (!result) return refused(result.error());
  return kDone;
}

CommandResult answer(const std::expected<void, ForcedSaleDialog::Refusal> &result) {
  if (result) return kDone;
  if (result.error() == ForcedSaleDialog::Refusal::InvalidReason) {
    return std::unexpected(
        CommandError{QStringLiteral("motivo_invalido"), QStringLiteral("Motivo inválido.")});
  }
  return std::unexpected(CommandError{QStringLiteral("nao_encontrado"),
                                      QStringLiteral("Esta confirmação já foi encerrada.")});
}

void addPickerCommands(CommandRegistry &registry, SalesCounter &counter) {
  TicketCatalogue &catalogue = counter.catalogue();

  registry.addSync(QStringLiteral("catalogue.snapshot"), [&catalogue](const QJsonObject &) {
    return CommandResult(catalogue.snapshot());
  });

  registry.addSync(QStringLiteral("catalogue.showMonth"), [&catalogue](const QJsonObject &args) {
    JsonFields fields(args);
    const QString month = fields.requiredText(QStringLiteral("mes"));
    const QDate first = QDate::fromString(month, QStringLiteral("yyyy-MM"));
    if (fields.ok() && (!first.isValid() || month.size() != 7))
      fields.fail(QStringLiteral("mes"), QStringLiteral("deve ser aaaa-mm"));
    if (!fields.ok()) return badArguments(*fields.error());
    catalogue.showMonth(first);
    return CommandResult(kDone);
  });

  registry.addSync(QStringLiteral("catalogue.selectDay"), [&catalogue](const QJsonObject &args) {
    JsonFields fields(args);
    const QString day = requiredDay(fields, QStringLiteral("data"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(catalogue.selectDay(day));
  });

  registry.addSync(QStringLiteral("catalogue.toggleTicket"), [&catalogue](const QJsonObject &args) {
    JsonFields fields(args);
    const QString ticket = fields.requiredText(QStringLiteral("tipoIngressoId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(catalogue.toggleTicket(ticket));
  });

  registry.addSync(
      QStringLiteral("catalogue.setLotQuantity"), [&catalogue](const QJsonObject &args) {
        JsonFields fields(args);
        const QString lot = fields.requiredText(QStringLiteral("loteId"));
        const auto typed = args.value(QStringLiteral("quantidade"));
        if (fields.ok() && !typed.isDouble() && !typed.isString())
          fields.fail(QStringLiteral("quantidade"), QStringLiteral("deve ser número ou texto"));
        if (!fields.ok()) return badArguments(*fields.error());
        return answer(catalogue.setLotQuantity(lot, typedQuantity(typed)));
      });

  registry.addSync(QStringLiteral("catalogue.stepLot"), [&catalogue](const QJsonObject &args) {
    JsonFields fields(args);
    const QString lot = fields.requiredText(QStringLiteral("loteId"));
    const int step = fields.integer(QStringLiteral("passo"));
    if (fields.ok() && step != 1 && step != -1)
      fields.fail(QStringLiteral("passo"), QStringLiteral("deve ser 1 ou -1"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(catalogue.stepLotQuantity(lot, step));
  });

  registry.addSync(QStringLiteral("catalogue.add"), [&counter](const QJsonObject &args) {
    JsonFields fields(args);
    const QString day = requiredDay(fields, QStringLiteral("data"));
    const QString ticket = fields.requiredText(QStringLiteral("tipoIngressoId"));
    if (!fields.ok()) return badArguments(*fields.error());
    const auto outcome = counter.addChosenTickets(day, ticket);
    if (!outcome) return refused(outcome.error());
    switch (outcome->kind) {
      case TicketAdditionResult::Kind::Added:
        return CommandResult(QJsonObject{
            {"status", "adicionado"}, {"itemIds", QJsonArray::fromStringList(outcome->itemIds)}});
      case TicketAdditionResult::Kind::Refused:
        return CommandResult(QJsonObject{{"status", "recusado"}, {"mensagem", outcome->refusal}});
      case TicketAdditionResult::Kind::NeedsForcedSale:
        return CommandResult(QJsonObject{{"status", "forcarVenda"}, {"id", outcome->forcedSaleId}});
      case TicketAdditionResult::Kind::Ignored:
        break;
    }
    return CommandResult(QJsonObject{{"status", "ignorado"}});
  });
}

void addForcedSaleCommands(CommandRegistry &registry, ForcedSaleDialog &dialog) {
  registry.addSync(QStringLiteral("forcedSale.snapshot"),
                   [&dialog](const QJsonObject &) { return CommandResult(dialog.snapshot()); });

  registry.addSync(QStringLiteral("forcedSale.choose"), [&dialog](const QJsonObject &args) {
    JsonFields fields(args);
    const QString id = fields.requiredText(QStringLiteral("id"));
    const QString reason = fields.optionalText(QStringLiteral("motivoId")).value_or(QString());
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(dialog.choose(id, reason));
  });

  registry.addSync(QStringLiteral("forcedSale.type"), [&dialog](const QJsonObject &args) {
    JsonFields fields(args);
    const QString id = fields.requiredText(QStringLiteral("id"));
    const QString text = fields.text(QStringLiteral("texto"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(dialog.type(id, text));
  });

  // Confirming and cancelling name only the question they answer.
  using Answer =
      std::expected<void, ForcedSaleDialog::Refusal> (ForcedSaleDialog::*)(const QString &);
  const std::pair<const char *, Answer> answers[] = {
      {"forcedSale.confirm", &ForcedSaleDialog::confirm},
      {"forcedSale.cancel", &ForcedSaleDialog::cancel}};
  for (const auto &[name, act] : answers) {
    registry.addSync(QString::fromLatin1(name), [&dialog, act](const QJsonObject &args) {
      JsonFields fields(args);
      const QString id = fields.requiredText(QStringLiteral("id"));
      if (!fields.ok()) return badArguments(*fields.error());
      return answer((dialog.*act)(id));
    });
  }
}

}  // namespace

void registerCatalogueCommands(CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                               SalesCounter &counter) {
  addPickerCommands(registry, counter);
  addForcedSaleCommands(registry, counter.forcedSale());

  TicketCatalogue &catalogue = counter.catalogue();
  snapshots.provide(QStringLiteral("catalogue"), [&catalogue] { return catalogue.snapshot(); });
  QObject::connect(&catalogue, &TicketCatalogue::changed, &registry, [&snapshots, &catalogue] {
    snapshots.publish(QStringLiteral("catalogue"), catalogue.snapshot());
  });
  ForcedSaleDialog &dialog = counter.forcedSale();
  QObject::connect(&dialog, &ForcedSaleDialog::changed, &registry, [&registry, &dialog] {
    registry.publish(QStringLiteral("forcedSale"), dialog.snapshot());
  });
}

}  // namespace velatto::sales
