// Record download and erasure: ask the recorder how many blocks it holds,
// fetch each block with an acknowledge frame, decode it into lines.
#include <vector>

#include "bridge/download_table.h"
#include "bridge/frame.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"

namespace bridge {

namespace {

constexpr uint8_t kRecordCountCommand = 0x06;
constexpr uint8_t kBackupCountCommand = 0x42;
constexpr uint8_t kBackupBlockCommand = 0xC2;
constexpr int kBackupBlockLength = 49;
constexpr uint8_t kBackupEraseCommand = 0x43;
constexpr uint8_t kEraseCommand = 0x04;
constexpr uint8_t kEraseCommand3001 = 0x05;
constexpr uint8_t kPageCommand = 0x05;
constexpr int kCountReplyLength = 11;
constexpr int kPageReplyLength = 2012;
constexpr int kExchangeTimeout = 1000;
constexpr int kEraseTimeout = 30000;

const char kReadError[] = "readerror";

int CountFrom(const std::vector<uint8_t>& reply) { return reply[5] | (reply[6] << 8); }

bool ServedByModelObject(int model) { return model == 6001 || model == 9000 || model == 9001; }

// How ErasureRecords talks to each model.
struct EraseRow {
    int models[4];  // 0 ends the list; an empty list matches every model
    int replyLength;
    int timeout;    // negative: pause first, then a window of 30 x |timeout|
    int attempts;
    uint32_t pauseBeforeMs;
};

const EraseRow kEraseTable[] = {
    {{1101, 1102, 1103, 1002}, 11, -1000, 5, 0},
    {{2001, 2002}, 9, 40000, 1, 100},
    {{}, 9, kEraseTimeout, 3, 0},
};

const EraseRow& EraseRowFor(int model) {
    for (const EraseRow& row : kEraseTable) {
        if (row.models[0] == 0) return row;
        for (int m : row.models) {
            if (m == model) return row;
        }
    }
    return kEraseTable[2];
}

}  // namespace

std::string Tgate::DownloadBlocks(uint8_t countCommand, int blockLength, uint8_t blockCommand,
                                  Decoder decoder, bool finalAcknowledge) {
    const ShortFrame request = CommandFrame(countCommand);
    std::vector<uint8_t> reply(kCountReplyLength);
    if (Exchange(request.data(), kShortFrameLength, reply.data(), kCountReplyLength, kExchangeTimeout) <= 0) {
        return "";
    }
    const int count = CountFrom(reply);
    if (downloadMonitor_ != nullptr) downloadMonitor_->Show();
    ProgressRange(count);

    std::string result;
    std::vector<uint8_t> block(static_cast<size_t>(blockLength));
    DecodeContext context;
    context.openedModel = openedModel_;
    for (int j = 0; j < count; ++j) {
        const int length = BlockRead(block.data(), blockLength, blockCommand);
        if (length < 0) {
            if (downloadMonitor_ != nullptr) downloadMonitor_->Close();
            return kReadError;  // the lines read so far are dropped
        }
        context.now = clock_.Now();
        decoder(block.data(), length, context, result);
        ProgressPosition(j);
    }
    if (count > 0 && finalAcknowledge) BlockRead(block.data(), 0, blockCommand);
    if (downloadMonitor_ != nullptr) downloadMonitor_->Close();
    return result;
}

std::string Tgate::GetRecords() {
    if (currentModel_ == 2050) return kReadError;  // served by its own byte protocol, not built yet
    if (ServedByModelObject(currentModel_)) return "";  // no model object: nothing to report
    const DownloadRow& row = DownloadRowFor(currentModel_, openedModel_);
    // Model 1002 ends its upload with the last block; all others expect one more acknowledgement.
    return DownloadBlocks(row.countCommand, row.blockReadLength, row.blockReplyCommand, row.decoder,
                          currentModel_ != 1002);
}

std::string Tgate::GetRecordsEx(long showprogress) {
    if (openedModel_ == 1107) {
        // This model answers one page of records per request; the argument is the page.
        const uint8_t page = static_cast<uint8_t>(showprogress & 0xFF);
        uint8_t request[10] = {0xD5, 0xD5, 0x02, 0x00, kPageCommand, page};
        FinishFrame(request, 6);
        std::vector<uint8_t> reply(kPageReplyLength);
        const int length = Exchange(request, 10, reply.data(), kPageReplyLength, ReplyCommand(kPageCommand),
                                    kExchangeTimeout);
        if (length <= 0) return "error";
        DecodeContext context;
        context.openedModel = openedModel_;
        context.now = clock_.Now();
        std::string result;
        Decoder1107(reply.data(), length, context, result);
        return result;
    }

    progressFlag_ = static_cast<int>(showprogress);
    if (progressFlag_ != 0 && progressDisplay_ != nullptr && progressDisplay_->Show()) {
        progressBar_ = progressDisplay_;
    }
    std::string result = GetRecords();
    if (progressFlag_ != 0 && progressBar_ != nullptr) {
        progressBar_->Close();
        progressBar_ = nullptr;
    }
    progressFlag_ = 0;
    return result;
}

void Tgate::ProgressRange(int blocks) {
    if (progressFlag_ != 0 && progressBar_ != nullptr) progressBar_->SetRange(0, blocks);
    if (downloadMonitor_ != nullptr) downloadMonitor_->SetRange(0, blocks);
}

void Tgate::ProgressPosition(int block) {
    if (progressFlag_ != 0 && progressBar_ != nullptr) progressBar_->SetPosition(block);
    if (downloadMonitor_ != nullptr) downloadMonitor_->SetPosition(block);
}

long Tgate::GetRecordCount() {
    const ShortFrame request = CommandFrame(kRecordCountCommand);
    std::vector<uint8_t> reply(kCountReplyLength);
    const int result = Exchange(request.data(), kShortFrameLength, reply.data(), kCountReplyLength,
                                kExchangeTimeout);
    return result > 0 ? CountFrom(reply) : result;
}

std::string Tgate::GetBackupRecords() {
    return DownloadBlocks(kBackupCountCommand, kBackupBlockLength, kBackupBlockCommand, Decoder8004, true);
}

long Tgate::ErasureRecords() {
    if (currentModel_ == 2050) return kResultNotOpened;  // its own byte protocol, not built yet
    if (ServedByModelObject(currentModel_)) return 0;    // no model object: nothing to report

    const EraseRow& row = EraseRowFor(currentModel_);
    const uint8_t command = currentModel_ == 3001 ? kEraseCommand3001 : kEraseCommand;
    const ShortFrame request = CommandFrame(command);
    if (row.pauseBeforeMs) clock_.Sleep(row.pauseBeforeMs);
    std::vector<uint8_t> reply(static_cast<size_t>(row.replyLength));
    return Exchange(request.data(), kShortFrameLength, reply.data(), row.replyLength, ReplyCommand(command),
                    row.timeout, row.attempts);
}

long Tgate::ErasureBackupRecords() {
    const ShortFrame request = CommandFrame(kBackupEraseCommand);
    uint8_t reply[9];
    return Exchange(request.data(), kShortFrameLength, reply, 9, kEraseTimeout);
}

}  // namespace bridge
