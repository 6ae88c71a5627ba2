/*
 * Runs a screen share from the sharing page: the user picks the whole screen, a centred area or
 * one window, the choice goes into m_cfg, and the engine is told to start. The engine's
 * notifications come back through slot_netNfy and move the page through state 0 (connected), 1
 * (waiting), 2 (sharing) and 3 (reconnecting). m_cfg and m_shareRunning are shared by all paths:
 * resetShare clears them when a share stops or is lost, and applyCaptureCfg pushes them to the
 * engine whenever the area, the encoder parameters or the share start change. A disconnect that
 * allows auto reconnect arms a one-shot timer whose timeout asks the owner to reconnect the
 * current box; a share that was running starts again when the page later returns to state 0.
 */
#include "ScreenShareWnd.h"

#include <QScreen>

#include <platform/Kernel.h>
#include <platform/User.h>

#include <cstdint>

#include "AppLog.h"
#include "BoxNameText.h"
#include "EnumWndDlg.h"
#include "FWIniDatFile.h"
#include "FWMsgBox.h"
#include "Monitor.h"
#include "ReasonText.h"
#include "TransCtrlCallBackImpl.h"
#include "ui_ScreenShareWnd.h"

using CORVANESDK::MEETING_BOX_INFO;

namespace {

// Delay of the one-shot reconnect timer; the log text in startReconnectTimer says "10s", so the
// two must change together.
const int kReconnectDelayMs = 10000;
// No machine has more; bounds the walk over the capture's monitor list.
const int kMaxMonitors = 64;

CORVANESDK::ITransCtrl& Trans() { return CORVANESDK::GetTransCtrlEngine(); }

// Built fresh on each call, so it reflects whichever box the engine holds at that moment.
MEETING_BOX_INFO CurBox() {
  MEETING_BOX_INFO box;
  CORVANESDK::BoxInfoToMeetingBox(Trans().getCurBox(), box);
  return box;
}

// Only feeds the %x of a log line; on a 64-bit build the upper bits of the handle are not shown.
unsigned HandleValue(HWND window) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)); }

}  // namespace

ScreenShareWnd::ScreenShareWnd(QWidget* parent)
    : QWidget(parent), ui(new Ui::ScreenShareWnd), m_areaDlg(nullptr), m_mainWnd(parent) {
  ui->setupUi(this);
  // Registering these types lets them travel through queued signal connections and be stored in a
  // QVariant.
  qRegisterMetaType<MEETING_BOX_INFO>("MEETING_BOX_INFO");
  qRegisterMetaType<CORVANESDK::NET_NOTIFY>("CORVANESDK::NET_NOTIFY");
  // One timeout per arming: each disconnect or retryReconnect starts exactly one attempt.
  m_reconnTimer.setSingleShot(true);
  m_reconnTimer.setInterval(kReconnectDelayMs);
  connect(&m_reconnTimer, &QTimer::timeout, this, &ScreenShareWnd::slot_onTimeReconn);
  ui->screenButton->setChecked(true);
  connect(ui->startShareBtn, &QToolButton::clicked, this, &ScreenShareWnd::slot_startShare);
  connect(ui->stopShareBtn, &QToolButton::clicked, this, &ScreenShareWnd::slot_stopShare);
  // The frame around a shared area reports its new rectangle, which goes straight to the engine.
  connect(&m_areaDlg, &CShareAreaDlg::s_updateShareRt, this, &ScreenShareWnd::slot_updateAreaShareRt);
  // The watched application going away is handled the same way as a click on Stop.
  connect(&m_shareManager, &ShareManager::s_AppShareStoped, this, &ScreenShareWnd::slot_stopShare);
  ui->selOtherBoxBtn->hide();
  connect(&CTransCtrlCallBackImpl::instance(), &CTransCtrlCallBackImpl::ss_netNfy, this, &ScreenShareWnd::slot_netNfy);
}

ScreenShareWnd::~ScreenShareWnd() {
  if (m_reconnTimer.isActive()) m_reconnTimer.stop();
  delete ui;
}

QString ScreenShareWnd::curBoxName() const { return boxNameText(CurBox().dispName); }

void ScreenShareWnd::setShareState(int state) {
  // Reset on every call because state 3 relabels this button "Disconnect".
  ui->stopShareBtn->setText(tr("Stop sharing"));
  const QString name = curBoxName();
  QString title;
  switch (state) {
    case 0:
      ui->startShareBtn->setEnabled(true);
      ui->stopShareBtn->setEnabled(false);
      ui->shareType->setEnabled(true);
      title = tr("%1-connected").arg(name);
      // A state 0 that arrives while a reconnect is pending ends that reconnect.
      if (m_reconnectPending) {
        m_reconnectPending = false;
        // Only a share the box had confirmed and that was still running when
        // the connection broke comes back by itself.
        if (m_shareRunning && m_cfg.monitorID != -1) {
          // The nested call emits the "please wait" title; the return skips the "connected" title.
          setShareState(1);
          Trans().startShare();
          return;
        }
      }
      break;
    case 1:
      ui->startShareBtn->setEnabled(false);
      ui->stopShareBtn->setEnabled(false);
      ui->shareType->setEnabled(false);
      title = tr("%1-start sharing, please wait...").arg(name);
      break;
    case 2:
      ui->startShareBtn->setEnabled(false);
      ui->stopShareBtn->setEnabled(true);
      ui->shareType->setEnabled(false);
      title = tr("%1-sharing").arg(name);
      break;
    case 3:
      ui->startShareBtn->setEnabled(false);
      ui->stopShareBtn->setEnabled(true);
      ui->stopShareBtn->setText(tr("Disconnect"));
      ui->shareType->setEnabled(false);
      title = tr("%1-disconnected, try reconnecting...").arg(name);
      break;
    default:
      break;
  }
  emit s_titleChange(title);
}

// The capture counts the primary monitor as 0 and the others from 1. Walks them until the first
// invalid one, skips any whose rectangle cannot be read, and falls back to 0 with a warning when
// none matches.
int ScreenShareWnd::captureMonitorIndex(const QRect& screen, bool primary) {
  if (primary) return 0;
  CMonitors monitors;
  for (int index = 1; index <= kMaxMonitors; ++index) {
    CMonitor monitor = monitors.GetMonitor(index);
    if (!monitor.IsValid()) break;
    RECT rect;
    if (!monitor.GetMonitorRect(rect)) continue;
    // RECT's right and bottom lie one past the last pixel, while QRect's corner points are
    // inclusive. So RECT {1920,0,3840,1080} becomes QRect(1920,0 1920x1080) and compares equal to
    // that screen geometry.
    if (QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)) == screen) return index;
  }
  AppLogWar("screen (%d,%d %dx%d) is no monitor of the capture, sharing the primary one", screen.x(), screen.y(),
            screen.width(), screen.height());
  return 0;
}

void ScreenShareWnd::slot_startShare() {
  // m_shareRunning stays false until the engine confirms with CVNTY_SHARE_STARTED.
  m_cfg.reset();
  m_shareRunning = false;
  QScreen* pageScreen = screen();
  // A page on no screen gives an empty rectangle, and the area branch then computes a zero-sized
  // area.
  const QRect geometry = pageScreen ? pageScreen->geometry() : QRect();
  m_cfg.monitorID = captureMonitorIndex(geometry, pageScreen == QGuiApplication::primaryScreen());
  if (ui->screenButton->isChecked()) {
    AppLogDbg("screen share all screen");
  } else if (ui->areaButton->isChecked()) {
    CORVANESDK::SSRECT area;
    // Middle three fifths of the page's screen: for 1920x1080 at the origin this gives x=384,
    // y=216, w=1152, h=648.
    area.x = geometry.left() + geometry.width() / 5;
    area.y = geometry.top() + geometry.height() / 5;
    area.width = geometry.width() * 3 / 5;
    area.height = geometry.height() * 3 / 5;
    m_cfg.catchRt.clear();
    m_cfg.catchRt.push_back(area);
    AppLogDbg("screen share area(l=%d, t=%d, w=%d, h=%d)", area.x, area.y, area.width, area.height);
  } else if (ui->windowButton->isChecked()) {
    HWND window = nullptr;
    QString title;
    // A cancelled chooser leaves nothing behind that a reconnect could start.
    if (!chooseWindow(&window, &title)) {
      m_cfg.reset();
      return;
    }
    m_cfg.catchWndPro.insert(window);
    AppLogDbg("screen share programme(hWnd:0x%x, %s)", HandleValue(window), title.toLocal8Bit().constData());
  }
  // Both buttons stay disabled in state 1 until the engine answers with started, refused or
  // failed.
  setShareState(1);
  Trans().startShare();
}

// Runs modally; on cancel the outputs are left untouched.
bool ScreenShareWnd::chooseWindow(HWND* window, QString* title) {
  CEnumWndDlg chooser(this);
  if (chooser.exec() != QDialog::Accepted) return false;
  *window = chooser.selectedWnd();
  *title = chooser.selectedTitle();
  return true;
}

// processId starts at 0 and stays 0 unless the call fills it; onShareStarted reads 0 as "no
// process".
int ScreenShareWnd::windowProcessId(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return static_cast<int>(processId);
}

// The order matters: restore from minimized first, then raise in the z-order, then request the
// foreground.
void ScreenShareWnd::raiseWindow(HWND window) {
  ShowWindow(window, SW_SHOWNORMAL);
  BringWindowToTop(window);
  SetForegroundWindow(window);
}

// Three cases. With a reconnect pending, it drops the reconnect and asks the owner for another
// box. When nothing is being shared, it returns without any engine call. Otherwise it waits in
// state 1 until CVNTY_SHARE_STOPPED brings back state 0. Both stopping paths clear the choice and
// call stopShare.
void ScreenShareWnd::slot_stopShare() {
  if (m_reconnectPending) {
    abandonReconnect();
    emit s_selectOtherBox();
  } else if (Trans().getState() < CORVANESDK::CVSTATE_SHARING) {
    AppLogDbg("corvane current is not sharing !!!");
    return;
  } else {
    setShareState(1);
  }
  m_cfg.reset();
  m_shareRunning = false;
  Trans().stopShare();
}

// Does nothing when no reconnect is pending, so calling it twice is harmless.
void ScreenShareWnd::abandonReconnect() {
  if (!m_reconnectPending) return;
  m_reconnectPending = false;
  m_reconnTimer.stop();
  resetShare();
}

// Re-arms one more timed attempt and state 3, but only while a reconnect is still pending.
void ScreenShareWnd::retryReconnect() {
  if (m_reconnectPending) startReconnectTimer();
}

// The moved frame's rectangle replaces the single capture rectangle; the running share just picks
// it up.
void ScreenShareWnd::slot_updateAreaShareRt(QRect rt) {
  CORVANESDK::SSRECT area;
  area.x = rt.left();
  area.y = rt.top();
  area.width = rt.width();
  area.height = rt.height();
  m_cfg.catchRt.clear();
  m_cfg.catchRt.push_back(area);
  applyCaptureCfg();
}

// Refused and failed are handled alike; any notification not listed here is ignored.
void ScreenShareWnd::slot_netNfy(CORVANESDK::NET_NOTIFY ret, QMap<QString, QString> params) {
  switch (ret) {
    case CORVANESDK::CVNTY_SHARE_REFUSED:
    case CORVANESDK::CVNTY_SHARE_FAILED:
      onStartShareFailed(params);
      break;
    case CORVANESDK::CVNTY_SHARE_STARTED:
      onShareStarted();
      break;
    case CORVANESDK::CVNTY_SHARE_STOPPED:
      onShareStopped();
      break;
    case CORVANESDK::CVNTY_BOX_STOPPED_SHARE:
      onBoxStoppedShare();
      break;
    case CORVANESDK::CVNTY_DISCONNECTED:
      onDisconnected(params);
      break;
    case CORVANESDK::CVNTY_ENC_PARAM_CHANGED:
      encParamChanged(params);
      break;
    default:
      break;
  }
}

void ScreenShareWnd::onStartShareFailed(const QMap<QString, QString>& params) {
  m_shareRunning = false;
  emit s_AcitveMainDlg();
  // A "Reason" code is turned into readable text; without one, a generic message is shown.
  const QString text = params.contains("Reason") ? shareFailReasonText(params.value("Reason").toInt())
                                                 : tr("Start share fail!");
  FWMsgBox::information(this, tr("Tips"), text, FWMsgBox::Ok, FWMsgBox::Ok, -1);
  setShareState(0);
}

// Marks the share running and shows state 2, then minimizes the main window, sets up watchers and
// raises the shared windows. When an area is shared, it frames that area. Last, it pushes the
// capture configuration.
void ScreenShareWnd::onShareStarted() {
  m_shareRunning = true;
  setShareState(2);
  const int ownProcess = static_cast<int>(GetCurrentProcessId());
  bool sharesOwnWindow = false;
  for (HWND window : m_cfg.catchWndPro)
    if (windowProcessId(window) == ownProcess) sharesOwnWindow = true;
  // The main window is minimized, except when one of the shared windows belongs to this process.
  if (m_mainWnd && !sharesOwnWindow) m_mainWnd->showMinimized();
  for (HWND window : m_cfg.catchWndPro) {
    // A window that names no process is shared as itself: watching "process
    // 0" would find no window and end the share at the first tick.
    const int processId = windowProcessId(window);
    if (processId != 0)
      m_shareManager.monitorProcess(processId);
    else
      m_shareManager.monitorWindow(window);
    // When the main window is itself the shared window, it is restored through Qt; any other
    // window is raised with Win32 calls.
    if (m_mainWnd && window == reinterpret_cast<HWND>(m_mainWnd->winId()))
      m_mainWnd->showNormal();
    else
      raiseWindow(window);
  }
  if (!m_cfg.catchRt.empty()) {
    const CORVANESDK::SSRECT& area = m_cfg.catchRt.front();
    // The frame extends 4 px on the sides and bottom and 14 px above. Area 384,216 1152x648 gives
    // frame 380,202 1160x666.
    m_areaDlg.setGeometry(area.x - 4, area.y - 14, area.width + 8, area.height + 18);
    m_areaDlg.show();
    m_areaDlg.activateWindow();
  }
  applyCaptureCfg();
}

void ScreenShareWnd::onShareStopped() {
  setShareState(0);
  resetShare();
}

// Activates the main dialog and resets before the blocking message box, so the page is already in
// state 0 while the box is up.
void ScreenShareWnd::onBoxStoppedShare() {
  emit s_AcitveMainDlg();
  onShareStopped();
  FWMsgBox::information(this, tr("Tips"), tr("Box has stopped screen share!"), FWMsgBox::Ok, FWMsgBox::Ok, -1);
}

// A nonzero "AutoReconn" shows state 3 and arms the timer, with no message. A missing or zero
// value fully resets the page, explains the loss and asks the owner for another box.
void ScreenShareWnd::onDisconnected(const QMap<QString, QString>& params) {
  if (params.contains("AutoReconn")) {
    m_reconnectPending = params.value("AutoReconn").toInt() != 0;
    if (m_reconnectPending) {
      startReconnectTimer();
      return;
    }
  }
  emit s_AcitveMainDlg();
  setShareState(0);
  resetShare();
  const QString name = curBoxName();
  const QString text = params.contains("Reason")
                           ? tr("you have been disconnected with %1(%2)")
                                 .arg(name, shareFailReasonText(params.value("Reason").toInt()))
                           : tr("you have been disconnected with %1").arg(name);
  FWMsgBox::information(this, tr("Tips"), text, FWMsgBox::Ok, FWMsgBox::Ok, -1);
  emit s_selectOtherBox();
}

void ScreenShareWnd::encParamChanged(const QMap<QString, QString>& params) {
  // Missing keys read as 0. A "DefaultKbps" of 0 leaves applyCaptureCfg on its own rate.
  m_outputSize = QSize(params.value("OutputWidth").toInt(), params.value("OutputHeight").toInt());
  m_defaultKbps = params.value("DefaultKbps").toInt();
  AppLogDbg("ScreenShareWnd::EncParamChanged(%dx%d, %dkbps!", m_outputSize.width(), m_outputSize.height(),
            m_defaultKbps);
  applyCaptureCfg();
}

void ScreenShareWnd::startReconnectTimer() {
  AppLogDbg("Try auto reconnect 10s later...");
  // State 3 labels the stop button "Disconnect"; pressing it reaches abandonReconnect through
  // slot_stopShare.
  setShareState(3);
  m_reconnTimer.start();
}

void ScreenShareWnd::slot_onTimeReconn() {
  // The box is read when the timer fires, not when the connection was lost.
  const MEETING_BOX_INFO box = CurBox();
  AppLogDbg("Try auto reconnect to %s", box.dispName.toUtf8().constData());
  emit s_reconnBox(box);
}

// Fixes encoder type 1 and crf 22 in m_cfg and stores the type in the ini file. Rate and size are
// set only on a copy. The rate is 3000 when the engine reports an I-frame interval above 0,
// otherwise 2000; a positive m_defaultKbps wins, e.g. 4000 stays 4000.
void ScreenShareWnd::applyCaptureCfg() {
  m_cfg.encodetype = 1;
  m_cfg.h264crf = 22;
  FWIniDatFile::instance().setInt("ScreenEncType", 1, "CFG");
  CORVANESDK::SSCFG cfg = m_cfg;
  cfg.kbps = Trans().getIFrameMSecond() > 0 ? 3000 : 2000;
  if (m_defaultKbps > 0) cfg.kbps = m_defaultKbps;
  // An invalid QSize (-1 by -1) fails this test, and cfg then keeps the encSize it already holds.
  if (m_outputSize.width() >= 0 && m_outputSize.height() >= 0) cfg.encSize = m_outputSize;
  Trans().setCaptureCfg(cfg);
}

// The common end point of stop, box-stop, disconnect and abandoned reconnect: stops the watchers,
// hides the area frame and clears the choice.
void ScreenShareWnd::resetShare() {
  m_shareManager.stopMonitor();
  m_areaDlg.hide();
  m_cfg.reset();
  m_shareRunning = false;
}
