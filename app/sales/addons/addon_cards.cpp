/*
 * Turns one add-on and the list's current selections into the card the counter page draws, with
 * every text already formatted. addonCard works out the chosen quantity, maximum and badge for
 * every card, and sold-out cards stop there with all controls off. Banded add-ons then get one row
 * per category. The rest get a summary line plus either a stepper or a toggle button.
 */
#include "app/sales/addons/addon_cards.h"

#include "app/sales/addons/addon_pricing.h"
#include "app/sales/addons/addon_quantities.h"
#include "app/sales/addons/addon_selections.h"
#include "app/sales/common/money.h"

#include <algorithm>

namespace velatto::sales {

namespace {

QJsonValue textOrNull(const std::optional<QString> &text) {
  return text ? QJsonValue(*text) : QJsonValue();
}

// Any category outside the four known ones falls back to the "pacotes" icon.
QString iconOf(const QString &category) {
  static const QStringList kKnown = {QStringLiteral("alimentacao"),
                                     QStringLiteral("infraestrutura"),
                                     QStringLiteral("experiencia"), QStringLiteral("conveniencia")};
  return kKnown.contains(category) ? category : QStringLiteral("pacotes");
}

// Livre breaks out of the switch to share the fallback text "por unidade" with any value outside
// the enum.
QString unitOf(QuantityRule rule) {
  switch (rule) {
    case QuantityRule::PorPessoa:
      return QStringLiteral("por pessoa");
    case QuantityRule::PorIngresso:
      return QStringLiteral("por ingresso");
    case QuantityRule::PorPedido:
      return QStringLiteral("por pedido");
    case QuantityRule::Livre:
      break;
  }
  return QStringLiteral("por unidade");
}

// The price uses the card's total quantity as the volume, at least 1, so an unchosen card is
// priced at a volume of 1. A category with no selection shows quantity 0.
QJsonArray categoryRows(const AddonCardInput &input, int total, int maximum) {
  QJsonArray rows;
  const auto quantities = categoryQuantities(input.chosen, input.addon.id);
  for (const auto &category : input.addon.faixas->categorias) {
    int quantity = 0;
    for (const auto &[id, units] : quantities) {
      if (id == category.id) quantity = units;
    }
    const auto price = bandPrice(category, std::max(1, total), input.day);
    // A maximum of 999 or more counts as unlimited. Otherwise another unit fits only while the
    // total across all categories is below it: a total of 3 with a maximum of 4 allows one more in
    // every row.
    rows.append(QJsonObject{
        {"id", category.id},
        {"nome", category.nome},
        {"quantidade", quantity},
        {"precoTexto", price ? money::formatCurrency(*price) + QStringLiteral("/un")
                             : QStringLiteral("sem faixa")},
        {"podeDiminuir", quantity > 0},
        {"podeAumentar", maximum >= 999 || total < maximum},
    });
  }
  return rows;
}

}  // namespace

// Only a mandatory add-on that is already chosen is held at 1; an unchosen mandatory one reports
// 0.
int minimumQuantity(const Addon &addon, int chosen) {
  return addon.obrigatorio && chosen > 0 ? 1 : 0;
}

QJsonObject addonCard(const AddonCardInput &input) {
  const Addon &addon = input.addon;
  const int chosen = chosenQuantity(input.chosen, addon.id);
  const int maximum = maximumQuantity(addon, input.persons, input.tickets, input.heldElsewhere);
  const bool soldOut = addon.soldOut();
  const bool isChosen = chosen > 0;

  QJsonValue price;
  QJsonValue unit;
  if (addon.faixas) {
    // A banded add-on shows a single price only when it has fewer than two categories, using the
    // lowest positive band. With several categories the price stays null and each row shows its
    // own.
    if (addon.faixas->categorias.size() < 2)
      price = money::formatCurrency(lowestBandPrice(*addon.faixas));
  } else {
    // A plain add-on is priced through addonUnitPrice, so its special price wins over the base
    // price when set.
    price = money::formatCurrency(addonUnitPrice(addon, std::nullopt, 1, input.day).value_or(0));
    unit = unitOf(addon.regra);
  }

  QJsonValue badge;
  if (soldOut) {
    badge = QStringLiteral("Esgotado");
  } else if (addon.controlaEstoque && addon.estoque && *addon.estoque <= 5) {
    badge = QStringLiteral("Últimas %1!").arg(*addon.estoque);
  }

  // Every key is present from the start with a null or false default, so the page gets the same
  // shape whichever branch returns below.
  QJsonObject card{
      {"id", addon.id},
      {"nome", addon.nome},
      {"descricao", textOrNull(addon.descricaoCurta)},
      {"imagemUrl", textOrNull(addon.imagemUrl)},
      {"icone", iconOf(addon.categoria)},
      {"obrigatorio", addon.obrigatorio},
      {"destaque", addon.destaque},
      {"dica", addon.destaque && !isChosen ? QJsonValue(QStringLiteral("Ofereça ao cliente"))
                                           : QJsonValue()},
      {"esgotado", soldOut},
      {"selo", badge},
      {"escolhido", isChosen},
      {"precoTexto", price},
      {"unidade", unit},
      {"quantidade", chosen},
      {"maximo", maximum},
      {"categorias", QJsonValue()},
      {"subtotalTexto", QJsonValue()},
      {"resumo", QJsonValue()},
      {"controle", QJsonValue()},
      {"podeDiminuir", false},
      {"podeAumentar", false},
      {"botao", isChosen ? QStringLiteral("Remover") : QStringLiteral("Adicionar")},
      {"botaoHabilitado", false},
      {"alternavel", false},
  };
  // A sold-out card has no categories, summary or controls, and its button stays disabled.
  if (soldOut) return card;

  if (addon.faixas) {
    card.insert("categorias", categoryRows(input, chosen, maximum));
    if (isChosen) {
      // A banded add-on can hold several lines, one per category, so every line with this id is
      // summed.
      double subtotal = 0;
      for (const auto &line : input.chosen) {
        if (line.id == addon.id) subtotal += line.subtotal;
      }
      card.insert("subtotalTexto", money::formatCurrency(subtotal));
    }
    return card;
  }

  const bool livre = addon.regra == QuantityRule::Livre;
  if (isChosen) {
    double subtotal = 0;
    for (const auto &line : input.chosen) {
      if (line.id == addon.id) subtotal += line.subtotal;
    }
    card.insert("resumo", QStringLiteral("Adicionado · ") + money::formatCurrency(subtotal));
  } else if (addon.regra == QuantityRule::PorPessoa || addon.regra == QuantityRule::PorIngresso) {
    card.insert("resumo", QStringLiteral("%1× automático")
                              .arg(automaticQuantity(addon.regra, input.persons, input.tickets)));
  } else {
    card.insert("resumo", QStringLiteral("Toque para adicionar"));
  }
  // The stepper is used only for a chosen free-quantity add-on. Every other case, including an
  // unchosen free one, uses the toggle button.
  if (isChosen && livre) {
    card.insert("controle", QStringLiteral("stepper"));
    // For a chosen mandatory add-on the minimum is 1, so at 1 it cannot go lower.
    card.insert("podeDiminuir", chosen > minimumQuantity(addon, chosen));
    card.insert("podeAumentar", chosen < maximum);
  } else {
    card.insert("controle", QStringLiteral("botao"));
    // The button is off for a chosen mandatory add-on, which cannot be removed. It is also off for
    // an unchosen one whose maximum is 0. Otherwise pressing it toggles the add-on in or out.
    const bool canToggle = !(isChosen && addon.obrigatorio) && (isChosen || maximum > 0);
    card.insert("botaoHabilitado", canToggle);
    card.insert("alternavel", canToggle);
  }
  return card;
}

}  // namespace velatto::sales
