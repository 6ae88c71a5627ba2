/*
 * Holds one event handle: create replaces any handle held before, set signals it, and close
 * releases it.
 */
#include "NamedEvent.h"

#include <platform/Kernel.h>

bool CNamedEvent::create(const wchar_t* name, bool manualReset, bool initialState) {
  close();
  m_handle = OwnHandle(CreateEventW(nullptr, manualReset, initialState, name));
  return m_handle != nullptr;
}

bool CNamedEvent::set() { return m_handle != nullptr && SetEvent(m_handle.get()); }

void CNamedEvent::close() { m_handle.reset(); }
