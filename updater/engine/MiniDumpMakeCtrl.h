// The updater's crash-dump writer: the process-wide filter writes a minidump
// to the path the maker gives at crash time and appends the text trailer
// (the path, the exception code and address, the maker's text, in UTF-8 with
// its zero byte) and the trailer's length + 4 as a little-endian word.
#pragma once

#include <platform/Win32Types.h>

#include <string>

struct EXCEPTION_POINTERS;

class CMiniDumpMakeCtrl {
 public:
  // The most the maker's path and text may hold in a crash.
  static constexpr size_t kDumpPathReserve = 4096;
  static constexpr size_t kDumpTextReserve = 0x6000;

  // Makes maker the one the filter asks and installs TopLevelFilter.
  static void InstallFilter(CMiniDumpMakeCtrl* maker);
  // Always EXCEPTION_EXECUTE_HANDLER: the process ends.
  static LONG TopLevelFilter(EXCEPTION_POINTERS* exceptionInfo);

 protected:
  CMiniDumpMakeCtrl();
  // Not deleted through the base.
  ~CMiniDumpMakeCtrl() = default;

  // In a crash both hooks get an empty string with the reserve above: they
  // copy what was prepared before and stay within it, since the heap may be
  // what crashed.
  virtual void GetDumpPath(std::wstring& path) = 0;
  virtual void GetDumpText(std::wstring& text);

 private:
  std::wstring m_crashPath;
  std::wstring m_crashText;
};
