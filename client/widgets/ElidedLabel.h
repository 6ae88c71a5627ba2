// A one-line plain-text label for text that may be wider than the space a
// window can give it: a box's name, a title. It keeps its whole text (what
// text() and a screen reader get), draws what fits with "…" where it cut, and
// offers the whole text as its tool tip while it is cut.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // Where the text is cut: Qt::ElideRight (the default) or Qt::ElideMiddle.
  void setElideMode(Qt::TextElideMode mode);
  Qt::TextElideMode elideMode() const { return m_mode; }

  // Shows the whole text; hides QLabel::setText so that the tool tip follows.
  void setText(const QString& text);
  // Shows format with %1 replaced by part. When the whole does not fit, part
  // is cut in its middle first, so that the words around it stay readable;
  // the size hint counts at most partHintWidth pixels of it (0: all of it),
  // so that a long part does not make the window around it wide.
  void setTextWithPart(const QString& format, const QString& part, int partHintWidth = 0);

  // The text as drawn at the current width.
  QString shownText() const;
  bool isElided() const { return shownText() != text(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString shownTextFor(int width) const;
  int textWidth() const;
  void updateToolTip();

  Qt::TextElideMode m_mode = Qt::ElideRight;
  QString m_format;  // empty: no part
  QString m_part;
  int m_partHintWidth = 0;
  bool m_ownToolTip = false;
};
