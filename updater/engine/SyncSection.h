// A critical section, alive as long as the object.
#pragma once

#include <platform/ThreadAnnotations.h>
#include <platform/Threads.h>

class CAPABILITY("critical section") CSyncSection {
 public:
  CSyncSection();
  ~CSyncSection();
  CSyncSection(const CSyncSection&) = delete;
  CSyncSection& operator=(const CSyncSection&) = delete;

  void Lock() ACQUIRE();
  void Unlock() RELEASE();

 private:
  CRITICAL_SECTION m_cs;
};
