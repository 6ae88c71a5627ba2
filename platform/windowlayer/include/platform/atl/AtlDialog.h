// A dialog class over a template of the program's resources: T names its
// template with an IDD member, and handles its messages in a message map.
#pragma once

#include <platform/Dialogs.h>
#include <platform/Resources.h>
#include <platform/atl/AtlWindowImpl.h>

namespace atl {

template <typename T, typename TBase = CWindow>
class CDialogImpl : public CWindowImplRoot<TBase> {
 public:
  using CWindowImplRoot<TBase>::m_hWnd;

  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM init = 0) {
    // Creating() is per thread, so the pointer set here is picked up by StartDialogProc on this
    // same thread while the dialog is being created.
    Creating() = this;
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(T::IDD), parent, StartDialogProc, init);
  }
  HWND Create(HWND parent, LPARAM init = 0) {
    Creating() = this;
    return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(T::IDD), parent, StartDialogProc, init);
  }
  BOOL EndDialog(int result) { return ::EndDialog(m_hWnd, result); }

 private:
  // The dialog procedure meets its object at the first message, before WM_INITDIALOG.
  static CDialogImpl*& Creating() {
    thread_local CDialogImpl* creating = nullptr;
    return creating;
  }

  // Handles only the first message: it binds the handle to the object, registers it for Lookup and
  // swaps DWLP_DLGPROC to DialogProc.
  static INT_PTR StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialogImpl* self = Creating();
    Creating() = nullptr;
    // With no object pending, this procedure stays in place and every message returns FALSE,
    // leaving it to the default dialog handling.
    if (self == nullptr) return FALSE;
    self->m_hWnd = dialog;
    self->Remember();
    ::SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(DialogProc));
    return DialogProc(dialog, message, wParam, lParam);
  }

  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImpl*>(CWindowImplRoot<TBase>::Lookup(dialog));
    if (self == nullptr) return FALSE;
    LRESULT result = 0;
    // Saving and restoring m_current means a message nested inside another's handling leaves
    // DefWindowProc() pointing at the outer one afterwards.
    const MSG previous = self->m_current;
    self->m_current = MSG{dialog, message, wParam, lParam, 0, POINT{0, 0}};
    const BOOL handled = self->ProcessWindowMessage(dialog, message, wParam, lParam, result, 0);
    self->m_current = previous;
    if (message == WM_NCDESTROY) {
      self->Forget();
      self->m_hWnd = nullptr;
      self->OnFinalMessage(dialog);
      return FALSE;
    }
    if (!handled) return FALSE;
    // These messages return their result straight from the dialog procedure; every other handled
    // message puts it in DWLP_MSGRESULT and returns TRUE.
    switch (message) {
      case WM_INITDIALOG:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSTATIC:
        return result;
      default:
        ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    }
  }
};

}  // namespace atl
