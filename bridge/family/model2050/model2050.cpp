/*
 * Drives the model 2050 recorder over a serial port that each public operation opens and then
 * closes again. Commands are built by Model2050Frame and sent with SendEchoed, which requires the
 * recorder to echo every byte. Replies are read with ReadExact within 100 ms, or dropped with
 * Drain within about two seconds. port_ is the only state shared between steps, and it is valid
 * only between Open and Close. Most operations run Handshake first, which opens and closes the
 * port on its own.
 */
#include "bridge/family/model2050/model2050.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bridge {

namespace {

constexpr uint32_t kBaud = 19200;
constexpr uint32_t kInQueue = 4096;
constexpr uint32_t kOutQueue = 1024;
// Read interval 10 ms, 1 ms a byte plus 500 ms per read, 1 ms a byte plus 100 ms per write.
constexpr platform::Timeouts kTimeouts = {10, 1, 500, 1, 100};
constexpr int64_t kEchoSeconds = 2;
constexpr int64_t kHandshakeSeconds = 6;
constexpr uint32_t kExactMs = 100;
constexpr uint32_t kParameterPauseMs = 500;
constexpr size_t kParameterLimit = 30;
constexpr int kParameterReply = 64;
constexpr int kRecord = 13;

// Keeps the last two decimal digits, brought into 0..99 even for negative values, and packs them
// as BCD: 123456 gives 0x56 and -7 gives 0x93.
uint8_t Bcd(long value) {
    const long v = ((value % 100) + 100) % 100;
    return static_cast<uint8_t>((v / 10) * 16 + v % 10);
}

// Replies end with a check byte that makes the low byte of their sum 0xFF.
bool SumsToFF(const uint8_t* bytes, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    return (sum & 0xFF) == 0xFF;
}

}  // namespace

// The check byte is chosen so that length, data and check add up to the complement mod 256. For
// example, command 0x15 with no data gives 15 EA 01 E9.
std::vector<uint8_t> Model2050Frame(uint8_t command, const std::vector<uint8_t>& data) {
    const uint8_t complement = static_cast<uint8_t>(0xFF - command);
    const uint8_t length = static_cast<uint8_t>(data.size() + 1);
    unsigned check = complement - length;
    for (uint8_t byte : data) check -= byte;
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + 4);
    frame.push_back(command);
    frame.push_back(complement);
    frame.push_back(length);
    for (uint8_t byte : data) frame.push_back(byte);
    frame.push_back(static_cast<uint8_t>(check & 0xFF));
    return frame;
}

bool Model2050::Open(const std::string& port) {
    port_ = serial_.Open(port);
    if (!port_) return false;
    platform::LineSettings line;
    line.baud = kBaud;
    port_->SetLine(line);
    port_->SetQueueSizes(kInQueue, kOutQueue);
    port_->SetTimeouts(kTimeouts);
    return true;
}

bool Model2050::Write(const std::vector<uint8_t>& bytes) {
    return port_->Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// Pending output is discarded first, then the echo is read back for up to kEchoSeconds of wall
// time; only a full, byte-for-byte identical echo counts.
bool Model2050::SendEchoed(const std::vector<uint8_t>& bytes) {
    port_->DiscardOutput();
    if (!Write(bytes)) return false;
    std::vector<uint8_t> echo(bytes.size());
    size_t got = 0;
    const int64_t start = clock_.WallSeconds();
    while (got < bytes.size() && clock_.WallSeconds() - start <= kEchoSeconds) {
        const int n = port_->Read(echo.data() + got, static_cast<int>(bytes.size() - got));
        if (n > 0) got += static_cast<size_t>(n);
    }
    return got == bytes.size() && echo == bytes;
}

int Model2050::ReadExact(uint8_t* buffer, int count) {
    int got = 0;
    const uint32_t start = clock_.TickCount();
    while (got < count && clock_.TickCount() - start < kExactMs) {
        const int n = port_->Read(buffer + got, count - got);  // never more than is still missing
        if (n > 0) got += n;
    }
    return got;
}

bool Model2050::Drain(int count) {
    uint8_t scratch[16];
    int got = 0;
    const int64_t start = clock_.WallSeconds();
    while (got < count && clock_.WallSeconds() - start <= kEchoSeconds) {
        const int n = port_->Read(scratch, std::min<int>(count - got, static_cast<int>(sizeof scratch)));
        if (n > 0) got += n;
    }
    return got >= count;
}

bool Model2050::StatusZero() {
    uint8_t status = 0xFF;
    return ReadExact(&status, 1) == 1 && status == 0;
}

// Sends 0x55, then keeps the last four received bytes in a sliding window for up to six seconds.
// Bytes before the marker are dropped, and the step succeeds only if the 0xE5 that follows is
// echoed.
bool Model2050::HandshakeStep() {
    if (!Write({0x55})) return false;
    // Only the last four bytes matter for finding "WZWS".
    char window[4] = {0, 0, 0, 0};
    const int64_t start = clock_.WallSeconds();
    while (clock_.WallSeconds() - start <= kHandshakeSeconds) {
        uint8_t byte = 0;
        if (port_->Read(&byte, 1) != 1) continue;
        std::memmove(window, window + 1, 3);
        window[3] = static_cast<char>(byte);
        if (std::memcmp(window, "WZWS", 4) == 0) return SendEchoed({0xE5});
    }
    return false;
}

bool Model2050::ReadTermNoStep(std::string* text) {
    if (!SendEchoed(Model2050Frame(0x15, {}))) return false;
    uint8_t b[4] = {};
    // Three data bytes and a check byte; the first three print as six hex digits, so 0x12 0x34
    // 0x56 becomes "123456".
    if (ReadExact(b, 4) != 4 || !SumsToFF(b, 4)) return false;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X", b[0], b[1], b[2]);
    *text = digits;
    return true;
}

int Model2050::Handshake(const std::string& port) {
    if (!Open(port)) return 0;
    const int step = HandshakeStep() ? 1 : 0;
    Close();
    return step;
}

long Model2050::GetTermNo(const std::string& port, bool* ok) {
    *ok = false;
    if (!Open(port)) return 0;
    std::string text;
    *ok = ReadTermNoStep(&text);
    Close();
    // The hex text of the packed BCD bytes is parsed as decimal, so "123456" gives 123456.
    return *ok ? std::strtol(text.c_str(), nullptr, 10) : 0;
}

int Model2050::SetTermNo(const std::string& port, long number) {
    Handshake(port);
    if (!Open(port)) return 0;
    // Digit pairs go low first: 123456 becomes 0x56, 0x34, 0x12.
    const bool step = SendEchoed(Model2050Frame(0x45, {Bcd(number), Bcd(number / 100), Bcd(number / 10000)})) &&
                      StatusZero();
    Close();
    return step ? 1 : 0;
}

int Model2050::Erase(const std::string& port) {
    Handshake(port);
    if (!Open(port)) return 0;
    // The erase frame is written plainly and its echo drained.
    const bool step = Write(Model2050Frame(0x55, {})) && Drain(4) && StatusZero();
    Close();
    return step ? 1 : 0;
}

int Model2050::SetDateTime(const std::string& port, long year, long month, long day, long hour, long minute,
                           long second) {
    Handshake(port);
    if (!Open(port)) return 0;
    const bool step =
        SendEchoed(Model2050Frame(0x35, {Bcd(year), Bcd(month), Bcd(day), Bcd(hour), Bcd(minute), Bcd(second)})) &&
        StatusZero();
    Close();
    return step ? 1 : 0;
}

// Reads the terminal number, asks for records, and reads a two-byte count with its check byte. It
// then reads each 13-byte record and acknowledges it with 0x00, draining that byte's echo. Every
// exit goes through finish, so the lines read so far are written to the file even when the
// download fails.
int Model2050::DownloadStep() {
    std::string termno;
    ReadTermNoStep(&termno);  // an empty text when it fails
    std::string lines;
    int written = 0;
    const auto finish = [&](bool ok) {
        // The file holds what was read; a file that cannot be written fails the download.
        const bool saved = files_ != nullptr && files_->WritePrivate(kModel2050DownloadFile, lines);
        // Three records saved give 4 and no records give 1. Any failure, including a failed file
        // write, gives 0.
        return ok && saved ? 1 + written : 0;
    };
    if (!Write(Model2050Frame(0x25, {})) || !Drain(4)) return finish(false);
    uint8_t count[3] = {};
    if (ReadExact(count, 3) != 3 || !SumsToFF(count, 3)) return finish(false);
    const int records = count[1] * 256 + count[0];
    if (records == 0) return finish(true);
    uint8_t echo = 0;
    if (!Write({0x00}) || ReadExact(&echo, 1) != 1) return finish(false);
    for (int i = 0; i < records; ++i) {
        uint8_t r[kRecord] = {};
        if (ReadExact(r, kRecord) != kRecord || !SumsToFF(r, kRecord)) return finish(false);
        char line[96];
        // Each line is the terminal number, then bytes 6 to 11 as hex, then "20" followed by bytes
        // 0 to 5; byte 12 is only the check byte.
        std::snprintf(line, sizeof line, "%s,%02X%02X%02X%02X%02X%02X,20%02X%02X%02X%02X%02X%02X\r\n", termno.c_str(),
                      r[6], r[7], r[8], r[9], r[10], r[11], r[0], r[1], r[2], r[3], r[4], r[5]);
        lines += line;
        ++written;
        if (!Write({0x00}) || !Drain(1)) return finish(false);  // the acknowledge and its echo
    }
    return finish(true);
}

int Model2050::Download(const std::string& port) {
    Handshake(port);
    if (!Open(port)) return 0;
    const int step = DownloadStep();
    Close();
    return step;
}

int Model2050::GetParam(const std::string& port, std::string* text) {
    Handshake(port);
    if (!Open(port)) return 0;
    bool step = SendEchoed(Model2050Frame(0xB5, {}));
    if (step) {
        uint8_t reply[kParameterReply + 1] = {};  // cleared: no stale text
        const int got = ReadExact(reply, kParameterReply);
        // At least two bytes and a non-zero second byte count as a reply; the text stops at the
        // first zero byte or after 64 bytes.
        step = got >= 2 && reply[1] != 0;
        if (step) *text = std::string(reinterpret_cast<const char*>(reply), strnlen(reinterpret_cast<const char*>(reply), kParameterReply));
    }
    Close();
    return step ? 1 : 0;
}

int Model2050::SetParam(const std::string& port, const std::string& text) {
    // Texts of 30 characters or more are refused; shorter ones go out as the frame's data.
    if (text.size() >= kParameterLimit) return 0;  // refused before anything is written
    Handshake(port);
    if (!Open(port)) return 0;
    const bool step = SendEchoed(Model2050Frame(0xA5, std::vector<uint8_t>(text.begin(), text.end())));
    if (step) {
        // After the echo, the code waits half a second and reads one byte whose value is not used.
        clock_.Sleep(kParameterPauseMs);
        uint8_t ignored = 0;
        port_->Read(&ignored, 1);
    }
    Close();
    return step ? 1 : 0;
}

}  // namespace bridge
