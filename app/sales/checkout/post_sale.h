#pragma once

#include "app/platform/clock.h"
#include "app/platform/download_folder.h"
#include "app/platform/notifier.h"
#include "app/sales/access/sales_backend.h"
#include "app/sales/documents/document.h"
#include "app/session/permission_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// What the operator sees once a sale is finished: the order's header and data, the payment or
// quote link, the people's QR codes, "Baixar Comprovante" and the check-in of everyone at once.
namespace velatto::sales {

class VoucherPrinter;

struct VoucherPerson {
  QString nome;
  std::optional<QString> cpf;
  std::optional<QString> dataNascimento;  // yyyy-MM-dd
  QString qrCode;                         // empty until the order is paid
  bool operator==(const VoucherPerson &) const = default;
};

struct VoucherItem {
  QString itemId;  // the order's item row
  QString nomeIngresso;
  QString loteNome;
  QString dataUso;         // yyyy-MM-dd
  QStringList instrucoes;  // the ticket type's instruction lines
  QList<VoucherPerson> pessoas;
  bool operator==(const VoucherItem &) const = default;
};

// The outcome of a finalization, as the view shows it. `modo` is "imediato", "cortesia", "link"
// or "cotacao"; `formaPagamento` a payment form, "link_pagamento" or "cotacao".
struct PostSaleResult {
  QString pedidoId;
  QString numeroPedido;
  QString modo;
  double valorTotal = 0;
  QString clienteEmail;
  QString clienteNome;
  QString formaPagamento;
  QString operadorNome;
  QList<VoucherItem> itens;
  std::optional<QString> checkoutUrl;
  std::optional<QString> expiraEm;
  bool checkinFeito = false;
  bool lodging = false;
  bool operator==(const PostSaleResult &) const = default;
};

[[nodiscard]] QJsonObject postSaleToJson(const PostSaleResult &result);
// Anything that is not a result (no order id, no mode) gives an error naming what is missing.
[[nodiscard]] std::expected<PostSaleResult, QString> postSaleFromJson(const QJsonObject &json);

// The label of a payment form on this view ("PIX", "Cotação (a definir)", "—" for none).
[[nodiscard]] QString paymentLabel(const QString &form);

// The view over one result, from the finalization until "Nova venda". It builds the `postSale`
// snapshot (JSON null while hidden) and runs the voucher and the check-in of everyone.
class PostSaleView : public QObject {
  Q_OBJECT

 public:
  struct Services {
    SalesBackend backend;
    platform::Clock &clock;
    platform::Notifier &notifier;
    // Render and keep the voucher; without them "Baixar Comprovante" reports the failure.
    documents::DocumentRenderer *renderer = nullptr;
    platform::FileDownloads *downloads = nullptr;
  };

  explicit PostSaleView(Services services, QObject *parent = nullptr);
  ~PostSaleView() override;

  void show(PostSaleResult result);
  void hide();
  [[nodiscard]] bool visible() const { return result_.has_value(); }
  [[nodiscard]] const std::optional<PostSaleResult> &result() const { return result_; }

  void setPermissions(session::PermissionState permissions);
  void setTenant(QString tenantId);
  // The tenant's company name and logo address, printed on the voucher.
  void setBranding(const QString &company, const QString &logoUrl);

  [[nodiscard]] QJsonValue snapshot() const;

  // The codes exist once the order is paid or free: counter sales and totals of zero.
  [[nodiscard]] bool codesExist() const;
  // "Check-in de todos": codes exist, every item is for today, someone to admit, the operator
  // holds the check-in permission and it was not made yet.
  [[nodiscard]] bool checkinOffered() const;
  [[nodiscard]] bool checkinDialogOpen() const { return dialogOpen_; }
  [[nodiscard]] bool checkinRunning() const { return running_; }

  // Opens the confirmation; false when the check-in is not offered.
  bool askCheckin();
  // Closes it; false when it was not open or the check-in is running.
  bool cancelCheckin();
  // Runs the check-in of every code. The permission and the offer are checked again here.
  QCoro::Task<> confirmCheckin();

  // "Baixar Comprovante": the voucher of every admitted person, saved as a download. Ignored
  // while one is being made.
  QCoro::Task<> voucher();
  [[nodiscard]] bool voucherRunning() const;
  // "Nova venda": the view closes and the counter starts a new sale.
  void newSale();

 signals:
  void changed();
  void newSaleRequested();

 private:
  void commit();
  [[nodiscard]] int participantCount() const;
  [[nodiscard]] QStringList codes() const;

  Services services_;
  VoucherPrinter *printer_;
  std::optional<PostSaleResult> result_;
  session::PermissionState permissions_;
  QString tenantId_;
  bool dialogOpen_ = false;
  bool running_ = false;
  quint64 generation_ = 0;  // a check-in answer for an earlier result is dropped
};

}  // namespace velatto::sales
