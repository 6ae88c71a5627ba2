/*
 * A QLabel base for drawn title bars: subclasses hand their buttons to setButtons, which connects
 * them to the window's close, minimize, maximize and restore slots, shows or hides them through
 * updateButtons from the window's state and the construction flags, and then refreshes a
 * QNoNCDialog's window flags. The move handler filters the bar's events, and a double-click
 * presses restore or maximize.
 */
#include "TitleBar.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMouseEvent>

#include "NoNCDialog.h"
#include "WidgetMoveHandler.h"

TitleBar::TitleBar(QWidget* window, int buttonFlags)
    : QLabel(window), m_buttonFlags(buttonFlags), m_window(window),
      m_moveHandler(new QWidgetMoveHandler(window, this)) {
  setObjectName(QStringLiteral("dlgTitleBar"));
  setFixedHeight(40);
  installEventFilter(m_moveHandler);
}

QSize TitleBar::sizeHint() const { return layout() ? layout()->totalSizeHint() : QLabel::sizeHint(); }

QSize TitleBar::minimumSizeHint() const {
  return layout() ? layout()->totalMinimumSize() : QLabel::minimumSizeHint();
}

void TitleBar::setTitleIcon(const QPixmap&) {}

void TitleBar::setTitleText(const QString&) {}

void TitleBar::setButtons(QAbstractButton* close, QAbstractButton* minimize, QAbstractButton* restore,
                          QAbstractButton* maximize) {
  m_close = close;
  m_minimize = minimize;
  m_restore = restore;
  m_maximize = maximize;
  // UniqueConnection lets setButtons run again with the same buttons without adding a second
  // connection, so one click never acts twice; a null button is skipped.
  if (m_close) connect(m_close, &QAbstractButton::clicked, m_window, &QWidget::close, Qt::UniqueConnection);
  if (m_minimize) {
    connect(m_minimize, &QAbstractButton::clicked, m_window, &QWidget::showMinimized, Qt::UniqueConnection);
  }
  if (m_maximize) {
    connect(m_maximize, &QAbstractButton::clicked, m_window, &QWidget::showMaximized, Qt::UniqueConnection);
  }
  if (m_restore) connect(m_restore, &QAbstractButton::clicked, m_window, &QWidget::showNormal, Qt::UniqueConnection);
  updateButtons();
  if (auto* dialog = qobject_cast<QNoNCDialog*>(m_window)) dialog->updateWindowFlags();
}

void TitleBar::updateButtons() {
  const bool maximized = m_window->isMaximized();
  const bool minimized = m_window->isMinimized();
  if (m_minimize) m_minimize->setVisible(!minimized && (m_buttonFlags & MinimizeFlag));
  if (m_restore) {
    // Restore shows for whichever state the flags allow: with flags 3 (close and maximize) on a
    // maximized window, minimize and maximize hide while restore and close show.
    m_restore->setVisible((maximized && (m_buttonFlags & MaximizeFlag)) || (minimized && (m_buttonFlags & MinimizeFlag)));
  }
  if (m_maximize) m_maximize->setVisible(!maximized && (m_buttonFlags & MaximizeFlag));
  if (m_close) m_close->setVisible(m_buttonFlags & CloseFlag);
}

QAbstractButton* TitleBar::titleButton(int kind) const {
  switch (kind) {
    case CloseFlag: return m_close;
    case MaximizeFlag: return m_maximize;
    case MinimizeFlag: return m_minimize;
    default: return nullptr;
  }
}

// Both must hold, a button given to setButtons and its flag; a kind with two flags, such as 3,
// finds no button and gives false.
bool TitleBar::hasButton(int flag) const { return titleButton(flag) != nullptr && (m_buttonFlags & flag); }

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QAbstractButton* button = m_window->isMaximized() ? m_restore : m_maximize;
  // isVisibleTo skips a button that updateButtons hid for a missing flag; click() runs the same
  // connected slot as a press.
  if (button && button->isVisibleTo(m_window)) button->click();
}
