/*
 * Makes four line edits behave as one address field. The event filter sees their keys, clicks,
 * focus losses and context menus first and leaves to the line edit what it does not handle; digits
 * typed there come back through textEdited to OnTextEdited, which caps the value and moves on from
 * a full field. Pasting goes through Paste by key, menu or middle button, because one text can
 * fill all four fields. m_advancedTo carries an automatic move over to the next key. FieldEdited
 * reports the operator's changes, not those of SetFields.
 */
#include "qt/IpAddressEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QStyle>

namespace platform {
namespace {

const int kMaxDigits = 3;
const int kMaxValue = 255;
const QChar kDot = QLatin1Char('.');

// isDigit also accepts digits of other scripts; the validator, which takes 0-9 alone, refuses
// those afterwards.
bool IsDigitText(const QString& text) { return text.size() == 1 && text[0].isDigit(); }

bool IsDigits(const QString& text) {
    // The anchors demand digits from end to end, and at least one, so an empty clipboard is
    // refused too.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    return digits.match(text).hasMatch();
}

// A dotted address whose four parts are 0..255: "10.1.2.3".
bool ParseAddress(const QString& text, std::array<int, IpAddressEdit::kFields>& fields) {
    static const QRegularExpression dotted(
        QStringLiteral("\\A([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\z"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch()) return false;
    for (int i = 0; i < IpAddressEdit::kFields; ++i) {
        fields[i] = match.captured(i + 1).toInt();
        if (fields[i] > kMaxValue) return false;
    }
    return true;
}

}  // namespace

// The line edit's own paste item of its context menu: its caption, then any shortcut.
bool IpAddressEdit::IsPasteAction(const QAction* action) {
    // The caption is translated, so it is compared with the line edit's own translation of the
    // same text.
    return action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste");
}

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
            m_dots[i - 1] = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            layout->addSpacerItem(m_dots[i - 1]);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(kMaxDigits);
        field->setValidator(validator);
        // Tab does not stop at every field; within the control the focus moves by click or by
        // HandleKey.
        field->setFocusPolicy(Qt::ClickFocus);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnTextEdited(i); });
        layout->addWidget(field, 1);
        m_fields[i] = field;
    }
    // Focus given to the frame lands in the first field.
    setFocusProxy(m_fields[0]);
    setFocusPolicy(Qt::StrongFocus);
    SizeDots();
    SetNames(QString());
}

void IpAddressEdit::SetNames(const QString& name) {
    setAccessibleName(name);
    for (int i = 0; i < kFields; ++i) {
        // With the name "IP" the second field is called "IP 第 2 段"; without a name the place
        // stands alone.
        const QString place = QString::fromUtf8("第 %1 段").arg(i + 1);
        m_fields[i]->setAccessibleName(name.isEmpty() ? place : name + QLatin1Char(' ') + place);
    }
}

// Each dot takes the room a label of it would take in the control's font.
void IpAddressEdit::SizeDots() {
    const int width = fontMetrics().horizontalAdvance(kDot);
    for (QSpacerItem* dot : m_dots) dot->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer's new size takes effect only once the layout is invalidated.
    layout()->invalidate();
}

void IpAddressEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) SizeDots();
    QFrame::changeEvent(event);
}

void IpAddressEdit::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inside = contentsRect();
    for (QSpacerItem* dot : m_dots) {
        // The spacer gives the horizontal place only; the height is the frame's, which centres the
        // dot beside the digits.
        const QRect room(dot->geometry().left(), inside.top(), dot->geometry().width(), inside.height());
        style()->drawItemText(&painter, room, Qt::AlignCenter, palette(), isEnabled(), QString(kDot),
                              foregroundRole());
    }
}

// setText does not emit textEdited, so no FieldEdited follows. An earlier automatic move no longer
// counts after this.
void IpAddressEdit::SetFields(const std::array<int, kFields>& fields) {
    m_advancedTo = -1;
    for (int i = 0; i < kFields; ++i)
        m_fields[i]->setText(fields[i] == kBlank ? QString() : QString::number(fields[i]));
}

std::array<int, IpAddressEdit::kFields> IpAddressEdit::Fields() const {
    std::array<int, kFields> fields;
    for (int i = 0; i < kFields; ++i) {
        bool ok = false;
        // Empty text fails to convert and becomes kBlank, which keeps it apart from a typed 0.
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

void IpAddressEdit::MoveTo(int index, Caret caret) {
    // Callers may pass index + 1 unchecked: a dot in the last field ends here.
    if (index < 0 || index >= kFields) return;
    QLineEdit* field = m_fields[index];
    field->setFocus(Qt::OtherFocusReason);
    switch (caret) {
        case Caret::AtStart:
            field->setCursorPosition(0);
            break;
        case Caret::AtEnd:
            field->setCursorPosition(field->text().size());
            break;
        case Caret::SelectAll:
            field->selectAll();
            break;
    }
}

void IpAddressEdit::OnTextEdited(int index) {
    QLineEdit* field = m_fields[index];
    // "300" becomes "255". setText leaves the caret at the end, so the capped field still counts
    // as full below.
    if (field->text().toInt() > kMaxValue) field->setText(QString::number(kMaxValue));
    emit FieldEdited(index);
    // A full field passes the typing on to the next one.
    if (field->text().size() == kMaxDigits && field->cursorPosition() == kMaxDigits &&
        index + 1 < kFields && field->hasFocus()) {
        // Reached only with the caret behind the third digit, so a correction inside a full field
        // stays there. The focus is checked because a receiver of FieldEdited may have moved it.
        MoveTo(index + 1, Caret::SelectAll);
        // After "192" in field 0 this is 1: a dot typed next is swallowed, a second dot moves on
        // to field 2.
        m_advancedTo = index + 1;
    }
}

// A dotted address fills all four fields; digits go into the field as typed ones would,
// whole or not at all. Other text is refused.
void IpAddressEdit::Paste(int index, QClipboard::Mode mode) {
    m_advancedTo = -1;
    const QString text = QGuiApplication::clipboard()->text(mode).trimmed();
    QLineEdit* field = m_fields[index];
    std::array<int, kFields> address;
    if (ParseAddress(text, address)) {
        // All texts are set before the first signal, so a receiver that calls Fields sees the
        // whole new address, not a mix with the old one. Fields that already show their value are
        // not reported.
        std::array<bool, kFields> changed{};
        for (int i = 0; i < kFields; ++i) {
            const QString shown = QString::number(address[i]);
            changed[i] = m_fields[i]->text() != shown;
            if (changed[i]) m_fields[i]->setText(shown);
        }
        field->setCursorPosition(field->text().size());
        for (int i = 0; i < kFields; ++i)
            if (changed[i]) emit FieldEdited(i);
        return;
    }
    if (!IsDigits(text)) return;
    QString edited = field->text();
    int at = field->cursorPosition();
    // Pasted digits replace the selection, as typing would; without one they go in at the caret.
    if (field->hasSelectedText()) {
        at = field->selectionStart();
        edited.remove(at, field->selectedText().size());
    }
    edited.insert(at, text);
    // Checked here because setText would cut the text to the maximum length: "34" pasted into "12"
    // leaves "12" as it is.
    if (edited.size() > kMaxDigits) return;
    field->setText(edited);
    // setText moved the caret to the end. "5" pasted into "12" after the 1 gives "152" with the
    // caret after the 5, so OnTextEdited does not move on.
    field->setCursorPosition(at + static_cast<int>(text.size()));
    // Called by hand, since setText emits no textEdited; the cap, the signal and the move then
    // work as for typing.
    OnTextEdited(index);
}

void IpAddressEdit::ShowContextMenu(int index, QContextMenuEvent* event) {
    QMenu* menu = m_fields[index]->createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        if (!IsPasteAction(action)) continue;
        // The item's own connection would paste into this one field past Paste, so it is cut
        // before the new one is made.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this,
                [this, index] { Paste(index, QClipboard::Clipboard); });
    }
    // The menu belongs to the caller and popup returns at once, so the menu deletes itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// True means that the key is used up, false that the line edit handles it.
bool IpAddressEdit::HandleKey(int index, QKeyEvent* key) {
    QLineEdit* field = m_fields[index];
    // Read and cleared for each key, so the move excuses only a dot that follows directly.
    const bool advanced = m_advancedTo == index;
    m_advancedTo = -1;
    if (key->matches(QKeySequence::Paste)) {
        Paste(index, QClipboard::Clipboard);
        return true;
    }
    // A selection counts as neither end: Backspace and the arrows then act on it within the field.
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();

    switch (key->key()) {
        case Qt::Key_Period:
            // The dot after a field that filled up is the one its move already made.
            if (!advanced) MoveTo(index + 1, Caret::SelectAll);
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            // At the start of a field Backspace only steps back to the end of the one before; it
            // deletes nothing there until pressed again.
            if (!atStart || index == 0) return false;
            MoveTo(index - 1, Caret::AtEnd);
            return true;
        case Qt::Key_Right:
            if (!atEnd || index + 1 == kFields) return false;
            MoveTo(index + 1, Caret::AtStart);
            return true;
        default:
            break;
    }
    // Other characters than digits are not taken.
    const QString text = key->text();
    const bool printable = !text.isEmpty() && text[0].isPrint();
    // Combinations with Ctrl or Alt pass through, so the line edit's shortcuts such as copy keep
    // working.
    if (printable && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return !IsDigitText(text);
    return false;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index < 0) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            return HandleKey(index, static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
            m_advancedTo = -1;
            return false;
        case QEvent::MouseButtonRelease:
            // The selection's paste of the middle button, where the system has one.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton ||
                !QGuiApplication::clipboard()->supportsSelection())
                return false;
            // Without a selection Paste inserts at the caret instead of replacing the marked
            // digits. The release is then used up, so the line edit does not paste a second time.
            m_fields[index]->deselect();
            Paste(index, QClipboard::Selection);
            return true;
        case QEvent::FocusOut:
            // The focus loss caused by MoveTo belongs to the field being left, whose index
            // differs, so it does not clear the mark.
            if (m_advancedTo == index) m_advancedTo = -1;
            return false;
        case QEvent::ContextMenu:
            ShowContextMenu(index, static_cast<QContextMenuEvent*>(event));
            return true;
        default:
            return false;
    }
}

}  // namespace platform
