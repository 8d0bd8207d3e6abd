#include "qt/Edit.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "qt/Accessibility.h"
#include "qt/DevicePixels.h"
#include "qt/Gbk.h"

namespace platform {
namespace {

const int kMaxPendingScroll = 1 << 30;
// A block longer than this keeps its shaping once laid out (see WatchLongBlocks).
const int kLongBlock = 1024;
// A box with a run of more characters than this without a space or tab wraps anywhere.
const int kLongestUnbrokenRun = 4096;
// A style may draw a part of a scroll bar a pixel or two outside its rectangle.
const int kStyleOverhang = 3;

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
        if (!PaintOverKeptGroove(event->region())) QScrollBar::paintEvent(event);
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
        const QRect thumbs = look.thumb.united(m_shown.thumb)
                                 .adjusted(-kStyleOverhang, -kStyleOverhang, kStyleOverhang,
                                           kStyleOverhang) &
                             rect();
        m_shown = look;
        if (onlyTheThumbMoved)
            update(thumbs);
        else
            QScrollBar::sliderChange(SliderValueChange);
    }

    // What the groove's picture depends on; the thumb's place is not part of it.
    struct GrooveKey {
        QRect rect;
        qreal pixelRatio = 0;
        QStyle::State state;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        bool scrolls = false;
        bool operator==(const GrooveKey& other) const {
            return rect == other.rect && pixelRatio == other.pixelRatio &&
                   state == other.state && direction == other.direction &&
                   palette == other.palette && style == other.style && scrolls == other.scrolls;
        }
    };

    // Fusion paints the groove first, then the thumb, then the arrows: the groove, which a
    // moving thumb leaves as it was, is painted once and copied. Only on whole device
    // pixels, where copying it is exact, and while the pointer is away (the style shows
    // what it hovers or presses). Of the thumb and the arrows only those the repaint reaches
    // are drawn.
    bool PaintOverKeptGroove(const QRegion& dirty) {
        if (StyleName(style()) != QLatin1String("fusion") || underMouse() || isSliderDown() ||
            QApplication::mouseButtons() != Qt::NoButton)
            return false;
        QPainter painter(this);
        if (DevicePixels::Fractional(painter.deviceTransform())) {
            painter.end();
            return false;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.activeSubControls = QStyle::SC_None;
        const QStyle::SubControls onTheGroove =
            QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;
        const qreal ratio = painter.device()->devicePixelRatioF();
        const GrooveKey key{option.rect,      ratio,   option.state,
                            option.direction, option.palette.cacheKey(),
                            style(),          option.minimum < option.maximum};
        if (m_groove.isNull() || !(key == m_grooveKey)) {
            m_groove = QPixmap(option.rect.size() * ratio);
            m_groove.setDevicePixelRatio(ratio);
            m_groove.fill(Qt::transparent);
            QPainter groove(&m_groove);
            QStyleOptionSlider grooveOption(option);
            grooveOption.subControls = QStyle::SC_All & ~onTheGroove;
            style()->drawComplexControl(QStyle::CC_ScrollBar, &grooveOption, &groove, this);
            m_grooveKey = key;
        }
        painter.drawPixmap(option.rect.topLeft(), m_groove);
        option.subControls = {};
        for (const QStyle::SubControl part :
             {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
            const QRect drawn =
                style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this)
                    .adjusted(-kStyleOverhang, -kStyleOverhang, kStyleOverhang, kStyleOverhang);
            if (dirty.intersects(drawn)) option.subControls |= part;
        }
        DrawInBands(painter, option, ratio);
        return true;
    }

    // Qt's raster engine hands a fill of more than 95 device rows to its thread pool and
    // waits for it, which costs more wake-ups than a tall thumb's gradient costs to draw:
    // the parts are drawn in bands of fewer rows, which leaves every pixel as it would be.
    void DrawInBands(QPainter& painter, const QStyleOptionSlider& option, qreal ratio) {
        const int band = std::max(1, static_cast<int>(kBandDeviceRows / ratio));
        for (int top = 0; top < option.rect.height(); top += band) {
            painter.setClipRect(
                QRect(option.rect.left(), option.rect.top() + top, option.rect.width(), band));
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        }
    }

    static constexpr int kBandDeviceRows = 64;

    Look m_shown;
    int m_held = 0;
    QPixmap m_groove;
    GrooveKey m_grooveKey;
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

// Tells a block that surely fits the layout's width on one row, without laying it out: its
// characters are printable ASCII and as many of the font's widest of them, and one more for
// what kerning may add, fit. Such a block's row count is already 1.
class OneRowTest {
public:
    // width: the one the box lays its blocks out in (its viewport's).
    OneRowTest(const QTextDocument& document, int width) {
        if (document.defaultTextOption().flags() &
            QTextOption::AddSpaceForLineAndParagraphSeparators)
            return;
        const qreal widest = WidestAsciiAdvance(document.defaultFont());
        if (widest <= 0) return;
        m_maxLength = width <= 0 ? std::numeric_limits<int>::max()
                                 : static_cast<int>(std::floor(
                                       (width - 2 * document.documentMargin()) / widest)) -
                                       1;
    }

    bool SurelyFits(const QTextBlock& block) const {
        // A block laid out before in more rows keeps that count until laid out again.
        if (block.lineCount() != 1 || block.length() - 1 > m_maxLength) return false;
        const QString text = block.text();
        return std::all_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    }

private:
    static qreal WidestAsciiAdvance(const QFont& font) {
        static QString measured;  // the font's key
        static qreal widest = -1;
        const QString key = font.key();
        if (widest < 0 || key != measured) {
            const QFontMetricsF metrics(font);
            widest = 0;
            for (char16_t c = 0x20; c < 0x7F; ++c)
                widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
            measured = key;
        }
        return widest;
    }

    int m_maxLength = -1;
};

bool BreaksRun(QChar ch) {
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n') ||
           ch == QLatin1Char('\r') || ch == QChar::ParagraphSeparator;
}

// The run of characters without a space, a tab or a line break that text ends in, counted
// on from `run` before it; more than kLongestUnbrokenRun as soon as any run in it is.
int RunAtEnd(QStringView text, int run = 0) {
    for (const QChar ch : text) {
        run = BreaksRun(ch) ? 0 : run + 1;
        if (run > kLongestUnbrokenRun) break;
    }
    return run;
}

// Whether the block holds a run that Qt, wrapping at words, would look through to its end
// once for each of its rows.
bool HasLongUnbrokenRun(const QTextBlock& block) {
    return block.length() - 1 > kLongestUnbrokenRun &&
           RunAtEnd(block.text()) > kLongestUnbrokenRun;
}

}  // namespace

EditControl::EditControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : SystemWindow(owner, entry.id, entry.style) {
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
                         [this](int position, int, int added) {
                             WatchLongBlocks(position, added);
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

// Called as the box's text changes, before the change is laid out. Qt throws a block's
// shaping away after laying it out, and the caret, the paint and the next move of the
// cursor each shape the whole block again: for a pasted line of a million characters that
// is a fresh 35 MB each time; long blocks keep it until they change. And a run of n
// characters without a space costs n for each of its rows when rows end at words (the
// row's word is looked for to its end), so a box that holds a long run wraps anywhere
// (such a run is broken anywhere all the same) until none is left.
void EditControl::WatchLongBlocks(int position, int added) {
    QTextDocument* document = m_box->document();
    bool longRun = false;
    const QTextBlock last = document->findBlock(position + added);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        if (block.length() > kLongBlock) block.layout()->setCacheEnabled(true);
        longRun = longRun || HasLongUnbrokenRun(block);
        if (block == last) break;
    }
    for (QTextBlock block = document->firstBlock(); m_wrapsAnywhere && !longRun && block.isValid();
         block = block.next())
        longRun = HasLongUnbrokenRun(block);
    WrapAnywhere(longRun);
}

// Whether the box will hold a long run once text follows its first `from` characters. The
// blocks before the one at `from` stay; they held no long run unless the box wraps anywhere,
// and then the start of that block is looked through too.
bool EditControl::LongRunWith(int from, const QString& text) {
    QTextDocument* document = m_box->document();
    const QTextBlock joined = document->findBlock(from);
    const int start = m_wrapsAnywhere ? joined.position()
                                      : std::max(joined.position(), from - kLongestUnbrokenRun - 1);
    QTextCursor before(document);
    before.setPosition(start);
    before.setPosition(from, QTextCursor::KeepAnchor);
    const int run = RunAtEnd(before.selectedText());
    if (run > kLongestUnbrokenRun || RunAtEnd(text, run) > kLongestUnbrokenRun) return true;
    for (QTextBlock block = document->firstBlock(); m_wrapsAnywhere && block != joined;
         block = block.next())
        if (HasLongUnbrokenRun(block)) return true;
    return false;
}

// Every block is laid out again in the new mode; one that the box is one block of, at once.
void EditControl::WrapAnywhere(bool anywhere) {
    if (anywhere == m_wrapsAnywhere) return;
    m_wrapsAnywhere = anywhere;
    m_layoutWidth = -1;  // every block's rows are counted anew
    m_rowsAtEnd = -1;
    m_box->setWordWrapMode(anywhere ? QTextOption::WrapAnywhere
                                    : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void EditControl::OnOperatorEdit() {
    if (Quiet()) return;
    TakeOperatorEdit();
    prompt.Forget();
    if (InExchange()) return;
    System(host)->Command(EN_UPDATE, id);
    System(host)->Command(EN_CHANGE, id);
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
    System(host)->Command(EN_UPDATE, id);
    System(host)->Command(EN_CHANGE, id);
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

// The box keeps what it shows of the new text: text that only grew is appended, any other
// replaces what follows the start both share.
void EditControl::ShowBoxText() {
    m_showing = true;
    const std::string& text = Text();
    const std::string& shown = m_shown.Bytes();
    if (m_shownValid && text.size() >= shown.size() &&
        std::memcmp(text.data(), shown.data(), shown.size()) == 0) {
        AppendToBox(shown.size());
    } else {
        const QString decoded = gbk::DecodeLines(text);
        const QString before = m_box->toPlainText();
        const int shared = static_cast<int>(
            std::mismatch(before.begin(), before.begin() + std::min(before.size(), decoded.size()),
                          decoded.begin())
                .first -
            before.begin());
        ReplaceBoxEnd(shared, decoded.mid(shared));
    }
    m_shown = m_kept;
    m_shownValid = true;
    m_showing = false;
}

void EditControl::AppendToBox(size_t shownLength) {
    QTextDocument* document = m_box->document();
    const int end = document->characterCount() - 1;  // before the closing separator
    const gbk::LinesTail tail = gbk::DecodeLinesTail(
        Text(), shownLength, end > 0 ? document->characterAt(end - 1) : QChar());
    ReplaceBoxEnd(end - tail.remove, tail.text);
}

// Replaces the box's characters from `from` on by text, and leaves the box as setPlainText
// would: the caret at the start, no undo. The blocks before it keep their layout.
void EditControl::ReplaceBoxEnd(int from, const QString& text) {
    QTextDocument* document = m_box->document();
    const int end = document->characterCount() - 1;  // before the closing separator
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    if (from < end || !text.isEmpty()) {
        QTextCursor cursor(document);
        m_firstUnlaidBlock = std::min(m_firstUnlaidBlock, document->findBlock(from).blockNumber());
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        {
            // The box fits its scroll bar to the new size once, not for each new block; the
            // repaints it would ask for are held.
            const QSignalBlocker oneSizeChange(layout);
            // One change; in it the cursor does not lay its block out to find its column.
            cursor.beginEditBlock();
            cursor.setPosition(from);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            // The wrap mode the new text needs, taken before it goes in: so it is laid out
            // once, not once more by the change of mode.
            WrapAnywhere(LongRunWith(from, text));
            cursor.insertText(text);
            cursor.endEditBlock();
        }
        emit layout->documentSizeChanged(layout->documentSize());
    }
    // After the change: text put in at the caret moves it.
    if (m_box->textCursor().position() != 0 || m_box->textCursor().hasSelection())
        m_box->setTextCursor(QTextCursor(document));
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
    // The blocks before it are counted: the document keeps the sum of their line counts.
    int lines = m_firstUnlaidBlock > 0 ? firstUnlaid.firstLineNumber() : 0;
    const OneRowTest oneRow(*document, width);
    const QSizeF sizeBefore = layout->documentSize();
    {
        // The box fits its scroll bar to the new size once, not for each block laid out.
        const QSignalBlocker oneSizeChange(layout);
        for (QTextBlock block = firstUnlaid; block.isValid(); block = block.next()) {
            // The first block stays laid out: a cleared layout there tells of a new font.
            if (block.blockNumber() == 0 || !oneRow.SurelyFits(block))
                layout->blockBoundingRect(block);  // lays the block out if it is not yet
            lines += std::max(1, block.lineCount());
        }
    }
    if (layout->documentSize() != sizeBefore)
        emit layout->documentSizeChanged(layout->documentSize());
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

}  // namespace platform

using platform::ControlCast;
using platform::EditControl;

int CEdit::GetLineCount() const {
    auto* edit = ControlCast<EditControl>(this);
    return edit ? edit->LineCount() : 0;
}

BOOL CEdit::LineScroll(int nLines, int /*nChars*/) {
    auto* edit = ControlCast<EditControl>(this);
    if (!edit || !edit->IsMultiLine()) return FALSE;
    edit->LineScroll(nLines);
    return TRUE;
}

int CEdit::GetFirstVisibleLine() const {
    auto* edit = ControlCast<EditControl>(this);
    return edit ? edit->FirstVisibleLine() : 0;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL /*bNoScroll*/) {
    if (auto* edit = ControlCast<EditControl>(this)) edit->SetSel(nStartChar, nEndChar);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = nEndChar = 0;
    if (auto* edit = ControlCast<EditControl>(this)) edit->GetSel(nStartChar, nEndChar);
}
