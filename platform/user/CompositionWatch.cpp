// WM_DWMCOMPOSITIONCHANGED on X11: a compositing manager owns the selection
// _NET_WM_CM_S<screen> while it runs, and XFixes reports every change of that
// selection's owner, including the owner's connection closing when it dies.
#include <platform/Dwm.h>
#include <platform/Kernel.h>
#include <platform/Log.h>

#include <QSocketNotifier>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "XAtoms.h"
#include "XConnection.h"
#include "XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

// The reports for all watches of one thread, on a connection of their own:
// another connection's event queue is read by whoever uses it, and would
// swallow them.
class CompositionFeed : public std::enable_shared_from_this<CompositionFeed> {
 public:
  static std::shared_ptr<CompositionFeed> Join() {
    thread_local std::weak_ptr<CompositionFeed> t_feed;
    std::shared_ptr<CompositionFeed> feed = t_feed.lock();
    if (feed) return feed;
    DisplayPtr display = OpenDisplay();
    if (!display) return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XFixesQueryExtension(display.get(), &eventBase, &errorBase) ||
        !XFixesQueryVersion(display.get(), &major, &minor)) {
      PlatformLog("user: no XFixes on the X server, compositor changes go unnoticed");
      return nullptr;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
    XErrorTrap trap(display.get());
    XFixesSelectSelectionInput(display.get(), DefaultRootWindow(display.get()),
                               AtomNamed(display.get(), name.c_str()),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    if (trap.Failed()) {
      PlatformLog("user: watching %s failed: %s", name.c_str(), trap.Text().c_str());
      return nullptr;
    }
    feed.reset(new CompositionFeed(std::move(display), eventBase + XFixesSelectionNotify));
    t_feed = feed;
    return feed;
  }

  void Add(CompositionWatch* watch) { watches_.push_back(watch); }
  void Remove(CompositionWatch* watch) {
    watches_.erase(std::remove(watches_.begin(), watches_.end(), watch), watches_.end());
  }

 private:
  CompositionFeed(DisplayPtr display, int notifyType)
      : display_(std::move(display)), notifyType_(notifyType),
        notifier_(ConnectionNumber(display_.get()), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { ReadReports(); });
  }

  void ReadReports();

  DisplayPtr display_;  // before the notifier that watches its socket
  int notifyType_;
  QSocketNotifier notifier_;
  std::vector<CompositionWatch*> watches_;
};

}  // namespace

class CompositionWatch {
 public:
  CompositionWatch(std::shared_ptr<CompositionFeed> feed, HWND window, WINDOWMESSAGESINK sink, void* context)
      : feed_(std::move(feed)), window_(window), sink_(sink), context_(context) {
    feed_->Add(this);
  }
  ~CompositionWatch() { feed_->Remove(this); }

  void Deliver() {
    MSG msg{};
    msg.hwnd = window_;
    msg.message = WM_DWMCOMPOSITIONCHANGED;
    msg.time = GetTickCount();
    LRESULT result = 0;
    sink_(context_, &msg, &result);
  }

 private:
  std::shared_ptr<CompositionFeed> feed_;
  HWND window_;
  WINDOWMESSAGESINK sink_;
  void* context_;
};

void CompositionFeed::ReadReports() {
  // XPending reads the socket, so whatever sits in Xlib's queue is counted too.
  bool changed = false;
  XEvent event;
  while (XPending(display_.get()) > 0) {
    XNextEvent(display_.get(), &event);
    if (event.type == notifyType_) changed = true;
  }
  if (!changed) return;
  // A sink may close its own watch or another one: each is looked up again
  // before it is told, and the feed outlives the round even when the last
  // watch goes.
  const std::shared_ptr<CompositionFeed> keep = shared_from_this();
  const std::vector<CompositionWatch*> told = watches_;
  for (CompositionWatch* watch : told) {
    if (std::find(watches_.begin(), watches_.end(), watch) != watches_.end()) watch->Deliver();
  }
}

CompositionWatch* OpenCompositionWatch(HWND window, WINDOWMESSAGESINK sink, void* context) {
  if (sink == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<CompositionFeed> feed = CompositionFeed::Join();
  if (!feed) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return new CompositionWatch(std::move(feed), window, sink, context);
}

void CloseCompositionWatch(CompositionWatch* watch) { delete watch; }
