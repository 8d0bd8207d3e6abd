// The receive log on the real terminal window: chunks in text and hex mode, event lines,
// the operator's edits, "清空" and the screen, against a small model of the log's rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ZarvioDlg.h"
#include "qt/Edit.h"
#include "qt/Gbk.h"
#include "support/FuzzWindow.h"

namespace {

const size_t kLogCapacity = 32767;
const size_t kDropLength = 4000;
const int kMaxChunk = 1024;

// One chunk as the log shows it.
std::string ModelRender(const std::vector<unsigned char>& chunk, bool hex) {
    std::string out;
    const size_t n = chunk.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = chunk[i];
        if (hex) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X ", b);
            out += pair;
        } else if (b >= 0x20 && b <= 0x7F) {
            out += static_cast<char>(b);
        } else if (b >= 0x80 && i + 1 < n && chunk[i + 1] >= 0x80) {
            out += static_cast<char>(b);
            out += static_cast<char>(chunk[++i]);
        } else if (b == '\r' || b == '\n') {
            out += static_cast<char>(b);
        } else {
            out += '?';
        }
    }
    return out;
}

// Most bytes made printable ASCII, so that long plain runs meet the other bytes anywhere.
void MostlyPlain(std::vector<unsigned char>& chunk) {
    static const unsigned char kOthers[] = {0x00, 0x0D, 0x0A, 0x1F, 0x7F, 0x80, 0xC4, 0xFF};
    for (unsigned char& b : chunk)
        b = b < 0xE0 ? static_cast<unsigned char>(0x20 + b % 0x60) : kOthers[b % 8];
}

// The log as the terminal keeps it, and what the receive box holds.
struct Model {
    std::string log;
    std::string box;
    bool hex = false;

    void Chunk(const std::vector<unsigned char>& chunk) {
        log = box;
        if (log.size() > kDropLength) log.clear();
        Append(ModelRender(chunk, hex));
    }
    void Line(const std::string& line) { Append(line); }
    // A log that has no room for the text is dropped; the text alone is cut to fit.
    void Append(const std::string& text) {
        if (log.size() + text.size() > kLogCapacity) log.clear();
        log += text.substr(0, kLogCapacity);
        box = log;
    }
    void Clear() { log.clear(), box.clear(); }
};

struct Terminal {
    CTerminalDlg dlg;
    platform::DialogHost* host = nullptr;
    platform::EditControl* receive = nullptr;
    QPlainTextEdit* box = nullptr;
    QAbstractButton* hexDisplay = nullptr;
    QAbstractButton* clear = nullptr;
};

// The terminal, made once for the process; each input finds it reset.
Terminal& TheTerminal() {
    static Terminal* terminal = [] {
        auto* t = new Terminal;
        t->host = fuzz::OpenWindow(t->dlg, *FindDialogTemplate(IDD_TERMINAL_DIALOG));
        t->dlg.UpdateData(FALSE);  // binds the controls, as the start-up does
        t->receive = dynamic_cast<platform::EditControl*>(t->host->Control(IDC_RECEIVE_TEXT));
        t->box = qobject_cast<QPlainTextEdit*>(fuzz::ControlWidget(t->host, IDC_RECEIVE_TEXT));
        t->hexDisplay = qobject_cast<QAbstractButton*>(fuzz::ControlWidget(t->host, IDC_HEX_DISPLAY));
        t->clear = qobject_cast<QAbstractButton*>(fuzz::ControlWidget(t->host, IDC_CLEAR));
        FUZZ_CHECK(t->receive && t->box && t->hexDisplay && t->clear, "terminal controls");
        return t;
    }();
    return *terminal;
}

// The buffers after the log's: an overrun of the log would change them (AddressSanitizer
// does not see one inside the object).
const char kSendTextMark = 'S';
const unsigned char kFrameMark = 0x5A;

void MarkNeighbours(Terminal& t) {
    std::memset(t.dlg.m_sendText, kSendTextMark, sizeof t.dlg.m_sendText);
    std::memset(t.dlg.m_sendFrame, kFrameMark, sizeof t.dlg.m_sendFrame);
}

bool NeighboursIntact(const Terminal& t) {
    for (char c : t.dlg.m_sendText)
        if (c != kSendTextMark) return false;
    for (unsigned char b : t.dlg.m_sendFrame)
        if (b != kFrameMark) return false;
    return true;
}

void CheckLog(Terminal& t, const Model& model, const char* after) {
    FUZZ_CHECK(NeighboursIntact(t), "after %s: the buffers beside the log changed", after);
    const std::string& shown = t.dlg.m_strReceive.Bytes();
    FUZZ_CHECK(shown == model.log, "after %s: log\n  got  %s\n  want %s", after,
               fuzz::Printable(shown).c_str(), fuzz::Printable(model.log).c_str());
    const size_t kept = std::strlen(t.dlg.m_logBuf);
    FUZZ_CHECK(kept <= kLogCapacity, "after %s: m_logBuf holds %zu", after, kept);
    FUZZ_CHECK(std::string(t.dlg.m_logBuf, kept) == model.log, "after %s: m_logBuf differs", after);
    FUZZ_CHECK(t.receive->Text() == model.log, "after %s: the box keeps other bytes", after);
}

// Text the operator types: what a keyboard gives, so no NUL.
QString OperatorText(FuzzedDataProvider& input) {
    std::string bytes = input.ConsumeRandomLengthString(512);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    const int repeat = input.ConsumeIntegralInRange(1, 80);
    std::string typed;
    for (int i = 0; i < repeat; ++i) typed += bytes;
    return platform::gbk::Decode(typed);
}

// Back to the start of every input: the log cleared ("清空"), text display, on the screen.
void Reset(Terminal& t) {
    t.clear->click();
    if (t.hexDisplay->isChecked()) t.hexDisplay->click();
    fuzz::DeliverPostedEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Terminal& t = TheTerminal();
    MarkNeighbours(t);
    Model model;
    FUZZ_CHECK(!t.hexDisplay->isChecked() && t.box->toPlainText().isEmpty(), "not reset");
    CheckLog(t, model, "the start");
    bool edited = false;  // the operator's text may have been in the box since

    FuzzedDataProvider input(data, size);
    while (input.remaining_bytes() > 0) {
        const uint8_t op = input.ConsumeIntegral<uint8_t>();
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {  // a chunk of a receive call; of the third kind, mostly plain text
                const int count = input.ConsumeIntegralInRange(-2, kMaxChunk);
                // Exactly count bytes: the byte after the chunk is not there to read.
                std::vector<unsigned char> chunk = input.ConsumeBytes<unsigned char>(std::max(count, 0));
                if (op % 8 == 2) MostlyPlain(chunk);
                const int passed = count <= 0 ? count : static_cast<int>(chunk.size());
                t.dlg.ShowReceived(chunk.empty() ? nullptr : chunk.data(), passed);
                model.Chunk(chunk);
                CheckLog(t, model, "a chunk");
                break;
            }
            case 3: {  // an event line
                const std::string line = input.ConsumeRandomLengthString(400);
                t.dlg.AppendLogLine(line.c_str());
                model.Line(line.substr(0, std::strlen(line.c_str())));
                CheckLog(t, model, "an event line");
                break;
            }
            case 4: {  // a long event line, up to beyond the log's capacity
                const char ch = static_cast<char>(input.ConsumeIntegralInRange(1, 255));
                const std::string line(input.ConsumeIntegralInRange<size_t>(1, 40000), ch);
                t.dlg.AppendLogLine(line.c_str());
                model.Line(line);
                CheckLog(t, model, "a long event line");
                break;
            }
            case 5: {  // the operator types into the box, at its end or over all of it
                platform::FlushAll();  // the operator edits what the screen shows
                const bool replace = input.ConsumeBool();
                const QString text = OperatorText(input);
                const QString before = t.box->toPlainText();
                if (replace) {
                    t.box->setPlainText(text);
                } else {
                    QTextCursor cursor = t.box->textCursor();
                    cursor.movePosition(QTextCursor::End);
                    cursor.insertText(text);
                }
                if (t.box->toPlainText() == before) break;  // nothing changed
                // The box's text is read back at once (EN_CHANGE); it holds what is shown.
                model.box = t.dlg.m_strReceive.Bytes();
                FUZZ_CHECK(model.box == t.receive->Text(), "the edit is not read back");
                FUZZ_CHECK(platform::gbk::EncodeLines(platform::gbk::DecodeLines(model.box)) ==
                               platform::gbk::EncodeLines(t.box->toPlainText()),
                           "the box's bytes are not what it shows");
                edited = true;
                break;
            }
            case 6:  // "十六进制显示"
                t.hexDisplay->click();
                model.hex = !model.hex;
                FUZZ_CHECK((t.dlg.m_bHexDisplay != 0) == model.hex, "hex display not read back");
                break;
            case 7:  // "清空"
                t.clear->click();
                model.Clear();
                CheckLog(t, model, "clear");
                break;
        }
        if (op & 0x80) {  // a frame: the screen shows the log
            platform::FlushAll();
            const std::string& kept = t.receive->Text();
            const QString shown = t.box->toPlainText();
            // Text the operator typed shows as typed; what GBK cannot hold is kept as '?'.
            if (edited)
                FUZZ_CHECK(platform::gbk::EncodeLines(shown) ==
                               platform::gbk::EncodeLines(platform::gbk::DecodeLines(kept)),
                           "the screen shows other text than the box keeps");
            else
                FUZZ_CHECK(shown == platform::gbk::DecodeLines(kept), "the screen shows other text");
        }
    }
    Reset(t);
    return 0;
}
