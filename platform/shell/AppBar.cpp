// SHAppBarMessage: the taskbar read from the X desktop's work area.
#include <platform/Shell.h>
#include <platform/Log.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "XConnection.h"
#include "XErrorTrap.h"
#include "XOwners.h"

namespace {

// The best panel strip seen so far. While found is false, edge stays ABE_BOTTOM and rc stays
// empty, and that is what ABM_GETTASKBARPOS hands back when no strip exists.
struct Taskbar {
  bool found = false;
  UINT edge = ABE_BOTTOM;
  RECT rc = {0, 0, 0, 0};
};

}  // namespace

// The 32-bit CARDINALs of a root property (Xlib hands them out as longs).
static bool ReadCardinals(Display* display, Window root, const char* name, long* values, unsigned long wanted,
                          unsigned long* count) {
  // With only_if_exists True a name the server has never interned gives None, so a property no
  // window manager ever set is not read and no atom is created for it.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  // The length counts 32-bit items, so at most wanted values are fetched; False leaves the
  // property on the root.
  const int status = XGetWindowProperty(display, root, atom, 0, static_cast<long>(wanted), False, XA_CARDINAL, &type,
                                        &format, &items, &after, &raw);
  // The XFree owner releases the reply on every return below.
  const XFreePtr<unsigned char> data(raw);
  // A property of another type or element size is treated as absent.
  if (status != Success || type != XA_CARDINAL || format != 32 || !data) return false;
  // For format 32, Xlib delivers each item as a long, whatever the width of long.
  const long* longs = reinterpret_cast<const long*>(data.get());
  *count = std::min(items, wanted);
  for (unsigned long i = 0; i < *count; ++i) values[i] = longs[i];
  return true;
}

static void Consider(Taskbar* best, UINT edge, long left, long top, long right, long bottom) {
  const long long area = static_cast<long long>(right - left) * (bottom - top);
  const long long bestArea =
      best->found ? static_cast<long long>(best->rc.right - best->rc.left) * (best->rc.bottom - best->rc.top) : 0;
  // Only a strictly larger strip replaces the best one, so on a tie the earlier call wins and a
  // zero-area strip never wins. For example, a 1920x40 bottom strip and a 1920x40 top strip both
  // give 76800, and the bottom one is kept.
  if (area <= bestArea) return;
  best->found = true;
  best->edge = edge;
  best->rc = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

static Taskbar FindTaskbar() {
  Taskbar taskbar;
  // Our X connections share one error handler that records per connection.
  DisplayPtr display = OpenDisplay();
  if (!display) return taskbar;
  XErrorTrap trap(display.get());
  const Window root = DefaultRootWindow(display.get());
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display.get(), root, &attributes) || trap.Failed()) {
    PlatformLog("shell: the root window's size could not be read");
    return taskbar;
  }
  const long width = attributes.width;
  const long height = attributes.height;

  // _NET_WORKAREA holds x, y, width, height for each desktop.
  long desktop = 0;
  unsigned long count = 0;
  // An unreadable or out-of-range desktop falls back to desktop 0; 0..64 is exactly the 65 entries
  // that areas can hold.
  if (!ReadCardinals(display.get(), root, "_NET_CURRENT_DESKTOP", &desktop, 1, &count) || count != 1 ||
      desktop < 0 || desktop > 64)
    desktop = 0;
  long areas[4 * 65];
  if (!ReadCardinals(display.get(), root, "_NET_WORKAREA", areas, 4 * 65, &count) || trap.Failed() || count < 4)
    return taskbar;
  // When the list is too short for the current desktop, the first desktop's area is used. For
  // example, desktop 2 needs 12 values; with a count of 8, areas[0..3] are used.
  const long* area = static_cast<unsigned long>(4 * desktop + 4) <= count ? areas + 4 * desktop : areas;
  const long x = area[0], y = area[1], w = area[2], h = area[3];
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height) {
    PlatformLog("shell: work area %ld,%ld %ldx%ld does not lie on the %ldx%ld screen, ignored", x, y, w, h, width,
             height);
    return taskbar;
  }
  // Panels on several edges: the largest is the taskbar; on equal size the
  // order here decides, bottom first as Windows places it.
  if (y + h < height) Consider(&taskbar, ABE_BOTTOM, 0, y + h, width, height);
  if (y > 0) Consider(&taskbar, ABE_TOP, 0, 0, width, y);
  if (x > 0) Consider(&taskbar, ABE_LEFT, 0, 0, x, height);
  if (x + w < width) Consider(&taskbar, ABE_RIGHT, x + w, 0, width, height);
  return taskbar;
}

UINT_PTR SHAppBarMessage(DWORD message, PAPPBARDATA data) {
  // Each message queries the X server anew on a fresh connection; nothing is cached between calls.
  if (message == ABM_GETSTATE) return FindTaskbar().found ? ABS_ALWAYSONTOP : 0;
  if (message != ABM_GETTASKBARPOS || !data) return 0;
  const Taskbar taskbar = FindTaskbar();
  // Filled even when nothing was found, so the caller always gets ABE_BOTTOM and an empty rect in
  // that case.
  data->uEdge = taskbar.edge;
  data->rc = taskbar.rc;
  return taskbar.found ? TRUE : FALSE;
}
