// A named shared-memory block guarded by a named mutex, shared by every
// client process of the desktop.
#pragma once

#include <platform/KernelOwners.h>

class CNamedShareMem {
 public:
  CNamedShareMem() = default;
  ~CNamedShareMem();
  CNamedShareMem(const CNamedShareMem&) = delete;
  CNamedShareMem& operator=(const CNamedShareMem&) = delete;

  // 0 or the Win32 error. A block nobody held before comes zero-filled.
  DWORD open(const char* name, int size);
  void close();
  // The view while opened, else null.
  int* data() const { return m_opened ? static_cast<int*>(m_view.get()) : nullptr; }
  bool isOpen() const { return m_opened; }
  // Waits up to ms for the mutex; a holder that died leaves it to us.
  bool lock(int ms);
  void unlock();

  // Holds the mutex, without time-out, for its scope.
  class Guard {
   public:
    explicit Guard(CNamedShareMem& mem) : m_mem(mem), m_held(mem.lock(-1)) {}
    ~Guard() {
      if (m_held) m_mem.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    CNamedShareMem& m_mem;
    bool m_held;
  };

 private:
  bool m_opened = false;
  UniqueHandle m_mutex;
  int m_size = 0;
  UniqueHandle m_mapping;
  UniqueView m_view;
};
