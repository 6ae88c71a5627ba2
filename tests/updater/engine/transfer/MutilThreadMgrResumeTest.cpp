// The manager after a cut: the next stream asks for what the file lacks,
// from where it stops, on one server and on four, for a file of known size
// and of unknown size, and from servers that answer that range with the
// whole file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FW_WinHttpRequest.h"
#include "FileItem.h"
#include "MutilThreadMgr.h"
#include "NetFile.h"
#include "RowName.h"
#include "ScopedTempDir.h"
#include "TransferTestSupport.h"
#include "UpdateServer.h"

namespace {

// The engine's HTTP time-out and no-data limit, shortened in their real
// proportion (20 s : 60 s); the run's deadline stands where the dialog's
// watchdog would (120 s).
const int kHttpMs = 2000;
const int kNoDataMs = 6000;
const int kDeadlineMs = 12000;

struct Answer {
  int number;   // of the request for the file that gets this answer
  bool always;  // and every later one
  FaultKind kind;
  long long cutAfter;
  bool reset;
  bool ignoreRange;
};

struct ResumeCase {
  const char* name;
  int servers;
  bool sizeListed;  // the description gives the size, or the heads must tell it
  size_t size;
  long long throttle;  // bytes per second of each server; 0 for none
  std::vector<Answer> answers;  // on every server
  // Each byte went out once: the stream after the cut started where the
  // file stopped, and the cut lost nothing on the way.
  bool eachByteOnce;
};

Answer CutFirst(long long after, FaultKind framing = FaultKind::None, bool reset = false) {
  return {1, false, framing, after, reset, false};
}
Answer Later(FaultKind kind, bool ignoreRange = false) { return {2, true, kind, -1, false, ignoreRange}; }

const ResumeCase kCases[] = {
    {"OneServerCut", 1, true, 200000, 0, {CutFirst(150000)}, true},
    {"OneServerReset", 1, true, 200000, 0, {CutFirst(150000, FaultKind::None, true)}, false},
    {"OneServerAnswersTheRangeWhole", 1, true, 200000, 0, {CutFirst(150000), Later(FaultKind::None, true)}, false},
    // A server that cuts every answer after the same number of bytes: the
    // file comes piece by piece.
    {"OneServerCutsEveryAnswer", 1, true, 30000, 0, {{1, true, FaultKind::None, 5000, false, false}}, true},
    // Of unknown size: the first answer is chunked, without a total, and cut.
    {"UnknownSizeChunkedThenTotal", 1, false, 200000, 0, {CutFirst(150000, FaultKind::Chunked), Later(FaultKind::Chunked)},
     true},
    {"UnknownSizeChunkedNeverATotal", 1, false, 200000, 0,
     {CutFirst(150000, FaultKind::Chunked), Later(FaultKind::StarTotal)}, true},
    // A close-delimited body ends like a whole one: only a reset tells the cut.
    {"UnknownSizeCloseDelimited", 1, false, 200000, 0,
     {CutFirst(150000, FaultKind::NoLength, true), Later(FaultKind::NoLength)}, false},
    {"UnknownSizeAnswersTheRangeWhole", 1, false, 200000, 0,
     {CutFirst(150000, FaultKind::Chunked), Later(FaultKind::Chunked, true)}, false},
    // Four servers, throttled so that the main stream is cut well before the
    // blocks fetched from the end reach it.
    {"FourServersCut", 4, true, 2000000, 1000000, {CutFirst(250000)}, false},
    {"FourServersAnswerTheRangeWhole", 4, true, 2000000, 1000000, {CutFirst(250000), Later(FaultKind::None, true)},
     false},
};

class ResumeTest : public ::testing::TestWithParam<ResumeCase> {
 protected:
  void SetUp() override { FW_WinHttpRequest::SetTimeoutForTests(kHttpMs); }
  void TearDown() override { FW_WinHttpRequest::SetTimeoutForTests(0); }
};

// An open range "bytes=N-" with N > 0, or -1.
long long OpenRangeStart(const std::string& range) {
  const std::string prefix = "bytes=";
  if (range.compare(0, prefix.size(), prefix) != 0 || range.empty() || range.back() != '-') return -1;
  const std::string digits = range.substr(prefix.size(), range.size() - prefix.size() - 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoll(digits);
}

TEST_P(ResumeTest, AsksForWhatTheFileLacks) {
  const ResumeCase& c = GetParam();
  const std::string content = TestBytes(c.size, 3);
  std::vector<std::unique_ptr<UpdateServer>> servers;
  std::wstring list;
  for (int i = 0; i < c.servers; ++i) {
    servers.emplace_back(new UpdateServer);
    UpdateServer& server = *servers.back();
    ASSERT_TRUE(server.Start("127.0.0." + std::to_string(i + 1)));
    server.PutFile("/v/f.bin", content);
    server.SetThrottle(c.throttle);
    for (const Answer& answer : c.answers) {
      ServerFault fault;
      fault.path = "/v/f.bin";
      fault.requestNumber = answer.number;
      fault.always = answer.always;
      fault.kind = answer.kind;
      fault.cutAfter = answer.cutAfter;
      fault.reset = answer.reset;
      fault.ignoreRange = answer.ignoreRange;
      server.AddFault(fault);
    }
    list += (i ? L";" : L"") + std::wstring(L"127.0.0.") + std::to_wstring(i + 1) + L":" +
            std::to_wstring(server.port()) + L"/v";
  }
  CMutilThreadMgr mgr;
  mgr.SetNoDataTimeout(kNoDataMs);
  ASSERT_TRUE(mgr.SetSverInfo(list));
  ScopedTempDir folder{"upd"};
  SFileTransItem item(L"f.bin", true);
  item.remoteName = L"f.bin";
  item.transSize = c.sizeListed ? static_cast<int>(c.size) : -1;
  CNetFile file(0, &item, folder.wideFolder());
  ASSERT_EQ(RunTransfer(mgr, file, kDeadlineMs), TRANS_SUCCESS);
  EXPECT_EQ(file.GetTransSize(), static_cast<int>(c.size));
  EXPECT_TRUE(file.Data() == content) << "the file's bytes differ";

  long long sent = 0;
  std::vector<std::string> resumes;
  for (const auto& server : servers) {
    sent += server->BodyBytesSent();
    for (const LoggedRequest& request : server->Log()) {
      const long long start = OpenRangeStart(request.range);
      if (start > 0 && start < static_cast<long long>(c.size)) resumes.push_back(request.range);
    }
  }
  EXPECT_FALSE(resumes.empty()) << "no stream asked for the rest of the file by range";
  if (c.eachByteOnce) {
    EXPECT_EQ(sent, static_cast<long long>(c.size)) << "bytes were fetched twice";
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, ResumeTest, ::testing::ValuesIn(kCases), RowName());

}  // namespace
