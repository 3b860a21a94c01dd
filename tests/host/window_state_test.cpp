/*
 * Tests WindowStateTracker, which follows a labelled window's geometry and saves it as JSON, along
 * with readWindowState and writeWindowState. FakeWindow plays the window through TrackedWindow and
 * calls the tracker's moved and resized as a real window would report them. runProgram is one
 * launch: a fresh tracker over the same file, track (which applies any saved state), the test's
 * actions, closing, then save. Calling it twice shows what the second launch gets back.
 */
#include "host/window_state.h"
#include "host/window_state_tracker.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velatto::host;

namespace {

// A window on a fake desktop: moves, resizes and maximizing behave as a window manager would
// (maximized fills the first screen; restoring returns to the last normal geometry).
class FakeWindow final : public TrackedWindow {
 public:
  // Starts with one 1920x1080 screen at the origin; a test can add more.
  FakeWindow() { screenRects.append(QRect(0, 0, 1920, 1080)); }

  QList<QRect> screenRects;
  QPoint position{100, 100};
  QSize size{1366, 768};
  bool maximized = false;
  bool minimized = false;
  WindowStateTracker *tracker = nullptr;

  QPoint outerPosition() const override {
    // While maximized, position and size report the first screen, so the tracker has to keep the
    // normal geometry from before maximizing itself.
    return maximized ? screenRects.first().topLeft() : position;
  }
  QSize innerSize() const override { return maximized ? screenRects.first().size() : size; }
  bool isMaximized() const override { return maximized; }
  bool isMinimized() const override { return minimized; }
  bool isVisible() const override { return true; }
  bool isDecorated() const override { return true; }
  bool isFullScreen() const override { return false; }
  QList<QRect> screens() const override { return screenRects; }
  void moveOuter(QPoint p) override { position = p; }
  void resizeInner(QSize s) override { size = s; }
  void setMaximized(bool m) override { maximized = m; }

  // What the operator does; the tracker hears about moves as the real window reports them.
  void dragTo(QPoint p) {
    position = p;
    // The label must match the one given to track, or the tracker has no window to read.
    if (tracker) tracker->moved(QStringLiteral("principal"));
  }
  void resizeTo(QSize s) {
    size = s;
    if (tracker) tracker->resized(QStringLiteral("principal"));
  }
  // Maximizing changes both position and size, so both notifications are sent.
  void maximize() {
    maximized = true;
    if (tracker) {
      tracker->moved(QStringLiteral("principal"));
      tracker->resized(QStringLiteral("principal"));
    }
  }
};

class WindowStateTest : public ::testing::Test {
 protected:
  QString path() const {
    // The subfolder is not created here, so save succeeding shows that it creates the missing
    // folders.
    return dir.filePath(QStringLiteral("com.velatto.desktop/.window-state.json"));
  }

  // One run of the program: track the window, let `use` act, close it and exit.
  void runProgram(FakeWindow &window, const std::function<void()> &use = {}) {
    WindowStateTracker tracker(path());
    window.tracker = &tracker;
    tracker.track(QStringLiteral("principal"), window);
    if (use) use();
    tracker.closing(QStringLiteral("principal"));
    ASSERT_TRUE(tracker.save());
    // Clearing the pointer before the tracker goes out of scope stops later drags from calling a
    // destroyed tracker.
    window.tracker = nullptr;
  }

  QTemporaryDir dir;
};

}  // namespace

TEST_F(WindowStateTest, ReopensWhereItWasLeft) {
  FakeWindow first;
  runProgram(first, [&] {
    first.dragTo({300, 200});
    first.resizeTo({1200, 700});
  });
  const auto saved = readWindowState(path()).value(QStringLiteral("principal"));
  EXPECT_EQ(saved.x, 300);
  EXPECT_EQ(saved.y, 200);
  // prevX still holds 100, the x before the drag to 300.
  EXPECT_EQ(saved.prevX, 100);
  EXPECT_EQ(saved.width, 1200u);
  EXPECT_FALSE(saved.maximized);

  FakeWindow second;
  // The saved record is not maximized, so track undoes the maximized start and applies the saved
  // position and size.
  second.maximized = true;  // the program creates its window maximized
  runProgram(second, [&] {
    EXPECT_EQ(second.position, QPoint(300, 200));
    EXPECT_EQ(second.size, QSize(1200, 700));
    EXPECT_FALSE(second.maximized);
  });
}

TEST_F(WindowStateTest, MaximizedReopensMaximizedAndRestoresToTheFormerPlace) {
  FakeWindow first;
  runProgram(first, [&] {
    first.dragTo({400, 150});
    first.resizeTo({1100, 700});
    first.maximize();
  });
  const auto saved = readWindowState(path()).value(QStringLiteral("principal"));
  EXPECT_TRUE(saved.maximized);
  // When maximized, the record keeps the normal geometry (400,150 at 1100x700) and not the
  // screen's.
  EXPECT_EQ(QPoint(saved.prevX, saved.prevY), QPoint(400, 150));
  EXPECT_EQ(QSize(int(saved.width), int(saved.height)), QSize(1100, 700));

  FakeWindow second;
  runProgram(second, [&] {
    EXPECT_TRUE(second.maximized);
    // Restoring shows that track set the normal geometry underneath before maximizing.
    second.maximized = false;  // the operator restores it
    EXPECT_EQ(second.position, QPoint(400, 150));
    EXPECT_EQ(second.size, QSize(1100, 700));
  });
}

TEST_F(WindowStateTest, APositionOnAScreenThatIsGoneIsLeftToTheSystem) {
  FakeWindow first;
  // The second screen covers x from 1920 to 3839, so 2400,300 lies on it.
  first.screenRects << QRect(1920, 0, 1920, 1080);
  runProgram(first, [&] { first.dragTo({2400, 300}); });

  FakeWindow second;  // the second monitor was unplugged
  // Without that screen the saved 2400,300 fits no screen, so neither position nor size is
  // applied: the size also stays at the default 1366x768.
  second.position = {50, 60};
  runProgram(second, [&] {
    EXPECT_EQ(second.position, QPoint(50, 60));
    EXPECT_EQ(second.size, QSize(1366, 768));
  });
}

TEST_F(WindowStateTest, MinimizedMovesAndSizesAreNotKept) {
  FakeWindow first;
  runProgram(first, [&] {
    first.dragTo({200, 200});
    // Once minimized, the move to -32000,-32000 is not recorded and 200,200 is kept.
    first.minimized = true;
    first.dragTo({-32000, -32000});
  });
  const auto saved = readWindowState(path()).value(QStringLiteral("principal"));
  EXPECT_EQ(QPoint(saved.x, saved.y), QPoint(200, 200));
}

TEST(WindowStateFile, UnreadableOrDefaultMeansNoRecord) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral(".window-state.json"));
  // A missing file, text that is not JSON, a top-level array, an empty record and a width of 0 all
  // read as an empty map.
  EXPECT_TRUE(readWindowState(path).isEmpty());  // missing
  for (const QByteArray &content :
       {QByteArray("{não é json"), QByteArray("[1,2]"), QByteArray("{\"principal\": {}}"),
        QByteArray("{\"principal\": {\"width\": 0, \"visible\": true}}")}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    EXPECT_TRUE(readWindowState(path).isEmpty()) << content.constData();
  }
}

TEST(WindowStateFile, WritesEveryFieldIndented) {
  QTemporaryDir dir;
  // The nested folders do not exist yet; writeWindowState creates them.
  const QString path = dir.filePath(QStringLiteral("nova/pasta/.window-state.json"));
  WindowRecord record;
  record.width = 1366;
  record.height = 768;
  record.x = -8;
  record.y = -8;
  record.prevX = 40;
  record.prevY = 30;
  record.maximized = true;
  record.visible = false;
  ASSERT_TRUE(writeWindowState(path, {{QStringLiteral("principal"), record}}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // Record fields are indented eight spaces, two levels of four, and use snake_case keys.
  EXPECT_TRUE(text.contains("\n        \"prev_x\": 40,\n")) << text.constData();
  const QJsonObject saved = QJsonDocument::fromJson(text).object().value("principal").toObject();
  // QJsonObject::keys is sorted; all ten fields are written, including decorated and fullscreen,
  // which this record leaves at their defaults.
  EXPECT_EQ(saved.keys(), (QStringList{"decorated", "fullscreen", "height", "maximized", "prev_x",
                                       "prev_y", "visible", "width", "x", "y"}));
  // Reading the file back gives a record equal to the one written, negative x and y included.
  EXPECT_EQ(readWindowState(path).value(QStringLiteral("principal")), record);
}
