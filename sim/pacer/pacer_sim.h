// The state behind our stand-in for the PX device library (Pacerlib.dll,
// libPacerlib.so natively): one simulated PX recorder with a terminal
// number, a clock and records, reached through the nine PX_* functions of
// bridge/family/pacer_library.h. Nothing sleeps and no real time passes:
// the recorder's clock reads as it was last set.
//
// The recorder is reached in two steps, as the bridge does it:
// PX_Opencomm opens the link, PX_SearchsignalAuto (with the link open) finds
// the recorder. PX_GetTermNo, PX_SetTermNo, PX_SetDatetimeWeb,
// PX_ClearRecords and PX_GetRecords need a found recorder; without one they
// answer "", 0, 0, 0 and -1. PX_CloseEquipment lets go of the recorder,
// PX_Closecomm also closes the link (whatever their arguments).
//
// Settings, read from the environment when the library is loaded:
//
//   YKT_PACER_SIM_TERMNO    the recorder's terminal number: 1 to 8 digits;
//                           set but empty: none; unset or invalid: 00000001
//   YKT_PACER_SIM_RECORDS   record file, format below; unreadable or
//                           malformed: no records, and a "records error"
//                           line in the log
//   YKT_PACER_SIM_FAULTS    comma-separated fault names (kFaults in
//                           pacer_sim.cpp); unknown names are logged and
//                           ignored
//   YKT_PACER_SIM_LOG       file that every call is appended to, one line
//                           each, flushed at once
//   YKT_PACER_SIM_WATCHLOG  where PX_GetRecords writes its Watch.log instead
//                           of the host program's directory (the directory of
//                           the running executable)
//
// Faults:
//   noopen       PX_Opencomm answers 0 and the link stays closed
//   nosignal     PX_SearchsignalAuto answers 0 and leaves the text pointer
//   nullsignal   PX_SearchsignalAuto answers 1 and sets the text pointer null
//   longsignal   the signal id is 21 characters long (more than 15)
//   emptytermno  PX_GetTermNo answers "" whatever the terminal number is
//   nulltermno   PX_GetTermNo answers a null pointer
//   nosettermno  PX_SetTermNo answers 0 and changes nothing
//   noclock      PX_SetDatetimeWeb answers 0 and changes nothing
//   noclear      PX_ClearRecords answers 0 and keeps the records
//   readfail     PX_GetRecords answers -1 and leaves Watch.log alone
//   nowatchlog   PX_GetRecords answers the count but removes Watch.log
//                instead of writing it
//
// Record file: one record per line, "YYYY-MM-DD hh:mm:ss TAG", the time the
// recorder stamped (years 2000 to 2099, a real date) and the checkpoint's tag
// id (1 to 8 ASCII letters or digits), separated by blanks or tabs. Empty
// lines and lines starting with '#' are skipped. Records keep the order of
// the file.
//
// Watch.log, written afresh by each PX_GetRecords that answers >= 0, in text
// mode (CR LF on Windows):
//
//   PX TERMNO 00000001 CLOCK 2026-12-13 08:30:00 COUNT 2    header (no ten
//   261213083000 0000A1B2__________                          blanks in a row)
//   261213090512 0000A1B3__________                          a line a record
//
// (each _ is a blank). A record line is word A, one blank, word B and ten
// blanks: A is the record's time as 12 digits YYMMDDhhmmss, so that the
// bridge's first 10 characters of it are the time to the minute; B is the
// tag id. The bridge turns that line into "0000A1B2,2612130830". The header
// has "-" for no terminal number and the clock as the recorder holds it.
// PX_GetRecords also copies the header line, NUL-terminated, into its
// 128-byte buffer.
//
// Log lines (TEXT: a text argument or answer in double quotes, bytes outside
// printable ASCII as \xNN; null for a null pointer):
//
//   load Pacerlib termno 00000001                 library loaded ("-": none)
//   termno invalid TEXT                           default terminal number used
//   records FILE: 3 records
//   records error: MESSAGE
//   fault NAME                                    a fault in effect
//   fault unknown NAME                            ignored
//   unload Pacerlib                               library unloaded
//   PX_Opencomm PORT -> RESULT
//   PX_SearchsignalAuto -> RESULT TEXT            TEXT: what the pointer was
//                                                 set to, "unset" if left
//   PX_SearchsignalAuto null -> 0                 called with a null address
//   PX_Closecomm PORT
//   PX_CloseEquipment
//   PX_GetTermNo -> TEXT
//   PX_SetTermNo TEXT -> RESULT
//   PX_SetDatetimeWeb Y M D h m s -> RESULT       the values as passed
//   PX_ClearRecords -> RESULT
//   PX_GetRecords -> COUNT                        nothing written
//   PX_GetRecords -> COUNT watchlog PATH          Watch.log written
//   PX_GetRecords -> COUNT watchlog removed PATH  (nowatchlog)
//   PX_GetRecords -> COUNT watchlog error PATH    Watch.log cannot be written
//
// The library is meant to be called from one thread at a time, as the bridge
// does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pacersim {

// A time on the recorder's clock.
struct DateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Years 2000 to 2099, a day that exists, 00:00:00 to 23:59:59.
bool IsValid(const DateTime& time);

struct Record {
    DateTime time;
    std::string tag;
};

// The records of a record file (format above); nullopt and `error` when the
// file cannot be read or a line is malformed.
std::optional<std::vector<Record>> LoadRecords(const std::string& path, std::string* error);

// The Watch.log text for these records, in the format above, lines ending
// in '\n'.
std::string WatchLogHeader(const std::string& termNo, const DateTime& clock, size_t count);
std::string WatchLogRecordLine(const Record& record);

// Platform parts (pacer_sim_posix.cpp, pacer_sim_win32.cpp).
// Environment lookup; nullopt when the variable is not set.
std::optional<std::string> EnvironmentValue(const char* name);
// The directory of the running executable with its trailing separator; empty
// when it cannot be found.
std::string HostProgramDirectory();

// Everything a loaded library holds: its settings, the recorder and the log.
// The methods are the nine functions of the library, each logging its call.
class Library {
public:
    Library();

    bool Opencomm(int32_t port);
    bool SearchsignalAuto(char** signalId);
    void Closecomm(int32_t port);
    void CloseEquipment();
    const char* GetTermNo();
    bool SetTermNo(const char* termNo);
    bool SetDatetimeWeb(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    bool ClearRecords();
    int32_t GetRecords(int32_t* count, char* buffer);

    // Appends one line to the log file, if there is one.
    void Log(const std::string& line) const;

private:
    bool Has(unsigned fault) const { return (faults_ & fault) != 0; }
    void ApplyFaults(const std::string& names);
    std::string WatchLogPath() const;

    std::string logPath_;
    std::string watchLogOverride_;
    unsigned faults_ = 0;

    // The recorder.
    std::string termNo_;
    DateTime clock_;
    std::vector<Record> records_;

    // The link.
    bool linkOpen_ = false;
    bool recorderFound_ = false;

    // Texts handed out by pointer: they stay put until the next call that
    // hands out the same text, or until the library is unloaded.
    char signalId_[32] = {};
    char termNoAnswer_[16] = {};
};

// The library's state: made when it is loaded, gone when it is unloaded.
Library& Current();
void Load();
void Unload();

}  // namespace pacersim
