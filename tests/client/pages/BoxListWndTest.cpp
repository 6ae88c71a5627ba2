/*
 * Drives BoxListWnd through the fake SDK. Search answers arrive by DeliverBoxJoin or a scripted
 * ScriptSearch, tiles are read back from the BoxList grid, and connection requests are watched on
 * s_connectBox. Each test gets a fresh page whose click delay is shortened. Helpers report which
 * stacked page shows and whether the refresh and add buttons are enabled. The tests cover how
 * answers are counted once, the per-search bound and its log line, the grid's layout, the
 * searching, no-data and result pages, typed addresses, and a search started from inside a clicked
 * box's dialog.
 */
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <platform/Scribe.h>

#include "App.h"
#include "BoxList.h"
#include "BoxListItem.h"
#include "BoxListWnd.h"
#include "EventWait.h"
#include "FakeSdk.h"
#include "PageFixture.h"
#include "RowName.h"

namespace {

using CORVANESDK::MEETING_BOX_INFO;

class BoxListWndTest : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    page_ = std::make_unique<BoxListWnd>();
    // RealDelayKeepsRefreshDisabledForASecond shows that by default the buttons stay disabled for
    // a second after a search starts. Here that wait is cut to 50 ms, so WaitFor on the enabled
    // buttons returns quickly.
    page_->setAllowClickDelayForTest(50);
  }
  void TearDown() override {
    // The page is destroyed before the base fixture tears down, so it goes while the fixture's
    // environment still exists.
    page_.reset();
    PageFixture::TearDown();
  }

  // The current page of "stackedWidget": "searching", "searchRst" or "search_nodata" in these
  // tests.
  QString pageShown() const { return page_->findChild<QStackedWidget*>("stackedWidget")->currentWidget()->objectName(); }
  bool controlsEnabled() const {
    return page_->findChild<QPushButton*>("refresh")->isEnabled() &&
           page_->findChild<QPushButton*>("btn_useradd")->isEnabled();
  }
  // Tiles still in the grid, in grid order.
  std::vector<BoxListItem*> tiles() const {
    std::vector<BoxListItem*> result;
    auto* grid = page_->findChild<BoxList*>("boxListW")->findChild<QGridLayout*>("gridLayout");
    // Items are taken by layout index, so the order is the grid's insertion order. A widget that
    // is not a BoxListItem would come back as null.
    for (int i = 0; i < grid->count(); ++i) result.push_back(qobject_cast<BoxListItem*>(grid->itemAt(i)->widget()));
    return result;
  }
  // Emits the link signal directly, with no mouse and no hover, so it works on a page that was
  // never shown.
  static void Click(BoxListItem* tile) { emit tile->findChild<QLabel*>("enter_label")->linkActivated("1"); }
  // A real click on the link, so that the label's own mouse handling is on
  // the stack below whatever the click starts.
  bool ClickLink(BoxListItem* tile) {
    // The page must be shown at a real size so the label has on-screen geometry, and hovering the
    // tile makes the link visible. The press lands 4 pixels in from the label's right edge, at
    // half its height.
    page_->resize(540, 434);
    page_->show();
    // Returns false instead of asserting, so the caller's ASSERT stops the test.
    if (!QTest::qWaitForWindowExposed(page_.get())) return false;
    tile->setHovered(true);
    auto* label = tile->findChild<QLabel*>("enter_label");
    QTest::qWait(20);
    const QPoint onLink(label->width() - 4, label->height() / 2);
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, onLink);
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, onLink);
    return true;
  }

  std::unique_ptr<BoxListWnd> page_;
};

TEST_F(BoxListWndTest, StartsSearchingWithControlsDisabledAndNoSearchOfItsOwn) {
  // The page opens on "searching" with buttons disabled even though nothing has been asked of the
  // fake SDK yet.
  EXPECT_EQ(pageShown(), "searching");
  EXPECT_FALSE(controlsEnabled());
  EXPECT_TRUE(fakesdk::Calls().empty());
  EXPECT_EQ(page_->findChild<QLineEdit*>("edit_ip")->text(), QString());
}

TEST_F(BoxListWndTest, PrefillsTheLastTypedAddress) {
  // Saved before a second page is built, because the page made in SetUp has already read its
  // field.
  theApp.saveLastUserAddIp("10.9.8.7");
  BoxListWnd page;
  EXPECT_EQ(page.findChild<QLineEdit*>("edit_ip")->text(), "10.9.8.7");
}

// A box is its id; an answer without one is its sender, so that one machine
// cannot list itself over and over under an empty id.
TEST_F(BoxListWndTest, EachIdAndEachSenderWithoutIdIsListedOnce) {
  page_->slot_search();
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("x", "10.0.0.1", "X"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("x", "10.0.0.1", "X again"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("", "10.0.0.2", "typed-like one"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("", "10.0.0.3", "typed-like two"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("", "10.0.0.2", "typed-like one again"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("", "10.0.0.1", "X's address without an id"));
  EXPECT_EQ(page_->boxes().size(), 4);
  ASSERT_EQ(tiles().size(), 4u);
  EXPECT_EQ(tiles()[0]->findChild<QLabel*>("name_label")->text(), "X");
  EXPECT_EQ(pageShown(), "searchRst");
  EXPECT_FALSE(page_->hasBox(""));
  EXPECT_TRUE(page_->hasBox("x"));
}

// Any machine may answer a search under as many ids as it likes; the list
// keeps the first answers, the real box among them.
TEST_F(BoxListWndTest, AFloodOfAnswersStopsAtTheBoundWithOneLogLinePerSearch) {
  const QByteArray log = QDir(dir_.path()).filePath("flood.log").toLocal8Bit();
  // Both path slots are zeroed, and strncpy copies at most kScribePathSize-1 bytes, so the first
  // path stays terminated. Only the first slot is filled.
  char paths[2][kScribePathSize] = {};
  std::strncpy(paths[0], log.constData(), kScribePathSize - 1);
  ASSERT_NE(ScribeOpen(paths), 0);
  // The guard closes the log when the test leaves, even through a failed ASSERT.
  const auto closeLog = qScopeGuard([] { ScribeClose(); });
  const auto fullLines = [&] {
    QFile file(QString::fromLocal8Bit(log));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // Counts the full-list message in the log file, or -1 when the file cannot be opened.
    return static_cast<int>(file.readAll().count("box list full (256 boxes)"));
  };
  const auto flood = [](int count, const char* prefix) {
    for (int n = 0; n < count; ++n)
      fakesdk::DeliverBoxJoin(fakesdk::MakeBox(prefix + std::to_string(n), "10.0.0.66", "Flood"));
  };

  page_->slot_search();
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("real", "10.0.0.2", "Real"));
  // 2001 answers are offered and kMaxBoxesPerSearch (256) are kept, so 1745 are refused. Still
  // only one log line is expected, and the real box stays first because it arrived first.
  flood(2000, "f");
  EXPECT_EQ(page_->boxes().size(), BoxListWnd::kMaxBoxesPerSearch);
  ASSERT_EQ(tiles().size(), 256u);
  EXPECT_EQ(tiles()[0]->findChild<QLabel*>("name_label")->text(), "Real");
  EXPECT_EQ(fullLines(), 1);

  // A new search has room again, and says so again when it fills.
  page_->slot_search();
  // Tiles removed by the new search are deleted later, so deferred deletes are run before counting
  // children.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(page_->findChild<BoxList*>("boxListW")->findChildren<BoxListItem*>().isEmpty());
  flood(10, "g");
  EXPECT_EQ(tiles().size(), 10u);
  flood(300, "h");
  // 10 plus 300 answers are offered and 256 kept, and this second fill adds the second log line.
  EXPECT_EQ(tiles().size(), 256u);
  EXPECT_EQ(fullLines(), 2);
}

TEST_F(BoxListWndTest, RowsAlternateSingleAndDouble) {
  for (int n = 0; n < 6; ++n)
    page_->slot_join([&] {
      MEETING_BOX_INFO box;
      box.boxID = QString::number(n);
      box.dispName = QStringLiteral("Box %1").arg(n);
      return box;
    }());
  const std::vector<BoxListItem*> all = tiles();
  ASSERT_EQ(all.size(), 6u);
  const char* names[] = {"item_single", "item_single", "item_double", "item_double", "item_single", "item_single"};
  auto* grid = page_->findChild<BoxList*>("boxListW")->findChild<QGridLayout*>("gridLayout");
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(all[n]->objectName(), names[n]) << n;
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(n, &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, n / 2);
    EXPECT_EQ(column, n % 2);
    // Grid rows alternate: row 0 holds single tiles, row 1 double and row 2 single again, two per
    // row. The left column is aligned left and the right column aligned right.
    EXPECT_EQ(grid->itemAt(n)->alignment(), n % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
  }
}

TEST_F(BoxListWndTest, NoAnswerShowsTheNoBoxPageAndALateAnswerTheList) {
  page_->slot_search();
  // One search gives exactly one Search call to the SDK.
  EXPECT_EQ(fakesdk::Calls(), std::vector<fakesdk::Call>{fakesdk::Call::Search});
  EXPECT_EQ(pageShown(), "searching");
  EXPECT_FALSE(controlsEnabled());
  // With no answer, the page falls back to "search_nodata" and enables the buttons. An answer
  // arriving later still switches it to the list.
  ASSERT_TRUE(WaitFor([&] { return pageShown() == "search_nodata"; }));
  EXPECT_TRUE(controlsEnabled());
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("late", "10.0.0.9", "Late"));
  EXPECT_EQ(pageShown(), "searchRst");
  EXPECT_EQ(tiles().size(), 1u);
}

TEST_F(BoxListWndTest, AnAnswerInTimeKeepsTheListAndRefreshStartsAnew) {
  // The scripted answer is delivered when the next search runs.
  fakesdk::ScriptSearch({fakesdk::MakeBox("a", "10.0.0.1", "A")});
  page_->findChild<QPushButton*>("reSearch")->click();
  ASSERT_TRUE(WaitFor([&] { return controlsEnabled(); }));
  EXPECT_EQ(pageShown(), "searchRst");
  page_->findChild<QPushButton*>("refresh")->click();
  // Refresh clears the kept boxes at once and starts a second Search request.
  EXPECT_TRUE(page_->boxes().isEmpty());
  EXPECT_EQ(pageShown(), "searching");
  EXPECT_EQ(fakesdk::RequestsOf(fakesdk::Call::Search).size(), 2u);
}

// The real delay once: the buttons stay disabled until the search is a second old.
TEST_F(BoxListWndTest, RealDelayKeepsRefreshDisabledForASecond) {
  // A separate page without the shortened delay. At 300 ms refresh is still disabled, and it is
  // expected within 3 seconds.
  BoxListWnd page;
  page.slot_search();
  Settle(300);
  EXPECT_FALSE(page.findChild<QPushButton*>("refresh")->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return page.findChild<QPushButton*>("refresh")->isEnabled(); }, 3000));
}

struct EntryCase {
  const char* name;
  const char* typed;
  const char* ip;  // nullptr: refused with the notice
};

// Each part is read as decimal, so "010" is 10. Surrounding spaces, a fourth dot, four-digit
// parts, three parts and host names are refused.
const EntryCase kEntries[] = {
    {"Plain", "192.168.1.10", "192.168.1.10"},
    {"LeadingZerosAreDecimal", "010.1.1.1", "10.1.1.1"},
    {"ZeroPadded", "192.168.001.010", "192.168.1.10"},
    {"Broadcast", "255.255.255.255", "255.255.255.255"},
    {"OctetTooLarge", "256.1.1.1", nullptr},
    {"ThreeParts", "1.2.3", nullptr},
    {"TrailingDot", "1.2.3.4.", nullptr},
    {"LeadingSpace", " 1.2.3.4", nullptr},
    {"TrailingSpace", "1.2.3.4 ", nullptr},
    {"FourDigits", "1.2.3.0004", nullptr},
    {"Name", "box.local", nullptr},
};

class ManualEntryTest : public BoxListWndTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ManualEntryTest, ConnectsToTheDecimalReadingOrRefuses) {
  QSignalSpy connects(page_.get(), &BoxListWnd::s_connectBox);
  page_->findChild<QLineEdit*>("edit_ip")->setText(GetParam().typed);
  // Gathers the text of each notice shown while slot_userAdd runs.
  const QStringList notices = AnswerModals([&] { page_->slot_userAdd(); });
  // The field keeps what was typed whether the address is accepted or refused.
  EXPECT_EQ(page_->findChild<QLineEdit*>("edit_ip")->text(), GetParam().typed);
  if (!GetParam().ip) {
    EXPECT_EQ(connects.count(), 0);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("Please input the correct box IP!")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("Tip"));
    return;
  }
  EXPECT_TRUE(notices.isEmpty());
  ASSERT_EQ(connects.count(), 1);
  const auto box = connects[0][0].value<MEETING_BOX_INFO>();
  EXPECT_EQ(box.ip, GetParam().ip);
  EXPECT_EQ(box.dispName, GetParam().ip);
  // An accepted address becomes a connection request with the normalised IP as both address and
  // name, port 5625, and no id or attributes. It is not added to the list.
  EXPECT_EQ(box.port, 5625);
  EXPECT_TRUE(box.boxID.isEmpty());
  EXPECT_TRUE(box.attrs.isEmpty());
  EXPECT_TRUE(page_->boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Texts, ManualEntryTest, ::testing::ValuesIn(kEntries), RowName());

TEST_F(BoxListWndTest, EmptyEntryAsksForAnAddress) {
  QSignalSpy connects(page_.get(), &BoxListWnd::s_connectBox);
  // An empty field gets its own notice, distinct from the one for a malformed address.
  const QStringList notices = AnswerModals([&] { page_->slot_userAdd(); });
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains("Please input the box IP!")) << notices[0].toStdString();
  EXPECT_EQ(connects.count(), 0);
}

TEST_F(BoxListWndTest, OneClickOnABoxWithoutIdConnectsThatBoxOnce) {
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("", "10.0.0.2", "First"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("", "10.0.0.3", "Second"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("id", "10.0.0.4", "Third"));
  QSignalSpy connects(page_.get(), &BoxListWnd::s_connectBox);
  Click(tiles()[1]);
  Settle(50);
  ASSERT_EQ(connects.count(), 1);
  EXPECT_EQ(connects[0][0].value<MEETING_BOX_INFO>().ip, "10.0.0.3");
  EXPECT_EQ(connects[0][0].value<MEETING_BOX_INFO>().dispName, "Second");
}

// The connection dialog that a click opens runs its own loop; a box that ends
// the session at once sends the client back to the search page, which
// searches again inside that loop and removes the clicked tile.
TEST_F(BoxListWndTest, ASearchInsideTheClickedBoxsDialogLeavesNoTileBehind) {
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("", "10.0.0.2", "First"));
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("b", "10.0.0.3", "Second"));
  QList<MEETING_BOX_INFO> opened;
  // Stands in for the connection dialog. It runs a nested loop for 50 ms, and at 0 ms inside that
  // loop a new search clears the tiles while the clicked label's mouse handling is still on the
  // stack.
  QObject::connect(page_.get(), &BoxListWnd::s_connectBox, page_.get(), [&](const MEETING_BOX_INFO& box) {
    QEventLoop dialog;
    QTimer::singleShot(0, page_.get(), [&] { page_->slot_search(); });
    QTimer::singleShot(50, &dialog, &QEventLoop::quit);
    dialog.exec();
    opened << box;
  });
  ASSERT_TRUE(ClickLink(tiles()[0]));
  ASSERT_TRUE(WaitFor([&] { return !opened.isEmpty(); }));
  Settle(100);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].ip, "10.0.0.2");
  // After the nested search, neither the grid nor the list widget holds a tile, and the connection
  // was asked for once, for the clicked box.
  EXPECT_TRUE(tiles().empty());
  EXPECT_TRUE(page_->findChild<BoxList*>("boxListW")->findChildren<BoxListItem*>().isEmpty());
}

}  // namespace
