// The receive box's screen: text and scroll reach the widget once a frame, the newest
// line at the top.
#include <QPlainTextEdit>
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

}  // namespace
}  // namespace window_test
