// Recorder names on Traditional-Chinese systems.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "bridge/convert_name.h"
#include "bridge/tgate.h"
#include "platform/posix/posix_platform.h"
#include "tests/support/sim_bench.h"

namespace {

// Records what it is asked and marks each step, so the order shows.
class StepCodePages : public platform::TextCodePages {
public:
    std::u16string ToUtf16(unsigned codePage, const std::string& text) override {
        calls += "to" + std::to_string(codePage) + "(" + std::to_string(text.size()) + ")";
        return std::u16string(text.begin(), text.end());
    }
    std::string FromUtf16(unsigned codePage, const std::u16string& text, char defaultChar) override {
        calls += " from" + std::to_string(codePage) + "'" + defaultChar + "'";
        return std::string(text.begin(), text.end()) + extra;
    }
    std::string MapToSimplified(const std::string& gbk) override {
        calls += " map";
        return "S:" + gbk;
    }
    std::string calls;
    std::string extra;
};

TEST(ConvertName, Big5ThenGbkThenSimplified) {
    StepCodePages pages;
    EXPECT_EQ(bridge::ConvertName("abc", pages), "S:abc");
    EXPECT_EQ(pages.calls, "to950(3) from936'?' map");
}

TEST(ConvertName, EmptyTextIsLeftAlone) {
    StepCodePages pages;
    EXPECT_EQ(bridge::ConvertName("", pages), "");
    EXPECT_EQ(pages.calls, "");
}

TEST(ConvertName, TextIsLimitedTo255Bytes) {
    StepCodePages pages;
    pages.extra = "zz";  // a conversion that grows the text
    const std::string result = bridge::ConvertName(std::string(300, 'x'), pages);
    EXPECT_EQ(pages.calls.substr(0, 10), "to950(255)");
    EXPECT_EQ(result, "S:" + std::string(255, 'x'));
}

// Byte strings below are Big5 in and GBK out, each checked with
// `iconv -f UTF-8 -t BIG5` / `iconv -f UTF-8 -t GBK` on the text in its comment.
struct RealCase {
    const char* what;
    std::string big5;
    std::string gbk;
};

void ExpectConversions(platform::TextCodePages& pages, const std::vector<RealCase>& cases) {
    for (const RealCase& c : cases) {
        const std::string converted = bridge::ConvertName(c.big5, pages);
        EXPECT_EQ(converted, c.gbk) << c.what;
        EXPECT_EQ(converted.size(), c.gbk.size()) << c.what;
    }
}

TEST(ConvertName, RealTraditionalNamesBecomeSimplifiedGbk) {
    platform::PosixTextCodePages pages;
    std::string gates150, gates127;
    for (int i = 0; i < 150; ++i) gates150 += "\xAA\xF9";  // Big5 門
    for (int i = 0; i < 127; ++i) gates127 += "\xC3\xC5";  // GBK 门
    ExpectConversions(pages, {
        {"門衛 -> 门卫 (gate guard)", "\xAA\xF9\xBD\xC3", "\xC3\xC5\xCE\xC0"},
        {"東樓 -> 东楼 (east building)", "\xAA\x46\xBC\xD3", "\xB6\xAB\xC2\xA5"},
        {"資料 -> 资料", "\xB8\xEA\xAE\xC6", "\xD7\xCA\xC1\xCF"},
        {"頭髮 -> 头发", "\xC0\x59\xBE\x76", "\xCD\xB7\xB7\xA2"},
        {"1號門 -> 1号门, ASCII kept", "1\xB8\xB9\xAA\xF9", "1\xBA\xC5\xC3\xC5"},
        {"中: the same in both scripts", "\xA4\xA4", "\xD6\xD0"},
        {"plain ASCII", "Gate 1", "Gate 1"},
        // U+2027 HYPHENATION POINT is in Big5 but not in GBK.
        {"東‧樓 -> 东?楼", "\xAA\x46\xA1\x45\xBC\xD3", "\xB6\xAB?\xC2\xA5"},
        // OpenCC maps 鰆 to U+4CA0, which GBK lacks: the traditional form stays.
        {"鰆門 -> 鰆门", "\xF5\x73\xAA\xF9", "\xF6\x6A\xC3\xC5"},
        {"empty", "", ""},
        // 301 bytes: cut to 255, which ends on a whole character here.
        {"x + 150 x 門 -> x + 127 x 门", "x" + gates150, "x" + gates127},
        // 300 bytes: the cut leaves half a character, which reads as U+FFFD.
        {"150 x 門 -> 127 x 门 + ?", gates150, gates127 + "?"},
    });
}

// A folder of its own for OpenCC configurations, removed afterwards.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/convert_name_test.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr) path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string path_;
};

// An OpenCC configuration over one text dictionary ("from<TAB>to" lines, UTF-8).
std::string WriteOpenCcConfig(const TempDir& dir, const std::string& dictionary) {
    dir.Write("dict.txt", dictionary);
    return dir.Write("config.json",
                     R"({"name": "test", "segmentation": {"type": "mmseg", "dict": {"type": "text", "file": "dict.txt"}},)"
                     R"( "conversion_chain": [{"dict": {"type": "text", "file": "dict.txt"}}]})");
}

TEST(ConvertName, MappedCharactersOfAnotherGbkLengthAreNotTaken) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // 門 -> 门门 (4 bytes), 衛 -> W (1 byte), 東 -> U+4CA0 (not in GBK), 樓 -> 楼 (2 bytes).
    platform::PosixTextCodePages pages(
        WriteOpenCcConfig(dir, "\u9580\t\u95E8\u95E8\n\u885B\tW\n\u6771\t\u4CA0\n\u6A13\t\u697C\n"));
    ExpectConversions(pages, {
        {"門衛東樓 -> 門衛東楼", "\xAA\xF9\xBD\xC3\xAA\x46\xBC\xD3", "\xE9\x54\xD0\x6C\x96\x7C\xC2\xA5"},
        {"樓A門 -> 楼A門", "\xBC\xD3" "A\xAA\xF9", "\xC2\xA5" "A\xE9\x54"},
        {"資: not in the dictionary", "\xB8\xEA", "\xD9\x59"},
    });
}

TEST(ConvertName, WithoutOpenCcTheGbkTextIsSentUnmapped) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string configs[] = {
        dir.path() + "/missing.json",
        dir.Write("broken.json", "{\"name\": "),
        dir.Write("no_dict.json", R"({"name": "x", "segmentation": {"type": "mmseg", "dict": {"type": "text", "file": "gone.txt"}},)"
                                  R"( "conversion_chain": [{"dict": {"type": "text", "file": "gone.txt"}}]})"),
    };
    for (const std::string& config : configs) {
        platform::PosixTextCodePages pages(config);
        // 門衛 in GBK, the traditional characters kept; twice, as the failed load is remembered.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(bridge::ConvertName("\xAA\xF9\xBD\xC3", pages), "\xE9\x54\xD0\x6C") << config;
        }
    }
}

TEST(PosixTextCodePages, MapToSimplifiedKeepsWhatIsNoGbkCharacter) {
    platform::PosixTextCodePages pages;
    struct Case {
        const char* what;
        std::string gbk;
        std::string mapped;
    };
    const Case cases[] = {
        {"門 then a lone lead byte at the end", "\xE9\x54\x81", "\xC3\xC5\x81"},
        {"lead byte before a byte that cannot trail", "\x81\x30\xE9\x54", "\x81\x30\xC3\xC5"},
        {"0x80 and 0xFF", "\x80\xFF", "\x80\xFF"},
        {"a pair GBK leaves unassigned", "\xA2\xA0\xE9\x54", "\xA2\xA0\xC3\xC5"},
        {"simplified text stays", "\xC3\xC5\xCE\xC0", "\xC3\xC5\xCE\xC0"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages.MapToSimplified(c.gbk), c.mapped) << c.what;
    }
}

TEST(NameForRecorder, ConvertsOnlyOnTraditionalChineseSystems) {
    struct Case {
        uint16_t language;
        std::string expected;
    };
    for (const Case& c : {Case{0x0404, "S:abc"}, Case{0x0804, "abc"}, Case{0x0409, "abc"}}) {
        testing_support::SimBench bench(1101, c.language);
        StepCodePages pages;
        bench.environment.codePages = &pages;
        bridge::Tgate gate(bench.environment);
        EXPECT_EQ(gate.NameForRecorder("abc"), c.expected) << std::hex << c.language;
    }
}

}  // namespace
