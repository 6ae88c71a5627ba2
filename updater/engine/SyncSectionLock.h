// Holds a CSyncSection for a scope; leaves it once, at Unlock or destruction.
#pragma once

#include <platform/ThreadAnnotations.h>

class CSyncSection;

class SCOPED_CAPABILITY CSyncSectionLock {
 public:
  explicit CSyncSectionLock(CSyncSection* section = nullptr) ACQUIRE(section);
  ~CSyncSectionLock() RELEASE();
  CSyncSectionLock(const CSyncSectionLock&) = delete;
  CSyncSectionLock& operator=(const CSyncSectionLock&) = delete;

  // Releases whatever was held first.
  void Lock(CSyncSection* section) ACQUIRE(section);
  void Unlock() RELEASE();

 private:
  CSyncSection* m_pSection = nullptr;
  bool m_bLocked = false;
};
