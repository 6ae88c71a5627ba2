/*
 * Builds the client's main window: a title bar with an about button and a tray-menu button, the
 * search page and the sharing page placed in the stacked widget, and slots wired to the tray, to
 * both pages and to the SDK's notifications. Choosing a box runs a modal DlgConnBox and moves to
 * the sharing page once the SDK state has gone past 3; a reconnect from the sharing page returns
 * there, retries, or falls back to the search. Messages reaching the window message port pass
 * through nativeEvent, so a second client's activation message raises this window. Closing the
 * window exits while the state is below sharing, and otherwise hides or minimizes.
 */
#include "MainWnd.h"

#include <platform/Kernel.h>
#include <platform/User.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>

#include <type_traits>
#include <utility>

#include "App.h"
#include "AppIconPath.h"
#include "AppLog.h"
#include "ActionStyleBtn.h"
#include "BoxListWnd.h"
#include "DlgAbout.h"
#include "DlgConnBox.h"
#include "FWMsgBox.h"
#include "ScreenScale.h"
#include "ScreenShareWnd.h"
#include "StandardTitleBar.h"
#include "SystemTrayIcon.h"
#include "ui_MainWnd.h"

namespace {

// getState is compared with these two values and with the bare 3 and 5 below, which sit just under
// them.
constexpr int kStateConnected = 4;
constexpr int kStateSharing = 6;

int TransState() { return CORVANESDK::GetTransCtrlEngine().getState(); }

// The port calls this with the window as context; the handler's long answer is copied into the
// LRESULT the port hands back.
bool PortSink(void* context, MSG* message, LRESULT* result) {
  long answer = 0;
  const bool handled = static_cast<MainWnd*>(context)->portMessage(message, &answer);
  *result = answer;
  return handled;
}

// The sharing page drops the reconnect it still has pending, where it offers that.
template <typename Page>
auto AbandonReconnect(Page* page, int) -> decltype(page->abandonReconnect(), void()) {
  page->abandonReconnect();
}
// The call passes 0, an int, so the int overload wins whenever page->abandonReconnect() is
// well-formed; this long overload is the do-nothing fallback for a page without it.
template <typename Page>
void AbandonReconnect(Page*, long) {}

}  // namespace

MainWnd::MainWnd(QWidget* parent)
    : QNoNCDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint,
                  0),
      ui(new Ui::MainWnd) {
  auto* central = new QWidget(this);
  ui->setupUi(central);
  const QString product = QCoreApplication::translate("MainWnd", "Corvane");
  setWindowTitle(product);

  m_standardTitleBar = new StandardTitleBar(this, 1);
  auto* about = new QActionStyleBtn(m_standardTitleBar);
  about->setObjectName(QStringLiteral("title_abount"));
  m_standardTitleBar->addRightWidget(about);
  connect(about, &QAbstractButton::clicked, this, &MainWnd::slot_showAboutDialog);
  m_standardTitleBar->setTitleIcon(QIcon(AppIconPath(0)).pixmap(20, 20));
  m_standardTitleBar->setTitleText(product);
  setTitleBar(m_standardTitleBar, true);
  setCentralWidget(central, true);
  setWindowIcon(QIcon(AppIconPath(0)));

  // The port answers from the event loop only. The window is published from
  // the loop's first turn, not here: a second start that found it before the
  // loop runs would wait out its time-out and end this client as a hung one,
  // while until it is published that start waits for a client still starting.
  const WId id = winId();
  m_port = OpenWindowMessagePort(reinterpret_cast<HWND>(static_cast<uintptr_t>(id)), PortSink, this);
  if (m_port == nullptr) {
    AppLogErr("Corvane: no message port for the main window (err:%u)", GetLastError());
  } else {
    // The id is narrowed to int because the block's words are 32-bit ints; checkInstance widens it
    // back into a window handle.
    QTimer::singleShot(0, this, [id] {
      theApp.instanceBlock().setMainWnd(static_cast<int>(GetCurrentProcessId()), static_cast<int>(id));
    });
  }

  m_boxList = new BoxListWnd(this);
  ui->horizontalLayout->addWidget(m_boxList);
  m_screenShare = new ScreenShareWnd(this);
  ui->horizontalLayout_2->addWidget(m_screenShare);

  CSystemTrayIcon& tray = CSystemTrayIcon::instance();
  // Without a tray its menu would be out of reach: the title bar offers it.
  m_trayMenuBtn = new QActionStyleBtn(m_standardTitleBar);
  m_trayMenuBtn->setObjectName(QStringLiteral("title_menu"));
  m_trayMenuBtn->setToolTip(tr("Menu"));
  m_trayMenuBtn->setPopupMode(QToolButton::InstantPopup);
  m_trayMenuBtn->setMenu(tray.menu());
  // showEvent checks this again on each show.
  m_trayMenuBtn->setVisible(!tray.available());
  m_standardTitleBar->addRightWidget(m_trayMenuBtn);
  connect(&tray, &CSystemTrayIcon::s_showNormal, this, &MainWnd::slot_showNormal);
  connect(&tray, &CSystemTrayIcon::s_exitApp, this, &MainWnd::slot_exitApp);
  connect(&tray, &CSystemTrayIcon::s_showAboutDialog, this, &MainWnd::slot_showAboutDialog);
  connect(m_screenShare, &ScreenShareWnd::s_selectOtherBox, this, &MainWnd::slot_showSearchWnd);
  connect(m_screenShare, &ScreenShareWnd::s_titleChange, this, &MainWnd::slot_titleChange);
  connect(m_screenShare, &ScreenShareWnd::s_AcitveMainDlg, this, &MainWnd::slot_showNormal);
  connect(m_screenShare, &ScreenShareWnd::s_reconnBox, this, &MainWnd::slot_reConnectBox);
  connect(this, &MainWnd::s_boxSearch, m_boxList, &BoxListWnd::slot_search);
  connect(this, &MainWnd::s_AcitveMainDlg, this, &MainWnd::slot_showNormal);
  // Registers the type under this name so the box can travel in signals over queued connections.
  qRegisterMetaType<CORVANESDK::MEETING_BOX_INFO>("MEETING_BOX_INFO");
  connect(m_boxList, &BoxListWnd::s_connectBox, this, &MainWnd::slot_connectBox);
  // DlgConnBox listens to the same signal; this window acts only on CVNTY_NEED_UPDATE.
  connect(&CTransCtrlCallBackImpl::instance(), &CTransCtrlCallBackImpl::ss_netNfy, this, &MainWnd::slot_netNfy);

  tray.setVisible(true);
  // The first search starts 100 ms later, through s_boxSearch, which reaches
  // BoxListWnd::slot_search.
  QTimer::singleShot(100, this, &MainWnd::s_boxSearch);
  // 560x410 at scale 1; a scale of 1.5 gives 840x615.
  setFixedSize(static_cast<int>(560 * screenScale()), static_cast<int>(410 * screenScale()));
}

MainWnd::~MainWnd() {
  CSystemTrayIcon::instance().setVisible(false);
  CloseWindowMessagePort(m_port);
  delete ui;
}

QStackedWidget* MainWnd::stack() const { return ui->stackedWidget; }

// Port messages take the same path as the window's own Windows messages, so the activation reply
// is given in one place.
bool MainWnd::portMessage(void* message, long* result) {
  return nativeEvent(QByteArrayLiteral("windows_generic_MSG"), message, result);
}

void MainWnd::slot_showNormal() {
  showNormal();
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(winId()));
  SwitchToThisWindow(window, TRUE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
}

// State 4 disconnects without asking; above 5 the user is asked first; other states just quit.
// Only a No answer stops the exit. The window is hidden before the disconnect.
void MainWnd::slot_exitApp() {
  const int state = TransState();
  bool disconnect = state == kStateConnected;
  if (state > 5) {
    const int answer =
        FWMsgBox::question(this, tr("Tips"), tr("you are sharing the screen, do you still want to close?"),
                           FWMsgBox::Yes | FWMsgBox::No, FWMsgBox::Yes, -1);
    if (answer == FWMsgBox::No) return;
    disconnect = true;
  }
  if (disconnect) {
    hide();
    CORVANESDK::GetTransCtrlEngine().disconnectBox();
  }
  theApp.quit();
}

void MainWnd::closeEvent(QCloseEvent* event) {
  // Qt never closes the window itself: either slot_exitApp ends the app, or the window is hidden
  // or minimized.
  event->ignore();
  if (TransState() < kStateSharing) {
    slot_exitApp();
  } else if (CSystemTrayIcon::instance().available()) {
    hide();
  } else {
    // A hidden window could not be brought back without a tray icon.
    showMinimized();
  }
}

void MainWnd::showEvent(QShowEvent* event) {
  m_trayMenuBtn->setVisible(!CSystemTrayIcon::instance().available());
  QNoNCDialog::showEvent(event);
}

// The base class sees every message first. The activation message is answered with
// ACTIVATE_REPLY_OK, the reply checkInstance waits for, and s_AcitveMainDlg reaches
// slot_showNormal in this same thread, so the window is raised before the sender gets its answer.
bool MainWnd::nativeEvent(const QByteArray& eventType, void* message, long* result) {
  const bool handled = QNoNCDialog::nativeEvent(eventType, message, result);
  if (eventType == "windows_generic_MSG" && message != nullptr &&
      static_cast<MSG*>(message)->message == WM_ACTIVATE_MAIN) {
    *result = ACTIVATE_REPLY_OK;
    emit s_AcitveMainDlg();
    return true;
  }
  return handled;
}

void MainWnd::slot_showAboutDialog() { DlgAbout::instance(this)->show(); }

void MainWnd::showSharePage() {
  ui->stackedWidget->setCurrentIndex(1);
  m_screenShare->setShareState(0);
}

// The inner scope destroys the dialog, and with it its ss_netNfy connection, before the state is
// read; above 3 means connected or later.
void MainWnd::slot_connectBox(CORVANESDK::MEETING_BOX_INFO box) {
  {
    DlgConnBox dialog(box, this);
    dialog.exec();
  }
  if (TransState() > 3) showSharePage();
}

// With auto-close on, any failure ends the dialog at once. Its flag is read before it goes away,
// because only a refused code clears it. Connected shows sharing again, a flag still set retries,
// and a cleared flag returns to the search.
void MainWnd::slot_reConnectBox(CORVANESDK::MEETING_BOX_INFO box) {
  bool stillReconnecting = false;
  {
    DlgConnBox dialog(box, this);
    dialog.setAutoCloseOnFail(true);
    dialog.exec();
    stillReconnecting = dialog.autoCloseOnFail();
  }
  if (TransState() >= kStateConnected) {
    showSharePage();
  } else if (stillReconnecting) {
    m_screenShare->retryReconnect();
  } else {
    // Back to the search: the old share must not restart on the next box.
    AbandonReconnect(m_screenShare, 0);
    slot_showSearchWnd();
  }
}

// Also restarts the search and shows the window, which may have been hidden from closeEvent, then
// resets the title to the product name.
void MainWnd::slot_showSearchWnd() {
  emit s_boxSearch();
  show();
  ui->stackedWidget->setCurrentIndex(0);
  m_standardTitleBar->setTitleText(QCoreApplication::translate("MainWnd", "Corvane"));
}

void MainWnd::slot_titleChange(QString title) { m_standardTitleBar->setTitleText(title); }

void MainWnd::slot_netNfy(CORVANESDK::NET_NOTIFY ret, QMap<QString, QString> params) {
  if (ret != CORVANESDK::CVNTY_NEED_UPDATE) return;
  const QString newVersion = params.value(QStringLiteral("NewVersion"));
  const QString updateUrl = params.value(QStringLiteral("UpdateUrl"));
  MainLogDbg("need update, newVer:%s, updateUrl:%s", newVersion.toUtf8().constData(),
             updateUrl.toUtf8().constData());
  // The update starts before the blocking message box, so it runs while the tip is on screen.
  theApp.startUpdate(newVersion, updateUrl);
  FWMsgBox::information(this, tr("Tips"), tr("Version too low, need update!"), FWMsgBox::Ok, FWMsgBox::Ok, -1);
}
