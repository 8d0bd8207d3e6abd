#include "qt/IpAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace platform {
namespace {

const int kMaxDigits = 3;
const int kMaxValue = 255;

bool IsDigitText(const QString& text) { return text.size() == 1 && text[0].isDigit(); }

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
    for (int i = 0; i < kFields; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(kMaxDigits);
        field->setValidator(validator);
        field->setFocusPolicy(Qt::ClickFocus);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnTextEdited(i); });
        layout->addWidget(field, 1);
        m_fields[i] = field;
    }
    setFocusProxy(m_fields[0]);
    setFocusPolicy(Qt::StrongFocus);
}

void IpAddressEdit::SetFields(const std::array<int, kFields>& fields) {
    for (int i = 0; i < kFields; ++i)
        m_fields[i]->setText(fields[i] == kBlank ? QString() : QString::number(fields[i]));
}

std::array<int, IpAddressEdit::kFields> IpAddressEdit::Fields() const {
    std::array<int, kFields> fields;
    for (int i = 0; i < kFields; ++i) {
        bool ok = false;
        const int value = m_fields[i]->text().toInt(&ok);
        fields[i] = ok ? std::min(value, kMaxValue) : kBlank;
    }
    return fields;
}

int IpAddressEdit::IndexOf(const QObject* field) const {
    for (int i = 0; i < kFields; ++i)
        if (m_fields[i] == field) return i;
    return -1;
}

void IpAddressEdit::MoveTo(int index, bool selectAll, bool atEnd) {
    if (index < 0 || index >= kFields) return;
    QLineEdit* field = m_fields[index];
    field->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        field->selectAll();
    else
        field->setCursorPosition(atEnd ? field->text().size() : 0);
}

void IpAddressEdit::OnTextEdited(int index) {
    QLineEdit* field = m_fields[index];
    if (field->text().toInt() > kMaxValue) field->setText(QString::number(kMaxValue));
    emit FieldEdited(index);
    // A full field passes the typing on to the next one.
    if (field->text().size() == kMaxDigits && field->cursorPosition() == kMaxDigits &&
        index + 1 < kFields && field->hasFocus()) {
        MoveTo(index + 1, true, false);
        m_enteredByAdvance[index + 1] = true;
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = m_fields[index];
    const bool enteredByAdvance = m_enteredByAdvance[index];
    m_enteredByAdvance[index] = false;
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();

    switch (key->key()) {
        case Qt::Key_Period:
            // Right after the previous field filled up, the dot is the one that ends it.
            if (!(enteredByAdvance && field->text().isEmpty())) MoveTo(index + 1, true, false);
            return true;
        case Qt::Key_Backspace:
            if (atStart && index > 0) {
                MoveTo(index - 1, false, true);
                return true;
            }
            return false;
        case Qt::Key_Left:
            if (atStart && index > 0) {
                MoveTo(index - 1, false, true);
                return true;
            }
            return false;
        case Qt::Key_Right:
            if (atEnd && index + 1 < kFields) {
                MoveTo(index + 1, false, false);
                return true;
            }
            return false;
        default:
            break;
    }
    // Other characters than digits are not taken.
    const QString text = key->text();
    const bool printable = !text.isEmpty() && text[0].isPrint();
    if (printable && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return !IsDigitText(text);
    return false;
}

}  // namespace platform
