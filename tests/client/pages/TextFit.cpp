/*
 * Helpers for the screen tests. They walk every visible descendant of a window and turn each text
 * that does not fit, and each widget that crosses a parent's edge, into a readable line; an empty
 * list means nothing was found. ShotOf grabs the window's frame area from the screen and saves it
 * as a PNG. InkIn measures which columns of such a shot differ from the background.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QWidget>

#include "ElidedLabel.h"

namespace {

const QChar kEllipsis(0x2026);

QString Name(const QWidget* w) {
  // Fills only %1, with the object name or, when that is empty, the class name. It leaves %2 for
  // the caller's next arg call, which puts the text inside the quotes.
  return QStringLiteral("%1 \"%2\"").arg(w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
}

QString PlainText(const QLabel* label) {
  if (label->textFormat() == Qt::PlainText) return label->text();
  // Rich text, or auto-format text that looks like markup, is measured as the characters it shows
  // rather than as its tags. Auto-format text that does not look like markup is taken as it is.
  if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) {
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
  }
  return label->text();
}

QString CheckElided(const ElidedLabel* label, bool allowElided) {
  if (!label->isElided()) return QString();
  const QString shown = label->shownText();
  // With elision not allowed, any cut is a problem, whatever the label shows.
  if (!allowElided) return QStringLiteral("%1 cut to \"%2\"").arg(Name(label).arg(label->text()), shown);
  if (!shown.contains(kEllipsis)) return QStringLiteral("%1 cut without an ellipsis: \"%2\"").arg(Name(label).arg(label->text()), shown);
  QTextDocument tip;
  tip.setHtml(label->toolTip());
  // The tool tip passes when it equals the text, or when it reads back as the text once parsed as
  // HTML. An escaped tool tip such as &lt;b&gt; for a text holding <b> passes the second way.
  if (label->toolTip() != label->text() && tip.toPlainText().trimmed() != label->text())
    return QStringLiteral("%1 cut, but its tool tip is \"%2\"").arg(Name(label).arg(label->text()), label->toolTip());
  return QString();
}

QString CheckLabel(const QLabel* label) {
  const QString text = PlainText(label);
  if (text.isEmpty()) return QString();
  const int m = label->margin();
  // The room is the contents rectangle shrunk by the margin on every side: a 100 pixel wide
  // contents rectangle with margin 4 leaves 92.
  const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
  const QFontMetrics fm = label->fontMetrics();
  if (label->wordWrap()) {
    // Wrapped text is laid out in the room with the label's own alignment, and must fit in both
    // directions.
    const QRect needed = fm.boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, text);
    if (needed.height() <= room.height() && needed.width() <= room.width()) return QString();
    return QStringLiteral("%1 wrapped needs %2 x %3, has %4 x %5")
        .arg(Name(label).arg(text))
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
  }
  // Unwrapped, only the width counts: 130 pixels of text in 120 of room gives a line ending "needs
  // 130 pixels, has 120".
  const int needed = fm.horizontalAdvance(text);
  if (needed <= room.width()) return QString();
  return QStringLiteral("%1 needs %2 pixels, has %3").arg(Name(label).arg(text)).arg(needed).arg(room.width());
}

QString CheckButton(const QAbstractButton* button) {
  if (button->text().isEmpty()) return QString();
  // A button is judged by the width its size hint asks for, against the width it actually has.
  const int needed = button->sizeHint().width();
  if (needed <= button->width()) return QString();
  return QStringLiteral("%1 needs %2 pixels, has %3").arg(Name(button).arg(button->text())).arg(needed).arg(button->width());
}

}  // namespace

QStringList TextsNotShownWhole(QWidget* window, bool allowElided) {
  QStringList problems;
  // findChildren is recursive. isVisibleTo skips widgets hidden themselves or under a hidden
  // ancestor, such as the pages of a stack that are not current.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    QString problem;
    // ElidedLabel is tested before QLabel because, being a QLabel, it would otherwise get the
    // plain label check.
    if (auto* elided = qobject_cast<ElidedLabel*>(w))
      problem = CheckElided(elided, allowElided);
    else if (auto* label = qobject_cast<QLabel*>(w))
      problem = CheckLabel(label);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      problem = CheckButton(button);
    if (!problem.isEmpty()) problems << problem;
  }
  return problems;
}

QStringList WidgetsOutOfSight(QWidget* window) {
  QStringList problems;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Widgets that are windows of their own are not measured against this window.
    if (!w->isVisibleTo(window) || w->isWindow()) continue;
    // Each parent clips its children: the widget must lie inside every one.
    for (QWidget* parent = w->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
      // The widget's rectangle in the coordinates of each ancestor in turn. Example: a child at
      // 30,0 sized 50 x 20 inside a 70 pixel wide parent reaches x 80 and is listed.
      const QRect inParent(w->mapTo(parent, QPoint(0, 0)), w->size());
      if (!parent->rect().contains(inParent)) {
        problems << QStringLiteral("%1 at %2,%3 %4 x %5 reaches outside %6 (%7 x %8)")
                        .arg(Name(w).arg(w->property("text").toString()))
                        .arg(inParent.x())
                        .arg(inParent.y())
                        .arg(inParent.width())
                        .arg(inParent.height())
                        .arg(Name(parent).arg(QString()))
                        .arg(parent->width())
                        .arg(parent->height());
        // One line per widget: the first ancestor it crosses is enough.
        break;
      }
      // Ancestors above the window are not checked.
      if (parent == window) break;
    }
  }
  return problems;
}

QImage ShotOf(QWidget* window, const QString& name) {
  QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  const QRect area = window->frameGeometry();
  // Grabbing with window id 0 takes whatever the screen shows in the frame geometry, so the frame
  // is included, along with anything lying on top of the window.
  const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  QDir().mkpath(QStringLiteral(CORVANE_SHOT_DIR));
  // Each call overwrites the file of the same name, so the last shot taken is the one kept.
  image.save(QStringLiteral(CORVANE_SHOT_DIR "/%1.png").arg(name));
  return image;
}

InkSpan InkIn(const QImage& image, const QRect& rect) {
  InkSpan span;
  const QRect r = rect.intersected(image.rect());
  if (r.isEmpty()) return span;
  // The background is the clipped rectangle's top-left pixel.
  const QColor ground = image.pixelColor(r.topLeft());
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QColor c = image.pixelColor(x, y);
      // A column counts as ink at its first pixel whose red, green and blue differences add up to
      // 96 or more; alpha is ignored. Against white, 200,200,200 gives 165 and counts, while
      // 230,230,230 gives 75 and does not.
      const int d = qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue());
      if (d < 96) continue;
      // first is set by the leftmost ink column only, while last follows every ink column, so the
      // gaps between letters stay inside the span.
      if (span.first < 0) span.first = x;
      span.last = x;
      break;
    }
  return span;
}
