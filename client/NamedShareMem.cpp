/*
 * Opens a named mapping with a companion mutex, named by appending "Mut", and holds that mutex
 * while the mapping is created, mapped and zero-filled, so another process never sees a half-made
 * block; lock and unlock then guard each access.
 */
#include "NamedShareMem.h"

#include <platform/Kernel.h>
#include <platform/Threads.h>

#include <cstdio>
#include <cstring>

CNamedShareMem::~CNamedShareMem() { close(); }

DWORD CNamedShareMem::open(const char* name, int size) {
  // 260 keeps the name plus "Mut" and its terminator inside mutexName's 272 bytes.
  if (name == nullptr || std::strlen(name) >= 260 || size <= 0) return ERROR_INVALID_PARAMETER;
  close();
  char mutexName[272];
  std::snprintf(mutexName, sizeof mutexName, "%sMut", name);
  m_mutex = OwnHandle(CreateMutexA(nullptr, FALSE, mutexName));
  if (!m_mutex) return GetLastError();
  WaitForSingleObject(m_mutex.get(), INFINITE);
  m_size = size;
  m_mapping = OwnHandle(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), name));
  if (!m_mapping) {
    const DWORD error = GetLastError();
    ReleaseMutex(m_mutex.get());
    close();
    return error;
  }
  // Read right after CreateFileMappingA: an existing mapping keeps its contents, and only a new
  // one is zeroed.
  const bool fresh = GetLastError() != ERROR_ALREADY_EXISTS;
  m_view.reset(MapViewOfFile(m_mapping.get(), FILE_MAP_WRITE, 0, 0, static_cast<size_t>(size)));
  if (!m_view) {
    const DWORD error = GetLastError();
    ReleaseMutex(m_mutex.get());
    close();
    return error;
  }
  if (fresh) std::memset(m_view.get(), 0, static_cast<size_t>(size));
  m_opened = true;
  ReleaseMutex(m_mutex.get());
  return 0;
}

void CNamedShareMem::close() {
  m_opened = false;
  m_mapping.reset();
  if (m_view) {
    m_view.reset();
    m_size = 0;
  }
  m_mutex.reset();
}

bool CNamedShareMem::lock(int ms) {
  if (!m_mutex) return false;
  // A negative ms waits without end; an abandoned mutex still counts as taken.
  const DWORD r = WaitForSingleObject(m_mutex.get(), ms < 0 ? INFINITE : static_cast<DWORD>(ms));
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void CNamedShareMem::unlock() {
  if (m_mutex) ReleaseMutex(m_mutex.get());
}
