// A multi-line box whose text only grew gets the new tail appended at the next frame; what
// it shows is always the whole text decoded, and it stands scrolled to its last line.
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <random>

#include "Probe.h"

namespace window_test {
namespace {

// The box's last line as its scroll bar counts lines (wrapped lines each count).
int LastVisualLine(QPlainTextEdit* box) { return std::max(1, LaidOutLines(box)) - 1; }

// Line breaks as the box counts them: CR LF, a lone CR, a lone LF.
int LineBreaks(const std::string& bytes) {
    int breaks = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') ++breaks;
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) ++breaks;
    }
    return breaks;
}

// The program's side of one refresh: the text, then a scroll by the line count. A new
// text is not on the screen yet: its lines are counted as it holds them, unwrapped.
void Refresh(ProbeDialog& dlg, const std::string& bytes, bool changed = true) {
    dlg.m_box.SetWindowText(bytes.c_str());
    if (changed) {
        EXPECT_EQ(LineBreaks(bytes) + 1, dlg.m_box.GetLineCount());
    }
    dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
}

void ExpectShown(QPlainTextEdit* box, const std::string& bytes) {
    EXPECT_EQ(Utf8(platform::testing::BoxTextFor(bytes)), Utf8(box->toPlainText()));
    EXPECT_EQ(LastVisualLine(box), box->verticalScrollBar()->value());
}

// Where the box's document was changed, and how.
struct Change {
    int from;
    int removed;
};

// Records from now on where the box's document is changed.
void RecordChanges(QPlainTextEdit* box, std::vector<Change>& changes) {
    QObject::connect(box->document(), &QTextDocument::contentsChange, box,
                     [&changes](int from, int removed, int) {
                         changes.push_back({from, removed});
                     });
}

std::string Lines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "line " + std::to_string(i) + "\r\n";
    return lines;
}

TEST(WindowAppend, TextThatGrewIsAppendedAndAnyOtherReplacesTheBox) {
    struct Step {
        const char* what;
        std::string bytes;      // the whole text the program sets
        bool appends;           // the box keeps what it shows and only adds to it
        const char* shownUtf8;  // nullptr: not spelt out here
    };
    const std::string first = "line one\r";
    const std::string crLf = first + "\nline two\r\n";
    const std::string cutPair = crLf + "\xC4";
    const std::string pair = cutPair + "\xE3 tail";  // C4 E3: 你
    const std::string many = "\xC4\xE3\r\n" + Lines(60) + "\xC4";
    const Step steps[] = {
        {"first text", first, false, "line one\n"},
        {"LF after a CR at the end", crLf, true, "line one\nline two\n"},
        {"a lead byte alone at the end", cutPair, true, "line one\nline two\n\xEF\xBF\xBD"},
        {"its second byte", pair, true, "line one\nline two\n\xE4\xBD\xA0 tail"},
        {"dropped for a new text", "new", false, "new"},
        {"cleared", "", false, ""},
        {"grows from empty", many, true, nullptr},
        {"a byte that makes no pair", many + "A\r", true, nullptr},
        {"the middle changed", "X" + many.substr(1) + "A\r", false, nullptr},
        {"grows again", "X" + many.substr(1) + "A\r\n" + Lines(3), true, nullptr},
        {"thousands of line breaks alone",
         std::string(2500, '\n') + "\r\r\n" + std::string(2100, '\r'), false, nullptr},
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        std::vector<Change> changes;
        RecordChanges(box, changes);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const int shownBefore = static_cast<int>(box->toPlainText().size());
            changes.clear();
            Refresh(dlg, step.bytes);
            platform::testing::FlushScreen();
            ExpectShown(box, step.bytes);
            if (step.shownUtf8) {
                EXPECT_EQ(step.shownUtf8, Utf8(box->toPlainText()));
            }
            ASSERT_FALSE(changes.empty());
            if (step.appends) {
                // At most the last character is taken back (a cut-off double-byte one).
                for (const Change& change : changes) {
                    EXPECT_GE(change.from, shownBefore - 1);
                    EXPECT_LE(change.removed, 1);
                }
            } else {
                EXPECT_EQ(0, changes.front().from);
            }
            CString read;
            dlg.m_box.GetWindowText(read);
            EXPECT_EQ(step.bytes, read.Bytes());
        }
        // Scrolled down, the last line stands at the top of the box.
        EXPECT_GT(box->verticalScrollBar()->value(), 0);
    });
}

// A new text keeps in the box the characters its start shares with what the box showed;
// only what follows them is changed.
TEST(WindowAppend, ANewTextChangesOnlyWhatFollowsTheStartItShares) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        int shared;  // characters of the box's text both share
    };
    const Case cases[] = {
        {"cut short", "line one\r\nline two\r\n", "line one\r\nline", 13},
        {"its end changed", "abc\r\ndef", "abc\r\nxyz", 4},
        {"the same text from other bytes", "ab\r\n", "ab\r", 3},
        {"a double-byte character cut", "x\xC4\xE3", "x\xC4", 1},
        {"restarted with a line like the first", Lines(40), "line 7\r\n", 5},
        {"nothing shared", Lines(40), "new", 0},
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        std::vector<Change> changes;
        RecordChanges(box, changes);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Refresh(dlg, "");
            platform::testing::FlushScreen();
            Refresh(dlg, c.before);
            platform::testing::FlushScreen();
            box->moveCursor(QTextCursor::End);
            changes.clear();
            Refresh(dlg, c.after);
            platform::testing::FlushScreen();
            ExpectShown(box, c.after);
            // A text that shows as the box showed it already needs no change.
            if (platform::testing::BoxTextFor(c.after) != platform::testing::BoxTextFor(c.before)) {
                ASSERT_FALSE(changes.empty());
            }
            for (const Change& change : changes) EXPECT_GE(change.from, c.shared);
            // As after a text set whole: the caret at the start, nothing to undo.
            EXPECT_EQ(0, box->textCursor().position());
            EXPECT_FALSE(box->textCursor().hasSelection());
            EXPECT_FALSE(box->document()->isUndoAvailable());
            CString read;
            dlg.m_box.GetWindowText(read);
            EXPECT_EQ(c.after, read.Bytes());
        }
    });
}

TEST(WindowAppend, AnOperatorsEditIsReplacedByTheProgramsNextText) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        Refresh(dlg, "abc\r\n");
        platform::testing::FlushScreen();
        harness::TypeInto(dlg, kBox, "typed", false);
        ASSERT_NE(std::string("abc\n"), Utf8(box->toPlainText()));

        // The program's text grew from what it set, not from what the box holds now.
        dlg.m_box.SetWindowText("abc\r\ndef");
        dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
        platform::testing::FlushScreen();
        ExpectShown(box, "abc\r\ndef");
        EXPECT_EQ(0, box->textCursor().position());
        box->moveCursor(QTextCursor::End);
        Refresh(dlg, "abc\r\ndefgh");
        platform::testing::FlushScreen();
        ExpectShown(box, "abc\r\ndefgh");
        // As after a text set whole: the caret at the start, nothing to undo.
        EXPECT_EQ(0, box->textCursor().position());
        EXPECT_FALSE(box->document()->isUndoAvailable());
    });
}

// Random texts of the bytes that matter at a boundary, set one after another as the
// terminal sets them: mostly grown, sometimes dropped, cleared or changed, several
// times between two frames.
TEST(WindowAppend, WhatTheBoxShowsIsAlwaysTheWholeTextDecoded) {
    const char alphabet[] = {'a',    ' ',    '\r',   '\n',   '\x81', '\xC4', '\xE3',
                             '\x80', '\xFF', '\x40', '\x7F', '\xA1', '\xFE', '\x09'};
    std::mt19937 random(20240611);
    const auto pick = [&](int below) {
        return static_cast<int>(random() % static_cast<unsigned>(below));
    };
    const auto bytes = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += alphabet[pick(sizeof alphabet)];
        return text;
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        std::string text;
        for (int frame = 0; frame < 300 && !testing::Test::HasFailure(); ++frame) {
            for (int writes = 1 + pick(3); writes > 0; --writes) {
                const std::string before = text;
                const int what = pick(100);
                if (what < 80) {
                    text += bytes(1 + pick(6));
                } else if (what < 85 || text.size() > 800) {
                    text = bytes(pick(4));
                } else if (what < 90) {
                    text.clear();
                } else if (what < 95 && !text.empty()) {
                    text[static_cast<size_t>(pick(static_cast<int>(text.size())))] ^= 0x01;
                }
                SCOPED_TRACE("frame " + std::to_string(frame));
                Refresh(dlg, text, text != before);
            }
            platform::testing::FlushScreen();
            SCOPED_TRACE("frame " + std::to_string(frame));
            ExpectShown(box, text);
        }
    });
}

// Where the scroll bar is painted alone, without what lies below it, it covers every pixel.
TEST(WindowAppend, TheBoxsScrollBarPaintsAllOfItself) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        Refresh(dlg, Lines(40));
        platform::testing::FlushScreen();
        QScrollBar* bar = box->verticalScrollBar();
        // The style that draws it, beneath the window layer's own.
        const auto* proxy = qobject_cast<const QProxyStyle*>(box->style());
        const QStyle* drawing = proxy ? proxy->baseStyle() : box->style();
        ASSERT_EQ(drawing->name() == QLatin1String("fusion"),
                  bar->testAttribute(Qt::WA_OpaquePaintEvent));
        ASSERT_GT(bar->value(), 0);
        std::vector<QImage> images;
        for (const QColor& below : {QColor(Qt::red), QColor(Qt::blue)}) {
            QPixmap pixmap(bar->size());
            pixmap.fill(below);
            bar->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
            images.push_back(pixmap.toImage());
        }
        EXPECT_EQ(images[0], images[1]);
    });
}

}  // namespace
}  // namespace window_test
