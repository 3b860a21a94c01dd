#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>
#include <variant>

// A printable document as plain data: A4 portrait pages of shapes placed in millimetres from the
// top-left corner. The core lays a document out; a renderer (the documents library, which has
// the painting toolkit) turns it into PDF bytes.
namespace velatto::documents {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb &) const = default;
};

enum class Align { Left, Center, Right };

// One line of Helvetica text; `x` is the left edge, the centre or the right edge by `align`,
// `baseline` the y of its baseline.
struct Text {
  double x = 0;
  double baseline = 0;
  QString text;
  double points = 10;
  bool bold = false;
  Rgb color;
  Align align = Align::Left;
  bool operator==(const Text &) const = default;
};

struct Line {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  Rgb color;
  double width = 0.2;
  bool operator==(const Line &) const = default;
};

struct RoundedRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double radius = 0;
  std::optional<Rgb> fill;
  std::optional<Rgb> outline;
  double outlineWidth = 0.2;
  bool operator==(const RoundedRect &) const = default;
};

// The document's logo image, drawn into the box.
struct Logo {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Logo &) const = default;
};

// A QR code of `text` filling the square (quiet zone included); left out when it cannot be
// encoded.
struct QrCode {
  double x = 0;
  double y = 0;
  double size = 0;
  QString text;
  bool operator==(const QrCode &) const = default;
};

using Shape = std::variant<Text, Line, RoundedRect, Logo, QrCode>;

struct Page {
  QList<Shape> shapes;
};

// A logo ready to print: PNG data and its size in pixels.
struct PreparedImage {
  QByteArray png;
  int width = 0;
  int height = 0;
};

struct Document {
  static constexpr double kPageWidth = 210;
  static constexpr double kPageHeight = 297;
  QString title;
  QList<Page> pages;
  std::optional<PreparedImage> logo;
};

// What turns images and documents into files; lent by the host (the core paints nothing).
class DocumentRenderer {
 public:
  virtual ~DocumentRenderer() = default;
  // Decodes a downloaded logo and prepares it for printing; nothing when it is not an image.
  [[nodiscard]] virtual std::optional<PreparedImage> prepareLogo(const QByteArray &data) = 0;
  // The document as PDF bytes, or why it could not be made.
  [[nodiscard]] virtual std::expected<QByteArray, QString> renderPdf(const Document &document) = 0;
};

}  // namespace velatto::documents
