// Mouse and keyboard for the layer's windows: hit-testing, capture, the
// caption move, activation and focus, kept per thread as Windows keeps them.
#include <platform/Kernel.h>
#include <platform/UserWindows.h>

#include <QEvent>
#include <QGuiApplication>

#include <algorithm>
#include <set>

#include "LayerWindow.h"
#include "TopLevelWindow.h"
#include "XConnection.h"

#include <X11/Xlib.h>

namespace {

// Two presses on the same target count as a double click when they are at most 500 ms apart and
// within a Manhattan distance of 4 pixels in client coordinates.
constexpr UINT kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;

// The input state of one thread. Because t_input is thread_local, one thread's capture, active
// window, focus and key state are never seen by another thread.
struct InputState {
  HWND capture = nullptr;
  HWND active = nullptr;
  HWND focus = nullptr;
  // The left button as the last DeliverMouse call saw it. GetKeyState(VK_LBUTTON) reads this
  // field, not keysDown.
  bool leftDown = false;
  std::set<int> keysDown;
  // The last press, for double clicks.
  HWND lastPressTarget = nullptr;
  DWORD lastPressTime = 0;
  QPoint lastPressPoint;
  // A caption drag we move ourselves (no window manager to ask).
  HWND moving = nullptr;
  QPoint moveGrab;   // the pointer's offset from the window's corner
};

thread_local InputState t_input;

// A window takes input only when it is visible and not disabled.
bool Usable(const LayerWindow* window) {
  return window != nullptr && (window->style & WS_VISIBLE) && !(window->style & WS_DISABLED);
}

// The deepest visible child under point (client coordinates of window).
LayerWindow* ChildAt(LayerWindow* window, const QPoint& point) {
  for (HWND handle : window->children) {  // the first child is on top
    LayerWindow* child = LayerWindowOf(handle);
    if (child == nullptr || !(child->style & WS_VISIBLE) || !child->rect.contains(point)) continue;
    // The point is shifted into the child's client coordinates before descending: a child at
    // (10,20) turns (15,25) into (5,5). Hidden children are skipped, and when no child is under
    // the point the window itself is the answer.
    return ChildAt(child, point - child->rect.topLeft());
  }
  return window;
}

LPARAM PointParam(const QPoint& point) {
  // Each coordinate goes through short so that negatives keep their sign in 16 bits: -3 becomes
  // 0xFFFD, which GET_X_LPARAM reads back as -3.
  return MAKELPARAM(static_cast<WORD>(static_cast<short>(point.x())), static_cast<WORD>(static_cast<short>(point.y())));
}

}  // namespace

// Drops every per-thread reference to the window. Capture goes through ReleaseCapture so that the
// mouse grab is ended and WM_CAPTURECHANGED is sent.
void ForgetWindowInput(HWND window) {
  if (t_input.capture == window) ReleaseCapture();
  if (t_input.focus == window) t_input.focus = nullptr;
  if (t_input.active == window) t_input.active = nullptr;
  if (t_input.moving == window) t_input.moving = nullptr;
  if (t_input.lastPressTarget == window) t_input.lastPressTarget = nullptr;
}

// local is relative to top's corner. While a caption move runs, every event belongs to it.
// Otherwise the capturing window, or the deepest usable target under the pointer, gets moves and
// releases as posted messages. A press activates top and then either starts a caption move or
// becomes a click or double click.
void DeliverMouse(LayerWindow* top, int type, const QPoint& local, bool leftDown) {
  const QPoint global = top->rect.topLeft() + local;
  t_input.leftDown = leftDown;
  if (t_input.moving != nullptr) {
    LayerWindow* moving = LayerWindowOf(t_input.moving);
    if (moving != nullptr && type == QEvent::MouseMove) {
      // The window's corner follows the pointer at the grab offset: a grab of (30,10) with the
      // pointer at (500,300) puts the window at (470,290).
      SetWindowPos(moving->handle, nullptr, global.x() - t_input.moveGrab.x(), global.y() - t_input.moveGrab.y(), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A release, or the moving window being gone, ends the move.
    if (type == QEvent::MouseButtonRelease || moving == nullptr) t_input.moving = nullptr;
    return;
  }
  LayerWindow* target = LayerWindowOf(t_input.capture);
  if (target == nullptr) {
    if (!Usable(top)) return;  // a disabled window (the owner of a modal one) takes no input
    target = ChildAt(top, local);
    // A disabled control's clicks go to its parent.
    while (target != nullptr && target->child && (target->style & WS_DISABLED)) target = LayerWindowOf(target->parent);
    if (target == nullptr) return;
  }
  // Client coordinates of the target; under capture they may lie outside it or outside its
  // top-level.
  const QPoint client = global - ScreenOrigin(target);
  const WPARAM keys = leftDown ? MK_LBUTTON : 0;
  if (type == QEvent::MouseMove) {
    PostMessageW(target->handle, WM_MOUSEMOVE, keys, PointParam(client));
    return;
  }
  if (type == QEvent::MouseButtonRelease) {
    PostMessageW(target->handle, WM_LBUTTONUP, keys, PointParam(client));
    return;
  }
  if (GetActiveWindow() != top->handle) SetActiveWindow(top->handle);
  // The hit test is asked only of a top-level pressed on its own area with no capture, so a press
  // on a child or under capture never moves the window.
  if (target == top && t_input.capture == nullptr) {
    const LRESULT hit = SendMessageW(top->handle, WM_NCHITTEST, 0, PointParam(global));
    if (hit == HTCAPTION) {
      // Ask the window manager first; without one, move it ourselves.
      if (!top->qt->startSystemMove()) {
        // Reached only when startSystemMove returned false; following mouse moves then drive the
        // move above.
        t_input.moving = top->handle;
        t_input.moveGrab = local;
      }
      return;
    }
  }
  const DWORD now = GetTickCount();
  const bool twice = t_input.lastPressTarget == target->handle && now - t_input.lastPressTime <= kDoubleClickMs &&
                     (client - t_input.lastPressPoint).manhattanLength() <= kDoubleClickDistance;
  // After a double click the target is forgotten, so a third quick press starts a new pair instead
  // of giving another double click.
  t_input.lastPressTarget = twice ? nullptr : target->handle;
  t_input.lastPressTime = now;
  t_input.lastPressPoint = client;
  // Classes without CS_DBLCLKS get a second WM_LBUTTONDOWN instead.
  const UINT message = twice && (target->classStyle & CS_DBLCLKS) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
  PostMessageW(target->handle, message, keys, PointParam(client));
}

void DeliverKey(LayerWindow* top, int virtualKey, bool down, bool alt) {
  // Key state is recorded before the usability check, so GetKeyState stays right even while top is
  // disabled.
  if (down) t_input.keysDown.insert(virtualKey);
  else t_input.keysDown.erase(virtualKey);
  if (!Usable(top)) return;
  LayerWindow* focus = LayerWindowOf(t_input.focus);
  // The focus window gets the key only when it sits in this same top-level; otherwise top itself
  // gets it.
  HWND target = focus != nullptr && TopLevelOf(focus) == top ? focus->handle : top->handle;
  const UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // Keys pressed with Alt go out as WM_SYSKEY messages with bit 29 of lParam, the context code,
  // set.
  PostMessageW(target, message, static_cast<WPARAM>(virtualKey), alt ? (1 << 29) : 0);
}

HWND SetCapture(HWND handle) {
  LayerWindow* window = LayerWindowOf(handle);
  const HWND previous = t_input.capture;
  // An unknown handle, or the current capture itself, changes nothing; the previous capture is
  // returned either way.
  if (window == nullptr || previous == handle) return previous;
  t_input.capture = handle;
  if (LayerWindow* top = TopLevelOf(window)) top->qt->setMouseGrabEnabled(true);
  if (LayerWindow* old = LayerWindowOf(previous)) {
    LayerWindow* oldTop = TopLevelOf(old);
    // The old top-level's grab is released only when it is a different window; a shared top-level
    // keeps its grab.
    if (oldTop != TopLevelOf(window) && oldTop != nullptr) oldTop->qt->setMouseGrabEnabled(false);
    // The window losing capture is told, with the new capture's handle as lParam.
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
  }
  return previous;
}

BOOL ReleaseCapture() {
  const HWND previous = t_input.capture;
  // Always returns TRUE, even when there is no capture.
  if (previous == nullptr) return TRUE;
  t_input.capture = nullptr;
  if (LayerWindow* old = LayerWindowOf(previous)) {
    if (LayerWindow* top = TopLevelOf(old)) {
      if (top->qt) top->qt->setMouseGrabEnabled(false);
    }
    SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

// The stored handle counts only while it still names a window. GetActiveWindow and GetFocus follow
// the same rule.
HWND GetCapture() { return LayerWindowOf(t_input.capture) != nullptr ? t_input.capture : nullptr; }

HWND GetActiveWindow() { return LayerWindowOf(t_input.active) != nullptr ? t_input.active : nullptr; }

HWND SetActiveWindow(HWND handle) {
  // Any window stands for its top-level, so activating a child activates the window that holds it.
  // A null or unknown handle deactivates.
  LayerWindow* window = TopLevelOf(LayerWindowOf(handle));
  const HWND next = window != nullptr ? window->handle : nullptr;
  const HWND previous = GetActiveWindow();
  if (next == previous) return previous;
  // Stored before the messages go out, so handlers already see the new active window through
  // GetActiveWindow.
  t_input.active = next;
  if (previous != nullptr) SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(next));
  if (next != nullptr) {
    // Looked up again because the previous window's handler may have destroyed it. The Qt
    // activation request is made only for a visible window.
    if (LayerWindow* still = LayerWindowOf(next)) {
      if (still->qt && still->qt->isVisible()) still->qt->requestActivate();
    }
    SendMessageW(next, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  }
  return previous;
}

HWND SetFocus(HWND handle) {
  const HWND previous = t_input.focus;
  // A non-null unknown handle returns null and leaves the focus alone.
  if (handle != nullptr && LayerWindowOf(handle) == nullptr) return nullptr;
  if (handle == previous) return previous;
  // The new focus is stored first. Then the old window, if it still exists, gets WM_KILLFOCUS and
  // the new one gets WM_SETFOCUS, each given the other's handle.
  t_input.focus = handle;
  if (LayerWindowOf(previous) != nullptr) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
  if (handle != nullptr) SendMessageW(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() { return LayerWindowOf(t_input.focus) != nullptr ? t_input.focus : nullptr; }

short GetKeyState(int virtualKey) {
  bool down = t_input.keysDown.count(virtualKey) != 0;
  if (virtualKey == VK_LBUTTON) down = t_input.leftDown;
  // A key that is down sets only the high bit, 0x8000; no toggle state is kept.
  return down ? static_cast<short>(0x8000) : 0;
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

BOOL EnableWindow(HWND handle, BOOL enable) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr) return FALSE;
  // Returns TRUE when the window was disabled before. A call that changes nothing sends no
  // message.
  const bool wasDisabled = (window->style & WS_DISABLED) != 0;
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (enable) window->style &= ~WS_DISABLED;
  else window->style |= WS_DISABLED;
  // A window that is disabled loses capture and focus.
  if (!enable && t_input.capture == handle) ReleaseCapture();
  if (!enable && t_input.focus == handle) SetFocus(nullptr);
  SendMessageW(handle, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // Repainted after WM_ENABLE, provided that left the window alive, so it can draw itself in its
  // new state.
  if (LayerWindow* still = LayerWindowOf(handle)) InvalidateRegion(still, QRegion(QRect(QPoint(), still->rect.size())), true);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle) {
  LayerWindow* window = LayerWindowOf(handle);
  return window != nullptr && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
  Display* display = ThreadDisplay();
  // The X root; without an X server, a value no window of either kind has.
  if (display == nullptr) return reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(DefaultRootWindow(display)));
}

// point is in screen coordinates.
HWND WindowFromPoint(POINT point) {
  const QPoint at(point.x, point.y);
  std::vector<LayerWindow*> tops = ThreadTopLevels();
  // Topmost windows first, then the newest.
  std::reverse(tops.begin(), tops.end());
  // The stable sort puts WS_EX_TOPMOST windows first and keeps the reversed order inside each
  // group.
  std::stable_sort(tops.begin(), tops.end(), [](const LayerWindow* a, const LayerWindow* b) {
    return (a->exStyle & WS_EX_TOPMOST) > (b->exStyle & WS_EX_TOPMOST);
  });
  for (auto it = tops.begin(); it != tops.end(); ++it) {
    LayerWindow* top = *it;
    if (!(top->style & WS_VISIBLE) || !top->rect.contains(at)) continue;
    const QPoint local = at - top->rect.topLeft();
    // A shaped window is passed over where its shape does not cover the point, so the search goes
    // on to the windows beneath it.
    if (top->hasShape && !top->shape.contains(local)) continue;
    // Returns the deepest visible child under the point.
    return ChildAt(top, local)->handle;
  }
  return GetDesktopWindow();
}
