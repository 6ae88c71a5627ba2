#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

#include <algorithm>

namespace {

const QChar kEllipsis(0x2026);

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // Whatever it shows may come from outside: never read as mark-up.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
  m_mode = mode;
  updateToolTip();
  update();
}

void ElidedLabel::setText(const QString& text) {
  m_format.clear();
  m_part.clear();
  m_partHintWidth = 0;
  QLabel::setText(text);
  updateToolTip();
}

void ElidedLabel::setTextWithPart(const QString& format, const QString& part, int partHintWidth) {
  // A format without a place for the part (a translation that lost it) is
  // shown as it is.
  if (!format.contains(QLatin1String("%1"))) {
    setText(format);
    return;
  }
  m_format = format;
  m_part = part;
  m_partHintWidth = partHintWidth;
  // One pass of arg: a "%2" inside the part stays as it is.
  QLabel::setText(format.arg(part));
  updateToolTip();
}

int ElidedLabel::textWidth() const {
  const QRect r = contentsRect();
  return r.width() - 2 * margin();
}

QString ElidedLabel::shownText() const { return shownTextFor(textWidth()); }

QString ElidedLabel::shownTextFor(int width) const {
  const QString whole = text();
  const QFontMetrics fm = fontMetrics();
  if (fm.horizontalAdvance(whole) <= width) return whole;
  // A text set through the base class has no part any more.
  if (!m_format.isEmpty() && m_format.arg(m_part) == whole) {
    int room = width - fm.horizontalAdvance(m_format.arg(QString()));
    // Text measured in pieces can be a pixel wider as a whole (kerning): a
    // few tries with a little less room each.
    for (int i = 0; i < 4 && room > fm.horizontalAdvance(kEllipsis); ++i, room -= 2) {
      const QString shown = m_format.arg(fm.elidedText(m_part, Qt::ElideMiddle, room));
      if (fm.horizontalAdvance(shown) <= width) return shown;
    }
  }
  return fm.elidedText(whole, m_mode, width);
}

QSize ElidedLabel::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  if (!m_format.isEmpty() && m_partHintWidth > 0) {
    const int excess = fontMetrics().horizontalAdvance(m_part) - m_partHintWidth;
    if (excess > 0) hint.rwidth() -= excess;
  }
  return hint;
}

QSize ElidedLabel::minimumSizeHint() const {
  QSize least = QLabel::minimumSizeHint();
  const QMargins m = contentsMargins();
  const int chrome = 2 * frameWidth() + m.left() + m.right() + 2 * margin();
  least.setWidth(std::min(least.width(), chrome + fontMetrics().horizontalAdvance(kEllipsis)));
  return least;
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  updateToolTip();
  QPainter painter(this);
  drawFrame(&painter);
  QStyleOption option;
  option.initFrom(this);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const int flags = QStyle::visualAlignment(layoutDirection(), alignment());
  style()->drawItemText(&painter, r, flags, option.palette, isEnabled(), shownTextFor(r.width()), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  updateToolTip();
}

void ElidedLabel::updateToolTip() {
  const QString whole = text();
  if (shownText() == whole) {
    if (m_ownToolTip) setToolTip(QString());
    m_ownToolTip = false;
    return;
  }
  // A tool tip that looks like mark-up is read as mark-up: such a text goes
  // in escaped.
  const QString tip = Qt::mightBeRichText(whole) ? QStringLiteral("<p>%1</p>").arg(whole.toHtmlEscaped()) : whole;
  if (toolTip() != tip) setToolTip(tip);
  m_ownToolTip = true;
}
