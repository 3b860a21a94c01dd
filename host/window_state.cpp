/*
 * Saves window geometry as one JSON object keyed by window label, each value a WindowRecord, and
 * decides where a saved record places a window. Reading is tolerant: an unreadable file, a parse
 * error, non-object entries and bad fields all fall back to defaults, and records equal to the
 * default are dropped. Writing goes through QSaveFile, so the old file is replaced only when the
 * commit succeeds. planRestore takes the record and screen rectangles from the caller, both in
 * physical pixels.
 */
#include "host/window_state.h"

#include "velatto_build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <limits>

namespace velatto::host {

namespace {

// Returns the field as Int only when it is a JSON number with a whole value inside Int's range;
// otherwise it returns fallback. For quint32, -5 and 2.5 both give the fallback, while 800 gives
// 800.
template <typename Int>
Int readInt(const QJsonObject &object, QLatin1String name, Int fallback) {
  const QJsonValue value = object.value(name);
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  // The round trip through qint64 drops any fraction: 2.5 comes back as 2 and no longer equals the
  // original.
  if (number != static_cast<double>(static_cast<qint64>(number)) ||
      number < static_cast<double>(std::numeric_limits<Int>::min()) ||
      number > static_cast<double>(std::numeric_limits<Int>::max()))
    return fallback;
  return static_cast<Int>(number);
}

bool readBool(const QJsonObject &object, QLatin1String name, bool fallback) {
  const QJsonValue value = object.value(name);
  return value.isBool() ? value.toBool() : fallback;
}

}  // namespace

bool WindowRecord::isDefault() const {
  // Uses the defaulted operator==, so every field must match, including visible and decorated
  // being true.
  return *this == WindowRecord{};
}

QJsonObject WindowRecord::toJson() const {
  // Widths are widened to qint64 because quint32 has no QJsonValue constructor of its own.
  return QJsonObject{{QStringLiteral("width"), static_cast<qint64>(width)},
                     {QStringLiteral("height"), static_cast<qint64>(height)},
                     {QStringLiteral("x"), x},
                     {QStringLiteral("y"), y},
                     {QStringLiteral("prev_x"), prevX},
                     {QStringLiteral("prev_y"), prevY},
                     {QStringLiteral("maximized"), maximized},
                     {QStringLiteral("visible"), visible},
                     {QStringLiteral("decorated"), decorated},
                     {QStringLiteral("fullscreen"), fullscreen}};
}

WindowRecord WindowRecord::fromJson(const QJsonObject &object) {
  WindowRecord record;
  record.width = readInt<quint32>(object, QLatin1String("width"), 0);
  record.height = readInt<quint32>(object, QLatin1String("height"), 0);
  record.x = readInt<qint32>(object, QLatin1String("x"), 0);
  record.y = readInt<qint32>(object, QLatin1String("y"), 0);
  record.prevX = readInt<qint32>(object, QLatin1String("prev_x"), 0);
  record.prevY = readInt<qint32>(object, QLatin1String("prev_y"), 0);
  record.maximized = readBool(object, QLatin1String("maximized"), false);
  // These fallbacks match the struct defaults, so a record missing these fields can still compare
  // as default.
  record.visible = readBool(object, QLatin1String("visible"), true);
  record.decorated = readBool(object, QLatin1String("decorated"), true);
  record.fullscreen = readBool(object, QLatin1String("fullscreen"), false);
  return record;
}

void WindowRecord::moved(QPoint position) {
  // Only one earlier position is kept. A window at (10, 20) that moves to (0, 0) gets prev (10,
  // 20), and the next move overwrites it.
  prevX = x;
  prevY = y;
  x = position.x();
  y = position.y();
}

QString windowStatePath() {
  const auto base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // The path is the generic configuration folder, then a folder named by build::kIdentifier, then
  // the file.
  return base + u'/' + QString::fromUtf8(build::kIdentifier) +
         QStringLiteral("/.window-state.json");
}

WindowRecords readWindowState(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QJsonParseError error;
  const auto document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
  WindowRecords records;
  const QJsonObject root = document.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!it.value().isObject()) continue;
    const auto record = WindowRecord::fromJson(it.value().toObject());
    // An entry that reads entirely as defaults, such as {} or one with only malformed fields, is
    // not kept.
    if (!record.isDefault()) records.insert(it.key(), record);
  }
  return records;
}

bool writeWindowState(const QString &path, const WindowRecords &records) {
  // mkpath also returns true when the folder already exists, so only a failure to create it stops
  // the write.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QJsonObject root;
  for (auto it = records.begin(); it != records.end(); ++it) root.insert(it.key(), it->toJson());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
  // The result of write is not checked here; commit returns false after any write error, and the
  // target then keeps its old content.
  return file.commit();
}

RestorePlan planRestore(const WindowRecord &record, const QList<QRect> &screens) {
  RestorePlan plan;
  const QRect saved(record.x, record.y, static_cast<int>(record.width),
                    static_cast<int>(record.height));
  // A zero-sized rectangle intersects nothing; its corner still has to lie on a screen.
  const bool onScreen = std::any_of(screens.begin(), screens.end(), [&](const QRect &screen) {
    // For example, a 0×0 record at (100, 100) counts as on screen only when some screen contains
    // that point.
    return saved.isEmpty() ? screen.contains(saved.topLeft()) : screen.intersects(saved);
  });
  // When the rectangle is off every screen, the position stays empty, but the size and the
  // maximized flag are still planned.
  if (onScreen) {
    plan.position =
        record.maximized ? QPoint(record.prevX, record.prevY) : QPoint(record.x, record.y);
  }
  // A zero size passes through here; track skips applying an empty size.
  plan.size = QSize(static_cast<int>(record.width), static_cast<int>(record.height));
  plan.maximized = record.maximized;
  return plan;
}

}  // namespace velatto::host
