#include <cstdlib>
#include <cstring>
#include <string>

#include <platform/Kernel.h>
#include <platform/Proxy.h>

// "http://user:password@host:port/path", "host:port" and the like give "host:port".
static std::string ProxyFromEnvironment() {
  const char* value = std::getenv("http_proxy");
  if (!value || !*value) value = std::getenv("HTTP_PROXY");
  if (!value) return std::string();
  std::string text = value;
  const size_t scheme = text.find("://");
  if (scheme != std::string::npos) text.erase(0, scheme + 3);
  const size_t slash = text.find('/');
  if (slash != std::string::npos) text.erase(slash);
  const size_t at = text.rfind('@');
  if (at != std::string::npos) text.erase(0, at + 1);
  return text;
}

BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength) {
  if (internet) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  if (option != INTERNET_OPTION_PROXY) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  if (!bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string proxy = ProxyFromEnvironment();
  const DWORD needed = static_cast<DWORD>(sizeof(INTERNET_PROXY_INFO) + (proxy.empty() ? 0 : proxy.size() + 1));
  if (!buffer || *bufferLength < needed) {
    *bufferLength = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* info = static_cast<INTERNET_PROXY_INFO*>(buffer);
  info->lpszProxyBypass = nullptr;
  if (proxy.empty()) {
    info->dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
    info->lpszProxy = nullptr;
  } else {
    char* text = static_cast<char*>(buffer) + sizeof(INTERNET_PROXY_INFO);
    std::memcpy(text, proxy.c_str(), proxy.size() + 1);
    info->dwAccessType = INTERNET_OPEN_TYPE_PROXY;
    info->lpszProxy = text;
  }
  *bufferLength = needed;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
