// A box may carry a long name (rooms are named like "3rd floor east wing,
// large meeting room, display 2"): its tile, the connection dialog and the
// title must still fit their windows and keep their controls in reach, with
// the name cut where it has to be and whole in the tool tip.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "BoxListItem.h"
#include "DlgConnBox.h"
#include "ElidedLabel.h"
#include "EventWait.h"
#include "FakeSdk.h"
#include "MainWnd.h"
#include "PageFixture.h"
#include "QtPrinters.h"
#include "RowName.h"
#include "StandardTitleBar.h"
#include "TextFit.h"

namespace {

using namespace CORVANESDK;
using fakesdk::Call;

const QChar kEllipsis(0x2026);

struct NameCase {
  const char* name;
  QString boxName;  // 80 letters
};

QString Letters80(const QString& pattern) {
  QString name;
  while (name.size() < 80) name += pattern;
  return name.left(80);
}

const NameCase kNames[] = {
    {"Latin", Letters80("3rd floor east wing, large meeting room, display 2; ")},
    {"Chinese", Letters80(QString::fromUtf8("三楼东翼大会议室第二台显示屏"))},
};

MEETING_BOX_INFO LongBox(const QString& name) {
  MEETING_BOX_INFO box;
  BoxInfoToMeetingBox(fakesdk::MakeBox("box-long", "10.0.0.7", name.toStdString()), box);
  return box;
}

class LongNameScreenTest : public PageFixture, public ::testing::WithParamInterface<NameCase> {
 protected:
  QString shot(const char* what) const { return QStringLiteral("LongName_%1_%2").arg(GetParam().name, what); }
};

TEST_P(LongNameScreenTest, TheTileStaysInTheWindowAndCanBeEntered) {
  const QString name = GetParam().boxName;
  ASSERT_EQ(name.size(), 80);
  fakesdk::ScriptSearch({fakesdk::MakeBox("box-long", "10.0.0.7", name.toStdString()),
                         fakesdk::MakeBox("box-2", "10.0.0.8", "Room 5")});
  MainWnd wnd(nullptr);
  wnd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
  BoxListItem* tile = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (BoxListItem* t : wnd.findChildren<BoxListItem*>())
      if (t->box().boxID == "box-long" && t->isVisible()) tile = t;
    return tile != nullptr && wnd.findChildren<BoxListItem*>().size() == 2;
  }));
  auto* nameLabel = tile->findChild<QLabel*>("name_label");
  auto* enter = tile->findChild<QLabel*>("enter_label");

  // The pointer over the tile, as a user would move it there.
  QTest::mouseMove(tile, tile->rect().center());
  ASSERT_TRUE(WaitFor([&] { return enter->isVisible(); }));

  EXPECT_EQ(WidgetsOutOfSight(&wnd), QStringList());
  EXPECT_EQ(TextsNotShownWhole(&wnd, true), QStringList());
  // The link is drawn on screen: white letters on the hovered tile (shot
  // again until the window has been drawn).
  const QFontMetrics fm = enter->fontMetrics();
  const int linkWidth = fm.horizontalAdvance(BoxListItem::tr("enter"));
  const QPoint frameOffset = wnd.geometry().topLeft() - wnd.frameGeometry().topLeft();
  const QRect link(enter->mapTo(&wnd, QPoint(0, 0)) + frameOffset, enter->size());
  QImage image;
  WaitFor([&] {
    image = ShotOf(&wnd, shot("tile"));
    return InkIn(image, link).width() >= linkWidth / 2;
  });
  EXPECT_GE(InkIn(image, link).width(), linkWidth / 2);

  // A click on the link, through the window as the pointer would give it,
  // connects to this box.
  fakesdk::ScriptConnectAccepted();
  const QPoint onLink = enter->mapTo(&wnd, QPoint(enter->contentsRect().right() - linkWidth / 2, enter->height() / 2));
  ASSERT_TRUE(wnd.rect().contains(onLink)) << "the link is off the window";
  QTest::mouseClick(wnd.windowHandle(), Qt::LeftButton, Qt::NoModifier, onLink);
  ASSERT_TRUE(WaitFor([&] { return !fakesdk::RequestsOf(Call::ConnectBox).empty(); }));
  EXPECT_EQ(QString::fromStdString(fakesdk::RequestsOf(Call::ConnectBox).front().box.boxID), "box-long");

  EXPECT_EQ(nameLabel->text(), name);
  EXPECT_EQ(nameLabel->toolTip(), name);
  auto* elided = qobject_cast<ElidedLabel*>(nameLabel);
  ASSERT_NE(elided, nullptr) << "a label that does not cut the name";
  EXPECT_TRUE(elided->shownText().contains(kEllipsis)) << qPrintable(elided->shownText());

  // Connected: the title names the box, cut before the window's buttons.
  ASSERT_TRUE(WaitFor([&] { return wnd.stack()->currentIndex() == 1; }));
  Settle(100);
  ShotOf(&wnd, shot("title"));
  auto* title = wnd.standardTitleBar()->findChild<ElidedLabel*>("titleText");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->text().startsWith(name)) << qPrintable(title->text());
  EXPECT_TRUE(title->isElided());
  EXPECT_EQ(title->toolTip(), title->text());
  EXPECT_EQ(WidgetsOutOfSight(&wnd), QStringList());
  EXPECT_EQ(TextsNotShownWhole(&wnd, true), QStringList());
}

TEST_P(LongNameScreenTest, TheConnectionDialogCutsTheNameNotItsWords) {
  const QString name = GetParam().boxName;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Page {
    const char* page;
    const char* label;
    QString sentenceEnd;
  };
  const Page pages[] = {
      {"page_connecting", "labInfo", " - connecting, please wait..."},
      {"page_fail", "fail_label", " fail(failed to establish connection!)"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.page);
    fakesdk::Reset();
    if (QLatin1String(page.page) == QLatin1String("page_fail")) fakesdk::ScriptConnectUnreachable();
    DlgConnBox dialog(LongBox(name), nullptr);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* stack = dialog.findChild<QStackedWidget*>("stackedWidget");
    ASSERT_TRUE(WaitFor([&] { return !fakesdk::RequestsOf(Call::ConnectBox).empty(); }));
    ASSERT_TRUE(WaitFor([&] { return stack->currentWidget()->objectName() == page.page; }));
    Settle(100);
    ShotOf(&dialog, shot(page.page));

    auto* label = dialog.findChild<ElidedLabel*>(page.label);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(name));
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.contains(kEllipsis)) << qPrintable(shown);
    EXPECT_TRUE(shown.endsWith(page.sentenceEnd)) << qPrintable(shown);
    EXPECT_EQ(label->toolTip(), label->text());
    EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << dialog.frameGeometry().width();
    EXPECT_EQ(WidgetsOutOfSight(&dialog), QStringList());
    EXPECT_EQ(TextsNotShownWhole(&dialog, true), QStringList());
    dialog.done(0);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, LongNameScreenTest, ::testing::ValuesIn(kNames), RowName());

}  // namespace
