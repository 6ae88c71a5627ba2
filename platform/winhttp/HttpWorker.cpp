/*
 * One thread per session owns libcurl's multi handle and runs the worker side of all its requests.
 * Other threads Post closures into calls_ under lock_ and wake the poll; each turn of the loop
 * runs those calls, drives the transfers, hands finished transfers to their requests, checks their
 * timers, and delivers queued notifications to callbacks, with a delivery pass after each step.
 * liveRequests_ counts requests from AddRequest until their HANDLE_CLOSING is delivered. The
 * thread ends only once the session is closed, no request lives and no call waits; Post and
 * AddRequest fail from then on.
 */
#include "HttpWorker.h"

#include <platform/ExceptionFilter.h>
#include <platform/Log.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "HttpRequest.h"

static void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::shared_ptr<HttpWorker> HttpWorker::Start() {
  InitCurlOnce();
  std::shared_ptr<HttpWorker> worker(new HttpWorker);
  worker->multi_.reset(curl_multi_init());
  if (!worker->multi_) {
    PlatformLog("winhttp: curl_multi_init failed");
    return nullptr;
  }
  // Enough idle connections for every connection the engine keeps open.
  curl_multi_setopt(worker->multi_.get(), CURLMOPT_MAXCONNECTS, 32L);
  // The thread keeps its worker alive until it has cleaned up.
  worker->thread_ = std::thread([worker] {
    InstallThreadCrashStack();
    worker->Run();
  });
  return worker;
}

HttpWorker::~HttpWorker() {
  // Its last reference can be the lambda's, dropped on the worker thread itself, where a join
  // would wait for its own thread.
  if (thread_.joinable()) thread_.detach();
}

bool HttpWorker::Post(std::function<void()> call, bool wake) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!alive_) return false;
  calls_.push_back(std::move(call));
  // From a notification the worker itself runs the call before it polls again.
  if (wake && std::this_thread::get_id() != thread_.get_id()) curl_multi_wakeup(multi_.get());
  return true;
}

bool HttpWorker::AddRequest() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!alive_ || sessionClosed_) return false;
  ++liveRequests_;
  return true;
}

void HttpWorker::CloseSession() {
  bool join = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    sessionClosed_ = true;
    if (alive_) curl_multi_wakeup(multi_.get());
    // Joining only happens from another thread, with no request open, since a thread cannot join
    // itself.
    join = liveRequests_ == 0 && std::this_thread::get_id() != thread_.get_id();
  }
  // With requests still open the worker outlives the session handle and ends
  // after their HANDLE_CLOSING; nobody waits for it then.
  if (join) {
    thread_.join();
  } else if (thread_.joinable()) {
    thread_.detach();
  }
}

void HttpWorker::Activate(const std::shared_ptr<HttpRequest>& request) { active_[request.get()] = request; }

void HttpWorker::Deactivate(HttpRequest* request) { active_.erase(request); }

bool HttpWorker::HasCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  return !calls_.empty();
}

bool HttpWorker::ShouldEnd() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!sessionClosed_ || liveRequests_ > 0 || !calls_.empty()) return false;
  // alive_ falls under the same lock that Post and AddRequest take, so nothing can be queued after
  // the decision to end.
  alive_ = false;
  return true;
}

void HttpWorker::Run() {
  for (;;) {
    RunCalls();
    Deliver();
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    DrainDone();
    Deliver();
    const int waitMs = CheckTimers();
    Deliver();
    if (ShouldEnd()) break;
    // Calls posted without a wake make the poll return at once; otherwise it waits for the
    // earliest timer.
    curl_multi_poll(multi_.get(), nullptr, 0, HasCalls() ? 0 : waitMs, nullptr);
  }
  // Every easy handle leaves the multi handle before it is cleaned up.
  for (auto& entry : active_) entry.second->Abandon();
  active_.clear();
  notes_.clear();
  multi_.reset();
}

void HttpWorker::RunCalls() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls.swap(calls_);
  }
  for (auto& call : calls) call();
}

void HttpWorker::DrainDone() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    char* privateData = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
    auto it = active_.find(reinterpret_cast<HttpRequest*>(privateData));
    // A handle whose request is no longer active is skipped.
    if (it == active_.end()) continue;
    // The message dies when the handle leaves the multi handle: keep the result first.
    const CURLcode result = message->data.result;
    it->second->OnDone(result);
  }
}

int HttpWorker::CheckTimers() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  int waitMs = 100;
  std::vector<std::shared_ptr<HttpRequest>> requests;
  requests.reserve(active_.size());
  for (auto& entry : active_) requests.push_back(entry.second);
  for (auto& request : requests) waitMs = std::min(waitMs, request->CheckTimer(now));
  // A negative wait is clamped to 0 so the poll does not block.
  return std::max(waitMs, 0);
}

void HttpWorker::Deliver() {
  while (!notes_.empty()) {
    HttpNote note = std::move(notes_.front());
    notes_.pop_front();
    Deliver(note);
  }
}

void HttpWorker::Deliver(const HttpNote& note) {
  HttpRequest::Listener listener;
  // After HANDLE_CLOSING went out, the request takes no more notifications.
  if (!note.request->ListenerFor(note.status, &listener)) return;
  struct Done {
    HttpRequest* request;
    // DeliveryDone runs on every return once ListenerFor said true, even when no callback is
    // called.
    ~Done() { request->DeliveryDone(); }
  } done{note.request.get()};
  if (note.status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    std::lock_guard<std::mutex> guard(lock_);
    // The count falls before the callback, so a session closed from within it finds the request
    // gone.
    --liveRequests_;
  }
  // A notification the callback did not ask for is dropped.
  if (!listener.callback || (listener.flags & note.status) == 0) return;
  LPVOID info = nullptr;
  DWORD length = 0;
  DWORD number = note.number;
  WINHTTP_ASYNC_RESULT result = note.result;
  HINTERNET handle = listener.handle;
  switch (note.status) {
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
      info = &number;
      length = sizeof number;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      info = note.buffer;
      length = note.number;
      break;
    case WINHTTP_CALLBACK_STATUS_REDIRECT:
      info = const_cast<wchar_t*>(note.text.c_str());
      // The REDIRECT length counts wide characters, not bytes.
      length = static_cast<DWORD>(note.text.size());
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      info = &result;
      length = sizeof result;
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      info = &handle;
      length = sizeof handle;
      break;
    default:
      break;
  }
  listener.callback(listener.handle, listener.context, note.status, info, length);
}
