// The IPv4 address control as the operator uses it: keys, clicks, pastes, and the
// program setting its fields. After every step the control holds what a model of its
// typing rules holds (the parts' texts, the part with the focus, its caret and
// selection); each field stays blank or 0..255, the program reads what the screen
// shows, and a dotted address typed over any old one is what it holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <string>

#include "qt/IpAddress.h"
#include "support/FuzzWindow.h"

namespace {

const int kParts = platform::IpAddressEdit::kFields;
using Fields = std::array<int, kParts>;
// CheckFields treats a field below 0 as blank when it builds the expected text, so this value has
// to stay negative and apart from every real 0..255.
const int kBlank = platform::IpAddressEdit::kBlank;

// For failure messages only: a blank field appears as the number kBlank, not as an empty group.
std::string Show(const Fields& fields) {
    std::string out;
    for (int field : fields) out += (out.empty() ? "" : ".") + std::to_string(field);
    return out;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The typing rules, written apart from the control. The selection is [selStart, selEnd)
// of the focused part; the caret is at one of its ends.
struct Model {
    // Texts, not numbers, because the screen can hold "007" or nothing at all, and CheckModel
    // compares what is shown character by character.
    std::array<std::string, kParts> parts;
    int focus = 0;
    int caret = 0;
    int selStart = 0;
    int selEnd = 0;
    // It makes a dot typed out of habit harmless. After "192" the focus is already in part 1 and
    // advancedTo is 1, so the "." of "192." does nothing; without it that dot would skip on to
    // part 2.
    int advancedTo = -1;  // the part a full one moved the typing on to, until the next key

    std::string& Part() { return parts[focus]; }
    int Size() const { return static_cast<int>(parts[focus].size()); }
    bool Selected() const { return selStart != selEnd; }

    // The focus is set first, since Size() measures the focused part. Callers rely on the clamp:
    // they pass caret - 1 or caret + 1 without checking the ends, and Edited and Paste must change
    // the text before they call this.
    void Place(int part, int at) {
        focus = part;
        caret = selStart = selEnd = std::clamp(at, 0, Size());
    }
    // The caret goes to the end of the selection, which Left and Right then start from. On an
    // empty part start and end are both 0, so Selected() is false.
    void SelectAll(int part) {
        focus = part;
        selStart = 0;
        caret = selEnd = Size();
    }
    // std::stoi can neither throw nor overflow here: a part that isn't empty holds one to three
    // digits, which Key and Paste see to. Leading zeros vanish, so "007" reads as 7.
    Fields Values() const {
        Fields values;
        for (int i = 0; i < kParts; ++i)
            values[i] = parts[i].empty() ? kBlank : std::min(std::stoi(parts[i]), 255);
        return values;
    }
    // Takes the selection out; the caret is where it was.
    void EraseSelection() {
        Part().erase(selStart, selEnd - selStart);
        Place(focus, selStart);
    }
    // After an edit of the operator: too much is 255, and a full part moves on.
    void Edited() {
        // std::stoi throws on an empty string.
        if (Part().empty()) return;
        // The caret goes to the end wherever it stood, so a clamped part also moves on below: 9
        // typed at the front of "99" gives "999", then "255" with the caret at 3.
        if (std::stoi(Part()) > 255) Part() = "255", Place(focus, 3);
        // A part that is full but has its caret inside keeps the focus: 1 typed before "12" gives
        // "112" with the caret at 1. The last part has nowhere to move on to.
        if (Size() == 3 && caret == 3 && focus + 1 < kParts) {
            SelectAll(focus + 1);
            // SelectAll has already changed the focus, so this records the part moved to, not the
            // one just filled.
            advancedTo = focus;
        }
    }

    void Key(char ch) {
        // Read before the reset on the next line. The reset holds for every key, ignored ones too:
        // after "192" an "x" changes no text, but a dot after it does move on to part 2.
        const bool advanced = advancedTo == focus;
        advancedTo = -1;
        if (ch == '.') {
            if (!advanced && focus + 1 < kParts) SelectAll(focus + 1);
            return;
        }
        if (!IsDigit(ch)) return;
        // A selection is replaced even in a full part, since taking it out makes room. Without
        // one, a fourth digit is dropped.
        if (Selected()) {
            EraseSelection();
        } else if (Size() == 3) {
            return;
        }
        Part().insert(static_cast<size_t>(caret), 1, ch);
        Place(focus, caret + 1);
        Edited();
    }
    // At the start of a part the caret only steps to the end of the part before and erases nothing
    // there; that takes a second Backspace.
    void Backspace() {
        advancedTo = -1;
        if (Selected()) {
            EraseSelection();
        } else if (caret > 0) {
            Part().erase(static_cast<size_t>(caret - 1), 1);
            Place(focus, caret - 1);
        } else if (focus > 0) {
            Place(focus - 1, static_cast<int>(parts[focus - 1].size()));
            return;
        } else {
            return;
        }
        // A removal leaves at most two digits, so Edited neither clamps nor moves on here.
        Edited();
    }
    // Unlike Backspace it never crosses into another part: at the end of the text nothing happens.
    void Delete() {
        advancedTo = -1;
        if (Selected()) {
            EraseSelection();
        } else if (caret < Size()) {
            Part().erase(static_cast<size_t>(caret), 1);
        } else {
            return;
        }
        Edited();
    }
    void Left() {
        advancedTo = -1;
        // A selection goes, and the caret moves from where it was.
        if (Selected() || caret > 0)
            Place(focus, caret - 1);
        else if (focus > 0)
            Place(focus - 1, static_cast<int>(parts[focus - 1].size()));
    }
    void Right() {
        advancedTo = -1;
        // With all of "192" selected the caret is at 3, and Place clamps 4 back to 3, so the first
        // Right only drops the selection and the next one enters the following part.
        if (Selected() || caret < Size())
            Place(focus, caret + 1);
        else if (focus + 1 < kParts)
            Place(focus + 1, 0);
    }
    void HomeOrEnd(bool home) {
        advancedTo = -1;
        Place(focus, home ? 0 : Size());
    }
    void Click(int part, int at) {
        advancedTo = -1;
        Place(part, at);
    }
    void SelectAllKey() {
        advancedTo = -1;
        SelectAll(focus);
    }
    void Paste(std::string text) {
        advancedTo = -1;
        // The last two are white space in Latin-1, the encoding in which the pasted bytes are put
        // on the clipboard.
        const std::string space = " \t\n\v\f\r\x85\xA0";
        const size_t first = text.find_first_not_of(space);
        const size_t last = text.find_last_not_of(space);
        text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
        Fields address;
        if (ParseAddress(text, address)) {
            for (int i = 0; i < kParts; ++i) parts[i] = std::to_string(address[i]);
            Place(focus, Size());
            return;
        }
        if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return;
        int at = caret;
        // Worked out on a copy, so that a paste that doesn't fit leaves both text and selection
        // alone: "34" pasted after "12" would make four digits and is refused whole, not cut
        // short.
        std::string edited = Part();
        if (Selected()) {
            at = selStart;
            edited.erase(selStart, selEnd - selStart);
        }
        edited.insert(static_cast<size_t>(at), text);
        if (edited.size() > 3) return;
        Part() = edited;
        Place(focus, at + static_cast<int>(text.size()));
        Edited();
    }
    void SetByProgram(const Fields& fields) {
        // Values are compared, not texts: setting 7 over a shown "007" leaves the text, the caret
        // and advancedTo as they are.
        if (fields == Values()) return;
        for (int i = 0; i < kParts; ++i)
            parts[i] = fields[i] == kBlank ? std::string() : std::to_string(fields[i]);
        advancedTo = -1;
        Place(focus, Size());
    }

    // Four groups of one to three digits, each 0..255, between dots.
    static bool ParseAddress(const std::string& text, Fields& address) {
        // On failure the fields parsed so far stay written in address, so a caller may use it only
        // when the result is true. The scan takes up to four digits, one more than allowed, so
        // that a longer group is seen and refused; text left after the last group is refused too.
        size_t at = 0;
        for (int i = 0; i < kParts; ++i) {
            if (i > 0 && (at >= text.size() || text[at++] != '.')) return false;
            const size_t begin = at;
            while (at < text.size() && IsDigit(text[at]) && at - begin < 4) ++at;
            if (at == begin || at - begin > 3) return false;
            address[i] = std::stoi(text.substr(begin, at - begin));
            if (address[i] > 255) return false;
        }
        return at == text.size();
    }
};

struct Probe {
    CDialog dlg{0};
    platform::DialogHost* host = nullptr;
    platform::IpAddressControl* control = nullptr;
    platform::IpAddressEdit* edit = nullptr;
    Model model;
};

// Declared ahead because TheProbe needs it for the first input.
void Reset(Probe& p);

// The probe, made once for the process and ready for an input.
Probe& TheProbe() {
    static Probe* probe = [] {
        auto* p = new Probe;
        p->host = fuzz::OpenWindow(p->dlg, fuzz::ProbeTemplate());
        p->control = dynamic_cast<platform::IpAddressControl*>(p->host->Control(fuzz::kProbeIp));
        p->edit = qobject_cast<platform::IpAddressEdit*>(fuzz::ControlWidget(p->host, fuzz::kProbeIp));
        FUZZ_CHECK(p->control && p->edit, "probe address control");
        Reset(*p);
        return p;
    }();
    return *probe;
}

int FocusedIndex(Probe& p) {
    for (int i = 0; i < kParts; ++i)
        if (p.edit->Field(i)->hasFocus()) return i;
    return -1;
}

QLineEdit* FocusedField(Probe& p) {
    const int index = FocusedIndex(p);
    return index < 0 ? nullptr : p.edit->Field(index);
}

// The mouse click gives the field the focus, but where it puts the caret depends on the layout, so
// the caret is then set outright. The model clamps the position itself.
void Click(Probe& p, int index, int position) {
    QLineEdit* field = p.edit->Field(index);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    field->setCursorPosition(std::min(position, static_cast<int>(field->text().size())));
    p.model.Click(index, position);
}

// The field is looked up anew for each key, since the key before may have moved the focus. With no
// field focused only the model advances, which CheckModel then reports.
void TypeKey(Probe& p, char key) {
    if (QLineEdit* field = FocusedField(p)) QTest::keyClick(field, key);
    p.model.Key(key);
}

// Only the control gets the key; the caller makes the matching call on the model.
void PressKey(Probe& p, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QLineEdit* field = FocusedField(p)) QTest::keyClick(field, key, modifiers);
}

void SetByProgram(Probe& p, const Fields& fields) {
    p.control->SetFields(fields);
    platform::FlushAll();
    p.model.SetByProgram(fields);
    FUZZ_CHECK(p.edit->Fields() == fields, "set %s, shows %s", Show(fields).c_str(),
               Show(p.edit->Fields()).c_str());
}

std::string ShownParts(Probe& p) {
    std::string out;
    for (int i = 0; i < kParts; ++i)
        out += (i > 0 ? "." : "") + p.edit->Field(i)->text().toStdString();
    return out;
}

std::string ModelParts(const Model& m) {
    std::string out;
    for (int i = 0; i < kParts; ++i) out += (i > 0 ? "." : "") + m.parts[i];
    return out;
}

// The control holds what the model holds: texts, focus, caret, selection.
void CheckModel(Probe& p, const char* after) {
    const Model& m = p.model;
    FUZZ_CHECK(ShownParts(p) == ModelParts(m), "after %s: shows %s, rules give %s", after,
               ShownParts(p).c_str(), ModelParts(m).c_str());
    FUZZ_CHECK(FocusedIndex(p) == m.focus, "after %s: focus in part %d, rules give %d", after,
               FocusedIndex(p), m.focus);
    QLineEdit* focused = p.edit->Field(m.focus);
    FUZZ_CHECK(focused->cursorPosition() == m.caret, "after %s: caret %d in part %d, rules give %d",
               after, focused->cursorPosition(), m.focus, m.caret);
    // Without a selection selectionStart() gives -1, so both sides use an empty range at the caret
    // instead.
    const int start = focused->hasSelectedText() ? focused->selectionStart() : m.caret;
    const int end = start + static_cast<int>(focused->selectedText().size());
    const int wantStart = m.Selected() ? m.selStart : m.caret;
    const int wantEnd = m.Selected() ? m.selEnd : m.caret;
    FUZZ_CHECK(start == wantStart && end == wantEnd,
               "after %s: selection %d..%d in part %d, rules give %d..%d", after, start, end,
               m.focus, wantStart, wantEnd);
}

// Each field blank or 0..255 on the screen, and the program's fields are the screen's.
void CheckFields(Probe& p, const char* after) {
    const Fields shown = p.edit->Fields();
    for (int i = 0; i < kParts; ++i) {
        const QString text = p.edit->Field(i)->text();
        // Checked before toInt() below, which therefore gets at most three digits.
        const bool digits = text.size() <= 3 && std::all_of(text.begin(), text.end(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
        FUZZ_CHECK(digits, "after %s: field %d holds \"%s\"", after, i,
                   text.toStdString().c_str());
        const int want = text.isEmpty() ? kBlank : text.toInt();
        FUZZ_CHECK(want <= 255, "after %s: field %d holds %d", after, i, want);
        FUZZ_CHECK(shown[i] == want, "after %s: field %d reads %d, shows %d", after, i, shown[i], want);
    }
    FUZZ_CHECK(p.control->Fields() == shown, "after %s: program has %s, screen %s", after,
               Show(p.control->Fields()).c_str(), Show(shown).c_str());
    std::string text;
    for (int field : shown) text += (text.empty() ? "" : ".") + std::to_string(field < 0 ? 0 : field);
    FUZZ_CHECK(p.control->Text() == text, "after %s: text %s", after, p.control->Text().c_str());
}

// Over whatever the control held: the first part clicked, all of it selected, then a
// dotted address of four groups of one to three digits typed.
void TypeDottedAddress(Probe& p, FuzzedDataProvider& input) {
    // Selecting all makes the first digit replace the old text. The later parts need no such step,
    // as a dot or a full part enters them with everything selected.
    Click(p, 0, 0);
    PressKey(p, Qt::Key_A, Qt::ControlModifier);
    p.model.SelectAllKey();
    Fields want;
    std::string text;
    for (int i = 0; i < kParts; ++i) {
        const int digits = input.ConsumeIntegralInRange(1, 3);
        std::string group;
        for (int d = 0; d < digits; ++d)
            group += static_cast<char>('0' + input.ConsumeIntegralInRange(0, 9));
        // A group above 255 is expected clamped: "300" as 255, "007" as 7.
        want[i] = std::min(std::stoi(group), 255);
        text += (i > 0 ? "." : "") + group;
    }
    for (char ch : text) {
        TypeKey(p, ch);
        CheckModel(p, "a key of a dotted address");
    }
    FUZZ_CHECK(p.edit->Fields() == want, "typed %s, holds %s", text.c_str(),
               Show(p.edit->Fields()).c_str());
}

// Back to the start of every input: all fields blank, without their undo history, the
// caret in the first one; the model likewise.
void Reset(Probe& p) {
    Fields blank;
    blank.fill(kBlank);
    SetByProgram(p, blank);
    for (int i = 0; i < kParts; ++i) p.edit->Field(i)->setText(QString());
    // Only after SetByProgram, which still works on the old model; the click then sets focus and
    // caret on both sides.
    p.model = Model();
    Click(p, 0, 0);
    fuzz::DeliverPostedEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Probe& p = TheProbe();
    FuzzedDataProvider input(data, size);
    // Checks that the Reset after the previous input left nothing behind, so that a failure
    // belongs to the input that caused it.
    CheckModel(p, "the start");
    CheckFields(p, "the start");

    while (input.remaining_bytes() > 0) {
        const int op = input.ConsumeIntegralInRange(0, 11);
        switch (op) {
            case 0:
            case 1: {  // characters typed: digits, dots and others
                const std::string typed = input.ConsumeRandomLengthString(8);
                for (char ch : typed) {
                    // Printable keys; digits and the dot most of all.
                    const unsigned char byte = static_cast<unsigned char>(ch);
                    // The string has 22 characters, so byte 10 gives a dot and byte 25 gives "3".
                    // Bytes from 0x80 up spread over 0x20..0x7E: 0x80 is 128, 128 % 95 is 33,
                    // which gives "A".
                    TypeKey(p, byte < 0x80 ? "0123456789.0123456789."[byte % 22]
                                           : static_cast<char>(0x20 + byte % 95));
                    CheckModel(p, "a key");
                }
                break;
            }
            case 2:
                PressKey(p, Qt::Key_Backspace);
                p.model.Backspace();
                break;
            case 3:
                PressKey(p, Qt::Key_Delete);
                p.model.Delete();
                break;
            case 4:
                PressKey(p, Qt::Key_Left);
                p.model.Left();
                break;
            case 5:
                PressKey(p, Qt::Key_Right);
                p.model.Right();
                break;
            case 6: {
                const bool home = input.ConsumeBool();
                PressKey(p, home ? Qt::Key_Home : Qt::Key_End);
                p.model.HomeOrEnd(home);
                break;
            }
            case 7: {
                const int part = input.ConsumeIntegralInRange(0, kParts - 1);
                Click(p, part, input.ConsumeIntegralInRange(0, 3));
                break;
            }
            case 8:
                PressKey(p, Qt::Key_A, Qt::ControlModifier);
                p.model.SelectAllKey();
                break;
            case 9: {  // a paste: dotted text or anything
                const std::string pasted = input.ConsumeRandomLengthString(24);
                QApplication::clipboard()->setText(QString::fromLatin1(pasted.data(), pasted.size()));
                PressKey(p, Qt::Key_V, Qt::ControlModifier);
                p.model.Paste(pasted);
                break;
            }
            case 10: {  // the program sets the address
                Fields fields;
                for (int& f : fields) f = input.ConsumeIntegralInRange(-1, 255);
                SetByProgram(p, fields);
                break;
            }
            case 11:
                TypeDottedAddress(p, input);
                break;
        }
        CheckModel(p, "an action");
        CheckFields(p, "an action");
    }
    Reset(p);
    return 0;
}
