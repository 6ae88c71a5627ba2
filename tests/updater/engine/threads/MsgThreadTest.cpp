/*
 * Runs a CMsgThread subclass that logs each message and timer it handles, then checks queue order,
 * exit code, timer behaviour, suspension and the deletion of each message. Messages are posted as
 * unique_ptr through PostUsrMsg, and CountedMsg's destructor counts every deletion in g_deleted,
 * so a test can tell handled, ignored and refused messages apart from lost ones. Posts made before
 * StartThread or after the thread has exited are refused, and the message is still deleted. Each
 * test ends the run with StopThread then WaitExit, and TearDown repeats both for tests that return
 * early.
 */
#include <gtest/gtest.h>
#include <platform/Kernel.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Msg.h"
#include "MsgThread.h"

namespace {

const DWORD kWaitMs = 10000;  // only a failing test reaches it

std::atomic<int> g_deleted{0};

class CountedMsg : public CMsg {
 public:
  using CMsg::CMsg;
  ~CountedMsg() override { ++g_deleted; }
};

enum { kRecord = 1, kStartTimer = 2, kSlow = 3, kIgnored = 4 };

// Records what it handles, as "m<n>" for messages and "t" for timers.
class RecordingThread : public CMsgThread {
 public:
  // A manual-reset event that starts unset, so once Go() sets it every later wait returns at once.
  RecordingThread() : go_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~RecordingThread() override { CloseHandle(go_); }
  void Go() { SetEvent(go_); }
  void DealUsrMsg(CMsg* msg) override {
    // A null message returns before anything is logged.
    if (!msg) return;
    switch (msg->GetType()) {
      case kStartTimer:
        // Blocking until Go() guarantees the nine slow messages are already queued when the timer
        // is started.
        WaitForSingleObject(go_, kWaitMs);
        timerId = StartTimer(1, 10);
        // The handler stays busy for 30 ms after starting the timer, while the slow messages still
        // wait, so the timeout has to queue behind them.
        Sleep(30);
        break;
      case kSlow:
        Sleep(15);
        break;
      case kIgnored:
        // Returning early leaves no log entry, but the thread still deletes the message.
        return;
    }
    Record("m" + std::to_string(msg->GetWParam()));
  }
  void OnTimeout(int id, LPARAM) override {
    // Stopping the timer inside its own callback is what makes it fire once.
    StopTimer(id);
    timedOutId = id;
    Record("t");
  }
  // Returns a copy taken under the lock, since the worker thread appends while the test reads.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(lock_);
    return log_;
  }
  std::atomic<int> timerId{0};
  std::atomic<int> timedOutId{-1};

 private:
  void Record(const std::string& entry) {
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back(entry);
  }
  HANDLE go_;
  std::mutex lock_;
  std::vector<std::string> log_;
};

class MsgThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { g_deleted = 0; }
  // A test that returns early on a failed assertion still has its thread ended here, before
  // thread_ is destroyed.
  void TearDown() override {
    thread_.StopThread(0);
    thread_.WaitExit(kWaitMs);
  }
  RecordingThread thread_;
};

TEST_F(MsgThreadTest, HandlesPostsInOrderAndStopsWithTheCodeGiven) {
  ASSERT_TRUE(thread_.StartThread());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kRecord, i, 0)));
  // All 50 queued posts are handled before the exit with code 7, so stopping drops nothing that
  // was already accepted.
  thread_.StopThread(7);
  ASSERT_TRUE(thread_.WaitExit(kWaitMs));
  EXPECT_EQ(thread_.GetExitCode(), 7);
  const std::vector<std::string> log = thread_.Log();
  ASSERT_EQ(log.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(log[i], "m" + std::to_string(i));
  EXPECT_EQ(g_deleted.load(), 50);
}

TEST_F(MsgThreadTest, MessagesAreDeletedAfterHandlingEvenWhenIgnored) {
  ASSERT_TRUE(thread_.StartThread());
  ASSERT_TRUE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kIgnored, 0, 0)));
  ASSERT_TRUE(thread_.PostUsrMsg(nullptr));  // a null message is handled and not deleted
  ASSERT_TRUE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kRecord, 1, 0)));
  thread_.StopThread(0);
  ASSERT_TRUE(thread_.WaitExit(kWaitMs));
  // The ignored message and the recorded one are deleted; the null post adds nothing to the count.
  EXPECT_EQ(g_deleted.load(), 2);
}

TEST_F(MsgThreadTest, AFailedPostDeletesTheMessage) {
  EXPECT_FALSE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kRecord, 0, 0)));
  // Before StartThread both kinds of post are refused; the refused CountedMsg is deleted, which
  // makes the count 1.
  EXPECT_FALSE(thread_.PostWindowsMessage(WM_USER + 5, 0, 0));
  EXPECT_EQ(g_deleted.load(), 1);

  ASSERT_TRUE(thread_.StartThread());
  thread_.StopThread(0);
  ASSERT_TRUE(thread_.WaitExit(kWaitMs));
  EXPECT_FALSE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kRecord, 0, 0)));
  EXPECT_EQ(g_deleted.load(), 2);
}

TEST_F(MsgThreadTest, PostsRacingTheStopAreHandledOrDeletedNeverLost) {
  ASSERT_TRUE(thread_.StartThread());
  thread_.StopThread(0);
  int accepted = 0;
  for (int i = 0; i < 200; ++i) {
    if (thread_.PostUsrMsg(std::make_unique<CountedMsg>(kIgnored, i, 0))) ++accepted;
  }
  ASSERT_TRUE(thread_.WaitExit(kWaitMs));
  // However the race went, every message was deleted exactly once.
  EXPECT_EQ(g_deleted.load(), 200);
  EXPECT_LE(accepted, 200);
}

TEST_F(MsgThreadTest, TimerWaitsBehindPostsAndComesOnceWithItsOwnId) {
  ASSERT_TRUE(thread_.StartThread());
  ASSERT_TRUE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kStartTimer, 0, 0)));
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kSlow, i, 0)));
  thread_.Go();  // everything is queued before the timer starts
  const auto timedOut = [this] { return thread_.timedOutId.load() != -1; };
  // Polls every 5 ms, for at most 1000 rounds, before giving up.
  for (int i = 0; i < 1000 && !timedOut(); ++i) Sleep(5);
  ASSERT_TRUE(timedOut());
  Sleep(30);  // a second period, had the timer not been stopped
  thread_.StopThread(0);
  ASSERT_TRUE(thread_.WaitExit(kWaitMs));
  std::vector<std::string> expected;
  for (int i = 0; i <= 9; ++i) expected.push_back("m" + std::to_string(i));
  expected.push_back("t");
  EXPECT_EQ(thread_.Log(), expected);
  // OnTimeout receives the id that StartTimer returned, and that id is not 0.
  EXPECT_EQ(thread_.timedOutId.load(), thread_.timerId.load());
  EXPECT_NE(thread_.timerId.load(), 0);
}

TEST_F(MsgThreadTest, SuspendedThreadHandlesNothingUntilResumed) {
  ASSERT_TRUE(thread_.StartThread());
  ASSERT_TRUE(thread_.Suspend());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(thread_.PostUsrMsg(std::make_unique<CountedMsg>(kRecord, i, 0)));
  // The five posts were accepted while the thread was suspended, yet after 100 ms none of them has
  // been handled.
  Sleep(100);
  EXPECT_TRUE(thread_.Log().empty());
  ASSERT_TRUE(thread_.Resume());
  thread_.StopThread(0);
  ASSERT_TRUE(thread_.WaitExit(kWaitMs));
  // After Resume, all five queued messages are handled before the stop takes effect.
  EXPECT_EQ(thread_.Log().size(), 5u);
}

}  // namespace
