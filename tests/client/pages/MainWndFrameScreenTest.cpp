// The main window's edge as a person sees it over another window: the shadow
// where a compositing manager runs, a plain one-pixel border and no black
// frame where none does, and the change when one starts or stops.
#include <QTest>

#include <memory>

#include "../ScreenShot.h"
#include "EventWait.h"
#include "MainWnd.h"
#include "PageFixture.h"
#include "XCompositor.h"
#include "XScreen.h"
#include "XWindows.h"

namespace {

constexpr unsigned kBelow = 0x30a050;

class MainWndFrameScreenTest : public PageFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    ASSERT_TRUE(screen_.ok());
    ASSERT_TRUE(windows_.started());
    ASSERT_NE(windows_.Open("below", 100, 80, 800, 600, kBelow), 0u);
    if (GetParam()) {
      ASSERT_TRUE(compositor_.Start()) << "xcompmgr took no selection";
    }
    wnd_ = std::make_unique<MainWnd>(nullptr);
    wnd_->move(200, 150);
    wnd_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd_.get()));
    ASSERT_EQ(wnd_->geometry().topLeft(), QPoint(200, 150));
  }
  void TearDown() override {
    wnd_.reset();
    PageFixture::TearDown();
  }
  // Polls the screen, since painting and the compositor take their time.
  bool Looks(bool composited, const QString& shotName) {
    QImage shot;
    const bool looks = WaitFor(
        [&] {
          shot = FrameShot(screen_, *wnd_);
          return composited ? LooksComposited(shot, kBelow) : LooksPlain(shot, kBelow);
        },
        10000);
    KeepShot(shot, shotName);
    return looks;
  }

  XScreen screen_;
  XWindows windows_;
  XCompositor compositor_;
  std::unique_ptr<MainWnd> wnd_;
};

TEST_P(MainWndFrameScreenTest, EdgeFollowsTheCompositor) {
  const bool first = GetParam();
  const QString name = QStringLiteral("main-window-%1").arg(first ? "composited" : "plain");
  EXPECT_TRUE(Looks(first, name)) << (first ? "no shadow" : "no plain border, or black at the edge");
  EXPECT_EQ(wnd_->size(), QSize(560, 410));
  // Waits for the selection's owner, not for the window.
  const bool changed = first ? compositor_.Stop() : compositor_.Start();
  ASSERT_TRUE(changed) << (first ? "the compositor kept its selection" : "xcompmgr took no selection");
  EXPECT_TRUE(Looks(!first, name + (first ? "-then-plain" : "-then-composited")))
      << (first ? "no plain border after the compositor stopped" : "no shadow after the compositor started");
  EXPECT_EQ(wnd_->size(), QSize(560, 410));
}

INSTANTIATE_TEST_SUITE_P(Compositor, MainWndFrameScreenTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Composited" : "Plain"; });

}  // namespace
