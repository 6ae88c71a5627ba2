// Small window-framework templates of our own over the window layer, in the
// shape the updater's classes are written against: a window handle wrapper,
// message maps, and windows that route their messages to a C++ object.
#pragma once

#include <platform/UserWindows.h>

#include <map>
#include <mutex>

// Message maps: a class lists the messages it handles; a handler sets
// bHandled to FALSE to let the message go on to the default.
#define BEGIN_MSG_MAP(theClass)                                                                           \
 public:                                                                                                  \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,       \
                            DWORD dwMsgMapID = 0) override {                                              \
    (void)hWnd;                                                                                           \
    BOOL bHandled = TRUE;                                                                                 \
    (void)bHandled;                                                                                       \
    switch (dwMsgMapID) {                                                                                 \
      case 0:

// Each handler starts with bHandled TRUE. If it clears that, the entries below are still tried,
// and with none left the map returns FALSE so the caller uses the default procedure. lResult is
// written even by a handler that declines.
#define MESSAGE_HANDLER(msg, func)                         \
  if (uMsg == (msg)) {                                     \
    bHandled = TRUE;                                       \
    lResult = func(uMsg, wParam, lParam, bHandled);        \
    if (bHandled) return TRUE;                             \
  }

// first and last are both inclusive.
#define MESSAGE_RANGE_HANDLER(first, last, func)           \
  if (uMsg >= (first) && uMsg <= (last)) {                 \
    bHandled = TRUE;                                       \
    lResult = func(uMsg, wParam, lParam, bHandled);        \
    if (bHandled) return TRUE;                             \
  }

// Matches on the control id in the low word of wParam. The handler gets the notification code from
// the high word, the id, and the control's handle from lParam.
#define COMMAND_ID_HANDLER(id, func)                                                             \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                            \
    bHandled = TRUE;                                                                             \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);    \
    if (bHandled) return TRUE;                                                                   \
  }

// Matches a command reflected back as OCM_COMMAND, keyed on the notification code rather than the
// id, so a control can answer its own notifications.
#define REFLECTED_COMMAND_CODE_HANDLER(code, func)                                               \
  if (uMsg == OCM_COMMAND && (code) == HIWORD(wParam)) {                                         \
    bHandled = TRUE;                                                                             \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);    \
    if (bHandled) return TRUE;                                                                   \
  }

// Notifications from children go back to the child as message + OCM__BASE.
#define REFLECT_NOTIFICATIONS()                                        \
  {                                                                    \
    bHandled = TRUE;                                                   \
    lResult = ReflectNotifications(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                                         \
  }

// Reflected messages that no entry above took go to the default procedure under their original
// number, and the map reports them handled.
#define DEFAULT_REFLECTION_HANDLER()                                                 \
  if (DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// Closes case 0 and the switch: any other map id, and any message no entry took, returns FALSE.
#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }

namespace atl {

// WindowProc and DialogProc call this interface for each message; BEGIN_MSG_MAP writes the
// override.
class CMessageMap {
 public:
  virtual ~CMessageMap() = default;
  // TRUE means handled, with lResult holding the result; FALSE sends the message on to the default
  // handling.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID = 0) = 0;
};

// Wraps a handle without owning it: the window is destroyed only through DestroyWindow, not when
// the wrapper goes away.
class CWindow {
 public:
  explicit CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  operator HWND() const { return m_hWnd; }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL Invalidate(BOOL erase = TRUE) const { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  // The default flags invalidate, erase and repaint at once, without waiting for a queued
  // WM_PAINT.
  BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) const {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }
  BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL ShowWindow(int command) const { return ::ShowWindow(m_hWnd, command); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  LONG GetStyle() const { return static_cast<LONG>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  // Removes before adding, so a bit named in both ends up set. For style 0x0F, removing 0x03 and
  // adding 0x01 gives 0x0D.
  BOOL ModifyStyle(LONG remove, LONG add) const {
    const LONG style = GetStyle();
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~remove) | add);
    return TRUE;
  }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  BOOL SetWindowText(LPCWSTR text) const { return ::SetWindowTextW(m_hWnd, text); }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) const {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL ScreenToClient(LPPOINT point) const { return ::ScreenToClient(m_hWnd, point); }
  BOOL ClientToScreen(LPPOINT point) const { return ::ClientToScreen(m_hWnd, point); }
  // No timer procedure is given, so each expiry arrives as WM_TIMER to this window with the id in
  // wParam.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) const { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
  BOOL KillTimer(UINT_PTR id) const { return ::KillTimer(m_hWnd, id); }
  // Returns the icon previously set for that size, as WM_SETICON reports it.
  HICON SetIcon(HICON icon, BOOL big = TRUE) const {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  // Centres the window on its owner, or on the screen without one.
  BOOL CenterWindow(HWND centreOn = nullptr) const;
  // The handle is cleared only when destruction succeeds, so after a failure the wrapper still
  // refers to the window.
  BOOL DestroyWindow() {
    const BOOL done = ::DestroyWindow(m_hWnd);
    if (done) m_hWnd = nullptr;
    return done;
  }

  // Public; CWindowImplRoot and CDialogImpl write it directly when they attach to a window or let
  // it go.
  HWND m_hWnd;
};

// Notifications reflected back to the child they came from.
LRESULT ReflectNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

}  // namespace atl
