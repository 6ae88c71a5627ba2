// Compositor changes reach the windows that watch for them, in both
// directions, from the event loop of the thread that asked.
#include <gtest/gtest.h>

#include <platform/Dwm.h>
#include <platform/Kernel.h>

#include <cstdint>

#include "EventWait.h"
#include "XCompositor.h"

namespace {

struct Listener {
  HWND window = nullptr;
  int told = 0;
  bool lastState = false;
  bool wrongMessage = false;
  CompositionWatch* closeOnFirst = nullptr;  // a watch this listener closes when first told
};

bool Hear(void* context, MSG* message, LRESULT* result) {
  auto* listener = static_cast<Listener*>(context);
  listener->wrongMessage |= message->message != WM_DWMCOMPOSITIONCHANGED || message->hwnd != listener->window;
  BOOL enabled = FALSE;
  listener->lastState = DwmIsCompositionEnabled(&enabled) == S_OK && enabled;
  ++listener->told;
  *result = 0;
  if (listener->closeOnFirst != nullptr) {
    CloseCompositionWatch(listener->closeOnFirst);
    listener->closeOnFirst = nullptr;
  }
  return true;
}

HWND FakeWindow(uintptr_t id) { return reinterpret_cast<HWND>(id); }

TEST(CompositionWatchTest, EveryWatchHearsTheCompositorStartAndStop) {
  Listener first, second;
  first.window = FakeWindow(0x400001);
  second.window = FakeWindow(0x400002);
  CompositionWatch* firstWatch = OpenCompositionWatch(first.window, Hear, &first);
  CompositionWatch* secondWatch = OpenCompositionWatch(second.window, Hear, &second);
  ASSERT_NE(firstWatch, nullptr);
  ASSERT_NE(secondWatch, nullptr);
  // The first listener closes its own watch when told: the second is still told.
  first.closeOnFirst = firstWatch;

  XCompositor compositor;
  ASSERT_TRUE(compositor.Start()) << "xcompmgr took no selection";
  ASSERT_TRUE(WaitFor([&] { return first.told > 0 && second.told > 0; }, 10000));
  EXPECT_TRUE(first.lastState);
  EXPECT_TRUE(second.lastState);

  const int secondBefore = second.told;
  ASSERT_TRUE(compositor.Stop());
  ASSERT_TRUE(WaitFor([&] { return second.told > secondBefore; }, 10000));
  EXPECT_FALSE(second.lastState);
  // Closed, the first watch heard nothing more.
  EXPECT_EQ(first.told, 1);
  EXPECT_FALSE(first.wrongMessage);
  EXPECT_FALSE(second.wrongMessage);
  CloseCompositionWatch(secondWatch);
}

TEST(CompositionWatchTest, NeedsASink) {
  SetLastError(0);
  EXPECT_EQ(OpenCompositionWatch(FakeWindow(1), nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
