/*
 * Finds the promotions that apply to a sale's lines and prices the lines with runPromotionEngine.
 * promotionsFor builds one backend lookup per distinct ticket type, lot and use day, with combos
 * after tickets. It serves fresh answers from lookups_ and awaits the rest, keeps each promotion
 * once, then takes rule lists from rules_ or loads them through loadRules. prepareLots reads the
 * lots that the lines and rules name into lots_, giftLots_ and typeLots_. price runs these two in
 * order, because prepareLots reads the rules that promotionsFor filled, then copies the caches
 * into a LotDirectory for the engine.
 */
#include "app/sales/promotions/active_promotions.h"

#include <QSet>

#include <vector>

namespace velatto::sales {

namespace {

using backend::RpcCall;
using backend::TableQuery;

// Lines with no date of their own use today in this form, which matches the day part (first ten
// characters) taken from line.data.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// An absent value becomes an explicit JSON null, so the parameter is still present in the RPC
// arguments.
QJsonValue orNull(const std::optional<QString> &value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Maps a promotion type to the backend function that returns its rule rows. FIXED_DATE shares a
// function with FIXED_DISCOUNT, and RETURN_TICKET shares one with BUY_N_GET_M. Any other type
// yields an empty name, and loadRules then fills no rule list from the rows.
QString ruleFunction(const QString &type) {
  if (type == u"TIERED_QUANTITY") return QStringLiteral("get_promocao_tiers");
  if (type == u"EARLY_PURCHASE") return QStringLiteral("get_promocao_early_purchase");
  if (type == u"FIXED_DISCOUNT" || type == u"FIXED_DATE")
    return QStringLiteral("get_promocao_fixed_discount");
  if (type == u"BUY_N_GET_M" || type == u"RETURN_TICKET")
    return QStringLiteral("get_promocao_buy_n_get");
  if (type == u"CATEGORY_PAIR_DISCOUNT") return QStringLiteral("get_promocao_category_pair");
  if (type == u"TARIFA_FIXA") return QStringLiteral("get_promocao_tarifa_fixa");
  return {};
}

// Applies parse to every row in row order. A row that is not an object reaches parse as an empty
// QJsonObject.
template <typename Rule, typename Parse>
QList<Rule> parseRules(const QJsonArray &rows, Parse parse) {
  QList<Rule> rules;
  rules.reserve(rows.size());
  for (const auto &row : rows) rules.append(parse(row.toObject()));
  return rules;
}

}  // namespace

ActivePromotions::ActivePromotions(SalesBackend backend, platform::Clock &clock,
                                   platform::Console &console)
    : backend_(backend), clock_(clock), console_(console) {}

// One active-promotion RPC. A failed call is logged and answers an empty list without touching
// lookups_, so the next request asks again. A successful reply that is not an array is cached as
// an empty list.
QCoro::Task<QList<Promotion>> ActivePromotions::lookup(Lookup entry) {
  RpcCall call(entry.function, entry.params);
  const auto reply = co_await backend_.client.rpc(std::move(call));
  if (!reply) {
    // Counts as no promotion and is not kept.
    console_.error(QStringLiteral("[DESCONTOS] Erro em %1: %2 %3")
                       .arg(entry.function, reply.error().code, reply.error().message));
    co_return QList<Promotion>();
  }
  QList<Promotion> rows;
  if (reply->isArray()) {
    for (const auto &row : reply->toArray()) rows.append(promotionFromLookupRow(row.toObject()));
  }
  // The entry is fresh until now plus 120000 ms. For example, written at 1,000,000 it holds until
  // 1,120,000, and promotionsFor reuses it only while until is greater than its own start time.
  lookups_.insert(entry.key, Fresh<QList<Promotion>>{clock_.nowMs() + kFreshMs, rows});
  co_return rows;
}

// Any error or any reply that is not an array becomes an empty list, so the promotion simply ends
// up with no rules of its type.
QCoro::Task<QJsonArray> ActivePromotions::ruleRows(QString function, QString promotionId) {
  RpcCall call(function, QJsonObject{{"p_promocao_id", promotionId}});
  const auto reply = co_await backend_.client.rpc(std::move(call));
  if (!reply || !reply->isArray()) co_return QJsonArray();
  co_return reply->toArray();
}

// The rule RPC, the return set-up read (RETURN_TICKET only) and the product read (only when
// needsProducts) are all created before the first co_await, so they overlap. needsProducts is true
// only when the batched product read in promotionsFor failed.
QCoro::Task<Promotion> ActivePromotions::loadRules(Promotion promotion, bool needsProducts) {
  const QString function = ruleFunction(promotion.tipoNome);
  const bool returnTicket = promotion.tipoNome == u"RETURN_TICKET";
  // The rule list and (for return tickets) the return set-up side by side.
  auto rows = ruleRows(function, promotion.id);
  std::optional<QCoro::Task<backend::BackendResult<std::optional<QJsonObject>>>> setup;
  if (returnTicket) {
    auto query = TableQuery::from(QStringLiteral("promocao_retorno"));
    query
        .select(QStringLiteral("compra_dias_semana,validade_base,validade_data_fixa,validade_dias"))
        .eq(QStringLiteral("promocao_id"), promotion.id)
        .atMostOne();
    // atMostOne with maybeOne gives an empty optional when no row exists, which leaves
    // retornoConfig unset.
    setup.emplace(backend_.client.maybeOne(std::move(query)));
  }
  std::optional<QCoro::Task<backend::BackendResult<QJsonArray>>> products;
  if (needsProducts) {
    auto query = TableQuery::from(QStringLiteral("promocao_produtos"));
    query.select().eq(QStringLiteral("promocao_id"), promotion.id);
    products.emplace(backend_.client.rows(std::move(query)));
  }
  // The type picks the parser. For example, RETURN_TICKET rows are parsed as BuyNGetRule into
  // buyNGetM, like BUY_N_GET_M rows.
  const QJsonArray list = co_await std::move(rows);
  const QString &type = promotion.tipoNome;
  if (type == u"TIERED_QUANTITY") promotion.tiers = parseRules<TierRule>(list, tierFromRow);
  if (type == u"EARLY_PURCHASE")
    promotion.earlyPurchase = parseRules<EarlyPurchaseRule>(list, earlyPurchaseFromRow);
  if (type == u"FIXED_DISCOUNT" || type == u"FIXED_DATE")
    promotion.fixedDiscount = parseRules<FixedDiscountRule>(list, fixedDiscountFromRow);
  if (type == u"BUY_N_GET_M" || returnTicket)
    promotion.buyNGetM = parseRules<BuyNGetRule>(list, buyNGetFromRow);
  if (type == u"CATEGORY_PAIR_DISCOUNT")
    promotion.categoryPair = parseRules<CategoryPairRule>(list, categoryPairFromRow);
  if (type == u"TARIFA_FIXA")
    promotion.tarifaFixa = parseRules<FixedRateRule>(list, fixedRateFromRow);
  // A failed read or a missing row leaves retornoConfig as it came.
  if (setup) {
    const auto row = co_await std::move(*setup);
    if (row && *row) promotion.retornoConfig = returnConfigFromRow(**row);
  }
  if (products) {
    const auto scope = co_await std::move(*products);
    // On failure produtos keeps what promotionsFor gave it. That is empty here, because this read
    // only happens when the batch produced nothing.
    if (scope) {
      for (const auto &row : *scope) promotion.produtos.append(productScopeFromRow(row.toObject()));
    }
  }
  co_return promotion;
}

// Reads lot facts only for ids that are non-empty, not already in lots_.lots and not repeated.
// When nothing is missing, no request is made.
QCoro::Task<> ActivePromotions::loadLots(QStringList ids) {
  QStringList missing;
  for (const auto &id : ids) {
    if (!id.isEmpty() && !lots_.lots.contains(id) && !missing.contains(id)) missing.append(id);
  }
  if (missing.isEmpty()) co_return;
  // A copy is kept because missing is moved into the query, and the placeholders below need the
  // full list.
  const QStringList wanted = missing;
  auto query = TableQuery::from(QStringLiteral("lotes_ingresso"));
  query.select(
      QStringLiteral("id,nome,preco,tipo_publico,tipo_ingresso_id,categoria_lote_id,"
                     "categorias_lote(nome,tipo_publico)"));
  auto read = backend_.client.rowsByIds(std::move(query), QStringLiteral("id"), std::move(missing));
  const auto rows = co_await std::move(read);
  // A failed read caches nothing, so the same ids are asked again next time. The flag records only
  // the outcome of the latest read.
  if (!rows) {
    lots_.lotsFailed = true;
    co_return;
  }
  lots_.lotsFailed = false;
  // Lots not found are known too (no category, no audience): they are not read again.
  for (const auto &id : wanted) lots_.lots.insert(id, LotFacts{});
  for (const auto &row : *rows) {
    const QJsonObject object = row.toObject();
    // Rows found overwrite the empty placeholder inserted for their id.
    lots_.lots.insert(object.value("id").toString(), lotFactsFromRow(object));
  }
}

// Gathers the promotions for the request's lines. The result keeps the order of the lookups and is
// filtered by forcedPromotionId or automaticOnly. Each promotion carries current lookup fields
// plus rules and product scope that are cached or freshly loaded.
QCoro::Task<QList<Promotion>> ActivePromotions::promotionsFor(PromotionRequest request) {
  const QString today = clock_.today().toString(kDayFormat);
  // Ticket lookups (without lot, then with it) in order of first appearance, then combos.
  QList<Lookup> lookups;
  QList<Lookup> comboLookups;
  QSet<QString> seen;
  // The key names the function and its parameters; the parameters are built for new keys only.
  const auto add = [&](QList<Lookup> &into, const QString &function, const QString &key,
                       const auto &params) {
    // seen is shared by ticket and combo lookups. Their keys start with different function names,
    // so they never collide.
    if (seen.contains(key)) return;
    seen.insert(key);
    into.append(Lookup{function, params(), key});
  };
  const QString ticketFunction = QStringLiteral("get_promocoes_ativas");
  const QString comboFunction = QStringLiteral("get_promocoes_ativas_combo");
  for (const auto &line : request.linhas) {
    // For example, a timestamp in line.data is reduced to its date part, and an empty one falls
    // back to today.
    const QString day = line.data.isEmpty() ? today : line.data.left(10);
    // A combo line gets only the combo lookup and never the ticket lookups.
    if (line.comboId) {
      add(comboLookups, comboFunction,
          comboFunction + u'|' + request.tenantId + u'|' + *line.comboId + u'|' + day, [&] {
            return QJsonObject{{"p_tenant_id", request.tenantId},
                               {"p_combo_id", *line.comboId},
                               {"p_data_uso", day}};
          });
      continue;
    }
    // A line with neither combo nor ticket type asks for nothing.
    if (line.ingressoId.isEmpty()) continue;
    const QString prefix = ticketFunction + u'|' + request.tenantId + u'|' + line.ingressoId;
    add(lookups, ticketFunction, prefix + QStringLiteral("||") + day, [&] {
      return QJsonObject{{"p_tenant_id", request.tenantId},
                         {"p_tipo_ingresso_id", line.ingressoId},
                         {"p_lote_id", QJsonValue(QJsonValue::Null)},
                         {"p_data_uso", day}};
    });
    if (line.loteId) {
      add(lookups, ticketFunction, prefix + u'|' + *line.loteId + u'|' + day, [&] {
        return QJsonObject{{"p_tenant_id", request.tenantId},
                           {"p_tipo_ingresso_id", line.ingressoId},
                           {"p_lote_id", orNull(line.loteId)},
                           {"p_data_uso", day}};
      });
    }
  }
  // Ticket answers come first, so when a promotion appears in several lookups its ticket row wins
  // the deduplication below.
  lookups.append(comboLookups);

  // Fresh answers from the cache; the others asked all at once.
  const qint64 asked = clock_.nowMs();
  QList<QList<Promotion>> answers(lookups.size());
  std::vector<std::pair<qsizetype, QCoro::Task<QList<Promotion>>>> pending;
  for (qsizetype i = 0; i < lookups.size(); ++i) {
    const auto cached = lookups_.constFind(lookups.at(i).key);
    // Only entries still fresh at the moment the gathering started are reused. The rest start
    // their RPCs here and are awaited in list order.
    if (cached != lookups_.cend() && cached->until > asked) {
      answers[i] = cached->value;
    } else {
      pending.emplace_back(i, lookup(lookups.at(i)));
    }
  }
  for (auto &[index, task] : pending) answers[index] = co_await std::move(task);
  QList<Promotion> promotions;
  QSet<QString> known;
  for (const auto &rows : answers) {
    for (const auto &promotion : rows) {
      // Promotions with an empty id are dropped. A promotion returned by several lookups is kept
      // once, with the row and position of the earliest lookup.
      if (promotion.id.isEmpty() || known.contains(promotion.id)) continue;
      known.insert(promotion.id);
      promotions.append(promotion);
    }
  }
  // A forced promotion keeps only that id, or nothing if no lookup returned it, and automaticOnly
  // is then ignored.
  if (request.forcedPromotionId) {
    promotions.removeIf([&](const Promotion &p) { return p.id != *request.forcedPromotionId; });
  } else if (request.automaticOnly) {
    promotions.removeIf([](const Promotion &p) { return !p.aplicacaoAutomatica; });
  }

  // Rule lists: from the cache, or loaded (product rows of all of them in one read).
  const qint64 now = clock_.nowMs();
  QStringList uncached;
  for (const auto &promotion : promotions) {
    const auto it = rules_.constFind(promotion.id);
    // Promotions missing from rules_ or expired at this moment go into uncached. Everything else
    // is rebuilt from the cache below.
    if (it == rules_.cend() || it->until <= now) uncached.append(promotion.id);
  }
  QHash<QString, QList<ProductScopeRow>> products;
  bool productsRead = false;
  // One batched product-scope read covers all uncached promotions, keyed by promocao_id.
  if (!uncached.isEmpty()) {
    auto query = TableQuery::from(QStringLiteral("promocao_produtos"));
    query.select();
    auto read =
        backend_.client.rowsByIds(std::move(query), QStringLiteral("promocao_id"), uncached);
    const auto rows = co_await std::move(read);
    // If this read fails, productsRead stays false and each loadRules reads its own promotion's
    // products.
    if (rows) {
      productsRead = true;
      for (const auto &row : *rows) {
        const QJsonObject object = row.toObject();
        products[object.value("promocao_id").toString()].append(productScopeFromRow(object));
      }
    }
  }
  std::vector<std::pair<qsizetype, QCoro::Task<Promotion>>> loading;
  for (qsizetype i = 0; i < promotions.size(); ++i) {
    auto &promotion = promotions[i];
    if (!uncached.contains(promotion.id)) {
      // The entry exists here, because ids missing from rules_ were put in uncached.
      const Promotion &cached = rules_.value(promotion.id).value;
      // The lookup row is current; the rules and scope come from the cache.
      Promotion merged = cached;
      // The lookup row is current, so its display and application fields overwrite the cached
      // copy, while tiers, other rule lists and produtos stay cached.
      merged.prioridade = promotion.prioridade;
      merged.acumulavel = promotion.acumulavel;
      merged.aplicacaoAutomatica = promotion.aplicacaoAutomatica;
      merged.aplicarEmAdicionais = promotion.aplicarEmAdicionais;
      merged.adicionaisElegiveis = promotion.adicionaisElegiveis;
      merged.dataEspecifica = promotion.dataEspecifica;
      merged.mensagemAviso = promotion.mensagemAviso;
      merged.limiteCompra = promotion.limiteCompra;
      merged.nome = promotion.nome;
      promotion = std::move(merged);
      continue;
    }
    // A promotion with no product rows gets an empty list.
    promotion.produtos = products.value(promotion.id);
    loading.emplace_back(i, loadRules(promotion, !productsRead));
  }
  for (auto &[index, task] : loading) {
    Promotion loaded = co_await std::move(task);
    // The cached rules expire kFreshMs after this load finished, and are keyed by the loaded
    // promotion's id.
    rules_.insert(loaded.id, Fresh<Promotion>{clock_.nowMs() + kFreshMs, loaded});
    promotions[index] = std::move(loaded);
  }
  co_return promotions;
}

// Fills the lot caches the engine needs. First it reads, in one call, the lots named by lines,
// fixed-rate rules and gift rules. Then it reads one gift lot per gift rule and line day, then the
// facts of those gift lots. Last, it reads the lots per ticket type, only when a category-pair
// promotion meets a line without a lot.
QCoro::Task<> ActivePromotions::prepareLots(const PromotionRequest &request,
                                            const QList<Promotion> &promotions) {
  // Lots of the lines and of the rules (fixed-rate lots, gift lots) in one read.
  QStringList ids;
  bool categoryPair = false;
  for (const auto &line : request.linhas) {
    if (line.loteId) ids.append(*line.loteId);
  }
  for (const auto &promotion : promotions) {
    for (const auto &rule : promotion.tarifaFixa) ids.append(rule.loteId);
    for (const auto &rule : promotion.buyNGetM) {
      if (rule.loteGratisId) ids.append(*rule.loteGratisId);
    }
    categoryPair = categoryPair || promotion.tipoNome == u"CATEGORY_PAIR_DISCOUNT";
  }
  // loadLots itself drops repeated, empty and already known ids.
  auto lotsRead = loadLots(std::move(ids));
  co_await std::move(lotsRead);

  const qint64 now = clock_.nowMs();
  // Gift lots of another category, per day of the lines.
  QStringList days;
  // Days are the first ten characters of each line's date, each kept once. A line without a date
  // contributes an empty string.
  for (const auto &line : request.linhas) {
    if (!days.contains(line.data.left(10))) days.append(line.data.left(10));
  }
  for (const auto &promotion : promotions) {
    for (const auto &rule : promotion.buyNGetM) {
      // Only rules naming both a gift category and a gift product look for a lot of another
      // category.
      if (!rule.categoriaGratisId || !rule.produtoGratisId) continue;
      for (const auto &day : days) {
        const QString key =
            LotDirectory::giftLotKey(*rule.produtoGratisId, *rule.categoriaGratisId, day);
        const auto cached = giftLots_.constFind(key);
        // A fresh entry is reused even when it records that no lot was found.
        if (cached != giftLots_.cend() && cached->until > now) continue;
        auto query = TableQuery::from(QStringLiteral("lotes_ingresso"));
        query.select(QStringLiteral("id,preco,disponibilidade_ingresso!inner(data)"))
            .eq(QStringLiteral("tipo_ingresso_id"), *rule.produtoGratisId)
            .eq(QStringLiteral("categoria_lote_id"), *rule.categoriaGratisId)
            .eq(QStringLiteral("ativo"), true)
            .eq(QStringLiteral("disponibilidade_ingresso.data"), day)
            .limit(1);
        // One query per rule and day, awaited one after another.
        const auto rows = co_await backend_.client.rows(std::move(query));
        // A failed query caches nothing, so it is asked again on the next run.
        if (!rows) continue;
        std::optional<GiftLot> found;
        // No row is cached as nullopt for kFreshMs, so a missing gift lot is not queried again for
        // 120 s.
        if (!rows->isEmpty()) {
          const QJsonObject row = rows->at(0).toObject();
          const QJsonValue price = row.value("preco");
          // The price is kept only when it is a JSON number.
          found =
              GiftLot{row.value("id").toString(),
                      price.isDouble() ? std::optional<double>(price.toDouble()) : std::nullopt};
        }
        giftLots_.insert(key, Fresh<std::optional<GiftLot>>{now + kFreshMs, found});
      }
    }
  }

  // The gift lots found for another category are named like the others.
  QStringList giftLotIds;
  // Scans every entry of giftLots_, including ones from earlier requests, and reads only lots not
  // yet known.
  for (auto it = giftLots_.cbegin(); it != giftLots_.cend(); ++it) {
    if (it->value && !lots_.lots.contains(it->value->id)) giftLotIds.append(it->value->id);
  }
  if (!giftLotIds.isEmpty()) {
    auto giftLotsRead = loadLots(std::move(giftLotIds));
    co_await std::move(giftLotsRead);
  }

  // Lots by ticket type, only when a category pair looks at lines that carry no lot.
  bool lotless = false;
  // True as soon as any line lacks a lot id.
  for (const auto &line : request.linhas) lotless = lotless || !line.loteId;
  if (categoryPair && lotless) {
    QStringList types;
    for (const auto &promotion : promotions) {
      if (promotion.tipoNome != u"CATEGORY_PAIR_DISCOUNT") continue;
      for (const auto &row : promotion.produtos) {
        // Ticket types come from the product scope of category-pair promotions, each once, and
        // skip types with a fresh typeLots_ entry.
        if (row.tipoIngressoId && !types.contains(*row.tipoIngressoId)) {
          const auto cached = typeLots_.constFind(*row.tipoIngressoId);
          if (cached == typeLots_.cend() || cached->until <= now) types.append(*row.tipoIngressoId);
        }
      }
    }
    if (!types.isEmpty()) {
      auto query = TableQuery::from(QStringLiteral("lotes_ingresso"));
      query.select(QStringLiteral("id,tipo_ingresso_id,preco,tipo_publico,nome"))
          .order(QStringLiteral("id"));
      auto read =
          backend_.client.rowsByIds(std::move(query), QStringLiteral("tipo_ingresso_id"), types);
      const auto rows = co_await std::move(read);
      // A failed read is flagged and caches nothing.
      lots_.lotsByTypeFailed = !rows.has_value();
      if (rows) {
        QHash<QString, QList<TypeLot>> byType;
        // Every asked type gets an entry first, so a type without lots is cached as an empty list.
        for (const auto &type : types) byType.insert(type, {});
        for (const auto &row : *rows) {
          const QJsonObject object = row.toObject();
          TypeLot lot;
          lot.id = object.value("id").toString();
          lot.tipoIngressoId = object.value("tipo_ingresso_id").toString();
          // Each optional field is set only when the column has the expected JSON type.
          if (object.value("preco").isDouble()) lot.preco = object.value("preco").toDouble();
          if (object.value("tipo_publico").isString())
            lot.tipoPublico = object.value("tipo_publico").toString();
          if (object.value("nome").isString()) lot.nome = object.value("nome").toString();
          byType[lot.tipoIngressoId].append(lot);
        }
        for (auto it = byType.cbegin(); it != byType.cend(); ++it) {
          typeLots_.insert(it.key(), Fresh<QList<TypeLot>>{now + kFreshMs, it.value()});
        }
      }
    }
  }
}

// An empty line list returns an empty result without any backend request.
QCoro::Task<std::optional<PromotionResult>> ActivePromotions::price(PromotionRequest request) {
  if (request.linhas.isEmpty()) co_return PromotionResult{};
  auto found = promotionsFor(request);
  const QList<Promotion> promotions = co_await std::move(found);
  auto lotsReady = prepareLots(request, promotions);
  co_await std::move(lotsReady);

  // The directory is a snapshot of the caches. Gift lots are copied without checking expiry, and
  // lotsByType is set only when some type was ever cached.
  LotDirectory directory;
  directory.lots = lots_.lots;
  directory.lotsFailed = lots_.lotsFailed;
  directory.lotsByTypeFailed = lots_.lotsByTypeFailed;
  for (auto it = giftLots_.cbegin(); it != giftLots_.cend(); ++it) {
    directory.giftLots.insert(it.key(), it->value);
  }
  if (!typeLots_.isEmpty()) {
    QHash<QString, QList<TypeLot>> byType;
    for (auto it = typeLots_.cbegin(); it != typeLots_.cend(); ++it) {
      byType.insert(it.key(), it->value);
    }
    directory.lotsByType = std::move(byType);
  }
  // Fixed-rate rules follow every lot of their lot's category.
  QList<Promotion> ready = promotions;
  for (auto &promotion : ready) {
    // Each fixed-rate rule takes the category of its own lot from the directory, using what
    // loadLots read above.
    for (auto &rule : promotion.tarifaFixa)
      rule.categoriaLoteId = directory.categoryOf(rule.loteId);
  }

  EngineInput input;
  input.linhas = request.linhas;
  input.adicionais = request.adicionais;
  input.promotions = std::move(ready);
  input.lots = &directory;
  // The engine's day and instant come from request.nowMs, not from clock_.
  input.today = QDateTime::fromMSecsSinceEpoch(request.nowMs).date();
  input.nowMs = request.nowMs;
  input.forcedPromotionId = request.forcedPromotionId;
  auto output = runPromotionEngine(input);
  // Each engine diagnostic is recorded as a "buy_n_get_m_sem_brinde_esperado" inconsistency on the
  // promotion, with limite_compra sent as null when absent.
  for (const auto &diagnostic : output.diagnostics) {
    backend::InconsistencyOptions options;
    options.entityId = diagnostic.promocaoId;
    options.tenantId = request.tenantId;
    options.module = QStringLiteral("pedidos");
    options.entityType = QStringLiteral("promocao");
    options.data =
        QJsonObject{{"promocao_nome", diagnostic.promocaoNome},
                    {"limite_compra", diagnostic.limiteCompra ? QJsonValue(*diagnostic.limiteCompra)
                                                              : QJsonValue(QJsonValue::Null)},
                    {"regras_afetadas", diagnostic.regrasAfetadas}};
    backend_.logger.captureInconsistency(QStringLiteral("buy_n_get_m_sem_brinde_esperado"),
                                         options);
  }
  co_return std::move(output.result);
}

}  // namespace velatto::sales
