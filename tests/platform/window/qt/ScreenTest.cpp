// The receive box's screen: text and scroll reach the widget once a frame, the newest
// line at the top.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include "Probe.h"

namespace window_test {
namespace {

// The top of the box's last line, in the box's own coordinates.
int LastLineTop(QPlainTextEdit* box) {
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    return box->cursorRect(end).top();
}

TEST(WindowScreen, ScrollingByTheLineCountPutsTheLastLineAtTheTop) {
    std::string manyLines;
    for (int i = 0; i < 60; ++i) manyLines += "line " + std::to_string(i) + "\r\n";
    manyLines += "last";
    const std::string oneLongLine(3000, 'x');
    for (const std::string& text : {manyLines, oneLongLine}) {
        SCOPED_TRACE(text.substr(0, 10));
        ProbeDialog dlg;
        harness::RunModal(dlg, [&] {
            auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
            dlg.m_box.SetWindowText(text.c_str());
            dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
            platform::testing::FlushScreen();
            const int lineHeight = box->fontMetrics().lineSpacing();
            EXPECT_GT(box->verticalScrollBar()->value(), 0);
            EXPECT_GE(LastLineTop(box), 0);
            EXPECT_LT(LastLineTop(box), lineHeight);
            // Up to date, the box counts its wrapped lines.
            const int lines = dlg.m_box.GetLineCount();
            EXPECT_GT(lines, 20);
            EXPECT_EQ(lines - 1, dlg.m_box.GetFirstVisibleLine());

            // A new text keeps the first visible line; a scroll stops at the last line.
            dlg.m_box.SetWindowText((text + "\r\nmore").c_str());
            platform::testing::FlushScreen();
            EXPECT_EQ(lines - 1, dlg.m_box.GetFirstVisibleLine());
            dlg.m_box.LineScroll(-5, 0);
            dlg.m_box.LineScroll(1000000, 0);
            EXPECT_EQ(dlg.m_box.GetLineCount() - 1, dlg.m_box.GetFirstVisibleLine());
        });
    }
}

// Lines near the box's width, grown a line at a time as the log grows: the count is the
// box's wrapped lines, and scrolling by it puts the last of them at the top.
TEST(WindowScreen, TheLineCountIsTheWrappedLinesOfLinesNearTheWidth) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        const QFontMetricsF metrics(box->font());
        const qreal width = box->viewport()->width() - 2 * box->document()->documentMargin();
        const int wide = static_cast<int>(width / metrics.horizontalAdvance(QChar('W')));
        const int narrow = static_cast<int>(width / metrics.horizontalAdvance(QChar('i')));
        const std::string chinese = "\xC4\xE3\xBA\xC3";  // 你好
        std::vector<std::string> lines;
        for (int length : {wide - 2, wide - 1, wide, wide + 1, 2 * wide})
            lines.push_back(std::string(static_cast<size_t>(std::max(length, 1)), 'W'));
        for (int length : {narrow - 1, narrow, narrow + 1})
            lines.push_back(std::string(static_cast<size_t>(std::max(length, 1)), 'i'));
        lines.push_back(std::string(static_cast<size_t>(std::max(wide - 3, 1)), 'W') + chinese);
        lines.push_back(std::string(static_cast<size_t>(std::max(narrow - 4, 1)), 'i') + "\tW");
        lines.push_back("AVAVAVAVTo" + std::string(static_cast<size_t>(std::max(wide - 11, 1)), 'W'));
        lines.push_back("");
        std::string text;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line.substr(0, 12) + " (" + std::to_string(line.size()) + ")");
            text += line + "\r\n";
            // The line stands above the last one, out of view.
            dlg.m_box.SetWindowText((text + "last").c_str());
            dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
            platform::testing::FlushScreen();
            const int counted = dlg.m_box.GetLineCount();
            EXPECT_EQ(LaidOutLines(box), counted);
            EXPECT_EQ(counted - 1, dlg.m_box.GetFirstVisibleLine());
            EXPECT_EQ(counted - 1, box->verticalScrollBar()->value());
        }
    });
}

// Rows end at words, unless the box holds a run of more than 4,096 characters without a
// space (Qt would look for the end of that word once for each of its rows): then rows end
// anywhere, until no such run is left. The line count follows each change of the wrapping.
TEST(WindowScreen, ABoxWithALongRunWithoutASpaceWrapsAnywhereUntilItIsGone) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        std::string words;
        for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
        struct Case {
            std::string text;
            bool pasted;
            QTextOption::WrapMode wrap;
        };
        const Case cases[] = {
            {words + "\r\n" + std::string(4096, 'W'), false, QTextOption::WrapAtWordBoundaryOrAnywhere},
            {words + "\r\n" + std::string(4097, 'W'), false, QTextOption::WrapAnywhere},
            {words, false, QTextOption::WrapAtWordBoundaryOrAnywhere},
            {std::string(100000, 'W') + "\r\n" + words, true, QTextOption::WrapAnywhere},
            {words + "\r\n" + words, true, QTextOption::WrapAtWordBoundaryOrAnywhere},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.text.size()) + (c.pasted ? " pasted" : " set"));
            if (c.pasted)
                harness::PasteText(dlg, kBox, c.text);
            else
                dlg.m_box.SetWindowText(c.text.c_str());
            dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
            platform::testing::FlushScreen();
            EXPECT_EQ(c.wrap, box->wordWrapMode());
            const int counted = dlg.m_box.GetLineCount();
            EXPECT_EQ(LaidOutLines(box), counted);
            EXPECT_EQ(counted - 1, box->verticalScrollBar()->value());
        }
    });
}

TEST(WindowScreen, ManyWritesReachTheWidgetAsOneUpdate) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        int updates = 0;
        QObject::connect(box, &QPlainTextEdit::textChanged, [&] { ++updates; });
        std::string latest;
        for (int i = 0; i < 10000; ++i) {
            latest = "datagram " + std::to_string(i);
            // As the terminal does for each datagram.
            dlg.UpdateData(TRUE);
            dlg.m_text = latest.c_str();
            dlg.UpdateData(FALSE);
            dlg.UpdateData(FALSE);
            dlg.m_box.SetWindowText(latest.c_str());
            dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
        }
        CString read;
        dlg.m_box.GetWindowText(read);
        EXPECT_EQ(latest, read.Bytes());
        EXPECT_EQ(0, updates);  // not yet on the screen
        harness::Pump(50);
        EXPECT_EQ(1, updates);
        EXPECT_EQ(latest, Utf8(box->toPlainText()));
        EXPECT_EQ(Command(EN_CHANGE, kBox), dlg.events.back());
    });
}

// A change after the screen has rested a frame reaches the widget on the event loop's next
// pass, without waiting for a frame; the changes that follow within that frame wait for it.
TEST(WindowScreen, AChangeAfterAQuietFrameReachesTheWidgetAtOnce) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        for (const std::string text : {"first", "second after a rest"}) {
            harness::Pump(40);
            dlg.m_box.SetWindowText(text.c_str());
            EXPECT_NE(text, Utf8(box->toPlainText()));
            QCoreApplication::processEvents();
            EXPECT_EQ(text, Utf8(box->toPlainText()));
        }
        dlg.m_box.SetWindowText("within the frame");
        EXPECT_TRUE(
            harness::WaitFor([&] { return Utf8(box->toPlainText()) == "within the frame"; }));
    });
}

QImage ShownWindow(QWidget* widget) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(widget->window()->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the window shows, as painted so far, is what it shows once the widget is painted whole.
void ExpectAsPaintedWhole(QWidget* widget) {
    const QImage shown = ShownWindow(widget);
    widget->repaint();
    EXPECT_TRUE(shown == ShownWindow(widget));
}

// Each frame repaints only what changed; the window shows what a whole repaint shows.
TEST(WindowScreen, WhatEachFrameRepaintsLeavesTheBoxAsAWholeRepaint) {
    std::string hex;
    for (int i = 0; i < 300; ++i) hex += "3" + std::to_string(i % 10) + " ";
    const std::string chinese = "\xC4\xE3\xBA\xC3 \xCA\xC0\xBD\xE7";  // 你好 世界
    struct Step {
        const char* what;
        std::string bytes;
        bool toEnd;  // scrolled by the line count, as after new data
    };
    const Step steps[] = {
        {"first lines", "one\r\ntwo\r\n", true},
        {"a line more", "one\r\ntwo\r\nthree " + chinese + "\r\n", true},
        {"a line without its break", "one\r\ntwo\r\nthree " + chinese + "\r\nfour", true},
        {"the line goes on", "one\r\ntwo\r\nthree " + chinese + "\r\nfour five six", true},
        {"dropped for a long line", hex.substr(0, 200), true},
        {"the long line grows", hex.substr(0, 500), true},
        {"and grows", hex, true},
        {"a new text, not scrolled", "one\r\ntwo\r\n" + hex, false},
        {"scrolled to its end again", "one\r\ntwo\r\n" + hex + "\r\n", true},
        {"shorter, fewer lines", chinese + "\r\n" + chinese, true},
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            dlg.m_box.SetWindowText(step.bytes.c_str());
            if (step.toEnd) dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
            platform::testing::FlushScreen();
            harness::Pump(20);
            ExpectAsPaintedWhole(box->viewport());
            ExpectAsPaintedWhole(box->verticalScrollBar());
        }
    });
}

// The bar as its style paints it whole while the pointer is away.
QImage PaintedWhole(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    const qreal ratio = bar->devicePixelRatioF();
    QImage image(bar->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
    return image;
}

// The box's scroll bar, however it saves painting, looks as its style paints it whole.
TEST(WindowScreen, TheScrollBarLooksAsItsStylePaintsItWhole) {
    struct Case {
        const char* what;
        int lines;
        int scrollBy;  // from the top
        bool enabled;
    };
    const Case cases[] = {
        {"no lines to scroll", 1, 0, true},
        {"at the top", 60, 0, true},
        {"in the middle", 60, 30, true},
        {"at the last line", 60, 1000, true},
        {"a long text at its last line", 2000, 5000, true},
        {"disabled", 60, 30, false},
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* box = ControlWidget<QPlainTextEdit>(dlg, kBox);
        QScrollBar* bar = box->verticalScrollBar();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::string text;
            for (int i = 0; i < c.lines; ++i) text += "line " + std::to_string(i) + "\r\n";
            dlg.m_box.SetWindowText(text.c_str());
            dlg.m_box.LineScroll(-dlg.m_box.GetLineCount(), 0);
            platform::testing::FlushScreen();
            dlg.m_box.LineScroll(c.scrollBy, 0);
            dlg.m_box.EnableWindow(c.enabled);
            platform::testing::FlushScreen();
            harness::Pump(20);
            // Twice: the second may copy what the first kept.
            for (int round = 0; round < 2; ++round)
                EXPECT_TRUE(bar->grab().toImage().convertToFormat(QImage::Format_RGB32) ==
                            PaintedWhole(bar).convertToFormat(QImage::Format_RGB32));
            ExpectAsPaintedWhole(bar);
        }
    });
}

}  // namespace
}  // namespace window_test
