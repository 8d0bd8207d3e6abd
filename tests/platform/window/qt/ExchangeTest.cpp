// GBK bytes through the controls as the Qt widgets show them, and shared with the
// program's strings.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Probe.h"

namespace window_test {
namespace {

TEST(WindowExchange, BytesComeBackExactlyUntilTheOperatorEdits) {
    struct Case {
        int id;
        std::string bytes;
        const char* shown;  // UTF-8; nullptr: whatever stands for bytes that are no GBK
    };
    const Case cases[] = {
        {kTextField, "\xC4\xE3\xBA\xC3", "你好"},
        {kTextField, "\x80\x80\xFF\xFF", nullptr},
        {kTextField, "?", "?"},
        {kBox,
         "one\r\n\xC4\xE3\r\n\xFF"
         "end",
         "one\n你\n\uFFFDend"},
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.bytes);
            CWnd* control = dlg.GetDlgItem(c.id);
            control->SetWindowText(c.bytes.c_str());
            platform::testing::FlushScreen();
            QWidget* widget = harness::Control(dlg, c.id);
            const QString shown = c.id == kBox
                                      ? qobject_cast<QPlainTextEdit*>(widget)->toPlainText()
                                      : qobject_cast<QLineEdit*>(widget)->text();
            if (c.shown) {
                EXPECT_EQ(c.shown, Utf8(shown));
            }
            CString read;
            control->GetWindowText(read);
            EXPECT_EQ(c.bytes, read.Bytes());
        }
        // An operator edit changes only what it edits: a byte that is no GBK stays, a
        // typed line break is CR LF.
        harness::TypeInto(dlg, kBox, "\n\xE5\xA5\xBD", /*replace=*/false);
        CString read;
        dlg.m_box.GetWindowText(read);
        EXPECT_EQ("one\r\n\xC4\xE3\r\n\xFF" "end\r\n\xBA\xC3", read.Bytes());
    });
}

// A field and the program's string share their bytes after an exchange (the Qt build's
// edit keeps the program's bytes), yet a write to either leaves the other's text.
TEST(WindowExchange, AFieldAndItsStringShareBytesYetChangeApart) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        dlg.m_text = "shared";
        dlg.UpdateData(FALSE);
        CString read;
        dlg.GetDlgItem(kTextField)->GetWindowText(read);
        EXPECT_TRUE(read.SharesBufferWith(dlg.m_text));

        dlg.m_text += " more";
        CString again;
        dlg.GetDlgItem(kTextField)->GetWindowText(again);
        EXPECT_EQ("shared", again.Bytes());

        platform::testing::FlushScreen();
        harness::TypeInto(dlg, kTextField, "typed");
        EXPECT_EQ("shared more", dlg.m_text.Bytes());
        EXPECT_EQ("shared", read.Bytes());
        dlg.UpdateData(TRUE);
        EXPECT_EQ("typed", dlg.m_text.Bytes());
        EXPECT_EQ("typed", harness::ShownText(dlg, kTextField));
    });
}

}  // namespace
}  // namespace window_test
