/*
 * Runs ShareManager against windows that XWindows opens with a position, size, colour and an
 * optional pid= or owner= property. XScreen reads the screen to see where the 0xff0000 rings land.
 * The fixture's manager steps on a timer cut to kTick, and the tests wait on indicators(),
 * stepCountForTest(), the s_AppShareStoped signal and the texts NoticeCatcher collects. Windows
 * are tied to a process id that no other test's helper windows use.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <platform/User.h>

#include "EventWait.h"
#include "ShareManager.h"
#include "ShareTestSupport.h"
#include "ShareWindowDlg.h"
#include "XScreen.h"
#include "XWindows.h"

namespace {

// A process id no helper window of another test uses.
constexpr int kPid = 424242;
// Step interval in ms for the fixture's manager; waits below are counted in these ticks.
constexpr int kTick = 50;

class ShareManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(windows_.started());
    ASSERT_TRUE(screen_.ok());
    // The fixture's manager steps every 50 ms; RestartKeepsOneStepPerTick builds its own manager
    // to see the 200 ms default.
    manager_.setIntervalForTest(kTick);
  }
  // Waits up to 3000 ms for exactly count rings.
  bool Indicators(size_t count) {
    return WaitFor([&] { return manager_.indicators().size() == count; }, 3000);
  }
  // One pixel's value as XScreen reports it, compared with the colours the windows were opened
  // with.
  unsigned Pixel(int x, int y) { return screen_.Grab(x, y, 1, 1).at(0); }

  XWindows windows_;
  XScreen screen_;
  ShareManager manager_;
};

TEST_F(ShareManagerTest, RingFollowsItsWindowBelowIt) {
  const std::string pid = "pid=" + std::to_string(kPid);
  const unsigned long app = windows_.Open("app", 300, 300, 200, 150, 0x00ff00, pid);
  ASSERT_NE(app, 0u);
  manager_.monitorProcess(kPid);
  ASSERT_TRUE(Indicators(1));
  CShareWindowDlg* ring = manager_.indicators().begin()->second;
  // The ring's edges may reach the screen one after the other: wait for the
  // left and the bottom one before looking at the pixels around them.
  ASSERT_TRUE(WaitFor([&] {
    // The app covers columns 300 to 499 and rows 300 to 449, so columns 298 and 299 and row 451
    // lie in the two-pixel ring around it.
    return Pixel(298, 350) == 0xff0000u && Pixel(299, 350) == 0xff0000u && Pixel(400, 451) == 0xff0000u;
  }));
  EXPECT_EQ(Pixel(300, 350), 0x00ff00u) << "the window lies above its ring";
  EXPECT_EQ(Pixel(297, 350), 0x000000u) << "two pixels only";
  EXPECT_EQ(Pixel(400, 451), 0xff0000u);
  // A click inside the frame reaches the app, not the ring.
  EXPECT_EQ(screen_.WindowAt(400, 375), app) << "the ring takes no clicks inside";
  GetTopWindow(nullptr);  // a walk starts here: it reads the stacking order afresh
  HWND next = GetWindow(AsHwnd(app), GW_HWNDNEXT);
  // Invisible windows in between are skipped, for at most 1000 steps, so the first visible window
  // below the app must be its ring.
  for (int i = 0; next != nullptr && !IsWindowVisible(next) && i < 1000; ++i) next = GetWindow(next, GW_HWNDNEXT);
  EXPECT_EQ(next, AsHwnd(ring->winId())) << "directly below, among the visible windows";

  ASSERT_TRUE(windows_.Move("app", 500, 200));
  // At 500,200 the ring's left edge is at column 499, and column 299 at the old place must be
  // background again.
  EXPECT_TRUE(WaitFor([&] { return Pixel(499, 250) == 0xff0000u && Pixel(299, 350) == 0x000000u; }));

  ASSERT_TRUE(windows_.Iconify("app"));
  EXPECT_TRUE(WaitFor([&] { return !ring->isVisible(); }));
  ASSERT_TRUE(windows_.Restore("app"));
  // Restoring shows the same ring again; the count staying at 1 shows no second ring was made.
  EXPECT_TRUE(WaitFor([&] { return ring->isVisible() && Pixel(499, 250) == 0xff0000u; }));
  EXPECT_EQ(manager_.indicators().size(), 1u);
}

TEST_F(ShareManagerTest, NewWindowsAreFramedAndClosedOnesLoseTheirRing) {
  const std::string pid = "pid=" + std::to_string(kPid);
  ASSERT_NE(windows_.Open("app", 100, 100, 200, 150, 0x00ff00, pid), 0u);
  ASSERT_NE(windows_.Open("other", 600, 100, 100, 100, 0x0000ff, "pid=7"), 0u);
  QSignalSpy stopped(&manager_, &ShareManager::s_AppShareStoped);
  manager_.monitorProcess(kPid);
  // Only the first monitor call counts: the window of process 7 stays unframed.
  manager_.monitorProcess(7);  // only the first call counts
  ASSERT_TRUE(Indicators(1));
  const int before = manager_.stepCountForTest();
  const unsigned long dialog = windows_.Open("dialog", 150, 150, 100, 80, 0x888888, pid);
  ASSERT_TRUE(Indicators(2));
  // The step counter shows the new window was framed within two ticks of being opened.
  EXPECT_LE(manager_.stepCountForTest() - before, 2) << "framed within two ticks";
  EXPECT_EQ(manager_.indicators().count(AsHwnd(dialog)), 1u);

  NoticeCatcher notices;
  ASSERT_TRUE(windows_.Close("dialog"));
  ASSERT_TRUE(Indicators(1));
  // Closing one of several windows only drops its ring: there is no stop signal and no notice.
  EXPECT_TRUE(stopped.isEmpty());
  EXPECT_TRUE(notices.texts.isEmpty());

  ASSERT_TRUE(windows_.Close("app"));
  ASSERT_TRUE(WaitFor([&] { return !stopped.isEmpty(); }));
  // Closing the last window ends the watch: processId drops to 0, the rings go, and a notice with
  // the program-closed text follows.
  EXPECT_EQ(manager_.processId(), 0);
  EXPECT_TRUE(manager_.indicators().empty());
  ASSERT_TRUE(WaitFor([&] { return !notices.texts.isEmpty(); }));
  EXPECT_EQ(notices.texts,
            QStringList{"the program you are sharing has been closed, program sharing will over!"});
}

// A window that names no process is shared as itself, with the windows it
// owns; other windows without a process are not part of it.
TEST_F(ShareManagerTest, AWindowWithoutAProcessIsWatchedAsItself) {
  const unsigned long app = windows_.Open("app", 100, 100, 200, 150, 0x00ff00);
  ASSERT_NE(app, 0u);
  ASSERT_NE(windows_.Open("stranger", 600, 100, 100, 100, 0x0000ff), 0u);
  QSignalSpy stopped(&manager_, &ShareManager::s_AppShareStoped);
  // The window is watched as itself, so processId stays 0.
  manager_.monitorWindow(AsHwnd(app));
  manager_.monitorProcess(kPid);  // only the first call counts
  ASSERT_TRUE(Indicators(1));
  EXPECT_EQ(manager_.indicators().count(AsHwnd(app)), 1u);
  EXPECT_EQ(manager_.processId(), 0);
  // owner=app makes the dialog the app's own window, so it is framed too.
  const unsigned long dialog = windows_.Open("dialog", 150, 150, 100, 80, 0x888888, "owner=app");
  ASSERT_TRUE(Indicators(2));
  EXPECT_EQ(manager_.indicators().count(AsHwnd(dialog)), 1u);
  const int before = manager_.stepCountForTest();
  // Four more steps give the stranger time to be framed, were it taken as part of the app.
  ASSERT_TRUE(WaitFor([&] { return manager_.stepCountForTest() >= before + 4; }));
  EXPECT_EQ(manager_.indicators().size(), 2u) << "the stranger gets no ring";
  EXPECT_TRUE(stopped.isEmpty());

  NoticeCatcher notices;
  ASSERT_TRUE(windows_.Close("dialog"));
  ASSERT_TRUE(windows_.Close("app"));
  ASSERT_TRUE(WaitFor([&] { return !stopped.isEmpty(); }));
  EXPECT_EQ(manager_.watchedWindow(), nullptr);
  EXPECT_TRUE(manager_.indicators().empty());
  ASSERT_TRUE(WaitFor([&] { return !notices.texts.isEmpty(); }));
  EXPECT_EQ(notices.texts,
            QStringList{"the program you are sharing has been closed, program sharing will over!"});
}

TEST_F(ShareManagerTest, NoWindowAtTheFirstTickEndsAtOnceWithoutNotice) {
  NoticeCatcher notices;
  QSignalSpy stopped(&manager_, &ShareManager::s_AppShareStoped);
  manager_.monitorProcess(kPid);
  ASSERT_TRUE(WaitFor([&] { return !stopped.isEmpty(); }));
  // Three more ticks show the stop is signalled once and not again on later ticks.
  QTest::qWait(3 * kTick);
  EXPECT_EQ(stopped.size(), 1);
  EXPECT_EQ(manager_.processId(), 0);
  // Ending because nothing was found at the first tick gives no notice.
  EXPECT_TRUE(notices.texts.isEmpty());
}

// The real interval: starting, stopping and starting again keeps one step per tick.
TEST_F(ShareManagerTest, RestartKeepsOneStepPerTick) {
  // A manager of its own, so the default interval applies.
  ShareManager manager;
  ASSERT_NE(windows_.Open("app", 100, 100, 50, 50, 0x00ff00, "pid=" + std::to_string(kPid)), 0u);
  auto* timer = manager.findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  int ticks = 0;
  // Counts the timer's timeouts apart from the manager's own count.
  QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
  manager.monitorProcess(kPid);
  // Stopping and starting again before any tick: if the timer were connected twice, each timeout
  // would make two steps and break the equality below.
  manager.stopMonitor();
  manager.monitorProcess(kPid);
  EXPECT_EQ(timer->interval(), 200);
  ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }, 3000));
  EXPECT_EQ(manager.stepCountForTest(), ticks);
  EXPECT_EQ(manager.indicators().size(), 1u);
}

TEST_F(ShareManagerTest, WatchingOurOwnProcessFramesOnlyOurWindows) {
  QWidget own;
  own.setGeometry(200, 200, 300, 200);
  own.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
  // The rings are windows of this same process, so they must be told apart from the process's
  // other windows.
  manager_.monitorProcess(static_cast<int>(QCoreApplication::applicationPid()));
  ASSERT_TRUE(Indicators(1));
  const int start = manager_.stepCountForTest();
  // Over eight steps, a ring framed in turn would raise the count at one of them.
  ASSERT_TRUE(WaitFor([&] { return manager_.stepCountForTest() >= start + 8; }));
  EXPECT_EQ(manager_.indicators().size(), 1u) << "the rings are not framed in turn";
  EXPECT_EQ(manager_.indicators().count(AsHwnd(own.winId())), 1u);
  manager_.stopMonitor();
}

}  // namespace
