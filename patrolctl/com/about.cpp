// The about box (dialog resource 1), shown modally by AboutBox.
#include "patrolctl/com/control.h"
#include "patrolctl/com/resource.h"

namespace wardkey {

namespace {

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void ShowAboutBox(HWND owner) {
    DialogBoxParamW(g_module, MAKEINTRESOURCEW(IDD_ABOUTBOX_WARDKEY), owner, AboutProc, 0);
}

}  // namespace wardkey
