/*
 * Builds the numbered steps from the draft. There are up to four steps in fixed order, and each is
 * done by its own test. The kind step is skipped when not shown, and numbers count only the shown
 * steps. A step that is not done is active when the shown step before it is done, and pending
 * otherwise.
 */
#include "app/sales/screen/step_bar.h"

namespace velatto::sales {

QList<Step> stepBar(const SaleDraft &draft, bool showKindStep, bool participantsComplete) {
  // The product step is labelled Camping, Hospedagem or Ingressos, in that order of precedence.
  const bool camping = draft.isLodging() && draft.hospedagem.modalidade == LodgingMode::Camping;
  const QString productLabel = camping             ? QStringLiteral("Camping")
                               : draft.isLodging() ? QStringLiteral("Hospedagem")
                                                   : QStringLiteral("Ingressos");
  // A lodging sale needs items and both dates; a ticket sale needs products and complete
  // participants.
  const bool productDone = draft.isLodging()
                               ? !draft.hospedagem.itens.isEmpty() && draft.hospedagem.checkin &&
                                     draft.hospedagem.checkout
                               : draft.hasProducts() && participantsComplete;

  struct Candidate {
    const char *id;
    QString label;
    bool done;
    bool shown;
  };
  const Candidate candidates[] = {
      {"cliente", QStringLiteral("Cliente"), draft.cliente.has_value(), true},
      {"tipo", QStringLiteral("Tipo de venda"), draft.tipoProduto != ProductKind::None,
       showKindStep},
      {"produto", productLabel, productDone, true},
      {"cobranca", QStringLiteral("Cobrança"), draft.modo.has_value(), true},
  };

  QList<Step> steps;
  // As an example, with Cliente done, the kind step hidden and nothing else done, the steps are
  // Cliente 1 done, produto 2 active and cobranca 3 pending. A later step that is done stays done
  // even after a step that is not.
  bool previousDone = true;  // Cliente is active while not done
  for (const auto &candidate : candidates) {
    if (!candidate.shown) continue;
    const auto state = candidate.done ? StepState::Done
                       : previousDone ? StepState::Active
                                      : StepState::Pending;
    steps.append(Step{QString::fromLatin1(candidate.id), candidate.label,
                      static_cast<int>(steps.size()) + 1, state});
    previousDone = candidate.done;
  }
  return steps;
}

// Pending, and any value not listed, maps to "pendente".
QString stepStateName(StepState state) {
  switch (state) {
    case StepState::Done:
      return QStringLiteral("concluida");
    case StepState::Active:
      return QStringLiteral("ativa");
    case StepState::Pending:
      break;
  }
  return QStringLiteral("pendente");
}

}  // namespace velatto::sales
