// Record download and erasure: ask the recorder how many blocks it holds,
// fetch each block with an acknowledge frame, decode it into lines.
#include <vector>

#include "bridge/link/frame.h"
#include "bridge/result_codes.h"
#include "bridge/tgate.h"

namespace bridge {

namespace {

constexpr uint8_t kRecordCountCommand = 0x06;
constexpr uint8_t kBackupCountCommand = 0x42;
constexpr uint8_t kBackupBlockCommand = 0xC2;
constexpr int kBackupBlockLength = 49;
constexpr uint8_t kBackupEraseCommand = 0x43;
constexpr uint8_t kPageCommand = 0x05;
constexpr int kCountReplyLength = 11;
constexpr int kPageReplyLength = 2012;
constexpr int kExchangeTimeout = 1000;
constexpr int kBackupEraseTimeout = 30000;

const char kReadError[] = "readerror";
constexpr uint32_t kModel2050PauseMs = 1000;

int CountFrom(const std::vector<uint8_t>& reply) { return reply[5] | (reply[6] << 8); }

}  // namespace

std::string Tgate::DownloadBlocks(const DownloadRow& row) {
    const ShortFrame request = CommandFrame(row.countCommand);
    std::vector<uint8_t> reply(kCountReplyLength);
    if (Exchange(request.data(), kShortFrameLength, reply.data(), kCountReplyLength, kExchangeTimeout) <= 0) {
        return kReadError;  // not "", which a caller cannot tell from "no records"
    }
    const int count = CountFrom(reply);
    if (downloadMonitor_ != nullptr) downloadMonitor_->Show();
    ProgressRange(count);

    std::string result;
    std::vector<uint8_t> block(static_cast<size_t>(row.blockReadLength));
    DecodeContext context;
    context.openedModel = openedModel_;
    for (int j = 0; j < count; ++j) {
        const int length = BlockRead(block.data(), row.blockReadLength, row.blockReplyCommand);
        if (length < 0) {
            if (downloadMonitor_ != nullptr) downloadMonitor_->Close();
            return kReadError;  // the lines read so far are dropped
        }
        context.now = clock_.Now();
        row.decoder(block.data(), length, context, result);
        ProgressPosition(j);
    }
    if (count > 0 && row.finalAcknowledge) BlockRead(block.data(), 0, row.blockReplyCommand);
    if (downloadMonitor_ != nullptr) downloadMonitor_->Close();
    return result;
}

std::string Tgate::GetRecords() {
    switch (profile_->family) {
        case Family::Frames:
            return DownloadBlocks(profile_->download);
        case Family::Model2050: {
            clock_.Sleep(kModel2050PauseMs);
            if (model2050_.Download(Model2050Port()) < 1) return kReadError;
            // The lines as the download wrote them; a missing file reads as no records.
            return files_ != nullptr ? files_->ReadPrivate(kModel2050DownloadFile).value_or("") : "";
        }
        case Family::PxDevice: {
            std::string text;
            if (pxDevice_) pxDevice_->PxReadRecords(&text);
            return text;  // no object: nothing to report
        }
        case Family::BeatlogSource:
            return beatlogSource_ ? beatlogSource_->ExportRecords() : "";
        case Family::BeatdeskSource:
            return beatdeskSource_ ? beatdeskSource_->ExportRecords() : "";
        default:
            return "";  // no model object: nothing to report
    }
}

std::string Tgate::GetRecordsEx(long showprogress) {
    if (profile_->download.pages) {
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
        profile_->download.decoder(reply.data(), length, context, result);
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
    constexpr DownloadRow kBackup = {kBackupCountCommand, kBackupBlockLength, kBackupBlockCommand, Decoder8004,
                                     "Decoder8004", true};
    return DownloadBlocks(kBackup);
}

long Tgate::ErasureRecords() {
    switch (profile_->family) {
        case Family::Frames:
            break;
        case Family::Model2050:
            clock_.Sleep(kModel2050PauseMs);
            return model2050_.Erase(Model2050Port());
        case Family::PxDevice:
            return pxDevice_ ? pxDevice_->PxClearRecords() : 0;
        case Family::BeatlogSource:
            return beatlogSource_ ? beatlogSource_->DeleteRecords() : 0;
        case Family::BeatdeskSource:
            return beatdeskSource_ ? beatdeskSource_->DeleteRecords() : 0;
        default:
            return 0;  // no model object: nothing to report
    }
    const EraseRow& row = profile_->erase;
    const ShortFrame request = CommandFrame(row.command);
    if (row.pauseBeforeMs) clock_.Sleep(row.pauseBeforeMs);
    std::vector<uint8_t> reply(static_cast<size_t>(row.replyLength));
    return Exchange(request.data(), kShortFrameLength, reply.data(), row.replyLength, ReplyCommand(row.command),
                    row.timeout, row.attempts);
}

long Tgate::ErasureBackupRecords() {
    const ShortFrame request = CommandFrame(kBackupEraseCommand);
    uint8_t reply[9];
    return Exchange(request.data(), kShortFrameLength, reply, 9, kBackupEraseTimeout);
}

}  // namespace bridge
