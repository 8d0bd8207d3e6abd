// The hex send encoding and its check byte, against a small model, for send texts of any
// length (also beyond the 4,095 characters that a hex send takes). Two sends in a row:
// nothing of the first reaches the second's frame.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZarvioDlg.h"
#include "support/FuzzWindow.h"

namespace {

const size_t kTaken = 4095;  // characters of the send text that a hex send takes
const size_t kCheckIndex = 35;

int ModelDigit(unsigned char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 0;
}

// The frame that goes on the wire.
std::vector<unsigned char> ModelFrame(const std::string& sendText) {
    const std::string text = sendText.substr(0, kTaken);
    const size_t count = (text.size() + 2) / 3;
    // Past the text stands its terminator, read as the digit 0.
    auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    std::vector<unsigned char> frame(count);
    for (size_t i = 0; i < count; ++i)
        frame[i] = static_cast<unsigned char>(ModelDigit(at(3 * i)) * 16 + ModelDigit(at(3 * i + 1)));
    if (count > kCheckIndex) {
        unsigned char check = 0;
        for (size_t i = 4; i <= 34; ++i) check ^= frame[i];
        frame[kCheckIndex] = check;
    }
    return frame;
}

// A send text: bytes of the input, or a group of them repeated to a given length.
std::string SendText(FuzzedDataProvider& input) {
    if (!input.ConsumeBool()) return input.ConsumeRandomLengthString(6000);
    const std::string group = input.ConsumeRandomLengthString(12);
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, 9000);
    std::string text;
    if (group.empty()) return text;
    while (text.size() < length) text += group;
    text.resize(length);
    return text;
}

std::string Hex(const unsigned char* bytes, size_t n) {
    std::string out;
    char pair[4];
    for (size_t i = 0; i < n && i < 64; ++i) {
        std::snprintf(pair, sizeof pair, "%02X ", bytes[i]);
        out += pair;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CTerminalDlg* dlg = new CTerminalDlg;
    // What follows the frame buffer: an overrun would change it.
    std::memset(dlg->m_localIps, 'L', sizeof dlg->m_localIps);
    FuzzedDataProvider input(data, size);
    for (int send = 0; send < 2 && (send == 0 || input.remaining_bytes() > 0); ++send) {
        const std::string text = SendText(input);
        dlg->m_strSend.Assign(text.data(), text.size());
        const int count = dlg->EncodeHexSend();
        const std::vector<unsigned char> want = ModelFrame(text);
        FUZZ_CHECK(count == static_cast<int>(want.size()), "text of %zu: count %d, want %zu",
                   text.size(), count, want.size());
        FUZZ_CHECK(count <= static_cast<int>(sizeof dlg->m_sendFrame), "frame of %d", count);
        FUZZ_CHECK(std::equal(want.begin(), want.end(), dlg->m_sendFrame),
                   "text %s\n  got  %s\n  want %s", fuzz::Printable(text).c_str(),
                   Hex(dlg->m_sendFrame, want.size()).c_str(), Hex(want.data(), want.size()).c_str());
        FUZZ_CHECK(dlg->m_strSend.Bytes() == text, "the send text changed");
        for (const char* row : dlg->m_localIps)
            for (int i = 0; i < 16; ++i) FUZZ_CHECK(row[i] == 'L', "the buffer after the frame changed");
    }
    dlg->m_strSend.Assign("", 0);  // the next input starts from an empty send text
    return 0;
}
