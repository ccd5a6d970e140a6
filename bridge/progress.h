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

}  // namespace bridge
