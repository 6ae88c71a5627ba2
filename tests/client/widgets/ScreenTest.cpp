// The kit's windows on a real X server, read back from the screen: over a
// coloured window, with and without a compositing manager.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "../ScreenShot.h"
#include "EventWait.h"
#include "NoNCDialog.h"
#include "ScreenScale.h"
#include "StandardTitleBar.h"
#include "ToolTip.h"
#include "XCompositor.h"
#include "XScreen.h"
#include "XWindows.h"

namespace {

constexpr unsigned kBelow = 0x30a050;

// Used wherever the window below should show through.
bool NearBelowColour(unsigned rgb) { return NearColour(rgb, kBelow); }

// The parameter chooses whether a compositing manager runs. SetUp opens a 700 by 500 coloured
// window at 100,100 under the spots the tests place their windows on. The ownership check makes a
// Plain row fail if a manager is already running.
class TranslucencyTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen.ok());
    ASSERT_TRUE(windows.started());
    below = windows.Open("below", 100, 100, 700, 500, kBelow);
    ASSERT_NE(below, 0u);
    if (GetParam()) {
      ASSERT_TRUE(compositor.Start()) << "xcompmgr took no selection";
    }
    ASSERT_EQ(compositor.Owned(), GetParam());
  }
  // A fatal assert inside this helper only leaves the helper, not the test that called it.
  static void Show(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
  }
  // Reads one pixel and masks off the top byte, keeping only the 24-bit colour.
  unsigned Pixel(int x, int y) { return screen.Grab(x, y, 1, 1).at(0) & 0xffffff; }

  XScreen screen;
  XWindows windows;
  XCompositor compositor;
  unsigned long below = 0;
};

// With a compositor the dialog is translucent, so its shadow margin shows the window below.
// Without one, the dialog draws a plain border and owns its whole rectangle.
TEST_P(TranslucencyTest, DialogEdgeWithAndWithoutCompositor) {
  QNoNCDialog dialog;
  dialog.setTitleBar(new StandardTitleBar(&dialog, 1), true);
  dialog.resize(300, 200);
  dialog.move(200, 200);
  Show(dialog);
  const QRect box = dialog.geometry();
  ASSERT_EQ(box.topLeft(), QPoint(200, 200));
  EXPECT_EQ(dialog.translucent(), GetParam());
  // Painting, and the compositor's copy of it, take their time.
  QImage shot;
  // Repeats the shot until it looks right or 10 seconds pass; the last shot is kept either way.
  const bool looks = WaitFor(
      [&] {
        shot = FrameShot(screen, dialog);
        return GetParam() ? LooksComposited(shot, kBelow) : LooksPlain(shot, kBelow);
      },
      10000);
  KeepShot(shot, GetParam() ? QStringLiteral("dialog-composited") : QStringLiteral("dialog-plain"));
  EXPECT_TRUE(looks) << (GetParam() ? "no shadow" : "no plain border, or black at the edge");
  if (GetParam()) {
    // Points 1 to 3 pixels inside each side of the 300 by 200 box, and near the top-left corner,
    // fall in the shadow margin and must show the colour below.
    for (const QPoint& margin : {QPoint(2, 100), QPoint(150, 2), QPoint(297, 100), QPoint(150, 197), QPoint(1, 1)}) {
      const unsigned rgb = Pixel(box.x() + margin.x(), box.y() + margin.y());
      EXPECT_TRUE(NearBelowColour(rgb)) << "margin " << margin.x() << "," << margin.y() << " shows 0x" << std::hex << rgb;
    }
  } else {
    // The whole window is the dialog's: no margin for clicks to fall through.
    EXPECT_EQ(screen.WindowAt(box.x() + 4, box.y() + 100), dialog.winId());
  }
  // The centre of the box is the frame itself, in both modes.
  EXPECT_EQ(Pixel(box.x() + 150, box.y() + 150), 0xffffffu);  // the frame's own background
  EXPECT_EQ(screen.WindowAt(box.x() + 150, box.y() + 150), dialog.winId());
}

// The balloon's window is rectangular, but its outline is not: a point just above the body near
// the right edge must show the window below in both modes. Without a compositor, the server must
// also report the lower window there.
TEST_P(TranslucencyTest, BalloonCornersShowTheWindowBelow) {
  CToolTip tip(nullptr);
  ToolTipStyle style;
  style.showTime = -1;
  tip.setTipStyle(style);
  // The balloon opens to the right of and below the given point, so its geometry starts at
  // 300,250.
  tip.showTip(QPoint(300, 250), QStringLiteral("Here resizable."));  // opens right and down
  Show(tip);
  const QRect box = tip.geometry();
  ASSERT_EQ(box.topLeft(), QPoint(300, 250));
  // Above the body and beside the pointer: outside the outline.
  const QPoint outside(box.right() - 3, box.top() + 5);
  // The fill, once painted.
  ASSERT_TRUE(WaitFor([&] { return Pixel(box.center().x(), box.bottom() - 5) == 0xffffc8u; }, 10000));
  EXPECT_TRUE(NearBelowColour(Pixel(outside.x(), outside.y())));
  if (!GetParam()) {
    EXPECT_EQ(screen.WindowAt(outside.x(), outside.y()), below);
  }
}

INSTANTIATE_TEST_SUITE_P(Compositor, TranslucencyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Composited" : "Plain"; });

// The scale is reset to 1.0 after each test so no later test inherits a changed scale.
class ScreenDpiTest : public ::testing::Test {
 protected:
  void TearDown() override { setScreenScaleForTest(1.0f); }
};

// Run on a server started with -dpi 120.
TEST_F(ScreenDpiTest, ServerDpi) {
  // Both expectations equal the dpi divided by 96: 120/96 = 1.25 here, and 144/96 = 1.5 below.
  initScreenScale(true);
  EXPECT_EQ(screenScale(), 1.25f);
}

TEST_F(ScreenDpiTest, XftDpiResourceWins) {
  // Runs xrdb with the given arguments and feeds the input on its standard input. Closing that
  // channel lets xrdb see the end of its input. The result is true only if xrdb ends within 5
  // seconds with exit code 0.
  auto xrdb = [](const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(QStringLiteral("xrdb"), args);
    process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(5000) && process.exitCode() == 0;
  };
  // -nocpp passes the line through without the C preprocessor, and -merge adds it to the resource
  // property on the server.
  ASSERT_TRUE(xrdb({"-nocpp", "-merge"}, "Xft.dpi:\t144\n"));
  initScreenScale(true);
  EXPECT_EQ(screenScale(), 1.5f);
  // -remove deletes the resource property, so later tests read the server's own dpi again.
  ASSERT_TRUE(xrdb({"-nocpp", "-remove"}, ""));
}

}  // namespace
