#pragma once

#include "app/sales/common/json_memo.h"
#include "app/sales/draft/sale_draft.h"
#include "app/sales/draft/ticket_groups.h"
#include "app/sales/draft/totals.h"
#include "app/session/permission_state.h"

#include <QDate>
#include <QJsonObject>

namespace velatto::sales {

// What a participant's box needs to know, as last sent.
struct PersonView {
  bool holder = false;
  bool complete = false;
  QStringList required;
  bool cpfExempt = false;
  bool operator==(const PersonView &) const = default;
};

// The JSON of the snapshot's long lists, kept between snapshots of the same screen.
struct SnapshotMemo {
  JsonMemo<QList<FormField>> lineFields;
  JsonMemo<PersonView, std::pair<QString, int>> people;
  JsonMemo<TicketGroup> groups;
  void sweep() {
    lineFields.sweep();
    people.sweep();
    groups.sweep();
  }
};

// The stays a tenant sells besides tickets.
struct SoldKinds {
  bool hospedagem = false;
  bool camping = false;
  [[nodiscard]] bool any() const { return hospedagem || camping; }
  bool operator==(const SoldKinds &) const = default;
};

struct SnapshotInput {
  const SaleScreenData &data;
  const QJsonObject &dataJson;  // toJson(data), already built for the saved copy
  const session::PermissionState &permissions;
  QDate today;
  SoldKinds soldKinds;
  QString selectedDay;
  bool finalizing = false;
  bool postSaleShown = false;
  bool dirty = false;
  bool leaveGuardActive = false;
  bool promotionsPending = false;
  SnapshotMemo *memo = nullptr;  // optional: reuses the JSON of unchanged lines and people
};

// The `sale` event the page renders:
//   rascunho, pagamentos, formaBalcao, motivoCortesia, buscaCliente   the saved data, as stored
//   selectedDay                     the catalogue's day (yyyy-MM-dd) or null
//   totals                          every figure of computeTotals (A, T, S, P, X, H, Q, M, ...)
//   steps                           [{id, label, number, state: concluida|ativa|pendente}]
//   participants                    {complete, total, notice, lines: [{itemId, fields}],
//                                    people: [{itemId, index, holder, complete, required,
//                                    cpfExempt}]}
//   groups                          [{key, tipoIngressoId, data, quantity}] and comboAddonIds
//   allowed                         what the operator's permissions open on this screen
//   kinds                           {hospedagem, camping}: the stays the tenant sells
//   customer                        {nome (title case), email, cpf (999.999.999-99 or null)} or
//   null finalizing, postSale, dirty, leaveGuard, promotionsPending
[[nodiscard]] QJsonObject saleSnapshot(const SnapshotInput &input);

[[nodiscard]] QJsonObject toJson(const SaleTotals &totals);

}  // namespace velatto::sales
