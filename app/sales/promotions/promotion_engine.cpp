/*
 * Applies a sale's promotions to its priced lines and reports the applied promotions, per-line
 * discounts, gifts, add-on discounts and diagnostics for gift rules that gave nothing. Engine
 * decides which lines each promotion may touch, dispatches each promotion to the evaluator of its
 * type, and each evaluator writes its discount into a shared list of priced lines. run tries every
 * non-cumulative promotion alone on a copy of the lines, keeps the one of highest benefit, then
 * applies it and the cumulative promotions in priority order on the real lines, capping the total
 * granted at the sale's value plus its add-ons.
 */
#include "app/sales/promotions/promotion_engine.h"

#include "app/sales/common/money.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace velatto::sales {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

QString plain(double value) {
  return money::formatPlainNumber(value);
}

bool positive(const std::optional<double> &value) {
  return value && *value > 0;
}

bool nonZero(const std::optional<double> &value) {
  return value && *value != 0;
}

// 0 = Sunday, from the line's day as a local calendar date.
std::optional<int> weekday(const QString &day) {
  // Qt numbers Monday 1 to Sunday 7, so the remainder maps Sunday to 0 and leaves the other days
  // as they are; an unparseable day gives no weekday.
  const QDate date = QDate::fromString(day.left(10), kDayFormat);
  if (!date.isValid()) return std::nullopt;
  return date.dayOfWeek() % 7;
}

// What one evaluator returns: whether it applied, its discount, the percentage used for add-ons, a
// detail text, gifts and gift diagnostics.
struct Evaluation {
  bool applied = false;
  double discount = 0;
  std::optional<double> percentage;
  std::optional<QString> detail;
  QList<PromotionGift> gifts;
  QJsonArray diagnostics;
};

class Engine {
 public:
  explicit Engine(const EngineInput &input) : in_(input), lots_(*input.lots) {
    // Records whether any line was pinned to a promotion, which disables the forced promotion in
    // inScope.
    for (const auto &line : in_.linhas) anyOrigin_ = anyOrigin_ || line.promocaoOrigemId;
  }

  EngineOutput run();

 private:
  // ---- scope
  [[nodiscard]] bool inScope(const Promotion &promotion, const PromotionInputLine &line) const {
    // A forced promotion restricts every line to itself only when no line carries its own origin;
    // otherwise a pinned line belongs to its origin alone and an unpinned line to the automatic
    // promotions.
    if (!anyOrigin_ && in_.forcedPromotionId) return promotion.id == *in_.forcedPromotionId;
    if (line.promocaoOrigemId) return promotion.id == *line.promocaoOrigemId;
    return promotion.aplicacaoAutomatica;
  }
  [[nodiscard]] static bool matchesProducts(const Promotion &promotion,
                                            const PromotionInputLine &line) {
    // A combo line matches only rows of the same combo; any other line matches a row without a
    // combo whose ticket type is the line's ticket.
    for (const auto &row : promotion.produtos) {
      if (line.comboId) {
        if (row.comboId == line.comboId) return true;
      } else if (!row.comboId && row.tipoIngressoId == line.ingressoId) {
        return true;
      }
    }
    return false;
  }
  // Indexes of the lines in scope of `promotion` (optionally also matching its product rows).
  [[nodiscard]] QList<qsizetype> scoped(const Promotion &promotion, bool products) const {
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < in_.linhas.size(); ++i) {
      const auto &line = in_.linhas.at(i);
      if (!inScope(promotion, line)) continue;
      if (products && !matchesProducts(promotion, line)) continue;
      indexes.append(i);
    }
    return indexes;
  }

  [[nodiscard]] double addonPart(const Promotion &promotion,
                                 const std::optional<double> &percentage) const;
  void spread(QList<PricedLine> &lines, const QList<qsizetype> &indexes, double discount,
              double value, const QString &promotionId) const;

  Evaluation evaluate(const Promotion &promotion, QList<PricedLine> &lines) const;
  Evaluation tiered(const Promotion &promotion, QList<PricedLine> &lines) const;
  Evaluation earlyPurchase(const Promotion &promotion, QList<PricedLine> &lines) const;
  Evaluation fixedDiscount(const Promotion &promotion, QList<PricedLine> &lines,
                           const QList<qsizetype> &indexes) const;
  Evaluation fixedDate(const Promotion &promotion, QList<PricedLine> &lines) const;
  Evaluation buyNGet(const Promotion &promotion, QList<PricedLine> &lines, bool returnTicket) const;
  Evaluation categoryPair(const Promotion &promotion, QList<PricedLine> &lines) const;
  Evaluation fixedRate(const Promotion &promotion, QList<PricedLine> &lines) const;

  [[nodiscard]] std::optional<QString> returnValidity(const ReturnConfig *config,
                                                      const QString &day) const;

  const EngineInput &in_;
  const LotDirectory &lots_;
  bool anyOrigin_ = false;
  double addonsTotal_ = 0;  // F
};

// Takes the percentage of the eligible add-ons' subtotals, all add-ons when no list is given:
// add-ons of 40 and 60 with only the first listed, at 10%, give 4. Fixed-amount promotions and
// promotions not extended to add-ons give 0.
double Engine::addonPart(const Promotion &promotion,
                         const std::optional<double> &percentage) const {
  if (!positive(percentage) || addonsTotal_ <= 0 || !promotion.aplicarEmAdicionais) return 0;
  double eligible = 0;
  for (const auto &addon : in_.adicionais) {
    if (!promotion.adicionaisElegiveis ||
        promotion.adicionaisElegiveis->contains(addon.adicionalId))
      eligible += addon.subtotal;
  }
  return eligible * *percentage / 100;
}

// Splits a discount over the indexed lines in proportion to their price times quantity: 10 over
// lines worth 60 and 40 (value 100) adds 6 and 4. The guard keeps a zero value from dividing.
void Engine::spread(QList<PricedLine> &lines, const QList<qsizetype> &indexes, double discount,
                    double value, const QString &promotionId) const {
  if (discount <= 0 || value <= 0) return;
  for (const qsizetype i : indexes) {
    const auto &line = in_.linhas.at(i);
    lines[i].descontoAplicado += discount * (line.preco * line.quantidade) / value;
    lines[i].promocaoId = promotionId;
  }
}

// Types without an evaluator here, including lodging, coupon, combo and payment types, give an
// empty evaluation that never applies.
Evaluation Engine::evaluate(const Promotion &promotion, QList<PricedLine> &lines) const {
  const QString &type = promotion.tipoNome;
  if (type == u"TIERED_QUANTITY") return tiered(promotion, lines);
  if (type == u"EARLY_PURCHASE") return earlyPurchase(promotion, lines);
  if (type == u"FIXED_DISCOUNT") return fixedDiscount(promotion, lines, scoped(promotion, true));
  if (type == u"FIXED_DATE") return fixedDate(promotion, lines);
  if (type == u"BUY_N_GET_M") return buyNGet(promotion, lines, false);
  if (type == u"RETURN_TICKET") return buyNGet(promotion, lines, true);
  if (type == u"CATEGORY_PAIR_DISCOUNT") return categoryPair(promotion, lines);
  if (type == u"TARIFA_FIXA") return fixedRate(promotion, lines);
  return {};
}

// Picks the tier with the highest minimum not above the units in scope; a tie keeps the earlier
// tier. With tiers at 2 and 5 units and 4 units bought, the 2-unit tier applies. A percentage
// applies to the scoped value, otherwise the fixed amount is taken once.
Evaluation Engine::tiered(const Promotion &promotion, QList<PricedLine> &lines) const {
  if (promotion.tiers.isEmpty()) return {};
  const auto indexes = scoped(promotion, true);
  double units = 0;
  double value = 0;
  for (const qsizetype i : indexes) {
    units += in_.linhas.at(i).quantidade;
    value += in_.linhas.at(i).preco * in_.linhas.at(i).quantidade;
  }
  const TierRule *tier = nullptr;
  for (const auto &candidate : promotion.tiers) {
    const double minimum = candidate.quantidadeMin.value_or(0);
    if (minimum <= units && (!tier || minimum > tier->quantidadeMin.value_or(0))) tier = &candidate;
  }
  if (!tier) return {};
  Evaluation result;
  if (nonZero(tier->descontoPercentual)) {
    result.discount = value * *tier->descontoPercentual / 100;
    result.percentage = tier->descontoPercentual;
  } else if (nonZero(tier->descontoFixo)) {
    result.discount = *tier->descontoFixo;
  }
  spread(lines, indexes, result.discount, value, promotion.id);
  result.applied = result.discount > 0;
  result.detail = QStringLiteral("%1 itens = %2% de desconto")
                      .arg(plain(units), plain(tier->descontoPercentual.value_or(0)));
  return result;
}

// Each scoped line is judged alone: its use day (today when the line has none) picks the first
// rule with stock left that fits, by use period or by days in advance.
Evaluation Engine::earlyPurchase(const Promotion &promotion, QList<PricedLine> &lines) const {
  if (promotion.earlyPurchase.isEmpty()) return {};
  Evaluation result;
  const QString today = in_.today.toString(kDayFormat);
  for (const qsizetype i : scoped(promotion, true)) {
    const auto &line = in_.linhas.at(i);
    const QString useDay = line.data.isEmpty() ? today : line.data.left(10);
    // Whole days on the workstation's calendar (the use day's midnight in UTC would count a
    // late-evening sale one day short).
    const int days = daysInAdvance(in_.today, useDay);
    const EarlyPurchaseRule *rule = nullptr;
    for (const auto &candidate : promotion.earlyPurchase) {
      const bool exhausted = nonZero(candidate.maximoDisponivel) &&
                             candidate.vendasRealizadas >= *candidate.maximoDisponivel;
      if (exhausted) continue;
      bool fits = false;
      if (candidate.modo == u"periodo_uso") {
        const auto isDay = [](const QString &text) {
          return text.size() == 10 && QDate::fromString(text, kDayFormat).isValid();
        };
        // Both bounds and the day must be exact yyyy-MM-dd texts, so comparing them as strings
        // orders them by date.
        fits = isDay(candidate.periodoInicio) && isDay(candidate.periodoFim) && isDay(useDay) &&
               candidate.periodoInicio <= useDay && useDay <= candidate.periodoFim;
      } else {
        // A missing minimum counts as 0 and a missing maximum as no limit; a line with no date
        // counts 0 days in advance.
        fits = days >= candidate.diasAntecedenciaMin.value_or(0) &&
               (!candidate.diasAntecedenciaMax || days <= *candidate.diasAntecedenciaMax);
      }
      if (fits) {
        rule = &candidate;
        break;
      }
    }
    if (!rule) continue;
    const QString condition =
        rule->modo == u"periodo_uso"
            ? QStringLiteral("uso em %1..%2").arg(rule->periodoInicio, rule->periodoFim)
            : QStringLiteral("%1 dias").arg(days);
    double discount = 0;
    const double value = line.preco * line.quantidade;
    if (nonZero(rule->descontoPercentual)) {
      discount = value * *rule->descontoPercentual / 100;
      result.detail =
          QStringLiteral("%1 = %2% off").arg(condition, plain(*rule->descontoPercentual));
    } else if (nonZero(rule->descontoFixo)) {
      // A fixed amount is per unit: 5 off on a line of 3 gives 15.
      discount = *rule->descontoFixo * line.quantidade;
      result.detail =
          QStringLiteral("%1 = R$ %2 off/item").arg(condition, plain(*rule->descontoFixo));
    } else {
      result.detail = condition;
    }
    result.discount += discount;
    // The lot is not compared: the first line of the ticket type and day carries it.
    for (qsizetype j = 0; j < lines.size(); ++j) {
      if (lines.at(j).ingressoId == line.ingressoId && lines.at(j).data == line.data) {
        lines[j].descontoAplicado += discount;
        if (discount > 0) lines[j].promocaoId = promotion.id;
        break;
      }
    }
  }
  result.applied = result.discount > 0;
  return result;
}

// Used both for FIXED_DISCOUNT on all matching lines and by fixedDate on one day's lines; the
// first rule in order that qualifies decides, and no qualifying rule gives nothing.
Evaluation Engine::fixedDiscount(const Promotion &promotion, QList<PricedLine> &lines,
                                 const QList<qsizetype> &indexes) const {
  if (promotion.fixedDiscount.isEmpty()) return {};
  double units = 0;
  double value = 0;
  for (const qsizetype i : indexes) {
    units += in_.linhas.at(i).quantidade;
    value += in_.linhas.at(i).preco * in_.linhas.at(i).quantidade;
  }
  double base = value;
  // With a purchase cap below the units, only the cap's worth of the dearest units count: cap 2
  // over one unit at 50 and three at 30 gives a base of 80.
  if (positive(promotion.limiteCompra) && *promotion.limiteCompra < units) {
    // The cap-many highest unit prices.
    QList<std::pair<double, int>> prices;
    for (const qsizetype i : indexes) {
      prices.append({in_.linhas.at(i).preco, in_.linhas.at(i).quantidade});
    }
    std::stable_sort(prices.begin(), prices.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    double left = std::floor(*promotion.limiteCompra);
    base = 0;
    for (const auto &[price, count] : prices) {
      const double taken = std::min<double>(left, count);
      base += taken * price;
      left -= taken;
      if (left <= 0) break;
    }
  }
  for (const auto &rule : promotion.fixedDiscount) {
    // A rule with neither minimum always qualifies; otherwise meeting either the quantity or the
    // value minimum is enough.
    const bool qualifies = (!rule.quantidadeMin && !rule.valorMin) ||
                           (nonZero(rule.quantidadeMin) && units >= *rule.quantidadeMin) ||
                           (nonZero(rule.valorMin) && value >= *rule.valorMin);
    if (!qualifies) continue;
    Evaluation result;
    if (nonZero(rule.descontoPercentual)) {
      result.discount = base * *rule.descontoPercentual / 100;
      result.detail = QStringLiteral("%1% de desconto").arg(plain(*rule.descontoPercentual));
    } else if (nonZero(rule.descontoFixo)) {
      // A fixed amount never exceeds the base.
      result.discount = std::min(*rule.descontoFixo, base);
      result.detail = QStringLiteral("R$ %1 de desconto").arg(plain(*rule.descontoFixo));
    }
    result.percentage = rule.descontoPercentual;
    // The split is by each line's share of the full scoped value, even when a cap reduced the
    // base.
    spread(lines, indexes, result.discount, value, promotion.id);
    result.applied = result.discount > 0;
    return result;
  }
  return {};
}

// Keeps the scoped lines used on the promotion's day and runs the fixed-discount rules on them
// alone, so minimums count only those lines.
Evaluation Engine::fixedDate(const Promotion &promotion, QList<PricedLine> &lines) const {
  if (!promotion.dataEspecifica) return {};
  QList<qsizetype> onDay;
  for (const qsizetype i : scoped(promotion, true)) {
    if (in_.linhas.at(i).data.left(10) == *promotion.dataEspecifica) onDay.append(i);
  }
  if (onDay.isEmpty()) return {};
  auto result = fixedDiscount(promotion, lines, onDay);
  if (result.applied) {
    const QString detail = result.detail.value_or(QString());
    result.detail = QStringLiteral("Data %1 - %2")
                        .arg(*promotion.dataEspecifica,
                             detail.isEmpty() ? QStringLiteral("desconto aplicado") : detail);
  }
  return result;
}

// A fixed-date validity is returned as stored; otherwise a positive day count is added to the use
// day (when based on it and parseable) or to today, so 30 days from today gives the day 30 days
// on.
std::optional<QString> Engine::returnValidity(const ReturnConfig *config,
                                              const QString &day) const {
  if (!config) return std::nullopt;
  if (config->validadeBase == u"data_fixa") return config->validadeDataFixa;
  const int days = static_cast<int>(config->validadeDias.value_or(0));
  if (days <= 0) return std::nullopt;
  // Counted on the local calendar: from the use day, or from today.
  const QDate useDay = QDate::fromString(day.left(10), kDayFormat);
  const QDate base = config->validadeBase == u"data_uso" && useDay.isValid() ? useDay : in_.today;
  return base.addDays(days).toString(kDayFormat);
}

Evaluation Engine::buyNGet(const Promotion &promotion, QList<PricedLine> &lines,
                           bool returnTicket) const {
  // Lots named in the promotion's product rows also satisfy a rule's purchase lot.
  if (promotion.buyNGetM.isEmpty()) return {};
  QStringList promotionLots;
  for (const auto &row : promotion.produtos) {
    if (row.loteId) promotionLots.append(*row.loteId);
  }
  // No required category passes; a required category fails for a line without a lot, else the lot
  // directory's category must equal it.
  const auto categoryTest = [&](const std::optional<QString> &lot,
                                const std::optional<QString> &category) {
    if (!category) return true;
    if (!lot) return false;
    return lots_.categoryOf(lot) == category;
  };
  const ReturnConfig *config =
      returnTicket && promotion.retornoConfig ? &*promotion.retornoConfig : nullptr;
  // Only return tickets with a configuration restrict the purchase lines to the weekdays it lists.
  const QList<int> weekdays = config ? config->compraDiasSemana : QList<int>();
  const auto dayTest = [&](const QString &day) {
    if (weekdays.isEmpty()) return true;
    const auto dow = weekday(day);
    return dow && weekdays.contains(*dow);
  };
  const auto inScopeLines = scoped(promotion, false);

  Evaluation result;
  int freeUnits = 0;
  for (const auto &rule : promotion.buyNGetM) {
    QList<qsizetype> purchase;
    // A combo rule counts the lines of its combo; any other rule counts non-combo lines of its
    // purchase ticket whose lot, category and weekday fit.
    for (const qsizetype i : inScopeLines) {
      const auto &line = in_.linhas.at(i);
      if (rule.comboCompraId) {
        if (line.comboId == rule.comboCompraId) purchase.append(i);
        continue;
      }
      if (line.comboId || !rule.produtoCompraId || line.ingressoId != *rule.produtoCompraId)
        continue;
      const bool lotFits = !rule.loteCompraId || line.loteId == rule.loteCompraId ||
                           (line.loteId && promotionLots.contains(*line.loteId));
      if (lotFits && categoryTest(line.loteId, rule.categoriaCompraId) && dayTest(line.data))
        purchase.append(i);
    }
    double bought = 0;
    for (const qsizetype i : purchase) bought += in_.linhas.at(i).quantidade;
    if (purchase.isEmpty() || !rule.quantidadeCompra || bought < *rule.quantidadeCompra) continue;
    if (!rule.precoProdutoGratis || *rule.precoProdutoGratis < 0 ||
        !positive(rule.quantidadeGratis) || !positive(rule.quantidadeCompra) ||
        !rule.produtoGratisId)
      continue;
    const auto &first = in_.linhas.at(purchase.first());
    // A positive purchase cap limits the units counted: buy 2 get 1 with 5 bought gives 2 cycles
    // and 2 free units; with a cap of 1 it gives none and a diagnostic naming the cap.
    const double counted =
        positive(promotion.limiteCompra) ? std::min(bought, *promotion.limiteCompra) : bought;
    const double cycles = std::floor(counted / *rule.quantidadeCompra);
    const int free = static_cast<int>(cycles * *rule.quantidadeGratis);
    if (free <= 0) {
      const QString reason =
          counted < *rule.quantidadeCompra
              ? QStringLiteral("cap limite_compra=%1 reduziu pagantes descontaveis pra %2")
                    .arg(plain(promotion.limiteCompra.value_or(0)), plain(counted))
              : QStringLiteral("motor devolveu 0 ciclos sem cap");
      result.diagnostics.append(
          QJsonObject{{"regra_id", rule.id.value_or(QStringLiteral("regra?"))},
                      {"totalCompra", bought},
                      {"qtdCompra", *rule.quantidadeCompra},
                      {"motivo", reason}});
      continue;
    }

    const bool sameProduct = !rule.comboCompraId && rule.produtoGratisId == rule.produtoCompraId;
    const bool otherCategory =
        rule.categoriaGratisId && rule.categoriaGratisId != rule.categoriaCompraId;
    // The gift's lot and price come first from an in-scope line of the free ticket with a fitting
    // lot, then from the directory's gift lot for the category and the first purchase line's day,
    // then from the first purchase line or the rule.
    std::optional<QString> giftLot;
    std::optional<double> giftPrice;
    bool fromLine = false;
    for (const qsizetype i : inScopeLines) {
      const auto &line = in_.linhas.at(i);
      if (line.ingressoId == *rule.produtoGratisId && line.loteId &&
          categoryTest(line.loteId, rule.categoriaGratisId)) {
        giftLot = line.loteId;
        giftPrice = line.preco;
        fromLine = true;
        break;
      }
    }
    if (!fromLine && rule.categoriaGratisId) {
      const auto found = lots_.giftLots.value(LotDirectory::giftLotKey(
          *rule.produtoGratisId, *rule.categoriaGratisId, first.data.left(10)));
      giftLot = found ? std::optional<QString>(found->id)
                      : (first.loteId ? first.loteId : rule.loteGratisId);
      if (found && positive(found->preco)) giftPrice = found->preco;
    } else if (!fromLine) {
      giftLot = first.loteId;
      if (!giftLot && !sameProduct) giftLot = rule.loteGratisId;
    }
    // A found price wins; otherwise a same-product gift without its own category is worth the
    // purchase line's price, and anything else the rule's gift price.
    const double unitValue = giftPrice                       ? *giftPrice
                             : sameProduct && !otherCategory ? first.preco
                                                             : *rule.precoProdutoGratis;
    PromotionGift gift;
    gift.promocaoId = promotion.id;
    gift.promocaoNome = promotion.nome;
    gift.ingressoId = *rule.produtoGratisId;
    gift.ingressoNome = rule.produtoGratisNome;
    gift.quantidade = free;
    gift.valorEconomizado = free * unitValue;
    // Return tickets carry a validity instead of a lot.
    if (returnTicket) {
      gift.isRetorno = true;
      gift.validoAte = returnValidity(config, first.data);
    } else {
      gift.loteId = giftLot;
    }
    result.gifts.append(gift);
    freeUnits += free;

    if (!rule.comboCompraId && positive(rule.precoCompra)) {
      // A purchase price below the line's is a discount, above it a surcharge.
      const double adjustment = (first.preco - *rule.precoCompra) * cycles * *rule.quantidadeCompra;
      result.discount += adjustment;
      for (qsizetype j = 0; j < lines.size(); ++j) {
        if (lines.at(j).ingressoId == first.ingressoId && lines.at(j).loteId == first.loteId) {
          lines[j].descontoAplicado += adjustment;
          lines[j].promocaoId = promotion.id;
          break;
        }
      }
    }
  }
  for (auto &gift : result.gifts) {
    if (!gift.loteId) continue;
    const auto it = lots_.lots.constFind(*gift.loteId);
    // The gift shows its lot's category name when the lot has one, else the lot's name.
    if (it != lots_.lots.cend()) gift.loteNome = it->categoriaNome ? it->categoriaNome : it->nome;
  }
  // Applied depends on gifts only, so a price adjustment without gifts is not reported.
  result.applied = !result.gifts.isEmpty();
  if (result.applied) result.detail = QStringLiteral("%1 brindes").arg(freeUnits);
  return result;
}

Evaluation Engine::categoryPair(const Promotion &promotion, QList<PricedLine> &lines) const {
  if (promotion.categoryPair.isEmpty()) return {};
  // Only the first category-pair rule is used.
  const auto &rule = promotion.categoryPair.first();
  QStringList types;
  for (const auto &row : promotion.produtos) {
    if (row.tipoIngressoId) types.append(*row.tipoIngressoId);
  }
  QList<qsizetype> considered;
  bool anyLot = false;
  for (const qsizetype i : scoped(promotion, false)) {
    if (!types.contains(in_.linhas.at(i).ingressoId)) continue;
    considered.append(i);
    anyLot = anyLot || in_.linhas.at(i).loteId.has_value();
  }
  // The audience of each considered line: its lot's, or (no line with a lot) the lot of its
  // ticket type sold at its price.
  QHash<qsizetype, QString> audiences;
  if (anyLot) {
    // A failed lot read drops the whole promotion; lines without a lot, or with a lot missing from
    // the directory, get no audience.
    if (lots_.lotsFailed) return {};
    for (const qsizetype i : considered) {
      const auto &lot = in_.linhas.at(i).loteId;
      if (!lot) continue;
      const auto it = lots_.lots.constFind(*lot);
      if (it == lots_.lots.cend()) continue;
      if (const auto audience = it->audience()) audiences.insert(i, *audience);
    }
  } else {
    if (lots_.lotsByTypeFailed || !lots_.lotsByType) return {};
    for (const qsizetype i : considered) {
      const auto &line = in_.linhas.at(i);
      for (const auto &lot : lots_.lotsByType->value(line.ingressoId)) {
        // The first lot of the ticket type with the line's exact price decides, even when that lot
        // has no audience.
        if (lot.preco && *lot.preco == line.preco) {
          if (lot.tipoPublico) audiences.insert(i, *lot.tipoPublico);
          break;
        }
      }
    }
  }
  if (audiences.isEmpty()) return {};

  struct Unit {
    double price;
    qsizetype line;
  };
  QStringList groupOrder;
  QHash<QString, QList<Unit>> groups;
  for (const qsizetype i : considered) {
    if (!audiences.contains(i)) continue;
    const QString audience = audiences.value(i);
    if (!rule.categoriasElegiveis.isEmpty() && !rule.categoriasElegiveis.contains(audience))
      continue;
    if (!groups.contains(audience)) groupOrder.append(audience);
    // Each unit becomes its own entry, grouped per audience in the order audiences first appear;
    // only allowed audiences count when a list is given.
    for (int unit = 0; unit < in_.linhas.at(i).quantidade; ++unit) {
      groups[audience].append(Unit{in_.linhas.at(i).preco, i});
    }
  }
  const int every = static_cast<int>(rule.quantidadeMin.value_or(1));
  const int groupSize = every + 1;
  const int start = rule.descontoNoMaisBarato ? every : 0;
  const double percentage = rule.descontoPercentual.value_or(0);
  Evaluation result;
  QStringList discounted;
  for (const auto &audience : groupOrder) {
    auto units = groups.value(audience);
    if (units.size() < groupSize) continue;
    std::stable_sort(units.begin(), units.end(),
                     [](const Unit &a, const Unit &b) { return a.price > b.price; });
    bool any = false;
    // Units are sorted dearest first and every groupSize-th one from start is discounted: prices
    // 50, 40, 30, 20 with every 1 give 40 and 20 when the cheaper of each pair is chosen, 50 and
    // 30 otherwise.
    for (qsizetype at = start; at < units.size(); at += groupSize) {
      const double discount = units.at(at).price * percentage / 100;
      result.discount += discount;
      lines[units.at(at).line].descontoAplicado += discount;
      lines[units.at(at).line].promocaoId = promotion.id;
      any = any || discount > 0;
    }
    if (any) discounted.append(audience);
  }
  result.applied = result.discount > 0;
  result.percentage = rule.descontoPercentual;
  const QString detail =
      every == 1 ? QStringLiteral("%1% no 2º ingresso").arg(plain(percentage))
                 : QStringLiteral("%1% a cada %2º ingresso").arg(plain(percentage)).arg(groupSize);
  result.detail = detail + QStringLiteral(" (") + discounted.join(QStringLiteral(", ")) + u')';
  return result;
}

// Caps each scoped line with a lot at a fixed price, found by the lot itself first and then by the
// lot's category; this evaluator writes into the priced line directly, including its final price.
Evaluation Engine::fixedRate(const Promotion &promotion, QList<PricedLine> &lines) const {
  if (promotion.tarifaFixa.isEmpty()) return {};
  Evaluation result;
  bool lowered = false;
  for (const qsizetype i : scoped(promotion, false)) {
    auto &line = lines[i];
    if (!line.loteId) continue;
    const FixedRateRule *rule = nullptr;
    for (const auto &candidate : promotion.tarifaFixa) {
      if (candidate.loteId == *line.loteId) {
        rule = &candidate;
        break;
      }
    }
    if (!rule) {
      const auto category = lots_.categoryOf(line.loteId);
      for (const auto &candidate : promotion.tarifaFixa) {
        if (category && candidate.categoriaLoteId == category) {
          rule = &candidate;
          break;
        }
      }
    }
    if (!rule) continue;
    // A line that would push the rule's sales, or the sales of its day, past the maximum gets no
    // rate at all.
    if (rule->maximoDisponivel &&
        rule->vendasRealizadas + line.quantidade > *rule->maximoDisponivel)
      continue;
    const QString day = line.data.left(10);
    if (!day.isEmpty() && rule->limitesData) {
      bool over = false;
      for (const auto &limit : *rule->limitesData) {
        if (limit.data == day) {
          over = limit.vendidos + line.quantidade > limit.maximo;
          break;
        }
      }
      if (over) continue;
    }
    std::optional<double> fixed = rule->precoFixo;
    // With a weekday table and a line day, the table replaces the fixed price; its entry is looked
    // up by the weekday number as text, and a missing or non-numeric entry means no rate.
    if (rule->precosPorDiaSemana && !day.isEmpty()) {
      const auto dow = weekday(day);
      const QJsonValue entry =
          dow ? rule->precosPorDiaSemana->value(QString::number(*dow)) : QJsonValue();
      fixed = entry.isDouble() ? std::optional<double>(entry.toDouble()) : std::nullopt;
    }
    if (!fixed || *fixed < 0) continue;
    if (line.precoOriginal <= *fixed) continue;
    // Only lowers prices: an original 80 capped at 60 over 2 units takes 40 off; an original at or
    // below the cap is left alone.
    const double discount = (line.precoOriginal - *fixed) * line.quantidade;
    line.descontoAplicado += discount;
    line.precoFinal = *fixed;
    line.promocaoId = promotion.id;
    result.discount += discount;
    lowered = true;
  }
  result.applied = lowered;
  if (lowered) result.detail = QStringLiteral("Tarifa fixa (preço teto)");
  return result;
}

// A rule that should have given gifts and gave none, reported once per promotion (the chosen
// non-cumulative promotion is evaluated twice).
void note(EngineOutput &output, const Promotion &promotion, const Evaluation &evaluation) {
  if (evaluation.diagnostics.isEmpty() || !evaluation.gifts.isEmpty()) return;
  for (const auto &known : output.diagnostics) {
    if (known.promocaoId == promotion.id) return;
  }
  output.diagnostics.append(
      GiftDiagnostic{promotion.id, promotion.nome, promotion.limiteCompra, evaluation.diagnostics});
}

EngineOutput Engine::run() {
  EngineOutput output;
  auto &result = output.result;
  if (in_.linhas.isEmpty()) return output;

  // The lines' original value; with the add-on total it bounds the discount that can be granted.
  double original = 0;  // O
  for (const auto &line : in_.linhas) original += line.preco * line.quantidade;
  for (const auto &addon : in_.adicionais) {
    if (std::isfinite(addon.subtotal)) addonsTotal_ += addon.subtotal;
  }

  QList<PricedLine> lines;
  lines.reserve(in_.linhas.size());
  for (const auto &input : in_.linhas) {
    PricedLine line;
    line.ingressoId = input.ingressoId;
    line.ingressoNome = input.ingressoNome;
    line.loteId = input.loteId;
    line.loteNome = input.loteNome;
    line.data = input.data;
    line.quantidade = input.quantidade;
    line.preco = input.preco;
    line.comboId = input.comboId;
    line.promocaoOrigemId = input.promocaoOrigemId;
    line.precoOriginal = input.preco;
    lines.append(line);
  }

  // Only promotions with a line in scope take part.
  QList<const Promotion *> nonCumulative;
  QList<const Promotion *> cumulative;
  for (const auto &promotion : in_.promotions) {
    if (scoped(promotion, false).isEmpty()) continue;
    (promotion.acumulavel ? cumulative : nonCumulative).append(&promotion);
  }

  // Among the non-cumulative promotions the one of highest benefit, evaluated alone.
  struct Candidate {
    const Promotion *promotion;
    double benefit;
    qsizetype order;
  };
  QList<Candidate> candidates;
  for (qsizetype order = 0; order < nonCumulative.size(); ++order) {
    const Promotion &promotion = *nonCumulative.at(order);
    // Each non-cumulative promotion is evaluated on a fresh copy, so its benefit is its line
    // discounts, gift savings and add-on part alone.
    QList<PricedLine> copy = lines;
    const auto evaluation = evaluate(promotion, copy);
    note(output, promotion, evaluation);
    if (!evaluation.applied) continue;
    double benefit = addonPart(promotion, evaluation.percentage);
    for (const auto &line : copy) benefit += line.descontoAplicado;
    for (const auto &gift : evaluation.gifts) benefit += gift.valorEconomizado;
    candidates.append(Candidate{&promotion, benefit, order});
  }
  // Highest benefit wins; ties go to the lower priority number, then to the earlier promotion.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
    if (a.benefit != b.benefit) return a.benefit > b.benefit;
    return a.promotion->prioridade < b.promotion->prioridade;
  });
  QList<const Promotion *> toApply;
  if (!candidates.isEmpty()) toApply.append(candidates.first().promotion);
  std::stable_sort(cumulative.begin(), cumulative.end(),
                   [](const auto *a, const auto *b) { return a->prioridade < b->prioridade; });
  toApply.append(cumulative);

  double granted = 0;
  QList<AddonDiscount> addonDiscounts;
  for (const Promotion *promotion : toApply) {
    auto evaluation = evaluate(*promotion, lines);
    note(output, *promotion, evaluation);
    if (!evaluation.applied) continue;
    // Each promotion's discount plus add-on part is cut to what is left of the original value plus
    // add-ons; the line discounts already written are not cut.
    const double room = std::max(0.0, original + addonsTotal_ - granted);
    const double discount = std::isfinite(evaluation.discount) ? evaluation.discount : 0;
    const double amount = discount + addonPart(*promotion, evaluation.percentage);
    const double given = std::min(amount, room);
    granted += given;
    // Add-on discounts accumulate per add-on across the percentage promotions that extend to
    // add-ons, using the uncut percentage.
    if (positive(evaluation.percentage) && promotion->aplicarEmAdicionais) {
      for (const auto &addon : in_.adicionais) {
        if (promotion->adicionaisElegiveis &&
            !promotion->adicionaisElegiveis->contains(addon.adicionalId))
          continue;
        const double part = addon.subtotal * *evaluation.percentage / 100;
        auto it = std::find_if(
            addonDiscounts.begin(), addonDiscounts.end(),
            [&](const AddonDiscount &d) { return d.adicionalId == addon.adicionalId; });
        if (it == addonDiscounts.end()) {
          addonDiscounts.append(AddonDiscount{addon.adicionalId, part});
        } else {
          it->desconto += part;
        }
      }
    }
    result.promocoesAplicadas.append(AppliedPromotion{
        promotion->id, promotion->nome, promotion->tipoNome, given, evaluation.percentage,
        promotion->mensagemAviso, evaluation.detail, promotion->acumulavel});
    result.brindes.append(evaluation.gifts);
  }

  for (auto &line : lines) {
    // The final unit price is recomputed from the accumulated discount for every line, replacing
    // the value fixedRate set; a zero-quantity line keeps its original price.
    line.precoFinal = line.quantidade != 0
                          ? line.precoOriginal - line.descontoAplicado / line.quantidade
                          : line.precoOriginal;
  }
  for (auto &addon : addonDiscounts) addon.desconto = money::roundToCents(addon.desconto);
  result.itens = std::move(lines);
  result.subtotalOriginal = original;
  result.descontoTotal = granted;
  // The granted amount, which may include add-on parts, is taken from the lines' original value
  // and floored at zero.
  result.total = std::max(0.0, original - granted);
  result.adicionaisComDesconto = std::move(addonDiscounts);
  return output;
}

}  // namespace

// Whole calendar days from today to the day's first ten characters: a use day three days ahead
// gives 3, a past day a negative count, an unparseable day 0.
int daysInAdvance(const QDate &today, const QString &day) {
  const QDate use = QDate::fromString(day.left(10), kDayFormat);
  if (!use.isValid() || !today.isValid()) return 0;
  return static_cast<int>(today.daysTo(use));
}

// Works on a copy, so the caller's input keeps a null lot directory; the empty static directory
// stands in so Engine can always dereference it, and the copy outlives run because Engine keeps
// references into it.
EngineOutput runPromotionEngine(const EngineInput &input) {
  static const LotDirectory kNoLots;
  EngineInput copy = input;
  if (!copy.lots) copy.lots = &kNoLots;
  return Engine(copy).run();
}

}  // namespace velatto::sales
