// Checks of what a window shows, for the screen tests: every text against the
// room it has, every widget inside the window, and screenshots to look at.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// One line per visible text of the window that does not show whole: a label
// whose text is wider than its room (or, wrapped, taller), a button narrower
// than its text asks for. A label that cuts its text on purpose (an
// ElidedLabel) is listed only when allowElided is false; when it cuts, its
// text must show "…" and its tool tip hold the whole.
QStringList TextsNotShownWhole(QWidget* window, bool allowElided);

// One line per visible widget of the window that reaches outside one of its
// parents (and so is partly or wholly out of sight).
QStringList WidgetsOutOfSight(QWidget* window);

// The window as the screen shows it, saved as <name>.png in the tests'
// screenshot folder.
QImage ShotOf(QWidget* window, const QString& name);

// The columns of rect (in image coordinates) that hold pixels unlike the
// rect's top-left pixel: the ink of a one-line text on a plain background.
// Empty when there is none.
struct InkSpan {
  int first = -1;
  int last = -1;
  int width() const { return first < 0 ? 0 : last - first + 1; }
};
InkSpan InkIn(const QImage& image, const QRect& rect);
