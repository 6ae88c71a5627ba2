/*
 * Runs a message loop on its own thread. OnThreadStart creates the queue and publishes the thread
 * id, and Run drives the loop between InitMsgLoop and UninitMsgLoop. Other threads post through
 * PostUsrMsg or PostWindowsMessage, which post only while the id is non-zero under m_postLock.
 */
#include "MsgThread.h"

#include <platform/Kernel.h>

#include "Msg.h"
#include "SyncSectionLock.h"
#include "Trace.h"

void CMsgThread::OnThreadStart() {
  CThread::OnThreadStart();
  // The queue exists before the id is published, so no post can miss it.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  CSyncSectionLock lock(&m_postLock);
  m_dwThreadId = GetCurrentThreadId();
}

// The id is cleared under the lock before the queue is drained, so a post racing the shutdown
// either lands before the drain or fails and deletes its own message.
int CMsgThread::Run(void*) {
  InitMsgLoop();
  const int code = MsgLoop();
  UninitMsgLoop();
  {
    CSyncSectionLock lock(&m_postLock);
    m_dwThreadId = 0;
  }
  DeleteUnhandledMessages();
  return code;
}

int CMsgThread::MsgLoop() {
  MSG msg = {};
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      TraceErr("GetMessage failed! (err:%u)", GetLastError());
      return -1;
    }
    if (msg.message == WM_TIMER) {
      OnTimeout(static_cast<int>(msg.wParam), msg.lParam);
    } else if (msg.message == WM_USER) {
      // usrMsg deletes the message once DealUsrMsg returns, so a handler must not keep the
      // pointer.
      const std::unique_ptr<CMsg> usrMsg(reinterpret_cast<CMsg*>(msg.lParam));
      DealUsrMsg(usrMsg.get());
    }
  }
  // Reached through WM_QUIT, whose wParam holds the code StopThread posted.
  return static_cast<int>(msg.wParam);
}

// Posts that arrived after WM_QUIT were accepted, so they are ours to delete.
void CMsgThread::DeleteUnhandledMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_USER) std::unique_ptr<CMsg>(reinterpret_cast<CMsg*>(msg.lParam)).reset();
  }
}

void CMsgThread::StopThread(int code) { PostWindowsMessage(WM_QUIT, static_cast<WPARAM>(code), 0); }

bool CMsgThread::PostUsrMsg(std::unique_ptr<CMsg> msg) {
  // The type is read before the lock, only for the logs; a null message posts with type 0. On
  // failure msg still owns the object and deletes it on return.
  const int type = msg ? msg->GetType() : 0;
  CSyncSectionLock lock(&m_postLock);
  if (m_dwThreadId == 0) {
    TraceErr("PostUsrMsg to nullThread, msg:%d, failed!", type);
    return false;
  }
  if (!PostThreadMessageW(m_dwThreadId, WM_USER, 0, reinterpret_cast<LPARAM>(msg.get()))) {
    TraceErr("PostUsrMsg to threadid:%d, msg:%d, failed!", static_cast<int>(m_dwThreadId), type);
    return false;
  }
  // The queue holds it now.
  (void)msg.release();
  return true;
}

bool CMsgThread::PostWindowsMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CSyncSectionLock lock(&m_postLock);
  if (m_dwThreadId == 0) {
    TraceErr("PostWindowsMessage to nullThread, msg:%d, failed!", static_cast<int>(message));
    return false;
  }
  if (!PostThreadMessageW(m_dwThreadId, message, wParam, lParam)) {
    TraceErr("PostWindowsMessage to threadid:%d, msg:%d failed!", static_cast<int>(m_dwThreadId),
             static_cast<int>(message));
    return false;
  }
  return true;
}

int CMsgThread::StartTimer(int id, UINT intervalMs, TIMERPROC proc) {
  return static_cast<int>(SetTimer(nullptr, static_cast<UINT_PTR>(id), intervalMs, proc));
}

void CMsgThread::StopTimer(int id) { KillTimer(nullptr, static_cast<UINT_PTR>(id)); }
