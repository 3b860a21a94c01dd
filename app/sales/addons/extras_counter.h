#pragma once

#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/addons/addon_catalogue.h"
#include "app/sales/addons/combo_catalogue.h"
#include "app/sales/draft/combo_addition.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <expected>
#include <memory>

namespace velatto::sales {

class SaleScreen;

// Why a combo or add-on action was refused.
enum class ExtrasError {
  StaleList,  // the page acted on another day's or group's list
  NotFound,   // no such combo, add-on, category or list
  NotAllowed  // the card offers no such action (sold out, mandatory, at its limit)
};
[[nodiscard]] QString extrasErrorText(ExtrasError error);

// The combo picker and the add-on pickers of the sales screen. It keeps the combo list and the
// add-on lists in step with the screen (its day, its ticket groups, its tenant), prices every
// choice from what it loaded, and keeps the chosen add-ons sound as the cart changes: per-ticket
// quantities follow their group's tickets (clamped to the new maximum; mandatory ones follow the
// tickets), add-ons no longer offered leave, and mandatory add-ons join a group 100 ms after its
// list loads.
class ExtrasCounter : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    FluctuationPrices &prices;  // the ticket catalogue's
  };

  static constexpr std::chrono::milliseconds kMandatoryDelay{100};
  // The list name of the stand-alone add-ons in commands and snapshots.
  static inline const QString kStandaloneList = QStringLiteral("avulsos");

  ExtrasCounter(Services services, SaleScreen &screen, QObject *parent = nullptr);
  ~ExtrasCounter() override;

  void setTenant(const QString &tenantId);
  // The tenant's names for add-ons ("Adicional", "Adicionais" when empty).
  void setLabels(const QString &singular, const QString &plural);

  // ---- combos
  // Steps the number of combos the card would add, within 1 and the combo's maximum.
  std::expected<void, ExtrasError> stepCombo(const QString &comboId, int step);
  // Adds the card's number of combos of `day` (the selected day); the number returns to 1.
  std::expected<ComboAdditionResult, ExtrasError> addCombo(const QString &day,
                                                           const QString &comboId);

  // ---- add-ons; `list` is a ticket group key or "avulsos"
  std::expected<void, ExtrasError> toggleAddon(const QString &list, const QString &addonId);
  std::expected<void, ExtrasError> stepAddon(const QString &list, const QString &addonId, int step,
                                             const std::optional<QString> &category);

  [[nodiscard]] ComboCatalogue &combos() { return *combos_; }
  [[nodiscard]] AddonCatalogue &addons() { return *addons_; }

  // The `addons` event the page renders (addons_commands.cpp names the commands).
  [[nodiscard]] QJsonObject snapshot() const;

 signals:
  void changed();

 private:
  struct ListContext;
  [[nodiscard]] std::expected<ListContext, ExtrasError> listContext(const QString &list) const;
  std::expected<void, ExtrasError> setQuantity(const ListContext &context, const Addon &addon,
                                               int quantity,
                                               const std::optional<QString> &category);
  void apply(const ListContext &context, const QList<AddonSelection> &selections);
  void reportPriceError(const Addon &addon, const std::optional<QString> &category, int quantity,
                        const std::optional<QString> &day, const QString &error);
  // Brings the catalogues in step with the screen and the chosen add-ons with the lists.
  void settle();
  bool normalizeOnce();
  void addMandatory(const QString &groupKey);

  Services services_;
  SaleScreen &screen_;
  ComboCatalogue *combos_;
  AddonCatalogue *addons_;
  QString tenantId_;
  QString singular_ = QStringLiteral("Adicional");
  QString plural_ = QStringLiteral("Adicionais");
  QHash<QString, int> comboNumbers_;  // the number each combo card would add
  QHash<QString, std::shared_ptr<platform::Timer>> mandatoryTimers_;
  bool settling_ = false;
  bool settleAgain_ = false;
};

}  // namespace velatto::sales
