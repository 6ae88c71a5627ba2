// Every title and label of the connection dialog, the message boxes and the
// main window's pages shows its whole text, in English and in Chinese: the windows size
// themselves to their texts. Each window is saved as a screenshot
// (<language>_<window>.png in the tests' screenshot folder).
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

#include <memory>

#include "BoxListWnd.h"
#include "DlgConnBox.h"
#include "ElidedLabel.h"
#include "EventWait.h"
#include "FWMsgBox.h"
#include "FakeSdk.h"
#include "MainWnd.h"
#include "PageFixture.h"
#include "QtPrinters.h"
#include "StandardTitleBar.h"
#include "TextFit.h"

namespace {

using namespace CORVANESDK;
using fakesdk::Call;

// The client's catalogs, installed as start-up installs them for zh_CN.
class TextFitScreenTest : public PageFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  // English runs install no translators. For zh_CN, both catalogs must load before either is
  // installed, Qt's own first; a failed load stops the test before anything is installed.
  void SetUp() override {
    PageFixture::SetUp();
    if (language() == QLatin1String("en_US")) return;
    ASSERT_TRUE(qt_.load(QStringLiteral(CORVANE_RES_DIR "/qt_zh_CN.qm")));
    ASSERT_TRUE(app_.load(QStringLiteral(CORVANE_RES_DIR "/Corvane_zh_CN.qm")));
    QCoreApplication::installTranslator(&qt_);
    QCoreApplication::installTranslator(&app_);
  }
  // Removed in the reverse order; in English runs they were never installed, and removal simply
  // finds nothing.
  void TearDown() override {
    QCoreApplication::removeTranslator(&app_);
    QCoreApplication::removeTranslator(&qt_);
    PageFixture::TearDown();
  }
  QString language() const { return QString::fromLatin1(GetParam()); }
  // Translates text in its context and, outside English, expects the result to differ. An
  // unchanged source text means the catalog lacks it; the failure is non-fatal, so the test goes
  // on with the English text.
  QString tr(const char* context, const char* text) const {
    const QString translated = QCoreApplication::translate(context, text);
    // A source text the catalog does not know would pass as English.
    if (language() != QLatin1String("en_US")) {
      EXPECT_NE(translated, QString::fromUtf8(text)) << context << ": " << text;
    }
    return translated;
  }

  // The window's texts all whole, all of it inside, and its title drawn as
  // wide as the title's text.
  void expectShownWhole(QWidget* window, const QString& shotName) {
    auto* title = window->findChild<ElidedLabel*>("titleText");
    ASSERT_NE(title, nullptr);
    // ShotOf grabs the frame geometry, so the title's place in the client area is shifted by the
    // frame's offset. Example: a frame at 100,80 around a client area at 108,110 moves the title 8
    // pixels right and 30 down in the shot.
    const QRect titleRect(title->mapTo(window, QPoint(0, 0)) + (window->geometry().topLeft() - window->frameGeometry().topLeft()),
                          title->size());
    // Ink narrower than the text by more than a letter: cut on screen. The
    // shot is taken again until the window has been drawn.
    const QFontMetrics fm = title->fontMetrics();
    // One average letter of slack. With a 210 pixel advance and an 8 pixel average, 202 columns of
    // ink are needed: 205 passes, 200 does not.
    const int titleInk = fm.horizontalAdvance(title->text()) - fm.averageCharWidth();
    QImage image;
    // The wait's own result is ignored; the check after it reports the width in the last shot
    // taken.
    WaitFor([&] {
      image = ShotOf(window, language() + "_" + shotName);
      return InkIn(image, titleRect).width() >= titleInk;
    });
    EXPECT_GE(InkIn(image, titleRect).width(), titleInk) << qPrintable(title->text());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole window, frame included, must lie inside the screen's available area.
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    // No elision is allowed here: every text, titles included, must fit without being cut.
    EXPECT_EQ(TextsNotShownWhole(window, false), QStringList());
    EXPECT_EQ(WidgetsOutOfSight(window), QStringList());
  }

 private:
  QTranslator qt_;
  QTranslator app_;
};

TEST_P(TextFitScreenTest, EveryPageOfTheConnectionDialog) {
  struct Page {
    const char* page;
    void (*script)();
  };
  const Page pages[] = {
      {"page_connecting", nullptr},
      {"page_inputcode", fakesdk::ScriptConnectNeedsCode},
      {"page_fail", fakesdk::ScriptConnectUnreachable},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.page);
    // The fake SDK is reset for each page so each dialog sees only its own script. The row without
    // a script awaits page_connecting.
    fakesdk::Reset();
    if (page.script != nullptr) page.script();
    DlgConnBox dialog(ListedBox(), nullptr);
    // open() shows the dialog without blocking, so the test goes on while the dialog connects.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* stack = dialog.findChild<QStackedWidget*>("stackedWidget");
    // The page is read only once the dialog has sent its ConnectBox request and switched to the
    // expected page.
    ASSERT_TRUE(WaitFor([&] { return !fakesdk::RequestsOf(Call::ConnectBox).empty(); }));
    ASSERT_TRUE(WaitFor([&] { return stack->currentWidget()->objectName() == page.page; }));
    expectShownWhole(&dialog, QStringLiteral("DlgConnBox_%1").arg(page.page));
    dialog.done(0);
  }
  // The title the code page was cut at.
  EXPECT_FALSE(tr("DlgConnBox", "Please enter the connection code shown below the TV screen!").isEmpty());
}

TEST_P(TextFitScreenTest, EveryMessageBox) {
  struct Box {
    const char* shot;
    const char* context;
    const char* title;
    const char* text;
    bool question;
  };
  // Each row names the translation context its title and text are looked up in.
  const Box boxes[] = {
      {"EmptyIp", "BoxListWnd", "Tip", "Please input the box IP!", false},
      {"WrongIp", "BoxListWnd", "Tip", "Please input the correct box IP!", false},
      {"NoProgram", "CEnumWndDlg", "Tip", "Please select a program you want to share!", false},
      {"EmptyCode", "DlgConnBox", "Tips", "connect code can't be empty!", false},
      {"CloseConnecting", "DlgConnBox", "Tips", "you are connecting box, do you still want to close?", true},
      {"CloseSharing", "MainWnd", "Tips", "you are sharing the screen, do you still want to close?", true},
      {"NeedUpdate", "MainWnd", "Tips", "Version too low, need update!", false},
      {"ShareFailed", "ScreenShareWnd", "Tips", "Start share fail!", false},
      {"BoxStopped", "ScreenShareWnd", "Tips", "Box has stopped screen share!", false},
      {"ProgramClosed", "ShareManager", "Tip", "the program you are sharing has been closed, program sharing will over!",
       false},
  };
  // Looked up under QObject; it is also shown as a box of its own and fills %2 of the disconnected
  // message.
  const QString noRights = tr("QObject", "no sharing rights, please contact the host to open it!");
  struct Shown {
    QString shot, title, text;
    bool question;
  };
  QList<Shown> shown;
  for (const Box& box : boxes) shown << Shown{box.shot, tr(box.context, box.title), tr(box.context, box.text), box.question};
  shown << Shown{"NoRights", tr("ScreenShareWnd", "Tips"), noRights, false};
  // Both placeholders are filled in one arg call: %1 with the listed box's display name, %2 with
  // the no-rights text.
  shown << Shown{"Disconnected", tr("ScreenShareWnd", "Tips"),
                 tr("ScreenShareWnd", "you have been disconnected with %1(%2)").arg(ListedBox().dispName, noRights), false};
  for (const Shown& s : shown) {
    SCOPED_TRACE(qPrintable(s.shot));
    // Questions get Yes and No buttons and a question icon; the other boxes get Ok and an
    // information icon.
    FWMsgBox box(nullptr, s.title, s.text, s.question ? FWMsgBox::Yes | FWMsgBox::No : FWMsgBox::Ok);
    box.setIconType(s.question ? FWMsgBox::Question : FWMsgBox::Information);
    box.setDefaultButton(s.question ? FWMsgBox::Yes : FWMsgBox::Ok, -1);
    // show rather than exec, so the box can be checked and then closed with done.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    expectShownWhole(&box, QStringLiteral("FWMsgBox_%1").arg(s.shot));
    box.done(0);
  }
}

TEST_P(TextFitScreenTest, EveryPageOfTheMainWindow) {
  MainWnd wnd(nullptr);
  wnd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
  auto* search = wnd.searchPage()->findChild<QStackedWidget*>("stackedWidget");
  // The first shot is taken while the search is still running.
  expectShownWhole(&wnd, "MainWnd_searching");
  // No box answers: after the search's second the page says so.
  ASSERT_TRUE(WaitFor([&] { return search->currentWidget()->objectName() == "search_nodata"; }));
  expectShownWhole(&wnd, "MainWnd_search_nodata");
  fakesdk::DeliverBoxJoin(fakesdk::MakeBox("box-1", "10.0.0.5", "Room 5"));
  // Delivering a box switches the page at once, so it is read without waiting.
  ASSERT_EQ(search->currentWidget()->objectName(), "searchRst");
  expectShownWhole(&wnd, "MainWnd_searchRst");
  fakesdk::ScriptConnectAccepted();
  wnd.slot_connectBox(ListedBox());
  // An accepted connect moves the main stack to the sharing page.
  ASSERT_EQ(wnd.stack()->currentIndex(), 1);
  expectShownWhole(&wnd, "MainWnd_sharing");
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFitScreenTest, ::testing::Values("en_US", "zh_CN"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "en_US" ? std::string("English") : std::string("Chinese");
                         });

}  // namespace
