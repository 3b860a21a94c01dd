/*
 * Checks a parsed select tree against the schema cache and builds the ResolvedScope tree that the
 * SQL emitter walks. Resolver recurses depth first. It numbers every scope and embed with counters
 * kept across the whole walk, and it picks exactly one foreign key for each embed. attachScoped
 * then hangs each filter, order and paging entry on the scope its embed path names. The result
 * holds pointers into the QueryRequest, the TableInfo and its select items, so these must outlive
 * it.
 */
#include "gateway/rest/select_resolver.h"

#include <QSet>

namespace velatto::backend {

namespace {

// parentColumns lie in the parent table and childColumns in the embedded one, paired by position.
// toMany is set when the embedded table references the parent.
struct Relationship {
  QString target;
  bool toMany = false;
  QStringList parentColumns;
  QStringList childColumns;
  QString keyName;
};

class Resolver {
 public:
  explicit Resolver(const SchemaCache &schema) : schema_(schema) {}

  std::expected<ResolvedScope, RestError> resolve(const TableInfo &table,
                                                  const std::vector<SelectItem> &items) {
    ResolvedScope scope;
    scope.table = &table;
    // The counters live on the Resolver, so aliases are unique across the tree. The root gets t0
    // before its children are resolved, while an embed's lateral alias is taken after its child.
    // For example, root → a → b gives a t1, b t2, b's lateral e0 and a's lateral e1.
    scope.alias = QStringLiteral("t%1").arg(scopes_++);
    scope.items = &items;
    QSet<QString> outputNames;
    for (const SelectItem &item : items) {
      // Only plain columns are checked here. A star needs no check, and embed names are checked
      // through relate().
      if (item.kind == SelectItem::Kind::Column && !table.column(item.name)) {
        return std::unexpected(unknownColumn(table.name, item.name));
      }
      if (item.kind != SelectItem::Kind::Embed) continue;
      auto relation = relate(table, item);
      if (!relation) return std::unexpected(relation.error());
      const TableInfo *target = schema_.table(relation->target);
      if (!target) return std::unexpected(unknownTable(relation->target));
      auto child = resolve(*target, item.children);
      if (!child) return std::unexpected(child.error());
      // Only embeds are compared with each other. A plain column with the same output name is not
      // caught here.
      if (outputNames.contains(item.outputName())) {
        return std::unexpected(RestError::badRequest(
            QStringLiteral("\"%1\" is embedded twice; give one of them an alias")
                .arg(item.outputName())));
      }
      outputNames.insert(item.outputName());
      ResolvedEmbed embed;
      embed.item = &item;
      embed.scope = std::move(*child);
      embed.toMany = relation->toMany;
      embed.parentColumns = relation->parentColumns;
      embed.childColumns = relation->childColumns;
      embed.lateralAlias = QStringLiteral("e%1").arg(embeds_++);
      scope.embeds.push_back(std::move(embed));
    }
    return scope;
  }

 private:
  // Finds the one foreign key that links `parent` to the embed: named by the target table, by a
  // foreign-key column of the parent, or by the constraint; `hint` narrows to a constraint or
  // column name.
  std::expected<Relationship, RestError> relate(const TableInfo &parent,
                                                const SelectItem &item) const {
    // There are two passes. The first looks for a key from the parent whose only column, or whose
    // constraint name, equals the embed name, and embeds the referenced table to-one. Only if none
    // is found does the second take keys between the parent and a table of that name, in either
    // direction. A key from a table to itself matches both branches and adds two candidates.
    QList<Relationship> candidates;
    // An empty hint accepts every key. Otherwise the hint must be the constraint name or a column
    // on either side of the key.
    const auto hintMatches = [&](const ForeignKey &key) {
      return item.hint.isEmpty() || key.name == item.hint || key.columns.contains(item.hint) ||
             key.referencedColumns.contains(item.hint);
    };
    for (const ForeignKey *key : schema_.keysFrom(parent.name)) {
      if ((key->columns == QStringList{item.name} || key->name == item.name) && hintMatches(*key)) {
        candidates.append(
            {key->referencedTable, false, key->columns, key->referencedColumns, key->name});
      }
    }
    if (candidates.isEmpty()) {
      for (const ForeignKey *key : schema_.keysBetween(parent.name, item.name)) {
        if (!hintMatches(*key)) continue;
        if (key->table == parent.name && key->referencedTable == item.name) {
          candidates.append({item.name, false, key->columns, key->referencedColumns, key->name});
        }
        if (key->table == item.name && key->referencedTable == parent.name) {
          candidates.append({item.name, true, key->referencedColumns, key->columns, key->name});
        }
      }
    }
    if (candidates.isEmpty()) {
      return std::unexpected(RestError{
          400, "PGRST200",
          QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
              .arg(parent.name, item.name),
          QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the "
                         "schema 'public', but no matches were found.")
              .arg(parent.name, item.name),
          std::nullopt});
    }
    // Several matches answer 300 with hints of the form "embed!constraint", one for each
    // candidate.
    if (candidates.size() > 1) {
      QStringList names;
      for (const Relationship &candidate : candidates)
        names.append(item.name + QLatin1Char('!') + candidate.keyName);
      return std::unexpected(RestError{
          300, "PGRST201",
          QStringLiteral(
              "Could not embed because more than one relationship was found for '%1' and '%2'")
              .arg(parent.name, item.name),
          std::nullopt,
          QStringLiteral("Try changing '%1' to one of the following: %2. Find the desired "
                         "relationship in the 'details' key.")
              .arg(item.name, names.join(QStringLiteral(", ")))});
    }
    return candidates.first();
  }

  const SchemaCache &schema_;
  int scopes_ = 0;
  int embeds_ = 0;
};

// An empty path yields the root. Each step matches an embed by its output name, and a name not
// found in the current scope yields null.
ResolvedScope *findScope(ResolvedScope &root, const QStringList &path) {
  ResolvedScope *scope = &root;
  for (const QString &name : path) {
    ResolvedScope *next = nullptr;
    for (ResolvedEmbed &embed : scope->embeds) {
      if (embed.item->outputName() == name) next = &embed.scope;
    }
    if (!next) return nullptr;
    scope = next;
  }
  return scope;
}

// Attaches the query's filters, order and paging to the scopes they name.
std::optional<RestError> attachScoped(ResolvedScope &root, const QueryRequest &query) {
  const auto notEmbedded = [](const QStringList &path) {
    return RestError{400, "PGRST108",
                     QStringLiteral("'%1' is not an embedded resource in this request")
                         .arg(path.join(QLatin1Char('.'))),
                     std::nullopt,
                     QStringLiteral("Verify that '%1' is included in the 'select' query parameter.")
                         .arg(path.last())};
  };
  // Filters are stored as pointers into the query, not copied.
  for (const ScopedFilter &filter : query.filters) {
    ResolvedScope *scope = findScope(root, filter.path);
    if (!scope) return notEmbedded(filter.path);
    scope->filters.push_back(&filter.expression);
  }
  for (const ScopedOrder &order : query.orders) {
    ResolvedScope *scope = findScope(root, order.path);
    if (!scope) return notEmbedded(order.path);
    // Several order parameters for the same scope are appended in the order given.
    scope->order += order.terms;
  }
  for (const ScopedPaging &paging : query.paging) {
    ResolvedScope *scope = findScope(root, paging.path);
    if (!scope) return notEmbedded(paging.path);
    // A later paging entry for the same scope overrides only the fields it sets. For example,
    // limit=5 then offset=10 keeps both.
    if (paging.limit) scope->limit = paging.limit;
    if (paging.offset) scope->offset = paging.offset;
  }
  return std::nullopt;
}

}  // namespace

RestError unknownTable(const QString &table) {
  return RestError{
      404, "PGRST205",
      QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table),
      std::nullopt, std::nullopt};
}

RestError unknownColumn(const QString &table, const QString &column) {
  // The code is the SQLSTATE for an undefined column, answered as 400.
  return RestError{400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table, column),
                   std::nullopt, std::nullopt};
}

std::expected<ResolvedScope, RestError> resolveSelect(const SchemaCache &schema,
                                                      const TableInfo &table,
                                                      const QueryRequest &query) {
  Resolver resolver(schema);
  auto root = resolver.resolve(table, query.select);
  // Scoped parameters are attached only after the whole tree is resolved, so their paths can name
  // embeds at any depth.
  if (!root) return root;
  if (auto error = attachScoped(*root, query)) return std::unexpected(*error);
  return root;
}

}  // namespace velatto::backend
