#include "qt/Controls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ControlNames.h"
#include "qt/Accessibility.h"
#include "qt/DevicePixels.h"
#include "qt/Gbk.h"

namespace platform {
namespace {

const int kIconSize = 32;
const int kMaxPendingScroll = 1 << 30;

// A list whose selection the operator moves but never takes away: a click beside the rows,
// Ctrl with a click or with Space on the selected row leave it where it is. Only the
// program clears it.
class KeptSelectionList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        const QItemSelectionModel::SelectionFlags command =
            QListWidget::selectionCommand(index, event);
        const bool takesAway = !index.isValid() ||
                               command.testAnyFlags(QItemSelectionModel::Deselect |
                                                    QItemSelectionModel::Toggle) ||
                               (command.testFlag(QItemSelectionModel::Clear) &&
                                !command.testFlag(QItemSelectionModel::Select));
        return takesAway ? QItemSelectionModel::NoUpdate : command;
    }
};

// A scroll bar that repaints only what would look different: a new range or value that
// leaves the thumb where it stands costs no painting, one that moves it repaints the thumb's
// old and new places. While held, its changes are looked at once, on release.
class ThumbScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    class Held {
    public:
        explicit Held(ThumbScrollBar* bar) : m_bar(bar) { ++m_bar->m_held; }
        ~Held() {
            if (--m_bar->m_held == 0) m_bar->ShowChange();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        ThumbScrollBar* m_bar;
    };

protected:
    void sliderChange(SliderChange /*change*/) override {
        if (m_held == 0) ShowChange();
    }

    void paintEvent(QPaintEvent* event) override {
        m_shown = CurrentLook();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        QRect thumb;
        bool atMinimum = false;
        bool atMaximum = false;
        bool scrolls = false;
        bool operator==(const Look& other) const {
            return thumb == other.thumb && atMinimum == other.atMinimum &&
                   atMaximum == other.atMaximum && scrolls == other.scrolls;
        }
    };

    Look CurrentLook() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                        QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum(), minimum() < maximum()};
    }

    void ShowChange() {
        const Look look = CurrentLook();
        if (look == m_shown) return;
        const bool onlyTheThumbMoved = look.atMinimum == m_shown.atMinimum &&
                                       look.atMaximum == m_shown.atMaximum &&
                                       look.scrolls == m_shown.scrolls;
        // A style may draw a thumb's edge a pixel or two outside its rectangle.
        const int edge = 3;
        const QRect thumbs =
            look.thumb.united(m_shown.thumb).adjusted(-edge, -edge, edge, edge) & rect();
        m_shown = look;
        if (onlyTheThumbMoved)
            update(thumbs);
        else
            QScrollBar::sliderChange(SliderValueChange);
    }

    Look m_shown;
    int m_held = 0;
};

// Holds back the repaints that changes to a widget ask for; the holder repaints what
// changed itself.
class HeldRepaints {
public:
    explicit HeldRepaints(QWidget* widget)
        : m_widget(widget), m_held(!widget->testAttribute(Qt::WA_UpdatesDisabled)) {
        if (m_held) m_widget->setAttribute(Qt::WA_UpdatesDisabled);
    }
    ~HeldRepaints() {
        if (m_held) m_widget->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    HeldRepaints(const HeldRepaints&) = delete;
    HeldRepaints& operator=(const HeldRepaints&) = delete;

private:
    QWidget* m_widget;
    bool m_held;
};

Qt::FocusPolicy FocusPolicyFor(DWORD style) {
    return (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

QRect PixelRect(const DialogUnits& units, const ControlTemplate& entry) {
    return QRect(units.X(entry.x), units.Y(entry.y), units.X(entry.cx), units.Y(entry.cy));
}

}  // namespace

std::unique_ptr<PlatformWindow> CreateControl(DialogHost* host, const ControlTemplate& entry,
                                              QWidget* parent) {
    std::unique_ptr<PlatformWindow> control;
    switch (entry.kind) {
        case ControlKind::DefPushButton:
        case ControlKind::PushButton:
        case ControlKind::AutoCheckBox:
        case ControlKind::AutoRadioButton:
            control = std::make_unique<ButtonControl>(host, entry, parent);
            break;
        case ControlKind::Edit:
            control = std::make_unique<EditControl>(host, entry, parent);
            break;
        case ControlKind::ListBox:
            control = std::make_unique<ListBoxControl>(host, entry, parent);
            break;
        case ControlKind::ComboBox:
            control = std::make_unique<ComboBoxControl>(host, entry, parent);
            break;
        case ControlKind::IpAddress:
            control = std::make_unique<IpAddressControl>(host, entry, parent);
            break;
        case ControlKind::Label:
        case ControlKind::GroupBox:
        case ControlKind::Icon:
            control = std::make_unique<StaticControl>(host, entry, parent);
            break;
    }
    QWidget* widget = control->widget;
    widget->setObjectName(QString::number(entry.id));
    if (widget->focusPolicy() != Qt::NoFocus) widget->setFocusPolicy(FocusPolicyFor(entry.style));

    QRect rect = PixelRect(host->Units(), entry);
    if (entry.kind == ControlKind::ComboBox) rect.setHeight(widget->sizeHint().height());
    if (entry.kind == ControlKind::Icon) rect.setSize(QSize(kIconSize, kIconSize));
    widget->setGeometry(rect);

    if (entry.text) control->SetText(entry.text, std::strlen(entry.text), false);
    return control;
}

// ---------------------------------------------------------------- buttons

ButtonControl::ButtonControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : PlatformWindow(owner, entry.id, entry.style) {
    m_push = entry.kind == ControlKind::DefPushButton || entry.kind == ControlKind::PushButton;
    if (m_push) {
        auto* button = new QPushButton(parent);
        button->setDefault(entry.kind == ControlKind::DefPushButton);
        m_button = button;
    } else if (entry.kind == ControlKind::AutoCheckBox) {
        m_checkBox = new WholeAreaCheckBox(parent);
        m_button = m_checkBox;
    } else {
        // Auto-exclusive, which makes it a radio button on the accessibility bus; the
        // template's groups still decide, as a button in a group follows its group.
        m_button = new WholeAreaRadioButton(parent);
    }
    widget = m_button;
    QObject::connect(m_button, &QAbstractButton::clicked, m_button, [this] {
        if (!Quiet()) host->Command(BN_CLICKED, id);
    });
}

void ButtonControl::ShowText() { m_button->setText(gbk::Decode(m_text)); }

int ButtonControl::GetCheck() const {
    if (m_push) return 0;
    if (QCheckBox* box = m_checkBox) {
        switch (box->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return 2;
            default:
                return 0;
        }
    }
    return m_button->isChecked() ? 1 : 0;
}

void ButtonControl::SetCheck(int check) {
    if (m_push || GetCheck() == check) return;
    QuietScope quiet(this);
    if (QCheckBox* box = m_checkBox) {
        if (check == 2) box->setTristate(true);
        box->setCheckState(check == 2 ? Qt::PartiallyChecked : check ? Qt::Checked : Qt::Unchecked);
        return;
    }
    // An exclusive group lets no button go unmarked by itself.
    QButtonGroup* group = m_button->group();
    const bool exclusive = group && group->exclusive();
    if (exclusive && !check) group->setExclusive(false);
    m_button->setChecked(check != 0);
    if (exclusive && !check) group->setExclusive(true);
}

// ---------------------------------------------------------------- edits

EditControl::EditControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : PlatformWindow(owner, entry.id, entry.style) {
    if (entry.style & ES_MULTILINE) {
        m_box = new QPlainTextEdit(parent);
        m_box->setVerticalScrollBar(new ThumbScrollBar(Qt::Vertical, m_box));
        // The log's text needs no shaping beyond what the font maps (no complex scripts are
        // shaped less for it), and shaping is most of laying a long line out.
        QFont unshaped;
        unshaped.setStyleStrategy(QFont::PreferNoShaping);
        m_box->setFont(unshaped);
        // Lets the last line stand at the top of the box.
        m_box->setCenterOnScroll(true);
        m_box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_box->setVerticalScrollBarPolicy((entry.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
        m_box->setTabChangesFocus(true);
        // Fusion paints every pixel of a scroll bar, so what lies below it (the group box
        // around the box) need not be painted again each time it moves.
        if (StyleName(m_box->style()) == QLatin1String("fusion"))
            m_box->verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
        if (!(entry.style & WS_BORDER)) m_box->setFrameStyle(QFrame::NoFrame);
        m_box->setReadOnly(entry.style & ES_READONLY);
        QObject::connect(m_box->document(), &QTextDocument::contentsChange, m_box,
                         [this](int position, int, int) {
                             if (Quiet()) return;
                             m_editStart =
                                 m_editStart < 0 ? position : std::min(m_editStart, position);
                         });
        QObject::connect(m_box, &QPlainTextEdit::textChanged, m_box, [this] { OnOperatorEdit(); });
        QObject::connect(m_box->document(), &QTextDocument::contentsChanged, m_box, [this] {
            if (m_showing) return;
            m_shownValid = false;
            m_firstUnlaidBlock = 0;
            m_rowsAtEnd = -1;
        });
        QObject::connect(m_box->verticalScrollBar(), &QScrollBar::valueChanged, m_box,
                         [this](int value) {
                             if (Quiet()) return;
                             m_topLine = value;
                             m_rowsAtEnd = -1;
                         });
        widget = m_box;
    } else {
        m_line = new QLineEdit(parent);
        m_line->setFrame(entry.style & WS_BORDER);
        m_line->setReadOnly(entry.style & ES_READONLY);
        QObject::connect(m_line, &QLineEdit::textChanged, m_line, [this] { OnOperatorEdit(); });
        widget = m_line;
    }
}

void EditControl::OnOperatorEdit() {
    if (Quiet()) return;
    TakeOperatorEdit();
    prompt.Forget();
    if (InExchange()) return;
    host->Command(EN_UPDATE, id);
    host->Command(EN_CHANGE, id);
}

void EditControl::SetText(const char* bytes, size_t length, bool notify) {
    const std::string& current = Text();
    // Unchanged, as most numbers an exchange writes again.
    if (length == current.size() &&
        (length == 0 || std::memcmp(current.data(), bytes, length) == 0))
        return;
    CString value;
    value.Assign(bytes, length);
    SetString(value, notify);
}

void EditControl::SetString(const CString& value, bool notify) {
    if (value.SharesBufferWith(m_kept)) return;
    const std::string& current = m_kept.Bytes();
    const std::string& bytes = value.Bytes();
    const size_t kept = current.size();
    const size_t length = bytes.size();
    if (length >= kept && std::memcmp(current.data(), bytes.data(), kept) == 0) {
        const bool same = length == kept;
        // The text only grew: the line breaks of its new bytes are counted on.
        if (!same && m_lineBreaks >= 0)
            m_lineBreaks = gbk::CountLineBreaksAfter(bytes.data(), length, kept, m_lineBreaks);
        m_kept = value;  // shared: the next exchange of the same string compares nothing
        if (same) return;
    } else {
        m_kept = value;
        m_lineBreaks = -1;
    }
    m_textPending = true;
    Queue();
    if (!notify) return;
    host->Command(EN_UPDATE, id);
    host->Command(EN_CHANGE, id);
}

// The operator's edits are in the kept bytes already.
const std::string& EditControl::Text() { return m_kept.Bytes(); }

void EditControl::GetString(CString& value) { value = m_kept; }

void EditControl::Keep(const std::string& bytes) { m_kept.Assign(bytes.data(), bytes.size()); }

// Splices the operator's edit into the kept bytes: the characters edited change, every
// other byte (a lone CR or LF, bytes that are no GBK, how double bytes pair) stays.
void EditControl::TakeOperatorEdit() {
    const QString shown = m_box ? m_box->toPlainText() : m_line->text();
    const int hint = m_editStart;
    m_editStart = -1;
    m_lineBreaks = -1;
    if (m_textPending) {
        // Edited before it showed the kept bytes: the widget's whole text is taken.
        Keep(m_box ? gbk::EncodeLines(shown) : gbk::Encode(shown));
        m_textPending = false;
        return;
    }
    const QString before = m_box ? gbk::DecodeLines(Text()) : gbk::Decode(Text());
    const gbk::TextEdit edit = gbk::FindEdit(before, shown, hint);
    const QString typed = shown.mid(edit.position, edit.added);
    Keep(m_box ? gbk::SpliceLinesEdit(Text(), edit.position, edit.removed, typed)
               : gbk::SpliceEdit(Text(), edit.position, edit.removed, typed));
    const QString kept = m_box ? gbk::DecodeLines(Text()) : gbk::Decode(Text());
    if (kept != shown) ShowKeptText(shown, kept);
}

// The widget shows what the bytes now hold where that differs from what was typed: a
// character that GBK cannot hold is a '?', bytes that pair up anew at the edit's seams
// read as one character.
void EditControl::ShowKeptText(const QString& shown, const QString& kept) {
    QuietScope quiet(this);
    const gbk::TextEdit fix = gbk::FindEdit(shown, kept, -1);
    if (m_line) {
        const int cursor = m_line->cursorPosition();
        m_line->setText(kept);
        m_line->setCursorPosition(cursor >= fix.position + fix.removed
                                      ? cursor + fix.added - fix.removed
                                      : std::min(cursor, fix.position + fix.added));
        return;
    }
    QTextCursor cursor(m_box->document());
    cursor.setPosition(fix.position);
    cursor.setPosition(fix.position + fix.removed, QTextCursor::KeepAnchor);
    cursor.insertText(kept.mid(fix.position, fix.added));
}

void EditControl::Flush() {
    if (m_box) {
        FlushBox();
        return;
    }
    if (!m_textPending) return;
    QuietScope quiet(this);
    m_line->setText(gbk::Decode(Text()));
    m_line->setCursorPosition(0);
    m_textPending = false;
}

// A box that stood at its last line and stands at its last line again shows only the rows
// from its top to the end of its text, before and after: only those are painted again.
void EditControl::FlushBox() {
    // A box that is not shown yet has no width to lay its lines out in.
    const bool scroll = m_box->isVisible() && (m_scrollPending || m_textPending);
    if (!m_textPending && !scroll) return;
    QWidget* viewport = m_box->viewport();
    const int rowsBefore = viewport->size() == m_sizeAtEnd ? m_rowsAtEnd : -1;
    {
        HeldRepaints held(viewport);
        ThumbScrollBar::Held heldBar(static_cast<ThumbScrollBar*>(m_box->verticalScrollBar()));
        if (m_textPending) {
            QuietScope quiet(this);
            ShowBoxText();
            m_textPending = false;
            m_scrollPending = true;  // back to the kept first line
        }
        if (scroll) ApplyScroll();
    }
    m_rowsAtEnd = scroll ? RowsAtEnd() : -1;
    m_sizeAtEnd = viewport->size();
    if (rowsBefore >= 0 && m_rowsAtEnd >= 0)
        viewport->update(0, 0, viewport->width(), std::max(rowsBefore, m_rowsAtEnd));
    else
        viewport->update();
}

// How far down the box's text can reach while its last line stands at the top (that line's
// top lies within the first line's height), with a line's height to spare for what glyphs
// overhang; -1 while it stands elsewhere.
int EditControl::RowsAtEnd() {
    if (m_topLine != m_box->verticalScrollBar()->maximum()) return -1;
    QTextDocument* document = m_box->document();
    const QTextLayout* layout = document->lastBlock().layout();
    const int lines = layout ? layout->lineCount() : 0;
    const int spacing = m_box->fontMetrics().lineSpacing();
    const qreal lastLine = lines > 0 ? layout->lineAt(lines - 1).height() : spacing;
    return static_cast<int>(std::ceil(document->documentMargin() + lastLine)) + 2 * spacing;
}

// The box gets the text anew only when it is not the text shown plus more.
void EditControl::ShowBoxText() {
    m_showing = true;
    const std::string& text = Text();
    const std::string& shown = m_shown.Bytes();
    if (m_shownValid && text.size() >= shown.size() &&
        std::memcmp(text.data(), shown.data(), shown.size()) == 0) {
        AppendToBox(shown.size());
    } else {
        m_box->setPlainText(gbk::DecodeLines(text));
        m_firstUnlaidBlock = 0;
    }
    m_shown = m_kept;
    m_shownValid = true;
    m_showing = false;
}

// Leaves the box as setPlainText would: the new text, the caret at the start, no undo.
void EditControl::AppendToBox(size_t shownLength) {
    QTextDocument* document = m_box->document();
    const int end = document->characterCount() - 1;  // before the closing separator
    const gbk::LinesTail tail = gbk::DecodeLinesTail(
        Text(), shownLength, end > 0 ? document->characterAt(end - 1) : QChar());
    if (m_box->textCursor().position() != 0 || m_box->textCursor().hasSelection())
        m_box->setTextCursor(QTextCursor(document));
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    if (tail.remove > 0 || !tail.text.isEmpty()) {
        QTextCursor cursor(document);
        cursor.setPosition(end - tail.remove);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        m_firstUnlaidBlock = std::min(m_firstUnlaidBlock, cursor.block().blockNumber());
        cursor.insertText(tail.text);
    }
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
}

// Lays out only the blocks that changed since the last count, unless the width changed.
int EditControl::VisualLineCount() {
    QTextDocument* document = m_box->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // A new width lays every block out anew, and so may a change of font.
    const int width = m_box->viewport()->width();
    if (width != m_layoutWidth || !qobject_cast<QPlainTextDocumentLayout*>(layout) ||
        document->firstBlock().layout()->lineCount() == 0 ||
        m_firstUnlaidBlock >= document->blockCount()) {
        m_firstUnlaidBlock = 0;
        m_layoutWidth = width;
    }
    const QTextBlock firstUnlaid = document->findBlockByNumber(m_firstUnlaidBlock);
    // The blocks before it are laid out: the document keeps the sum of their line counts.
    int lines = m_firstUnlaidBlock > 0 ? firstUnlaid.firstLineNumber() : 0;
    for (QTextBlock block = firstUnlaid; block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);  // lays the block out if it is not yet
        lines += std::max(1, block.layout()->lineCount());
    }
    m_firstUnlaidBlock = std::max(0, document->blockCount() - 1);
    return std::max(1, lines);
}

void EditControl::ApplyScroll() {
    QuietScope quiet(this);
    const int last = VisualLineCount() - 1;
    const int base = m_scrollToEnd ? last : m_topLine;
    const int target = std::clamp(base + m_scrollBy, 0, last);
    QScrollBar* bar = m_box->verticalScrollBar();
    if (bar->maximum() < target) bar->setRange(0, last);
    bar->setValue(target);
    m_topLine = bar->value();
    m_scrollPending = false;
    m_scrollToEnd = false;
    m_scrollBy = 0;
}

int EditControl::LineCount() {
    if (!m_box) return 1;
    if (m_textPending || !m_box->isVisible()) {
        if (m_lineBreaks < 0) m_lineBreaks = gbk::CountLineBreaks(Text());
        return m_lineBreaks + 1;
    }
    return VisualLineCount();
}

void EditControl::LineScroll(int lines) {
    if (!m_box) return;
    if (lines >= LineCount()) {
        m_scrollToEnd = true;
        m_scrollBy = 0;
    } else {
        m_scrollBy =
            std::clamp(m_scrollBy + std::clamp(lines, -kMaxPendingScroll, kMaxPendingScroll),
                       -kMaxPendingScroll, kMaxPendingScroll);
    }
    m_scrollPending = true;
    Queue();
}

int EditControl::FirstVisibleLine() {
    Flush();
    return m_box ? m_topLine : 0;
}

int EditControl::CharIndex(int byteOffset) {
    const std::string& text = Text();
    const size_t length = std::min(static_cast<size_t>(std::max(byteOffset, 0)), text.size());
    const std::string prefix = text.substr(0, length);
    return static_cast<int>(m_box ? gbk::DecodeLines(prefix).size() : gbk::Decode(prefix).size());
}

int EditControl::ByteOffset(int charIndex) {
    const QString shown = m_box ? m_box->toPlainText() : m_line->text();
    const QString prefix = shown.left(std::max(charIndex, 0));
    return static_cast<int>(m_box ? gbk::EncodeLines(prefix).size() : gbk::Encode(prefix).size());
}

void EditControl::SetSel(int start, int end) {
    Flush();
    QuietScope quiet(this);
    const int length = static_cast<int>(Text().size());
    if (start < 0) {
        if (m_line) m_line->deselect();
        if (m_box) {
            QTextCursor cursor = m_box->textCursor();
            cursor.clearSelection();
            m_box->setTextCursor(cursor);
        }
        return;
    }
    const int from = CharIndex(start);
    const int to = CharIndex(end < 0 ? length : end);
    if (m_line) {
        m_line->setSelection(from, to - from);
        return;
    }
    QTextCursor cursor(m_box->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    m_box->setTextCursor(cursor);
}

void EditControl::GetSel(int& start, int& end) {
    Flush();
    int from;
    int to;
    if (m_line) {
        from = m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
        to = from + static_cast<int>(m_line->selectedText().size());
    } else {
        const QTextCursor cursor = m_box->textCursor();
        from = cursor.selectionStart();
        to = cursor.selectionEnd();
    }
    start = ByteOffset(from);
    end = ByteOffset(to);
}

void EditControl::FocusAndSelectAll() {
    Flush();
    widget->setFocus(Qt::OtherFocusReason);
    if (m_line) m_line->selectAll();
    if (m_box) m_box->selectAll();
}

// ---------------------------------------------------------------- list box

ListBoxControl::ListBoxControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : PlatformWindow(owner, entry.id, entry.style), m_list(new KeptSelectionList(parent)) {
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy((entry.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
    if (!(entry.style & WS_BORDER)) m_list->setFrameStyle(QFrame::NoFrame);
    widget = m_list;
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, m_list, [this] {
        if (Quiet()) return;
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        if (selected.isEmpty() && m_selected != LB_ERR) {
            // Whatever took it away, the operator's selection stays.
            Queue();
            return;
        }
        m_selected = selected.isEmpty() ? LB_ERR : m_list->row(selected.first());
        if (style & LBS_NOTIFY) host->Command(LBN_SELCHANGE, id);
    });
}

// The rows and the selection are the program's at once; the widget follows at the next
// frame, so a list rebuilt for every client that comes or goes costs no widget work.
void ListBoxControl::ResetContent() {
    m_items.clear();
    m_selected = LB_ERR;
    m_rowsChanged = true;
    Queue();
}

int ListBoxControl::AddString(const char* text) {
    m_items.emplace_back(text ? text : "");
    m_rowsChanged = true;
    Queue();
    return GetCount() - 1;
}

int ListBoxControl::SetCurSel(int index) {
    if (index < -1 || index >= GetCount()) return LB_ERR;
    m_selected = index;
    Queue();
    return index == -1 ? LB_ERR : index;
}

int ListBoxControl::GetCurSel() const { return m_selected; }

void ListBoxControl::Flush() {
    QuietScope quiet(this);
    if (m_rowsChanged) {
        m_rowsChanged = false;
        ShowChangedRows();
    }
    if (m_selected == LB_ERR) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    } else {
        m_list->setCurrentRow(m_selected);
    }
}

// A list rebuilt with one row more or less differs from the shown one in that row only:
// the rows before and after the difference stay in the widget.
void ListBoxControl::ShowChangedRows() {
    const size_t common = std::min(m_items.size(), m_shown.size());
    size_t front = 0;
    while (front < common && m_items[front] == m_shown[front]) ++front;
    size_t back = 0;
    while (back < common - front &&
           m_items[m_items.size() - 1 - back] == m_shown[m_shown.size() - 1 - back])
        ++back;
    for (size_t row = m_shown.size() - back; row > front; --row)
        delete m_list->takeItem(static_cast<int>(row - 1));
    for (size_t row = front; row < m_items.size() - back; ++row)
        m_list->insertItem(static_cast<int>(row), gbk::Decode(m_items[row]));
    m_shown = m_items;
}

const std::string* ListBoxControl::Item(int index) const {
    return index >= 0 && index < GetCount() ? &m_items[static_cast<size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------- combo box

ComboBoxControl::ComboBoxControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : PlatformWindow(owner, entry.id, entry.style), m_combo(new DialogComboBox(parent)) {
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setCompleter(nullptr);
    m_combo->setDuplicatesEnabled(true);
    // The template's height includes the dropped list.
    const int listHeight = owner->Units().Y(entry.cy) - m_combo->sizeHint().height();
    const int rowHeight = std::max(1, m_combo->fontMetrics().height() + 2);
    m_combo->setMaxVisibleItems(std::max(1, listHeight / rowHeight));
    widget = m_combo;
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, m_combo, [this](int index) {
        if (Quiet()) return;
        const std::string* item = Item(index);
        m_text = item ? *item : std::string();
        m_operatorEdited = false;
        host->Command(CBN_SELCHANGE, id);
    });
    QObject::connect(m_combo->lineEdit(), &QLineEdit::textEdited, m_combo, [this] {
        if (!Quiet()) m_operatorEdited = true;
    });
}

void ComboBoxControl::SetAccessibleName(const QString& name) {
    m_combo->setAccessibleName(name);
    m_combo->lineEdit()->setAccessibleName(name);
}

void ComboBoxControl::ResetContent() {
    QuietScope quiet(this);
    m_combo->clear();
    m_items.clear();
    m_text.clear();
    m_operatorEdited = false;
    m_combo->setEditText(QString());
}

int ComboBoxControl::AddString(const char* text) {
    m_items.emplace_back(text ? text : "");
    QuietScope quiet(this);
    const int selected = m_combo->currentIndex();
    m_combo->addItem(gbk::Decode(m_items.back()));
    // A first entry does not select itself.
    if (selected == -1 && m_combo->currentIndex() != -1) {
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(gbk::Decode(Text()));
    }
    return GetCount() - 1;
}

int ComboBoxControl::SetCurSel(int index) {
    if (index < -1 || index >= GetCount()) return CB_ERR;
    QuietScope quiet(this);
    m_combo->setCurrentIndex(index);
    const std::string* item = Item(index);
    m_text = item ? *item : std::string();
    m_operatorEdited = false;
    m_combo->setEditText(gbk::Decode(m_text));
    return item ? index : CB_ERR;
}

int ComboBoxControl::GetCurSel() const { return m_combo->currentIndex(); }

const std::string* ComboBoxControl::Item(int index) const {
    return index >= 0 && index < GetCount() ? &m_items[static_cast<size_t>(index)] : nullptr;
}

const std::string& ComboBoxControl::Text() {
    if (m_operatorEdited) {
        m_text = gbk::Encode(m_combo->currentText());
        m_operatorEdited = false;
    }
    return m_text;
}

void ComboBoxControl::ShowText() {
    QuietScope quiet(this);
    m_operatorEdited = false;
    m_combo->setEditText(gbk::Decode(m_text));
}

// ---------------------------------------------------------------- IPv4 address

IpAddressControl::IpAddressControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : PlatformWindow(owner, entry.id, entry.style), m_edit(new IpAddressEdit(parent)) {
    m_fields.fill(IpAddressEdit::kBlank);
    widget = m_edit;
    QObject::connect(m_edit, &IpAddressEdit::FieldEdited, m_edit, [this] {
        if (Quiet()) return;
        m_fields = m_edit->Fields();
        m_pending = false;
        host->Notify(this, IPN_FIELDCHANGED);
    });
}

// The operator types into the fields: each is announced by the control's name.
void IpAddressControl::SetAccessibleName(const QString& name) {
    m_edit->setAccessibleName(name);
    for (int i = 0; i < IpAddressEdit::kFields; ++i) m_edit->Field(i)->setAccessibleName(name);
}

void IpAddressControl::SetFields(const std::array<int, IpAddressEdit::kFields>& fields) {
    if (fields == m_fields) return;
    m_fields = fields;
    m_pending = true;
    Queue();
}

void IpAddressControl::Flush() {
    if (!m_pending) return;
    QuietScope quiet(this);
    m_edit->SetFields(m_fields);
    m_pending = false;
}

const std::string& IpAddressControl::Text() {
    m_text.clear();
    for (int i = 0; i < IpAddressEdit::kFields; ++i) {
        if (i > 0) m_text += '.';
        m_text += std::to_string(std::max(m_fields[i], 0));
    }
    return m_text;
}

// ---------------------------------------------------------------- static controls

namespace {

// A group box as a dialog draws it: an etched frame filling the control's rectangle, its
// top line through the middle of the caption's line and broken behind the caption, which
// stands at the left. It is drawn behind the controls it frames and takes no clicks.
class GroupFrame : public QWidget {
public:
    explicit GroupFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void SetCaption(const QString& caption) {
        m_caption = caption;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        static const int kCaptionIndent = 8;  // from the left edge to the caption
        static const int kCaptionGap = 1;     // free line on each side of the caption
        QPainter painter(this);
        const QFontMetrics metrics(font());
        QRect captionRect;
        if (!m_caption.isEmpty()) {
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
            captionRect = metrics.boundingRect(QRect(kCaptionIndent, 0, width(), metrics.height()),
                                               flags, m_caption);
            captionRect.setRight(std::min(captionRect.right(), width() - 1 - kCaptionIndent));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(captionRect, flags, m_caption);
        }
        // The lines on whole device pixels, each one pixel wide at any scale.
        DevicePixels pixels(&painter);
        const QRect frame = pixels.Inside(rect());
        const int w = pixels.LineWidth();
        const int left = frame.left();
        const int top = frame.top() + pixels.Length(metrics.height() / 2 - 1);
        const int right = frame.right() + 1 - w;
        const int bottom = frame.bottom() + 1 - w;
        int breakFrom = right, breakTo = right;
        if (!captionRect.isNull()) {
            breakFrom = frame.left() + pixels.Length(captionRect.left() - kCaptionGap);
            breakTo = frame.left() + pixels.Length(captionRect.right() + kCaptionGap);
        }
        // Etched: a shadow line with a light line just inside and below it.
        const QColor shadow = palette().color(QPalette::Mid);
        const QColor light = palette().color(QPalette::Light);
        for (int pass = 0; pass < 2; ++pass) {
            const int d = pass * w;  // the light line lies one line right of and below the shadow
            const QColor& colour = pass == 0 ? shadow : light;
            const int l = left + d, t = top + d, r = right - w + d, b = bottom - w + d;
            auto line = [&](int x1, int y1, int x2, int y2) {
                painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2 + w - 1, y2 + w - 1)), colour);
            };
            line(l, t, std::min(breakFrom, r), t);
            if (breakTo < r) line(breakTo, t, r, t);
            line(l, t, l, b);
            line(r, t, r, b);
            line(l, b, r, b);
        }
    }

private:
    QString m_caption;
};

}  // namespace

StaticControl::StaticControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : PlatformWindow(owner, entry.id, entry.style) {
    if (entry.kind == ControlKind::GroupBox) {
        widget = new GroupFrame(parent);
        MarkAsGrouping(widget);
    } else {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (entry.kind == ControlKind::Icon)
            label->setPixmap(IconPixmap(LoadIconResource(entry.resourceId), kIconSize));
        else
            label->setWordWrap(true);
        widget = label;
    }
    widget->setFocusPolicy(Qt::NoFocus);
}

void StaticControl::ShowText() {
    const QString text = gbk::Decode(m_text);
    if (auto* frame = dynamic_cast<GroupFrame*>(widget)) {
        frame->SetCaption(text);
        frame->setAccessibleName(gbk::Decode(WithoutMnemonic(m_text)));
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
        label->setText(text);
    }
    host->ShowNamesBy(this);
}

}  // namespace platform
