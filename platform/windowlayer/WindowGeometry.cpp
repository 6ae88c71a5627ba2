// Rectangles, points, placement, showing and shaping of the layer's windows.
#include <platform/Kernel.h>
#include <platform/UserWindows.h>

#include <QGuiApplication>

#include "GdiObject.h"
#include "LayerWindow.h"
#include "RegionObject.h"
#include "TopLevelWindow.h"

// The client rectangle always starts at 0,0 and takes the window's whole size, with no frame
// subtracted: a window at (100,50) sized 300x200 gives {0,0,300,200}. A null rect fails with the
// same error as an unknown handle.
BOOL GetClientRect(HWND handle, LPRECT rect) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, window->rect.width(), window->rect.height()};
  return TRUE;
}

// The screen rectangle is ScreenOrigin plus the stored size: origin (100,50) and size 300x200 give
// {100,50,400,250}.
BOOL LayerGetWindowRect(LayerWindow* window, LPRECT rect) {
  if (window == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const QPoint origin = ScreenOrigin(window);
  *rect = RECT{origin.x(), origin.y(), origin.x() + window->rect.width(), origin.y() + window->rect.height()};
  return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT point) {
  LayerWindow* window = LayerWindowOf(handle);
  // Fails without setting the last error; on success the point is changed in place.
  if (window == nullptr || point == nullptr) return FALSE;
  const QPoint origin = ScreenOrigin(window);
  point->x += origin.x();
  point->y += origin.y();
  return TRUE;
}

BOOL ScreenToClient(HWND handle, LPPOINT point) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr || point == nullptr) return FALSE;
  const QPoint origin = ScreenOrigin(window);
  point->x -= origin.x();
  point->y -= origin.y();
  return TRUE;
}

// An unknown or null handle stands for the screen, at origin (0,0). The shift is the source origin
// minus the target origin: from a window at (100,50) to one at (40,20) it is (60,30), so (5,5)
// becomes (65,35). The return packs that shift as two 16-bit words, x low and y high. The last
// error is cleared because a zero shift returns 0.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  LayerWindow* source = LayerWindowOf(from);
  LayerWindow* target = LayerWindowOf(to);
  const QPoint a = source != nullptr ? ScreenOrigin(source) : QPoint();
  const QPoint b = target != nullptr ? ScreenOrigin(target) : QPoint();
  const QPoint delta = a - b;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += delta.x();
    points[i].y += delta.y();
  }
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(delta.x()), static_cast<WORD>(delta.y()));
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // Keeps the z order and activation; a repaint of FALSE only adds SWP_NOREDRAW.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL LayerSetWindowPos(LayerWindow* window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  const HWND handle = window->handle;
  WINDOWPOS pos{handle, insertAfter, x, y, cx, cy, flags};
  // The procedure hears of the change first. The window is then looked up again by handle, because
  // the procedure may destroy it.
  SendMessageW(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  window = LayerWindowOf(handle);
  if (window == nullptr) return FALSE;
  QRect rect = window->rect;
  if (!(flags & SWP_NOMOVE)) rect.moveTo(x, y);
  // Negative sizes clamp to 0. When a flag is set, that part of the old rectangle is kept.
  if (!(flags & SWP_NOSIZE)) rect.setSize(QSize(std::max(cx, 0), std::max(cy, 0)));
  const bool resized = rect.size() != window->rect.size();
  if (window->child && rect != window->rect) {
    // The parent repaints the old and new places together, so both the uncovered area and the
    // newly covered area are redrawn.
    if (LayerWindow* parent = LayerWindowOf(window->parent)) InvalidateRegion(parent, QRegion(window->rect) | rect, true);
  }
  window->rect = rect;
  if (window->qt) {
    if (resized) {
      // A resize replaces the top-level image with a black one of at least 1x1, so a 0x0 window
      // still has an image. The old pixels are gone, and the invalidation below repaints them.
      window->surface = QImage(rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
      window->surface.fill(Qt::black);
    }
    window->qt->setGeometry(rect);
    if (!(flags & SWP_NOZORDER)) {
      // HWND_TOPMOST and HWND_NOTOPMOST set or clear WS_EX_TOPMOST and the stay-on-top hint
      // together; any other insertAfter only raises the window.
      if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        const bool topmost = insertAfter == HWND_TOPMOST;
        window->exStyle = topmost ? (window->exStyle | WS_EX_TOPMOST) : (window->exStyle & ~WS_EX_TOPMOST);
        window->qt->setFlag(Qt::WindowStaysOnTopHint, topmost);
      }
      if (insertAfter != HWND_NOTOPMOST) window->qt->raise();
    }
  }
  if (resized) InvalidateRegion(window, QRegion(QRect(QPoint(), rect.size())), true);
  if (flags & SWP_SHOWWINDOW) ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
  SendMessageW(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // Only when the size changed, WM_SIZE follows WM_WINDOWPOSCHANGED, carrying the new width in the
  // low word and the height in the high word.
  if (resized) SendMessageW(handle, WM_SIZE, 0, MAKELPARAM(rect.width(), rect.height()));
  return TRUE;
}

// Returns whether the window was visible before the call, whatever the command.
BOOL LayerShowWindow(LayerWindow* window, int command) {
  const HWND handle = window->handle;
  const bool wasVisible = (window->style & WS_VISIBLE) != 0;
  const bool show = command != SW_HIDE;
  if (show == wasVisible) {
    // Showing an already visible top-level still activates it, unless the command is SW_SHOWNA or
    // SW_SHOWNOACTIVATE.
    if (show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !window->child) SetActiveWindow(handle);
    return wasVisible ? TRUE : FALSE;
  }
  // WM_SHOWWINDOW goes out before the style changes, so the procedure still sees the old
  // visibility. The window is looked up again afterwards in case it was destroyed.
  SendMessageW(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  window = LayerWindowOf(handle);
  if (window == nullptr) return FALSE;
  if (show) window->style |= WS_VISIBLE;
  else window->style &= ~WS_VISIBLE;
  if (window->child) {
    // A child has no QWindow of its own: its parent repaints the area the child covers, and a
    // shown child repaints itself too.
    if (LayerWindow* parent = LayerWindowOf(window->parent)) InvalidateRegion(parent, QRegion(window->rect), true);
    if (show) InvalidateRegion(window, QRegion(QRect(QPoint(), window->rect.size())), true);
    return wasVisible ? TRUE : FALSE;
  }
  if (!show) {
    // Hiding the active top-level leaves no window active.
    if (GetActiveWindow() == handle) SetActiveWindow(nullptr);
    window->qt->hide();
    return wasVisible ? TRUE : FALSE;
  }
  InvalidateRegion(window, QRegion(QRect(QPoint(), window->rect.size())), true);
  // The whole image is marked dirty so that the next flush sends every pixel to the newly shown
  // window. The geometry is set before show so the window appears in place.
  window->dirty = QRegion(window->surface.rect());
  window->qt->setGeometry(window->rect);
  window->qt->show();
  if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) SetActiveWindow(handle);
  return wasVisible ? TRUE : FALSE;
}

// Returns 0 when region is not a region object, and 1 otherwise.
int LayerSetWindowRgn(LayerWindow* window, HRGN region, BOOL redraw) {
  QRegion shape;
  if (region != nullptr) {
    auto object = LookupGdiAs<RegionObject>(region);
    if (!object) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    shape = object->region;
    // The window keeps its own copy; the region is the layer's now.
    UnregisterGdiObject(region);
  }
  // A null region clears hasShape and sets an empty mask, which removes the shape.
  window->hasShape = region != nullptr;
  window->shape = shape;
  if (window->qt) window->qt->setMask(shape);
  if (redraw) InvalidateRegion(window, QRegion(QRect(QPoint(), window->rect.size())), true);
  return 1;
}

BOOL IsLayerWindowVisible(HWND handle) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr) return FALSE;
  // Walks up through parents only while the window is a child; a top-level window's parent is its
  // owner and is not followed. Any hidden window on the way makes the result FALSE.
  for (LayerWindow* at = window; at != nullptr; at = at->child ? LayerWindowOf(at->parent) : nullptr) {
    if (!(at->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

HWND LayerGetParent(HWND handle) {
  LayerWindow* window = LayerWindowOrFail(handle);
  if (window == nullptr) return nullptr;
  // A found window clears the last error before its parent is returned, and that parent may be
  // null.
  SetLastError(ERROR_SUCCESS);
  return window->parent;  // a child's parent or a top-level window's owner
}

int LayerGetWindowRgn(HWND handle, HRGN region) {
  LayerWindow* window = LayerWindowOf(handle);
  auto target = LookupGdiAs<RegionObject>(region);
  // Also returns RGN_ERROR when the window has no shape. Otherwise the shape is copied into the
  // caller's region and its type is returned.
  if (window == nullptr || !target || !window->hasShape) return RGN_ERROR;
  target->region = window->shape;
  return RegionType(window->shape);
}

DWORD LayerWindowThreadProcessId(HWND handle, LPDWORD processId) {
  // The shared pointer keeps the window alive while it is read. A window marked destroyed fails
  // like an unknown handle.
  std::shared_ptr<LayerWindow> window = SharedWindowOf(handle);
  if (!window || window->destroyed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Every window of the layer is in this process, so the process id is always the current one.
  if (processId != nullptr) *processId = GetCurrentProcessId();
  return window->threadId;
}
