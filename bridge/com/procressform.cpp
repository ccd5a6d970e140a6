#include "bridge/com/procressform.h"

#include <commctrl.h>

#include "bridge/com/resource.h"

namespace bridge_com {

namespace {
// The window only paints itself and its bar; it handles no message.
INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

bool ProcressForm::Show() {
    Close();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    dialog_ = CreateDialogParamA(module_, MAKEINTRESOURCEA(IDD_PROCRESSFORM), nullptr, DialogProc, 0);
    if (dialog_ == nullptr) return false;
    ShowWindow(dialog_, SW_SHOWNORMAL);
    bar_ = GetDlgItem(dialog_, IDC_PROGRESS1);
    return true;
}

void ProcressForm::SetRange(int low, int high) {
    if (bar_) SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void ProcressForm::SetPosition(int position) {
    if (bar_) SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void ProcressForm::Close() {
    if (dialog_) DestroyWindow(dialog_);
    dialog_ = nullptr;
    bar_ = nullptr;
}

}  // namespace bridge_com
