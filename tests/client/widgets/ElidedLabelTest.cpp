/*
 * Checks ElidedLabel, a QLabel expected to cut its text to its width with an ellipsis and to offer
 * the whole text as its tool tip. A parameter table runs whole texts, and texts set as a format
 * with one part, at a narrow width and at a wide one. Single tests cover the size hints, markup, a
 * format with no %1, and text set through QLabel.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTextDocument>

#include "ElidedLabel.h"
#include "EventWait.h"
#include "RowName.h"

namespace {

const QChar kEllipsis(0x2026);

// Shown, so that a resize reaches the label as it does in a window.
void ShowAt(QLabel& label, int width) {
  // Resized to the width at the label's hint height, shown the first time only, then awaited until
  // the width has taken effect. A failed ASSERT here ends only this helper, not the calling test.
  label.resize(width, label.sizeHint().height());
  if (!label.isVisible()) {
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  }
  ASSERT_TRUE(WaitFor([&] { return label.width() == width; }));
}

const QString kLong = QStringLiteral("3rd floor east wing, large meeting room, display 2");

struct ElideCase {
  const char* name;
  Qt::TextElideMode mode;
  QString format;  // empty: setText(text)
  QString text;    // the text, or the part
  bool narrow;     // 60 pixels instead of room for the whole
  // What the shown text must look like.
  bool elided;
  QString startsWith;
  QString endsWith;
};

const ElideCase kElideCases[] = {
    {"FitsWhole", Qt::ElideRight, {}, kLong, false, false, kLong, kLong},
    {"EndCut", Qt::ElideRight, {}, kLong, true, true, "3", QString(kEllipsis)},
    {"MiddleCut", Qt::ElideMiddle, {}, kLong, true, true, "3", "2"},
    {"PartFitsWhole", Qt::ElideRight, "connect with %1 fail(x)", kLong, false, false, "connect with 3rd", "2 fail(x)"},
    {"PartCutWordsKept", Qt::ElideRight, "%1 - ok", kLong, true, true, "3", "2 - ok"},
    {"PartInTheMiddle", Qt::ElideRight, "a %1 b", kLong, true, true, "a 3", "2 b"},
};

class ElidedLabelTest : public ::testing::TestWithParam<ElideCase> {};

TEST_P(ElidedLabelTest, ShowsWhatFitsAndOffersTheWholeAsToolTip) {
  const ElideCase& c = GetParam();
  ElidedLabel label;
  label.setElideMode(c.mode);
  if (c.format.isEmpty())
    label.setText(c.text);
  else
    label.setTextWithPart(c.format, c.text);
  const QString whole = c.format.isEmpty() ? c.text : c.format.arg(c.text);
  // The width of the format without its part. Example: for "%1 - ok" it is the advance of " - ok",
  // so a narrow label leaves about 60 pixels for the part.
  const int around = c.format.isEmpty() ? 0 : label.fontMetrics().horizontalAdvance(c.format.arg(QString()));
  const int width = c.narrow ? 60 + around : label.sizeHint().width();
  ShowAt(label, width);

  EXPECT_EQ(label.text(), whole);
  const QString shown = label.shownText();
  EXPECT_EQ(label.isElided(), c.elided) << qPrintable(shown);
  EXPECT_EQ(shown.contains(kEllipsis), c.elided) << qPrintable(shown);
  EXPECT_TRUE(shown.startsWith(c.startsWith)) << qPrintable(shown);
  EXPECT_TRUE(shown.endsWith(c.endsWith)) << qPrintable(shown);
  // Whatever is shown must fit the contents rectangle.
  EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
  // The tool tip holds the whole text only while the label is cut.
  EXPECT_EQ(label.toolTip(), c.elided ? whole : QString());

  // Wide enough again: whole, and the tool tip goes.
  ShowAt(label, label.sizeHint().width() + 10);
  EXPECT_EQ(label.shownText(), whole);
  EXPECT_EQ(label.toolTip(), QString());
}

INSTANTIATE_TEST_SUITE_P(Cases, ElidedLabelTest, ::testing::ValuesIn(kElideCases), RowName());

TEST(ElidedLabelHintTest, AsksForTheWholeTextButCanShrinkToAnEllipsis) {
  ElidedLabel label;
  label.setText(kLong);
  const QFontMetrics fm = label.fontMetrics();
  EXPECT_GE(label.sizeHint().width(), fm.horizontalAdvance(kLong));
  // The minimum hint lets the label shrink to an ellipsis, with 2 pixels of slack.
  EXPECT_LE(label.minimumSizeHint().width(), fm.horizontalAdvance(kEllipsis) + 2);

  // A long part asks for no more than its cap.
  label.setTextWithPart("%1 - ok", kLong, 40);
  // The cap of 40 bounds the width the part asks for, so the hint stays within " - ok" plus 40
  // plus 2.
  EXPECT_LE(label.sizeHint().width(), fm.horizontalAdvance(" - ok") + 40 + 2);
  label.setTextWithPart("%1 - ok", "ab", 40);
  // A part narrower than the cap asks for its full width.
  EXPECT_GE(label.sizeHint().width(), fm.horizontalAdvance("ab - ok"));
}

TEST(ElidedLabelTextTest, MarkupIsShownAsCharactersAndEscapedInTheToolTip) {
  const QString markup = QStringLiteral("<b>Bold</b> <a href=\"http://example.invalid\">Link</a> ") + kLong;
  ElidedLabel label;
  label.setText(markup);
  // setText leaves the label in plain text, so the tags count as characters.
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  ShowAt(label, 80);
  ASSERT_TRUE(label.isElided());
  // A tool tip reads mark-up when it looks like some: it gets the escaped
  // text, which reads back as the characters.
  QTextDocument tip;
  tip.setHtml(label.toolTip());
  EXPECT_EQ(tip.toPlainText().trimmed(), markup);
}

TEST(ElidedLabelTextTest, AFormatWithoutAPlaceForThePartIsShownAsItIs) {
  ElidedLabel label;
  // A format with no %1 becomes the whole text, and the part is dropped.
  label.setTextWithPart("no place", "ab");
  EXPECT_EQ(label.text(), "no place");
  // Resized without being shown: the shown text follows the new width even on a hidden label.
  label.resize(30, label.sizeHint().height());
  EXPECT_TRUE(label.shownText().endsWith(kEllipsis)) << qPrintable(label.shownText());
}

TEST(ElidedLabelTextTest, TextSetThroughTheBaseClassIsCutToo) {
  ElidedLabel label;
  label.setTextWithPart("%1 - ok", "ab");
  // Setting the text through QLabel replaces the format and part. The new text is still cut at 60
  // pixels and offered whole as the tool tip.
  static_cast<QLabel&>(label).setText(kLong);
  ShowAt(label, 60);
  EXPECT_TRUE(label.shownText().endsWith(kEllipsis)) << qPrintable(label.shownText());
  EXPECT_EQ(label.toolTip(), kLong);
}

}  // namespace
