/*
 * Brings the updater process up and down. InitInstance runs its start-up steps in order and stops
 * at the first that fails: choose the program folder, start the trace log, check the argument,
 * take over the shared instance block, prepare the crash text, install the dump filter, parse the
 * command line, pick the language and start Winsock. StopOtherInstance and ExitInstance share the
 * named block, whose first int holds the pid of the updater that owns it, and both touch it only
 * under the block's lock. The dump filter calls GetDumpPath and GetDumpText during a crash, and
 * these only copy strings that PrepareCrashText made at start-up.
 */
#include "FileDownloadApp.h"

#include <platform/Kernel.h>
#include <platform/KernelOwners.h>
#include <platform/Strings.h>
#include <platform/Threads.h>
#include <platform/WinSock.h>

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "FWUpdateIni.h"
#include "FW_WinHttpRequest.h"
#include "FileHelpers.h"
#include "MsgTable.h"
#include "PathHelpers.h"
#include "StrHelpers.h"
#include "StringTable.h"
#include "SystemHelpers.h"
#include "TestHooks.h"
#include "Trace.h"
#include "TraceManager.h"
#include "UpdaterAppDir.h"

static const wchar_t kCfgSection[] = L"CFG";
static const wchar_t kUserCfg[] = L"UserCfg.ini";
// The limit on the crash text in characters. AppendCut and AppendUtf8Cut stop there, so the text
// never grows past the reserve the dump control gives it.
static const size_t kDumpTextChars = CMiniDumpMakeCtrl::kDumpTextReserve;

static std::string U8(const std::wstring& text) { return WideToUtf8(text); }

// The block's name comes from the string table. Tests replace it through SetInstanceBlockName
// before InitInstance runs.
CFileDownloadApp::CFileDownloadApp() { LoadResString(m_blockName, IDS_UPDATE_MEM); }

CFileDownloadApp::~CFileDownloadApp() {
  // m_bWinsock is set only after a successful WSAStartup, so each cleanup here matches exactly one
  // start.
  if (m_bWinsock) WSACleanup();
}

std::wstring CFileDownloadApp::GetUsrId() const {
  // Reads at most 64 characters. m_appDir is joined as it stands, so it must already be set for
  // the right UserCfg.ini to be read.
  return IniReadString(kCfgSection, L"UsrID", L"", 64, (m_appDir + kUserCfg).c_str());
}

std::wstring CFileDownloadApp::InstalledVersion() const {
  CFWUpdateIni ini;
  ini.SetFile(m_appDir + L"UpdateInfo.ini");
  return GetIniVersion(ini);
}

void CFileDownloadApp::StartTraceLog() {
  const std::wstring logDir = m_appDir + L"Log/";
  // The log stays off when its folder cannot be made: start-up goes on.
  if (!CreateDirTree(logDir)) return;
  STraceCfg cfg = {};
  const std::string mainLog = U8(logDir + L"AppLog.log");
  const std::string errLog = U8(logDir + L"errlogs");
  // The paths go into fixed char arrays. A path that would not fit along with its terminating zero
  // leaves the log off rather than cut short. The zero itself comes from cfg's zero
  // initialisation, because std::copy writes none.
  if (mainLog.size() >= sizeof cfg.mainLogPath || errLog.size() >= sizeof cfg.errLogPath) return;
  std::copy(mainLog.begin(), mainLog.end(), cfg.mainLogPath);
  std::copy(errLog.begin(), errLog.end(), cfg.errLogPath);
  cfg.mainLogMaxSize = kMainLogLimit;
  cfg.errLogMaxSize = kErrLogLimit;
  if (!StartTrace(&cfg)) return;
  // Platform log output is routed into the trace only once the trace runs. ExitInstance undoes
  // these two steps in reverse order.
  RoutePlatformLogToTrace(true);

  std::wstring exePath;
  GetModulePath(exePath);
  TraceInf("---------- CFileDownloadApp running... (pid:%d)----------", static_cast<int>(GetCurrentProcessId()));
  TraceInf("%s", U8(exePath).c_str());
  std::wstring exeVer, modified;
  GetFileVersion(exePath, exeVer);
  WIN32_FIND_DATAW data = {};
  uint32_t seconds = 0;
  // If the exe's find data cannot be read, seconds stays 0, and that 0 is still formatted and
  // logged.
  if (GetFileFindData(exePath, data)) seconds = FileTimeToUnixTime(data.ftLastWriteTime);
  FormatUnixTime(modified, seconds);
  TraceInf("Main ver:%s, Exe Ver:%s, Last modified:%s(%d)", U8(InstalledVersion()).c_str(), U8(exeVer).c_str(),
           U8(modified).c_str(), static_cast<int>(seconds));
}

bool CFileDownloadApp::InitInstance(const std::wstring& argument) {
  // A folder set through SetAppDir, as tests do, takes precedence over the updater's own folder.
  if (m_appDir.empty()) m_appDir = GetUpdaterAppDir();
  SetCurrentDirectoryW(m_appDir.c_str());
  StartTraceLog();
  // 0 keeps the requests' own time-out; tests of the real program shorten it.
  FW_WinHttpRequest::SetTimeoutForTests(static_cast<int>(UpdaterTestHook("HTTP_TIMEOUT_MS", 0)));

  // An empty argument fails before the instance block is opened, so a start without an argument
  // never ends a running updater.
  if (argument.empty()) {
    TraceErr("FileDownload null param!");
    return false;
  }
  m_cmdLine = argument;
  // A failure here returns before the dump filter is installed.
  if (!StopOtherInstance()) {
    TraceWar("FileDownload stop other failed!");
    return false;
  }
  PrepareCrashText();
  CMiniDumpMakeCtrl::InstallFilter(this);

  // By this point the block already records this process, even if the parse fails.
  if (!m_parsedCmdLine.Parse(argument)) {
    TraceErr("InitCmdLine failed! (%s)", U8(argument).c_str());
    ShowStartupError(MSG_INVALID_PARAM, MSG_ERROR);
    return false;
  }
  // The language defaults to zh_CN when UserCfg.ini names none.
  SelectLanguage(IniReadString(kCfgSection, L"Language", L"zh_CN", 64, (m_appDir + kUserCfg).c_str()));

  WSADATA wsa = {};
  const int err = WSAStartup(0x0202, &wsa);
  if (err != 0) {
    TraceErr("WSAStartup failed! errCode:%d", err);
    ShowStartupError(MSG_LOCAL_ERR, MSG_ERROR);
    return false;
  }
  m_bWinsock = true;
  return true;
}

bool CFileDownloadApp::StopOtherInstance() {
  // A non-zero return is an error code, which is logged. The block is kInstanceBlockSize bytes
  // long, and only its first int is used.
  const DWORD opened = m_block.open(m_blockName, kInstanceBlockSize);
  if (opened != 0) {
    TraceErr("CFileDownloadApp: Open %s failed! errCode:%d", U8(m_blockName).c_str(), static_cast<int>(opened));
    return false;
  }
  const DWORD self = GetCurrentProcessId();
  // The lock is held through the check, the kill and the write. An updater taking the same lock
  // therefore sees either the old pid or this one, never a state in between.
  const std::lock_guard<CNamedShareMem> lock(m_block);
  int* pid = m_block.data();
  // Our own id can only be there when a test or a crash left it: never end
  // ourselves for it.
  if (*pid != 0 && static_cast<DWORD>(*pid) != self) {
    TraceDbg("CFileDownloadApp: kill pre-Tessarel pid:%d", *pid);
    const UniqueHandle other(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(*pid)));
    if (!other) {
      TraceErr("CFileDownloadApp: Open pre-Tessarel failed! errCode:%d", static_cast<int>(GetLastError()));
    } else if (!ProcessRunsProgramOfOwnName(static_cast<DWORD>(*pid))) {
      // The updater that recorded itself is gone and its pid went to another
      // program, which must never be ended in its place. Asked after the open:
      // should the pid change hands again, TerminateProcess refuses.
      TraceWar("CFileDownloadApp: pid:%d runs no updater, not ended", *pid);
    } else if (WaitForSingleObject(other.get(), 100) == WAIT_TIMEOUT && !TerminateProcess(other.get(), self) &&
               WaitForSingleObject(other.get(), 0) == WAIT_TIMEOUT) {
      TraceErr("CFileDownloadApp: Terminate preTessarel failed! errCode:%d", static_cast<int>(GetLastError()));
      return false;
    }
  }
  *pid = static_cast<int>(self);
  return true;
}

void CFileDownloadApp::ExitInstance() {
  // This can run after a start-up that never opened the block.
  if (m_block.opened()) {
    const std::lock_guard<CNamedShareMem> lock(m_block);
    int* pid = m_block.data();
    // A newer updater may have taken the block since. Its pid is left in place.
    if (*pid == static_cast<int>(GetCurrentProcessId())) *pid = 0;
  }
  RoutePlatformLogToTrace(false);
  StopTrace();
}

void CFileDownloadApp::ShowStartupError(int messageRow, int captionRow) {
  // Logs the caption and then the message. Window layers override this to show a box instead.
  TraceErr("%s: %s", U8(GetMsg(captionRow)).c_str(), U8(GetMsg(messageRow)).c_str());
}

void CFileDownloadApp::PrepareCrashText() {
  // Built during start-up because the crash path must only copy: GetDumpPath and GetDumpText read
  // these members and nothing else.
  m_dumpPath = m_appDir + L"Log/FileDownload.dmp";
  m_dumpPathAnsi = U8(m_dumpPath);
  m_dumpLogLine = "app dumped to: " + m_dumpPathAnsi;
  GetModulePath(m_crashExePath);
  // Keeps only the file-name part of the exe path as the module name.
  SplitFilePath(m_crashExePath, nullptr, &m_crashModule);
  GetFileVersion(m_crashExePath, m_crashExeVer);
  m_crashVersion = InstalledVersion();
  m_crashUsrId = GetUsrId();
}

void CFileDownloadApp::GetDumpPath(std::wstring& path) {
  // Copies at most kDumpPathReserve characters of the prepared path. The log line and the debug
  // string were built in PrepareCrashText.
  path.assign(m_dumpPath, 0, kDumpPathReserve);
  TraceErrInCrash(m_dumpLogLine.c_str());
  OutputDebugStringA(m_dumpPathAnsi.c_str());
}

namespace {

// Appends as much of the piece as still fits; within the text's reserve
// nothing allocates.
void AppendCut(std::wstring& text, const wchar_t* piece, size_t length) {
  // Once the limit is reached, every later piece is dropped whole.
  if (text.size() >= static_cast<size_t>(kDumpTextChars)) return;
  const size_t room = kDumpTextChars - text.size();
  // For example, with a limit of 10 and 8 characters already held, a piece of 5 adds only its
  // first 2.
  text.append(piece, length < room ? length : room);
}

void AppendCut(std::wstring& text, const wchar_t* piece) { AppendCut(text, piece, std::wcslen(piece)); }

void AppendCut(std::wstring& text, const std::wstring& piece) { AppendCut(text, piece.data(), piece.size()); }

void AppendLine(std::wstring& text, const wchar_t* key, const std::wstring& value) {
  AppendCut(text, key);
  AppendCut(text, value);
  AppendCut(text, L"\n");
}

// "%.4d-%.2d-%.2d %.2d:%.2d:%.2d" without swprintf, which may allocate.
void AppendDumpTime(std::wstring& text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int parts[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  const wchar_t separators[] = {L'-', L'-', L' ', L':', L':'};
  wchar_t out[32];
  size_t at = 0;
  // Each part is split into digits, least significant first. It is then padded with zeros to width
  // 4 for the year and 2 for the rest, and copied out in reverse. A year of 987 gives "0987" and a
  // month of 7 gives "07". The 19 characters produced fit in out.
  for (int i = 0; i < 6; ++i) {
    if (i > 0) out[at++] = separators[i - 1];
    const int width = i == 0 ? 4 : 2;
    int value = parts[i];
    wchar_t digits[8];
    int n = 0;
    do {
      digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
      value /= 10;
    } while (value != 0 && n < 8);
    for (int pad = n; pad < width; ++pad) out[at++] = L'0';
    while (n > 0) out[at++] = digits[--n];
  }
  AppendCut(text, out, at);
}

// The log's bytes (the ANSI code page is UTF-8) as wide characters; a
// malformed sequence gives U+FFFD for its first byte.
void AppendUtf8Cut(std::wstring& text, const char* bytes, size_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length && text.size() < static_cast<size_t>(kDumpTextChars);) {
    const unsigned char lead = s[i];
    // extra is the number of continuation bytes the lead announces: 0 for ASCII, 1 for 110xxxxx, 2
    // for 1110xxxx and 3 for 11110xxx. The value 4 marks a byte that cannot lead, such as a stray
    // 10xxxxxx or 11111xxx, and that byte always gives U+FFFD.
    const size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 4;
    uint32_t c = 0xFFFD;
    size_t used = 1;
    if (extra == 0) {
      c = lead;
    } else if (extra < 4 && i + extra < length) {
      // 0x3F >> extra keeps the lead's payload bits: 5 for two bytes, 4 for three, 3 for four. For
      // E2 82 AC: 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC, and used
      // becomes 3.
      uint32_t value = lead & (0x3F >> extra);
      size_t k = 1;
      for (; k <= extra && (s[i + k] & 0xC0) == 0x80; ++k) value = (value << 6) | (s[i + k] & 0x3F);
      // The value is taken only if every continuation byte matched 10xxxxxx and it is a Unicode
      // scalar value. Otherwise used stays 1 and decoding resumes at the next byte.
      if (k > extra && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        c = value;
        used = extra + 1;
      }
    }
    text.push_back(static_cast<wchar_t>(c));
    i += used;
  }
}

}  // namespace

// Runs inside the dump filter. It rebuilds text only from the members prepared at start-up, the
// local clock and the tail of the error log, each piece bounded by kDumpTextChars.
void CFileDownloadApp::GetDumpText(std::wstring& text) {
  text.clear();
  AppendLine(text, L"Module:", m_crashModule);
  AppendLine(text, L"MeetVer:", m_crashVersion);
  AppendLine(text, L"ExeVer:", m_crashExeVer);
  AppendCut(text, L"DumpTime:");
  AppendDumpTime(text);
  AppendCut(text, L"\n");
  AppendLine(text, L"PCID:", m_crashUsrId);
  AppendLine(text, L"ExePath:", m_crashExePath);
  // Read as it is on disk: a flush would stop and restart the writer,
  // which waits for ever when the writer is the thread that crashed.
  static char tail[kErrLogLimit];
  const int got = GetLastLogDataInCrash(tail, static_cast<int>(sizeof tail));
  AppendCut(text, L"LastLogData:");
  // A result of zero or less appends nothing after the label.
  AppendUtf8Cut(text, tail, got > 0 ? static_cast<size_t>(got) : 0);
  AppendCut(text, L"\n");
}
