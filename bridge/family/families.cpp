/*
 * Maps a profile row's family to one row of a fixed table, which holds the factory that builds
 * that family's implementation, an optional link text and a frame flag. MakeFamily,
 * LinkDescription and SpeaksFrames all find that row through RowOf. SharesProcessState combines
 * the frame flag with the row's opening.
 */
#include "bridge/family/families.h"

#include "bridge/convert_name.h"
#include "bridge/family/frames/frame_recorders.h"
#include "bridge/family/model2050/model2050_recorder.h"
#include "bridge/family/px/px_recorder.h"
#include "bridge/family/terminals/terminal_families.h"

namespace bridge {

namespace {

struct FamilyRow {
    Family family;
    std::unique_ptr<RecorderFamily> (*make)(FamilyContext& context);
    const char* link;  // nullptr: the opening column says
    bool frames;
};

template <typename Implementation>
std::unique_ptr<RecorderFamily> Make(FamilyContext& context) {
    return std::make_unique<Implementation>(context);
}

// One row per family of the profile's family column.
constexpr FamilyRow kFamilies[] = {
    {Family::Frames, Make<FrameRecorders>, nullptr, true},
    {Family::Model2050, Make<Model2050Recorder>, "its own byte protocol, a port per operation", false},
    {Family::PxDevice, Make<PxRecorder>, "the PX device library", false},
    {Family::BeatlogSource, Make<BeatlogTerminal>, "Beatlog database on a removable drive", false},
    {Family::BeatdeskSource, Make<BeatdeskTerminal>, "Beatdesk database on a removable drive", false},
};

const FamilyRow& RowOf(const ModelProfile& row) {
    for (const FamilyRow& family : kFamilies) {
        if (family.family == row.family) return family;
    }
    // A family missing from the table falls back to the first row, Frames, so MakeFamily builds
    // FrameRecorders for it.
    return kFamilies[0];
}

bool OpensSerialPort(const ModelProfile& row) {
    return row.opening == Opening::SerialDevice || row.opening == Opening::SerialAs2001Or2002;
}

}  // namespace

std::unique_ptr<RecorderFamily> MakeFamily(const ModelProfile& row, FamilyContext& context) {
    return RowOf(row).make(context);
}

const char* LinkDescription(const ModelProfile& row) {
    // Only the Frames row has no link text, so its description comes from the switch on the
    // opening.
    if (const char* link = RowOf(row).link) return link;
    switch (row.opening) {
        case Opening::SerialDevice: return "serial port";
        case Opening::UsbDevice: return "USB: EasyUSB or CH375 library";
        case Opening::SerialAs2001Or2002: return "serial port, answering as 2001 or woken as 2002";
        default: return "-";
    }
}

bool SpeaksFrames(const ModelProfile& row) { return RowOf(row).frames; }

bool SharesProcessState(const ModelProfile& row, bool ownPort) {
    // For example, a Frames row opened as SerialDevice with ownPort true gives false. The same row
    // on USB, or any other family, gives true.
    return !(ownPort && SpeaksFrames(row) && OpensSerialPort(row));
}

std::string FamilyContext::NameForRecorder(const std::string& name) const {
    // Names are converted only in mode 2 with code pages present. Otherwise the name is returned
    // unchanged.
    if (nameConversionMode != 2 || codePages == nullptr) return name;
    return ConvertName(name, *codePages);
}

}  // namespace bridge
