/*
 * Tests the platform layer's Win32 thread, critical-section, wait, process, UUID and local-time
 * calls by running real threads and child processes and checking return values and last-error
 * codes. Each worker body takes a void* context. Gate pairs a manual-reset release event with an
 * atomic step counter: a test starts a worker through Begin, observes it while it is blocked or
 * counting, then sets the event so the worker returns before its handle is waited on and closed.
 * StartedChild runs the KERNEL_PROCESS_CHILD helper with a command string, and its destructor
 * waits for the child before closing both of its handles.
 */
#include <gtest/gtest.h>
#include <platform/Kernel.h>
#include <platform/Strings.h>
#include <platform/Threads.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PollUntil.h"

namespace {

// Waits that are expected to succeed use this ten-second bound, so a hung thread fails its test
// instead of blocking the whole run.
const DWORD kWaitMs = 10000;  // only a failing test reaches it

// The event is manual-reset and starts unsignalled, so once SetEvent opens it, it stays open.
// Every worker waiting on it or polling it then sees it, and nothing has to reset it.
struct Gate {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Only CountSteps increments this; the suspend test reads it from the main thread to tell a
  // running worker from a paused one.
  std::atomic<int> steps{0};
  ~Gate() { CloseHandle(release); }
};

// Blocks until the gate opens or kWaitMs passes, and returns 42 either way; the exit-code test
// expects that value once the thread has ended.
unsigned WaitForGate(void* context) {
  auto* gate = static_cast<Gate*>(context);
  WaitForSingleObject(gate->release, kWaitMs);
  return 42;
}

// Counts steps, sleeping between them, until the gate opens.
unsigned CountSteps(void* context) {
  auto* gate = static_cast<Gate*>(context);
  // A zero timeout makes this a poll. WAIT_TIMEOUT means the gate is still closed; any other
  // result, including a failed wait, ends the loop.
  while (WaitForSingleObject(gate->release, 0) == WAIT_TIMEOUT) {
    ++gate->steps;
    // Each iteration sleeps, which gives a pending suspend a point at which to pause the thread,
    // as the suspend test expects.
    Sleep(1);
  }
  return 0;
}

// _beginthreadex returns 0 on failure, so a failed start gives a null HANDLE, which callers check
// with ASSERT_NE. threadId is written only when a pointer is passed.
HANDLE Begin(unsigned (*body)(void*), void* context, unsigned* threadId = nullptr) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, context, 0, threadId));
}

TEST(Threads, HandleSignalsWithExitCodeOnceTheFunctionReturns) {
  Gate gate;
  unsigned threadId = 0;
  HANDLE thread = Begin(WaitForGate, &gate, &threadId);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(threadId, 0u);
  EXPECT_NE(threadId, GetCurrentThreadId());
  // A 20 ms timeout shows that the thread is still blocked on the gate, and its exit code must
  // read STILL_ACTIVE until it returns.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Opening the gate lets WaitForGate return 42. Only after that does the handle signal and
  // GetExitCodeThread report the value.
  SetEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(thread, kWaitMs), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, WaitOutlivesTheHandleBeingClosedElsewhere) {
  Gate gate;
  HANDLE thread = Begin(WaitForGate, &gate);
  ASSERT_NE(thread, nullptr);
  HANDLE own = nullptr;
  // The duplicate is a second reference to the same thread. The waiter waits on it while this
  // thread closes both references.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &own, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  std::atomic<DWORD> result{WAIT_FAILED};
  // The handles are closed only once the waiter is known to be inside its
  // wait: closed before, the wait would rightly fail.
  static std::atomic<HANDLE> watched;
  static std::atomic<bool> waiting;
  watched = own;
  waiting = false;
  // The hook receives the handle of a wait that is starting and raises the flag only for the
  // duplicate, ignoring other waits in the process.
  SetWaitHookForTests([](HANDLE handle) {
    if (handle == watched.load()) waiting = true;
  });
  std::thread waiter([&] { result = WaitForSingleObject(own, kWaitMs); });
  // Polls every 1 ms for up to 10 s until the waiter is inside WaitForSingleObject.
  PollUntil([&] { return waiting.load(); }, std::chrono::seconds(10), std::chrono::milliseconds(1));
  // The hook is cleared before the handles are closed, so later waits no longer touch the statics.
  SetWaitHookForTests(nullptr);
  EXPECT_TRUE(waiting.load()) << "the waiter never began its wait";
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(own));  // the waiter's reference is its own
  SetEvent(gate.release);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  // With both references closed the value names nothing, so a zero-timeout wait fails with
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(WaitForSingleObject(own, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Threads, SuspendPausesAtTheNextSleepAndResumeContinues) {
  Gate gate;
  HANDLE thread = Begin(CountSteps, &gate);
  ASSERT_NE(thread, nullptr);
  while (gate.steps < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // SuspendThread returns the previous suspend count, so two calls return 0 and then 1 and leave
  // the count at 2.
  EXPECT_EQ(SuspendThread(thread), 0u);
  EXPECT_EQ(SuspendThread(thread), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it reach a checkpoint
  const int paused = gate.steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A running worker would add many steps in 50 ms at about one step per millisecond. Allowing one
  // step covers an iteration that was already under way when the pause took hold.
  EXPECT_LE(gate.steps - paused, 1) << "a suspended thread went on sleeping and counting";
  // ResumeThread also returns the previous count, 2 and then 1, so the worker runs again only
  // after the second call.
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(ResumeThread(thread), 1u);
  const int resumed = gate.steps;
  while (gate.steps < resumed + 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SetEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(thread, kWaitMs), WAIT_OBJECT_0);
  // Resuming a thread that has already exited still succeeds and returns its count, 0 after the
  // two resumes.
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

// The test initializes section itself. entered tells the test that the worker owns the section,
// and release lets the worker give it up.
struct SectionHolder {
  CRITICAL_SECTION section;
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

unsigned HoldSectionWhileWaiting(void* context) {
  auto* holder = static_cast<SectionHolder*>(context);
  EnterCriticalSection(&holder->section);
  SetEvent(holder->entered);
  WaitForSingleObject(holder->release, kWaitMs);  // no pause here: the section is held
  LeaveCriticalSection(&holder->section);
  // Here, after the section has been left, the pending suspend takes hold, so the worker pauses
  // without owning the section.
  Sleep(1);
  return 0;
}

TEST(Threads, SuspendedThreadIsNotPausedHoldingACriticalSection) {
  SectionHolder holder;
  InitializeCriticalSection(&holder.section);
  HANDLE thread = Begin(HoldSectionWhileWaiting, &holder);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(holder.entered, kWaitMs), WAIT_OBJECT_0);
  // The suspend is requested while the worker is blocked inside the section, and the test expects
  // it not to pause there.
  SuspendThread(thread);
  SetEvent(holder.release);
  // The thread leaves the section, then pauses at its Sleep.
  EnterCriticalSection(&holder.section);
  LeaveCriticalSection(&holder.section);
  // A 50 ms timeout shows that the suspend did take effect once the section was free.
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  ResumeThread(thread);
  EXPECT_EQ(WaitForSingleObject(thread, kWaitMs), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(holder.entered);
  CloseHandle(holder.release);
  DeleteCriticalSection(&holder.section);
}

TEST(Threads, TerminateIsRefused) {
  Gate gate;
  HANDLE thread = Begin(WaitForGate, &gate);
  ASSERT_NE(thread, nullptr);
  // TerminateThread is not offered: it fails with ERROR_NOT_SUPPORTED, and the 10 ms timeout below
  // shows the thread is still running.
  EXPECT_FALSE(TerminateThread(thread, 3));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
  // The worker still has to be released through the gate before its handle can signal.
  SetEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(thread, kWaitMs), WAIT_OBJECT_0);
  CloseHandle(thread);
}

TEST(Threads, BadHandlesAndFlagsFail) {
  // A failing SuspendThread or ResumeThread returns (DWORD)-1, and a null handle sets
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(SuspendThread(nullptr), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // An event is a valid handle but not a thread, so ResumeThread fails on it too; only the return
  // value is checked.
  EXPECT_EQ(ResumeThread(event), static_cast<DWORD>(-1));
  CloseHandle(event);
  Gate gate;
  // Creation flags are refused: nothing starts, 0 is returned and ERROR_INVALID_PARAMETER is set,
  // so the gate's worker never runs.
  EXPECT_EQ(_beginthreadex(nullptr, 0, WaitForGate, &gate, /*CREATE_SUSPENDED=*/4, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The counter is a plain int, so the final total is exact only if the section keeps the other
// threads out during each increment.
unsigned EnterTwiceAndCount(void* context) {
  auto* shared = static_cast<std::pair<CRITICAL_SECTION*, int*>*>(context);
  for (int i = 0; i < 1000; ++i) {
    EnterCriticalSection(shared->first);
    EnterCriticalSection(shared->first);  // recursive
    ++*shared->second;
    LeaveCriticalSection(shared->first);
    LeaveCriticalSection(shared->first);
  }
  return 0;
}

TEST(CriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  int counter = 0;
  std::pair<CRITICAL_SECTION*, int*> shared(&section, &counter);
  std::vector<HANDLE> threads;
  // Four workers share one section and one counter: 4 × 1000 = 4000 is reached only if no
  // increment is lost.
  for (int i = 0; i < 4; ++i) threads.push_back(Begin(EnterTwiceAndCount, &shared));
  for (HANDLE thread : threads) {
    EXPECT_EQ(WaitForSingleObject(thread, kWaitMs), WAIT_OBJECT_0);
    CloseHandle(thread);
  }
  EXPECT_EQ(counter, 4000);
  // While this thread holds the section, another thread's TryEnter must fail. This thread's own
  // TryEnter succeeds recursively, which is why two Leaves follow.
  EnterCriticalSection(&section);
  std::atomic<BOOL> otherGot{TRUE};
  std::thread other([&] { otherGot = TryEnterCriticalSection(&section); });
  other.join();
  EXPECT_FALSE(otherGot.load());
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
}

class StartedChild {
 public:
  explicit StartedChild(const std::string& args) {
    // The child path is quoted so that spaces in it stay one argument. args is appended unquoted,
    // for example "sleep 300".
    std::wstring line = L"\"" + Utf8ToWide(KERNEL_PROCESS_CHILD) + L"\" " + Utf8ToWide(args);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command-line buffer, so a mutable wstring buffer is passed
    // instead of a literal.
    ok_ = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
  }
  // The destructor waits up to kWaitMs for the child to exit before closing its handles, so each
  // test block ends only once its child has finished or the bound has passed.
  ~StartedChild() {
    if (!ok_) return;
    WaitForSingleObject(info_.hProcess, kWaitMs);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool ok() const { return ok_; }
  HANDLE process() const { return info_.hProcess; }

 private:
  PROCESS_INFORMATION info_ = {};
  BOOL ok_ = FALSE;
};

TEST(WaitForMultipleObjects, EventOrProcessWhicheverComesFirst) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    StartedChild child("exit 0");
    ASSERT_TRUE(child.ok());
    const HANDLE both[2] = {event, child.process()};
    // The "exit 0" child ends while the event stays unsignalled, so the wait returns index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kWaitMs), WAIT_OBJECT_0 + 1);
  }
  {
    StartedChild child("sleep 300");
    ASSERT_TRUE(child.ok());
    const HANDLE both[2] = {event, child.process()};
    // The sleeping child is still running and the event is unset, so a 20 ms wait times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20), WAIT_TIMEOUT);
    // The setter signals the event after 20 ms, while the child is expected to be still running,
    // so index 0 is returned.
    std::thread setter([event] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      SetEvent(event);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kWaitMs), WAIT_OBJECT_0);
    setter.join();
    // Both signalled: the lower index wins.
    EXPECT_EQ(WaitForSingleObject(child.process(), kWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  }
  // The event is closed only after both children's destructors have waited for them.
  CloseHandle(event);
}

TEST(WaitForMultipleObjects, AutoResetEventIsTakenOnlyWhenItsIndexIsReturned) {
  HANDLE first = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  const HANDLE both[2] = {first, second};
  // Both events are auto-reset and start signalled. A wait resets only the event whose index it
  // returns: the first call takes 0, the second finds only 1 signalled, and the third finds
  // neither.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  CloseHandle(first);
  CloseHandle(second);
}

TEST(WaitForMultipleObjects, RefusesWhatItCannotDo) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  const HANDLE handles[2] = {event, nullptr};
  // A null entry fails the whole wait even though the event is signalled.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Waiting for all handles (TRUE) is refused, even for a single handle.
  EXPECT_EQ(WaitForMultipleObjects(1, handles, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A count of zero is refused as an invalid parameter.
  EXPECT_EQ(WaitForMultipleObjects(0, handles, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(event);
}

TEST(ProcessControl, ErrorModeIsKeptAndInputIdleReturnsAtOnce) {
  // SetErrorMode returns the previous mode, so getting 0xFFFF back shows the mode was kept as
  // given. The second call also restores the original mode.
  const UINT before = SetErrorMode(0xFFFF);
  EXPECT_EQ(SetErrorMode(before), 0xFFFFu);
  StartedChild child("sleep 50");
  ASSERT_TRUE(child.ok());
  // WaitForInputIdle does not wait: it returns 0 at once for a running child even with INFINITE,
  // and WAIT_FAILED for a null handle.
  EXPECT_EQ(WaitForInputIdle(child.process(), INFINITE), 0u);
  EXPECT_EQ(WaitForInputIdle(nullptr, INFINITE), WAIT_FAILED);
}

TEST(Uuid, RandomVersionFourInLowerCaseText) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 100; ++i) {
    UUID uuid;
    ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
    RPC_WSTR text = nullptr;
    ASSERT_EQ(UuidToStringW(&uuid, &text), RPC_S_OK);
    const std::wstring value = text;
    // RpcStringFreeW frees the text and sets the pointer to null, which the next line checks.
    // value has already taken its own copy.
    RpcStringFreeW(&text);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(value.size(), 36u);
    // Hyphens at indexes 8, 13, 18 and 23 give the 8-4-4-4-12 layout.
    for (size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(value[at], L'-') << WideToUtf8(value);
    // Index 14 holds the version digit, which is 4 for a random UUID.
    EXPECT_EQ(value[14], L'4');
    // The search starts at index 19, where the variant digit is.
    EXPECT_NE(value.find_first_of(L"89ab", 19), std::wstring::npos);
    EXPECT_EQ(value.find_first_not_of(L"0123456789abcdef-"), std::wstring::npos) << WideToUtf8(value);
    seen.insert(value);
  }
  // One hundred calls must produce one hundred distinct strings.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(LocalTime, AgreesWithTheCLibrary) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::time_t seconds = std::time(nullptr);
  std::tm local = {};
  // The two calls read the clock separately, so only the slowly changing year and month are
  // compared.
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME counts from year 0 and month 1.
  EXPECT_EQ(now.wYear, local.tm_year + 1900);
  EXPECT_EQ(now.wMonth, local.tm_mon + 1);
  EXPECT_LT(now.wMilliseconds, 1000);
}

}  // namespace
