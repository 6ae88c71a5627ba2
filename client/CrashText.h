// The lines of the client's crash text, kept ready from the first step of
// start-up: the crash hook only copies them, so it neither allocates nor reads
// settings or files, whichever thread crashes and however early.
#pragma once

#include <QByteArray>

#include <atomic>

class CCrashText {
 public:
  // The most of the log's tail the text carries.
  static constexpr int kLogTailMax = 20480;

  // Each value may be set again at any time from one thread (the GUI
  // thread); a crash on another thread sees either the old or the new value.
  // Values are cut to what the line can hold.
  void setModule(const QByteArray& value) { m_module.set(value); }
  void setVersion(const QByteArray& value) { m_version.set(value); }
  void setExeTime(const QByteArray& value) { m_exeTime.set(value); }
  void setPcId(const QByteArray& value) { m_pcId.set(value); }
  void setIp(const QByteArray& value) { m_ip.set(value); }

  // The most the whole table takes.
  static constexpr int kTextMax = 8 * 300 + kLogTailMax;

  // The whole table, unknown values empty, in place of text's bytes. Given
  // at least kTextMax bytes reserved (the crash filter's array), nothing here
  // allocates.
  void compose(const char* dumpTime, const char* logTail, int logTailLength, QByteArray& text) const;

 private:
  // Two slots: a value is written into the one not in use, then published.
  class Field {
   public:
    void set(const QByteArray& value);
    const char* text(int* length) const;

   private:
    static constexpr int kCapacity = 256;
    char m_slots[2][kCapacity] = {};
    int m_lengths[2] = {};
    std::atomic<int> m_current{0};
  };

  Field m_module;
  Field m_version;
  Field m_exeTime;
  Field m_pcId;
  Field m_ip;
};
