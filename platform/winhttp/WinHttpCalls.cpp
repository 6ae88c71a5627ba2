// The WinHTTP calls: look the handle up, check the arguments, and leave the
// rest to the session, connection or request object.
#include <platform/Log.h>

#include <cstdlib>

#include "HttpRequest.h"
#include "HttpSession.h"
#include "HttpWorker.h"
#include "RequestPath.h"
#include <platform/Kernel.h>
#include <platform/Strings.h>
#include <platform/WinHttp.h>
#include <platform/Log.h>

// Every BOOL call below ends here. The last error is set even on success, so a caller that reads
// GetLastError after TRUE gets ERROR_SUCCESS and not an older code.
static BOOL Result(DWORD error) {
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// ERROR_INVALID_HANDLE for an unknown handle, 12018 for one of another kind.
template <typename T>
static std::shared_ptr<T> Lookup(HINTERNET handle) {
  std::shared_ptr<InternetObject> object = LookupInternetObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The cast gives null when the registered object is not a T, for example a connection handle
  // passed to WinHttpSetOption. The caller then gets null with 12018 set, while an unknown handle
  // keeps ERROR_INVALID_HANDLE from the branch above.
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  return typed;
}

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR, LPCWSTR, DWORD flags) {
  // Flags without WINHTTP_FLAG_ASYNC, such as 0, fail with ERROR_INVALID_PARAMETER before any
  // worker is started.
  if (!(flags & WINHTTP_FLAG_ASYNC)) {
    PlatformLog("winhttp: only asynchronous sessions are supported");
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only access types 0 and 1 pass. A named proxy (3) is refused here, and a request is given its
  // proxy through WinHttpSetOption with WINHTTP_OPTION_PROXY instead.
  if (accessType != WINHTTP_ACCESS_TYPE_NO_PROXY && accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY) {
    PlatformLog("winhttp: a session takes its proxy per request; access type %u refused", accessType);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Each session starts a worker of its own, which is moved into the session. A null worker is
  // reported as ERROR_NOT_ENOUGH_MEMORY.
  std::shared_ptr<HttpWorker> worker = HttpWorker::Start();
  if (!worker) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HINTERNET handle = RegisterInternetObject(std::make_shared<HttpSession>(WideToUtf8(agent), std::move(worker)));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD) {
  std::shared_ptr<HttpSession> owner = Lookup<HttpSession>(session);
  if (!owner) return nullptr;
  const std::string host = WideToUtf8(serverName);
  // A server name that converts to an empty string fails with 12005, and no connection is
  // registered.
  if (host.empty()) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return nullptr;
  }
  // A port of 0 becomes 80, so WinHttpConnect(session, name, 0, 0) targets port 80.
  HINTERNET handle = RegisterInternetObject(std::make_shared<HttpConnection>(owner, host, port ? port : 80));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR, LPCWSTR,
                             LPCWSTR*, DWORD flags) {
  std::shared_ptr<HttpConnection> owner = Lookup<HttpConnection>(connection);
  if (!owner) return nullptr;
  // Any nonzero request flag is refused, so a request opens only with flags of 0.
  if (flags != 0) {
    PlatformLog("winhttp: request flags 0x%x are not supported", flags);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The worker must accept the request before the object is made. If it refuses, the call fails
  // with 12017 and nothing is registered.
  if (!owner->session()->worker()->AddRequest()) {
    SetLastError(ERROR_WINHTTP_OPERATION_CANCELLED);
    return nullptr;
  }
  // A null or empty verb becomes GET. The object name goes through EscapeRequestPath before the
  // request is built with it.
  const std::string method = verb && *verb ? WideToUtf8(verb) : std::string("GET");
  auto request = std::make_shared<HttpRequest>(owner, method, EscapeRequestPath(WideToUtf8(objectName)));
  HINTERNET handle = RegisterInternetObject(request);
  // The request gets its own handle only after registration, because the handle exists only once
  // RegisterInternetObject has returned it.
  request->SetHandle(handle);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout) {
  std::shared_ptr<InternetObject> object = LookupInternetObject(handle);
  if (!object) return Result(ERROR_INVALID_HANDLE);
  // The lowest value accepted is -1. A value of -2 or below in any of the four fails the whole
  // call, and values from -1 up reach HttpTimeouts unchanged.
  if (resolveTimeout < -1 || connectTimeout < -1 || sendTimeout < -1 || receiveTimeout < -1) {
    return Result(ERROR_INVALID_PARAMETER);
  }
  const HttpTimeouts timeouts{resolveTimeout, connectTimeout, sendTimeout, receiveTimeout};
  // Timeouts apply to sessions and requests only. A connection handle falls through to 12018.
  if (auto session = std::dynamic_pointer_cast<HttpSession>(object)) {
    session->SetTimeouts(timeouts);
    return Result(ERROR_SUCCESS);
  }
  if (auto request = std::dynamic_pointer_cast<HttpRequest>(object)) {
    request->SetTimeouts(timeouts);
    return Result(ERROR_SUCCESS);
  }
  return Result(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

// The option's text: length in characters, the text up to its first zero character.
static std::string OptionText(LPVOID buffer, DWORD length) {
  const auto* text = static_cast<const wchar_t*>(buffer);
  std::wstring wide(text, length);
  // The text is cut at the first zero within length characters. With a length of 5 and a buffer
  // holding "ab\0cd", the result is "ab".
  wide.resize(wcsnlen(wide.c_str(), wide.size()));
  return WideToUtf8(wide);
}

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
  // Options are taken on request handles only. Lookup has already set the last error when this
  // returns FALSE.
  std::shared_ptr<HttpRequest> request = Lookup<HttpRequest>(handle);
  if (!request) return FALSE;
  switch (option) {
    case WINHTTP_OPTION_PROXY:
      // The whole WINHTTP_PROXY_INFO is read from the buffer, so a null buffer or one shorter than
      // the struct fails before any read.
      if (!buffer || bufferLength < sizeof(WINHTTP_PROXY_INFO)) return Result(ERROR_INSUFFICIENT_BUFFER);
      return Result(request->SetProxy(*static_cast<const WINHTTP_PROXY_INFO*>(buffer)));
    case WINHTTP_OPTION_PROXY_USERNAME:
      // A null buffer with a length of 0 passes and gives an empty text. A null buffer with a
      // nonzero length is refused.
      if (!buffer && bufferLength) return Result(ERROR_INVALID_PARAMETER);
      return Result(request->SetProxyUser(OptionText(buffer, bufferLength)));
    case WINHTTP_OPTION_PROXY_PASSWORD:
      if (!buffer && bufferLength) return Result(ERROR_INVALID_PARAMETER);
      return Result(request->SetProxyPassword(OptionText(buffer, bufferLength)));
    default:
      PlatformLog("winhttp: option %u is not supported", option);
      return Result(ERROR_WINHTTP_INVALID_OPTION);
  }
}

WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
                                                 DWORD notificationFlags, DWORD_PTR) {
  std::shared_ptr<HttpRequest> request = Lookup<HttpRequest>(handle);
  if (!request) return WINHTTP_INVALID_STATUS_CALLBACK;
  // On success the last error is cleared, and whatever SetCallback returns is passed back. A bad
  // handle returns WINHTTP_INVALID_STATUS_CALLBACK instead.
  SetLastError(ERROR_SUCCESS);
  return request->SetCallback(callback, notificationFlags);
}

BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
  std::shared_ptr<HttpRequest> owner = Lookup<HttpRequest>(request);
  if (!owner) return FALSE;
  if (!headers) return Result(ERROR_INVALID_PARAMETER);
  // A length of (DWORD)-1 means the headers run to their terminating zero. Any other length counts
  // characters, and text past that count is ignored.
  const std::wstring text = headersLength == static_cast<DWORD>(-1) ? std::wstring(headers)
                                                                   : std::wstring(headers, headersLength);
  return Result(owner->AddHeaders(WideToUtf8(text), modifiers));
}

// Test hook: CORVANE_WINHTTP_FAIL_SEND=<error> makes every request start fail
// with that error before the request takes its context, as a start that
// fails early does. Read once.
static DWORD SendFailureForTests() {
  static const DWORD error = [] {
    const char* text = std::getenv("CORVANE_WINHTTP_FAIL_SEND");
    if (!text || !*text) return DWORD{0};
    const unsigned long value = std::strtoul(text, nullptr, 10);
    PlatformLog("winhttp: test hook: every request start fails with %lu", value);
    return static_cast<DWORD>(value);
  }();
  return error;
}

BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context) {
  std::shared_ptr<HttpRequest> owner = Lookup<HttpRequest>(request);
  if (!owner) return FALSE;
  // Unset, empty or non-numeric text gives 0, which turns the hook off. A nonzero error returns
  // before the arguments are checked or any header is added.
  if (const DWORD failure = SendFailureForTests()) return Result(failure);
  // Any optional pointer or nonzero optional length is refused. Only totalLength and context go on
  // to Send.
  if (optional || optionalLength) {
    PlatformLog("winhttp: a body goes out through WinHttpWriteData only");
    return Result(ERROR_INVALID_PARAMETER);
  }
  // Headers passed to the send go to AddHeaders with ADD and REPLACE. If that fails, its error is
  // returned and Send is never called.
  if (headers) {
    const DWORD added = owner->AddHeaders(WideToUtf8(headersLength == static_cast<DWORD>(-1)
                                                         ? std::wstring(headers)
                                                         : std::wstring(headers, headersLength)),
                                          WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    if (added != ERROR_SUCCESS) return Result(added);
  }
  return Result(owner->Send(totalLength, context));
}

BOOL WinHttpWriteData(HINTERNET request, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
  std::shared_ptr<HttpRequest> owner = Lookup<HttpRequest>(request);
  if (!owner) return FALSE;
  // Asynchronous: the count arrives with WRITE_COMPLETE.
  if (bytesWritten) *bytesWritten = 0;
  return Result(owner->Write(buffer, bytesToWrite));
}

BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID) {
  std::shared_ptr<HttpRequest> owner = Lookup<HttpRequest>(request);
  if (!owner) return FALSE;
  return Result(owner->Receive());
}

BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index) {
  std::shared_ptr<HttpRequest> owner = Lookup<HttpRequest>(request);
  if (!owner) return FALSE;
  // Only a query by info level is served. A header name or an index pointer fails with 12154.
  if (name || index) return Result(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
  return Result(owner->Query(infoLevel, buffer, bufferLength));
}

BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
  std::shared_ptr<HttpRequest> owner = Lookup<HttpRequest>(request);
  if (!owner) return FALSE;
  // As with writing, the call only starts the read. *bytesRead is zeroed here, and the count
  // arrives with READ_COMPLETE.
  if (bytesRead) *bytesRead = 0;
  return Result(owner->Read(buffer, bytesToRead));
}

BOOL WinHttpCloseHandle(HINTERNET handle) {
  // The handle leaves the table before anything else, so closing the same handle twice fails the
  // second time with ERROR_INVALID_HANDLE. After that, a request is closed, a session closes its
  // worker, and a connection is only dropped from the table.
  std::shared_ptr<InternetObject> object = UnregisterInternetObject(handle);
  if (!object) return Result(ERROR_INVALID_HANDLE);
  if (auto request = std::dynamic_pointer_cast<HttpRequest>(object)) {
    request->Close();
  } else if (auto session = std::dynamic_pointer_cast<HttpSession>(object)) {
    session->worker()->CloseSession();
  }
  return Result(ERROR_SUCCESS);
}
