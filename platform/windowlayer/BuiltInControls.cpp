// The built-in controls a dialog holds: push and owner-drawn buttons,
// static texts and icons, and the progress bar. They paint into their
// top-level window's image like any window of the layer.
#include <platform/Kernel.h>
#include <platform/Dialogs.h>
#include <platform/UserWindows.h>

#include "LayerWindow.h"

namespace {

// controlData slots of a button.
constexpr int kButtonFlags = 0;
// Bits within the one kButtonFlags slot: kPressed follows the pointer while kTracking lasts from
// button-down to release or lost capture.
constexpr LONG_PTR kPressed = 1;   // shown pushed in
constexpr LONG_PTR kTracking = 2;  // the left button went down on it
// Of a static: the icon. Of a progress bar: low, high, position.
constexpr int kStaticIcon = 0;
// These indices overlap kStaticIcon: slot 0 is the icon to a static and the low bound to a
// progress bar, and each procedure reads only its own meaning.
constexpr int kRangeLow = 0;
constexpr int kRangeHigh = 1;
constexpr int kPosition = 2;

// Draws a one-pixel frame by filling four thin rectangles with ExtTextOutW's opaque background.
// The top and left edges stop one pixel short, so the bottom-right colour owns both far corners.
// For a 10 x 4 rect at the origin: the top covers x 0..8 and the left y 0..2, while the right
// column at x 9 spans y 0..3 and the bottom row at y 3 spans x 0..9. The DC keeps the last
// background colour set.
void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  auto line = [dc](LONG x, LONG y, LONG w, LONG h, COLORREF c) {
    const RECT part{x, y, x + w, y + h};
    SetBkColor(dc, c);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &part, nullptr, 0, nullptr);
  };
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  line(r.left, r.top, w - 1, 1, topLeft);
  line(r.left, r.top, 1, h - 1, topLeft);
  line(r.right - 1, r.top, 1, h, bottomRight);
  line(r.left, r.bottom - 1, w, 1, bottomRight);
}

// Looks only one level up: the control's own font, else its parent's when it is a child, else the
// stock GUI font. A control painted before any WM_SETFONT still gets a font.
HFONT FontOf(LayerWindow* window) {
  if (window->font != nullptr) return window->font;
  if (LayerWindow* parent = window->child ? LayerWindowOf(window->parent) : nullptr) {
    if (parent->font != nullptr) return parent->font;
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void PaintButton(HWND handle, LayerWindow* window) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(handle, &paint);
  const LONG_PTR flags = window->controlData[kButtonFlags];
  const HWND parent = window->parent;
  const RECT client{0, 0, window->rect.width(), window->rect.height()};
  const bool pressed = (flags & kPressed) != 0;
  const bool disabled = (window->style & WS_DISABLED) != 0;
  // The parent chooses the background brush. DefWindowProcW answers with the button-face brush,
  // but a parent's procedure may answer null, which falls back below.
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(handle)));
  // An owner-drawn button draws nothing itself. The parent gets WM_DRAWITEM with the whole client
  // area and the pressed, disabled and focus states, and painting ends there.
  if ((window->style & BS_TYPEMASK) == BS_OWNERDRAW) {
    DRAWITEMSTRUCT item{ODT_BUTTON, static_cast<UINT>(window->id), 0, ODA_DRAWENTIRE, 0, handle, dc, client, 0};
    if (pressed) item.itemState |= ODS_SELECTED;
    if (disabled) item.itemState |= ODS_DISABLED;
    if (GetFocus() == handle) item.itemState |= ODS_FOCUS;
    SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&item));
    EndPaint(handle, &paint);
    return;
  }
  FillRect(dc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
  // When pressed, the bevel swaps its light and dark edges and the label moves one pixel right and
  // down, so the face looks pushed in.
  Draw3dRect(dc, client, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
             GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
  RECT text = client;
  if (pressed) OffsetRect(&text, 1, 1);
  SelectObject(dc, FontOf(window));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  DrawTextW(dc, window->text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(handle, &paint);
}

void SetPressed(HWND handle, LayerWindow* window, bool pressed) {
  LONG_PTR& flags = window->controlData[kButtonFlags];
  // Repaints only on a real change, so dragging within or outside the button does not repaint on
  // every mouse move.
  if (((flags & kPressed) != 0) == pressed) return;
  flags = pressed ? (flags | kPressed) : (flags & ~kPressed);
  InvalidateRect(handle, nullptr, TRUE);
}

}  // namespace

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  // A null rect answers FALSE. Otherwise both edges of each axis move by the same amount, so the
  // size is kept.
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

LRESULT ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr) return 0;
  LONG_PTR& flags = window->controlData[kButtonFlags];
  switch (message) {
    // Button-down starts tracking and takes capture, so moves and the release outside the button
    // still arrive here.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      flags |= kTracking;
      SetCapture(handle);
      SetPressed(handle, window, true);
      return 0;
    case WM_MOUSEMOVE:
      if (flags & kTracking) {
        // lParam is in client coordinates. The press shows only while the pointer is inside, with
        // the right and bottom edges excluded: in a 75-wide button, x 74 is inside and x 75
        // outside.
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SetPressed(handle, window, at.x >= 0 && at.y >= 0 && at.x < window->rect.width() && at.y < window->rect.height());
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!(flags & kTracking)) return 0;
      // A click needs the button to still be shown pressed at release, so dragging off and letting
      // go sends nothing.
      const bool clicked = (flags & kPressed) != 0;
      // Tracking ends before ReleaseCapture, so a WM_CAPTURECHANGED arriving then finds nothing
      // left to undo.
      flags &= ~kTracking;
      SetPressed(handle, window, false);
      // Parent and id are kept in locals, so the notification reads nothing from the record after
      // ReleaseCapture.
      const HWND parent = window->parent;
      const LONG_PTR id = window->id;
      ReleaseCapture();
      if (clicked) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(handle));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // If capture is taken mid-press, as RunModalLoop does, the press is dropped without a click.
      if (flags & kTracking) {
        flags &= ~kTracking;
        SetPressed(handle, window, false);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(handle, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      PaintButton(handle, window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers it
    default:
      return DefWindowProcW(handle, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr) return 0;
  switch (message) {
    // Stores the icon handle and returns the one it replaces. Neither is destroyed here.
    case STM_SETICON: {
      const LONG_PTR previous = window->controlData[kStaticIcon];
      window->controlData[kStaticIcon] = static_cast<LONG_PTR>(wParam);
      InvalidateRect(handle, nullptr, TRUE);
      return previous;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(handle, &paint);
      RECT client{0, 0, window->rect.width(), window->rect.height()};
      const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(window->parent, WM_CTLCOLORSTATIC,
                                                               reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(handle)));
      // The background is filled only when the parent answers with a brush.
      if (brush != nullptr) FillRect(dc, &client, brush);
      // The style's low bits, masked as one field, choose the kind. SS_ICON draws the icon at its
      // own size at the top-left. Any other kind draws word-wrapped text, centred for SS_CENTER
      // and left-aligned otherwise.
      if ((window->style & 0x1F) == SS_ICON) {
        if (window->controlData[kStaticIcon] != 0) {
          DrawIconEx(dc, 0, 0, reinterpret_cast<HICON>(window->controlData[kStaticIcon]), 0, 0, 0, nullptr, DI_NORMAL);
        }
      } else {
        SelectObject(dc, FontOf(window));
        UINT format = DT_WORDBREAK;
        if ((window->style & 0x1F) == SS_CENTER) format |= DT_CENTER;
        if (window->style & SS_NOPREFIX) format |= DT_NOPREFIX;
        DrawTextW(dc, window->text.c_str(), -1, &client, format);
      }
      EndPaint(handle, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(handle, message, wParam, lParam);
  }
}

LRESULT ProgressProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr) return 0;
  LONG_PTR* data = window->controlData;
  switch (message) {
    case WM_CREATE:
      data[kRangeLow] = 0;
      data[kRangeHigh] = 100;
      data[kPosition] = 0;
      return 0;
    case PBM_SETRANGE32:
    case PBM_SETRANGE: {
      // The previous range comes back packed as two 16-bit halves, so a bound above 65535 loses
      // its high bits in this answer.
      const LRESULT previous = MAKELONG(static_cast<WORD>(data[kRangeLow]), static_cast<WORD>(data[kRangeHigh]));
      // PBM_SETRANGE32 takes low and high from wParam and lParam. PBM_SETRANGE takes them from the
      // low and high words of lParam.
      data[kRangeLow] = message == PBM_SETRANGE32 ? static_cast<int>(wParam) : LOWORD(lParam);
      data[kRangeHigh] = message == PBM_SETRANGE32 ? static_cast<int>(lParam) : HIWORD(lParam);
      InvalidateRect(handle, nullptr, TRUE);
      return previous;
    }
    case PBM_SETPOS: {
      const LRESULT previous = data[kPosition];
      // Clamps into the range. With 0..100, 150 becomes 100 and -5 (wParam read as int) becomes 0.
      // With low above high, the result is always low.
      data[kPosition] = std::max(data[kRangeLow], std::min(data[kRangeHigh], static_cast<LONG_PTR>(static_cast<int>(wParam))));
      if (data[kPosition] != previous) InvalidateRect(handle, nullptr, FALSE);
      return previous;
    }
    case PBM_GETPOS:
      return data[kPosition];
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(handle, &paint);
      const RECT client{0, 0, window->rect.width(), window->rect.height()};
      SetBkColor(dc, GetSysColor(COLOR_3DLIGHT));
      ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
      Draw3dRect(dc, client, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
      // The bar fills the frame's inside in proportion. A 102-pixel-wide bar at 37 of 0..100 has
      // 100 inner pixels and fills 37, from x 1 to 38. An empty or inverted range, or a control
      // too narrow to have an inside, draws no bar and so never divides by zero.
      const LONG_PTR span = data[kRangeHigh] - data[kRangeLow];
      if (span > 0 && client.right > 2) {
        const LONG inner = client.right - 2;
        const LONG filled = static_cast<LONG>(inner * (data[kPosition] - data[kRangeLow]) / span);
        const RECT bar{1, 1, 1 + filled, client.bottom - 1};
        SetBkColor(dc, RGB(0x06, 0xB0, 0x25));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &bar, nullptr, 0, nullptr);
      }
      EndPaint(handle, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(handle, message, wParam, lParam);
  }
}

LRESULT DialogClassProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows of the dialog class reach their dialog procedure through DefDlgProcW.
  return DefDlgProcW(handle, message, wParam, lParam);
}
