#include "bridge/transport/usb_binding.h"

#include <string>

namespace bridge {

namespace {

constexpr uint32_t kCh375Device = 0;

std::string Text(long long value) { return std::to_string(value); }

}  // namespace

template <typename Fn>
Fn UsbBinding::Resolve(Fn& cache, const char* name) {
    if (!library_) return nullptr;
    if (cache == nullptr) {
        // The libraries export plain functions; their addresses come back as
        // the loader's untyped symbol.
        cache = reinterpret_cast<Fn>(library_->Symbol(name));
        if (cache == nullptr) Note(std::string(name) + " does not resolve in " + loadedName_);
    }
    return cache;
}

void UsbBinding::Note(const std::string& text) {
    if (observer_ != nullptr) observer_->Note(text);
}

bool UsbBinding::Load(const char* fileName) {
    if (library_) return true;
    if (loader_ != nullptr) library_ = loader_->Load(fileName);
    if (!library_) {
        Note(std::string("load ") + fileName + " failed");
        return false;
    }
    loadedName_ = fileName;
    Note(std::string("load ") + fileName);
    return true;
}

void UsbBinding::Unload() {
    if (library_) Note("unload " + loadedName_);
    // Every cached entry point goes with the library, whichever was loaded,
    // so that none can outlive the code it points into.
    entries_ = EntryPoints{};
    library_.reset();
    loadedName_.clear();
}

bool UsbBinding::LoadEasyUsb() { return Load(kEasyUsbLibrary); }

intptr_t UsbBinding::OpenCh375Device() {
    if (!Load(kCh375Library)) return 0;
    const Ch375OpenDeviceFn open = Resolve(entries_.openDevice, "CH375OpenDevice");
    if (open == nullptr) return 0;
    const intptr_t handle = open(kCh375Device);
    Note("CH375OpenDevice(0) = " + Text(handle));
    return handle;
}

void UsbBinding::CloseCh375Device() {
    if (!library_) return;
    if (const Ch375CloseDeviceFn close = Resolve(entries_.closeDevice, "CH375CloseDevice")) {
        close(kCh375Device);
        Note("CH375CloseDevice(0)");
    }
    Unload();
}

void UsbBinding::UnloadEasyUsb() { Unload(); }

void UsbBinding::UnloadAny() { Unload(); }

int UsbBinding::WriteData(int pipe, const uint8_t* data, int length, int timeoutMs) {
    const EasyUsbWriteDataFn write = Resolve(entries_.writeData, "WriteData");
    if (write == nullptr) return 0;
    const int written = write(pipe, data, length, timeoutMs);
    if (observer_ != nullptr) {
        observer_->Data("WriteData(" + Text(pipe) + ", " + Text(timeoutMs) + ") = " + Text(written), true, data,
                        length);
    }
    return written;
}

int UsbBinding::ReadData(int pipe, uint8_t* buffer, int capacity, int timeoutMs) {
    const EasyUsbReadDataFn read = Resolve(entries_.readData, "ReadData");
    if (read == nullptr) return 0;
    int got = read(pipe, buffer, capacity, timeoutMs);
    if (got > capacity) got = capacity;  // a library that claims more than fits moved no more than that
    if (observer_ != nullptr) {
        observer_->Data("ReadData(" + Text(pipe) + ", " + Text(capacity) + ", " + Text(timeoutMs) + ")", false,
                        buffer, got > 0 ? got : 0);
    }
    return got;
}

void UsbBinding::Ch375WriteData(uint32_t index, const uint8_t* data, uint32_t* length) {
    const Ch375WriteDataFn write = Resolve(entries_.ch375WriteData, "CH375WriteData");
    const uint32_t wanted = *length;
    if (write == nullptr) {
        *length = 0;
        return;
    }
    write(index, data, length);
    if (observer_ != nullptr) {
        observer_->Data("CH375WriteData(" + Text(index) + ") = " + Text(*length), true, data,
                        static_cast<int>(wanted));
    }
}

void UsbBinding::Ch375ReadData(uint32_t index, uint8_t* buffer, uint32_t* length) {
    const Ch375ReadDataFn read = Resolve(entries_.ch375ReadData, "CH375ReadData");
    const uint32_t capacity = *length;
    if (read == nullptr) {
        *length = 0;
        return;
    }
    read(index, buffer, length);
    if (*length > capacity) *length = capacity;
    if (observer_ != nullptr) {
        observer_->Data("CH375ReadData(" + Text(index) + ", " + Text(capacity) + ")", false, buffer,
                        static_cast<int>(*length));
    }
}

void UsbBinding::Ch375SetTimeout(uint32_t index, uint32_t writeMs, uint32_t readMs) {
    const Ch375SetTimeoutFn set = Resolve(entries_.setTimeout, "CH375SetTimeout");
    if (set == nullptr) return;
    set(index, writeMs, readMs);
    Note("CH375SetTimeout(" + Text(index) + ", " + Text(writeMs) + ", " + Text(readMs) + ")");
}

}  // namespace bridge
