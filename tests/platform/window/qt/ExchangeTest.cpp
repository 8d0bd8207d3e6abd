// Data exchange: its order, the number checks and their prompt, its notifications,
// and GBK bytes through the controls.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include "Probe.h"

namespace window_test {
namespace {

const char kPrompt[] = "请键入一个整数。";

TEST(WindowExchange, ReadsNumbersUntilTheFirstFieldThatFails) {
    struct Case {
        int field;
        const char* typed;
        bool accepted;
        long long value;
    };
    const Case cases[] = {
        {kShortField, "12", true, 12},       {kShortField, " -5\t", true, -5},
        {kShortField, "32767", true, 32767}, {kShortField, "32768", false, 0},
        {kShortField, "abc", false, 0},      {kShortField, "", false, 0},
        {kShortField, "1 2", false, 0},      {kIntField, "-2147483648", true, -2147483648LL},
        {kIntField, "2147483648", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("field ") + std::to_string(c.field) + " \"" + c.typed + "\"");
        ProbeDialog dlg;
        harness::RunModal(dlg, [&] {
            harness::Click(dlg, kCheck);
            harness::TypeInto(dlg, kTextField, "new");
            ControlWidget<QLineEdit>(dlg, c.field)->setText(QString::fromUtf8(c.typed));
            std::vector<std::string> prompts;
            BOOL nested = TRUE;
            harness::WhenModalAppears([&](QWidget* box) {
                prompts.push_back(harness::MessageBoxText(box));
                // A second failing exchange while the prompt is open shows none of its own.
                nested = dlg.UpdateData(TRUE);
                harness::Accept(box);
            });
            const BOOL result = dlg.UpdateData(TRUE);
            harness::Pump(20);

            EXPECT_EQ(1, dlg.m_check);  // before the number fields: always taken
            if (c.accepted) {
                EXPECT_TRUE(result);
                EXPECT_TRUE(prompts.empty());
                EXPECT_EQ(c.value, c.field == kShortField ? dlg.m_short : dlg.m_int);
                EXPECT_EQ("new", dlg.m_text.Bytes());
                return;
            }
            EXPECT_FALSE(result);
            EXPECT_FALSE(nested);
            EXPECT_EQ(std::vector<std::string>{kPrompt}, prompts);
            EXPECT_EQ(7, dlg.m_short);
            EXPECT_EQ(8, dlg.m_int);
            EXPECT_EQ("text", dlg.m_text.Bytes());  // after the failing field: kept
            EXPECT_EQ(c.field, harness::FocusedControlId());
            auto* field = ControlWidget<QLineEdit>(dlg, c.field);
            EXPECT_EQ(field->text(), field->selectedText());
        });
    }
}

TEST(WindowExchange, ChangeNotificationsComeFromTheOperatorAndTheProgramNotTheExchange) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        dlg.events.clear();
        dlg.m_short = 99;
        dlg.m_text = "written";
        dlg.UpdateData(FALSE);
        platform::testing::FlushScreen();
        EXPECT_EQ("99", Utf8(ControlWidget<QLineEdit>(dlg, kShortField)->text()));
        EXPECT_EQ(std::vector<Event>{}, dlg.events);

        harness::TypeInto(dlg, kShortField, "5");
        EXPECT_EQ(
            (std::vector<Event>{Command(EN_UPDATE, kShortField), Command(EN_CHANGE, kShortField)}),
            dlg.events);

        dlg.events.clear();
        dlg.GetDlgItem(kTextField)->SetWindowText("by program");
        dlg.GetDlgItem(kTextField)->SetWindowText("by program");  // unchanged: nothing
        platform::testing::FlushScreen();
        EXPECT_EQ(std::vector<Event>{Command(EN_CHANGE, kTextField)}, dlg.events);
    });
}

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

// Exchanged again and again, a number follows every change of its field's text, whoever
// makes it, and every change of the program's field; the same text is read as the width of
// each exchange asks.
TEST(WindowExchange, ANumberExchangedAgainFollowsEveryChange) {
    enum class Change { None, Typed, SetByProgram, FieldWritten };
    struct Step {
        Change change;
        const char* text;  // typed or set; for FieldWritten the number written
        long long value;                  // the field's text read as an int
        bool readsAsShort;
        const char* shownAfterWrite;  // the field's text once the program's value is written  // the field's text once the program's value is written
    };
    const Step steps[] = {
        {Change::None, "", 7, true, "7"},
        {Change::Typed, "12", 12, true, "12"},
        {Change::None, "", 12, true, "12"},
        {Change::Typed, "012", 12, true, "12"},  // the same value, spelt otherwise
        {Change::SetByProgram, " 3", 3, true, "3"},
        {Change::SetByProgram, "40000", 40000, false, "3"},
        {Change::Typed, "-8", -8, true, "-8"},
        {Change::FieldWritten, "21", 21, true, "21"},
        {Change::SetByProgram, "21", 21, true, "21"},
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* shown = ControlWidget<QLineEdit>(dlg, kShortField);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string("after \"") + step.text + "\"");
            dlg.UpdateData(FALSE);
            platform::testing::FlushScreen();
            if (step.change == Change::Typed) harness::TypeInto(dlg, kShortField, step.text);
            if (step.change == Change::SetByProgram)
                dlg.GetDlgItem(kShortField)->SetWindowText(step.text);
            if (step.change == Change::FieldWritten) {
                dlg.m_short = static_cast<short>(std::stoi(step.text));
                dlg.UpdateData(FALSE);
            }
            for (int again = 0; again < 2; ++again) {
                // A number too wide for the field prompts for it each time.
                if (!step.readsAsShort)
                    harness::WhenModalAppears([](QWidget* box) { harness::Accept(box); });
                CDataExchange asShort(&dlg, TRUE);
                short narrow = 0;
                DDX_Text(&asShort, kShortField, narrow);
                EXPECT_EQ(step.readsAsShort, !asShort.HasFailed());
                if (step.readsAsShort) {
                    EXPECT_EQ(step.value, narrow);
                }
                CDataExchange asInt(&dlg, TRUE);
                int wide = 0;
                DDX_Text(&asInt, kShortField, wide);
                EXPECT_FALSE(asInt.HasFailed());
                EXPECT_EQ(step.value, wide);
            }
            if (step.readsAsShort) {
                EXPECT_TRUE(dlg.UpdateData(TRUE));
                EXPECT_EQ(step.value, dlg.m_short);
            }
            dlg.UpdateData(FALSE);
            platform::testing::FlushScreen();
            EXPECT_EQ(step.shownAfterWrite, Utf8(shown->text()));
        }
    });
}

// A field and the program's string share their bytes after an exchange, yet a write to
// either leaves the other's text.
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
        EXPECT_EQ("typed", Utf8(ControlWidget<QLineEdit>(dlg, kTextField)->text()));
    });
}

}  // namespace
}  // namespace window_test
