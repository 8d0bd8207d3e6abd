// The widget boundary: bytes the program sets come back exactly from the control, the
// screen shows their decoding, and GBK decoding never loses a byte or throws.
#include <fuzzer/FuzzedDataProvider.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>

#include "qt/Edit.h"
#include "qt/Gbk.h"
#include "support/FuzzWindow.h"

namespace gbk = platform::gbk;

namespace {

// Stands in decoded text for bytes that form no character; the model reads it as a failed
// decoding.
const char16_t kReplacement = 0xFFFD;

// The bytes that decoding and encoding again give: every byte that starts no character
// becomes '?', every character its own bytes.
std::string ModelRoundTrip(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out += bytes[i++];
            continue;
        }
        if (i + 1 < bytes.size()) {
            // The pair is decoded apart from its surroundings and counts as a character only if it
            // gives exactly one unit. C4 E3 is one, so both bytes are copied and i moves by 2.
            const QString pair = gbk::Decode(bytes.data() + i, 2);
            if (pair.size() == 1 && pair[0].unicode() != kReplacement) {
                out.append(bytes, i, 2);
                i += 2;
                continue;
            }
        }
        // Only one byte is used up here, so the next one is judged afresh: C4 followed by a line
        // feed becomes '?' and the line feed stays.
        const QString single = gbk::Decode(bytes.data() + i, 1);
        out += single.size() == 1 && single[0].unicode() != kReplacement ? bytes[i] : '?';
        ++i;
    }
    return out;
}

// Line breaks as a multi-line box shows them: CR LF, a lone CR and a lone LF are one '\n'.
QString ModelLines(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            // Steps over the LF of a CR LF, so "a\r\nb\rc" becomes "a\nb\nc" and not three breaks.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every kind of line break becomes CR LF: "a\nb\r\r\n" gives "a", a break, "b" and two breaks.
// Working on bytes is sound because the second byte of a GBK character is 0x40 or higher, so CR
// and LF are never half of one.
std::string ModelCrLf(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            out += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

struct Probe {
    CDialog dlg{0};
    platform::DialogHost* host = nullptr;
    platform::EditControl* box = nullptr;
    platform::EditControl* line = nullptr;
    QPlainTextEdit* boxWidget = nullptr;
    QLineEdit* lineWidget = nullptr;
};

// Built on the first call and deleted nowhere, so the pointers to controls and widgets serve all
// later inputs. A control of an unexpected class makes its cast null and stops the run here.
Probe& TheProbe() {
    static Probe* probe = [] {
        auto* p = new Probe;
        p->host = fuzz::OpenWindow(p->dlg, fuzz::ProbeTemplate());
        p->box = dynamic_cast<platform::EditControl*>(p->host->Control(fuzz::kProbeBox));
        p->line = dynamic_cast<platform::EditControl*>(p->host->Control(fuzz::kProbeLine));
        p->boxWidget = qobject_cast<QPlainTextEdit*>(fuzz::ControlWidget(p->host, fuzz::kProbeBox));
        p->lineWidget = qobject_cast<QLineEdit*>(fuzz::ControlWidget(p->host, fuzz::kProbeLine));
        FUZZ_CHECK(p->box && p->line && p->boxWidget && p->lineWidget, "probe controls");
        return p;
    }();
    return *probe;
}

void CheckDecoding(const std::string& bytes) {
    const QString text = gbk::Decode(bytes);
    // A character of two bytes gives one unit and a single byte at most one, so the text cannot
    // have more units than there were bytes.
    FUZZ_CHECK(text.size() <= static_cast<qsizetype>(bytes.size()), "%zu bytes gave %lld units",
               bytes.size(), static_cast<long long>(text.size()));
    const std::string back = gbk::Encode(text);
    const std::string want = ModelRoundTrip(bytes);
    FUZZ_CHECK(back == want, "bytes %s\n  came back %s\n  want      %s",
               fuzz::Printable(bytes).c_str(), fuzz::Printable(back).c_str(),
               fuzz::Printable(want).c_str());
    // ModelRoundTrip asks the same decoder it helps to check. This test does not rely on it:
    // without a replacement character nothing was lost, so the original bytes must return.
    if (!text.contains(QChar(kReplacement)))
        FUZZ_CHECK(back == bytes, "valid GBK %s did not round-trip", fuzz::Printable(bytes).c_str());

    const QString lines = gbk::DecodeLines(bytes);
    FUZZ_CHECK(lines == ModelLines(text), "lines of %s", fuzz::Printable(bytes).c_str());
    FUZZ_CHECK(gbk::CountLineBreaks(bytes) == lines.count(u'\n'), "line breaks of %s",
               fuzz::Printable(bytes).c_str());
    // Starts from want, not bytes, because undecodable bytes are already '?' by then: C4 and a
    // line feed come back as "?\r\n".
    FUZZ_CHECK(gbk::EncodeLines(lines) == ModelCrLf(want), "lines back of %s",
               fuzz::Printable(bytes).c_str());
}

// Checks the kept bytes twice, right after setting them and again after the flush, since bringing
// the screen up to date must not replace them with a re-encoded, possibly lossy copy.
void CheckControls(const std::string& bytes) {
    Probe& p = TheProbe();
    for (platform::EditControl* edit : {p.box, p.line}) {
        // The length goes along with the data, so a NUL inside the input belongs to the text that
        // must come back.
        edit->SetText(bytes.data(), bytes.size(), false);
        FUZZ_CHECK(edit->Text() == bytes, "control %d keeps other bytes than set", edit->id);
    }
    platform::FlushAll();
    FUZZ_CHECK(p.box->Text() == bytes, "box bytes changed by the screen");
    FUZZ_CHECK(p.line->Text() == bytes, "line bytes changed by the screen");
    // Compared only after the flush, which is what brings the widget up to date.
    FUZZ_CHECK(p.boxWidget->toPlainText() == gbk::DecodeLines(bytes), "box shows other text");
    FUZZ_CHECK(p.box->LineCount() >= 1, "box line count");
}

// Any text: encoding never throws, and a second round changes nothing more.
void CheckEncoding(const std::string& raw) {
    // Each two bytes become one UTF-16 unit, whatever they are, so unpaired surrogates occur as
    // well; 5 bytes give 2 units and the last byte is dropped.
    QString text(reinterpret_cast<const QChar*>(raw.data()), static_cast<qsizetype>(raw.size() / 2));
    const std::string once = gbk::Encode(text);
    FUZZ_CHECK(once.size() <= static_cast<size_t>(text.size()) * 2, "encoding grew");
    // Compares with once and not with text, because characters GBK lacks are already lost in the
    // first encoding; from there on nothing more may change.
    FUZZ_CHECK(gbk::Encode(gbk::Decode(once)) == once, "encoding is not stable for %s",
               fuzz::Printable(once).c_str());
    // A box's text breaks lines with '\n' only (a CR of its own would come back as a break).
    const std::string lines = gbk::EncodeLines(QString(text).remove(u'\r'));
    FUZZ_CHECK(gbk::EncodeLines(gbk::DecodeLines(lines)) == lines, "line encoding not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t mode = input.ConsumeIntegral<uint8_t>();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    // An odd mode reads the bytes as UTF-16 and touches no window, so it can return without
    // delivering events. An empty input gives mode 0 and checks the empty text on the controls.
    if (mode & 1) {
        CheckEncoding(bytes);
        return 0;
    }
    CheckDecoding(bytes);
    CheckControls(bytes);
    // Setting the controls may leave queued calls behind; they are delivered now so that they do
    // not run into the next input.
    fuzz::DeliverPostedEvents();
    return 0;
}
