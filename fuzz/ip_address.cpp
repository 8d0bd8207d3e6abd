// The IPv4 address control as the operator uses it: keys, clicks, pastes, and the
// program setting its fields. Each field stays blank or 0..255, the program reads what
// the screen shows, and a dotted address typed into the empty control is what it holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <array>
#include <string>

#include "qt/Controls.h"
#include "support/FuzzWindow.h"

namespace {

using Fields = std::array<int, platform::IpAddressEdit::kFields>;
const int kBlank = platform::IpAddressEdit::kBlank;

struct Probe {
    CDialog dlg{0};
    platform::DialogHost* host = nullptr;
    platform::IpAddressControl* control = nullptr;
    platform::IpAddressEdit* edit = nullptr;
};

Probe& TheProbe() {
    static Probe* probe = [] {
        auto* p = new Probe;
        p->host = fuzz::OpenWindow(p->dlg, fuzz::ProbeTemplate());
        p->control = dynamic_cast<platform::IpAddressControl*>(p->host->Control(fuzz::kProbeIp));
        p->edit = qobject_cast<platform::IpAddressEdit*>(fuzz::ControlWidget(p->host, fuzz::kProbeIp));
        FUZZ_CHECK(p->control && p->edit, "probe address control");
        return p;
    }();
    return *probe;
}

std::string Show(const Fields& fields) {
    std::string out;
    for (int field : fields) out += (out.empty() ? "" : ".") + std::to_string(field);
    return out;
}

QLineEdit* FocusedField(Probe& p) {
    for (int i = 0; i < platform::IpAddressEdit::kFields; ++i)
        if (p.edit->Field(i)->hasFocus()) return p.edit->Field(i);
    return nullptr;
}

void ClickField(Probe& p, int index, int position) {
    QLineEdit* field = p.edit->Field(index);
    field->setFocus(Qt::MouseFocusReason);
    field->setCursorPosition(position);
}

void TypeText(Probe& p, const QString& text) {
    for (QChar ch : text) {
        QLineEdit* field = FocusedField(p);
        if (!field) return;
        const int key = ch == u'.' ? Qt::Key_Period : ch.isDigit() ? Qt::Key_0 + ch.digitValue() : 0;
        QTest::sendKeyEvent(QTest::KeyAction::Click, field, static_cast<Qt::Key>(key), ch,
                            Qt::NoModifier);
    }
}

void SetByProgram(Probe& p, const Fields& fields) {
    p.control->SetFields(fields);
    platform::FlushAll();
    FUZZ_CHECK(p.edit->Fields() == fields, "set %s, shows %s", Show(fields).c_str(),
               Show(p.edit->Fields()).c_str());
}

// Each field blank or 0..255 on the screen, and the program's fields are the screen's.
void CheckFields(Probe& p, const char* after) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{0,3}$"));
    const Fields shown = p.edit->Fields();
    for (int i = 0; i < platform::IpAddressEdit::kFields; ++i) {
        const QString text = p.edit->Field(i)->text();
        FUZZ_CHECK(digits.match(text).hasMatch(), "after %s: field %d holds \"%s\"", after, i,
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

// A dotted address: four groups of one to three digits.
void TypeDottedAddress(Probe& p, FuzzedDataProvider& input) {
    Fields blank;
    blank.fill(kBlank);
    SetByProgram(p, blank);
    ClickField(p, 0, 0);
    Fields want;
    QString text;
    for (int i = 0; i < platform::IpAddressEdit::kFields; ++i) {
        const int digits = input.ConsumeIntegralInRange(1, 3);
        QString group;
        for (int d = 0; d < digits; ++d) group += QChar(u'0' + input.ConsumeIntegralInRange(0, 9));
        want[i] = std::min(group.toInt(), 255);
        text += (i > 0 ? "." : "") + group;
    }
    TypeText(p, text);
    FUZZ_CHECK(p.edit->Fields() == want, "typed %s, holds %s", text.toStdString().c_str(),
               Show(p.edit->Fields()).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Probe& p = TheProbe();
    FuzzedDataProvider input(data, size);
    Fields blank;
    blank.fill(kBlank);
    SetByProgram(p, blank);
    ClickField(p, 0, 0);

    while (input.remaining_bytes() > 0) {
        const int op = input.ConsumeIntegralInRange(0, 11);
        QLineEdit* field = FocusedField(p);
        if (!field) ClickField(p, 0, 0), field = p.edit->Field(0);
        switch (op) {
            case 0:
            case 1: {  // characters typed: digits, dots and others
                const std::string typed = input.ConsumeRandomLengthString(8);
                for (char ch : typed) {
                    QLineEdit* target = FocusedField(p);
                    if (!target) break;
                    // Printable keys; digits and the dot most of all.
                    const unsigned char byte = static_cast<unsigned char>(ch);
                    const char key = byte < 0x80   ? "0123456789.0123456789."[byte % 22]
                                                   : static_cast<char>(0x20 + byte % 95);
                    QTest::keyClick(target, key);
                }
                break;
            }
            case 2:
                QTest::keyClick(field, Qt::Key_Backspace);
                break;
            case 3:
                QTest::keyClick(field, Qt::Key_Delete);
                break;
            case 4:
                QTest::keyClick(field, Qt::Key_Left);
                break;
            case 5:
                QTest::keyClick(field, Qt::Key_Right);
                break;
            case 6:
                QTest::keyClick(field, input.ConsumeBool() ? Qt::Key_Home : Qt::Key_End);
                break;
            case 7:
                ClickField(p, input.ConsumeIntegralInRange(0, 3), input.ConsumeIntegralInRange(0, 3));
                break;
            case 8:
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                break;
            case 9: {  // a paste: dotted text or anything
                const std::string pasted = input.ConsumeRandomLengthString(24);
                QApplication::clipboard()->setText(QString::fromLatin1(pasted.data(), pasted.size()));
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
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
        CheckFields(p, "an action");
    }
    return 0;
}
