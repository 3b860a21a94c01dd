// velatto-icongen: the window and package icons, drawn from the product's own artwork at build
// time so only one source image is kept in the tree.
//
//   velatto-icongen glyph <out.png> <colour> <side>       the "V" glyph on a transparent square
//   velatto-icongen scale <in.png> <out-folder> <side>...
//   <out-folder>/<side>x<side>/apps/velatto.png

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

int drawGlyph(const QString &out, const QColor &colour, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The same stroke as the logo's tile, filling the square.
  const double unit = side / 96.0;
  QPainterPath v;
  v.moveTo(20 * unit, 22 * unit);
  v.lineTo(48 * unit, 76 * unit);
  v.lineTo(76 * unit, 22 * unit);
  painter.setPen(QPen(colour, 15 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(v);
  painter.end();
  return image.save(out, "PNG") ? 0 : 1;
}

int scaleIcon(const QString &in, const QString &folder, const QStringList &sides) {
  const QImage source(in);
  if (source.isNull()) return 1;
  for (const QString &text : sides) {
    const int side = text.toInt();
    if (side <= 0) return 2;
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(side);
    if (!QDir().mkpath(dir)) return 1;
    const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(dir + QStringLiteral("/velatto.png"), "PNG")) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 5 && args[1] == QLatin1String("glyph"))
    return drawGlyph(args[2], QColor(args[3]), args[4].toInt());
  if (args.size() >= 5 && args[1] == QLatin1String("scale"))
    return scaleIcon(args[2], args[3], args.mid(4));
  std::fputs(
      "usage: velatto-icongen glyph <out.png> <colour> <side> | "
      "scale <in.png> <out-folder> <side>...\n",
      stderr);
  return 2;
}
