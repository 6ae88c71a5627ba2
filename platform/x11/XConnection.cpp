#include "XConnection.h"

#include <platform/Kernel.h>
#include <platform/Log.h>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xge.h>

#include <cstdlib>

#include "XErrorTrap.h"

namespace {

struct ThreadConnection {
  DisplayPtr display;
  bool tried = false;
};

// libXext keeps its records of the displays that use generic events in one
// list, which it frees when the last such display closes and makes anew on
// the next use, both without a lock. Threads open and close connections of
// their own beside each other (a capture thread's closes as it ends), so a
// close could write into a list another thread had just freed. One connection
// holding a record for the life of the process keeps the list from ever
// being freed; it is made before any connection of ours is opened.
void KeepGenericEventRecords() {
  static Display* const keeper = [] {
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0;
    if (display != nullptr) XGEQueryExtension(display, &event, &error);
    return display;  // open until the process ends
  }();
  (void)keeper;
}

}  // namespace

void CloseDisplay(_XDisplay* display) {
  // Closing flushes requests whose errors are still recorded under this display.
  XCloseDisplay(display);
  ForgetXErrors(display);
}

DisplayPtr OpenDisplay() {
  InstallXErrorHandler();
  KeepGenericEventRecords();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    PlatformLog("x11: XOpenDisplay(%s) failed", name != nullptr ? name : "");
    return nullptr;
  }
  return DisplayPtr(display);
}

_XDisplay* ThreadDisplay() {
  thread_local ThreadConnection connection;
  if (!connection.tried) {
    connection.tried = true;
    connection.display = OpenDisplay();
  }
  return connection.display.get();
}

_XDisplay* DisplayOrFail(DWORD error) {
  Display* display = ThreadDisplay();
  if (display == nullptr) SetLastError(error);
  return display;
}

xcb_connection_t* XcbConnectionOf(_XDisplay* display) { return XGetXCBConnection(display); }
