/*
 * Tests CApp's update and crash-report helpers. updateServerList appends the version path to each
 * listed server. updateCommand quotes the updater's absolute path and passes its arguments as
 * base64 after "corvane:". updateSourceText turns version and servers into one bounded printable
 * line. GetDumpInfo writes the crash text's lines in a fixed order.
 */
#include <QByteArray>

#include "App.h"
#include "PageFixture.h"
#include "RowName.h"

namespace {

struct ServerCase {
  const char* name;
  const char* version;
  const char* url;
  const char* servers;
};

class UpdateServerListTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(UpdateServerListTest, EachServerGetsTheVersionPath) {
  const ServerCase& c = GetParam();
  EXPECT_EQ(CApp::updateServerList(c.version, c.url), QString::fromUtf8(c.servers));
}

const ServerCase kServerCases[] = {
    {"EmptyPartDroppedSlashKept", "1.2.3.4", "10.0.0.5:8080/files;;10.0.0.6/",
     "10.0.0.5:8080/files/Update/Corvane/1.2.3.4/Win32/;10.0.0.6/Update/Corvane/1.2.3.4/Win32/"},
    {"EmptyUrl", "1.2.3.4", "", ""},
    {"OnlySeparators", "2.0", ";;", ""},
    {"OneServer", "2.0", "http://h/up", "http://h/up/Update/Corvane/2.0/Win32/"},
};
INSTANTIATE_TEST_SUITE_P(Urls, UpdateServerListTest, ::testing::ValuesIn(kServerCases), RowName());

TEST(UpdateCommandTest, QuotedAbsoluteUpdaterWithVersionFirst) {
  const QString command = CApp::updateCommand("/opt/corvane/", "1.2.3.4", "");
  const QString head = "\"/opt/corvane/CorvaneUpdate\" corvane:";
  ASSERT_TRUE(command.startsWith(head)) << command.toStdString();
  // After the head, the rest decodes to newline-separated arguments; the test accepts the last
  // (empty) URL argument with or without a trailing newline.
  const QByteArray lines = QByteArray::fromBase64(command.mid(head.size()).toLatin1());
  EXPECT_TRUE(lines == "-SPVER=1.2.3.4\n-UPURL=" || lines == "-SPVER=1.2.3.4\n-UPURL=\n") << lines.toStdString();
}

struct SourceCase {
  const char* name;
  QString version;
  QString url;
  QString line;
};

class UpdateSourceTextTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(UpdateSourceTextTest, NamesVersionAndServersAsBoundedPlainText) {
  const SourceCase& c = GetParam();
  EXPECT_EQ(CApp::updateSourceText(c.version, c.url), c.line);
}

const QString kLongHost = QString(3000, QLatin1Char('h'));
// In ControlsAndDirectionOverride, each of newline, ESC, U+202E and tab shows as '?', and
// printable text such as "[2J" stays. In LongServerListIsCut, 3000 'h' plus the 26-character
// "/Update/Corvane/2.0/Win32/" makes 3026 characters; 1024 are kept and 2002 counted. In
// LongVersionIsCut, 100 digits are cut to 64, with 36 more counted.
const SourceCase kSourceCases[] = {
    {"TwoServers", "1.2.3.4", "10.0.0.5:8080/files;;10.0.0.6/",
     "update to version 1.2.3.4 from servers: "
     "10.0.0.5:8080/files/Update/Corvane/1.2.3.4/Win32/;10.0.0.6/Update/Corvane/1.2.3.4/Win32/"},
    {"NoServer", "1.2.3.4", "", "update to version 1.2.3.4 from servers: (none)"},
    {"ControlsAndDirectionOverride", QString::fromUtf8("1.2\n\x1b[2J"), QString::fromUtf8("ev\xe2\x80\xaeil\tx"),
     "update to version 1.2??[2J from servers: "
     "ev?il?x/Update/Corvane/1.2??[2J/Win32/"},
    {"LongServerListIsCut", "2.0", kLongHost,
     "update to version 2.0 from servers: " + QString(1024, QLatin1Char('h')) + "... (2002 more characters)"},
    {"LongVersionIsCut", QString(100, QLatin1Char('9')), "",
     "update to version " + QString(64, QLatin1Char('9')) + "... (36 more characters) from servers: (none)"},
};
INSTANTIATE_TEST_SUITE_P(Sources, UpdateSourceTextTest, ::testing::ValuesIn(kSourceCases), RowName());

class CrashTextTest : public PageFixture {};

TEST_F(CrashTextTest, LinesInOrderAndAnEmptyLogEndsTheText) {
  // The three prepare calls fill the executable, PC id and IP lines before GetDumpInfo reads them.
  theApp.prepareExecutableLines();
  theApp.preparePcIdLine();
  theApp.prepareIpLine();
  QByteArray text = "left over";
  // The buffer starts as "left over", yet the first line must begin "Module:", so GetDumpInfo
  // replaces the buffer rather than appending to it.
  theApp.GetDumpInfo("log/x.dmp", text);
  const QList<QByteArray> lines = text.split('\n');
  // Eight lines end in '\n', so split yields at least nine pieces, the last one empty after the
  // final newline.
  ASSERT_GE(lines.size(), 9);
  const char* prefixes[] = {"Module:", "MeetVer:", "ExeLastModied:", "DumpTime:", "MeetID:0",
                            "PCID:",   "IP:",      "LastLogData:"};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(lines[i].startsWith(prefixes[i])) << i << ": " << lines[i].toStdString();
  EXPECT_TRUE(text.endsWith("LastLogData:\n"));
  // Only the sample string's length matters: the time must be written in that fixed-width form, 19
  // characters after the prefix.
  EXPECT_EQ(lines[3].size(), static_cast<int>(sizeof "DumpTime:2026-01-01 00:00:00" - 1));
}

}  // namespace
