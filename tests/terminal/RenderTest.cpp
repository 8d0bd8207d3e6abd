// How received bytes become log text, in text and in hexadecimal mode.
#include <gtest/gtest.h>

#include <string>

#include "ZarvioDlg.h"
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

// Calls RenderChunk on a byte string and returns the text it wrote, checking the terminator on the
// way. The tests use it to compare text mode with a table of short inputs, then with long runs
// where one odd item moves through each position, and hexadecimal mode with an independently built
// expectation. In text mode the output is as long as the input; in hexadecimal mode it is three
// times as long.
std::string Render(const std::string& bytes, bool hex) {
    // Three characters a byte is the hexadecimal worst case, plus one for the NUL. The # filling
    // makes a missing terminator show.
    std::string out(3 * bytes.size() + 1, '#');
    const int n = CTerminalDlg::RenderChunk(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<int>(bytes.size()), hex, out.data());
    EXPECT_EQ('\0', out[static_cast<size_t>(n)]);
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(RenderTest, TextModeKeepsPrintablesLineEndsAndPairsOfHighBytes) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    // High bytes pair from the left: C4 E3 C4 is one pair and a lone byte, shown as a question
    // mark. A byte below 80 never completes a pair, so C4 41 gives "?A". Other control bytes than
    // CR and LF become question marks, but 7F stays.
    const Case cases[] = {
        {"AB\r\n", "AB\r\n"},
        {Bytes({0x00, 0x09, 0x1B}), "???"},
        {Bytes({0x7F}), Bytes({0x7F})},
        {Bytes({0x20, 0x7E}), " ~"},
        {Bytes({0xC4, 0xE3}), Bytes({0xC4, 0xE3})},
        {Bytes({0xC4, 0x41}), "?A"},
        {Bytes({0x41, 0xC4}), "A?"},
        {Bytes({0xC4, 0xE3, 0xC4, 0x0D}), Bytes({0xC4, 0xE3, '?', 0x0D})},
        {Bytes({0xC4, 0xE3, 0xC4}), Bytes({0xC4, 0xE3, '?'})},
        {Bytes({0x80, 0x80, 0x80, 0x80}), Bytes({0x80, 0x80, 0x80, 0x80})},
        {Bytes({0xFF, 0x0A}), "?\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::string shown = Render(c.bytes, false);
        EXPECT_EQ(c.shown, shown);
        EXPECT_EQ(c.bytes.size(), shown.size());
    }
}

// Long plain runs with one other byte, or a pair of high bytes, at every position: the
// bytes around it stay as they are, wherever it falls among them.
TEST(RenderTest, TextModeShowsLongRunsTheSameWhereverAnOtherByteFalls) {
    struct Case {
        std::string other;
        std::string shown;
    };
    const Case cases[] = {
        {Bytes({0x00}), "?"},
        {Bytes({0x1F}), "?"},
        {"\r", "\r"},
        {"\n", "\n"},
        {Bytes({0x7F}), Bytes({0x7F})},
        {Bytes({0x80}), "?"},
        {Bytes({0xFF}), "?"},
        {Bytes({0xC4, 0xE3}), Bytes({0xC4, 0xE3})},
        {Bytes({0xC4, 0x0D}), "?\r"},
        {Bytes({0xC4, 0xE3, 0xC4}), Bytes({0xC4, 0xE3, '?'})},
    };
    const std::string run = "The quick brown fox, 0123456789 ~";
    for (const Case& c : cases) {
        // The end counts as a position too, so the 33 characters give 34 places; at the last one a
        // lone high byte has nothing after it.
        for (size_t at = 0; at <= run.size(); ++at) {
            SCOPED_TRACE(testing::PrintToString(c.other) + " at " + std::to_string(at));
            const std::string bytes = run.substr(0, at) + c.other + run.substr(at);
            EXPECT_EQ(run.substr(0, at) + c.shown + run.substr(at), Render(bytes, false));
        }
    }
}

TEST(RenderTest, HexModeWritesEveryByteAsTwoDigitsAndASpace) {
    EXPECT_EQ("00 FF 0A ", Render(Bytes({0x00, 0xFF, 0x0A}), true));
    EXPECT_EQ("0D 0A C4 E3 7F ", Render(Bytes({0x0D, 0x0A, 0xC4, 0xE3, 0x7F}), true));
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string shown = Render(all, true);
    ASSERT_EQ(768u, shown.size());
    // Byte b starts at 3 * b, here at 513.
    EXPECT_EQ("AB ", shown.substr(3 * 0xAB, 3));
    // The chunk contains CR and LF, but as digits they break no line; the letters are capitals.
    EXPECT_EQ(std::string::npos, shown.find_first_of("\r\nabcdef"));
    // Every byte at every offset of a chunk of every length up to 256.
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t length = 1; length <= all.size(); ++length) {
        // Taking the tail moves each byte to a new offset as the length grows: FF is at 0 in a
        // chunk of one and at 1 in a chunk of two.
        const std::string chunk = all.substr(all.size() - length);
        std::string want;
        // Without the cast to unsigned char, a high byte could give a negative index into the
        // digits.
        for (const char b : chunk)
            want += std::string{kDigits[static_cast<unsigned char>(b) >> 4],
                                kDigits[static_cast<unsigned char>(b) & 0x0F], ' '};
        // Stops at the first wrong length instead of reporting each one after it.
        ASSERT_EQ(want, Render(chunk, true)) << length << " bytes";
    }
}

}  // namespace
}  // namespace terminal_test
