// Process-wide settings and queries of the Windows design that have nothing
// to act on here.
#include <platform/Threads.h>

#include <platform/Kernel.h>

#include <QString>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "CrashState.h"
#include "KernelPaths.h"
#include "ProcessIdentity.h"
#include "ProcessObject.h"

namespace {
// Shared by all threads; the mode is only stored and handed back, and nothing in this file acts on
// it.
std::atomic<UINT> g_errorMode{0};
}

// Returns the mode set by the previous call, 0 before any.
UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

// Any valid process handle reports idle at once, whatever the timeout; 0 is the WAIT_OBJECT_0
// value.
DWORD WaitForInputIdle(HANDLE process, DWORD) {
  if (!LookupObjectAs<ProcessObject>(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return 0;
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // During a crash the text goes straight to the descriptor with write, skipping the stdio buffer
  // and its lock.
  if (CrashInProgress()) {
    const ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
    return;
  }
  std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  const QByteArray utf8 = QString::fromWCharArray(text).toUtf8();
  std::fputs(utf8.constData(), stderr);
}

BOOL ProcessRunsOwnExecutable(DWORD processId) {
  const ProcessIdentity own = ReadProcessIdentity(getpid());
  const ProcessIdentity other = ReadProcessIdentity(static_cast<pid_t>(processId));
  // Either identity may be unreadable, for a process that has ended or that we may not inspect;
  // that is never a match.
  if (!own.haveExecutable || !other.haveExecutable) return FALSE;
  // Device and inode name the same file even when the two were started by different paths.
  return own.device == other.device && own.inode == other.inode;
}

// A path with no slash gives npos, and npos + 1 wraps to 0, so the whole path is returned.
static std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

BOOL ProcessRunsProgramOfOwnName(DWORD processId) {
  if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) return FALSE;
  const std::string own = FileNameOf(StartExecutablePath());
  // An unknown own name matches nothing, even another empty name.
  return !own.empty() && own == FileNameOf(ExecutablePathOf(static_cast<pid_t>(processId)));
}
