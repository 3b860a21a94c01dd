#pragma once

#include "app/sales/draft/sale_draft.h"

#include <QList>
#include <QString>

namespace velatto::sales {

enum class StepState { Pending, Active, Done };

struct Step {
  QString id;  // cliente, tipo, produto, cobranca
  QString label;
  int number = 0;
  StepState state = StepState::Pending;
};

// The numbered steps at the top of the sales screen. The kind-of-sale step is shown only when the
// tenant sells lodging or camping; a step is active when it is not done and the one before is.
[[nodiscard]] QList<Step> stepBar(const SaleDraft &draft, bool showKindStep,
                                  bool participantsComplete);

[[nodiscard]] QString stepStateName(StepState state);

}  // namespace velatto::sales
