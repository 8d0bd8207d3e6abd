// How a hex send text becomes a frame, with the check byte at index 35.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZarvioDlg.h"
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

// Feeds text to EncodeHexSend through m_strSend and compares the bytes it leaves in m_sendFrame
// with worked frames. The encoder goes by position, three characters to a byte: high digit, low
// digit, and one that is skipped whatever it is. The tests go from single digits to short texts,
// then to the check byte at index 35 and the length limit. The dialog object needs no window for
// this.
std::string Encode(CTerminalDlg& dlg, const std::string& text) {
    dlg.m_strSend = CString(text.data(), static_cast<int>(text.size()));
    const int count = dlg.EncodeHexSend();
    // The explicit count keeps zero bytes in the result and leaves out what an earlier, longer
    // frame left in the buffer.
    return std::string(reinterpret_cast<const char*>(dlg.m_sendFrame), static_cast<size_t>(count));
}

// "AA BB CC DD 01 02 " and then groups of "00 ", count bytes in all, the last without space.
std::string Frame(int count) {
    std::string text = "AA BB CC DD 01 02";
    for (int i = 6; i < count; ++i) text += " 00";
    return text;
}

TEST(HexDigitValueTest, DigitsInBothCasesAndZeroForAnythingElse) {
    const std::string digits = "0123456789ABCDEFabcdef";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(values[i], CTerminalDlg::HexDigitValue(digits[i])) << digits[i];
    // High bytes are negative where char is signed; they must count as no digit too.
    for (char ch : std::string(" ,gGzZ\r\n") + Bytes({0x00, 0x80, 0xC4, 0xFF}))
        EXPECT_EQ(0, CTerminalDlg::HexDigitValue(ch)) << static_cast<int>(ch);
}

TEST(HexEncodeTest, WorkedExamples) {
    CTerminalDlg dlg;
    struct Case {
        std::string text;
        std::string frame;
    };
    // In 12345 the 3 falls in the skipped place, which gives 12 45; in 0102 the last 2 is a high
    // digit without a low one, which gives 20. A missing or foreign digit counts as zero.
    const Case cases[] = {
        {"01 02 03", Bytes({0x01, 0x02, 0x03})},
        {"FF ff 7e", Bytes({0xFF, 0xFF, 0x7E})},
        {"0102", Bytes({0x01, 0x20})},
        {"12345", Bytes({0x12, 0x45})},
        {"A", Bytes({0xA0})},
        {"0", Bytes({0x00})},
        {"9", Bytes({0x90})},
        {"1g", Bytes({0x10})},
        {"1 2 3", Bytes({0x10, 0x03})},
        {" 01", Bytes({0x00})},
        {"01\r\n02", Bytes({0x01, 0x00})},
        {Bytes({0xC4, 0xE3, 0x20, 0x41}), Bytes({0x00, 0xA0})},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(c.frame, Encode(dlg, c.text));
    }
}

TEST(HexEncodeTest, TheCheckByteTakesIndex35InFramesOf36BytesOrMore) {
    CTerminalDlg dlg;
    const std::string head = Bytes({0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x02}) + std::string(29, '\0');

    const std::string frame35 = Encode(dlg, Frame(35));
    EXPECT_EQ(head, frame35);  // no check byte on the wire

    const std::string frame36 = Encode(dlg, Frame(36));
    // The 107 characters taken whole, with their terminator: 36 groups, the last one short.
    EXPECT_EQ(107u, std::strlen(dlg.m_sendText));
    EXPECT_EQ(Frame(36), dlg.m_sendText);
    EXPECT_EQ(head + Bytes({0x03}), frame36);

    const std::string frame37 = Encode(dlg, Frame(36) + " 7F");
    EXPECT_EQ(head + Bytes({0x03, 0x7F}), frame37);
}

TEST(HexEncodeTest, OnlyBytesFourToThirtyFourEnterTheCheckByte) {
    CTerminalDlg dlg;
    const std::string base = Frame(40);
    const unsigned char check = static_cast<unsigned char>(Encode(dlg, base)[35]);
    EXPECT_EQ(0x03, check);
    // Bytes 0-3, 36 and later, and the value typed in the 36th group change nothing in it.
    for (int index : {0, 1, 2, 3, 35, 36, 39}) {
        std::string text = base;
        // This is the high digit of the byte: at index 3, DD becomes 7D.
        text[static_cast<size_t>(3 * index)] = '7';
        const std::string frame = Encode(dlg, text);
        EXPECT_EQ(check, static_cast<unsigned char>(frame[35])) << index;
    }
    // Each of bytes 4-34 does.
    for (int index : {4, 20, 34}) {
        std::string text = base;
        text[static_cast<size_t>(3 * index)] = '7';
        // Byte 4 goes from 01 to 71, byte 20 from 00 to 70; either way the check goes from 03 to
        // 73.
        EXPECT_EQ(check ^ 0x70, static_cast<unsigned char>(Encode(dlg, text)[35])) << index;
    }
}

TEST(HexEncodeTest, TheLongestTextIsTakenWholeAndALongerOneIsCutThere) {
    CTerminalDlg dlg;
    std::string text;
    while (text.size() < 4095) text += "5A ";
    text.resize(4095);
    EXPECT_EQ(1365u, Encode(dlg, text).size());
    // Beyond 4095 characters the text is cut at that length; no buffer is overrun.
    const std::string longer = text + std::string(6000, '7');
    const std::string frame = Encode(dlg, longer);
    // Uncut, the 10095 characters would make 3365 bytes.
    EXPECT_EQ(1365u, frame.size());
    EXPECT_EQ(0x5A, static_cast<unsigned char>(frame.back()));
}

}  // namespace
}  // namespace terminal_test
