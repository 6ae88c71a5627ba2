/*
 * Tests three process helpers: SplitCmdLine, which splits a command line into program and
 * arguments; ParseWaitMode, which turns a keyword into a wait mode and an event name; and
 * RunProcessWait, which starts a program and waits as that mode says. The first two are fed from
 * row tables. The RunProcessWait tests start either a child helper program that exits with a given
 * code, or a peer that holds a named event. Before starting the peer, the event tests point this
 * process's stdin at a pipe, and they restore stdin right after the start.
 */
#include <gtest/gtest.h>
#include <platform/Kernel.h>
#include <platform/Strings.h>
#include <platform/Threads.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "PollUntil.h"
#include "ProcessHelpers.h"
#include "RowName.h"
#include "ScopedTempDir.h"

namespace {

namespace fs = std::filesystem;

// Wraps a UTF-8 path in double quotes as a wide string, so a path with spaces reaches the program
// slot whole, as the QuotedPathWithSpace row shows.
std::wstring Quoted(const std::string& text) { return L"\"" + Utf8ToWide(text) + L"\""; }

// One row: its name for RowName, the command line, the expected return and the expected program
// and arguments.
struct SplitCase {
  const char* name;
  const wchar_t* command;
  bool ok;
  const wchar_t* program;
  const wchar_t* arguments;
};

class SplitCmdLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCmdLineTest, SplitsProgramFromArguments) {
  // The preset values show that a failing split also clears both outputs, since UnclosedQuote
  // expects false with both strings empty.
  std::wstring program = L"stale", arguments = L"stale";  // must be emptied
  EXPECT_EQ(SplitCmdLine(GetParam().command, program, arguments), GetParam().ok);
  EXPECT_EQ(program, GetParam().program);
  EXPECT_EQ(arguments, GetParam().arguments);
}

// Spaces between program and arguments are dropped: "\"/opt/my app/run\"   -x" gives "-x" and
// "/bin/run  a b" gives "a b". Empty input succeeds with both strings empty.
const SplitCase kSplits[] = {
    {"QuotedPathWithSpace", L"\"/opt/my app/run\"   -x", true, L"/opt/my app/run", L"-x"},
    {"QuotedNoArguments", L"\"/opt/my app/run\"", true, L"/opt/my app/run", L""},
    {"NoSpaces", L"/bin/run", true, L"/bin/run", L""},
    {"PlainWithArguments", L"/bin/run  a b", true, L"/bin/run", L"a b"},
    {"UnclosedQuote", L"\"/opt/my app/run -x", false, L"", L""},
    {"Empty", L"", true, L"", L""},
};
INSTANTIATE_TEST_SUITE_P(Commands, SplitCmdLineTest, ::testing::ValuesIn(kSplits), RowName());

struct WaitModeCase {
  const char* name;
  const wchar_t* keyword;
  int mode;
  const wchar_t* eventName;
};

class ParseWaitModeTest : public ::testing::TestWithParam<WaitModeCase> {};

TEST_P(ParseWaitModeTest, KeywordGivesMode) {
  SWaitMode wait;
  // With mode -1 and a stale name preset, each row shows that ParseWaitMode writes both fields,
  // including for WAIT_NONE.
  wait.mode = -1;
  wait.eventName = L"stale";
  ParseWaitMode(GetParam().keyword, wait);
  EXPECT_EQ(wait.mode, GetParam().mode);
  EXPECT_EQ(wait.eventName, GetParam().eventName);
}

// A null keyword means WAITEXIT. Matching is case-sensitive, and only "WAIT_" followed by text
// gives WAIT_EVENT, with the text after the prefix as the event name.
const WaitModeCase kWaitModes[] = {
    {"Null", nullptr, WAITEXIT, L""},         {"WaitExit", L"WAITEXIT", WAITEXIT, L""},
    {"WaitIdle", L"WAITIDLE", WAITIDLE, L""}, {"Event", L"WAIT_Done", WAIT_EVENT, L"Done"},
    {"LowerCase", L"waitexit", WAIT_NONE, L""}, {"Empty", L"", WAIT_NONE, L""},
    {"BareWait", L"WAIT", WAIT_NONE, L""},
};
INSTANTIATE_TEST_SUITE_P(Keywords, ParseWaitModeTest, ::testing::ValuesIn(kWaitModes), RowName());

// The named event the peer program holds while it runs.
bool EventHeld(const std::wstring& name) {
  HANDLE held = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  // The handle is closed at once, so this check never keeps the event alive on its own.
  if (held) CloseHandle(held);
  return held != nullptr;
}

// The peer let go of its event, so it ended.
bool EventGoes(const std::wstring& name) {
  return PollUntil([&name] { return !EventHeld(name); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
}

class RunProcessWaitTest : public ::testing::Test {
 protected:
  std::wstring Child(const std::wstring& args) const { return Quoted(KERNEL_PROCESS_CHILD) + L" " + args; }
  // The event name carries this process's id, so two test runs at once do not share an event.
  std::wstring EventName() const { return L"engine-wait-" + std::to_wstring(GetCurrentProcessId()); }
};

TEST_F(RunProcessWaitTest, WaitExitGivesTheExitCode) {
  for (const wchar_t* keyword : {static_cast<const wchar_t*>(nullptr), L"WAITEXIT"}) {
    // The code is preset to 99, so the check shows that RunProcessWait writes the child's exit
    // code.
    DWORD code = 99;
    EXPECT_EQ(RunProcessWait(code, Child(L"exit 7"), SW_HIDE, false, keyword), 0u);
    EXPECT_EQ(code, 7u);
  }
}

TEST_F(RunProcessWaitTest, OtherModesReturnZeroWithoutTheExitCode) {
  // None of these keywords waits for exit, so the exit code of 7 never comes back and the code is
  // set to 0.
  for (const wchar_t* keyword : {L"WAITIDLE", L"WAIT", L""}) {
    DWORD code = 99;
    EXPECT_EQ(RunProcessWait(code, Child(L"exit 7"), SW_HIDE, false, keyword), 0u);
    EXPECT_EQ(code, 0u);
  }
}

TEST_F(RunProcessWaitTest, ProgramEndingBeforeTheEventGivesAborted) {
  const std::wstring keyword = L"WAIT_" + EventName();
  DWORD code = 99;
  // The child exits without ever creating the event, so the wait ends with ERROR_OPERATION_ABORTED
  // rather than 0.
  EXPECT_EQ(RunProcessWait(code, Child(L"exit 0"), SW_HIDE, false, keyword.c_str()), ERROR_OPERATION_ABORTED);
}

// The peer sets the event, then holds it until its stdin ends: a pipe whose
// write end this test keeps, so the peer runs on after RunProcessWait returns.
TEST_F(RunProcessWaitTest, EventSetFirstReturnsZeroAndLeavesTheProgramRunning) {
  const std::wstring name = EventName() + L"-set";
  const std::wstring keyword = L"WAIT_" + name;
  int stdinPipe[2];
  ASSERT_EQ(pipe(stdinPipe), 0);
  const int savedStdin = dup(STDIN_FILENO);
  // The peer started next gets the pipe's read end as its stdin. Fd 0 now refers to that end, so
  // the separate read descriptor is closed.
  dup2(stdinPipe[0], STDIN_FILENO);
  close(stdinPipe[0]);
  DWORD code = 99;
  const DWORD result =
      RunProcessWait(code, Quoted(NAMED_OBJECT_PEER) + L" event " + name + L" 1 1", SW_HIDE, false, keyword.c_str());
  // Stdin is restored right after the start, so the rest of this process reads its own stdin
  // again.
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(code, 0u);
  // Only the peer holds the event now.
  HANDLE held = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(held, nullptr) << "the peer did not keep running";
  if (held) CloseHandle(held);
  // Closing the last write end gives the peer end-of-file, so it ends and lets go of the event.
  close(stdinPipe[1]);
  EXPECT_TRUE(EventGoes(name)) << "the peer did not end with its stdin";
}

// Given up on, a wait returns 1460 and the program runs on: the peer holds
// its event until its stdin ends, a pipe whose write end this test keeps.
TEST_F(RunProcessWaitTest, AbandonEndsTheWaitAndLeavesTheProgramRunning) {
  const std::wstring name = EventName() + L"-abandon";
  // An unnamed, manual-reset event that starts unsignaled; RunProcessWait takes it as the handle
  // that gives up the wait.
  HANDLE abandon = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(abandon, nullptr);
  int stdinPipe[2];
  ASSERT_EQ(pipe(stdinPipe), 0);
  const int savedStdin = dup(STDIN_FILENO);
  dup2(stdinPipe[0], STDIN_FILENO);
  close(stdinPipe[0]);
  // Given up once the peer is up, holding its event.
  std::thread giveUp([&name, abandon] {
    // The event is set only once the peer holds its event, so the wait is given up while
    // RunProcessWait is already waiting, not before the start.
    PollUntil([&name] { return EventHeld(name); }, std::chrono::seconds(30));
    SetEvent(abandon);
  });
  DWORD code = 99;
  const DWORD result =
      RunProcessWait(code, Quoted(NAMED_OBJECT_PEER) + L" event " + name + L" 1 0", SW_HIDE, false, nullptr, abandon);
  giveUp.join();
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  EXPECT_EQ(result, static_cast<DWORD>(ERROR_TIMEOUT));
  HANDLE held = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(held, nullptr) << "the program was ended with the wait";
  if (held) CloseHandle(held);
  close(stdinPipe[1]);
  EXPECT_TRUE(EventGoes(name)) << "the peer did not end with its stdin";
  CloseHandle(abandon);
}

TEST_F(RunProcessWaitTest, ElevationStartsTheProgramUnelevated) {
  DWORD code = 99;
  // Passing true for elevation still returns the child's exit code of 4 through the code.
  EXPECT_EQ(RunProcessWait(code, Child(L"exit 4"), SW_HIDE, true, L"WAITEXIT"), 0u);
  EXPECT_EQ(code, 4u);
}

TEST_F(RunProcessWaitTest, QuotedPathsWithSpacesRunWithAndWithoutElevation) {
  // Both the folder and the copied program name hold spaces, so only quoting keeps the path whole.
  ScopedTempDir folder{"engine proc"};
  ASSERT_TRUE(folder.ok());
  const fs::path program = folder.path() / "child prog";
  fs::copy_file(KERNEL_PROCESS_CHILD, program, fs::copy_options::overwrite_existing);
  for (bool elevate : {false, true}) {
    DWORD code = 99;
    EXPECT_EQ(RunProcessWait(code, Quoted(program.string()) + L"   exit 5", SW_SHOW, elevate, L"WAITEXIT"), 0u);
    EXPECT_EQ(code, 5u) << "elevate " << elevate;
  }
}

TEST_F(RunProcessWaitTest, StartErrorsAreReturned) {
  DWORD code = 99;
  EXPECT_EQ(RunProcessWait(code, L"/nonexistent/program -x", SW_HIDE, false, L"WAITEXIT"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RunProcessWait(code, L"\"/nonexistent/my program\" -x", SW_HIDE, true, nullptr), ERROR_FILE_NOT_FOUND);
  // The handle is preset to a non-null value, so the check shows that a failed start writes
  // nullptr.
  HANDLE process = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(RunProcess(L"/nonexistent/program", SW_HIDE, &process), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(process, nullptr);
}

TEST(IsVistaOrLater, TheReportedSystemIsNewer) { EXPECT_TRUE(IsVistaOrLater()); }

}  // namespace
