/*
 * Checks DlgAbout::instance. One dialog is shared across calls, made on the first call with that
 * call's parent and the screen scale then in force. The dialog is not modal, its texts name the
 * product and theApp's version, OK hides it, and a later call returns the same dialog to show
 * again.
 */
#include <QLabel>
#include <QPushButton>

#include "App.h"
#include "DlgAbout.h"
#include "EventWait.h"
#include "PageFixture.h"
#include "ScreenScale.h"

namespace {

class DlgAboutTest : public PageFixture {};

TEST_F(DlgAboutTest, OneWindowOfScaledSizeThatOkHides) {
  // The dialog is made once, so the scale it sees is the one of its first use.
  setScreenScaleForTest(1.5f);
  QWidget owner;
  DlgAbout* first = DlgAbout::instance(&owner);
  first->show();
  EXPECT_EQ(first->size(), QSize(474, 337));
  EXPECT_EQ(first->windowTitle(), "About Corvane");
  EXPECT_EQ(first->productName()->text(), "Corvane");
  EXPECT_EQ(first->versionLabel()->text(), "Version: " + theApp.appVersion());
  EXPECT_FALSE(first->isModal());
  first->okButton()->click();
  EXPECT_FALSE(first->isVisible());
  QWidget other;
  DlgAbout* second = DlgAbout::instance(&other);
  EXPECT_EQ(second, first);
  // A second owner does not reparent the dialog, which stays with the first caller's widget.
  EXPECT_EQ(second->parentWidget(), &owner);
  second->show();
  EXPECT_TRUE(second->isVisible());
  second->close();
  // The scale goes back to 1.0 so tests after this one do not run at 1.5.
  setScreenScaleForTest(1.0f);
}

}  // namespace
