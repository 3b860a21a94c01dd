/*
 * Binds the sales screen's JSON commands to SaleScreen. Each handler reads and checks all its
 * arguments, and only when they are all valid does it call the screen. An EditResult from the
 * screen becomes an empty answer or a coded CommandError through answer and editError. Three
 * helpers group the product, discount and charging commands. registerSaleCommands adds those, plus
 * the snapshot, opening and link-check commands, and publishes the `sale` snapshot whenever the
 * screen changes. Asynchronous handlers hold the screen through a QPointer and answer an
 * invalid-argument error once it is gone.
 */
#include "app/sales/screen/sale_commands.h"

#include "app/sales/common/command_arguments.h"
#include "app/sales/common/json_fields.h"
#include "app/sales/common/money.h"
#include "app/sales/draft/leave_guard.h"
#include "app/sales/draft/sale_draft_json.h"

#include <QDate>
#include <QPointer>
#include <QUrl>

// The commands of the sales screen. Every command reads all its arguments before it changes
// anything: malformed arguments answer {code "argumento_invalido"} and leave the sale untouched.
// Edits answer {} and the new state arrives as the `sale` event (sale_snapshot.h).
//
// clang-format off
// | command                          | arguments                                        | answer
// |----------------------------------|--------------------------------------------------|-------------------------------
// | sale.snapshot                    | {}                                               | the `sale` snapshot (whole;
// |                                  |                                                  |   events are patches)
// | sale.open                        | {hospedagem?: bool, checkin?, checkout?}         | {}  (the screen was shown)
// | sale.adjustQuantity              | {itemId, passo: 1 | -1}                          | {}
// | sale.setUnitPrice                | {itemId, preco: number | typed text}             | {} (needs venda.override_price)
// | sale.removeLine                  | {itemId}  (lines outside combos)                 | {}
// | sale.removeCombo                 | {grupoId}                                        | {}
// | sale.removeLodgingItem           | {itemId}                                         | {}
// | sale.clearCart                   | {}  (asks for confirmation)                      | {cleared: bool}
// | sale.updateParticipant           | {itemId, index, campos: {nome?, cpf?,            | {}
// |                                  |   dataNascimento?, camposAdicionais?}}           |
// | sale.chooseKind                  | {tipo: ingressos | hospedagem | camping}         | {chosen: bool}
// | sale.setManualDiscount           | {texto: "15,5"}                                  | {aplicado: bool, valor}
// | sale.setDiscountMode             | {modo: somar | substituir}                       | {}
// | sale.setAutomaticDiscountRemoved | {removido: bool}                                 | {}
// | sale.setChargingMode             | {modo: imediato | link | cotacao | null}         | {}
// | sale.setLinkValidity             | {horas: 1 | 6 | 12 | 24 | 48 | 72}               | {}
// | sale.setQuoteValidity            | {horas: 24 | 48 | 72 | 168}                      | {}
// | sale.setPaymentMethod            | {forma: dinheiro | cartao_debito |               | {}
// |                                  |   cartao_credito | pix | cortesia}               |
// | sale.newSale                     | {}                                               | {}
// | sale.checkLink                   | {url: current address, href, target?, download?} | {ask: bool, dialog?: {title,
// |                                  |                                                  |   description, stay, leave}}
// clang-format on
//
// Tickets are added by naming them in the catalogue (catalogue_commands.cpp), whose day is the
// screen's; coupons by their typed code (discount_commands.cpp: coupon.apply, coupon.remove);
// combos and add-ons by naming them in their pickers (addons/addons_commands.cpp); the customer is
// searched, created and chosen by id in customer_commands.cpp.
// Stays are set and reservation lines added by the stay forms (app/lodging/lodging_commands.cpp).
//
// Other error codes: "nao_encontrado" (unknown line, combo or item), "sem_permissao" (the
// operator's permissions do not open the action), "ocupado" (a finalization is running).
namespace velatto::sales {

namespace {

using platform::CommandError;
using platform::CommandRegistry;
using platform::CommandResult;
using platform::invalidArgument;

// Maps each screen edit error to the code and Portuguese message the page shows. HasPayments and
// PaymentsNotConcluded share the code "pagamentos_registrados" and differ only in the message.
// Invalid, and any value outside the listed cases, falls through to the generic invalid-argument
// error after the switch.
CommandError editError(EditError error) {
  switch (error) {
    case EditError::NotFound:
      return CommandError{QStringLiteral("nao_encontrado"), QStringLiteral("Item não encontrado.")};
    case EditError::NotAllowed:
      return CommandError{QStringLiteral("sem_permissao"),
                          QStringLiteral("Você não tem permissão para esta ação.")};
    case EditError::Busy:
      return CommandError{QStringLiteral("ocupado"),
                          QStringLiteral("Aguarde a finalização da venda em andamento.")};
    case EditError::HasPayments:
      return CommandError{QStringLiteral("pagamentos_registrados"),
                          QStringLiteral("Remova os pagamentos registrados antes de emitir "
                                         "cortesia.")};
    case EditError::PaymentsNotConcluded:
      return CommandError{QStringLiteral("pagamentos_registrados"),
                          QStringLiteral("Esta venda tem pagamentos registrados. Conclua a venda "
                                         "ou remova os pagamentos antes de começar outra.")};
    case EditError::Invalid:
      break;
  }
  return invalidArgument(QStringLiteral("Valor inválido."));
}

// Success carries no data because the new state reaches the page as the `sale` event, not in the
// answer.
CommandResult answer(const EditResult &result) {
  if (!result) return std::unexpected(editError(result.error()));
  return kDone;
}

void addProductCommands(CommandRegistry &registry, SaleScreen &screen) {
  // Only a single step either way is accepted. For example, {passo: 2} answers argumento_invalido
  // and the quantity is not touched. The range check runs only when the integer was read, so a
  // type error is reported instead of a range error.
  registry.addSync(QStringLiteral("sale.adjustQuantity"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const auto itemId = fields.requiredText(QStringLiteral("itemId"));
    const int step = fields.integer(QStringLiteral("passo"));
    if (fields.ok() && step != 1 && step != -1) {
      fields.fail(QStringLiteral("passo"), QStringLiteral("deve ser 1 ou -1"));
    }
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.adjustQuantity(itemId, step));
  });

  registry.addSync(QStringLiteral("sale.setUnitPrice"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const auto itemId = fields.requiredText(QStringLiteral("itemId"));
    // The price field may send its number or the text typed; unreadable or negative is 0.
    const auto value = args.value(QStringLiteral("preco"));
    // A missing or null preco is not an error here: the price stays 0 and the override is still
    // sent with 0. For example, {preco: -5} also reaches overrideUnitPrice as 0. Any other JSON
    // type, such as a bool or an array, is refused.
    double price = 0;
    if (value.isDouble()) {
      price = value.toDouble() < 0 ? 0 : value.toDouble();
    } else if (value.isString()) {
      price = money::readTypedAmount(value.toString());
    } else if (!value.isNull() && !value.isUndefined()) {
      fields.fail(QStringLiteral("preco"), QStringLiteral("deve ser número ou texto"));
    }
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.overrideUnitPrice(itemId, price));
  });

  registry.addSync(QStringLiteral("sale.removeLine"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const auto itemId = fields.requiredText(QStringLiteral("itemId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.removeLine(itemId));
  });

  registry.addSync(QStringLiteral("sale.removeCombo"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const auto groupId = fields.requiredText(QStringLiteral("grupoId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.removeCombo(groupId));
  });

  registry.addSync(QStringLiteral("sale.removeLodgingItem"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const auto itemId = fields.requiredText(QStringLiteral("itemId"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.removeLodgingItem(itemId));
  });

  // The coroutine captures a QPointer instead of the reference so a screen destroyed before the
  // handler runs is detected, not used. The answer reports whether the cart was cleared, which
  // depends on the confirmation the screen asks for.
  registry.add(QStringLiteral("sale.clearCart"),
               [guard = QPointer<SaleScreen>(&screen)](QJsonObject) -> QCoro::Task<CommandResult> {
                 if (guard.isNull()) co_return badArguments(QStringLiteral("tela fechada"));
                 const bool cleared = co_await guard->clearCart();
                 co_return CommandResult(QJsonObject{{"cleared", cleared}});
               });

  registry.addSync(QStringLiteral("sale.updateParticipant"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const auto itemId = fields.requiredText(QStringLiteral("itemId"));
    // The index is read as optional and then made required here. That way a missing itemId is
    // reported first, and the dereference of index below only happens when fields.ok() proves it
    // is present.
    const auto index = fields.optionalInteger(QStringLiteral("index"));
    if (fields.ok() && !index) fields.fail(QStringLiteral("index"), QStringLiteral("obrigatório"));
    const QJsonObject campos = fields.object(QStringLiteral("campos"));
    // A second reader over the nested object, named "campos", so its errors name the nested field.
    // They are merged into the main reader by adopt before the final check.
    JsonFields changed(campos, QStringLiteral("campos"));
    ParticipantChanges changes;
    changes.nome = changed.optionalText(QStringLiteral("nome"));
    // Null clears a CPF or a birth date, like an emptied field.
    if (campos.contains(QLatin1String("cpf"))) {
      changes.cpf = changed.optionalText(QStringLiteral("cpf")).value_or(QString());
    }
    if (campos.contains(QLatin1String("dataNascimento"))) {
      changes.dataNascimento =
          changed.optionalText(QStringLiteral("dataNascimento")).value_or(QString());
    }
    // The loop stops at the first non-string answer. The partial map is still stored, but the
    // recorded error keeps updateParticipant from being called.
    if (auto answers = changed.optionalObject(QStringLiteral("camposAdicionais"))) {
      QMap<QString, QString> map;
      for (auto it = answers->begin(); it != answers->end(); ++it) {
        if (!it.value().isString()) {
          changed.fail(QStringLiteral("camposAdicionais.") + it.key(),
                       QStringLiteral("deve ser texto"));
          break;
        }
        map.insert(it.key(), it.value().toString());
      }
      changes.camposAdicionais = map;
    }
    // An empty or blank date is allowed, as it clears the date. Any other text must pass isDay
    // after trimming, so " 2000-01-31 " is accepted and "31/01/2000" is refused.
    if (changes.dataNascimento && !changes.dataNascimento->trimmed().isEmpty() &&
        !isDay(changes.dataNascimento->trimmed())) {
      changed.fail(QStringLiteral("dataNascimento"),
                   QStringLiteral("deve ser uma data aaaa-mm-dd"));
    }
    fields.adopt(changed.error());
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.updateParticipant(itemId, *index, changes));
  });

  // The kind is validated before the screen is checked, so an unknown tipo is reported even when
  // the screen is closed. The answer carries the screen's own chosen flag, not just success.
  registry.add(
      QStringLiteral("sale.chooseKind"),
      [guard = QPointer<SaleScreen>(&screen)](QJsonObject args) -> QCoro::Task<CommandResult> {
        const auto kind = args.value(QStringLiteral("tipo")).toString();
        std::optional<KindChoice> choice;
        if (kind == u"ingressos") choice = KindChoice::Ingressos;
        if (kind == u"hospedagem") choice = KindChoice::Hospedagem;
        if (kind == u"camping") choice = KindChoice::Camping;
        if (!choice) {
          co_return badArguments(QStringLiteral("tipo: deve ser ingressos, hospedagem ou camping"));
        }
        if (guard.isNull()) co_return badArguments(QStringLiteral("tela fechada"));
        const bool chosen = co_await guard->chooseKind(*choice);
        co_return CommandResult(QJsonObject{{"chosen", chosen}});
      });
}

void addDiscountCommands(CommandRegistry &registry, SaleScreen &screen) {
  registry.addSync(QStringLiteral("sale.setManualDiscount"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    // The number field may also send a number.
    const auto value = args.value(QStringLiteral("texto"));
    // A missing or null texto leaves typed empty and still reaches enterManualDiscount. A numeric
    // value is first turned into text by formatPlainNumber, so the screen always parses typed
    // text.
    QString typed;
    if (value.isString()) {
      typed = value.toString();
    } else if (value.isDouble()) {
      typed = money::formatPlainNumber(value.toDouble());
    } else if (!value.isNull() && !value.isUndefined()) {
      fields.fail(QStringLiteral("texto"), QStringLiteral("deve ser texto"));
    }
    if (!fields.ok()) return badArguments(*fields.error());
    // valor is read from the draft after the entry, so a refused entry reports the discount still
    // in place rather than the typed one.
    const auto outcome = screen.enterManualDiscount(typed);
    return CommandResult(
        QJsonObject{{"aplicado", !outcome.refused}, {"valor", screen.draft().desconto.valor}});
  });

  registry.addSync(QStringLiteral("sale.setDiscountMode"), [&screen](const QJsonObject &args) {
    // Reads the value directly instead of through JsonFields: a missing or unknown name yields no
    // mode and answers argumento_invalido.
    const auto mode = discountModeFromName(args.value(QStringLiteral("modo")).toString());
    if (!mode) return badArguments(QStringLiteral("modo: deve ser somar ou substituir"));
    screen.setDiscountMode(*mode);
    return CommandResult(kDone);
  });

  registry.addSync(
      QStringLiteral("sale.setAutomaticDiscountRemoved"), [&screen](const QJsonObject &args) {
        const auto removed = args.value(QStringLiteral("removido"));
        // Strictly a JSON bool: the string "true" or the number 1 is refused.
        if (!removed.isBool()) {
          return badArguments(QStringLiteral("removido: deve ser verdadeiro ou falso"));
        }
        screen.setAutomaticDiscountRemoved(removed.toBool());
        return CommandResult(kDone);
      });
}

void addChargingCommands(CommandRegistry &registry, SaleScreen &screen) {
  registry.addSync(QStringLiteral("sale.setChargingMode"), [&screen](const QJsonObject &args) {
    const auto value = args.value(QStringLiteral("modo"));
    std::optional<ChargingMode> mode;
    // A missing or null modo passes std::nullopt on, which clears the charging mode. Any other
    // value must name one of the three modes.
    if (!value.isNull() && !value.isUndefined()) {
      mode = chargingModeFromName(value.toString());
      if (!mode) return badArguments(QStringLiteral("modo: deve ser imediato, link ou cotacao"));
    }
    return answer(screen.setChargingMode(mode));
  });

  registry.addSync(QStringLiteral("sale.setLinkValidity"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    // Any integer passes here. Whether the hours are among the allowed values is left to the
    // screen, whose refusal comes back through answer.
    const int hours = fields.integer(QStringLiteral("horas"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.setLinkValidity(hours));
  });

  registry.addSync(QStringLiteral("sale.setQuoteValidity"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const int hours = fields.integer(QStringLiteral("horas"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.setQuoteValidity(hours));
  });

  registry.addSync(QStringLiteral("sale.setPaymentMethod"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    // The method name is passed on unchecked; the screen decides whether it is known, and its
    // error is mapped by answer.
    const auto method = fields.requiredText(QStringLiteral("forma"));
    if (!fields.ok()) return badArguments(*fields.error());
    return answer(screen.setPaymentMethod(method));
  });

  // Any EditError the screen returns for a new sale is mapped by editError, for example the
  // pagamentos_registrados message for payments not concluded.
  registry.addSync(QStringLiteral("sale.newSale"),
                   [&screen](const QJsonObject &) { return answer(screen.newSale()); });
}

}  // namespace

// Every handler captures the screen by reference, so the screen must outlive every command and
// connection registered here.
void registerSaleCommands(CommandRegistry &registry, platform::SnapshotChannel &snapshots,
                          SaleScreen &screen) {
  registry.addSync(QStringLiteral("sale.snapshot"),
                   [&screen](const QJsonObject &) { return CommandResult(screen.snapshot()); });

  registry.addSync(QStringLiteral("sale.open"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    ScreenOpening opening;
    // Both days go through optionalDay on the same reader, so a malformed checkin or checkout is
    // recorded and the screen is not opened.
    opening.lodging = fields.flag(QStringLiteral("hospedagem"));
    opening.checkin = optionalDay(fields, QStringLiteral("checkin"));
    opening.checkout = optionalDay(fields, QStringLiteral("checkout"));
    if (!fields.ok()) return badArguments(*fields.error());
    screen.open(opening);
    return CommandResult(kDone);
  });

  registry.addSync(QStringLiteral("sale.checkLink"), [&screen](const QJsonObject &args) {
    JsonFields fields(args);
    const QUrl current(fields.requiredText(QStringLiteral("url")));
    const leave_guard::LinkClick link{fields.text(QStringLiteral("href")),
                                      fields.text(QStringLiteral("target")),
                                      fields.flag(QStringLiteral("download"))};
    if (!fields.ok()) return badArguments(*fields.error());
    // ask is true only when all three hold, and evaluation stops at the first false one: an
    // inactive leave guard never looks at the link.
    const bool ask = screen.leaveGuardActive() && leave_guard::intercepts(link) &&
                     leave_guard::needsConfirmation(current, link);
    QJsonObject result{{"ask", ask}};
    // The dialog texts are attached only when the page must ask, so an answer with ask false has
    // no dialog field.
    if (ask) result.insert("dialog", leave_guard::dialogJson());
    return CommandResult(result);
  });

  addProductCommands(registry, screen);
  addDiscountCommands(registry, screen);
  addChargingCommands(registry, screen);

  // The provider lets the channel build the snapshot on demand, while the connection pushes it on
  // every change. The registry is the connection's context object, so Qt drops the connection when
  // the registry is destroyed.
  snapshots.provide(QStringLiteral("sale"), [&screen] { return screen.snapshot(); });
  QObject::connect(&screen, &SaleScreen::changed, &registry, [&snapshots, &screen] {
    snapshots.publish(QStringLiteral("sale"), screen.snapshot());
  });
}

}  // namespace velatto::sales
