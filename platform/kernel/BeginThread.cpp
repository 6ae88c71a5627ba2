/*
 * Starts detached pthreads behind _beginthreadex and sends the thread-handle calls to a
 * WorkerThreadObject found by handle. The creator builds the object and a StartRecord and hands
 * the record to ThreadMain. ThreadMain reports the new thread's id, runs the start function, runs
 * the end hook and reports the exit code, all through that object. Suspend, resume and exit-code
 * queries go to the object, and termination from outside is refused.
 */
#include <platform/Threads.h>

#include <platform/ExceptionFilter.h>
#include <platform/Kernel.h>
#include <platform/Log.h>

#include <limits.h>
#include <pthread.h>

#include <cerrno>
#include <memory>

#include "WorkerThreadObject.h"

namespace {

struct StartRecord {
  unsigned (*start)(void*);
  void* arg;
  // This shared_ptr is what lets ThreadMain call Started and Ended even if the caller closes the
  // handle first.
  std::shared_ptr<WorkerThreadObject> self;  // keeps the object alive while the thread runs
};

// Owns a pthread attribute record.
class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = pthread_attr_init(&attributes_) == 0; }
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_;
  bool ok_ = false;
};

}  // namespace

static void* ThreadMain(void* context) {
  // The thread takes ownership of the record here and frees it when ThreadMain returns.
  std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(context));
  // The alternate signal stack is set up before any caller code runs, so a crash in start can
  // still be handled after a stack overflow.
  InstallThreadCrashStack();
  // Started publishes the id that the creator reads through WaitForThreadId.
  record->self->Started(GetCurrentThreadId());
  const unsigned code = record->start(record->arg);
  RunThreadEndHook();
  record->self->Ended(code);
  return nullptr;
}

// Sets errno and the Win32 last error, then returns 0, which is the failure value of
// _beginthreadex.
static uintptr_t FailThread(int err) {
  errno = err;
  SetLastError(Win32ErrorFromErrno(err));
  return 0;
}

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* arg, unsigned initFlag,
                         unsigned* threadId) {
  // Nothing here starts a thread suspended: a flag would be silently ignored.
  if (!start || initFlag != 0) {
    PlatformLog("_beginthreadex: unsupported start (function %p, flags 0x%x)", reinterpret_cast<void*>(start), initFlag);
    return FailThread(EINVAL);
  }
  ThreadAttributes attributes;
  if (!attributes.ok()) return FailThread(ENOMEM);
  // The thread is detached because nothing ever joins it; its end is reported through Ended
  // instead.
  pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    // pthread_attr_setstacksize rejects sizes below PTHREAD_STACK_MIN, so small requests are
    // raised to that minimum. For example, a request of 4096 bytes becomes PTHREAD_STACK_MIN.
    const size_t bytes = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
    pthread_attr_setstacksize(attributes.get(), bytes);
  }
  auto object = std::make_shared<WorkerThreadObject>();
  auto record = std::make_unique<StartRecord>(StartRecord{start, arg, object});
  pthread_t thread;
  const int err = pthread_create(&thread, attributes.get(), ThreadMain, record.get());
  // On failure the unique_ptr still owns the record, so the record and the object are both freed
  // on return.
  if (err != 0) {
    PlatformLog("_beginthreadex: pthread_create failed, error %d", err);
    return FailThread(err);
  }
  // The new thread owns its record now.
  (void)record.release();
  if (threadId) *threadId = object->WaitForThreadId();
  // The handle is registered only after pthread_create succeeds, so a failed start leaves no
  // handle behind.
  HANDLE handle = RegisterObject(object);
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<uintptr_t>(handle);
}

// Yields null, with ERROR_INVALID_HANDLE set, for a handle that is not a worker thread.
static std::shared_ptr<WorkerThreadObject> ThreadOf(HANDLE handle) {
  std::shared_ptr<WorkerThreadObject> thread = LookupObjectAs<WorkerThreadObject>(handle);
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

DWORD SuspendThread(HANDLE handle) {
  std::shared_ptr<WorkerThreadObject> thread = ThreadOf(handle);
  // A return of (DWORD)-1 is the failure value for a handle that was not found.
  return thread ? thread->Suspend() : static_cast<DWORD>(-1);
}

DWORD ResumeThread(HANDLE handle) {
  std::shared_ptr<WorkerThreadObject> thread = ThreadOf(handle);
  return thread ? thread->Resume() : static_cast<DWORD>(-1);
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
  // Killing one thread of a process would leave its locks held and its heap
  // blocks lost; the owner has to ask the thread to end instead.
  PlatformLog("TerminateThread(%p, %u) refused: a thread cannot be ended from outside here",
           handle, static_cast<unsigned>(exitCode));
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  std::shared_ptr<WorkerThreadObject> thread = ThreadOf(handle);
  if (!thread || !exitCode) {
    // When the handle was bad, ThreadOf has already set ERROR_INVALID_HANDLE, and that error is
    // kept.
    if (thread) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return thread->ExitCode(exitCode) ? TRUE : FALSE;
}
