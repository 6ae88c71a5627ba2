// The base of every top-level window of the client: a dialog without the
// system frame that draws its own shadow around a frame styled by object name,
// or, while no compositor shows translucent pixels, a plain border instead.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QPixmap>

class CompositionWatch;
class QFrame;
class QVBoxLayout;
class TitleBar;
struct TaskbarInfo;

class QNoNCDialog : public QDialog {
  Q_OBJECT

 public:
  explicit QNoNCDialog(QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint,
                       int shadowType = 0);
  ~QNoNCDialog() override;

  void setTitleBar(TitleBar* bar, bool relayout = true);
  TitleBar* titleBar() const { return m_titleBar; }
  void setCentralWidget(QWidget* widget, bool relayout = true);
  QWidget* centralWidget() const { return m_centralWidget; }
  QFrame* frame() const { return m_frame; }
  void setRequestFlags(bool rejectEnabled, bool acceptEnabled);
  void setShadowVisible(bool visible);
  bool shadowVisible() const { return m_shadowVisible; }
  void updateShadowMargins();
  void updateFrameStyle();
  // Whether translucent pixels show what lies below (a compositor runs): the
  // shadow needs them; without them the window draws a plain border instead.
  bool translucent() const { return m_translucent; }
  // The constructor's flags plus the buttons the title bar offers.
  void updateWindowFlags();

  // Where the taskbar record comes from; tests inject one (null: the system's).
  using TaskbarQuery = void (*)(TaskbarInfo&);
  static void setTaskbarQuery(TaskbarQuery query);

 signals:
  void s_WindowActiveChanged(bool bActived);

 public slots:
  virtual void requestAccept();
  virtual void requestReject();
  virtual void updateLayout();
  virtual QRect maximizeRect();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyMaximizedGeometry();
  void followComposition();
  // Without a compositor a normal window draws its own border.
  bool ownBorder() const { return !m_translucent && !isMaximized(); }

  Qt::WindowFlags m_windowFlags;
  bool m_rejectEnabled = false;
  bool m_acceptEnabled = false;
  QFrame* m_frame;
  TitleBar* m_titleBar = nullptr;
  QWidget* m_centralWidget = nullptr;
  int m_cornerSize;
  QPixmap m_shadowImage;
  QVBoxLayout* m_mainLayout;
  bool m_shadowVisible = true;
  QMargins m_shadowMargins;
  int m_shadowType;
  // X11 has no maximize of its own for a frameless window: the geometry to go back to.
  QRect m_normalGeometry;
  bool m_translucent = true;
  CompositionWatch* m_compositionWatch = nullptr;
};
