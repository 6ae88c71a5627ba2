// The tray icon with its menu; lives for the whole process and only emits
// signals that the main window handles.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <optional>

class QAction;
class QMenu;

class CSystemTrayIcon : public QObject {
  Q_OBJECT

 public:
  static CSystemTrayIcon& instance();
  ~CSystemTrayIcon() override;

  void setVisible(bool visible);
  bool isVisible() const;
  QMenu* menu() const { return m_menu; }
  QSystemTrayIcon* trayIcon() const { return m_tray; }
  // Whether the desktop has a tray to show the icon in.
  bool available() const;
  // Overrides the desktop's answer; nullopt asks the desktop again. For tests only.
  void setAvailableForTest(std::optional<bool> available) { m_availableForTest = available; }

 signals:
  void s_showNormal();
  void s_showAboutDialog();
  void s_exitApp();

 public slots:
  void iconActivated(QSystemTrayIcon::ActivationReason reason);

 private:
  CSystemTrayIcon();

  QSystemTrayIcon* m_tray;
  QMenu* m_menu;
  std::optional<bool> m_availableForTest;
};
