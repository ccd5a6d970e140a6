// Model 2050: a byte protocol of its own at 19200 baud, no frames, no
// connection kept between calls: every operation opens the recorder's port,
// talks, and closes it again.
//
// Command frame: C, FF-C, L, data (L-1 bytes), K, where L, the data and K
// add up to FF-C (mod 256). The recorder echoes every byte; replies follow
// the echo.
//   15 EA 01 E9             read terminal number -> b0 b1 b2 b3 (sum FF), "%02X%02X%02X"
//   45 BA 04 d0 d1 d2 K     set terminal number, packed BCD low pair first -> 00
//   55 AA 01 A9             erase records -> 00
//   35 CA 07 YY MM DD hh mm ss K   set date and time, packed BCD -> 00
//   25 DA 01 D9             read records -> lo hi k (sum FF), then 13-byte records
//   A5 5A L text K          set parameter text (under 30 characters)
//   B5 4A 01 49             read parameter text
// The handshake: 55, then "WZWS" from the recorder, then E5 echoed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/serial_port.h"

namespace bridge {

// The file a download writes its lines into, read back by GetRecords.
inline constexpr const char* kModel2050DownloadFile = "qx.dat";

class Model2050 {
public:
    Model2050(platform::SerialSystem& serial, platform::Clock& clock, platform::Files* files)
        : serial_(serial), clock_(clock), files_(files) {}

    // Each returns (open) x (step) x (close), each 0 or 1, except where said.
    // All but Handshake and GetTermNo run a handshake first (its result
    // does not count).
    int Handshake(const std::string& port);
    // The terminal number; `ok` tells a failure apart from number 0.
    long GetTermNo(const std::string& port, bool* ok);
    int SetTermNo(const std::string& port, long number);
    // The erase step's result when the port opened, else 0.
    int Erase(const std::string& port);
    int SetDateTime(const std::string& port, long year, long month, long day, long hour, long minute, long second);
    // 1 + the records written into the download file, or 0.
    int Download(const std::string& port);
    int GetParam(const std::string& port, std::string* text);
    int SetParam(const std::string& port, const std::string& text);

private:
    bool Open(const std::string& port);
    void Close() { port_.reset(); }
    bool SendEchoed(const std::vector<uint8_t>& bytes);
    // Reads until `count` bytes came, for 100 ms at most; the bytes read.
    int ReadExact(uint8_t* buffer, int count);
    // Reads and drops `count` bytes, for 2 s at most; true when all came.
    bool Drain(int count);
    bool Write(const std::vector<uint8_t>& bytes);

    bool HandshakeStep();
    bool ReadTermNoStep(std::string* text);
    bool StatusZero();
    int DownloadStep();

    platform::SerialSystem& serial_;
    platform::Clock& clock_;
    platform::Files* files_;
    std::unique_ptr<platform::SerialPort> port_;
};

// A command frame: C, FF-C, L, data, K.
std::vector<uint8_t> Model2050Frame(uint8_t command, const std::vector<uint8_t>& data);

}  // namespace bridge
