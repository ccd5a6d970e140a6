// Opening and closing a frame recorder, as the profile row's opening and
// closing columns say.
#include "bridge/family/frames/frame_recorders.h"
#include "bridge/result_codes.h"

namespace bridge {

long FrameRecorders::Open() {
    RecorderLink& link = context_.link;
    switch (Profile().opening) {
        case Opening::SerialDevice:
            return link.OpenSerialDevice(Profile().wakeUp);
        case Opening::UsbDevice:
            return link.OpenUsbDevice();
        case Opening::Nothing:
            return kResultDone;
        case Opening::ModelObject:
            return kResultNoModelObject;  // a frame recorder has no model object
        case Opening::SerialAs2001Or2002: {
            // Greeted without a wake-up first; a silent recorder is taken for
            // the other model, woken and greeted again.
            const bool answered = link.OpenSerialDevice(Profile().wakeUp) > 0;
            ConnectionState& state = State();
            state.currentModel = answered ? kDualOpening.answered : kDualOpening.woken;
            state.profile = &ProfileFor(state.currentModel, state.openedModel);
            return answered ? kResultOpenedAs2001 : link.OpenSerialDevice(Profile().wakeUp);
        }
    }
    return kResultNoModelObject;
}

long FrameRecorders::Close() {
    switch (Profile().closing) {
        case Closing::SerialDevice:
            context_.link.CloseSerialDevice();
            return kResultDone;
        case Closing::UsbDevice:
            return context_.link.CloseUsbDevice();
        case Closing::Nothing:
        case Closing::ModelObject:
            break;
    }
    return kResultDone;
}

}  // namespace bridge
