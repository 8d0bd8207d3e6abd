#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/CString.h"

namespace {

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
    const Case cases[] = {
        {"%04i:%s", 80, "127.0.0.1"},
        {"%04i:%s", 50000, "10.0.0.2"},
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
    self.Format("[%s]", self.GetString());
    EXPECT_EQ(self.Bytes(), "[own bytes]");
}

}  // namespace
