/*
 * A single tray icon for the whole process whose menu and clicks only emit signals. The show,
 * About and Exit actions map to s_showNormal, s_showAboutDialog and s_exitApp. A click or double
 * click on the icon also emits s_showNormal.
 */
#include "SystemTrayIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

#include "AppIconPath.h"

CSystemTrayIcon& CSystemTrayIcon::instance() {
  // A function-local static: built on the first call to instance() and destroyed at program exit.
  static CSystemTrayIcon tray;
  return tray;
}

// The tray and the menu have no Qt parent and are released in the destructor; the actions belong
// to this object.
CSystemTrayIcon::CSystemTrayIcon() : QObject(nullptr), m_tray(new QSystemTrayIcon()), m_menu(new QMenu()) {
  auto* show = new QAction(QIcon(AppIconPath(0)), tr("show main window"), this);
  auto* about = new QAction(QIcon(AppIconPath(1)), tr("&About"), this);
  auto* exit = new QAction(QIcon(AppIconPath(2)), tr("&Exit"), this);
  connect(show, &QAction::triggered, this, &CSystemTrayIcon::s_showNormal);
  connect(about, &QAction::triggered, this, &CSystemTrayIcon::s_showAboutDialog);
  connect(exit, &QAction::triggered, this, &CSystemTrayIcon::s_exitApp);
  m_menu->addAction(show);
  m_menu->addAction(about);
  m_menu->addAction(exit);
  m_tray->setIcon(QIcon(AppIconPath(0)));
  m_tray->setToolTip(QCoreApplication::translate("CApp", "Corvane"));
  m_tray->setContextMenu(m_menu);
  connect(m_tray, &QSystemTrayIcon::activated, this, &CSystemTrayIcon::iconActivated);
}

CSystemTrayIcon::~CSystemTrayIcon() {
  // Hiding first takes the icon out of the tray at once, before the deferred deletion.
  m_tray->hide();
  m_tray->deleteLater();
  m_menu->deleteLater();
}

void CSystemTrayIcon::setVisible(bool visible) { m_tray->setVisible(visible); }

bool CSystemTrayIcon::isVisible() const { return m_tray->isVisible(); }

bool CSystemTrayIcon::available() const {
  // A value set for tests takes precedence over the desktop's answer.
  if (m_availableForTest) return *m_availableForTest;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void CSystemTrayIcon::iconActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) emit s_showNormal();
}
