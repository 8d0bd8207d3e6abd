// The receive box's screen: text and scroll reach the widget once a frame, the newest
// line at the top.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>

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

}  // namespace
}  // namespace window_test
