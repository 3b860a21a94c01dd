/*
 * Turns a Document into PDF bytes with QPdfWriter and QPainter, and prepares the logos and QR
 * modules it prints. renderPdf writes into an in-memory buffer on A4 portrait paper with zero
 * margins, so the document's millimetre coordinates start at the paper's corner. It then visits
 * every shape of every page, in order, with the Painter visitor, which turns millimetres into
 * device units using the writer's resolution. The logo is decoded once per render and lent to the
 * visitor by reference. QR codes come from libqrencode at level H and are drawn as filled vector
 * rectangles.
 */
#include "app/sales/documents/pdf/pdf_renderer.h"

#include <qrencode.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cmath>
#include <memory>

namespace velatto::documents {

namespace {

// A logo narrower than this is enlarged by a whole factor so it prints crisp.
constexpr int kLogoMinimumWidth = 800;
// ...but never past this many pixels (a 1-pixel-wide banner must not become a giant).
constexpr qint64 kLogoMaximumPixels = 16'000'000;
// The quiet zone is two modules on each side, drawn inside the QrCode square.
constexpr int kQuietModules = 2;

QColor colorOf(const Rgb &rgb) {
  return QColor(rgb.r, rgb.g, rgb.b);
}

class Painter {
 public:
  // unit_ is device dots per millimetre, the resolution in dpi divided by 25.4; at 1200 dpi, 1 mm
  // is about 47.24 dots. The writer, the painter and the logo are held by reference, so a Painter
  // must not outlive them.
  Painter(QPdfWriter &writer, QPainter &painter, const QImage &logo)
      : writer_(writer), painter_(painter), logo_(logo), unit_(writer.resolution() / 25.4) {}

  void operator()(const Text &text) {
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::Helvetica);
    font.setPointSizeF(text.points);
    font.setBold(text.bold);
    painter_.setFont(font);
    painter_.setPen(colorOf(text.color));
    // The width is measured with the writer's metrics, so Center and Right alignment match the
    // PDF's resolution.
    const double width = QFontMetricsF(font, &writer_).horizontalAdvance(text.text);
    double x = mm(text.x);
    // For centred text 40 mm wide at x = 105 mm, drawing starts at 85 mm. For right-aligned text
    // it starts at 65 mm.
    if (text.align == Align::Center) x -= width / 2;
    if (text.align == Align::Right) x -= width;
    // drawText at a point places the text's baseline on that y, which matches Text::baseline.
    painter_.drawText(QPointF(x, mm(text.baseline)), text.text);
  }

  void operator()(const Line &line) {
    // FlatCap ends the stroke exactly at its endpoints instead of extending it by half its width.
    painter_.setPen(QPen(colorOf(line.color), mm(line.width), Qt::SolidLine, Qt::FlatCap));
    painter_.drawLine(QPointF(mm(line.x1), mm(line.y1)), QPointF(mm(line.x2), mm(line.y2)));
  }

  void operator()(const RoundedRect &box) {
    // Without an outline, the box is filled only, and the outline width is then unused.
    painter_.setPen(box.outline ? QPen(colorOf(*box.outline), mm(box.outlineWidth)) : Qt::NoPen);
    painter_.setBrush(box.fill ? QBrush(colorOf(*box.fill)) : Qt::NoBrush);
    painter_.drawRoundedRect(rect(box.x, box.y, box.width, box.height), mm(box.radius),
                             mm(box.radius));
    // The brush is cleared so a box's fill does not carry over to whatever is drawn next.
    painter_.setBrush(Qt::NoBrush);
  }

  void operator()(const Logo &logo) {
    // Logo shapes are skipped when the document has no logo or its PNG did not decode. The image
    // is stretched to the box, whose shape the layout derives from the logo's own ratio.
    if (logo_.isNull()) return;
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.drawImage(rect(logo.x, logo.y, logo.width, logo.height), logo_);
  }

  void operator()(const QrCode &code) {
    const auto modules = qrModules(code.text);
    if (modules.isEmpty()) return;  // printed without its image
    const auto count = modules.size();
    // For example, a 21-module symbol in a 26 mm square gives 25 modules across, 1.04 mm each. The
    // dark modules then start 2.08 mm in from the square's corner.
    const double module = mm(code.size) / double(count + 2 * kQuietModules);
    const QPointF origin(mm(code.x) + kQuietModules * module, mm(code.y) + kQuietModules * module);
    QPainterPath dark;
    for (qsizetype row = 0; row < count; ++row) {
      qsizetype column = 0;
      // Each run of adjacent dark modules in a row becomes one rectangle. A row 0111010 adds a
      // rectangle three modules wide at column 1 and one a single module wide at column 5.
      while (column < count) {
        if (!modules[row][column]) {
          ++column;
          continue;
        }
        const qsizetype start = column;
        while (column < count && modules[row][column]) ++column;
        dark.addRect(QRectF(origin.x() + double(start) * module, origin.y() + double(row) * module,
                            double(column - start) * module, module));
      }
    }
    // One path filled once with the non-zero rule: neighbouring modules share edges, so there are
    // no hairline seams. (Merging the outline with simplified() loses modules of some symbols.)
    dark.setFillRule(Qt::WindingFill);
    // The whole square, quiet zone included, is painted white first, so the code reads on whatever
    // lies beneath it.
    painter_.fillRect(rect(code.x, code.y, code.size, code.size), Qt::white);
    painter_.fillPath(dark, Qt::black);
  }

 private:
  [[nodiscard]] double mm(double value) const { return value * unit_; }
  [[nodiscard]] QRectF rect(double x, double y, double width, double height) const {
    return QRectF(mm(x), mm(y), mm(width), mm(height));
  }

  QPdfWriter &writer_;
  QPainter &painter_;
  const QImage &logo_;
  double unit_;
};

}  // namespace

// Version 0 lets libqrencode choose the smallest symbol that holds the UTF-8 bytes, encoded as
// 8-bit data. Empty text returns an empty list without encoding.
QList<QList<bool>> qrModules(const QString &text) {
  QList<QList<bool>> rows;
  const QByteArray bytes = text.toUtf8();
  if (bytes.isEmpty()) return rows;
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(bytes.size()),
                        reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                        QR_ECLEVEL_H),
      &QRcode_free);
  // A null code, for example when the data exceeds level H's capacity, yields the empty list.
  if (!code || code->width <= 0) return rows;
  const int width = code->width;
  rows.reserve(width);
  for (int y = 0; y < width; ++y) {
    QList<bool> row(width);
    // In libqrencode's output, bit 0 of each byte marks a dark module, and the other bits are
    // ignored.
    for (int x = 0; x < width; ++x) row[x] = (code->data[y * width + x] & 1) != 0;
    rows.append(std::move(row));
  }
  return rows;
}

std::optional<PreparedImage> PdfRenderer::prepareLogo(const QByteArray &data) {
  QImage image;
  if (!image.loadFromData(data) || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  // A 250-pixel-wide logo gets factor ceil(800/250) = 4 and becomes 1000 pixels wide. A 1×1000
  // banner would get factor 800, but the loop below lowers it to 126, the largest with 1000·f²
  // within 16,000,000 pixels.
  int factor = image.width() < kLogoMinimumWidth
                   ? int(std::ceil(double(kLogoMinimumWidth) / double(image.width())))
                   : 1;
  while (factor > 1 &&
         qint64(image.width()) * factor * qint64(image.height()) * factor > kLogoMaximumPixels)
    --factor;
  // Both sides grow by the same whole factor, so the aspect ratio is kept even with
  // IgnoreAspectRatio.
  const QImage scaled = factor == 1 ? image
                                    : image.scaled(image.width() * factor, image.height() * factor,
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The image is always re-encoded as PNG. The returned size is the scaled one, which layouts use
  // for the logo's ratio.
  if (!scaled.save(&buffer, "PNG")) return std::nullopt;
  return PreparedImage{png, scaled.width(), scaled.height()};
}

std::expected<QByteArray, QString> PdfRenderer::renderPdf(const Document &document) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly))
    return std::unexpected(QStringLiteral("Memória insuficiente para o PDF"));
  QImage logo;
  // A PNG that fails to decode leaves `logo` null, and every Logo shape is then skipped.
  if (document.logo) logo.loadFromData(document.logo->png, "PNG");
  {
    // The writer lives in its own block, so it is destroyed before the buffer's bytes are checked
    // and returned.
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    // Zero margins put the painter's origin at the paper's top-left corner, as Document's
    // coordinates assume.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Velatto"));
    QPainter painter;
    if (!painter.begin(&writer)) return std::unexpected(QStringLiteral("Falha ao iniciar o PDF"));
    painter.setRenderHint(QPainter::Antialiasing, true);
    Painter draw(writer, painter, logo);
    for (qsizetype index = 0; index < document.pages.size(); ++index) {
      // The first page exists once painting begins, so only later pages need newPage. On failure
      // the painter is ended before returning, while the writer still exists.
      if (index > 0 && !writer.newPage()) {
        painter.end();
        return std::unexpected(QStringLiteral("Falha ao criar a página %1").arg(index + 1));
      }
      // std::visit calls the Painter overload for each shape's type. Shapes are drawn in list
      // order, so later ones cover earlier ones.
      for (const auto &shape : document.pages.at(index).shapes) std::visit(draw, shape);
    }
    if (!painter.end()) return std::unexpected(QStringLiteral("Falha ao concluir o PDF"));
  }
  // A render that produced no bytes counts as a failure rather than an empty file.
  if (bytes.isEmpty()) return std::unexpected(QStringLiteral("PDF vazio"));
  return bytes;
}

}  // namespace velatto::documents
