// The process-wide binding to the two USB driver libraries (contract in
// usb_libraries.h). At most one of them is loaded at a time; each entry
// point is resolved by name on first use and cached until the library is
// unloaded. Every bridge object of a process shares the one binding, as they
// share the one USB recorder; there is no lock (one caller at a time).
//
// The wrappers load nothing: when no library is loaded or the name does not
// resolve, they do nothing and report nothing moved (0; a CH375 length cell
// is set to 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/transport/usb_libraries.h"
#include "platform/dynamic_library.h"

namespace bridge {

// Told about every call into the libraries, for traces. Bytes are given for
// writes and for non-empty reads.
class UsbCallObserver {
public:
    virtual ~UsbCallObserver() = default;
    // e.g. "load CH375DLL.DLL", "CH375OpenDevice(0) = 1", "unload CH375DLL.DLL"
    virtual void Note(const std::string& text) = 0;
    // e.g. call "CH375WriteData(0)", outgoing true, the frame written.
    virtual void Data(const std::string& call, bool outgoing, const uint8_t* bytes, int count) = 0;
};

class UsbBinding {
public:
    // Without a loader nothing can ever be loaded (a machine without the
    // libraries).
    explicit UsbBinding(platform::LibraryLoader* loader) : loader_(loader) {}
    UsbBinding(const UsbBinding&) = delete;
    UsbBinding& operator=(const UsbBinding&) = delete;

    // Loads "EasyUSB.DLL" unless a library is loaded already; true when a
    // library is loaded afterwards.
    bool LoadEasyUsb();
    // Loads "CH375DLL.DLL" unless a library is loaded already, then
    // CH375OpenDevice(0); its result, or 0 when loading or resolving failed.
    intptr_t OpenCh375Device();
    // CH375CloseDevice(0) when it resolves, then unloads the library.
    void CloseCh375Device();
    void UnloadEasyUsb();
    void UnloadAny();

    // EasyUSB: byte counts, 0 = nothing moved.
    int WriteData(int pipe, const uint8_t* data, int length, int timeoutMs);
    int ReadData(int pipe, uint8_t* buffer, int capacity, int timeoutMs);
    // CH375: `length` carries the count in and out.
    void Ch375WriteData(uint32_t index, const uint8_t* data, uint32_t* length);
    void Ch375ReadData(uint32_t index, uint8_t* buffer, uint32_t* length);
    void Ch375SetTimeout(uint32_t index, uint32_t writeMs, uint32_t readMs);

    bool Loaded() const { return library_ != nullptr; }
    // The file name of the loaded library, empty when none is.
    const std::string& LoadedName() const { return loadedName_; }
    void SetObserver(UsbCallObserver* observer) { observer_ = observer; }

private:
    bool Load(const char* fileName);
    void Unload();
    // The entry point `name`, resolved on first use; nullptr when no library
    // is loaded or the name does not resolve.
    template <typename Fn>
    Fn Resolve(Fn& cache, const char* name);
    void Note(const std::string& text);

    platform::LibraryLoader* loader_;
    UsbCallObserver* observer_ = nullptr;
    std::unique_ptr<platform::DynamicLibrary> library_;
    std::string loadedName_;

    // Entry points, forgotten whenever the library is unloaded.
    struct EntryPoints {
        EasyUsbWriteDataFn writeData = nullptr;
        EasyUsbReadDataFn readData = nullptr;
        Ch375OpenDeviceFn openDevice = nullptr;
        Ch375CloseDeviceFn closeDevice = nullptr;
        Ch375WriteDataFn ch375WriteData = nullptr;
        Ch375ReadDataFn ch375ReadData = nullptr;
        Ch375SetTimeoutFn setTimeout = nullptr;
    } entries_;
};

}  // namespace bridge
