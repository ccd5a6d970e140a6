#include "bridge/family/px/px_device.h"

#include <algorithm>
#include <cstring>

namespace bridge {

namespace {

constexpr size_t kTermNoText = 30;
constexpr size_t kSignalText = kPacerSignalIdSize - 1;
constexpr const char kTenBlanks[] = "          ";

// The next blank-delimited word from `at`, at most `limit` characters (the
// rest of a longer word is left for the next read, as a scanner leaves it).
bool Word(const std::string& line, size_t& at, size_t limit, std::string* word) {
    at = line.find_first_not_of(" \t\r\n\v\f", at);
    if (at == std::string::npos) return false;
    const size_t end = std::min(line.find_first_of(" \t\r\n\v\f", at), line.size());
    const size_t n = std::min(end - at, limit);
    *word = line.substr(at, n);
    at += n;
    return true;
}

}  // namespace

platform::DynamicLibrary* PacerLibrary::Get() {
    if (!library_ && loader_ != nullptr) library_ = loader_->Load(kPacerLibrary);
    return library_.get();
}

PxDevice::PxDevice(PacerLibrary* library, platform::Files* files)
    : library_(library != nullptr ? library->Get() : nullptr), files_(files) {}

template <typename Fn>
Fn PxDevice::Resolve(Fn& cache, const char* name) {
    if (library_ == nullptr) return nullptr;
    // The library exports plain functions; their addresses come back as the loader's untyped symbol.
    if (cache == nullptr) cache = reinterpret_cast<Fn>(library_->Symbol(name));
    return cache;
}

PxDevice::~PxDevice() {
    if (const PxCloseEquipmentFn close = Resolve(entries_.closeEquipment, "PX_CloseEquipment")) close();
    if (const PxClosecommFn close = Resolve(entries_.closecomm, "PX_Closecomm")) close(1);
}

int PxDevice::PxOpen() {
    signalId_.clear();
    const PxOpencommFn open = Resolve(entries_.opencomm, "PX_Opencomm");
    if (open == nullptr || open(0) == 0) return 0;
    const PxSearchsignalAutoFn search = Resolve(entries_.searchSignal, "PX_SearchsignalAuto");
    if (search == nullptr) return 0;
    char* text = nullptr;
    const PxBool found = search(&text);
    if (text != nullptr) signalId_.assign(text, strnlen(text, kSignalText));
    return found;
}

int PxDevice::PxGetTermNo(std::string* text) {
    const PxGetTermNoFn get = Resolve(entries_.getTermNo, "PX_GetTermNo");
    const char* number = get != nullptr ? get() : nullptr;
    if (number == nullptr || number[0] == '\0') {
        text->clear();
        return -1111;
    }
    text->assign(number, strnlen(number, kTermNoText));
    return 1111;
}

int PxDevice::PxSetTermNo(const std::string& text) {
    const PxSetTermNoFn set = Resolve(entries_.setTermNo, "PX_SetTermNo");
    return set != nullptr ? set(text.c_str()) : 0;
}

int PxDevice::PxSetDateTime(long year, long month, long day, long hour, long minute, long second) {
    const PxSetDatetimeWebFn set = Resolve(entries_.setDateTime, "PX_SetDatetimeWeb");
    return set != nullptr ? set(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day),
                                static_cast<int32_t>(hour), static_cast<int32_t>(minute), static_cast<int32_t>(second))
                          : 0;
}

int PxDevice::PxClearRecords() {
    const PxClearRecordsFn clear = Resolve(entries_.clearRecords, "PX_ClearRecords");
    return clear != nullptr ? clear() : 0;
}

int PxDevice::PxReadRecords(std::string* text) {
    const PxGetRecordsFn get = Resolve(entries_.getRecords, "PX_GetRecords");
    if (get == nullptr) return 0;
    char buffer[kPacerRecordBufferSize] = {};
    int32_t count = 0;
    get(&count, buffer);
    if (count <= 0) return count;
    const auto log = files_ != nullptr ? files_->ReadBesideProgram(kPacerWatchLog) : std::nullopt;
    if (log) *text += WatchLogLines(*log);
    return count;
}

std::string WatchLogLines(const std::string& log) {
    std::string lines;
    size_t start = 0;
    while (start < log.size()) {
        // A line as a 64-byte line buffer reads it: up to its line feed, 63 characters at most.
        const size_t lf = log.find('\n', start);
        const size_t lineEnd = lf == std::string::npos ? log.size() : lf + 1;
        const size_t end = std::min(lineEnd, start + kPacerWatchLineMax);
        const std::string line = log.substr(start, end - start);
        start = end;
        if (line.find(kTenBlanks) == std::string::npos) continue;
        size_t at = 0;
        std::string a;
        std::string b;
        if (!Word(line, at, 24, &a) || !Word(line, at, 8, &b)) continue;
        lines += b + "," + a.substr(0, 10) + "\r\n";
    }
    return lines;
}

}  // namespace bridge
