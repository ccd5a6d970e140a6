// How a download shows its progress: the Windows build shows a small window
// with a progress bar, the command-line tool draws a bar on the terminal.
#pragma once

namespace bridge {

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Creates and shows the display; false when it cannot be created.
    virtual bool Show() = 0;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPosition(int position) = 0;
    // Removes the display again.
    virtual void Close() = 0;
};

// The progress of one bridge object's downloads: the window, shown only
// inside GetRecordsEx(non-zero), and the monitor, told about every download
// whatever the progress flag says. Either display may be absent.
class DownloadProgress {
public:
    DownloadProgress(ProgressDisplay* window, ProgressDisplay* monitor) : window_(window), monitor_(monitor) {}

    // The progress flag: non-zero while GetRecordsEx shows the window.
    int Flag() const { return flag_; }
    void ClearFlag() { flag_ = 0; }
    // Sets the flag and, when it is non-zero, shows the window.
    void ShowWindow(int flag) {
        flag_ = flag;
        if (flag_ != 0 && window_ != nullptr && window_->Show()) bar_ = window_;
    }
    // Closes the window shown by ShowWindow and clears the flag.
    void CloseWindow() {
        if (flag_ != 0 && bar_ != nullptr) {
            bar_->Close();
            bar_ = nullptr;
        }
        flag_ = 0;
    }

    // A download of `blocks` blocks begins, one block is in, it ended.
    void Begin(int blocks) {
        if (monitor_ != nullptr) monitor_->Show();
        if (flag_ != 0 && bar_ != nullptr) bar_->SetRange(0, blocks);
        if (monitor_ != nullptr) monitor_->SetRange(0, blocks);
    }
    void Position(int block) {
        if (flag_ != 0 && bar_ != nullptr) bar_->SetPosition(block);
        if (monitor_ != nullptr) monitor_->SetPosition(block);
    }
    void End() {
        if (monitor_ != nullptr) monitor_->Close();
    }

private:
    ProgressDisplay* window_;
    ProgressDisplay* monitor_;
    ProgressDisplay* bar_ = nullptr;  // the shown window, or none
    int flag_ = 0;
};

}  // namespace bridge
