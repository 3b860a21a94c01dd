#pragma once

#include "app/sales/checkout/post_sale.h"
#include "app/sales/documents/document.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The ticket voucher of an order: which persons it admits, how its pages are laid out (one card
// and one QR code per admitted person, the order's own code, the buyer and the instructions) and
// the name of its file.
namespace velatto::sales {

struct VoucherRequest {
  QString numeroPedido;
  QString clienteNome;
  QString clienteEmail;
  std::optional<QString> clienteCpf;
  // The order's day: the first item's `data_uso`, today when that is empty. Names the file.
  QString dataIngresso;
  QList<VoucherItem> itens;
};

// The request of a finished order; `today` is the workstation's local day.
[[nodiscard]] VoucherRequest voucherRequestFrom(const PostSaleResult &result, const QDate &today);

struct PrintedPerson {
  VoucherPerson person;
  QString ingresso;  // the lot's name, else the ticket's
  QString dia;       // the item's visit day as printed
};

// Everything the voucher admits: every person of every item that has a code, in item and
// admission order, whatever their day.
struct VoucherContents {
  QList<PrintedPerson> pessoas;
  QString dataVisita;       // the one visit day, or "Várias datas" when the persons differ
  bool variosDias = false;  // each card then names its own day
  QStringList observacoes;  // the instruction lines, each once, or the default ones
  [[nodiscard]] bool orderCode() const { return pessoas.size() >= 2; }
};

// Nothing when no person has a code.
[[nodiscard]] std::optional<VoucherContents> voucherContents(const VoucherRequest &request);

// A calendar day as the voucher prints it: dd/MM/yyyy, "A agendar (retorno)" when the text does
// not start with a yyyy-MM-dd date.
[[nodiscard]] QString voucherDay(const QString &text);

// An 11-digit CPF as 123.***.***-09 (other values unchanged).
[[nodiscard]] QString maskedCpf(const QString &cpf);

struct VoucherBranding {
  QString company;  // "Velatto" when the tenant names none
  std::optional<documents::PreparedImage> logo;
};

// The pages, measured in millimetres on A4; `generatedAt` is local time, printed in each footer.
[[nodiscard]] documents::Document layoutVoucher(const VoucherRequest &request,
                                                const VoucherContents &contents,
                                                const VoucherBranding &branding,
                                                const QDateTime &generatedAt);

// "Voucher_{numero}_{dataIngresso}.pdf" ("Voucher_{numero}.pdf" without a day), each part made
// safe as a file name on every system.
[[nodiscard]] QString voucherFileName(const QString &numeroPedido, const QString &dataIngresso);

}  // namespace velatto::sales
