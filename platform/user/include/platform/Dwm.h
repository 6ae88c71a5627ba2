// Desktop composition: whether windows can be translucent.
#pragma once

#include <platform/Win32Types.h>

typedef LONG HRESULT;
#define S_OK 0
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)

// *enabled is TRUE when a compositing manager owns the selection
// _NET_WM_CM_S<screen> of the default screen. Without an X server it is FALSE
// and the result E_FAIL.
HRESULT DwmIsCompositionEnabled(BOOL* enabled);
