// The download progress window: a small modeless dialog (template 201) with
// one progress bar (control 201), shown while GetRecordsEx(non-zero) runs.
#pragma once

#include <windows.h>

#include "bridge/progress.h"

namespace bridge_com {

class ProcressForm : public bridge::ProgressDisplay {
public:
    explicit ProcressForm(HINSTANCE module) : module_(module) {}
    ~ProcressForm() override { Close(); }

    bool Show() override;
    void SetRange(int low, int high) override;
    void SetPosition(int position) override;
    void Close() override;

    HWND Bar() const { return bar_; }

private:
    HINSTANCE module_;
    HWND dialog_ = nullptr;
    HWND bar_ = nullptr;
};

}  // namespace bridge_com
