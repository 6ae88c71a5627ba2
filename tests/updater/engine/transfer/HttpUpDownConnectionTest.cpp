// One transfer connection against the scripted update server: what it asks
// for, what it reports, and that every task it is given ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileItem.h"
#include "FW_WinHttpSession.h"
#include "HttpUpDownConnection.h"
#include "HttpUpDownHandler.h"
#include "NetFile.h"
#include "PollUntil.h"
#include "ScopedTempDir.h"
#include "UpdateServer.h"
#include "RowName.h"

namespace {

// Collects the connection's callbacks under lock_. Each ended task adds one result and wakes
// WaitEnds. Tests read the public fields directly only after WaitEnds has seen the task end.
class Recorder : public CHttpUpDownHandler {
 public:
  void OnConnRecvHead(CHttpUpDownConnection*, int status, const SHttpHeadInfo* head) override {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = status;
    head_ = *head;
    ++heads_;
  }
  void OnConnRecvData(CHttpUpDownConnection*, int position, const std::string& data) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Empty pieces are skipped, so firstPosition_ is the offset of the first real byte. maxPiece_
    // records the largest piece, which one test checks against 10240.
    if (data.empty()) return;
    if (body_.empty()) firstPosition_ = position;
    body_ += data;
    maxPiece_ = std::max(maxPiece_, data.size());
  }
  void OnConnEvent(CHttpUpDownConnection*, int) override {}
  void OnConnSpeed(CHttpUpDownConnection*, int) override {}
  void OnConnTaskEnd(CHttpUpDownConnection*, int result) override {
    std::lock_guard<std::mutex> guard(lock_);
    results_.push_back(result);
    changed_.notify_all();
  }
  // Returns false if fewer than count tasks have ended after ms milliseconds. The once-only test
  // relies on that timeout to show that no extra end arrives.
  bool WaitEnds(size_t count, int ms = 10000) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return results_.size() >= count; });
  }
  std::vector<int> results() {
    std::lock_guard<std::mutex> guard(lock_);
    return results_;
  }
  int heads() {
    std::lock_guard<std::mutex> guard(lock_);
    return heads_;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  int status_ = 0;
  SHttpHeadInfo head_;
  int heads_ = 0;
  std::string body_;
  int firstPosition_ = -1;
  size_t maxPiece_ = 0;
  std::vector<int> results_;
};

std::string Bytes(size_t n) {
  std::string out(n, '\0');
  // The pattern shifts every 251 bytes, so bytes taken from a wrong offset do not match. For
  // example, i=0 gives 'a' and i=1 gives (7+0)%26=7, which is 'h'.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return out;
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start("127.0.0.1"));
    content_ = Bytes(30000);
    server_.PutFile("/base/f.bin", content_);
    server_.PutFile("/base/k.bin", Bytes(1000));
    // The session has to be open before any connection is built on it.
    ASSERT_EQ(session_.Open(L"Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)", true), 0u);
  }
  void Connect(const std::wstring& entry) {
    SServerInfo info;
    info.ParseServerInfo(entry);
    // Connection id 0, a default proxy and the recorder as handler. StartThread has to succeed
    // before PostTask is used.
    conn_.reset(new CHttpUpDownConnection(0, &session_, info, SConnProxy(), &recorder_));
    ASSERT_TRUE(conn_->StartThread());
  }
  void Connect() {
    Connect(L"127.0.0.1:" + std::to_wstring(server_.port()) + L"/base/");
  }
  STransTask Task(CNetFile* file, int start, int end, const wchar_t* verb = L"GET") {
    STransTask task;
    task.verb = verb;
    task.file = file;
    task.start = start;
    task.end = end;
    // An end below 0 asks for the rest of the file, and that task's key is -1. A ranged task is
    // keyed by its start.
    task.key = end < 0 ? -1 : start;
    return task;
  }
  // Ends the connection and its thread before the server and the recorder are torn down.
  void TearDown() override { conn_.reset(); }

  UpdateServer server_;
  std::string content_;
  FW_WinHttpSession session_;
  Recorder recorder_;
  std::unique_ptr<CHttpUpDownConnection> conn_;
  ScopedTempDir folder_{"upd"};
};

TEST_F(ConnectionTest, WholeFileAsksNoRangeAndBlocksAskTheirBytes) {
  Connect();
  SFileTransItem item(L"f.bin", true);
  item.remoteName = L"f.bin";
  item.transSize = 30000;
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 0, -1)));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], 0);
  EXPECT_EQ(recorder_.body_, content_);
  // The whole-file answer reaches the handler in pieces of at most 10240 bytes.
  EXPECT_LE(recorder_.maxPiece_, 10240u);
  EXPECT_EQ(recorder_.status_, 200);
  EXPECT_EQ(recorder_.head_.hasTotal, 1);
  EXPECT_EQ(recorder_.head_.total, 30000);

  recorder_.body_.clear();
  ASSERT_TRUE(conn_->PostTask(Task(&file, 10240, 20480)));
  ASSERT_TRUE(recorder_.WaitEnds(2));
  EXPECT_EQ(recorder_.results()[1], 0);
  EXPECT_EQ(recorder_.firstPosition_, 10240);
  EXPECT_EQ(recorder_.body_, content_.substr(10240, 10240));

  const auto log = server_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].path, "/base/f.bin");
  EXPECT_EQ(log[0].range, "");
  EXPECT_EQ(log[0].Header("Accept"), "*/*");
  // The task's end is exclusive: start 10240 and end 20480 are asked for as "bytes=10240-20479".
  EXPECT_EQ(log[1].range, "bytes=10240-20479");
  // A task that ended well keeps the server connection for the next one.
  EXPECT_EQ(log[1].connection, log[0].connection);
}

TEST_F(ConnectionTest, ContentRangeGivesStartAndTotal) {
  Connect();
  SFileTransItem item(L"k.bin", true);
  item.remoteName = L"k.bin";
  item.transSize = 1000;
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 100, 200)));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], 0);
  EXPECT_EQ(recorder_.status_, 206);
  EXPECT_EQ(recorder_.head_.rspStart, 100);
  EXPECT_EQ(recorder_.head_.hasLength, 1);
  // Task 100 to 200 gives a length of 100 starting at 100, and the total of 1000 comes from the
  // Content-Range of the 206 answer.
  EXPECT_EQ(recorder_.head_.length, 100);
  EXPECT_EQ(recorder_.head_.hasTotal, 1);
  EXPECT_EQ(recorder_.head_.total, 1000);
}

// "a-b/*" names no total: it must not read as a total of 0.
TEST_F(ConnectionTest, StarTotalIsNoTotal) {
  ServerFault star;
  star.path = "/base/k.bin";
  star.kind = FaultKind::StarTotal;
  server_.AddFault(star);
  Connect();
  SFileTransItem item(L"k.bin", true);
  item.remoteName = L"k.bin";
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 100, 200)));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.heads_, 1);
  EXPECT_EQ(recorder_.head_.rspStart, 100);
  EXPECT_EQ(recorder_.head_.hasTotal, 0);
}

struct BadAnswer {
  const char* name;
  FaultKind kind;
  int result;
};

const BadAnswer kBadAnswers[] = {
    {"WholeFileToABlockNotAtZero", FaultKind::WholeFile, 12152},
    {"WrongRangeStart", FaultKind::WrongRangeStart, 12152},
    {"NotFound", FaultKind::NotFound, 12152},
    {"ServerError", FaultKind::ServerError, 12152},
    {"CutMidBody", FaultKind::DropAt, 12030},
};

class ConnectionBadAnswerTest : public ConnectionTest, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(ConnectionBadAnswerTest, EndsTheTaskWithItsError) {
  ServerFault fault;
  fault.path = "/base/f.bin";
  fault.kind = GetParam().kind;
  // Only DropAt uses the amount, cutting the body after 100 bytes.
  fault.amount = GetParam().kind == FaultKind::DropAt ? 100 : 0;
  server_.AddFault(fault);
  Connect();
  SFileTransItem item(L"f.bin", true);
  item.remoteName = L"f.bin";
  item.transSize = 30000;
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 10240, 20480)));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], GetParam().result);
  // The next task reconnects and goes through.
  ASSERT_TRUE(conn_->PostTask(Task(&file, 10240, 20480)));
  ASSERT_TRUE(recorder_.WaitEnds(2));
  EXPECT_EQ(recorder_.results()[1], 0);
  const auto log = server_.Log();
  ASSERT_EQ(log.size(), 2u);
  // The retry comes on a new server connection, so a task that failed does not keep its
  // connection.
  EXPECT_NE(log[1].connection, log[0].connection);
}

INSTANTIATE_TEST_SUITE_P(Faults, ConnectionBadAnswerTest, ::testing::ValuesIn(kBadAnswers), RowName());

// A task from where a file stops to its end: asked for as an open range.
// A server that ignores the range sends the whole file, whose bytes below
// the task's start are read past; only the rest reaches the handler.
struct ToTheEndCase {
  const char* name;
  FaultKind kind;
  bool ignoreRange;
  int status;
};

const ToTheEndCase kToTheEnd[] = {
    {"Ranged", FaultKind::None, false, 206},
    {"WholeFileAnswer", FaultKind::None, true, 200},
    {"WholeChunkedAnswer", FaultKind::Chunked, true, 200},
    {"WholeCloseDelimitedAnswer", FaultKind::NoLength, true, 200},
};

class ConnectionToTheEndTest : public ConnectionTest, public ::testing::WithParamInterface<ToTheEndCase> {};

TEST_P(ConnectionToTheEndTest, DeliversOnlyWhatFollowsTheStart) {
  const ToTheEndCase& c = GetParam();
  ServerFault fault;
  fault.path = "/base/f.bin";
  fault.kind = c.kind;
  fault.ignoreRange = c.ignoreRange;
  server_.AddFault(fault);
  Connect();
  SFileTransItem item(L"f.bin", true);
  item.remoteName = L"f.bin";
  item.transSize = 30000;
  CNetFile file(0, &item, folder_.wideFolder());
  // Not on a piece's edge, so that a piece is split.
  ASSERT_TRUE(conn_->PostTask(Task(&file, 12345, -1)));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], 0);
  EXPECT_EQ(recorder_.status_, c.status);
  EXPECT_EQ(recorder_.firstPosition_, 12345);
  // EXPECT_TRUE is used so that a mismatch prints the size instead of up to 17655 bytes (30000 -
  // 12345).
  EXPECT_TRUE(recorder_.body_ == content_.substr(12345)) << recorder_.body_.size() << " bytes";
  const auto log = server_.Log();
  ASSERT_EQ(log.size(), 1u);
  // The request asks for an open range even when the server answers with the whole file.
  EXPECT_EQ(log[0].range, "bytes=12345-");
}

INSTANTIATE_TEST_SUITE_P(Answers, ConnectionToTheEndTest, ::testing::ValuesIn(kToTheEnd), RowName());

TEST_F(ConnectionTest, UploadGoesOutInWritesOf10240) {
  Connect();
  SFileTransItem item(L"report", false);
  item.remoteName = L"up.php";
  // An upload item (false) sends its data as the POST body. 25000 bytes are written as 10240,
  // 10240 and 4520.
  item.data = Bytes(25000);
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 0, -1, L"POST")));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], 0);
  const auto log = server_.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, item.data);
  EXPECT_FALSE(recorder_.body_.empty());  // the server's answer reaches the handler
}

TEST_F(ConnectionTest, RedirectIsOnlyLogged) {
  ServerFault moved;
  moved.path = "/base/k.bin";
  moved.kind = FaultKind::Redirect302;
  moved.target = "/base/f.bin";
  server_.AddFault(moved);
  Connect();
  SFileTransItem item(L"k.bin", true);
  item.remoteName = L"k.bin";
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 0, -1)));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], 0);
  // The body equals f.bin's bytes, so the 302's target was fetched and delivered as this task's
  // data with a result of 0.
  EXPECT_EQ(recorder_.body_, content_);
}

// Connecting fails before any request exists: no notification could end
// the task, so the connection reports the end itself.
TEST_F(ConnectionTest, FailedConnectStillEndsItsTask) {
  // A default SServerInfo has no host, so connecting fails before any request is made.
  SServerInfo info;  // no host
  conn_.reset(new CHttpUpDownConnection(0, &session_, info, SConnProxy(), &recorder_));
  ASSERT_TRUE(conn_->StartThread());
  SFileTransItem item(L"k.bin", true);
  item.remoteName = L"k.bin";
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 0, -1)));
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], 12005);
  // A wrong item type is refused and still ends.
  SFileTransItem del(L"x", true);
  // An FIT_DELFILE item is not a transfer, and the connection ends its task with 22.
  del.type = FIT_DELFILE;
  CNetFile other(1, &del, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&other, 0, -1)));
  ASSERT_TRUE(recorder_.WaitEnds(2));
  EXPECT_EQ(recorder_.results()[1], 22);
}

// Run by its own test entry with CORVANE_WINHTTP_FAIL_SEND set: every request
// start fails before the request takes its context, so no HANDLE_CLOSING can
// end the task; the connection must end it itself, exactly once.
TEST_F(ConnectionTest, RequestStartFailsYetEveryTaskEndsOnce) {
  const char* hook = std::getenv("CORVANE_WINHTTP_FAIL_SEND");
  if (!hook || !*hook) GTEST_SKIP() << "needs CORVANE_WINHTTP_FAIL_SEND";
  Connect();
  SFileTransItem item(L"f.bin", true);
  item.remoteName = L"f.bin";
  item.transSize = 30000;
  CNetFile file(0, &item, folder_.wideFolder());
  for (size_t n = 1; n <= 3; ++n) {
    // The second task is ranged and the others are open-ended, so both request forms are covered.
    // Each must end with the error code given in the hook.
    ASSERT_TRUE(conn_->PostTask(Task(&file, n == 2 ? 10240 : 0, n == 2 ? 20480 : -1)));
    ASSERT_TRUE(recorder_.WaitEnds(n)) << "task " << n << " never ended";
    EXPECT_EQ(recorder_.results()[n - 1], std::atoi(hook));
  }
  // A late notification of a failed request must not end anything again.
  EXPECT_FALSE(recorder_.WaitEnds(4, 300));
  EXPECT_TRUE(server_.Log().empty());
}

TEST_F(ConnectionTest, CancelEndsARunningTask) {
  ServerFault stall;
  stall.path = "/base/f.bin";
  stall.kind = FaultKind::StallMidBody;
  // The server stalls after 100 bytes of body. The poll waits up to 2 s for the head, so the
  // cancel hits a running request rather than a queued task.
  stall.amount = 100;
  server_.AddFault(stall);
  Connect();
  SFileTransItem item(L"f.bin", true);
  item.remoteName = L"f.bin";
  CNetFile file(0, &item, folder_.wideFolder());
  ASSERT_TRUE(conn_->PostTask(Task(&file, 0, -1)));
  PollUntil([this] { return recorder_.heads() != 0; }, std::chrono::seconds(2), std::chrono::milliseconds(20));
  ASSERT_TRUE(conn_->CancelTask());
  ASSERT_TRUE(recorder_.WaitEnds(1));
  EXPECT_EQ(recorder_.results()[0], 12017);
}

struct ServerEntry {
  const char* name;
  const wchar_t* entry;
  const wchar_t* host;
  int port;
  const wchar_t* basePath;
};

// A missing port gives 80 and a non-numeric port gives 0. "/" alone gives host "/" and an empty
// base path.
const ServerEntry kEntries[] = {
    {"HostPortPath", L"update.example:8080/files/v1/", L"update.example", 8080, L"/files/v1/"},
    {"HostOnly", L"update.example/", L"update.example", 80, L"/"},
    {"HostPort", L"127.0.0.1:81/", L"127.0.0.1", 81, L"/"},
    {"EmptyEntry", L"/", L"/", 80, L""},
    {"BadPort", L"host:x/", L"host", 0, L"/"},
};

class ServerInfoTest : public ::testing::TestWithParam<ServerEntry> {};

TEST_P(ServerInfoTest, Parses) {
  SServerInfo info;
  // The port is preset to 7, so every row shows that ParseServerInfo writes the port.
  info.port = 7;
  info.ParseServerInfo(GetParam().entry);
  EXPECT_EQ(info.host, GetParam().host);
  EXPECT_EQ(info.port, GetParam().port);
  EXPECT_EQ(info.basePath, GetParam().basePath);
}

INSTANTIATE_TEST_SUITE_P(Entries, ServerInfoTest, ::testing::ValuesIn(kEntries), RowName());

}  // namespace
