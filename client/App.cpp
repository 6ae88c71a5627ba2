#include "App.h"

#include <platform/Errand.h>
#include <platform/ExceptionFilter.h>
#include <platform/Kernel.h>
#include <platform/Scribe.h>
#include <platform/Threads.h>
#include <platform/User.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QScreen>
#include <QTextCodec>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "AppLog.h"
#include "AppPaths.h"
#include "BoxSearchCallBackImpl.h"
#include "CorvaneSDK.h"
#include "FWIniDatFile.h"
#include "JsonHelpers.h"
#include "MainWnd.h"
#include "NamedEvent.h"
#include "PRXCmdLineAnalyse.h"
#include "ScreenScale.h"
#include "SetupErrand.h"
#include "SystemHelpers.h"
#include "TransCtrlCallBackImpl.h"

const wchar_t* const kMainIdleEvent = L"FWCORVANEIDEL";

namespace {
// The crash hook runs on the alternate signal stack: the log tail stays off it.
char g_crashLogTail[CCrashText::kLogTailMax];

static_assert(CCrashText::kTextMax <= CMiniDumpMakeCtrl::kDumpInfoReserve,
              "the crash text fits the array the crash filter reserves");

// "%4d-%02d-%02d %02d:%02d:%02d" without stdio, which may allocate.
void FormatDumpTime(const SYSTEMTIME& time, char* out) {
  const int parts[] = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
  const char separators[] = {'-', '-', ' ', ':', ':', '\0'};
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    const int value = parts[i] % 10000;
    if (i == 0) {
      // Width 4, padded with blanks.
      char digits[4];
      int n = 0;
      int rest = value;
      do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      for (int pad = n; pad < 4; ++pad) out[at++] = ' ';
      while (n > 0) out[at++] = digits[--n];
    } else {
      out[at++] = static_cast<char>('0' + value / 10 % 10);
      out[at++] = static_cast<char>('0' + value % 10);
    }
    out[at++] = separators[i];
  }
}
}  // namespace

// How often the crash text's address is looked at again.
constexpr int kIpWatchMs = 5000;

// Tests of the real program crash it at a named step of start-up through
// "CORVANE_CLIENT_TEST_CRASH_AT=<step>"; the product never sets it. At the
// last step two more crashes can be asked for, each where a crash hook that
// allocated or locked would hang: "log-writer" faults inside the log's
// writer holding its lock, "double-free" aborts inside free on a thread of
// its own, holding a heap lock.
static void CrashAtTestStep(const char* step) {
  const char* wanted = std::getenv("CORVANE_CLIENT_TEST_CRASH_AT");
  if (wanted == nullptr) return;
  if (std::strcmp(step, "sdk") == 0 && std::strcmp(wanted, "log-writer") == 0) {
    ScribeFaultNextWriteForTests();
    AppLogErr("test hook: crash in the log writer");
  }
  if (std::strcmp(step, "sdk") == 0 && std::strcmp(wanted, "double-free") == 0) {
    std::thread(DoubleFreeForTests).join();
  }
  if (std::strcmp(wanted, step) != 0) return;
  FaultForTests();
}

CApp theApp;

CApp::CApp()
    : QObject(nullptr),
      m_version(GetAppVersion()),
      m_dumpLogLine(QByteArray("app dumped to: ") + DumpPath().toLocal8Bit()) {}

void AppMessageHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
  const std::wstring text = (message + QStringLiteral("\n")).toStdWString();
  OutputDebugStringW(text.c_str());
}

int CApp::init(int argc, char** argv) {
  InstallFilter(this);
  prepareExecutableLines();
  prepareIpLine();
  std::srand(GetTickCount());
  qInstallMessageHandler(AppMessageHandler);

  const QString programFolder = GetModuleDir();
  SetCurrentDirectoryW(programFolder.toStdWString().c_str());
  FWIniDatFile::instance().setFile(programFolder + QStringLiteral("UserCfg.ini"));
  preparePcIdLine();
  CrashAtTestStep("settings");
  QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));

  // Qt wants one argument, the program; the client's own are read below
  // from main's vector and never reach Qt.
  static int qtArgc = 1;
  static char qtProgram[] = "Corvane";
  static char* qtArgv[] = {qtProgram, nullptr};
  m_application = new QApplication(qtArgc, qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);
  QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  QTextCodec::setCodecForLocale(QTextCodec::codecForLocale());
  auto* ipWatch = new QTimer(m_application);
  QObject::connect(ipWatch, &QTimer::timeout, this, &CApp::prepareIpLine);
  ipWatch->start(kIpWatchMs);

  OpenAppLog();

  const DWORD openError = m_instanceBlock.open();
  if (openError != 0) {
    AppLogErr("Corvane open sh err! (err:%d)", static_cast<int>(openError));
    return -1;
  }

  m_cmdLine.ParseArgs(argc, argv, QStringLiteral("="));
  const QString todo = m_cmdLine.GetString(QStringLiteral("-do"), QString());
  if (todo == QLatin1String("stop")) {
    DWORD killError = 0;
    m_instanceBlock.stopPrevInstance(1000, &killError);
    return killError == 0 ? kInitStopDone : kInitStopFailed;
  }

  if (m_instanceBlock.checkInstance() == 1) {
    CNamedEvent idle;
    if (idle.create(kMainIdleEvent, true, false)) {
      MainLogDbg("Corvane SetEvent(FWCORVANEIDEL)=%d", idle.set() ? 1 : 0);
    }
    AppLogDbg("Corvane is running!");
    idle.close();
    return -1;
  }

  FWIniDatFile& settings = FWIniDatFile::instance();
  m_language = settings.getString(QStringLiteral("Language"), QStringLiteral("CFG"));
  if (m_language.isEmpty()) {
    m_language = QStringLiteral("zh_CN");
    settings.setString(QStringLiteral("Language"), m_language, QStringLiteral("CFG"));
  }
  AppLogDbg("curLanguage: %s", m_language.toUtf8().constData());

  if (m_language != QLatin1String("en_US")) {
    const QString qtPath = QStringLiteral("./Res/qt_") + m_language + QStringLiteral(".qm");
    if (!m_qtTranslator.load(qtPath, QString(), QString(), QString())) {
      AppLogErr("QTranslator load(%s) failed!", qtPath.toUtf8().constData());
    } else {
      QCoreApplication::installTranslator(&m_qtTranslator);
    }
    const QString appPath = QStringLiteral("./Res/Corvane_") + m_language + QStringLiteral(".qm");
    if (!m_appTranslator.load(appPath, QString(), QString(), QString())) {
      AppLogErr("QTranslator load(%s) failed!", appPath.toUtf8().constData());
    } else {
      QCoreApplication::installTranslator(&m_appTranslator);
    }
  }

  if (!QResource::registerResource(programFolder + QStringLiteral("Res/Corvane.rcc"), QString())) return -1;

  const QScreen* primary = QGuiApplication::primaryScreen();
  const QRect screen = primary != nullptr ? primary->geometry() : QRect();
  if (screen.width() > 1440 && screen.height() > 900) {
    initScreenScale(settings.getInt(QStringLiteral("HighDPI"), 1, QStringLiteral("CFG")) != 0);
  }

  QString styleSheet;
  QFile qss(programFolder + QStringLiteral("Res/Corvane.qss"));
  if (qss.open(QIODevice::ReadOnly)) {
    styleSheet = QString::fromLocal8Bit(qss.readAll());
    qss.close();
  }
  m_application->setStyleSheet(scaleStyleSheet(styleSheet));

  SetupErrand();

  CORVANESDK::GetCorvaneSDK().init(&theAppLog, &settings);
  CORVANESDK::GetBoxSearchEngine().setCallBack(&CBoxSearchCallBackImpl::instance());
  CORVANESDK::GetTransCtrlEngine().setCallBack(&CTransCtrlCallBackImpl::instance());
  CrashAtTestStep("sdk");
  return 0;
}

int CApp::exec() {
  int result = 0;
  {
    MainWnd mainWnd(nullptr);
    // Without its port no later start could reach this client: it would end
    // it as a hung one. End here instead, with the error logged.
    if (!mainWnd.hasMessagePort()) {
      AppLogErr("Corvane: the main window cannot be reached, start abandoned");
      return -1;
    }
    CNamedEvent idle;
    if (idle.create(kMainIdleEvent, true, false)) {
      MainLogDbg("Corvane SetEvent(FWCORVANEIDEL)=%d", idle.set() ? 1 : 0);
    }
    mainWnd.show();
    result = QApplication::exec();
    idle.close();
  }
  return result;
}

void CApp::quit() {
  AppLogDbg("exit Corvane......");
  getErrand()->stop();
  Sleep(1000);
  QCoreApplication::quit();
}

void CApp::exit(int code) {
  InstallFilter(nullptr);
  AppLogDbg("UnitApp...");
  m_instanceBlock.clear();
  AppLogDbg("exit %d", code);
  ScribeClose();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  std::_Exit(code);
}

void CApp::saveLastBoxInfo(const QString& boxId) {
  FWIniDatFile::instance().setString(QStringLiteral("LastBoxInfo"), boxId, QStringLiteral("CFG"));
}

QString CApp::lastUserAddIp() {
  return FWIniDatFile::instance().getString(QStringLiteral("LastUserAddIp"), QStringLiteral("CFG"));
}

void CApp::saveLastUserAddIp(const QString& ip) {
  FWIniDatFile::instance().setString(QStringLiteral("LastUserAddIp"), ip, QStringLiteral("CFG"));
}

QString CApp::updateServerList(const QString& newVersion, const QString& updateUrl) {
  const QString path = QStringLiteral("Update/Corvane/%1/Win32/").arg(newVersion);
  QStringList servers = updateUrl.split(QLatin1Char(';'), Qt::SkipEmptyParts, Qt::CaseSensitive);
  for (QString& server : servers) {
    if (!server.endsWith(QLatin1Char('/'))) server += QLatin1Char('/');
    server += path;
  }
  return servers.join(QLatin1Char(';'));
}

QString CApp::updateCommand(const QString& programDir, const QString& newVersion, const QString& updateUrl) {
  PRXCmdLineAnalyse argument;
  argument.prefix = QStringLiteral("corvane:");
  argument.SetValue(QStringLiteral("-SPVER"), newVersion);
  argument.SetValue(QStringLiteral("-UPURL"), updateServerList(newVersion, updateUrl));
  // By its absolute path: a bare name would be searched along PATH only.
  return QStringLiteral("\"%1\" %2").arg(programDir + QStringLiteral("CorvaneUpdate"), argument.ToCmdLine());
}

// Network text for a log line: what is not printable (controls, direction
// overrides, lone surrogates) becomes '?', and a long text is cut and says so.
static QString PlainBounded(const QString& text, int maxChars) {
  const QVector<uint> points = text.toUcs4();
  QString plain;
  int kept = 0;
  for (const uint point : points) {
    if (kept == maxChars) break;
    if (QChar::isPrint(point) && !QChar::isSurrogate(point))
      plain += QString::fromUcs4(&point, 1);
    else
      plain += QLatin1Char('?');
    ++kept;
  }
  if (kept < points.size()) plain += QStringLiteral("... (%1 more characters)").arg(points.size() - kept);
  return plain;
}

QString CApp::updateSourceText(const QString& newVersion, const QString& updateUrl) {
  // A version is a few digits and a server list a few addresses: far more
  // than either means a box that is not telling us about an update.
  constexpr int kVersionChars = 64;
  constexpr int kServersChars = 1024;
  const QString servers = updateServerList(newVersion, updateUrl);
  return QStringLiteral("update to version %1 from servers: %2")
      .arg(PlainBounded(newVersion, kVersionChars),
           servers.isEmpty() ? QStringLiteral("(none)") : PlainBounded(servers, kServersChars));
}

void CApp::startUpdate(const QString& newVersion, const QString& updateUrl) {
  const QString command = updateCommand(GetModuleDir(), newVersion, updateUrl);
  // The command line carries both in Base64: this line tells a reader of the
  // log whose files the updater is about to fetch and run.
  AppLogInf("%s", updateSourceText(newVersion, updateUrl).toUtf8().constData());
  MainLogDbg("Run update: %s", command.toLocal8Bit().constData());
  const DWORD error = RunProcess(command.toLocal8Bit(), SW_SHOW);
  if (error != 0) MainLogErr("Run update failed! (err:%d)", static_cast<int>(error));
}

void CApp::prepareExecutableLines() {
  wchar_t path[4096] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  const QFileInfo exe(QString::fromWCharArray(path, static_cast<int>(length)));
  m_crashText.setModule(exe.fileName().toLocal8Bit());
  m_crashText.setVersion(m_version.toLocal8Bit());
  m_crashText.setExeTime(exe.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLocal8Bit());
}

void CApp::preparePcIdLine() { m_crashText.setPcId(GetUsrID().toLocal8Bit()); }

void CApp::prepareIpLine() {
  char ip[kLocalIPv4Size] = {};
  GetLocalIPv4(ip);
  m_crashText.setIp(QByteArray(ip));
}

void CApp::GetDumpInfo(const QString&, QByteArray& text) {
  // The line was made with the dump path: the log's own writer would
  // allocate and wait for a lock the crashing thread may hold.
  ScribeWriteInCrash(FWlogger::kLevelErr, "Corvane", m_dumpLogLine.constData());
  ScribeFlushInCrash();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char dumpTime[32];
  FormatDumpTime(now, dumpTime);
  const int tail = ScribeReadTail(g_crashLogTail, CCrashText::kLogTailMax);
  m_crashText.compose(dumpTime, g_crashLogTail, tail, text);
}
