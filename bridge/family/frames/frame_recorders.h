// The frame recorders: every model whose recorder speaks the frame protocol,
// over the serial cable or a USB driver library. The methods build frames,
// exchange them through the bridge object's frame link and report; what
// differs by model comes from the profile row (open, close, download, erase,
// settings and lists columns) and the mode and parameter tables.
//
// These are also the operations of the families with links of their own for
// every method their recorders have no branch for: such a method goes out
// as frames over whatever link the object has, which without an open link
// ends in the no-reply result after its attempts.
//
// The sources beside this header, by what they serve:
//   open_close.cpp          opening and closing, by the profile's columns
//   records.cpp             record downloads, pages, counts, erasures
//   settings.cpp            terminal number, clock, modes, raw commands
//   comm_settings.cpp       server address, dial-up data, telephone numbers,
//                           numbered parameters
//   lists.cpp               site, event and telephone lists
//   defects_guards_font.cpp defect and guard tables, font library
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/family/recorder_family.h"

namespace bridge {

// A fixed table of `Entries` records of `Width` bytes, zero at construction.
template <int Entries, int Width>
class FixedTable {
public:
    FixedTable() : bytes_(static_cast<size_t>(Entries) * Width, 0) {}
    uint8_t* Entry(int index) { return &bytes_[static_cast<size_t>(index) * Width]; }
    static constexpr int kEntries = Entries;
    static constexpr int kWidth = Width;

private:
    std::vector<uint8_t> bytes_;
};

class FrameRecorders : public RecorderFamily {
public:
    explicit FrameRecorders(FamilyContext& context) : context_(context) {}

    long Open() override;
    long Close() override;

    std::string GetRecords() override;
    std::string GetRecordsEx(long showprogress) override;
    long GetRecordCount() override;
    std::string GetBackupRecords() override;
    long ErasureRecords() override;
    long ErasureBackupRecords() override;

    std::string GetTermno() override;
    long SetTermno(const std::string& termno) override;
    long SetDateTime(long y, long m, long d, long h, long mi, long s) override;
    long SetModel(long imodel, long shuttime) override;
    std::string TestCommand(const std::string& sendcmd) override;

    long SetDomain(const std::string& dns, const std::string& domain, long port) override;
    long SetDialParam(const std::string& apn, const std::string& userid, const std::string& password,
                      const std::string& pin1, const std::string& pin2) override;
    long SetMsgCenterNum(const std::string& value) override;
    long SetReceiveNum(const std::string& value) override;
    long SetParamter(long param, const std::string& value) override;
    std::string GetParamter(long param) override;

    long SetSitus(const std::string& value) override;
    long ErasureSitus() override;
    std::string GetSitus() override;
    long SetEvents(long etype, const std::string& value) override;
    long ErasureEvents() override;
    long SetListenersNumber(const std::string& localNumber, const std::string& centerNumber,
                            const std::string& listenersNumber) override;

    long SetDefect(const std::string& value) override;
    long SetGuard(const std::string& value) override;
    long SetFontLib(long itype, const std::string& filename) override;

protected:
    FamilyContext& context_;

    const ModelProfile& Profile() const { return *context_.state.profile; }
    ConnectionState& State() { return context_.state; }
    // One request frame out, its reply in (FrameLink::Request).
    Reply Request(uint8_t command, const std::vector<uint8_t>& payload, int replyLength, int timeout = 1000,
                  int tries = 3, int expected = -1) {
        return context_.link.Frames().Request(command, payload, replyLength, timeout, tries, expected);
    }
    int BlockRead(uint8_t* reply, int capacity, int expectedCommand) {
        return context_.link.Frames().BlockRead(reply, capacity, expectedCommand);
    }

private:
    // Records: the block-count request, every block by BlockRead, decoded into lines.
    std::string DownloadBlocks(const DownloadRow& row);
    // Lists: the text parsed into the site and event tables and list items,
    // and the frames that carry them.
    int ParseSites(const std::string& text);
    int ParseEvents(const std::string& text);
    // The list items of `text`, at most `max`; false when one is malformed.
    bool ListParse(const std::string& text, int max, std::vector<std::vector<uint8_t>>* items);
    long ListUpload(const std::vector<std::vector<uint8_t>>& items, uint8_t command);
    long SiteUpload(int count, uint8_t command);
    long CompactSiteUpload(int count, int perFrame);
    long PositionSiteUpload(int count, uint8_t command);
    long ClearList(uint8_t command);
    long PositionSites(const std::string& text);
    // A name as the recorder takes it (NameForRecorder), cut to `limitBytes`
    // on a character boundary.
    std::string RecorderName(const std::string& name, size_t limitBytes) const;
    // Tables: the guard table from text; -1 when an identifier does not fit.
    int ParseGuards(const std::string& text, bool decimal);
    // Settings: the server address frames, the 1002 time list, the parameter
    // list read index by index, the parameter lists downloaded in blocks.
    bool ServerAddressFits(const std::string& host, long port);
    long SendServerAddress(const std::string& host, long port);
    long SendTimeList(const std::string& value);
    std::string ReadParameterList(uint8_t command);
    std::string DownloadParameterList(uint8_t command);

    FixedTable<1024, 26> defectTable_;
    FixedTable<5000, 29> siteTable_;
    FixedTable<5000, 16> guardTable_;
    FixedTable<32, 16> eventTable_;
};

// The longest telephone number the message-centre and receiving-number
// frames carry.
constexpr size_t kPhoneNumberText = 54;

// Fields of frame payloads.
// A 16-bit count or index, low byte first.
std::vector<uint8_t> Word(long value);
// A 16-bit index, low byte first, then the bytes [first, last).
std::vector<uint8_t> WordThen(long value, const uint8_t* first, const uint8_t* last);
// Packed BCD of 0-99; false for anything else.
bool Bcd(long value, uint8_t* out);
// The first `width` characters of `text`, zero-padded to `width` bytes.
std::vector<uint8_t> Field(const std::string& text, size_t width, uint8_t fill = 0);
// The characters of `text`, at most `limit`.
std::vector<uint8_t> Characters(const std::string& text, size_t limit);
// The years a recorder's clock takes: its frames carry the year mod 100.
constexpr long kFirstYear = 2000;
constexpr long kLastYear = 2099;
// True for a real date (leap years included) and time of day, year
// kFirstYear-kLastYear.
bool CalendarDateTime(long y, long m, long d, long h, long mi, long s);
// `text` as a decimal number of digits only (no sign, no blanks), at most
// `maximum`; false for anything else, the empty text included.
bool DecimalText(const std::string& text, long maximum, long* value);
// The decimal value at the start of `text` ("%d"), read from at most 11
// characters; 0 when there is none.
long LeadingNumber(const std::string& text);

}  // namespace bridge
