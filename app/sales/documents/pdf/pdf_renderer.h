#pragma once

#include "app/sales/documents/document.h"

namespace velatto::documents {

// Documents as PDF (QPdfWriter: A4, compressed streams, embedded Helvetica-metric fonts) with QR
// codes drawn as vector modules, so they stay sharp at any zoom and on any printer.
class PdfRenderer final : public DocumentRenderer {
 public:
  [[nodiscard]] std::optional<PreparedImage> prepareLogo(const QByteArray &data) override;
  [[nodiscard]] std::expected<QByteArray, QString> renderPdf(const Document &document) override;
};

// The dark modules of `text` as a QR code of error correction level H, row by row (true = dark),
// without the quiet zone; empty when it cannot be encoded.
[[nodiscard]] QList<QList<bool>> qrModules(const QString &text);

}  // namespace velatto::documents
