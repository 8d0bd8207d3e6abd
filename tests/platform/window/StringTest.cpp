// Strings: formatting as printf does, and copies that share a buffer until one is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/CString.h"

namespace {

// Gives the reference text from the C library itself, so the cases need no hand-written results. A
// result over 511 characters would be cut here.
template <typename... Args>
std::string Printed(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

TEST(StringFormat, WritesWhatPrintfWrites) {
    struct Case {
        const char* format;
        int number;
        const char* text;
    };
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus applies.
    const Case cases[] = {
        {"%04i:%s", 80, "127.0.0.1"},
        {"%04i:%s", 50000, "127.0.0.2"},
        {"%04i:%s", -5, "a"},
        {"%s(%04i) - Connected!", 0, "1.2.3.4"},
        {"select change list:%i", -1, ""},
        {"%d%%%s", -2147483647 - 1, "x"},
        {"%5d|%-5s|", 42, "ab"},
        {"%u and %s", 7, "seven"},
        {"%x:%s", 255, "hex"},
        {"%08.3f", 1, "n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CString formatted;
        // A format containing an 'f' gets 2.5 in place of the case's number, since a %f must be
        // given a double: "%08.3f" yields "0002.500" and the extra text argument is ignored. Even
        // a literal 'f' in a new format would lead here.
        if (std::string(c.format).find('f') != std::string::npos) {
            formatted.Format(c.format, 2.5, c.text);
            EXPECT_EQ(formatted.Bytes(), Printed(c.format, 2.5, c.text));
        } else if (std::string(c.format).rfind("%s", 0) == 0) {
            formatted.Format(c.format, c.text, c.number);
            EXPECT_EQ(formatted.Bytes(), Printed(c.format, c.text, c.number));
        } else {
            formatted.Format(c.format, c.number, c.text);
            EXPECT_EQ(formatted.Bytes(), Printed(c.format, c.number, c.text));
        }
    }
    CString self = "own bytes";
    // The argument points into the string being written, so its bytes must be read before the
    // buffer is replaced.
    self.Format("[%s]", self.GetString());
    EXPECT_EQ(self.Bytes(), "[own bytes]");
}

// Every way of writing a string, on a copy that shares its buffer: the other copy keeps
// its text, and the written one reads as a string of its own would.
TEST(StringCopies, WritingOneLeavesTheOthersText) {
    struct Case {
        const char* name;
        void (*write)(CString&);
        const char* expected;
    };
    const Case cases[] = {
        {"assign", [](CString& s) { s = "other"; }, "other"},
        {"assign bytes", [](CString& s) { s.Assign("xyz", 2); }, "xy"},
        {"assign its own tail", [](CString& s) { s = s.GetString() + 4; }, "log line"},
        {"append", [](CString& s) { s += " more"; }, "the log line more"},
        {"append itself", [](CString& s) { s += s; }, "the log linethe log line"},
        {"append a char", [](CString& s) { s += '!'; }, "the log line!"},
        {"empty", [](CString& s) { s.Empty(); }, ""},
        {"format", [](CString& s) { s.Format("<%s>", s.GetString()); }, "<the log line>"},
        {"buffer", [](CString& s) {
             // This writes straight through the pointer, so GetBuffer must already have parted the
             // copy from the shared buffer, or the original would change too.
             std::snprintf(s.GetBuffer(16), 16, "%s", "written");
             s.ReleaseBuffer();
         }, "written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString original = "the log line";
        CString copy = original;
        // Without sharing at this point, the checks after the write would prove nothing.
        EXPECT_TRUE(copy.SharesBufferWith(original));
        c.write(copy);
        EXPECT_EQ(original.Bytes(), "the log line");
        EXPECT_EQ(copy.Bytes(), c.expected);
        // Reads up to the terminator, so a missing or misplaced one shows even when Bytes() is
        // right.
        EXPECT_EQ(std::string(copy.GetString()), c.expected);
        EXPECT_FALSE(copy.SharesBufferWith(original));
        CString moved = std::move(copy);
        EXPECT_EQ(moved.Bytes(), c.expected);
    }
}

// A log handed back and forth between two strings, each written in turn, keeps every text.
TEST(StringCopies, AHandedLogKeepsEveryText) {
    CString program;
    CString control;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        std::string text = control.Bytes() + line;
        if (text.size() > 4000) text = line;
        program.Assign(text.data(), text.size());
        // From the second pass on, both strings enter sharing one buffer, left by the previous
        // assignment to control; Assign must end that.
        EXPECT_FALSE(program.SharesBufferWith(control) && i > 0);
        control = program;
        expected = text;
        ASSERT_EQ(control.Bytes(), expected);
        ASSERT_EQ(program, control);
    }
    // The two still share after the last pass, so emptying one must leave the other's text.
    control.Empty();
    EXPECT_EQ(program.Bytes(), expected);
    EXPECT_TRUE(control.IsEmpty());
}

}  // namespace
