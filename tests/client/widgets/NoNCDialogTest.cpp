/*
 * Checks a frameless dialog and its shadow. One group watches the frame and title bar object
 * names, layout margins and shadow visibility switch between a rounded, shadowed look and a
 * rectangular, shadowless one as the dialog is maximized and restored. Another shows that accept
 * and reject requests are ignored until setRequestFlags allows them. The maximizeRect tests
 * install a taskbar query that copies the global g_taskbar, set per row in SetUp and removed in
 * TearDown. The last two groups check that the shadow pieces cover the border ring exactly once
 * and that the painted margin matches the shadow image.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QRegion>
#include <QScreen>

#include "NoNCDialog.h"
#include "ShadowPieces.h"
#include "StandardTitleBar.h"
#include "SystemHelpers.h"
#include "RowName.h"

namespace {

// Five passes of the event loop let queued show, resize and window-state events reach the dialog
// before a test checks it; the window argument is not used.
void Settle(QWidget& window) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  (void)window;
}

TEST(NoNCDialogStyleTest, NamesFollowMaximizeAndRestore) {
  QNoNCDialog dialog;
  // Parented to the dialog, so the bar is deleted with it when the test's stack object goes away.
  auto* bar = new StandardTitleBar(&dialog, 7);
  dialog.setTitleBar(bar, true);
  dialog.resize(300, 200);
  dialog.show();
  Settle(dialog);
  // With a title bar the normal frame name ends in _B; the test without a bar below expects _S.
  EXPECT_EQ(dialog.frame()->objectName(), "dlgFrameROUND_B");
  EXPECT_EQ(bar->objectName(), "dlgTitleBarROUND");
  // The 8-pixel margin on each side is the room the shadow is painted in around the frame.
  EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(8, 8, 8, 8));
  EXPECT_TRUE(dialog.shadowVisible());

  // Maximizing drops the margins to zero and hides the shadow, so the frame fills the maximized
  // rectangle.
  dialog.showMaximized();
  Settle(dialog);
  EXPECT_EQ(dialog.frame()->objectName(), "dlgFrameRECT");
  EXPECT_EQ(bar->objectName(), "dlgTitleBarRECT");
  EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins());
  EXPECT_FALSE(dialog.shadowVisible());

  // Restoring must bring back exactly the first state's names, margins and shadow.
  dialog.showNormal();
  Settle(dialog);
  EXPECT_EQ(dialog.frame()->objectName(), "dlgFrameROUND_B");
  EXPECT_EQ(bar->objectName(), "dlgTitleBarROUND");
  EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(8, 8, 8, 8));
  EXPECT_TRUE(dialog.shadowVisible());
}

// A bar that already carries its own object name keeps it through maximize and restore; only the
// frame is renamed.
TEST(NoNCDialogStyleTest, ForeignBarNameIsKept) {
  QNoNCDialog dialog;
  auto* bar = new StandardTitleBar(&dialog, 7);
  bar->setObjectName(QStringLiteral("myOwnBar"));
  dialog.setTitleBar(bar, true);
  dialog.show();
  // Maximized straight after show, with no settling between, so the rename must still happen once
  // the events are handled.
  dialog.showMaximized();
  Settle(dialog);
  EXPECT_EQ(bar->objectName(), "myOwnBar");
  EXPECT_EQ(dialog.frame()->objectName(), "dlgFrameRECT");
  dialog.showNormal();
  Settle(dialog);
  EXPECT_EQ(bar->objectName(), "myOwnBar");
}

// Checked right after show, without settling: the small-frame name is already set by then.
TEST(NoNCDialogStyleTest, WithoutTitleBarTheFrameIsSmall) {
  QNoNCDialog dialog;
  dialog.show();
  EXPECT_EQ(dialog.frame()->objectName(), "dlgFrameROUND_S");
}

// Both requests do nothing until enabled. Traced: after setRequestFlags(true, false), accept
// leaves the dialog shown and reject hides it with Rejected; after (false, true), accept gives
// Accepted, so the first flag governs reject and the second accept.
TEST(NoNCDialogRequestTest, RequestsNeedTheirFlags) {
  QNoNCDialog dialog;
  dialog.show();
  dialog.requestReject();
  dialog.requestAccept();
  EXPECT_TRUE(dialog.isVisible());
  dialog.setRequestFlags(true, false);
  dialog.requestAccept();
  EXPECT_TRUE(dialog.isVisible());
  dialog.requestReject();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // Shown again because the reject above hid it.
  dialog.show();
  dialog.setRequestFlags(false, true);
  dialog.requestAccept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The taskbar record maximizeRect sees; the platform never reports auto-hide.
TaskbarInfo g_taskbar;
// Stands in for the platform query: it copies the global record into the caller's out-parameter.
void InjectedTaskbar(TaskbarInfo& info) { info = g_taskbar; }

struct EdgeCase {
  const char* name;
  bool autoHide;
  int edge;
  QMargins taken;  // pixels taken off the available geometry, per side
};

// Edge 0 to 3 goes with a one-pixel margin on the left, top, right and bottom in turn; the Visible
// row has autoHide false, so nothing is taken whatever its edge says.
const EdgeCase kEdgeCases[] = {
    {"Visible", false, 3, QMargins()},        {"HiddenLeft", true, 0, QMargins(1, 0, 0, 0)},
    {"HiddenTop", true, 1, QMargins(0, 1, 0, 0)}, {"HiddenRight", true, 2, QMargins(0, 0, 1, 0)},
    {"HiddenBottom", true, 3, QMargins(0, 0, 0, 1)},
};

class MaximizeRectTest : public ::testing::TestWithParam<EdgeCase> {
 protected:
  // Resetting the whole record first keeps fields from an earlier row out of this one; the hook is
  // installed before any dialog asks for it.
  void SetUp() override {
    g_taskbar = TaskbarInfo();
    g_taskbar.autoHide = GetParam().autoHide;
    g_taskbar.edge = GetParam().edge;
    QNoNCDialog::setTaskbarQuery(InjectedTaskbar);
  }
  // Removing the hook makes later tests query the platform again.
  void TearDown() override { QNoNCDialog::setTaskbarQuery(nullptr); }
  // Example: an available area of QRect(0, 0, 1920, 1040) with the HiddenBottom row gives QRect(0,
  // 0, 1920, 1039).
  QRect Expected() const {
    return QGuiApplication::primaryScreen()->availableGeometry().marginsRemoved(GetParam().taken);
  }
};

// The rectangle is computed without showing the dialog.
TEST_P(MaximizeRectTest, LeavesAPixelToAHiddenTaskbar) {
  QNoNCDialog dialog;
  dialog.resize(200, 100);
  EXPECT_EQ(dialog.maximizeRect(), Expected());
}

// The real maximize has to land on the same rectangle, shadow margins included, for each row.
TEST_P(MaximizeRectTest, MaximizedWindowTakesTheRect) {
  QNoNCDialog dialog;
  dialog.setTitleBar(new StandardTitleBar(&dialog, 7), true);
  dialog.resize(200, 100);
  dialog.show();
  dialog.showMaximized();
  Settle(dialog);
  EXPECT_EQ(dialog.geometry(), Expected());
}

INSTANTIATE_TEST_SUITE_P(Edges, MaximizeRectTest, ::testing::ValuesIn(kEdgeCases), RowName());

// The window keeps the top-left corner of the maximize rectangle, but its size stops at the
// maximum of 300 by 250.
TEST(MaximizeRectLimitTest, MaximumSizeCapsTheMaximizedWindow) {
  QNoNCDialog dialog;
  dialog.setMaximumSize(300, 250);
  dialog.show();
  dialog.showMaximized();
  Settle(dialog);
  EXPECT_EQ(dialog.geometry().topLeft(), dialog.maximizeRect().topLeft());
  EXPECT_EQ(dialog.size(), QSize(300, 250));
}

// Every pixel of the window's border ring is drawn exactly once, from inside the image.
class ShadowPiecesTest : public ::testing::TestWithParam<QSize> {};

// The corner size c is 12 and the image is 64 by 64. The union of the targets must equal the ring,
// and their areas must add up to the ring's area, which together rule out overlap. Example: a 64
// by 64 window has a ring of 4096 - 40*40 = 2496 pixels.
TEST_P(ShadowPiecesTest, CoverTheRingOnce) {
  const QSize window = GetParam();
  const QSize image(64, 64);
  const int c = 12;
  QRegion drawn;
  int area = 0;
  for (const ShadowPiece& piece : shadowPieces(window, image, c)) {
    EXPECT_TRUE(QRect(QPoint(), image).contains(piece.source)) << piece.source.x() << "," << piece.source.y();
    area += piece.target.width() * piece.target.height();
    drawn += piece.target;
  }
  // The ring is the window less its interior inset by c on every side.
  const QRegion ring = QRegion(QRect(QPoint(), window)) - QRegion(QRect(c, c, window.width() - 2 * c, window.height() - 2 * c));
  EXPECT_EQ(drawn, ring);
  int ringArea = 0;
  // The rectangles of a QRegion do not overlap, so summing their areas gives the ring's area.
  for (const QRect& r : ring) ringArea += r.width() * r.height();
  EXPECT_EQ(area, ringArea);
}

// The sizes include one equal to the image, windows smaller than it in both directions, and
// windows smaller in only one.
INSTANTIATE_TEST_SUITE_P(Sizes, ShadowPiecesTest,
                         ::testing::Values(QSize(64, 64), QSize(200, 120), QSize(75, 64), QSize(50, 40), QSize(63, 200),
                                           QSize(41, 30)),
                         [](const auto& info) {
                           // A row is named from its size, for example W200H120.
                           return "W" + std::to_string(info.param.width()) + "H" + std::to_string(info.param.height());
                         });

// The drawn shadow, read back: corners come from the image's corners, edges
// from the image's edges, so every margin pixel matches the image at the
// point of the same distance from the nearest corner or edge.
class ShadowGrabTest : public ::testing::TestWithParam<QSize> {};

TEST_P(ShadowGrabTest, MarginMatchesTheImage) {
  // Converted to ARGB32 so qAlpha reads the shadow's alpha the same way as in the screenshot.
  const QImage image = QImage(QStringLiteral(":/Res/new/shadow_round.png")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(image.isNull());
  QNoNCDialog dialog;
  // The minimum is lowered so the 50 by 40 row is not raised to a larger minimum; the assert after
  // show checks that the size held.
  dialog.setMinimumSize(1, 1);
  dialog.resize(GetParam());
  dialog.show();
  Settle(dialog);
  ASSERT_EQ(dialog.size(), GetParam());
  const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const int w = shot.width(), h = shot.height(), iw = image.width(), ih = image.height(), c = 12;
  // Maps a window coordinate onto the image: the first c pixels map as they are, the last c are
  // counted back from the image's end, and the rest use the image's middle. Example with length
  // 200 and image 64: 5 gives 5, 195 gives 64 - 5 = 59, and 100 gives 32.
  auto mapAxis = [](int v, int length, int imageLength) {
    if (v < c) return v;
    if (v >= length - c) return imageLength - (length - v);
    return imageLength / 2;  // straight edge: every column of the middle is alike
  };
  int mismatches = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixels more than 8 in from every side belong to the frame and are skipped.
      if (x >= 8 && x < w - 8 && y >= 8 && y < h - 8) continue;  // the frame, not the shadow
      const int expected = qAlpha(image.pixel(mapAxis(x, w, iw), mapAxis(y, h, ih)));
      const int actual = qAlpha(shot.pixel(x, y));
      // One level of alpha difference is allowed. Every mismatch is counted, but only the first
      // four are reported so a wholly wrong shadow does not flood the log.
      if (std::abs(expected - actual) > 1 && ++mismatches < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": alpha " << actual << ", image has " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Rows are named against the image's width of 64: wider than the image or narrower.
INSTANTIATE_TEST_SUITE_P(Widths, ShadowGrabTest, ::testing::Values(QSize(200, 150), QSize(50, 40)),
                         [](const auto& info) { return info.param.width() > 64 ? "Wider" : "Narrower"; });

}  // namespace
