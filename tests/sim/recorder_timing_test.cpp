// The simulated recorder's timing faults, on virtual time: which reply a
// late-once fault picks and by how much, that the replies after a late one
// keep their order, and which requests a recorder that needs a pause hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "sim/recorder/recorder_sim.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/recorder_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::Frame;
using testing_support::SpacedHex;

// 57600 baud at ten bits a byte: 173 us a byte in whole microseconds; the
// recorder answers 5 ms after a request's last byte; a late-once reply
// comes 1100 ms later than that.
constexpr uint64_t kByte = 173;
constexpr uint64_t kReplyDelay = 5000;
constexpr uint64_t kLateOnce = 1100000;

struct Reply {
    Bytes frame;
    uint64_t first = 0;  // when its first byte is due
    uint64_t last = 0;   // when its last byte is due
};

// Takes every queued reply byte, cut into frames by their length fields
// (D5 D5, N, N bytes, sum, CR LF: N + 8 bytes).
std::vector<Reply> TakeReplies(sim::RecorderSimulator& recorder) {
    std::vector<Reply> replies;
    while (recorder.HasPending()) {
        Reply reply;
        reply.first = recorder.NextDueMicros();
        size_t total = 4;
        while (recorder.HasPending() && reply.frame.size() < total) {
            reply.last = recorder.NextDueMicros();
            reply.frame.push_back(recorder.TakeNext());
            if (reply.frame.size() == 4) total = 8 + (reply.frame[2] | reply.frame[3] << 8);
        }
        replies.push_back(reply);
    }
    return replies;
}

void Send(sim::RecorderSimulator& recorder, const Bytes& frame, uint64_t lastByteAt) {
    recorder.Receive(frame.data(), frame.size(), lastByteAt);
}

void ApplyAll(sim::RecorderSimulator& recorder, const std::vector<std::string>& faults) {
    for (const std::string& fault : faults) ASSERT_TRUE(sim::ApplyFault(recorder.Faults(), fault)) << fault;
}

TEST(RecorderTimingFaults, NamesAndWhatTheySet) {
    struct Case {
        const char* name;
        bool lateOpen, lateCount;
        int latePage, lateReply;
        bool needsPause;
    };
    const Case accepted[] = {
        {"lateopen", true, false, -1, -1, false},   {"latecount", false, true, -1, -1, false},
        {"latepage=0", false, false, 0, -1, false}, {"latepage=7", false, false, 7, -1, false},
        {"latereply=0", false, false, -1, 0, false}, {"latereply=12", false, false, -1, 12, false},
        {"needspause", false, false, -1, -1, true},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.name);
        sim::RecorderFaults faults;
        ASSERT_TRUE(sim::ApplyFault(faults, c.name));
        EXPECT_EQ(faults.lateOpen, c.lateOpen);
        EXPECT_EQ(faults.lateCount, c.lateCount);
        EXPECT_EQ(faults.latePage, c.latePage);
        EXPECT_EQ(faults.lateReply, c.lateReply);
        EXPECT_EQ(faults.needsPause, c.needsPause);
        EXPECT_EQ(faults.replyDelayMs, 5u);  // none of them touches the ordinary delay
        EXPECT_EQ(faults.lateBlock, -1);
    }
    for (const char* name : {"latepage", "latepage=", "latepage=x", "latereply=-1", "latereply=2a", "lateopen=1",
                             "needspause=1", "LATEOPEN", "latecount "}) {
        sim::RecorderFaults faults;
        EXPECT_FALSE(sim::ApplyFault(faults, name)) << name;
    }
    const std::string names = sim::FaultNames();
    for (const char* name : {"lateopen", "latecount", "latepage=N", "latereply=K", "needspause", "lateblock=N"}) {
        EXPECT_NE(names.find(name), std::string::npos) << name;
    }
}

// A 1107 asked eight things, 2 s apart (so no reply waits for another):
// each late-once fault delays exactly the reply it names, once.
TEST(RecorderTimingFaults, LateOnceFaultsPickTheirReply) {
    const Bytes block0 = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                          0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
    const Bytes block1(20, 0x44);
    Bytes block0Payload = {0x00, 0x00};
    block0Payload.insert(block0Payload.end(), block0.begin(), block0.end());
    struct Exchange {
        Bytes request;
        Bytes reply;
    };
    const Exchange exchanges[] = {
        {Frame(0x0A), Frame(0x8A)},                     // 0: open
        {Frame(0x05), Frame(0x85, {0x02, 0x00})},       // 1: record count: 2 blocks
        {Frame(0x00), Frame(0x85, block0Payload)},      // 2: acknowledge: block 0
        {Frame(0x05, {1}), Frame(0x85, {1, 0, 0})},     // 3: page 1 (no page records)
        {Frame(0x05, {0}), Frame(0x85, {0, 0, 0})},     // 4: page 0
        {Frame(0x05, {1}), Frame(0x85, {1, 0, 0})},     // 5: page 1 again
        {Frame(0x0A), Frame(0x8A)},                     // 6: open again
        {Frame(0x05), Frame(0x85, {0x02, 0x00})},       // 7: record count again
    };
    struct Case {
        std::vector<std::string> faults;
        std::set<size_t> late;
    };
    const Case cases[] = {
        {{}, {}},
        {{"lateopen"}, {0}},
        {{"latecount"}, {1}},
        {{"latepage=1"}, {3}},
        {{"latepage=0"}, {4}},
        {{"latepage=2"}, {}},
        {{"latereply=0"}, {0}},
        {{"latereply=2"}, {2}},
        {{"latereply=5"}, {5}},
        {{"latereply=8"}, {}},
        {{"lateopen", "latereply=0"}, {0}},  // two faults on one reply delay it once
        {{"lateopen", "latecount", "latepage=0"}, {0, 1, 4}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& f : c.faults) name += f + " ";
        SCOPED_TRACE(name);
        sim::RecorderSimulator recorder(1107);
        recorder.SetBlocks({block0, block1});
        ApplyAll(recorder, c.faults);
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const uint64_t at = 10000 + i * 2000000;
            Send(recorder, exchanges[i].request, at);
            const std::vector<Reply> replies = TakeReplies(recorder);
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(SpacedHex(replies[0].frame), SpacedHex(exchanges[i].reply));
            const uint64_t first = at + kReplyDelay + kByte + (c.late.count(i) ? kLateOnce : 0);
            EXPECT_EQ(replies[0].first, first);
            EXPECT_EQ(replies[0].last, first + (exchanges[i].reply.size() - 1) * kByte);
        }
    }
}

// A late reply is still sent, and the replies to the requests after it come
// after it, each when the one before has ended, in the order asked.
TEST(RecorderTimingFaults, RepliesAfterALateOneKeepTheirOrder) {
    for (const char* fault : {"lateopen", "latereply=0"}) {
        SCOPED_TRACE(fault);
        sim::RecorderSimulator recorder(1101);
        ApplyAll(recorder, {fault});
        Send(recorder, Frame(0x0A), 10000);    // its reply starts 1115173: late
        Send(recorder, Frame(0x0A), 1010000);  // asked again after a 1000 ms window
        Send(recorder, Frame(0x05), 1020000);  // then the record count
        const std::vector<Reply> replies = TakeReplies(recorder);
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(SpacedHex(replies[0].frame), SpacedHex(Frame(0x8A)));
        EXPECT_EQ(SpacedHex(replies[1].frame), SpacedHex(Frame(0x8A)));
        EXPECT_EQ(SpacedHex(replies[2].frame), SpacedHex(Frame(0x85, {0, 0})));
        EXPECT_EQ(replies[0].first, 1115173u);
        EXPECT_EQ(replies[0].last, 1116557u);
        EXPECT_EQ(replies[1].first, 1116730u);  // not at 1015173: after the late one
        EXPECT_EQ(replies[1].last, 1118114u);
        EXPECT_EQ(replies[2].first, 1118287u);
        EXPECT_EQ(replies[2].last, 1120017u);
        // Later requests are answered on time again.
        Send(recorder, Frame(0x0A), 3000000);
        const std::vector<Reply> after = TakeReplies(recorder);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].first, 3005173u);
    }
}

// The late block counts among the replies, and a late record count delays
// the download behind it.
TEST(RecorderTimingFaults, LateCountDelaysTheBlocksAskedBehindIt) {
    sim::RecorderSimulator recorder(1101);
    recorder.SetBlocks({Bytes(10, 0x01), Bytes(10, 0x02)});
    ApplyAll(recorder, {"latecount"});
    Send(recorder, Frame(0x05), 10000);  // count reply: 11 bytes from 1115173
    Send(recorder, Frame(0x00), 20000);  // block 0 asked before the count came
    const std::vector<Reply> replies = TakeReplies(recorder);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(SpacedHex(replies[0].frame), SpacedHex(Frame(0x85, {2, 0})));
    EXPECT_EQ(replies[0].first, 1115173u);
    EXPECT_EQ(replies[0].last, 1116903u);
    EXPECT_EQ(replies[1].frame[4], 0x95);
    EXPECT_EQ(replies[1].first, 1116903u + kByte);
}

// "needspause": a request whose last byte comes less than 50 ms after the
// recorder's last reply byte goes unheard; 50 ms or more, it is answered.
TEST(RecorderTimingFaults, NeedsPauseIgnoresRequestsTooSoonAfterAReply) {
    // The first open, at 10000, is answered: its last byte is due at
    // 10000 + 5000 + 9 * 173 = 16557.
    constexpr uint64_t kReplyEnd = 16557;
    struct Case {
        bool needsPause;
        int64_t gap;  // from the reply's last byte to the next request's last byte
        bool answered;
    };
    const Case cases[] = {
        {true, -1000, false},  // the reply is still coming
        {true, 0, false},      {true, 49999, false}, {true, 50000, true},
        {true, 120000, true},  {false, -1000, true}, {false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.needsPause ? "needspause " : "") << c.gap);
        sim::RecorderSimulator recorder(1101);
        if (c.needsPause) ApplyAll(recorder, {"needspause"});
        Send(recorder, Frame(0x0A), 10000);
        const uint64_t at = static_cast<uint64_t>(static_cast<int64_t>(kReplyEnd) + c.gap);
        if (c.gap >= 0) {
            const std::vector<Reply> first = TakeReplies(recorder);
            ASSERT_EQ(first.size(), 1u);
            ASSERT_EQ(first[0].last, kReplyEnd);
        }
        Send(recorder, Frame(0x05), at);
        const std::vector<Reply> replies = TakeReplies(recorder);
        const size_t expected = (c.gap < 0 ? 1u : 0u) + (c.answered ? 1u : 0u);
        ASSERT_EQ(replies.size(), expected);
        EXPECT_EQ(recorder.ReceivedFrames().size(), 2u);  // heard on the line either way
        if (c.answered) {
            EXPECT_EQ(SpacedHex(replies.back().frame), SpacedHex(Frame(0x85, {0, 0})));
            EXPECT_EQ(replies.back().first, std::max(at + kReplyDelay, kReplyEnd) + kByte);
        }
    }
}

// An unheard request changes nothing: the pause still counts from the last
// reply, and an open that went unheard is not the first open answered.
TEST(RecorderTimingFaults, AnUnheardRequestLeavesNoTrace) {
    sim::RecorderSimulator recorder(1101);
    ApplyAll(recorder, {"needspause", "lateopen"});
    Send(recorder, Frame(0x05), 10000);  // answered: nothing came before it
    ASSERT_EQ(TakeReplies(recorder).size(), 1u);
    const uint64_t replyEnd = 10000 + kReplyDelay + 11 * kByte;
    Send(recorder, Frame(0x0A), replyEnd + 10000);  // too soon: unheard
    EXPECT_TRUE(TakeReplies(recorder).empty());
    EXPECT_FALSE(recorder.Opened());
    Send(recorder, Frame(0x0A), replyEnd + 50000);  // the pause counts from the reply
    const std::vector<Reply> replies = TakeReplies(recorder);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(recorder.Opened());
    EXPECT_EQ(replies[0].first, replyEnd + 50000 + kReplyDelay + kLateOnce + kByte);  // the first open answered
}

// On a pty the recorder is line-paced (no reply delay); a late-once reply
// still comes 1100 ms after the request has crossed the line.
TEST(RecorderTimingFaults, LinePacedRecorderIsLateOnceToo) {
    sim::RecorderSimulator paced(1101);
    paced.SetLinePaced(true);
    ApplyAll(paced, {"lateopen"});
    Send(paced, Frame(0x0A), 1000000);
    Send(paced, Frame(0x0A), 3000000);
    const std::vector<Reply> replies = TakeReplies(paced);
    ASSERT_EQ(replies.size(), 2u);
    const uint64_t crossed = paced.LineMicros(9);  // the request on the line
    EXPECT_EQ(replies[0].first, 1000000 + crossed + kLateOnce + paced.LineMicros(1));
    EXPECT_EQ(replies[1].first, 3000000 + crossed + paced.LineMicros(1));
}

}  // namespace
