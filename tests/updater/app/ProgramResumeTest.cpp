// The real updater against a slow server that resets its first answer for a
// large file deep into it, alone or beside a server that refuses every
// connection: fetching the held part again would outlast the no-data limit,
// so the update finishes only when the next request asks by range for what
// the file lacks.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "ChildProcess.h"
#include "RealUpdater.h"
#include "RowName.h"
#include "ScopedTempDir.h"
#include "UpdateFixture.h"
#include "UpdateServer.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNewVer[] = "1.0.0.2";
constexpr char kBigPath[] = "/Update/Corvane/1.0.0.2/Win32/big.bin";
constexpr size_t kBigSize = 12u << 20;
// Deep enough that fetching it again at the throttled rate (over 5 s) takes
// longer than the no-data limit below.
constexpr long long kCutAt = 10ll << 20;
constexpr long long kBytesPerSecond = 2000000;

struct ResumeCase {
  const char* name;
  bool refusingServer;  // a second server whose port refuses every connection
};

const ResumeCase kCases[] = {{"OneServer", false}, {"BesideARefusingServer", true}};

// The start of an open range "bytes=N-", or -1.
long long OpenRangeStart(const std::string& range) {
  const std::string prefix = "bytes=";
  if (range.size() <= prefix.size() + 1 || range.compare(0, prefix.size(), prefix) != 0 || range.back() != '-')
    return -1;
  long long start = -1;
  const char* first = range.data() + prefix.size();
  const char* last = range.data() + range.size() - 1;
  if (std::from_chars(first, last, start).ptr != last) return -1;
  return start;
}

class ProgramResumeTest : public ::testing::TestWithParam<ResumeCase> {
 protected:
  void TearDown() override { EndStartedClient(tree_, exitCode_ == 0 ? 5000 : 0); }

  ScopedTempDir root_{ScopedTempDir::kAwkwardPrefix};
  FixtureTree tree_;
  int exitCode_ = -1;
};

TEST_P(ProgramResumeTest, ADeepResetIsFetchedOnByRange) {
  ASSERT_TRUE(root_.ok());
  FixtureLayout layout;
  std::string error;
  const std::string text = "file Corvane client\nfile big.bin random " + std::to_string(kBigSize) +
                           " changed\nfile b.txt text 3000 changed\nfile same.dat random 2000\n";
  ASSERT_TRUE(ParseFixtureLayout(text, &layout, &error)) << error;
  ASSERT_TRUE(WriteFixture(layout, {UPDATEFIXTURE_COMMAND, UPDATEFIXTURE_CLIENT, ""}, root_.folder(), &tree_, &error))
      << error;

  std::vector<std::string> addresses;
  UpdateServer refusing;
  if (GetParam().refusingServer) {
    // Its port, closed again: every connection to it is refused at once.
    ASSERT_TRUE(refusing.Start("127.0.0.2"));
    addresses.push_back("127.0.0.2:" + std::to_string(refusing.port()));
    refusing.Stop();
  }
  UpdateServer server;
  ASSERT_TRUE(server.Start("127.0.0.1", tree_.server));
  ASSERT_TRUE(server.Preload(kBigPath));
  server.SetThrottle(kBytesPerSecond);
  ServerFault reset;
  reset.path = kBigPath;
  reset.cutAfter = kCutAt;
  reset.reset = true;
  server.AddFault(reset);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  addresses.push_back(address);

  // A failed run's error box is known by its English caption and answered,
  // so that a failure ends the run at once.
  std::ofstream(tree_.oldProgram + "UserCfg.ini") << "[CFG]\r\nLanguage=en_US\r\n";
  RealUpdater updater(tree_.oldProgram);
  ASSERT_TRUE(updater.ok());
  // The product's waits in their own proportion (20 s, 60 s, 120 s).
  updater.AddEnvironment("CORVANE_UPDATE_TEST_HTTP_TIMEOUT_MS=1000");
  updater.AddEnvironment("CORVANE_UPDATE_TEST_NO_DATA_MS=3000");
  updater.AddEnvironment("CORVANE_UPDATE_TEST_WATCHDOG_MS=6000");
  BoxAnswerer boxes({"Error"});
  ASSERT_TRUE(boxes.ok());
  ChildProcess child;
  // Reports would go to the update server, which takes none: a successful
  // run sends none anyway.
  ASSERT_TRUE(updater.Start(UpdaterArgument({addresses, kNewVer, address}), &child));
  exitCode_ = child.wait(std::chrono::seconds(120)).exitCode();
  boxes.Stop();
  const std::string log = ReadWholeFile(updater.AppLog());
  ASSERT_EQ(exitCode_, 0) << log;
  EXPECT_TRUE(boxes.Answered().empty());

  std::istringstream manifest(ReadWholeFile(tree_.tools + "manifest-" + kNewVer + ".txt"));
  std::string line;
  while (std::getline(manifest, line)) {
    const std::string name = line.substr(0, line.find('\t'));
    EXPECT_TRUE(ReadWholeFile(tree_.oldProgram + name) == ReadWholeFile(tree_.newProgram + name))
        << name << " is not N+1's";
  }
  EXPECT_EQ(ReadWholeFile(tree_.oldProgram + "UpdateInfo.ini"), ReadWholeFile(tree_.newProgram + "UpdateInfo.ini"));
  EXPECT_TRUE(fs::is_empty(tree_.oldProgram + "UpdateVer")) << "the staging folder is left over";

  // The whole file once, cut; then only what it lacked, from where it stopped.
  std::vector<LoggedRequest> asked;
  for (const LoggedRequest& request : server.Log())
    if (request.path == kBigPath) asked.push_back(request);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0].range, "");
  for (size_t i = 1; i < asked.size(); ++i) {
    const long long start = OpenRangeStart(asked[i].range);
    EXPECT_GT(start, 0) << "request " << i << " asks for \"" << asked[i].range << "\"";
    EXPECT_LE(start, kCutAt) << "request " << i << " skips bytes the file never got";
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ProgramResumeTest, ::testing::ValuesIn(kCases), RowName());

}  // namespace
