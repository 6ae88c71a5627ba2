#include "MiniDumpMakeCtrl.h"

#include <platform/DbgHelp.h>
#include <platform/ExceptionFilter.h>
#include <platform/Kernel.h>
#include <platform/KernelOwners.h>
#include <platform/Strings.h>

#include <atomic>

namespace {

std::atomic<CMiniDumpMakeCtrl*> s_maker{nullptr};

// The whole trailer, converted; one crash is handled at a time. Each
// character takes at most 4 bytes, the head's lines fewer than 96.
constexpr size_t kTrailerMax =
    (CMiniDumpMakeCtrl::kDumpPathReserve + CMiniDumpMakeCtrl::kDumpTextReserve + 96) * 4 + 1;
char s_trailer[kTrailerMax];

class TrailerWriter {
 public:
  size_t size() const { return size_; }

  // UTF-8, the ANSI code page here. A character that does not fit is left
  // out whole.
  void Append(const wchar_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      char bytes[4];
      size_t count = EncodeUtf8(static_cast<uint32_t>(text[i]), bytes);
      if (count == 0) count = EncodeUtf8(0xFFFD, bytes);
      if (size_ + count >= kTrailerMax) return;  // room stays for the zero byte
      for (size_t k = 0; k < count; ++k) s_trailer[size_++] = bytes[k];
    }
  }

  void AppendAscii(const char* text) {
    while (*text != '\0' && size_ + 1 < kTrailerMax) s_trailer[size_++] = *text++;
  }

  // Upper-case hexadecimal without leading zeros, as "%X" prints it.
  void AppendHex(uint64_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    char reversed[17];
    size_t n = 0;
    do {
      reversed[n++] = kDigits[value & 0xF];
      value >>= 4;
    } while (value != 0);
    reversed[n] = '\0';
    char ordered[17];
    for (size_t i = 0; i < n; ++i) ordered[i] = reversed[n - 1 - i];
    ordered[n] = '\0';
    AppendAscii(ordered);
  }

  // Written and counted.
  void Terminate() { s_trailer[size_++] = '\0'; }

 private:
  size_t size_ = 0;
};

}  // namespace

CMiniDumpMakeCtrl::CMiniDumpMakeCtrl() {
  m_crashPath.reserve(kDumpPathReserve);
  m_crashText.reserve(kDumpTextReserve);
}

void CMiniDumpMakeCtrl::GetDumpText(std::wstring& text) { text.clear(); }

void CMiniDumpMakeCtrl::InstallFilter(CMiniDumpMakeCtrl* maker) {
  s_maker.store(maker);
  SetUnhandledExceptionFilter(&CMiniDumpMakeCtrl::TopLevelFilter);
}

LONG CMiniDumpMakeCtrl::TopLevelFilter(EXCEPTION_POINTERS* exceptionInfo) {
  CMiniDumpMakeCtrl* maker = s_maker.load();
  if (!maker || !exceptionInfo || !exceptionInfo->ExceptionRecord) return EXCEPTION_EXECUTE_HANDLER;
  // clear() keeps the reserved buffers.
  std::wstring& path = maker->m_crashPath;
  path.clear();
  maker->GetDumpPath(path);
  const UniqueHandle owner = OwnHandle(
      CreateFileW(path.c_str(), GENERIC_WRITE, /*shareMode=*/0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!owner) return EXCEPTION_EXECUTE_HANDLER;
  const HANDLE file = owner.get();

  MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), exceptionInfo, /*ClientPointers=*/FALSE};
  MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception, nullptr, nullptr);

  std::wstring& text = maker->m_crashText;
  text.clear();
  maker->GetDumpText(text);

  const EXCEPTION_RECORD& record = *exceptionInfo->ExceptionRecord;
  TrailerWriter trailer;
  trailer.Append(path.data(), path.size());
  trailer.AppendAscii("\nException code:0x");
  trailer.AppendHex(record.ExceptionCode);
  // The address is printed whole: "%X" of a 64-bit pointer would keep only
  // its low half.
  trailer.AppendAscii("\nFault address:0x");
  trailer.AppendHex(reinterpret_cast<uintptr_t>(record.ExceptionAddress));
  trailer.AppendAscii("\n");
  trailer.Append(text.data(), text.size());
  trailer.Terminate();

  const uint32_t length = static_cast<uint32_t>(trailer.size() + 4);
  const unsigned char lengthBytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                        static_cast<unsigned char>(length >> 16),
                                        static_cast<unsigned char>(length >> 24)};
  LONG high = 0;
  SetFilePointer(file, 0, &high, FILE_END);
  DWORD written = 0;
  WriteFile(file, s_trailer, static_cast<DWORD>(trailer.size()), &written, nullptr);
  WriteFile(file, lengthBytes, sizeof(lengthBytes), &written, nullptr);
  return EXCEPTION_EXECUTE_HANDLER;
}
