#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velatto::session {

struct TenantSummary {
  QString id;
  QString nome;
  QString slug;
  bool bloqueado = false;
};

// A row of `admin_profiles` with its tenant, as the program uses it.
struct StaffProfile {
  static inline const QString kMaster = QStringLiteral("admin_master");
  static inline const QString kTenant = QStringLiteral("admin_tenant");

  QString id;
  QString userId;
  QString email;
  QString nome;
  QString telefone;
  QString avatarUrl;
  QString role;
  std::optional<QString> tenantId;
  std::optional<QString> grupoId;
  bool ativo = true;
  QString ultimoLogin;
  QString createdAt;
  QString crmUserId;
  std::optional<TenantSummary> tenant;

  [[nodiscard]] bool isMaster() const { return role == kMaster; }
  [[nodiscard]] bool tenantSuspended() const { return tenant && tenant->bloqueado; }
};

// The profile a row stands for: none when the row is inactive, or when its tenant is suspended
// (unless the member is a master member or `acceptSuspended` is set).
std::optional<StaffProfile> profileFromRow(const QJsonObject &row, bool acceptSuspended);

// The select list of a profile read, with the tenant embedded.
QString profileSelectList();

}  // namespace velatto::session
