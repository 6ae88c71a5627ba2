/*
 * Keeps each crash-text value in a double-buffered field and joins them, with the dump time and
 * the log's tail, into one line-per-value table.
 */
#include "CrashText.h"

#include <cstring>

void CCrashText::Field::set(const QByteArray& value) {
  // With slot 0 current, the value goes to slot 1, and only the store below makes a reader switch
  // to it.
  const int next = 1 - m_current.load();
  const int length = value.size() < kCapacity ? value.size() : kCapacity;
  std::memcpy(m_slots[next], value.constData(), static_cast<size_t>(length));
  m_lengths[next] = length;
  m_current.store(next);
}

const char* CCrashText::Field::text(int* length) const {
  const int slot = m_current.load();
  *length = m_lengths[slot];
  return m_slots[slot];
}

void CCrashText::compose(const char* dumpTime, const char* logTail, int logTailLength, QByteArray& text) const {
  // Truncated, not cleared: a reserved array keeps its buffer.
  text.truncate(0);
  const auto line = [&text](const char* key, const char* value, int length) {
    text.append(key);
    text.append(value, length);
    text.append('\n');
  };
  const auto field = [&line](const char* key, const Field& value) {
    int length = 0;
    const char* data = value.text(&length);
    line(key, data, length);
  };
  field("Module:", m_module);
  field("MeetVer:", m_version);
  field("ExeLastModied:", m_exeTime);
  line("DumpTime:", dumpTime, static_cast<int>(std::strlen(dumpTime)));
  line("MeetID:0", "", 0);
  field("PCID:", m_pcId);
  field("IP:", m_ip);
  // A negative tail length counts as none, and one above kLogTailMax is cut to it.
  const int tail = logTailLength < 0 ? 0 : (logTailLength > kLogTailMax ? kLogTailMax : logTailLength);
  line("LastLogData:", logTail, tail);
}
