// Desktop composition: whether windows can be translucent.
#pragma once

#include <platform/User.h>
#include <platform/Win32Types.h>

typedef LONG HRESULT;
#define S_OK 0
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)

// *enabled is TRUE when a compositing manager owns the selection
// _NET_WM_CM_S<screen> of the default screen. Without an X server it is FALSE
// and the result E_FAIL.
HRESULT DwmIsCompositionEnabled(BOOL* enabled);

#define WM_DWMCOMPOSITIONCHANGED 0x031Eu

// X11 tells a window nothing when a compositing manager starts or stops: a
// window that wants WM_DWMCOMPOSITIONCHANGED then asks for it here. The
// message goes to the sink on the thread that opened the watch, from its
// event loop, as the MSG its nativeEvent sees with the event type
// "windows_generic_MSG"; ask DwmIsCompositionEnabled for the new state.
// Null with the last error set without an X server. CloseCompositionWatch
// must run on the opening thread.
class CompositionWatch;
CompositionWatch* OpenCompositionWatch(HWND window, WINDOWMESSAGESINK sink, void* context);
void CloseCompositionWatch(CompositionWatch* watch);
