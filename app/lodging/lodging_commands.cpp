#include "app/lodging/lodging_commands.h"

#include "app/sales/common/command_arguments.h"
#include "app/sales/common/json_fields.h"

// The room and camping stay forms. The page names a type, an area, a plan or a line and sends the
// counts, ages and guest fields as typed; every price, limit and check is the core's. Arguments
// are read whole before anything changes: malformed ones answer {code "argumento_invalido"} and
// leave the forms and the sale untouched. Edits answer {} and the new state arrives as the
// `lodging` event.
//
// clang-format off
// | command                  | arguments                                              | answer
// |--------------------------|--------------------------------------------------------|---------------------
// | lodging.snapshot         | {}                                                     | the `lodging` snapshot
// | lodging.setStay          | {checkin, checkout}  (days or null)                    | {}
// | lodging.setOccupancy     | {adultos, criancas, idades?: [age]}                    | {}  (room search)
// | lodging.choosePlan       | {acomodacaoId, planoTarifarioId}                       | {}
// | lodging.toggleRoom       | {acomodacaoId}  ("Adicionar" / "Fechar")               | {}
// | lodging.closeRoom        | {}  ("Cancelar")                                       | {}
// | lodging.setRoomOccupancy | {adultos, criancas, idades?: [age]}                    | {}  (open panel)
// | lodging.setGuest         | {campos: {nome?, cpf?, email?, telefone?,              | {}
// |                          |   data_nascimento?, cep?, rua?, numero?, complemento?, |
// |                          |   bairro?, cidade?, estado?: text}}  (birth: aaaa-mm-dd) |
// | lodging.setObservations  | {texto}                                                | {}
// | lodging.confirmRoom      | {}  ("Confirmar reserva"; refusals are toasts)         | {adicionado: bool}
// | lodging.removeItem       | {itemId}                                               | {}
// | camping.setOccupancy     | {adultos, criancas, idades?: [age]}                    | {}
// | camping.add              | {acomodacaoId}  (refusals are toasts)                  | {adicionado: bool}
// clang-format on
//
// Other error codes: "nao_encontrado" (no such type, area, plan, line or open panel),
// "periodo_bloqueado" (the stay is shared by the lines in the cart), "modalidade_incorreta" (the
// sale is not in this form's modality), "indisponivel" (a camping order already holds its line),
// "ocupado" (a finalization is running).
namespace velatto::lodging {

namespace {

using platform::CommandError;
using platform::CommandRegistry;
using platform::CommandResult;
using sales::badArguments;
using sales::JsonFields;
using sales::kDone;

CommandResult refused(FormError error) {
  QString code;
  switch (error) {
    case FormError::NotFound:
      code = QStringLiteral("nao_encontrado");
      break;
    case FormError::Locked:
      code = QStringLiteral("periodo_bloqueado");
      break;
    case FormError::WrongMode:
      code = QStringLiteral("modalidade_incorreta");
      break;
    case FormError::Unavailable:
      code = QStringLiteral("indisponivel");
      break;
    case FormError::Busy:
      code = QStringLiteral("ocupado");
      break;
  }
  return std::unexpected(CommandError{code, formErrorText(error)});
}

CommandResult answer(const StayForms::Result &result) {
  if (!result) return refused(result.error());
  return kDone;
}

TypedOccupancy occupancyArgument(JsonFields &fields) {
  TypedOccupancy occupancy;
  const auto adultos = fields.optionalInteger(QStringLiteral("adultos"));
  const auto criancas = fields.optionalInteger(QStringLiteral("criancas"));
  if (fields.ok() && !adultos)
    fields.fail(QStringLiteral("adultos"), QStringLiteral("obrigatório"));
  if (fields.ok() && !criancas)
    fields.fail(QStringLiteral("criancas"), QStringLiteral("obrigatório"));
  occupancy.adultos = adultos.value_or(0);
  occupancy.criancas = criancas.value_or(0);
  if (const auto ages = fields.optionalArray(QStringLiteral("idades"))) {
    for (const auto &age : *ages) {
      const double value = age.toDouble(-1);
      if (!age.isDouble() || value != static_cast<double>(static_cast<int>(value))) {
        fields.fail(QStringLiteral("idades"), QStringLiteral("deve ser uma lista de idades"));
        break;
      }
      occupancy.idades.append(static_cast<int>(value));
    }
  }
  return occupancy;
}

void addRoomCommands(CommandRegistry &registry, StayForms &forms) {
  registry.addSync(QStringLiteral("lodging.setOccupancy"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const auto occupancy = occupancyArgument(fields);
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.setSearchOccupancy(occupancy));
  });

  registry.addSync(QStringLiteral("lodging.choosePlan"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const QString type = fields.requiredText(QStringLiteral("acomodacaoId"));
    const QString plan = fields.requiredText(QStringLiteral("planoTarifarioId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.choosePlan(type, plan));
  });

  registry.addSync(QStringLiteral("lodging.toggleRoom"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const QString type = fields.requiredText(QStringLiteral("acomodacaoId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.toggleRoom(type));
  });

  registry.addSync(QStringLiteral("lodging.closeRoom"), [&forms](const QJsonObject &) {
    forms.closeRoom();
    return CommandResult(kDone);
  });

  registry.addSync(QStringLiteral("lodging.setRoomOccupancy"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const auto occupancy = occupancyArgument(fields);
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.setRoomOccupancy(occupancy));
  });

  registry.addSync(QStringLiteral("lodging.setGuest"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const auto campos = fields.optionalObject(QStringLiteral("campos"));
    if (fields.ok() && !campos)
      fields.fail(QStringLiteral("campos"), QStringLiteral("obrigatório"));
    QMap<QString, QString> typed;
    if (campos) {
      for (auto it = campos->begin(); it != campos->end() && fields.ok(); ++it) {
        if (!kGuestFields.contains(it.key())) {
          fields.fail(QStringLiteral("campos.") + it.key(), QStringLiteral("campo desconhecido"));
        } else if (!it.value().isString()) {
          fields.fail(QStringLiteral("campos.") + it.key(), QStringLiteral("deve ser texto"));
        } else if (it.key() == u"data_nascimento" && !it.value().toString().trimmed().isEmpty() &&
                   !sales::isDay(it.value().toString().trimmed())) {
          fields.fail(QStringLiteral("campos.data_nascimento"),
                      QStringLiteral("deve ser uma data aaaa-mm-dd"));
        } else {
          typed.insert(it.key(), it.value().toString());
        }
      }
    }
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.setGuest(typed));
  });

  registry.addSync(QStringLiteral("lodging.setObservations"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const QString text = fields.text(QStringLiteral("texto"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.setObservations(text));
  });

  registry.addSync(QStringLiteral("lodging.confirmRoom"), [&forms](const QJsonObject &) {
    return CommandResult(QJsonObject{{"adicionado", forms.confirmRoom()}});
  });
}

void addCampingCommands(CommandRegistry &registry, StayForms &forms) {
  registry.addSync(QStringLiteral("camping.setOccupancy"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const auto occupancy = occupancyArgument(fields);
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.setCampingOccupancy(occupancy));
  });

  registry.addSync(QStringLiteral("camping.add"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const QString area = fields.requiredText(QStringLiteral("acomodacaoId"));
    if (!fields.ok()) return badArguments(*fields.error());
    const auto added = forms.addCamping(area);
    if (!added) return refused(added.error());
    return CommandResult(QJsonObject{{"adicionado", *added}});
  });
}

}  // namespace

void registerLodgingCommands(CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                             StayForms &forms) {
  registry.addSync(QStringLiteral("lodging.snapshot"),
                   [&forms](const QJsonObject &) { return CommandResult(forms.snapshot()); });

  registry.addSync(QStringLiteral("lodging.setStay"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const auto checkin = sales::optionalDay(fields, QStringLiteral("checkin"));
    const auto checkout = sales::optionalDay(fields, QStringLiteral("checkout"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.setStay(checkin, checkout));
  });

  registry.addSync(QStringLiteral("lodging.removeItem"), [&forms](const QJsonObject &args) {
    JsonFields fields(args);
    const QString itemId = fields.requiredText(QStringLiteral("itemId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(forms.removeItem(itemId));
  });

  addRoomCommands(registry, forms);
  addCampingCommands(registry, forms);

  snapshots.provide(QStringLiteral("lodging"), [&forms] { return forms.snapshot(); });
  QObject::connect(&forms, &StayForms::changed, &registry, [&snapshots, &forms] {
    snapshots.publish(QStringLiteral("lodging"), forms.snapshot());
  });
}

}  // namespace velatto::lodging
