/*
 * Loads the permission vocabulary from a bundled JSON resource once into a process-wide read-only
 * instance, and turns permission keys into the names the restricted page shows. A name comes first
 * from a fixed table, then from the catalogue entry's label, else the raw key is shown.
 */
#include "app/session/permission_catalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velatto::session {

namespace {

// Names the restricted page gives to the panel's best-known keys.
const QHash<QString, QString> &fixedNames() {
  // Consulted before the catalogue, so these names win even when the catalogue labels the same key
  // differently.
  static const QHash<QString, QString> names = {
      {QStringLiteral("dashboard.view"), QStringLiteral("Dashboard")},
      {QStringLiteral("venda.access"), QStringLiteral("Vendas")},
      {QStringLiteral("venda.create"), QStringLiteral("Criar venda")},
      {QStringLiteral("venda.cobrar_imediato"), QStringLiteral("Cobrança imediata (balcão)")},
      {QStringLiteral("venda.gerar_link"), QStringLiteral("Gerar link de pagamento")},
      {QStringLiteral("venda.cortesia"), QStringLiteral("Emitir cortesia")},
      {QStringLiteral("venda.aplicar_desconto"), QStringLiteral("Aplicar desconto")},
      {QStringLiteral("venda.ver_links"), QStringLiteral("Dashboard de links")},
      {QStringLiteral("ingressos.view"), QStringLiteral("Ingressos")},
      {QStringLiteral("combos.view"), QStringLiteral("Combos")},
      {QStringLiteral("promocoes.view"), QStringLiteral("Promoções")},
      {QStringLiteral("cupons.view"), QStringLiteral("Cupons")},
      {QStringLiteral("adicionais.view"), QStringLiteral("Adicionais")},
      {QStringLiteral("pedidos.view"), QStringLiteral("Pedidos")},
      {QStringLiteral("clientes.view"), QStringLiteral("Clientes")},
      {QStringLiteral("checkin.view"), QStringLiteral("Check-in")},
      {QStringLiteral("notas_fiscais.view"), QStringLiteral("Notas Fiscais")},
      {QStringLiteral("relatorios.view"), QStringLiteral("Relatórios")},
      {QStringLiteral("links.view"), QStringLiteral("Links")},
      {QStringLiteral("afiliados.view"), QStringLiteral("Afiliados")},
      {QStringLiteral("afiliados.create"), QStringLiteral("Criar Afiliados")},
      {QStringLiteral("afiliados.edit"), QStringLiteral("Editar Afiliados")},
      {QStringLiteral("afiliados.delete"), QStringLiteral("Remover Afiliados")},
      {QStringLiteral("afiliados.view_details"), QStringLiteral("Detalhes de Afiliados")},
      {QStringLiteral("afiliados.manage_saques"), QStringLiteral("Saques de Afiliados")},
      {QStringLiteral("gestores.view"), QStringLiteral("Gestores de Afiliado")},
      {QStringLiteral("gestores.create"), QStringLiteral("Criar Gestores")},
      {QStringLiteral("gestores.edit"), QStringLiteral("Editar Gestores")},
      {QStringLiteral("gestores.delete"), QStringLiteral("Remover Gestores")},
      {QStringLiteral("gestores.view_details"), QStringLiteral("Detalhes de Gestores")},
      {QStringLiteral("gestores.manage_saques"), QStringLiteral("Saques de Gestores")},
      {QStringLiteral("usuarios.view"), QStringLiteral("Usuários")},
      {QStringLiteral("api.view"), QStringLiteral("API")},
      {QStringLiteral("configuracoes.view"), QStringLiteral("Configurações")},
      {QStringLiteral("auditoria.view"), QStringLiteral("Auditoria")},
  };
  return names;
}

}  // namespace

PermissionCatalogue::PermissionCatalogue() {
  QFile file(QStringLiteral(":/velatto/session/permission_catalogue.json"));
  // If the resource cannot be opened the catalogue stays empty, and every name falls back to the
  // fixed table or the key itself.
  if (!file.open(QIODevice::ReadOnly)) return;
  // Malformed JSON yields an empty object, which also leaves the catalogue empty.
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  for (const auto &category : root.value(QLatin1String("categorias")).toArray()) {
    // A category that is not a string is kept as an empty string.
    categories_ << category.toString();
  }
  for (const auto &value : root.value(QLatin1String("entradas")).toArray()) {
    const QJsonObject json = value.toObject();
    PermissionEntry entry{json.value(QLatin1String("chave")).toString(),
                          json.value(QLatin1String("nome")).toString(),
                          json.value(QLatin1String("descricao")).toString(),
                          json.value(QLatin1String("categoria")).toString(),
                          json.value(QLatin1String("risco")).toString(),
                          {}};
    // canais is filled after construction because the initialiser leaves it empty.
    for (const auto &channel : json.value(QLatin1String("canais")).toArray())
      entry.canais << channel.toString();
    // A repeated chave replaces the earlier entry.
    entries_.insert(entry.chave, entry);
  }
}

const PermissionCatalogue &PermissionCatalogue::instance() {
  // Built on the first call and never changed afterwards, since every public member is const, so
  // pointers returned by find stay valid.
  static const PermissionCatalogue catalogue;
  return catalogue;
}

const PermissionEntry *PermissionCatalogue::find(const QString &key) const {
  const auto it = entries_.constFind(key);
  return it == entries_.constEnd() ? nullptr : &*it;
}

QString PermissionCatalogue::nameOf(const QString &key) const {
  if (key == QLatin1String("__painel_route_unmapped__")) return QStringLiteral("esta página");
  if (const auto it = fixedNames().constFind(key); it != fixedNames().constEnd()) return *it;
  // An entry with an empty label falls through to the raw key.
  if (const PermissionEntry *entry = find(key); entry && !entry->nome.isEmpty()) {
    // Advanced entries get their category in front unless the two are equal: categoria "A" with
    // nome "B" reads "A · B".
    if (entry->advanced() && entry->categoria != entry->nome) {
      return entry->categoria + QStringLiteral(" · ") + entry->nome;
    }
    return entry->nome;
  }
  return key;
}

QString PermissionCatalogue::namesOf(const QStringList &keys) const {
  if (keys.isEmpty()) return QStringLiteral("este recurso");
  QStringList names;
  for (const auto &key : keys) names << nameOf(key);
  // Names are joined in the order given, duplicates included.
  return names.join(QStringLiteral(", "));
}

}  // namespace velatto::session
