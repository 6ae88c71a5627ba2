// A WinHTTP request on libcurl: the calls of any thread check and record what
// they can at once and hand the rest to the session's worker, which alone
// touches the easy handle. The calls of any thread are in HttpRequest.cpp, the
// worker's side with libcurl's callbacks in HttpRequestWorkerSide.cpp, the easy
// handle's options in HttpRequestOptions.cpp.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

#include <platform/ThreadAnnotations.h>

#include "CurlOwners.h"
#include "HttpSession.h"
#include "ResponseHead.h"

class HttpWorker;

class HttpRequest : public InternetObject, public std::enable_shared_from_this<HttpRequest> {
 public:
  using Clock = std::chrono::steady_clock;

  HttpRequest(std::shared_ptr<HttpConnection> connection, std::string verb, std::string path);
  ~HttpRequest() override;

  // Any thread. Each returns ERROR_SUCCESS or the error the call sets.
  void SetHandle(HINTERNET handle);
  void SetTimeouts(const HttpTimeouts& timeouts);
  DWORD SetProxy(const WINHTTP_PROXY_INFO& info);
  DWORD SetProxyUser(std::string user);
  DWORD SetProxyPassword(std::string password);
  WINHTTP_STATUS_CALLBACK SetCallback(WINHTTP_STATUS_CALLBACK callback, DWORD flags);
  DWORD AddHeaders(const std::string& text, DWORD modifiers);
  DWORD Send(DWORD totalLength, DWORD_PTR context);
  DWORD Write(const void* buffer, DWORD length);
  DWORD Receive();
  DWORD Read(void* buffer, DWORD length);
  DWORD Query(DWORD infoLevel, void* buffer, DWORD* bufferLength);
  void Close();

  // What a notification goes to; false once HANDLE_CLOSING went out. On true
  // the delivery is under way until DeliveryDone. HANDLE_CLOSING waits for
  // every delivery under way on another thread: it is the last notification,
  // and no callback of the request runs beside it.
  struct Listener {
    WINHTTP_STATUS_CALLBACK callback = nullptr;
    DWORD flags = 0;
    DWORD_PTR context = 0;
    HINTERNET handle = nullptr;
  };
  bool ListenerFor(DWORD status, Listener* listener);
  void DeliveryDone();

  // Worker thread only.
  void OnDone(CURLcode result);
  // Fails a network wait that made no progress for its time-out; gives the
  // milliseconds until the next check is due.
  int CheckTimer(Clock::time_point now);
  // The worker is ending: leave the multi handle.
  void Abandon();

 private:
  enum class Pending { None, Send, Write, Receive, Read };

  // Bytes buffered per request before the worker pauses its transfer. A few
  // reads' worth keeps a streaming answer flowing between reads; 256 KiB was
  // measured to add 2 MiB to the updater's peak with four servers, for no
  // gain in time or CPU.
  static constexpr size_t kBodyBufferLimit = 64 * 1024;
  // Before the first read, a successful answer's body is buffered this far: a
  // block fits whole, while a large body nobody reads yet waits in libcurl.
  static constexpr size_t kEarlyBodyLimit = 32 * 1024;
  // How long a body-less request's SENDREQUEST_COMPLETE waits for its answer.
  static constexpr int kSendHoldMs = 20;

  static std::string HeaderName(const std::string& line);
  static bool HasHeader(const std::vector<std::string>& headers, const char* name);

  HttpWorker& worker() const;
  bool Post(void (HttpRequest::*call)(), bool wake = true);
  // Worker side of the calls.
  void DoStart();
  void DoWrite();
  void DoReceive();
  void DoRead();
  void DoResume();
  void DoClose();
  // Takes up to length buffered body bytes; lock_ held. Sets *resume when the
  // worker paused the body for a full buffer that now has room again.
  size_t TakeBody(void* buffer, DWORD length, bool* resume) REQUIRES(lock_);
  bool MayCompleteInline() const;
  void CompleteInline(DWORD status, void* buffer, DWORD number);
  bool Configure();
  void Note(DWORD status);
  void NoteError(DWORD api, DWORD error);
  void Fail(DWORD error);
  void ReportError(Pending pending);
  void HeadOut();
  void ReleaseSend();
  void HeadFinal();
  void Pause(int bits, bool paused);
  void LeaveMulti();
  static DWORD ApiOf(Pending pending);

  static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnUpload(char* data, size_t size, size_t count, void* self);
  static int OnDebug(CURL* easy, curl_infotype type, char* data, size_t size, void* self);

  const std::shared_ptr<HttpConnection> connection_;
  const std::string verb_;
  const std::string path_;

  // Guarded by lock_: set by the calls, read by the worker.
  mutable Mutex lock_;
  HINTERNET handle_ GUARDED_BY(lock_) = nullptr;
  HttpTimeouts timeouts_ GUARDED_BY(lock_);
  std::vector<std::string> headers_ GUARDED_BY(lock_);  // "Name: value"
  bool namedProxy_ GUARDED_BY(lock_) = false;
  std::string proxy_ GUARDED_BY(lock_);  // host:port
  std::string proxyUser_ GUARDED_BY(lock_);
  std::string proxyPassword_ GUARDED_BY(lock_);
  WINHTTP_STATUS_CALLBACK callback_ GUARDED_BY(lock_) = nullptr;
  DWORD callbackFlags_ GUARDED_BY(lock_) = 0;
  DWORD_PTR context_ GUARDED_BY(lock_) = 0;
  DWORD totalLength_ GUARDED_BY(lock_) = 0;
  bool sent_ GUARDED_BY(lock_) = false;
  bool receiveCalled_ GUARDED_BY(lock_) = false;
  bool dead_ GUARDED_BY(lock_) = false;  // an error was reported: every later call fails
  bool closed_ GUARDED_BY(lock_) = false;
  bool closingDelivered_ GUARDED_BY(lock_) = false;
  int deliveries_ GUARDED_BY(lock_) = 0;  // notifications being delivered
  std::condition_variable_any deliveriesDone_;
  bool headPublished_ GUARDED_BY(lock_) = false;
  ResponseHead publishedHead_ GUARDED_BY(lock_);
  const void* writeBuffer_ GUARDED_BY(lock_) = nullptr;
  DWORD writeLength_ GUARDED_BY(lock_) = 0;
  void* readBuffer_ GUARDED_BY(lock_) = nullptr;
  DWORD readLength_ GUARDED_BY(lock_) = 0;
  // Body bytes libcurl delivered before anybody read them: a read that finds
  // some completes at once on its caller's thread, without a round trip to
  // the worker. Bounded: past the limit the worker pauses the transfer.
  std::string body_ GUARDED_BY(lock_);
  size_t bodyOffset_ GUARDED_BY(lock_) = 0;
  bool bodyEnded_ GUARDED_BY(lock_) = false;  // the body arrived whole; what is buffered is the rest
  bool bodyPaused_ GUARDED_BY(lock_) = false;
  // Before the first read only a successful answer's first bytes are
  // buffered: a request closed before it reads a refused head leaves its
  // transfer unfinished, which drops the socket.
  bool readStarted_ GUARDED_BY(lock_) = false;
  // The caller took the body's end inline: nothing is pending on the worker,
  // so HANDLE_CLOSING may go out from Close at once.
  bool endTaken_ GUARDED_BY(lock_) = false;

  // Worker thread only.
  CurlSlistPtr headerList_;  // before easy_: it dies after the handle that points to it
  CurlPtr easy_;
  bool inMulti_ = false;
  int pausedBits_ = 0;
  Pending pending_ = Pending::None;
  bool headOut_ = false;
  // SENDREQUEST_COMPLETE of a request without a body, held until its answer
  // begins (or for a few milliseconds): the caller's receive and first read
  // then find the head and the bytes in, and complete on its own thread.
  bool sendHeld_ = false;
  Clock::time_point sendHeldAt_;
  bool headFinal_ = false;
  bool bodyDone_ = false;
  DWORD error_ = 0;
  bool errorReported_ = false;
  Clock::time_point lastProgress_;
  std::string url_;
  ResponseHead head_;
  int redirects_ = 0;
  int proxyChallenges_ = 0;
  const unsigned char* upload_ = nullptr;
  DWORD uploadLeft_ = 0;
  DWORD uploadLength_ = 0;
  unsigned char* download_ = nullptr;
  DWORD downloadRoom_ = 0;
};
