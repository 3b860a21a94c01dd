#pragma once

#include "app/lodging/camping_catalogue.h"
#include "app/lodging/lodging_catalogue.h"
#include "app/platform/clock.h"
#include "app/platform/notifier.h"
#include "app/sales/screen/sale_screen.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>

#include <expected>
#include <functional>

namespace velatto::lodging {

// Why a stay form refused an edit the page asked for (the operator's own refusals are toasts).
enum class FormError {
  NotFound,     // no such type, area, line or open panel
  Locked,       // the stay is shared by the lines in the cart
  WrongMode,    // the sale is not in this form's modality
  Unavailable,  // the action is not offered now (a camping order already holds its line)
  Busy,         // a finalization is running
};
[[nodiscard]] QString formErrorText(FormError error);

// The main guest's fields as typed, keyed by the reservation's own names.
inline const QStringList kGuestFields{QStringLiteral("nome"),
                                      QStringLiteral("cpf"),
                                      QStringLiteral("email"),
                                      QStringLiteral("telefone"),
                                      QStringLiteral("data_nascimento"),
                                      QStringLiteral("cep"),
                                      QStringLiteral("rua"),
                                      QStringLiteral("numero"),
                                      QStringLiteral("complemento"),
                                      QStringLiteral("bairro"),
                                      QStringLiteral("cidade"),
                                      QStringLiteral("estado")};

// Occupancy as the page may send it: limits are applied by the form that takes it.
struct TypedOccupancy {
  int adultos = 0;
  int criancas = 0;
  QList<int> idades;
};

// The room and camping stay forms of the sales screen: the stay shared by the order, the search
// occupancy, the listed types or areas with their prices, the one open room panel with its guest,
// and the reservation lines they put into the sale draft. Every price and every check comes from
// the catalogues; the page sends ids, typed text and choices.
class StayForms : public QObject {
  Q_OBJECT

 public:
  struct Services {
    LodgingCatalogue &rooms;
    CampingCatalogue &camping;
    sales::SaleScreen &screen;
    platform::Clock &clock;
    platform::Notifier &notifier;
    // Random numbers for line ids (the global generator when empty).
    std::function<quint32()> random = {};
  };
  using Result = std::expected<void, FormError>;

  static inline const QString kRoomLockNote = QStringLiteral(
      "O período é compartilhado por todas as reservas do pedido. Para alterar, remova as "
      "reservas adicionadas.");
  static inline const QString kCampingLockNote =
      QStringLiteral("Remova as reservas do carrinho para alterar o período.");

  explicit StayForms(Services services, QObject *parent = nullptr);

  // ---- both forms
  // Check-in and check-out (days or none); refused while the cart holds reservation lines.
  Result setStay(const std::optional<QString> &checkin, const std::optional<QString> &checkout);
  Result removeItem(const QString &itemId);

  // ---- room form
  // The search occupancy: at least 1 adult, one age (0 to 17) per child, new ages at 0.
  Result setSearchOccupancy(const TypedOccupancy &occupancy);
  Result choosePlan(const QString &typeId, const QString &planId);
  // "Adicionar" opens the panel of the type (closing any other); on the open type, "Fechar".
  Result toggleRoom(const QString &typeId);
  void closeRoom();
  Result setRoomOccupancy(const TypedOccupancy &occupancy);
  // Typed guest fields (a subset of kGuestFields).
  Result setGuest(const QMap<QString, QString> &fields);
  Result setObservations(const QString &text);
  // "Confirmar reserva": every check in order, the first failure as an error toast; true when
  // the line was added.
  bool confirmRoom();

  // ---- camping form
  Result setCampingOccupancy(const TypedOccupancy &occupancy);
  // "Adicionar" of an area: its checks in order (error toasts); true when the line was added.
  std::expected<bool, FormError> addCamping(const QString &areaId);

  // ---- reading
  [[nodiscard]] QJsonObject snapshot() const;
  [[nodiscard]] const Occupancy &searchOccupancy() const { return search_; }
  [[nodiscard]] const Occupancy &campingOccupancy() const { return campingSearch_; }
  [[nodiscard]] std::optional<QString> openRoom() const;

 signals:
  void changed();

 private:
  struct Panel {
    QString typeId;
    Occupancy occupancy;
    QMap<QString, QString> hospede;
    QString observacoes;
  };

  void follow();
  [[nodiscard]] bool roomMode() const;
  [[nodiscard]] bool campingMode() const;
  [[nodiscard]] Stay stay() const;
  [[nodiscard]] const QList<sales::LodgingItem> &items() const;
  [[nodiscard]] const RatePlan *planFor(const QString &typeId) const;
  [[nodiscard]] QString newRoomId() const;
  [[nodiscard]] QString newCampingId() const;
  [[nodiscard]] quint32 random() const;
  void refuse(const QString &text);

  [[nodiscard]] QJsonObject stayJson() const;
  [[nodiscard]] QJsonObject roomsJson() const;
  [[nodiscard]] QJsonObject panelJson() const;
  [[nodiscard]] QJsonObject campingJson() const;
  [[nodiscard]] QJsonObject cartJson() const;

  Services services_;
  Occupancy search_{2, 0, {}};
  Occupancy campingSearch_{2, 0, {}};
  QHash<QString, QString> chosenPlans_;
  std::optional<Panel> panel_;
  QString mode_;  // the modality the forms were last shown for
  QString roomsTenant_;
  QString campingTenant_;
};

// Occupancy limits of the forms: the search keeps at least one adult; ages are 0 to 17, one per
// child, kept in order, new ones at 0.
[[nodiscard]] Occupancy occupancyOf(const TypedOccupancy &typed, int minAdults);

// The main guest of a room, prefilled from the sale's customer record.
[[nodiscard]] QMap<QString, QString> guestFromCustomer(const QJsonObject &customer);
// The guest as a reservation keeps it: each field trimmed, empty as null, CPF digits only.
[[nodiscard]] QJsonObject guestJson(const QMap<QString, QString> &fields);

}  // namespace velatto::lodging
