#include "app/sales/addons/addons_commands.h"

#include "app/sales/common/command_arguments.h"
#include "app/sales/common/json_fields.h"

// The combo picker and the add-on pickers. The page names a combo or an add-on, the list it is
// in, a category of a banded add-on and a step; what the card adds and every price come from what
// the core loaded for the selected day. Arguments are read whole before anything changes.
//
// clang-format off
// | command          | arguments                                         | answer
// |------------------|---------------------------------------------------|------------------------------------
// | addons.snapshot  | {}                                                | the `addons` snapshot (events are
// |                  |                                                   |   patches)
// | combos.step      | {comboId, passo: 1 | -1}                          | {}  (the card's number, 1 to máx.)
// | combos.add       | {data, comboId}                                   | {status: "adicionado", grupoId}
// |                  |                                                   | {status: "recusado", mensagem}
// | addons.toggle    | {lista: group key | "avulsos", adicionalId}       | {}
// | addons.step      | {lista, adicionalId, passo: 1 | -1, categoriaId?} | {}  (categoriaId: banded add-ons)
// clang-format on
//
// Error codes: "argumento_invalido"; "lista_desatualizada" (the page acted on another day's list,
// or one still loading); "nao_encontrado" (no such combo, add-on, category or list);
// "indisponivel" (the card offers no such action: sold out, mandatory, at its limit).
namespace velatto::sales {

namespace {

using platform::CommandError;
using platform::CommandRegistry;
using platform::CommandResult;

CommandResult refused(ExtrasError error) {
  QString code;
  switch (error) {
    case ExtrasError::StaleList:
      code = QStringLiteral("lista_desatualizada");
      break;
    case ExtrasError::NotFound:
      code = QStringLiteral("nao_encontrado");
      break;
    case ExtrasError::NotAllowed:
      code = QStringLiteral("indisponivel");
      break;
  }
  return std::unexpected(CommandError{code, extrasErrorText(error)});
}

CommandResult answer(const std::expected<void, ExtrasError> &result) {
  if (!result) return refused(result.error());
  return kDone;
}

int stepArgument(JsonFields &fields) {
  const int step = fields.integer(QStringLiteral("passo"));
  if (fields.ok() && step != 1 && step != -1)
    fields.fail(QStringLiteral("passo"), QStringLiteral("deve ser 1 ou -1"));
  return step;
}

}  // namespace

void registerAddonsCommands(CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                            ExtrasCounter &extras) {
  registry.addSync(QStringLiteral("addons.snapshot"),
                   [&extras](const QJsonObject &) { return CommandResult(extras.snapshot()); });

  registry.addSync(QStringLiteral("combos.step"), [&extras](const QJsonObject &args) {
    JsonFields fields(args);
    const QString combo = fields.requiredText(QStringLiteral("comboId"));
    const int step = stepArgument(fields);
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(extras.stepCombo(combo, step));
  });

  registry.addSync(QStringLiteral("combos.add"), [&extras](const QJsonObject &args) {
    JsonFields fields(args);
    const QString day = requiredDay(fields, QStringLiteral("data"));
    const QString combo = fields.requiredText(QStringLiteral("comboId"));
    if (!fields.ok()) return badArguments(*fields.error());
    const auto result = extras.addCombo(day, combo);
    if (!result) return refused(result.error());
    switch (result->kind) {
      case ComboAdditionResult::Kind::Added:
        return CommandResult(QJsonObject{{"status", "adicionado"}, {"grupoId", result->grupoId}});
      case ComboAdditionResult::Kind::Refused:
        return CommandResult(QJsonObject{{"status", "recusado"}, {"mensagem", result->message}});
      case ComboAdditionResult::Kind::Ignored:
        break;
    }
    return CommandResult(QJsonObject{{"status", "ignorado"}});
  });

  registry.addSync(QStringLiteral("addons.toggle"), [&extras](const QJsonObject &args) {
    JsonFields fields(args);
    const QString list = fields.requiredText(QStringLiteral("lista"));
    const QString addon = fields.requiredText(QStringLiteral("adicionalId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(extras.toggleAddon(list, addon));
  });

  registry.addSync(QStringLiteral("addons.step"), [&extras](const QJsonObject &args) {
    JsonFields fields(args);
    const QString list = fields.requiredText(QStringLiteral("lista"));
    const QString addon = fields.requiredText(QStringLiteral("adicionalId"));
    const int step = stepArgument(fields);
    const auto category = fields.optionalText(QStringLiteral("categoriaId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(extras.stepAddon(list, addon, step, category));
  });

  snapshots.provide(QStringLiteral("addons"), [&extras] { return extras.snapshot(); });
  QObject::connect(&extras, &ExtrasCounter::changed, &registry, [&snapshots, &extras] {
    snapshots.publish(QStringLiteral("addons"), extras.snapshot());
  });
}

}  // namespace velatto::sales
