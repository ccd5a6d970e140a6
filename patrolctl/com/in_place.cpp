// In-place activation: the control's child window inside the container's
// window, IOleInPlaceObject and IOleInPlaceActiveObject.
#include "patrolctl/com/control.h"

namespace wardkey {

namespace {

const wchar_t kWindowClass[] = L"WardkeyControlWindow";

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        DrawControl(dc, client);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;  // the drawing covers the whole window
    return DefWindowProcW(window, message, wparam, lparam);
}

bool RegisterControlWindowClass() {
    WNDCLASSW existing;
    if (GetClassInfoW(g_module, kWindowClass, &existing)) return true;
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = ControlWindowProc;
    windowClass.hInstance = g_module;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassW(&windowClass) != 0;
}

}  // namespace

void UnregisterControlWindowClass() { UnregisterClassW(kWindowClass, g_module); }

// The in-place site's protocol: ask, announce, take the window context,
// create the window there; UI activation announces itself to the site and
// makes the control the frame's active object.
HRESULT WardkeyControl::ActivateInPlace(bool uiActivate) {
    if (clientSite_ == nullptr) return E_UNEXPECTED;
    if (inPlaceSite_ == nullptr) {
        IOleInPlaceSite* site = nullptr;
        if (FAILED(clientSite_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site)))) {
            return E_NOINTERFACE;
        }
        if (site->CanInPlaceActivate() != S_OK) {
            site->Release();
            return E_FAIL;
        }
        inPlaceSite_ = site;
        inPlaceSite_->OnInPlaceActivate();
    }
    if (window_ == nullptr) {
        const HRESULT hr = CreateControlWindow();
        if (FAILED(hr)) {
            InPlaceDeactivate();
            return hr;
        }
    }
    ShowWindow(window_, SW_SHOW);
    return uiActivate ? ActivateUi() : S_OK;
}

HRESULT WardkeyControl::CreateControlWindow() {
    HWND parent = nullptr;
    if (FAILED(inPlaceSite_->GetWindow(&parent)) || parent == nullptr) return E_FAIL;
    RECT position = {};
    RECT clip = {};
    OLEINPLACEFRAMEINFO frameInfo = {};
    frameInfo.cb = sizeof frameInfo;
    if (FAILED(inPlaceSite_->GetWindowContext(&frame_, &document_, &position, &clip, &frameInfo))) return E_FAIL;
    if (!RegisterControlWindowClass()) return HRESULT_FROM_WIN32(GetLastError());
    window_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, position.left, position.top,
                              position.right - position.left, position.bottom - position.top, parent, nullptr,
                              g_module, nullptr);
    return window_ ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT WardkeyControl::ActivateUi() {
    if (uiActive_) return S_OK;
    uiActive_ = true;
    inPlaceSite_->OnUIActivate();
    IOleInPlaceActiveObject* active = this;
    if (frame_) {
        frame_->SetActiveObject(active, nullptr);
        frame_->SetBorderSpace(nullptr);
    }
    if (document_) {
        document_->SetActiveObject(active, nullptr);
        document_->SetBorderSpace(nullptr);
    }
    SetFocus(window_);
    return S_OK;
}

HWND WardkeyControl::OwnerWindow() const {
    if (window_) return GetParent(window_);
    HWND owner = nullptr;
    IOleWindow* site = nullptr;
    if (clientSite_ && SUCCEEDED(clientSite_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&site)))) {
        site->GetWindow(&owner);
        site->Release();
    }
    return owner;
}

HRESULT WardkeyControl::GetWindow(HWND* window) {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

HRESULT WardkeyControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT WardkeyControl::InPlaceDeactivate() {
    if (inPlaceSite_ == nullptr) return S_OK;
    UIDeactivate();
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    if (frame_) frame_->Release();
    if (document_) document_->Release();
    frame_ = nullptr;
    document_ = nullptr;
    IOleInPlaceSite* site = inPlaceSite_;
    inPlaceSite_ = nullptr;
    site->OnInPlaceDeactivate();
    site->Release();
    return S_OK;
}

HRESULT WardkeyControl::UIDeactivate() {
    if (!uiActive_) return S_OK;
    uiActive_ = false;
    if (frame_) frame_->SetActiveObject(nullptr, nullptr);
    if (document_) document_->SetActiveObject(nullptr, nullptr);
    if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
    return S_OK;
}

HRESULT WardkeyControl::SetObjectRects(LPCRECT position, LPCRECT) {
    if (position == nullptr) return E_POINTER;
    if (window_) {
        MoveWindow(window_, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    }
    return S_OK;
}

HRESULT WardkeyControl::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

HRESULT WardkeyControl::TranslateAccelerator(LPMSG) { return S_FALSE; }

HRESULT WardkeyControl::OnFrameWindowActivate(BOOL) { return S_OK; }

HRESULT WardkeyControl::OnDocWindowActivate(BOOL) { return S_OK; }

HRESULT WardkeyControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

HRESULT WardkeyControl::EnableModeless(BOOL) { return S_OK; }

}  // namespace wardkey
