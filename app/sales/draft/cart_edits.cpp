/*
 * Edits a SaleDraft in place: ticket lines in itens, their participants in pessoas (tied by itemId
 * and a per-line index), the add-on maps, the lodging items and the product kind. Lines and
 * participants are kept in step: functions that change a quantity or remove lines also add or
 * remove the matching participants. Per-line quantity edits and removals refuse combo lines, which
 * leave only as a whole group through removeCombo. The confirmation builders only describe the
 * question; the caller asks the operator and then calls clearCart or switchKind.
 */
#include "app/sales/draft/cart_edits.h"

#include "app/sales/draft/cart_limits.h"

#include <QSet>

#include <algorithm>

namespace velatto::sales {

namespace {

// Linear search that returns the first line with the id, or null. The pointer is into draft.itens,
// so it is valid only until that list changes.
TicketLine *findLine(SaleDraft &draft, const QString &itemId) {
  for (auto &line : draft.itens) {
    if (line.itemId == itemId) return &line;
  }
  return nullptr;
}

}  // namespace

void appendBlankParticipants(SaleDraft &draft, const QString &itemId, int from, int to) {
  for (int index = from; index < to; ++index) {
    // Each participant gets an empty name, no CPF, no birth date and no extra fields; indexes
    // continue from `from`.
    draft.pessoas.append(Participant{itemId, index, QString(), std::nullopt, std::nullopt, {}});
  }
}

bool adjustQuantity(SaleDraft &draft, const QString &itemId, int step) {
  auto *line = findLine(draft, itemId);
  // A combo line's quantity follows the combo multiple, so it cannot be changed here.
  if (!line || line->combo) return false;
  // Example: at quantity 1 with step -1 the clamp gives 1 again, so the function returns false and
  // nothing changes; the same happens at kMaxLineQuantity with step +1.
  const int quantity = std::clamp(line->quantidade + step, 1, kMaxLineQuantity);
  if (quantity == line->quantidade) return false;
  if (quantity > line->quantidade) {
    // Growing from 2 to 4 appends participants with indexes 2 and 3.
    appendBlankParticipants(draft, itemId, line->quantidade, quantity);
  } else {
    // The first participants in the list keep their data; the rest go.
    int kept = 0;
    // Counts this line's participants in list order. For quantity 2, the first two matches return
    // false and stay; the third and later ones return true and are removed. Surviving indexes are
    // not renumbered.
    draft.pessoas.removeIf([&](const Participant &participant) {
      if (participant.itemId != itemId) return false;
      return ++kept > quantity;
    });
  }
  line->quantidade = quantity;
  // The total is recomputed from the unit price without rounding.
  line->precoTotal = line->precoUnitario * quantity;
  return true;
}

bool overrideUnitPrice(SaleDraft &draft, const QString &itemId, double price) {
  auto *line = findLine(draft, itemId);
  if (!line) return false;
  // precoOriginal is set only on the first override: going from 50 to 40 to 30 keeps 50.
  if (!line->precoOriginal) line->precoOriginal = line->precoUnitario;
  line->precoUnitario = price;
  // Combo lines are accepted here, unlike in adjustQuantity and removeLine.
  line->precoTotal = price * line->quantidade;
  return true;
}

bool removeLine(SaleDraft &draft, const QString &itemId) {
  const auto *line = findLine(draft, itemId);
  if (!line || line->combo) return false;
  draft.itens.removeIf([&](const TicketLine &candidate) { return candidate.itemId == itemId; });
  draft.pessoas.removeIf([&](const Participant &person) { return person.itemId == itemId; });
  return true;
}

bool removeCombo(SaleDraft &draft, const QString &grupoId) {
  QSet<QString> removed;
  for (const auto &line : draft.itens) {
    // Collects the combo's line ids so that their participants, which are keyed by itemId, can be
    // removed as well.
    if (line.combo && line.combo->grupoId == grupoId) removed.insert(line.itemId);
  }
  // An unknown group changes nothing and returns false.
  if (removed.isEmpty()) return false;
  draft.itens.removeIf([&](const TicketLine &line) { return removed.contains(line.itemId); });
  draft.pessoas.removeIf(
      [&](const Participant &person) { return removed.contains(person.itemId); });
  draft.adicionaisCombo.remove(grupoId);
  return true;
}

bool removeLodgingItem(SaleDraft &draft, const QString &itemId) {
  // True when at least one lodging item with the id was removed.
  return draft.hospedagem.itens.removeIf(
             [&](const LodgingItem &item) { return item.itemId == itemId; }) > 0;
}

bool canClearCart(const SaleDraft &draft) {
  return !draft.itens.isEmpty() || !draft.hospedagem.itens.isEmpty();
}

platform::ConfirmationRequest clearCartConfirmation() {
  return platform::ConfirmationRequest{
      QStringLiteral("Limpar carrinho?"),
      QStringLiteral(
          "Todos os itens, descontos e cupons serão removidos. Esta ação não pode ser desfeita."),
      QStringLiteral("Limpar tudo"), QStringLiteral("Cancelar"), true};
}

void clearCart(SaleDraft &draft) {
  draft.itens.clear();
  draft.pessoas.clear();
  draft.adicionaisPorIngresso.clear();
  draft.adicionaisCombo.clear();
  draft.adicionaisAvulsos.clear();
  draft.hospedagem.itens.clear();
  draft.cupomAplicado.reset();
  // The manual discount goes back to its default value rather than being left half cleared.
  draft.desconto = ManualDiscount{};
}

int dropStandaloneAddonsOfOtherDays(SaleDraft &draft, const QString &selectedDay) {
  if (selectedDay.isEmpty()) return 0;
  // Removes every add-on whose data_uso differs from the selected day. The returned count lets the
  // caller decide whether to show kStandaloneAddonsDropped.
  return static_cast<int>(draft.adicionaisAvulsos.removeIf(
      [&](const AddonSelection &addon) { return addon.data_uso != selectedDay; }));
}

int dropAddonsOfGroupsThatLeft(SaleDraft &draft) {
  QSet<QString> groups;
  // The groups still present are keyed by ticketGroupKey; an add-on list under any other key is
  // erased.
  for (const auto &line : draft.itens) groups.insert(ticketGroupKey(line));
  int dropped = 0;
  for (auto it = draft.adicionaisPorIngresso.begin(); it != draft.adicionaisPorIngresso.end();) {
    if (groups.contains(it.key())) {
      ++it;
    } else {
      // erase already returns the next position, so this branch does not advance the iterator.
      it = draft.adicionaisPorIngresso.erase(it);
      ++dropped;
    }
  }
  return dropped;
}

std::optional<platform::ConfirmationRequest> kindSwitchConfirmation(const SaleDraft &draft,
                                                                    KindChoice choice) {
  const bool hasLodging = !draft.hospedagem.itens.isEmpty();
  switch (choice) {
    case KindChoice::Ingressos:
      // Switching to tickets asks only when the draft is lodging and actually holds lodging items.
      if (!draft.isLodging() || !hasLodging) return std::nullopt;
      return platform::ConfirmationRequest{
          QStringLiteral("Trocar para Ingressos"),
          QStringLiteral("Trocar para Ingressos vai limpar o carrinho de hospedagem. Continuar?"),
          QStringLiteral("Trocar"),
          {},
          false};
    case KindChoice::Hospedagem:
    case KindChoice::Camping:
      // Switching to lodging or camping asks whenever tickets or lodging items are present,
      // including a switch between Hospedagem and Camping.
      if (draft.itens.isEmpty() && !hasLodging) return std::nullopt;
      return platform::ConfirmationRequest{
          choice == KindChoice::Camping ? QStringLiteral("Trocar para Camping")
                                        : QStringLiteral("Trocar para Hospedagem"),
          QStringLiteral("Trocar de produto vai limpar o carrinho atual. Continuar?"),
          QStringLiteral("Trocar"),
          {},
          false};
  }
  // Reached only if choice holds a value outside the enumerators.
  return std::nullopt;
}

void switchKind(SaleDraft &draft, KindChoice choice) {
  // Add-ons, coupon, discounts, forced-sale records, charging mode and payments stay as they are.
  if (choice == KindChoice::Ingressos) {
    // Ticket lines are kept; only the lodging part is reset.
    draft.tipoProduto = ProductKind::Ingressos;
    draft.hospedagem = Lodging{};
    return;
  }
  draft.tipoProduto = ProductKind::Hospedagem;
  // Hospedagem and Camping share ProductKind::Hospedagem and are told apart by modalidade. Both
  // discard ticket lines and their participants.
  draft.itens.clear();
  draft.pessoas.clear();
  draft.hospedagem = Lodging{};
  draft.hospedagem.modalidade =
      choice == KindChoice::Camping ? LodgingMode::Camping : LodgingMode::Hospedagem;
}

bool updateParticipant(SaleDraft &draft, const QString &itemId, int index,
                       const ParticipantChanges &changes) {
  const auto emptyAsNone = [](const QString &value) -> std::optional<QString> {
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
  };
  for (auto &person : draft.pessoas) {
    // Only the first participant matching both itemId and index is updated.
    if (person.itemId != itemId || person.index != index) continue;
    if (changes.nome) person.nome = *changes.nome;
    if (changes.cpf) {
      // A CPF is kept as at most 11 digits, whatever mask the page typed it with.
      QString digits;
      for (const QChar c : *changes.cpf) {
        // Example: "123.456.789-09" becomes "12345678909". Digits from other scripts are skipped,
        // and any digits after the eleventh are dropped.
        if (c.isDigit() && c.unicode() < 128 && digits.size() < 11) digits += c;
      }
      person.cpf = emptyAsNone(digits);
    }
    if (changes.dataNascimento)
      person.dataNascimento = emptyAsNone(changes.dataNascimento->trimmed());
    if (changes.camposAdicionais) {
      for (auto it = changes.camposAdicionais->begin(); it != changes.camposAdicionais->end();
           ++it) {
        // insert overwrites fields with the same id; fields not in the change stay.
        person.camposAdicionais.insert(it.key(), it.value());
      }
    }
    return true;
  }
  // No such participant: the draft is unchanged.
  return false;
}

}  // namespace velatto::sales
