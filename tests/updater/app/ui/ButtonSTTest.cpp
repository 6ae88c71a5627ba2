// The owner-drawn button and the round-topped window on a real X server:
// the pointer moves and clicks through XTest, and what the screen shows is
// read back from the root window.
#include <gtest/gtest.h>

#include <platform/Kernel.h>
#include <platform/UserWindows.h>

#include <functional>

#include "ButtonST.h"
#include "Canvas.h"
#include "MessagePump.h"
#include "SetTopRoundWndRgn.h"
#include "XPointer.h"
#include "XScreen.h"

namespace {

// Screen pixels come back as 0xRRGGBB, so HostProc's fill of RGB(0xC8, 0xC8, 0x00) reads back as
// this value.
constexpr unsigned kHost = 0xC8C800;    // the parent's background
constexpr unsigned kHover = 0x00FF00;   // icon 210
constexpr unsigned kNormal = 0x0000FF;  // icon 211
// The host window's top-left on the screen; Icon() and MoveOnto() add the button's offset inside
// it to get screen coordinates.
constexpr int kTopX = 100, kTopY = 100;
constexpr int kButtonX = 80, kButtonY = 30, kButtonSize = 40, kIconSize = 16;
constexpr int kButtonId = 1004;

// A global because HostProc is a plain function; SetUp sets it back to zero before each test.
int g_clicks = 0;

LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      atl::CDCHandle(dc).FillSolidRect(&paint.rcPaint, RGB(0xC8, 0xC8, 0x00));
      EndPaint(window, &paint);
      return 0;
    }
    // A click is counted, and the message then falls through so WM_COMMAND is reflected like the
    // drawing messages.
    case WM_COMMAND:
      if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) ++g_clicks;
      [[fallthrough]];
    // Reflecting WM_DRAWITEM and WM_CTLCOLORBTN back to the control lets the subclassed button
    // draw its own face; whatever the reflection leaves unhandled goes to DefWindowProcW.
    case WM_DRAWITEM:
    case WM_CTLCOLORBTN: {
      BOOL handled = TRUE;
      const LRESULT result = atl::ReflectNotification(window, message, wParam, lParam, handled);
      if (handled) return result;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

class ButtonSTTest : public ::testing::Test {
 protected:
  // The icon resources and the window class are registered once for the whole suite, and every
  // SetUp creates its windows from them.
  static void SetUpTestSuite() {
    RegisterPlainIcon(210, kIconSize, QColor(0, 255, 0));
    RegisterPlainIcon(211, kIconSize, QColor(0, 0, 255));
    WNDCLASSEXW host{};
    host.cbSize = sizeof(host);
    host.lpfnWndProc = HostProc;
    host.lpszClassName = L"ButtonHost";
    RegisterClassExW(&host);
  }

  void SetUp() override {
    ASSERT_TRUE(screen_.ok());
    // The cursor starts at (5, 5), far from the button at screen (180, 130), so no test begins in
    // the hover state.
    screen_.MoveCursor(5, 5);
    g_clicks = 0;
    top_ = CreateWindowExW(0, L"ButtonHost", L"", WS_POPUP, kTopX, kTopY, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id, and that id is what HostProc
    // compares with kButtonId in WM_COMMAND.
    control_ = CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kButtonX, kButtonY,
                               kButtonSize, kButtonSize, top_, reinterpret_cast<HANDLE>(kButtonId), nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
    // The button is subclassed before icons and styles are set on it; SetIcons returns 0 when it
    // takes the icons and 1 when none is usable.
    ASSERT_TRUE(button_.SubclassButton(control_));
    ASSERT_EQ(button_.SetIcons(210, 211), 0u);
    button_.SetFlatStyle(true);
    button_.SetTransparent(true);
    button_.SetBorderOnHover(false);
    ShowWindow(top_, SW_SHOW);
    // Waiting for the normal icon means every test starts from a painted button at rest.
    ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kNormal; })) << "the normal icon, centred";
  }

  void TearDown() override {
    // Releasing the left button first keeps a test that failed mid-press from leaving it held down
    // for the next test.
    PressLeftButton(false);
    DestroyWindow(top_);
  }

  // The screen pixel at (x, y) of the icon's place in the button at rest.
  unsigned Icon(int x, int y) {
    // With these constants, left = 100 + 80 + (40 - 16) / 2 = 192 and top = 100 + 30 + 12 = 142,
    // so Icon(0, 0) reads screen pixel (192, 142).
    const int left = kTopX + kButtonX + (kButtonSize - kIconSize) / 2;
    const int top = kTopY + kButtonY + (kButtonSize - kIconSize) / 2;
    return screen_.Grab(left + x, top + y, 1, 1).at(0);
  }
  // Puts the pointer at screen (200, 150), the centre of the 40 by 40 button.
  void MoveOnto() { screen_.MoveCursor(kTopX + kButtonX + 20, kTopY + kButtonY + 20); }

  XScreen screen_;
  CButtonST button_;
  HWND top_ = nullptr;
  HWND control_ = nullptr;
};

TEST_F(ButtonSTTest, NormalIconCentredOverTheParentsBackground) {
  EXPECT_EQ(Icon(kIconSize - 1, kIconSize - 1), kNormal);
  EXPECT_EQ(Icon(-1, -1), kHost) << "the snapshot of the parent, no face of its own";
  // Column 16 is the first one right of the 16-pixel icon, so it must show the host colour.
  EXPECT_EQ(Icon(kIconSize, 0), kHost);
  EXPECT_FALSE(button_.IsHovering());
}

TEST_F(ButtonSTTest, HoverOnEntryRestoredOnLeaving) {
  MoveOnto();
  ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kHover; })) << "the hover icon at once";
  EXPECT_EQ(GetCapture(), control_);
  screen_.MoveCursor(kTopX + 10, kTopY + 10);  // still inside the top-level window
  // Leaving the button while still inside the top-level window must both restore the normal icon
  // and release the mouse capture.
  ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kNormal && GetCapture() == nullptr; }));
  MoveOnto();
  ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kHover; }));
  screen_.MoveCursor(kTopX + 600, kTopY + 500);  // past the top-level window's edge
  ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kNormal && GetCapture() == nullptr; }))
      << "the capture brings the move from outside";
}

TEST_F(ButtonSTTest, PressShowsTheHoverIconMovedAndClicks) {
  MoveOnto();
  ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kHover; }));
  ASSERT_TRUE(PressLeftButton(true));
  ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kHost && Icon(1, 1) == kHover; })) << "moved by (1, 1)";
  // Icon(16, 16) lies just outside the icon at rest but inside the shifted one, which covers 1 to
  // 16 on each axis.
  EXPECT_EQ(Icon(kIconSize, kIconSize), kHover);
  PressLeftButton(false);
  // The click is counted on release, and the hover icon returns to its resting place.
  ASSERT_TRUE(PumpUntil([&] { return g_clicks == 1 && Icon(0, 0) == kHover; }));
  // A double click is two clicks.
  PressLeftButton(true);
  PressLeftButton(false);
  PressLeftButton(true);
  PressLeftButton(false);
  // One earlier click plus two more makes the expected count 3; the count is printed if the wait
  // runs out.
  EXPECT_TRUE(PumpUntil([&] { return g_clicks == 3; })) << g_clicks;
}

TEST_F(ButtonSTTest, DisabledIsGreyAndNeverHovers) {
  EnableWindow(control_, FALSE);
  ASSERT_TRUE(PumpUntil([&] {
    const unsigned p = Icon(4, 4);
    // A pixel counts as grey when its red, green and blue bytes are equal and it is no longer
    // kNormal.
    return p != kNormal && (p >> 16) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
  })) << "greyed";
  const unsigned grey = Icon(4, 4);
  MoveOnto();
  // The predicate never holds, so the pump runs for its whole span of 300, giving a hover every
  // chance to show before the checks.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(Icon(4, 4), grey);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(button_.IsHovering());
}

TEST_F(ButtonSTTest, OnlyTheHoverIconShowsInEveryState) {
  // With zero width and height LoadImageW takes the icon resource at its own size; this handle
  // form of SetIcons gets only a hover icon.
  HICON hover = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(210), IMAGE_ICON, 0, 0, 0));
  ASSERT_EQ(button_.SetIcons(hover, nullptr), 0u);
  // With only a hover icon set, the button at rest already shows it.
  ASSERT_TRUE(PumpUntil([&] { return Icon(0, 0) == kHover; })) << "at rest";
  EXPECT_EQ(button_.SetIcons(nullptr, nullptr), 1u) << "no usable icon";
}

TEST(TopRoundRegionTest, CornersOutsideShowTheRoot) {
  XScreen screen;
  ASSERT_TRUE(screen.ok());
  constexpr int x = 400, y = 300, w = 200, h = 80;
  // The root is grabbed row by row before the window exists, so root[0] and root[w - 1] are the
  // first and last pixels of the window's top row as they were before.
  const std::vector<unsigned> root = screen.Grab(x, y, w, h);
  WNDCLASSEXW red{};
  red.cbSize = sizeof(red);
  red.lpfnWndProc = DefWindowProcW;
  // The class brush fills the window red through DefWindowProcW, with no paint handler of its own.
  red.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
  red.lpszClassName = L"RedWindow";
  RegisterClassExW(&red);
  HWND window = CreateWindowExW(0, L"RedWindow", L"", WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  SetTopRoundWndRgn(window);
  ShowWindow(window, SW_SHOW);
  auto at = [&](int dx, int dy) { return screen.Grab(x + dx, y + dy, 1, 1).at(0); };
  // Waiting for red in the middle of the top edge makes sure the window is shown and painted
  // before the corners are compared.
  ASSERT_TRUE(PumpUntil([&] { return at(w / 2, 1) == 0xFF0000u; }));
  EXPECT_EQ(at(0, 0), root[0]) << "the top left corner is cut";
  EXPECT_EQ(at(w - 1, 0), root[w - 1]) << "the top right corner is cut";
  EXPECT_EQ(at(0, 15), 0xFF0000u) << "below the rounded band the sides are straight";
  EXPECT_EQ(at(0, h - 1), 0xFF0000u) << "the bottom corners are square";
  EXPECT_EQ(at(w - 1, h - 1), 0xFF0000u);
  DestroyWindow(window);
  SetTopRoundWndRgn(nullptr);  // nothing happens
}

}  // namespace
