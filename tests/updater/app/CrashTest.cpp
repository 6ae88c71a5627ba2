// The real program crashing on each of its kinds of thread: the update
// thread, the transfer thread and the trace writer itself, and where the
// crash hooks must neither allocate nor lock: holding the trace queue's lock,
// and aborting inside free after a double free. Each crash ends the process
// with a dump whose whole trailer holds the end of the log as it was on disk;
// none may hang the process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ChildProcess.h"
#include "RealUpdater.h"
#include "RowName.h"
#include "ScopedTempDir.h"
#include "UpdateFixture.h"
#include "UpdateServer.h"

namespace {

struct CrashCase {
  const char* name;
  int where;  // the CRASH hook's value
  int signal;
  const char* code;
  bool heapFault;  // caught by AddressSanitizer itself in a sanitized build
};

const CrashCase kCrashes[] = {
    {"UpdateThread", 1, SIGSEGV, "C0000005", false},
    {"TransferThread", 2, SIGSEGV, "C0000005", false},
    {"TraceWriter", 3, SIGSEGV, "C0000005", false},
    {"TraceQueueLocked", 4, SIGSEGV, "C0000005", false},
    {"DoubleFree", 5, SIGABRT, "C0000409", true},
};

// The trailer's lines after the path, in their order; the last runs on with
// the log's lines.
const char* const kTrailerLines[] = {"Exception code:0x", "Fault address:0x", "Module:CorvaneUpdate\n",
                                     "MeetVer:",          "ExeVer:",          "DumpTime:",
                                     "PCID:",             "ExePath:",         "LastLogData:"};

// The dump's text trailer: its length + 4 is the file's last word.
std::string Trailer(const std::string& dump) {
  if (dump.size() < 4) return "";
  const auto byte = [&dump](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(dump[at])); };
  const size_t end = dump.size() - 4;
  const uint32_t length = byte(end) | byte(end + 1) << 8 | byte(end + 2) << 16 | byte(end + 3) << 24;
  if (length < 5 || length > dump.size()) return "";
  std::string trailer = dump.substr(dump.size() - length, length - 4);
  if (trailer.empty() || trailer.back() != '\0') return "";
  trailer.pop_back();
  return trailer;
}

// Seconds of the local time "YYYY-MM-DD hh:mm:ss" at text[at], -1 when none.
long long LocalSeconds(const std::string& text, size_t at) {
  std::tm fields = {};
  if (at == std::string::npos || sscanf(text.c_str() + at, "%4d-%2d-%2d %2d:%2d:%2d", &fields.tm_year, &fields.tm_mon,
                                        &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6) {
    return -1;
  }
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  return static_cast<long long>(timegm(&fields));
}

// The time stamp of the log line holding text.
long long LineTime(const std::string& log, const std::string& text) {
  const size_t found = log.find(text);
  if (found == std::string::npos) return -1;
  const size_t start = log.rfind('\n', found);
  return LocalSeconds(log, start == std::string::npos ? 1 : start + 2);  // after "["
}

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, EndsWithADumpThatHoldsTheLogsLastLines) {
#ifdef CORVANE_SANITIZED
  if (GetParam().heapFault) GTEST_SKIP() << "the sanitizer reports a double free itself";
#endif
  ScopedTempDir root{ScopedTempDir::kAwkwardPrefix};
  ASSERT_TRUE(root.ok());
  FixtureLayout layout;
  std::string error;
  ASSERT_TRUE(ParseFixtureLayout("file Corvane client\nfile big.bin random 200000 changed\n", &layout, &error))
      << error;
  FixtureTree tree;
  ASSERT_TRUE(WriteFixture(layout, {UPDATEFIXTURE_COMMAND, UPDATEFIXTURE_CLIENT, ""}, root.folder(), &tree, &error))
      << error;
  UpdateServer server;
  ASSERT_TRUE(server.Start("127.0.0.1", tree.server));
  // The transfer is still going when the crash comes.
  server.SetThrottle(50000);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());

  RealUpdater updater(tree.oldProgram);
  ASSERT_TRUE(updater.ok());
  updater.AddEnvironment("CORVANE_UPDATE_TEST_CRASH=" + std::to_string(GetParam().where));
  // Every thread allocates from the arena whose lock the double free holds:
  // a crash hook that allocated would wait for ever.
  if (GetParam().heapFault) updater.AddEnvironment("MALLOC_ARENA_MAX=1");
  // A zone far from UTC: a crash hook's clock that missed the offset shows.
  updater.AddEnvironment("TZ=CVT-5:45");
  ChildProcess child;
  ASSERT_TRUE(updater.Start(UpdaterArgument({{address}, "1.0.0.2", address}), &child));
  // Far more than a crash needs; a hang is killed here and fails below.
  const ChildResult end = child.wait(std::chrono::seconds(30));
  const std::string log = ReadWholeFile(updater.AppLog());
  ASSERT_TRUE(end.finished) << "the process hung in its crash\n" << log;
  ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status << "\n" << log;
  EXPECT_EQ(WTERMSIG(end.status), GetParam().signal);

  const std::string dumpPath = tree.oldProgram + "Log/FileDownload.dmp";
  const std::string dump = ReadWholeFile(dumpPath);
  ASSERT_EQ(dump.compare(0, 4, "MDMP"), 0) << "no minidump\n" << log;
  const std::string trailer = Trailer(dump);
  ASSERT_NE(trailer, "") << "no dump with a trailer\n" << log;
  // The whole trailer, line by line in its order.
  size_t at = 0;
  ASSERT_EQ(trailer.compare(0, dumpPath.size() + 1, dumpPath + "\n"), 0) << trailer;
  at = dumpPath.size() + 1;
  for (const char* line : kTrailerLines) {
    ASSERT_EQ(trailer.compare(at, strlen(line), line), 0) << "expected " << line << " at " << at << ":\n" << trailer;
    if (std::string(line) == "LastLogData:") break;
    at = trailer.find('\n', at);
    ASSERT_NE(at, std::string::npos) << trailer;
    ++at;
  }
  EXPECT_NE(trailer.find(std::string("Exception code:0x") + GetParam().code + "\n"), std::string::npos) << trailer;
  // The hook's own line reached the log, though it may not queue one.
  EXPECT_NE(log.find("app dumped to: " + dumpPath + "\n"), std::string::npos) << log;
  // The hook's times are local times too: after the last lines queued as
  // usual, and no later than minutes after them however loaded the machine.
  const long long before = LineTime(log, "destVer:1.0.0.2");
  const long long hook = LineTime(log, "app dumped to: ");
  const long long dumpTime = LocalSeconds(trailer, trailer.find("DumpTime:") + strlen("DumpTime:"));
  ASSERT_GT(before, 0) << log;
  EXPECT_GE(hook, before) << log;
  EXPECT_LT(hook, before + 600) << log;
  EXPECT_GE(dumpTime, before) << trailer;
  EXPECT_LT(dumpTime, before + 600) << trailer;
  const std::string marker = "LastLogData:";
  std::string last = trailer.substr(at + marker.size());
  ASSERT_FALSE(last.empty());
  last.pop_back();  // the trailer's own line end
  // Lines well before the crash are on disk; the rest is the log as it stood.
  EXPECT_NE(last.find("destVer:1.0.0.2"), std::string::npos) << last;
  EXPECT_NE(log.find(last), std::string::npos) << "not the log's own lines:\n" << last;
}

INSTANTIATE_TEST_SUITE_P(Threads, CrashTest, ::testing::ValuesIn(kCrashes), RowName());

}  // namespace
