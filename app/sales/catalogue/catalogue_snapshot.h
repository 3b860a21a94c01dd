#pragma once

#include "app/sales/catalogue/catalogue_entries.h"
#include "app/sales/catalogue/lot_quantities.h"

#include <QDate>
#include <QJsonObject>
#include <QMap>

namespace velatto::sales {

struct CatalogueView {
  bool active = false;  // tenant and permissions known
  QDate today;
  qint64 nowMs = 0;
  QDate month;  // first day of the month shown
  const QMap<QString, CalendarDay> &days;
  bool loadingCalendar = true;
  QString selectedDay;
  bool loadingDay = false;
  QString listedDay;  // the day the tickets belong to; empty while loading or after a failure
  const QList<TicketEntry> &tickets;
  QString openTicketId;
  const LotQuantities &quantities;
  bool overStock = false;
};

// The `catalogue` event the page renders as it comes:
//   ativo, hoje, loadingCalendario
//   mes {chave "yyyy-MM", titulo "Dezembro 2026", anterior, seguinte, brancos (cells before the
//       first day, weeks start on Sunday), dias [{data, dia, estado: passado|indisponivel|
//       disponivel, hoje, selecionado, preco ("R$ 120" or null)}]}
//   dataSelecionada, dataTitulo ("Terça-feira, 15 de dezembro"), loadingIngressos, vazio (text
//   when the day has no ticket), falhou (the day's tickets could not be read: no list)
//   ingressos [{id, nome, descricao, imagemUrl, disponibilidadeId, data, estoque, estoqueTexto,
//     horario, precoMinimo, precoTexto, encerrado, aberto, selecionados, resumo, podeAdicionar,
//     lotes [{id, nome, descricao, preco, precoTexto, quantidade, maximo, podeDiminuir,
//     podeAumentar}]}]
[[nodiscard]] QJsonObject catalogueSnapshot(const CatalogueView &view);

// "Dezembro 2026" and "Terça-feira, 15 de dezembro".
[[nodiscard]] QString monthTitle(const QDate &month);
[[nodiscard]] QString dayTitle(const QDate &day);

// "Ajuste a quantidade de cada lote" or "3 ingressos selecionados".
[[nodiscard]] QString chosenSummary(int chosen);

}  // namespace velatto::sales
