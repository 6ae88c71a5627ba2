// Messages of the layer's windows: sent on the window's thread or carried
// there, posted through the thread queue, dispatched from the loop.
#include <platform/Kernel.h>
#include <platform/UserWindows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "LayerWindow.h"
#include "QueueHooks.h"

namespace {

// Counts the window procedures this thread is running through a same-thread SendMessageW;
// InsideWindowProcedure reports whether the count is above 0.
thread_local int t_procedureDepth = 0;
// Guards only the map of inboxes; each inbox has its own lock for its tasks.
std::mutex g_inboxLock;

// Tasks for a thread's windows from other threads.
struct Inbox {
  std::mutex lock;
  std::deque<std::function<void()>> tasks;
};
std::map<DWORD, std::shared_ptr<Inbox>>& Inboxes() {
  // Allocated once and never deleted, so it stays usable while static objects are destroyed at
  // exit.
  static auto* inboxes = new std::map<DWORD, std::shared_ptr<Inbox>>;
  return *inboxes;
}

std::shared_ptr<Inbox> InboxOf(DWORD threadId) {
  std::lock_guard<std::mutex> guard(g_inboxLock);
  // An inbox is made on first use, so tasks for a thread can queue before that thread first runs
  // its tasks.
  std::shared_ptr<Inbox>& inbox = Inboxes()[threadId];
  if (!inbox) inbox = std::make_shared<Inbox>();
  return inbox;
}

}  // namespace

bool InsideWindowProcedure() { return t_procedureDepth > 0; }

// One task is taken under the lock and run without it. A task may therefore queue more tasks,
// which this same loop then runs, or wait on other threads.
void RunPendingTasks() {
  std::shared_ptr<Inbox> inbox = InboxOf(GetCurrentThreadId());
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(inbox->lock);
      if (inbox->tasks.empty()) return;
      task = std::move(inbox->tasks.front());
      inbox->tasks.pop_front();
    }
    task();
  }
}

void RunOnWindowThread(DWORD threadId, const std::function<void()>& task, bool wait) {
  // On the window's own thread the task runs at once, whatever wait says.
  if (threadId == GetCurrentThreadId()) {
    task();
    return;
  }
  // The completion state is shared so that it outlives this call when the caller does not wait.
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto finished = std::make_shared<bool>(false);
  std::shared_ptr<Inbox> inbox = InboxOf(threadId);
  {
    std::lock_guard<std::mutex> guard(inbox->lock);
    inbox->tasks.push_back([task, done, finished] {
      task();
      std::lock_guard<std::mutex> doneGuard(done->first);
      *finished = true;
      done->second.notify_all();
    });
  }
  // An empty message wakes the thread's loop, which runs its tasks first.
  if (!PostWindowMessage(threadId, MSG{nullptr, WM_NULL, 0, 0, GetTickCount(), POINT{0, 0}})) return;
  if (!wait) return;
  std::unique_lock<std::mutex> guard(done->first);
  // Blocks until the target thread has run the task.
  done->second.wait(guard, [&] { return *finished; });
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<LayerWindow> window = SharedWindowOf(handle);
  if (!window || window->destroyed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the same thread the procedure is called directly and counted in the procedure depth.
  if (window->threadId == GetCurrentThreadId()) {
    ++t_procedureDepth;
    const LRESULT result = CallWindowProcW(window->proc, handle, message, wParam, lParam);
    --t_procedureDepth;
    return result;
  }
  LRESULT result = 0;
  // The lambda captures by reference, which holds because this call waits. On the target thread
  // the window is looked up again, and a window gone by then leaves the result at 0.
  RunOnWindowThread(window->threadId, [&] {
    if (LayerWindow* target = LayerWindowOf(handle)) result = CallWindowProcW(target->proc, handle, message, wParam, lParam);
  }, true);
  return result;
}

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null handle becomes a thread message to the calling thread.
  if (handle == nullptr) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  std::shared_ptr<LayerWindow> window = SharedWindowOf(handle);
  if (!window || window->destroyed ||
      !PostWindowMessage(window->threadId, MSG{handle, message, wParam, lParam, GetTickCount(), POINT{0, 0}})) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A WM_TIMER with a callback in lParam calls that callback with the current tick count instead
  // of going to a window procedure.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Messages for null or gone windows are dropped and give 0.
  if (msg->hwnd == nullptr || LayerWindowOf(msg->hwnd) == nullptr) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }  // no character messages are used

void PostQuitMessage(int exitCode) {
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}
