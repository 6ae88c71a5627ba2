// The fault table: generated files (plain and ZF7Z, with MD5s) fetched from
// 1, 2 and 4 scripted servers while each fault of the server plays on one
// server or on all, once or always, driven as the update thread drives the
// engine: one manager run per file, then the decode thread. Every row ends
// with every file checked and byte-identical, or with a failure reported;
// never a checked file with wrong bytes, never a byte outside the staging
// folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DecodeNetFileThead.h"
#include "FW_WinHttpRequest.h"
#include "FileItem.h"
#include "MutilThreadMgr.h"
#include "NetFile.h"
#include "NginxServer.h"
#include "RowName.h"
#include "ScopedTempDir.h"
#include "TransferTestSupport.h"
#include "UpdateFixture.h"
#include "UpdateServer.h"
#include "Zf7zWriter.h"

namespace {

// The product's waits, shortened in their own proportion: a silent request
// (20 s), a transfer without new bytes (60 s) and the dialog's watchdog on a
// progress that does not move (120 s), 1:3:6. Closer together, a request
// that stalls once may use up the no-data limit before its retry brings a
// byte. The real values are kept by the manager tests.
const int kWinHttpMs = 1000;
const int kNoDataMs = 3 * kWinHttpMs;
// Every run ends in the engine, with the file or with 1002; a run that only
// this watchdog ends (as only the dialog's would in the program) is a fault
// of its own.
const int kWatchdogMs = 6 * kWinHttpMs;

struct SourceFile {
  std::string name;    // in the staging folder
  std::string remote;  // on the servers
  std::string content;
  std::string served;
  int zipType;
};

std::vector<SourceFile> MakeFiles() {
  std::vector<SourceFile> files;
  const std::string plain = TestBytes(40000, 11);
  files.push_back({"plain.bin", "plain.bin.zz", plain, plain, ZIP_NONE});
  std::string text;
  for (int i = 0; text.size() < 90000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the packed file\n";
  files.push_back({"packed.txt", "packed.txt.z7", text, Zf7zEncode(text), ZIP_ZF7Z});
  const std::string small = TestBytes(7000, 12);
  files.push_back({"sub/small.bin", "sub/small.bin.zz", small, small, ZIP_NONE});
  return files;
}

struct Outcome {
  bool allDone = true;
  bool failureReported = false;
  std::string problems;
};

// MutiTransfer of the update thread, with the test's deadline per file.
Outcome Transfer(const std::wstring& servers, const std::vector<SourceFile>& sources, const ScopedTempDir& root) {
  Outcome out;
  const std::wstring staging = root.wideFolder() + L"UpdateVer/";
  std::vector<std::unique_ptr<SFileTransItem>> items;
  std::vector<std::unique_ptr<CNetFile>> records;
  for (size_t i = 0; i < sources.size(); ++i) {
    const SourceFile& s = sources[i];
    items.emplace_back(new SFileTransItem(std::wstring(s.name.begin(), s.name.end()), true));
    SFileTransItem& item = *items.back();
    item.remoteName.assign(s.remote.begin(), s.remote.end());
    item.size = static_cast<int>(s.content.size());
    item.transSize = static_cast<int>(s.served.size());
    item.zipType = s.zipType;
    item.fileTime = 1600000000 + static_cast<int>(i);
    item.checkType = CHK_MD5;
    const std::string md5 = FixtureMd5(s.content);
    item.checkValue.assign(md5.begin(), md5.end());
    records.emplace_back(new CNetFile(static_cast<int>(i), &item, staging));
  }
  CMutilThreadMgr mgr;
  mgr.SetNoDataTimeout(kNoDataMs);
  mgr.SetConnCfg(5, 1);
  if (!mgr.SetSverInfo(servers)) {
    out.problems += "SetSverInfo failed; ";
    return out;
  }
  CDecodeNetFileThead decoder;
  decoder.StartThread();
  for (auto& record : records) {
    const int result = RunWatched(mgr, *record, kWatchdogMs);
    if (result != 0) {
      out.failureReported = true;
      if (result == -1) {
        out.problems += "file " + std::to_string(record->FileId()) + " not ended by the engine; ";
        decoder.PostDecodeFile(record.get());  // whatever it holds must not pass
      }
      break;
    }
    decoder.PostDecodeFile(record.get());
  }
  decoder.StopThread(0);
  decoder.WaitExit(INFINITE);
  for (size_t i = 0; i < records.size(); ++i) {
    const int state = decoder.GetDecodeState(records[i].get());
    const auto path = std::filesystem::path(root.path()) / "UpdateVer" / sources[i].name;
    if (state != DFS_DONE) {
      out.allDone = false;
      out.failureReported = true;
      if (std::filesystem::exists(path)) out.problems += sources[i].name + " failed yet left on disk; ";
      continue;
    }
    if (ReadWholeFile(path) != sources[i].content) out.problems += sources[i].name + " DONE with wrong bytes; ";
  }
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    if (entry.path().filename() != "UpdateVer") out.problems += "written outside: " + entry.path().string() + "; ";
  }
  return out;
}

struct FaultRow {
  std::string name;
  FaultKind kind;
  long long amount;
  int servers;
  bool onAll;
  bool always;
  bool passesAlways;
};

std::vector<FaultRow> Rows() {
  // passesAlways: the files come through even when every server plays the
  // fault on every answer. Answers that are lawful HTTP do; so do answers
  // cut after some bytes, piece by piece, as each stream after a cut asks
  // for what the file lacks. Answers that never get past the same offset of
  // the file (100 bytes short of every range's end) do not.
  const struct {
    const char* name;
    FaultKind kind;
    long long amount;
    bool passesAlways;
  } kinds[] = {
      {"DropAt", FaultKind::DropAt, 5000, true},
      {"ShortBody", FaultKind::ShortBody, 100, false},
      {"WholeFile", FaultKind::WholeFile, 0, true},
      {"WrongRangeStart", FaultKind::WrongRangeStart, 0, true},
      {"WrongTotal", FaultKind::WrongTotal, 0, true},
      {"StarTotal", FaultKind::StarTotal, 0, true},
      {"NoLength", FaultKind::NoLength, 0, true},
      {"Chunked", FaultKind::Chunked, 0, true},
      {"NotFound", FaultKind::NotFound, 0, false},
      {"ServerError", FaultKind::ServerError, 0, false},
      {"StallBeforeHead", FaultKind::StallBeforeHead, 0, false},
      {"StallAfterHead", FaultKind::StallAfterHead, 0, false},
      {"StallMidBody", FaultKind::StallMidBody, 5000, true},
      {"Trickle", FaultKind::Trickle, 200000, true},
      {"Redirect301", FaultKind::Redirect301, 0, true},
      {"Redirect302", FaultKind::Redirect302, 0, true},
      {"Redirect307", FaultKind::Redirect307, 0, true},
      {"RedirectLoop", FaultKind::RedirectLoop, 0, false},
      {"Endless", FaultKind::Endless, 0, false},
  };
  std::vector<FaultRow> rows;
  for (const auto& k : kinds) {
    for (int servers : {1, 2, 4}) {
      for (bool onAll : {false, true}) {
        if (servers == 1 && onAll) continue;  // one server is all of them
        for (bool always : {false, true}) {
          const std::string name = std::string(k.name) + "_" + std::to_string(servers) + "Servers_" +
                                   (onAll || servers == 1 ? "All" : "One") + (always ? "_Always" : "_Once");
          rows.push_back({name, k.kind, k.amount, servers, onAll || servers == 1, always, k.passesAlways});
        }
      }
    }
  }
  return rows;
}

class FaultTableTest : public ::testing::TestWithParam<FaultRow> {
 protected:
  void SetUp() override { FW_WinHttpRequest::SetTimeoutForTests(kWinHttpMs); }
  void TearDown() override { FW_WinHttpRequest::SetTimeoutForTests(0); }
};

TEST_P(FaultTableTest, EndsCheckedOrFailed) {
  const FaultRow& row = GetParam();
  const std::vector<SourceFile> sources = MakeFiles();
  std::vector<std::unique_ptr<UpdateServer>> servers;
  std::wstring list;
  for (int i = 0; i < row.servers; ++i) {
    servers.emplace_back(new UpdateServer);
    UpdateServer& server = *servers.back();
    ASSERT_TRUE(server.Start("127.0.0." + std::to_string(i + 1)));
    for (const SourceFile& s : sources) {
      server.PutFile("/up/" + s.remote, s.served);
      server.PutFile("/moved/" + s.remote, s.served);
      if (i == 0 || row.onAll) {
        ServerFault fault;
        fault.path = "/up/" + s.remote;
        fault.always = row.always;
        fault.kind = row.kind;
        fault.amount = row.amount;
        fault.target = "/moved/" + s.remote;
        server.AddFault(fault);
      }
    }
    list += (i ? L";" : L"") + std::wstring(L"127.0.0.") + std::to_wstring(i + 1) + L":" +
            std::to_wstring(server.port()) + L"/up";
  }
  ScopedTempDir root{"upd"};
  const auto started = std::chrono::steady_clock::now();
  const Outcome out = Transfer(list, sources, root);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 1000.0;
  EXPECT_EQ(out.problems, "");
  EXPECT_TRUE(out.allDone || out.failureReported);
  // A fault that plays once is outlived; so is one server of several that
  // always fails, unless it answers with bytes that are not the file; so is
  // a fault that lets the files through piece by piece. One that nothing
  // gets past fails the run.
  const bool garbage = row.kind == FaultKind::Endless;
  const bool everyAnswer = row.always && row.onAll;
  if (everyAnswer) {
    EXPECT_EQ(out.allDone, row.passesAlways) << "took " << seconds << " s";
  } else if (!garbage) {
    EXPECT_TRUE(out.allDone) << "took " << seconds << " s";
  }
  RecordProperty("seconds", std::to_string(seconds));
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTableTest, ::testing::ValuesIn(Rows()), RowName());

// A server that never gets past the same offset of the file, or answers
// again and again with bytes the file already has: only new bytes are
// progress, so the engine ends these runs with 1002 once the no-data limit
// passed without any, before the watchdog would. The limit is above the
// back-off after two failures, so the answers keep coming within it.
static_assert(kNoDataMs > 2000, "the back-off after two failures");

struct RepeatRow {
  const char* name;
  std::vector<ServerFault> faults;  // of the one server; the path is set below
};

ServerFault Fault(FaultKind kind, long long amount, int requestNumber, bool always) {
  ServerFault fault;
  fault.kind = kind;
  fault.amount = amount;
  fault.requestNumber = requestNumber;
  fault.always = always;
  return fault;
}

ServerFault WholeFileAnyway(ServerFault fault) {
  fault.ignoreRange = true;
  return fault;
}

const RepeatRow kRepeatRows[] = {
    {"SameOffsetCut", {Fault(FaultKind::DropAtOffset, 1500, 1, true)}},
    // After the first cut the whole file comes again, whatever the range
    // asks, ten bytes a second: its first bytes, which the file holds.
    {"TrickleOfHeldBytes",
     {Fault(FaultKind::DropAt, 1500, 1, false), WholeFileAnyway(Fault(FaultKind::Trickle, 10, 2, true))}},
};

class RepeatedBytesTest : public ::testing::TestWithParam<RepeatRow> {
 protected:
  void SetUp() override { FW_WinHttpRequest::SetTimeoutForTests(kWinHttpMs); }
  void TearDown() override { FW_WinHttpRequest::SetTimeoutForTests(0); }
};

TEST_P(RepeatedBytesTest, EndsWith1002) {
  UpdateServer server;
  ASSERT_TRUE(server.Start("127.0.0.1"));
  server.PutFile("/up/UpdateInfo.ini", TestBytes(3000, 21));
  for (ServerFault fault : GetParam().faults) {
    fault.path = "/up/UpdateInfo.ini";
    server.AddFault(fault);
  }
  CMutilThreadMgr mgr;
  mgr.SetNoDataTimeout(kNoDataMs);
  ASSERT_TRUE(mgr.SetSverInfo(L"127.0.0.1:" + std::to_wstring(server.port()) + L"/up"));
  ScopedTempDir root{"upd"};
  SFileTransItem item(L"UpdateInfo.ini", true);
  item.remoteName = L"UpdateInfo.ini";
  item.transSize = -1;
  CNetFile file(0, &item, root.wideFolder());
  EXPECT_EQ(RunWatched(mgr, file, kWatchdogMs), TRANS_ERR_NODATA);
  EXPECT_FALSE(file.IsComplete());
  EXPECT_GE(server.Log().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Server, RepeatedBytesTest, ::testing::ValuesIn(kRepeatRows), RowName());

// nginx as the realistic server: the same files, byte-exact.
TEST(FaultTableNginx, SameFilesArriveByteExact) {
  if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
  const std::vector<SourceFile> sources = MakeFiles();
  ScopedTempDir served{"upd"};
  std::filesystem::create_directories(served.path() / "up" / "sub");
  for (const SourceFile& s : sources) {
    std::ofstream(served.path() / "up" / s.remote, std::ios::binary) << s.served;
  }
  NginxServer a, b;
  ASSERT_TRUE(a.Start(served.path().string(), "127.0.0.1")) << a.error();
  ASSERT_TRUE(b.Start(served.path().string(), "127.0.0.2")) << b.error();
  ScopedTempDir root{"upd"};
  const Outcome out = Transfer(L"127.0.0.1:" + std::to_wstring(a.port()) + L"/up;127.0.0.2:" +
                                   std::to_wstring(b.port()) + L"/up",
                               sources, root);
  EXPECT_EQ(out.problems, "");
  EXPECT_TRUE(out.allDone);
}

}  // namespace
