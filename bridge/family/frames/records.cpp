// Record download and erasure: ask the recorder how many blocks it holds,
// fetch each block with an acknowledge frame, decode it into lines.
#include <vector>

#include "bridge/family/frames/frame_recorders.h"
#include "bridge/link/frame.h"
#include "bridge/result_codes.h"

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
constexpr int kBackupEraseTimeout = 30000;

const char kReadError[] = "readerror";

// The count is a little-endian 16-bit value in bytes 5 and 6 of the reply: bytes 0x2C and 0x01
// give 300.
int CountFrom(const Reply& reply) { return reply.At(5) | (reply.At(6) << 8); }

}  // namespace

// Reads the block count with the row's count command, then calls BlockRead once per block and
// hands each block to the row's decoder, which appends its lines to the result. Progress is begun
// with the block count, moved after each block, and ended on both the failure and the success
// path.
std::string FrameRecorders::DownloadBlocks(const DownloadRow& row) {
    const Reply count = Request(row.countCommand, {}, kCountReplyLength);
    if (!count.Ok()) return kReadError;  // not "", which a caller cannot tell from "no records"
    const int blocks = CountFrom(count);
    DownloadProgress& progress = context_.progress;
    progress.Begin(blocks);

    std::string result;
    // One buffer of the row's block length is reused for every block, and the decoder gets the
    // length that BlockRead returned.
    std::vector<uint8_t> block(static_cast<size_t>(row.blockReadLength));
    DecodeContext decode;
    decode.openedModel = State().openedModel;
    for (int j = 0; j < blocks; ++j) {
        const int length = BlockRead(block.data(), row.blockReadLength, row.blockReplyCommand);
        if (length < 0) {
            progress.End();
            return kReadError;  // the lines read so far are dropped
        }
        decode.now = context_.clock.Now();
        row.decoder(block.data(), length, decode, result);
        progress.Position(j);
    }
    // Rows that ask for it get one more zero-length BlockRead after the last block. It is skipped
    // when the recorder held no blocks, and its result does not change the returned text.
    if (blocks > 0 && row.finalAcknowledge) BlockRead(block.data(), 0, row.blockReplyCommand);
    progress.End();
    return result;
}

std::string FrameRecorders::GetRecords() { return DownloadBlocks(Profile().download); }

// The argument is a page number for paged rows and a progress-window setting otherwise.
std::string FrameRecorders::GetRecordsEx(long showprogress) {
    const DownloadRow& row = Profile().download;
    if (row.pages) {
        // This model answers one page of records per request; the argument is the page.
        const uint8_t page = static_cast<uint8_t>(showprogress & 0xFF);
        const Reply reply = Request(kPageCommand, {page}, kPageReplyLength);
        if (!reply.Ok()) return "error";
        DecodeContext decode;
        decode.openedModel = State().openedModel;
        decode.now = context_.clock.Now();
        std::string result;
        row.decoder(reply.bytes.data(), reply.count, decode, result);
        return result;
    }

    context_.progress.ShowWindow(static_cast<int>(showprogress));
    std::string result = GetRecords();  // the family's own download
    context_.progress.CloseWindow();
    return result;
}

long FrameRecorders::GetRecordCount() {
    const Reply reply = Request(kRecordCountCommand, {}, kCountReplyLength);
    // When the request fails, the reply's own count is returned in place of a record count.
    return reply.Ok() ? CountFrom(reply) : reply.count;
}

std::string FrameRecorders::GetBackupRecords() {
    // The backup download uses this fixed row instead of the profile's, with the final acknowledge
    // turned on.
    constexpr DownloadRow kBackup = {kBackupCountCommand, kBackupBlockLength, kBackupBlockCommand, Decoder8004,
                                     "Decoder8004", true};
    return DownloadBlocks(kBackup);
}

long FrameRecorders::ErasureRecords() {
    const EraseRow& row = Profile().erase;
    if (row.pauseBeforeMs) context_.clock.Sleep(row.pauseBeforeMs);
    return Request(row.command, {}, row.replyLength, row.timeout, row.attempts).count;
}

long FrameRecorders::ErasureBackupRecords() {
    return Request(kBackupEraseCommand, {}, 9, kBackupEraseTimeout).count;
}

}  // namespace bridge
