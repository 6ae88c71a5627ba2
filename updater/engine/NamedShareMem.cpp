#include "NamedShareMem.h"

#include <platform/Kernel.h>

#include <cstring>
#include <mutex>

// Longer names have no room beside the "Mut" suffix in the system's name limit.
static const size_t kMaxNameChars = 260;

CNamedShareMem::~CNamedShareMem() { close(); }

DWORD CNamedShareMem::open(const std::wstring& name, DWORD size) {
  close();
  // Refused with an error, not with 0: a caller that went on would use a
  // block that is not there.
  if (name.size() >= kMaxNameChars) return ERROR_FILENAME_EXCED_RANGE;
  const std::wstring mutexName = name + L"Mut";
  m_hMutex = OwnHandle(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
  if (!m_hMutex) return GetLastError();

  DWORD error = 0;
  {
    std::lock_guard<CNamedShareMem> hold(*this);
    m_hMapping = OwnHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str()));
    const bool existed = m_hMapping && GetLastError() == ERROR_ALREADY_EXISTS;
    if (!m_hMapping) {
      error = GetLastError();
    } else {
      m_view.reset(MapViewOfFile(m_hMapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, size));
      if (!m_view) {
        error = GetLastError();
      } else if (!existed) {
        std::memset(m_view.get(), 0, size);
      }
    }
  }
  if (error != 0) {
    close();
    return error;
  }
  m_dwSize = size;
  m_bOpened = true;
  return 0;
}

void CNamedShareMem::close() {
  m_bOpened = false;
  m_view.reset();
  m_hMapping.reset();
  m_hMutex.reset();
  m_dwSize = 0;
}

int* CNamedShareMem::data() const { return m_bOpened ? static_cast<int*>(m_view.get()) : nullptr; }

void CNamedShareMem::lock() {
  if (m_hMutex) WaitForSingleObject(m_hMutex.get(), INFINITE);
}

void CNamedShareMem::unlock() {
  if (m_hMutex) ReleaseMutex(m_hMutex.get());
}
