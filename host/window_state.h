#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace velatto::host {

// One window's saved geometry. Sizes are the inner size and positions the outer position, both in
// physical pixels; visible, decorated and fullscreen are kept but never restored.
struct WindowRecord {
  quint32 width = 0;
  quint32 height = 0;
  qint32 x = 0;
  qint32 y = 0;
  qint32 prevX = 0;
  qint32 prevY = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  // A record equal to the default counts as no record.
  [[nodiscard]] bool isDefault() const;
  [[nodiscard]] QJsonObject toJson() const;
  // Missing or malformed fields keep their defaults.
  static WindowRecord fromJson(const QJsonObject &object);

  // Shifts the current position into prev_x/prev_y and stores the new one.
  void moved(QPoint position);

  bool operator==(const WindowRecord &) const = default;
};

using WindowRecords = QMap<QString, WindowRecord>;

// The file ".window-state.json" in the application's configuration folder.
QString windowStatePath();

// A missing or unreadable file reads as no records; default records are dropped.
WindowRecords readWindowState(const QString &path);
// Creates the folder when needed and replaces the file (indented JSON) in one step.
bool writeWindowState(const QString &path, const WindowRecords &records);

// Where a record puts a window: the outer position only when some connected screen intersects the
// saved rectangle (prev_x/prev_y for a maximized record, so restoring returns it to its former
// place), the inner size, and whether to maximize.
struct RestorePlan {
  std::optional<QPoint> position;
  QSize size;
  bool maximized = false;
};
RestorePlan planRestore(const WindowRecord &record, const QList<QRect> &screens);

}  // namespace velatto::host
