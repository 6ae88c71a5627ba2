#include "SyncSectionLock.h"

#include "SyncSection.h"

// The lock may hold nothing (a null section) or be moved to another section:
// the callers are checked against the header's annotations, these bodies not.

CSyncSectionLock::CSyncSectionLock(CSyncSection* section) NO_THREAD_SAFETY_ANALYSIS {
  if (section) Lock(section);
}

CSyncSectionLock::~CSyncSectionLock() NO_THREAD_SAFETY_ANALYSIS { Unlock(); }

void CSyncSectionLock::Lock(CSyncSection* section) NO_THREAD_SAFETY_ANALYSIS {
  Unlock();
  m_pSection = section;
  if (!m_pSection) return;
  m_pSection->Lock();
  m_bLocked = true;
}

void CSyncSectionLock::Unlock() NO_THREAD_SAFETY_ANALYSIS {
  if (!m_bLocked) return;
  m_bLocked = false;
  m_pSection->Unlock();
}
