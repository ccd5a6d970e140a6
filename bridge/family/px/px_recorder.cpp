// Model 6001: the operations the PX device object serves.
#include "bridge/family/px/px_recorder.h"
#include "bridge/result_codes.h"

namespace bridge {

long PxRecorder::Open() {
    device_.reset();  // an object left by an unclosed connection ends first
    device_ = std::make_unique<PxDevice>(context_.pacer, context_.files);
    return device_->PxOpen();  // the object stays, whatever the open answers
}

long PxRecorder::Close() {
    device_.reset();
    return kResultDone;
}

std::string PxRecorder::GetRecords() {
    std::string text;
    if (device_) device_->PxReadRecords(&text);
    return text;  // no object: nothing to report
}

long PxRecorder::ErasureRecords() { return device_ ? device_->PxClearRecords() : 0; }

std::string PxRecorder::GetTermno() {
    std::string text;
    if (device_) device_->PxGetTermNo(&text);
    return text;
}

long PxRecorder::SetTermno(const std::string& termno) { return device_ ? device_->PxSetTermNo(termno) : 0; }

long PxRecorder::SetDateTime(long y, long m, long d, long h, long mi, long s) {
    return device_ ? device_->PxSetDateTime(y, m, d, h, mi, s) : 0;
}

}  // namespace bridge
