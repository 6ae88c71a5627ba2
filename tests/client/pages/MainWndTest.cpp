/*
 * Drives MainWnd against the fake SDK. Each test makes a fresh window with no parent and steers it
 * through its slots, the tray singleton or a window message. It then reads back the stack page,
 * the requests the fake recorded per fakesdk::Call, the texts of modal windows and the window's
 * visibility. The exit cases run as a table over SDK states. The single-instance test points
 * XDG_RUNTIME_DIR at a temporary folder, so the instance block it opens is its own.
 */
#include <platform/Kernel.h>
#include <platform/User.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMenu>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

#include "App.h"
#include "EventWait.h"
#include "FakeSdk.h"
#include "MainWnd.h"
#include "PageFixture.h"
#include "RowName.h"
#include "ScreenShareWnd.h"
#include "SystemTrayIcon.h"

namespace {

using namespace CORVANESDK;
using fakesdk::Call;

class MainWndTest : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    wnd_ = std::make_unique<MainWnd>(nullptr);
  }
  // The window is destroyed before the base fixture tears down, the reverse of the order SetUp
  // built them in.
  void TearDown() override {
    wnd_.reset();
    PageFixture::TearDown();
  }
  // Index of the main stack's current page: the tests below take 0 as the search page and 1 as the
  // sharing page.
  int page() const { return wnd_->stack()->currentIndex(); }
  // How many requests of that kind the fake SDK has recorded so far. Tests compare counts taken
  // before and after an action rather than expecting a reset.
  size_t count(Call call) const { return fakesdk::RequestsOf(call).size(); }

  std::unique_ptr<MainWnd> wnd_;
};

TEST_F(MainWndTest, StartsOnTheSearchPageAndSearchesOnce) {
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(wnd_->windowTitle(), "Corvane");
  // The first search is awaited rather than read at once, and must be exactly one: a count that
  // has already reached 2 fails the wait.
  EXPECT_TRUE(WaitFor([&] { return count(Call::Search) == 1; }));
}

TEST_F(MainWndTest, AConnectedBoxShowsTheSharingPage) {
  fakesdk::ScriptConnectAccepted();
  // The spy is attached before connecting so the titles set during slot_connectBox are caught;
  // only the last one is checked.
  QSignalSpy titles(wnd_->sharePage(), &ScreenShareWnd::s_titleChange);
  wnd_->slot_connectBox(ListedBox());
  EXPECT_EQ(page(), 1);
  // The page was put into its connected state.
  ASSERT_GE(titles.count(), 1);
  EXPECT_TRUE(titles.last().at(0).toString().endsWith("-connected")) << titles.last().at(0).toString().toStdString();
}

TEST_F(MainWndTest, AFailedConnectStaysOnTheSearchPage) {
  fakesdk::ScriptConnectUnreachable();
  // AnswerModals runs the connect and deals with the modal window the failure opens, so the slot
  // returns and the page can be read.
  AnswerModals([&] { wnd_->slot_connectBox(ListedBox()); });
  EXPECT_EQ(page(), 0);
}

TEST_F(MainWndTest, AReconnectThatConnectsShowsTheSharingPage) {
  fakesdk::ScriptConnectAccepted();
  wnd_->slot_reConnectBox(ListedBox());
  EXPECT_EQ(page(), 1);
}

TEST_F(MainWndTest, AnUnreachableBoxOnReconnectWaitsForTheNextAttempt) {
  // The sharing page is set directly, and Settle gives pending work time to land, so the search
  // count taken next is a steady baseline.
  wnd_->stack()->setCurrentIndex(1);
  Settle(150);
  const size_t searches = count(Call::Search);
  fakesdk::ScriptConnectUnreachable();
  wnd_->slot_reConnectBox(ListedBox());
  EXPECT_EQ(page(), 1);
  // Example: with a baseline of 1 search, the count must still be 1 after the unreachable
  // reconnect, and the page must still be 1.
  EXPECT_EQ(count(Call::Search), searches);
}

TEST_F(MainWndTest, ARefusedCodeOnReconnectGoesBackToTheSearch) {
  wnd_->stack()->setCurrentIndex(1);
  Settle(150);
  const size_t searches = count(Call::Search);
  // The single scripted ConnectBox reply carries CVNTY_CONNCODE_FAILED.
  fakesdk::Script(Call::ConnectBox, {{0, 0, CVNTY_CONNCODE_FAILED, {}}});
  // The refusal keeps the dialog open on its failure page; the user leaves.
  QTimer leave;
  // slot_reConnectBox blocks in the dialog's modal loop, so this timer fires inside that loop
  // every 10 ms. It clicks exitBtn once the failure page shows it, and does nothing while there is
  // no modal window or no visible button.
  QObject::connect(&leave, &QTimer::timeout, [] {
    auto* modal = QApplication::activeModalWidget();
    auto* button = modal ? modal->findChild<QAbstractButton*>("exitBtn") : nullptr;
    if (button && button->isVisible()) button->click();
  });
  leave.start(10);
  wnd_->slot_reConnectBox(ListedBox());
  EXPECT_EQ(page(), 0);
  // Going back to the search page must start exactly one new search.
  EXPECT_TRUE(WaitFor([&] { return count(Call::Search) == searches + 1; }));
}

// One exit scenario: the SDK state to set, how the sharing question is answered, and what must
// follow.
struct ExitCase {
  const char* name;
  int state;
  const char* answer;  // the question's button; "" closes it, nullptr: no question
  // Whether QuitsDuring must see the application quit within its 3000 ms.
  bool quits;
  // Whether exactly one DisconnectBox request must be made; this also decides whether the window
  // ends hidden.
  bool disconnects;
};

class MainWndExitTest : public MainWndTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(MainWndExitTest, ExitFromTheTray) {
  const ExitCase& c = GetParam();
  fakesdk::SetState(c.state);
  wnd_->show();
  bool quit = false;
  // AnswerModals wraps the exit so that any question is answered with c.answer while QuitsDuring
  // waits for the quit. It returns the texts of the questions it met; a nullptr answer passes a
  // default QString.
  const QStringList questions =
      AnswerModals([&] { quit = QuitsDuring([&] { emit CSystemTrayIcon::instance().s_exitApp(); }, 3000); },
                   c.answer ? QString::fromUtf8(c.answer) : QString());
  EXPECT_EQ(quit, c.quits);
  EXPECT_EQ(count(Call::DisconnectBox), c.disconnects ? 1u : 0u);
  EXPECT_EQ(questions.size(), c.answer ? 1 : 0);
  if (c.answer) {
    EXPECT_TRUE(questions.value(0).contains("you are sharing the screen"));
  }
  // The window ends hidden exactly when a disconnect was made; the Idle row, for one, quits with
  // the window still visible.
  EXPECT_EQ(wnd_->isVisible(), !c.disconnects);
}

// Each row pairs a name with the value fakesdk::SetState sets. Example: SharingAnswerNo sets 6,
// meets one question, answers No and neither quits nor disconnects; SharingAnswerYes, with the
// same state, does both.
const ExitCase kExitCases[] = {
    {"Idle", 0, nullptr, true, false},
    {"Connecting", 1, nullptr, true, false},
    {"Connected", 4, nullptr, true, true},
    {"ShareStarting", 5, nullptr, true, false},
    {"SharingAnswerNo", 6, "No", false, false},
    {"SharingQuestionClosed", 6, "", false, false},
    {"SharingAnswerYes", 6, "Yes", true, true},
    {"PausedAnswerYes", 7, "Yes", true, true},
};
INSTANTIATE_TEST_SUITE_P(States, MainWndExitTest, ::testing::ValuesIn(kExitCases), RowName());

TEST_F(MainWndTest, ClosingWhileConnectedDisconnectsAndQuits) {
  // The state the Connected row of kExitCases uses: closing the window must disconnect once and
  // quit, as the tray's exit does in that state.
  fakesdk::SetState(4);
  wnd_->show();
  EXPECT_TRUE(QuitsDuring([&] { wnd_->close(); }));
  EXPECT_EQ(count(Call::DisconnectBox), 1u);
}

TEST_F(MainWndTest, TrayClicksShowTheWindowOtherReasonsDoNot) {
  QSignalSpy shown(&CSystemTrayIcon::instance(), &CSystemTrayIcon::s_showNormal);
  // Indexed by QSystemTrayIcon::ActivationReason: Unknown 0, Context 1, DoubleClick 2, Trigger 3,
  // MiddleClick 4. Only a double click or a plain click asks for the window.
  const int expected[] = {0, 0, 1, 1, 0};
  for (int reason = 0; reason <= 4; ++reason) {
    shown.clear();
    CSystemTrayIcon::instance().iconActivated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
    EXPECT_EQ(shown.count(), expected[reason]) << "reason " << reason;
  }
  // The signal must also reach this window: a Trigger on a hidden window must leave it visible.
  wnd_->hide();
  CSystemTrayIcon::instance().iconActivated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(wnd_->isVisible());
}

TEST_F(MainWndTest, TrayMenuHoldsTheThreeActionsInOrder) {
  const QList<QAction*> actions = CSystemTrayIcon::instance().menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "show main window");
  EXPECT_EQ(actions[1]->text(), "&About");
  EXPECT_EQ(actions[2]->text(), "&Exit");
  QSignalSpy show(&CSystemTrayIcon::instance(), &CSystemTrayIcon::s_showNormal);
  QSignalSpy about(&CSystemTrayIcon::instance(), &CSystemTrayIcon::s_showAboutDialog);
  QSignalSpy exit(&CSystemTrayIcon::instance(), &CSystemTrayIcon::s_exitApp);
  // Exit is left untriggered here; its path is covered by the exit table.
  actions[0]->trigger();
  actions[1]->trigger();
  EXPECT_EQ(show.count(), 1);
  EXPECT_EQ(about.count(), 1);
  EXPECT_EQ(exit.count(), 0);
  EXPECT_EQ(CSystemTrayIcon::instance().trayIcon()->toolTip(), "Corvane");
}

TEST_F(MainWndTest, ActivationMessageIsAnsweredAndRaisesTheWindow) {
  QSignalSpy activated(wnd_.get(), &MainWnd::s_AcitveMainDlg);
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(wnd_->winId()));
  std::atomic<bool> done{false};
  LRESULT sent = 0;
  ULONG_PTR reply = 0;
  // From another thread, as another process would: the answer comes from
  // this (the GUI) thread's event loop.
  std::thread sender([&] {
    // With SMTO_BLOCK and a 3000 ms limit, a zero result means no answer came in time.
    sent = SendMessageTimeoutW(window, WM_ACTIVATE_MAIN, 0, 0, SMTO_BLOCK, 3000, &reply);
    done = true;
  });
  // The GUI thread must keep serving events while it waits. Joining the sender at once would block
  // the very loop that answers the message, and the send would end in its timeout.
  EXPECT_TRUE(WaitFor([&] { return done.load(); }));
  sender.join();
  EXPECT_NE(sent, 0);
  EXPECT_EQ(reply, ACTIVATE_REPLY_OK);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_TRUE(wnd_->isVisible());
}

// Before its event loop runs, the window cannot answer: a second start that
// found it then would end this client as a hung one. Until it is published,
// a second start waits for a client still starting.
TEST_F(MainWndTest, TheWindowIsPublishedOnlyOnceItsLoopRuns) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  // The block of a folder of this test's own, never a running client's.
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  // On any way out of the test, the window goes first, then the block is cleared and closed, then
  // the variable is restored, or removed if it was unset.
  const auto restore = qScopeGuard([&] {
    wnd_.reset();
    theApp.instanceBlock().clear();
    theApp.instanceBlock().closeForTest();
    if (oldRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", oldRuntime);
  });
  // The window from SetUp existed before this block was opened, so a new one is made after open();
  // that window is the one that publishes into the block.
  wnd_.reset();
  ASSERT_EQ(theApp.instanceBlock().open(), 0u);
  wnd_ = std::make_unique<MainWnd>(nullptr);
  ASSERT_TRUE(wnd_->hasMessagePort());
  // Right after construction the loop has not run, so word 1 must still be 0.
  EXPECT_EQ(theApp.instanceBlock().word(1), 0) << "published before its port can answer";
  const int window = static_cast<int>(wnd_->winId());
  // Once the wait lets the loop run, word 1 holds the window id and word 0 the process id.
  EXPECT_TRUE(WaitFor([&] { return theApp.instanceBlock().word(1) == window; }));
  EXPECT_EQ(theApp.instanceBlock().word(0), static_cast<int>(GetCurrentProcessId()));
}

TEST_F(MainWndTest, AHungWindowTimesOut) {
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(wnd_->winId()));
  // The reply starts non-zero so the check below shows that the send set it to 0.
  ULONG_PTR reply = 7;
  // This thread does not serve its events while it waits: nobody answers.
  EXPECT_EQ(SendMessageTimeoutW(window, WM_ACTIVATE_MAIN, 0, 0, SMTO_BLOCK, 200, &reply), 0);
  // A zero result from the 200 ms send, with ERROR_TIMEOUT as the last error, shows the send timed
  // out rather than failed otherwise.
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(reply, 0u);
  Settle(100);
}

TEST_F(MainWndTest, OnlyTheUpdateNotificationIsHandled) {
  // CVNTY_CONNECT_FAILED and CVNTY_DISCONNECTED must open no message box at all.
  QStringList boxes = AnswerModals([&] {
    wnd_->slot_netNfy(CVNTY_CONNECT_FAILED, {});
    wnd_->slot_netNfy(CVNTY_DISCONNECTED, {});
  });
  EXPECT_TRUE(boxes.isEmpty());
  boxes = AnswerModals([&] {
    wnd_->slot_netNfy(CVNTY_NEED_UPDATE, {{"NewVersion", "1.2.3.4"}, {"UpdateUrl", "10.0.0.5/u"}});
  });
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains("Version too low, need update!"));
}

}  // namespace
