// The record download conversation against the simulated recorder: the
// frames sent, the acknowledgements counted, the results on faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/tgate.h"
#include "sim/recorder/recorder_sim.h"
#include "tests/support/sim_bench.h"

namespace {

using Block = std::vector<uint8_t>;

// A 1101 record: second, minute, hour, day, month, year - 2000, 4 identifier bytes.
Block Record1101(uint8_t minute, uint8_t id) { return {0x00, minute, 0x0A, 0x14, 0x05, 0x18, 0x12, 0x34, 0x56, id}; }

std::string Line1101(int minute, int id) {
    char line[64];
    std::snprintf(line, sizeof line, "123456%02X,2024-05-20 10:%02d:00\r\n", id, minute);
    return line;
}

Block Join(std::initializer_list<Block> records) {
    Block out;
    for (const Block& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

class RecordsTest : public ::testing::Test {
protected:
    void Open(int recorderModel, int etype, bridge::ProgressDisplay* progress = nullptr) {
        bench = std::make_unique<testing_support::SimBench>(recorderModel);
        bench->environment.progress = progress;
        recorder = &bench->recorder;
        gate = std::make_unique<bridge::Tgate>(bench->environment);
        ASSERT_GT(gate->OpenUsb(etype), 0);
        bench->clock.ClearSleeps();
    }
    void TearDown() override { gate.reset(); }

    int Acks() const { return recorder->CommandsReceived(0x00); }
    int Repeats() const { return recorder->CommandsReceived(0xFF); }

    std::unique_ptr<testing_support::SimBench> bench;
    sim::RecorderSimulator* recorder = nullptr;
    std::unique_ptr<bridge::Tgate> gate;
};

TEST_F(RecordsTest, DownloadsEveryBlockInOrderWithOneMoreAcknowledgement) {
    Open(1101, 1101);
    recorder->SetBlocks({Join({Record1101(1, 0x01), Record1101(2, 0x02)}), Join({Record1101(3, 0x03)}),
                         Join({Record1101(4, 0x04), Record1101(5, 0x05), Record1101(6, 0x06), Record1101(7, 0x07)})});
    EXPECT_EQ(gate->GetRecords(), Line1101(1, 1) + Line1101(2, 2) + Line1101(3, 3) + Line1101(4, 4) +
                                      Line1101(5, 5) + Line1101(6, 6) + Line1101(7, 7));
    EXPECT_EQ(recorder->CommandsReceived(0x05), 1);  // the block-count request of this model
    EXPECT_EQ(Acks(), 4);
    EXPECT_EQ(Repeats(), 0);
}

// Model 1002 sits behind the USB link; its upload ends with its last block.
TEST(UsbRecords, Model1002EndsWithoutTheFinalAcknowledgement) {
    testing_support::UsbSimBench bench(1002, {"PDIUSBD12 USB Device"});
    bridge::Tgate gate(bench.environment);
    ASSERT_EQ(gate.OpenUsb(1002), 9);
    EXPECT_EQ(gate.Transport(), bridge::TRANSPORT_EASYUSB);

    // minute, hour, day, month, identifier A (bytes 6-7), events 01 00 00 00.
    const Block record = {0x5A, 0x3C, 0x1E, 0x0A, 0x14, 0x05, 0x12, 0x34, 0x01, 0x00, 0x00, 0x00};
    bench.recorder.SetBlocks({record, record, record});
    const std::string line = "1234,3C5A,05201030,(1.)\r\n";
    EXPECT_EQ(gate.GetRecords(), line + line + line);
    EXPECT_EQ(bench.recorder.CommandsReceived(0x00), 3);  // one per block, no final one
    // Frames go out on pipe 3 and replies come back on pipe 2, blocks with 2000 ms.
    EXPECT_EQ(bench.libraries.CallsOf("WriteData").size(), bench.libraries.CallsOf("WriteData 3 9 1000").size());
    EXPECT_EQ(bench.libraries.CallsOf("ReadData 2 59 2000").size(), 3u);

    // Its erase: five tries, each with a 1000 ms pause before reading.
    bench.recorder.Faults().silent = true;
    bench.clock.ClearSleeps();
    EXPECT_EQ(gate.ErasureRecords(), -3001);
    EXPECT_EQ(bench.recorder.CommandsReceived(0x04), 5);
    EXPECT_EQ(bench.clock.Sleeps(), (std::vector<uint32_t>{1000, 1000, 1000, 1000, 1000}));
    // The pause's timeout reaches the library as it is.
    EXPECT_EQ(bench.libraries.CallsOf("ReadData 2 11 -1000").size(), 5u);
}

TEST_F(RecordsTest, NoBlocksMeansOnlyTheCountRequest) {
    Open(1101, 1101);
    EXPECT_EQ(gate->GetRecords(), "");
    EXPECT_EQ(recorder->ReceivedFrames().size(), 2u);  // open, count request
    EXPECT_EQ(Acks(), 0);
}

TEST_F(RecordsTest, AFailedLastBlockDropsEverything) {
    Open(1101, 1101);
    recorder->SetBlocks({Record1101(1, 1), Record1101(2, 2), Record1101(3, 3)});
    recorder->Faults().failBlock = 2;
    EXPECT_EQ(gate->GetRecords(), "readerror");
    EXPECT_EQ(Acks(), 3);     // no final acknowledgement after a failure
    EXPECT_EQ(Repeats(), 2);  // one between two reads, none after the last
}

TEST_F(RecordsTest, ABadBlockIsAskedForAgain) {
    Open(1101, 1101);
    recorder->SetBlocks({Record1101(1, 1), Record1101(2, 2)});
    recorder->Faults().badOnceBlock = 0;
    EXPECT_EQ(gate->GetRecords(), Line1101(1, 1) + Line1101(2, 2));
    EXPECT_EQ(Repeats(), 1);
    EXPECT_EQ(Acks(), 3);
}

// A recorder whose sum rule differs sends the same block again when asked:
// the identical copy is taken.
TEST_F(RecordsTest, ABlockWithAWrongChecksumIsTakenWhenItsCopyMatches) {
    Open(1101, 1101);
    recorder->SetBlocks({Record1101(1, 1)});
    recorder->Faults().corruptBlock = 0;
    EXPECT_EQ(gate->GetRecords(), Line1101(1, 1));
    EXPECT_EQ(Repeats(), 1);
}

TEST_F(RecordsTest, SilentRecorderGivesReaderrorAfterThreeCountRequests) {
    Open(1101, 1101);
    recorder->Faults().silent = true;
    EXPECT_EQ(gate->GetRecords(), "readerror");  // not "", which reads as "no records"
    EXPECT_EQ(recorder->CommandsReceived(0x05), 3);
    EXPECT_EQ(gate->GetRecordsEx(1), "readerror");
    EXPECT_EQ(gate->GetBackupRecords(), "readerror");
    EXPECT_EQ(gate->GetRecordCount(), -3001);
}

TEST_F(RecordsTest, RecordCountUsesCommand6ForEveryModel) {
    Open(2001, 2001);
    const Block record = {0x12, 0x34, 0x56, 0x78, 0x00, 0x30, 0x10, 0x20, 0x05};  // 9-byte record
    recorder->SetBlocks({Join({record, record}), record});
    EXPECT_EQ(gate->GetRecordCount(), 3);
    EXPECT_EQ(recorder->CommandsReceived(0x06), 1);
    EXPECT_EQ(recorder->CommandsReceived(0x03), 0);
}

TEST_F(RecordsTest, ProgressFollowsTheBlocks) {
    class Display : public bridge::ProgressDisplay {
    public:
        bool Show() override { return log += "show ", true; }
        void SetRange(int low, int high) override { log += "range " + std::to_string(low) + "-" + std::to_string(high) + " "; }
        void SetPosition(int p) override { log += std::to_string(p) + " "; }
        void Close() override { log += "close"; }
        std::string log;
    } display;
    Open(1101, 1101, &display);
    recorder->SetBlocks({Record1101(1, 1), Record1101(2, 2), Record1101(3, 3), Record1101(4, 4), Record1101(5, 5)});
    const std::string withWindow = gate->GetRecordsEx(1);
    EXPECT_EQ(display.log, "show range 0-5 0 1 2 3 4 close");
    EXPECT_EQ(withWindow.size(), 5 * Line1101(1, 1).size());

    // A plain GetRecords never touches the window.
    display.log.clear();
    gate->GetRecords();
    EXPECT_EQ(display.log, "");
}

TEST(EraseRecords, ParametersPerModel) {
    struct Case {
        int recorder;
        int etype;
        uint8_t command;
        int frames;                   // erase requests sent to a silent recorder
        std::vector<uint32_t> sleeps;  // the pauses, and the 50 ms the link keeps once a try went unanswered
    };
    const Case cases[] = {
        {1101, 1101, 0x04, 5, {1000, 50, 1000, 50, 1000, 50, 1000, 50, 1000}},
        {1103, 1104, 0x04, 5, {1000, 50, 1000, 50, 1000, 50, 1000, 50, 1000}},
        {2001, 2001, 0x04, 1, {100}},
        {2002, 2002, 0x04, 1, {100}},
        {8004, 8004, 0x04, 3, {50, 50}},
        {3002, 3002, 0x05, 3, {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.etype);
        testing_support::SimBench bench(c.recorder);
        bridge::Tgate gate(bench.environment);
        gate.OpenUsb(c.etype);
        bench.recorder.Faults().silent = true;
        bench.clock.ClearSleeps();
        EXPECT_LT(gate.ErasureRecords(), 0);
        EXPECT_EQ(bench.recorder.CommandsReceived(c.command), c.frames);
        EXPECT_EQ(bench.clock.Sleeps(), c.sleeps);
    }
}

TEST_F(RecordsTest, EraseClearsTheRecorderAndReportsTheReplyLength) {
    Open(1101, 1101);
    recorder->SetBlocks({Record1101(1, 1)});
    const uint32_t start = bench->clock.Millis();
    EXPECT_EQ(gate->ErasureRecords(), 9);
    EXPECT_GE(bench->clock.Millis() - start, 1500u);  // the recorder took its time
    EXPECT_TRUE(recorder->Blocks().empty());
    EXPECT_EQ(gate->GetRecords(), "");
}

TEST_F(RecordsTest, BackupRecordsComeDownAsModel8004Blocks) {
    Open(8004, 8004);
    // "B" record: identifier 11223344, 2024-05-20 10:30:00, second identifier, events 1 and 3.
    const Block record = {'B', 0x11, 0x22, 0x33, 0x44, 24, 5, 20, 10, 30, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0x05, 0, 0, 0};
    recorder->SetBackupBlocks({record, record});
    EXPECT_EQ(gate->GetBackupRecords(), "0,11223344,AABBCCDD,0,0,20240520103000,(1.3.)\r\n"
                                        "0,11223344,AABBCCDD,0,0,20240520103000,(1.3.)\r\n");
    EXPECT_EQ(recorder->CommandsReceived(0x42), 1);
    EXPECT_EQ(Acks(), 3);
    EXPECT_EQ(gate->ErasureBackupRecords(), 9);
    EXPECT_TRUE(recorder->BackupBlocks().empty());
}

TEST_F(RecordsTest, Model1107ReadsOnePagePerRequest) {
    Open(1107, 1107);
    std::vector<Block> records;
    for (int i = 0; i < 250; ++i) {
        records.push_back({0x12, 0x34, 0x56, static_cast<uint8_t>(i), 0, 30, 10, 20, 5, 24,
                           0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    }
    recorder->SetPageRecords(records);
    const std::string page = gate->GetRecordsEx(2);
    const std::vector<uint8_t>& request = recorder->ReceivedFrames().back();
    EXPECT_EQ(request, (Block{0xD5, 0xD5, 0x02, 0x00, 0x05, 0x02, 0x07, 0x00, 0x0D, 0x0A}));
    EXPECT_EQ(page.substr(0, 60), "123456C8,240520103000,00010203040506070809\r\n123456C9,2405201");
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 50);  // records 200 to 249
    const std::string full = gate->GetRecordsEx(1);
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 100);  // a page holds at most 100

    recorder->Faults().silent = true;
    EXPECT_EQ(gate->GetRecordsEx(0), "error");
    EXPECT_EQ(Acks(), 0);
}

}  // namespace
