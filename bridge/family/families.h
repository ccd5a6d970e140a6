// The one place that knows which family serves a profile row: it makes the
// family's implementation for OpenUsb and answers, for tools and hosts,
// what a row's family means (its link, whether its recorders speak frames,
// whether a connection touches state the whole process shares).
#pragma once

#include <memory>

#include "bridge/family/recorder_family.h"
#include "bridge/model/model_profile.h"

namespace bridge {

// The implementation that serves connections of `row`'s model.
std::unique_ptr<RecorderFamily> MakeFamily(const ModelProfile& row, FamilyContext& context);

// How `row`'s model is reached, as the model table shows it: "serial port",
// "USB: EasyUSB or CH375 library", ... ("-" when nothing says).
const char* LinkDescription(const ModelProfile& row);

// True when `row`'s recorders speak the frame protocol (its download, erase,
// settings and lists columns are the ones used).
bool SpeaksFrames(const ModelProfile& row);

// True when a connection of `row`'s model touches state the whole process
// shares (the USB binding, the PX library, the cable's port that model 2050
// looks up, the terminal drives), so that two connections must not run at
// once. A frame recorder opened on a serial port of the connection's own
// (`ownPort`) shares nothing.
bool SharesProcessState(const ModelProfile& row, bool ownPort);

}  // namespace bridge
