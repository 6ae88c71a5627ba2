/*
 * Runs boxNameText over a table of names, one named case per row through RowName. Each output must
 * be a single line: line breaks, tabs, U+2028, U+2029 and U+0085 each turn into one space. Names
 * longer than kMaxShownBoxNameChars are cut, and an ellipsis is added.
 */
#include <gtest/gtest.h>

#include "BoxNameText.h"
#include "QtPrinters.h"
#include "RowName.h"

namespace {

struct NameCase {
  const char* name;
  QString in;
  QString out;
};

const QString kEllipsis(QChar(0x2026));
const QString kMax = QString(kMaxShownBoxNameChars, QLatin1Char('a'));
// U+1F4FA (a television) as its surrogate pair.
const QString kWide = QString::fromUtf16(u"\U0001F4FA");

// OverTheBound keeps all kMaxShownBoxNameChars letters and adds the ellipsis in place of the two
// extra letters. PairAcrossTheBound has bound-1 letters and then a two-unit pair, so the pair is
// dropped whole and the ellipsis follows the bound-1 letters.
const NameCase kNames[] = {
    {"Plain", "Room 5", "Room 5"},
    {"Chinese", QString::fromUtf8("三楼东翼大会议室"), QString::fromUtf8("三楼东翼大会议室")},
    {"LineBreaks", "Room\n5\r\tB", "Room 5  B"},
    {"UnicodeSeparators", QString::fromUtf16(u"a\u2028b\u2029c\u0085d"), "a b c d"},
    {"AtTheBound", kMax, kMax},
    {"OverTheBound", kMax + "bc", kMax + kEllipsis},
    // A pair across the bound is kept out whole, not halved.
    {"PairAcrossTheBound", kMax.left(kMaxShownBoxNameChars - 1) + kWide, kMax.left(kMaxShownBoxNameChars - 1) + kEllipsis},
    {"PairInside", kWide + "x", kWide + "x"},
};

class BoxNameTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BoxNameTextTest, IsOneBoundedLine) { EXPECT_EQ(boxNameText(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Names, BoxNameTextTest, ::testing::ValuesIn(kNames), RowName());

}  // namespace
