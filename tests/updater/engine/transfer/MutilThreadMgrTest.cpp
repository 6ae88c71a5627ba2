// The transfer manager: back-off, the main connection and its helpers,
// size disagreements, unknown sizes, the no-data watchdog and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FW_WinHttpRequest.h"
#include "FileItem.h"
#include "MutilThreadMgr.h"
#include "NetFile.h"
#include "ScopedTempDir.h"
#include "TransferClock.h"
#include "TransferTestSupport.h"
#include "UpdateServer.h"
#include "RowName.h"

namespace {

struct BackoffCase {
  const char* name;
  int errors;
  DWORD sinceError;
  bool mayTake;
};

const BackoffCase kBackoff[] = {
    {"NoErrorAtOnce", 0, 0, true},
    {"OneErrorSameTick", 1, 0, false},
    {"OneErrorNextTick", 1, 1, true},
    {"TwoErrorsAt2000", 2, 2000, false},
    {"TwoErrorsAfter2000", 2, 2001, true},
    {"ThreeErrorsAt4000", 3, 4000, false},
    {"ThreeErrorsAfter4000", 3, 4001, true},
    {"FourErrorsAt10000", 4, 10000, false},
    {"FourErrorsAfter10000", 4, 10001, true},
    {"NineErrorsAfter10000", 9, 10001, true},
    {"AcrossTheTickWrap", 2, 2001, true},
};

class BackoffTest : public ::testing::TestWithParam<BackoffCase> {};

TEST_P(BackoffTest, MayTakeTask) {
  CMutilThreadMgr::SConnItem item;
  item.errCount = GetParam().errors;
  item.lastErrTick = std::string(GetParam().name) == "AcrossTheTickWrap" ? 0xFFFFFF00u : 5000u;
  EXPECT_EQ(CMutilThreadMgr::MayTakeTask(item, item.lastErrTick + GetParam().sinceError), GetParam().mayTake);
}

INSTANTIATE_TEST_SUITE_P(Table, BackoffTest, ::testing::ValuesIn(kBackoff), RowName());

TEST(Backoff, BusyConnectionTakesNothing) {
  CMutilThreadMgr::SConnItem item;
  CNetFile* someFile = reinterpret_cast<CNetFile*>(8);
  item.task.file = someFile;
  EXPECT_FALSE(CMutilThreadMgr::MayTakeTask(item, 100000));
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FW_WinHttpRequest::SetTimeoutForTests(2000);
    content_ = TestBytes(200000);
  }
  void TearDown() override {
    FW_WinHttpRequest::SetTimeoutForTests(0);
    SetTransferTickForTests(nullptr);
  }
  void StartServers(int count) {
    for (int i = 0; i < count; ++i) {
      servers_.emplace_back(new UpdateServer);
      ASSERT_TRUE(servers_.back()->Start("127.0.0." + std::to_string(i + 1)));
      servers_.back()->PutFile("/v/f.bin", content_);
    }
  }
  std::wstring Entry(int i) {
    return L"127.0.0." + std::to_wstring(i + 1) + L":" + std::to_wstring(servers_[i]->port()) + L"/v";
  }
  std::wstring List() {
    std::wstring list;
    for (size_t i = 0; i < servers_.size(); ++i) list += (i ? L";" : L"") + Entry(static_cast<int>(i));
    return list;
  }
  SFileTransItem* Item(int transSize) {
    items_.emplace_back(new SFileTransItem(L"f.bin", true));
    items_.back()->remoteName = L"f.bin";
    items_.back()->transSize = transSize;
    return items_.back().get();
  }

  std::string content_;
  std::vector<std::unique_ptr<UpdateServer>> servers_;
  std::vector<std::unique_ptr<SFileTransItem>> items_;
  ScopedTempDir folder_{"upd"};
};

// Both ask for the whole file; the first head makes one main and cancels the
// other, which then fetches blocks cut from the end.
TEST_F(ManagerTest, MainStreamsAndTheOtherFetchesBlocksFromTheEnd) {
  StartServers(2);
  for (auto& server : servers_) server->SetThrottle(400000);
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile file(0, Item(200000), folder_.wideFolder());
  ASSERT_EQ(RunTransfer(mgr, file, 20000), TRANS_SUCCESS);
  EXPECT_EQ(file.Data(), content_);
  // The log is in order of answers; a cancelled request may close late.
  auto byNumber = [](std::vector<LoggedRequest> log) {
    std::sort(log.begin(), log.end(), [](const auto& x, const auto& y) { return x.number < y.number; });
    return log;
  };
  const auto a = byNumber(servers_[0]->Log());
  const auto b = byNumber(servers_[1]->Log());
  auto ranged = [](const std::vector<LoggedRequest>& log) {
    return std::any_of(log.begin(), log.end(), [](const LoggedRequest& r) { return !r.range.empty(); });
  };
  // One of them went on with blocks, the first one the file's last 10240 bytes.
  const bool aHelps = ranged(a);
  const auto& helper = aHelps ? a : b;
  const auto& main = aHelps ? b : a;
  ASSERT_FALSE(main.empty());
  EXPECT_EQ(main[0].range, "");
  // The helper's whole-file request may be cancelled before it reaches its
  // server; when it got there, it came first.
  const size_t first = !helper.empty() && helper[0].range.empty() ? 1 : 0;
  ASSERT_GT(helper.size(), first);
  EXPECT_EQ(helper[first].range, "bytes=189760-199999");
}

// A head that disagrees on the size is an error: the connection backs off
// instead of asking again 20 times a second, and nothing is taken from it.
TEST_F(ManagerTest, SizeMismatchIsCancelledAndBacksOff) {
  StartServers(1);
  servers_[0]->PutFile("/v/f.bin", TestBytes(5000));
  CMutilThreadMgr mgr;
  mgr.SetNoDataTimeout(1500);
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile file(0, Item(4000), folder_.wideFolder());
  EXPECT_EQ(RunTransfer(mgr, file, 20000), TRANS_ERR_NODATA);
  EXPECT_LE(servers_[0]->Log().size(), 3u);
  EXPECT_EQ(file.GetDoneSize(), 0);
}

// A server that never gets past the same offset of the file brings nothing
// new after its first answer: it backs off like any failing server instead
// of being asked again at once, over and over.
TEST_F(ManagerTest, NoNewBytesDoNotClearTheBackoff) {
  StartServers(1);
  ServerFault fault;
  fault.path = "/v/f.bin";
  fault.always = true;
  fault.kind = FaultKind::DropAtOffset;
  fault.amount = 1000;
  servers_[0]->AddFault(fault);
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile file(0, Item(200000), folder_.wideFolder());
  EXPECT_EQ(RunTransfer(mgr, file, 3000), -1);
  // At once, then after 2 s: the next wait (4 s) is past the deadline.
  EXPECT_LE(servers_[0]->Log().size(), 4u);
  EXPECT_EQ(file.GetDoneSize(), 1000);
}

struct UnknownCase {
  const char* name;
  FaultKind kind;
};

const UnknownCase kUnknown[] = {
    {"Listed", FaultKind::None},
    {"NoLength", FaultKind::NoLength},
    {"Chunked", FaultKind::Chunked},
};

class UnknownSizeTest : public ManagerTest, public ::testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownSizeTest, CompletesWithTheWholeBody) {
  StartServers(2);
  for (auto& server : servers_) {
    ServerFault fault;
    fault.path = "/v/f.bin";
    fault.always = true;
    fault.kind = GetParam().kind;
    if (fault.kind != FaultKind::None) server->AddFault(fault);
  }
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile file(0, Item(-1), folder_.wideFolder());
  ASSERT_EQ(RunTransfer(mgr, file, 20000), TRANS_SUCCESS);
  EXPECT_EQ(file.GetTransSize(), 200000);
  EXPECT_EQ(file.Data(), content_);
}

INSTANTIATE_TEST_SUITE_P(Heads, UnknownSizeTest, ::testing::ValuesIn(kUnknown), RowName());

struct CutCase {
  const char* name;
  int servers;
  FaultKind kind;
};

const CutCase kCut[] = {
    {"TwoChunked", 2, FaultKind::Chunked},
    {"TwoCloseDelimited", 2, FaultKind::NoLength},
    {"FourChunked", 4, FaultKind::Chunked},
    {"FourCloseDelimited", 4, FaultKind::NoLength},
};

class UnknownSizeRaceTest : public ManagerTest, public ::testing::WithParamInterface<CutCase> {};

// A description of unknown size, answered without a total by every server:
// the whole-file tasks that the first head cancels may finish their small
// bodies before the cancel reaches them. Such an end must complete nothing,
// or the run succeeds on what the main connection has so far.
TEST_P(UnknownSizeRaceTest, EndsWholeOrFailed) {
  content_ = TestBytes(3000, 7);
  StartServers(GetParam().servers);
  for (auto& server : servers_) {
    ServerFault fault;
    fault.path = "/v/f.bin";
    fault.always = true;
    fault.kind = GetParam().kind;
    server->AddFault(fault);
  }
  CMutilThreadMgr mgr;
  mgr.SetNoDataTimeout(1000);
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  int whole = 0;
  for (int round = 0; round < 40; ++round) {
    CNetFile file(round, Item(-1), folder_.wideFolder());
    const int result = RunTransfer(mgr, file, 5000);
    if (result != TRANS_SUCCESS) continue;
    ++whole;
    ASSERT_EQ(file.GetTransSize(), 3000) << "round " << round;
    ASSERT_EQ(file.Data(), content_) << "round " << round;
  }
  EXPECT_GT(whole, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, UnknownSizeRaceTest, ::testing::ValuesIn(kCut), RowName());

TEST_F(ManagerTest, EmptyFileFinishesAtOnce) {
  StartServers(1);
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile file(0, Item(0), folder_.wideFolder());
  EXPECT_EQ(RunTransfer(mgr, file, 5000), TRANS_SUCCESS);
  EXPECT_TRUE(servers_[0]->Log().empty());
  EXPECT_TRUE(file.Data().empty());
}

TEST_F(ManagerTest, StopEndsWithSuccessCode) {
  StartServers(1);
  ServerFault stall;
  stall.path = "/v/f.bin";
  stall.always = true;
  stall.kind = FaultKind::StallBeforeHead;
  servers_[0]->AddFault(stall);
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile file(0, Item(200000), folder_.wideFolder());
  ASSERT_TRUE(mgr.Start(&file, nullptr));
  EXPECT_FALSE(mgr.Start(&file, nullptr));
  EXPECT_FALSE(mgr.SetSverInfo(List()));
  // The stop comes while the server holds the request.
  ASSERT_TRUE(servers_[0]->WaitForRequests(1, 10000));
  mgr.Stop();
  ASSERT_TRUE(mgr.WaitExit(10000));
  EXPECT_EQ(mgr.GetExitCode(), TRANS_SUCCESS);
}

// Run by its own test entry with CORVANE_WINHTTP_FAIL_SEND set: no request
// ever starts. Every task still ends, so the no-data watchdog ends the run,
// and a stop does not wait for tasks that would never end.
TEST_F(ManagerTest, RequestStartFailsYetTheRunEnds) {
  const char* hook = std::getenv("CORVANE_WINHTTP_FAIL_SEND");
  if (!hook || !*hook) GTEST_SKIP() << "needs CORVANE_WINHTTP_FAIL_SEND";
  StartServers(2);
  CMutilThreadMgr mgr;
  mgr.SetNoDataTimeout(500);
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile first(0, Item(200000), folder_.wideFolder());
  EXPECT_EQ(RunTransfer(mgr, first, 10000), TRANS_ERR_NODATA);
  CNetFile second(1, Item(-1), folder_.wideFolder());
  ASSERT_TRUE(mgr.Start(&second, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mgr.Stop();
  ASSERT_TRUE(mgr.WaitExit(10000)) << "the stop waits for a task that never ends";
  EXPECT_EQ(mgr.GetExitCode(), TRANS_SUCCESS);
  for (auto& server : servers_) EXPECT_TRUE(server->Log().empty());
}

std::atomic<DWORD> g_fakeTick{0};
DWORD FakeTick() { return g_fakeTick.load(); }

// The real 60 s no-data time-out, on a tick the test moves.
TEST_F(ManagerTest, NoDataFor60SecondsEndsWith1002) {
  StartServers(1);
  ServerFault stall;
  stall.path = "/v/f.bin";
  stall.always = true;
  stall.kind = FaultKind::StallBeforeHead;
  servers_[0]->AddFault(stall);
  g_fakeTick = 1000;
  SetTransferTickForTests(&FakeTick);
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(List()));
  CNetFile file(0, Item(200000), folder_.wideFolder());
  ASSERT_TRUE(mgr.Start(&file, nullptr));
  // The manager takes its last-receive tick when its thread starts: the
  // tick moves only after that, or the start would see the moved one.
  ASSERT_TRUE(servers_[0]->WaitForRequests(1, 10000));
  g_fakeTick = 1000 + 60000;
  EXPECT_FALSE(mgr.WaitExit(300));
  g_fakeTick = 1000 + 60001;
  ASSERT_TRUE(mgr.WaitExit(10000));
  EXPECT_EQ(mgr.GetExitCode(), TRANS_ERR_NODATA);
}

// Two ';' in a row make an entry '/' with a connection that cannot reach
// anything; the good server still delivers.
TEST_F(ManagerTest, EmptyEntryIsAConnectionOfItsOwn) {
  StartServers(1);
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(L";;" + Entry(0) + L";"));
  CNetFile file(0, Item(200000), folder_.wideFolder());
  ASSERT_EQ(RunTransfer(mgr, file, 20000), TRANS_SUCCESS);
  EXPECT_EQ(file.Data(), content_);
}

// With the engine's real time-outs and back-off: a plain download from
// three servers, one of which fails every time.
TEST(ManagerRealValues, DownloadWithOneFailingServer) {
  const std::string content = TestBytes(300000, 5);
  UpdateServer good1, good2, bad;
  ASSERT_TRUE(good1.Start("127.0.0.1"));
  ASSERT_TRUE(good2.Start("127.0.0.2"));
  ASSERT_TRUE(bad.Start("127.0.0.3"));
  good1.PutFile("/f.bin", content);
  good2.PutFile("/f.bin", content);
  ServerFault fault;
  fault.path = "/f.bin";
  fault.always = true;
  fault.kind = FaultKind::ServerError;
  bad.AddFault(fault);
  CMutilThreadMgr mgr;
  ASSERT_TRUE(mgr.SetSverInfo(L"127.0.0.3:" + std::to_wstring(bad.port()) + L"/;127.0.0.1:" +
                              std::to_wstring(good1.port()) + L";127.0.0.2:" + std::to_wstring(good2.port())));
  ScopedTempDir folder{"upd"};
  SFileTransItem item(L"f.bin", true);
  item.remoteName = L"f.bin";
  item.transSize = 300000;
  CNetFile file(0, &item, folder.wideFolder());
  ASSERT_EQ(RunTransfer(mgr, file, 30000), TRANS_SUCCESS);
  EXPECT_EQ(file.Data(), content);
  // Errors back off: the failing server is not asked block after block.
  EXPECT_LE(bad.Log().size(), 3u);
}

}  // namespace
