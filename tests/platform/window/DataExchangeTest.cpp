// Data exchange as the operator meets it: the fields shown, read back until the first that
// is no number, its prompt; and the program's bytes through the controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Socket.h"
#include "platform/Testing.h"
#include "platform/Window.h"
#include "support/Harness.h"
#include "support/ProbeDialog.h"

namespace window_test {
namespace {

const char kPrompt[] = "请键入一个整数。";

TEST(WindowExchange, FieldsShownThenReadBackStoppingAtTheFirstFieldThatIsNoNumber) {
    ProbeDialog dlg;
    dlg.m_short = -32768;
    int prompts = 0;
    std::string caption;
    std::string text;
    BOOL result = TRUE;
    harness::RunModal(dlg, [&] {
        EXPECT_EQ("-32768", harness::ShownText(dlg, kShortField));
        EXPECT_EQ("8", harness::ShownText(dlg, kIntField));
        EXPECT_EQ("text", harness::ShownText(dlg, kTextField));
        harness::Click(dlg, kCheck);
        harness::PasteText(dlg, kShortField, " 123\t");
        harness::TypeInto(dlg, kIntField, "12x");
        harness::TypeInto(dlg, kTextField, "new");
        harness::WhenModalAppears([&](harness::Modal box) {
            ++prompts;
            caption = harness::Caption(box);
            text = harness::MessageBoxText(box);
            harness::Accept(box);
        });
        result = dlg.UpdateData(TRUE);
        harness::Pump(20);
        // The field that failed has the focus, its whole text selected.
        EXPECT_EQ(kIntField, harness::FocusedControlId());
        EXPECT_EQ("12x", harness::SelectedText(dlg, kIntField));
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(1, prompts);
    EXPECT_EQ(kPrompt, text);
    EXPECT_EQ("window_tests", caption);
    EXPECT_EQ(1, dlg.m_check);
    EXPECT_EQ(123, dlg.m_short);
    EXPECT_EQ(8, dlg.m_int);
    EXPECT_EQ("text", dlg.m_text.Bytes());  // after the failing field: kept
}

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
            harness::PasteText(dlg, c.field, c.typed);
            std::vector<std::string> prompts;
            BOOL nested = TRUE;
            harness::WhenModalAppears([&](harness::Modal box) {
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
            EXPECT_EQ(harness::ShownText(dlg, c.field), harness::SelectedText(dlg, c.field));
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
        EXPECT_EQ("99", harness::ShownText(dlg, kShortField));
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
        const char* shownAfterWrite;  // the field's text once the program's value is written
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
                    harness::WhenModalAppears([](harness::Modal box) { harness::Accept(box); });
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
            EXPECT_EQ(step.shownAfterWrite, harness::ShownText(dlg, kShortField));
        }
    });
}

ProbeDialog* g_reading = nullptr;

void ReadBackOnTick(HWND, UINT, UINT_PTR, DWORD) { g_reading->UpdateData(TRUE); }

// Reads the dialog back on every datagram, as a receive path does.
class ReadBackSocket : public CAsyncSocket {
public:
    void OnReceive(int) override {
        char buffer[64];
        CString sender;
        UINT port = 0;
        ReceiveFrom(buffer, sizeof buffer, sender, port);
        g_reading->UpdateData(TRUE);
    }
};

// Sends datagrams to 127.0.0.1:port for ms milliseconds, events processed meanwhile.
void Flood(int port, int ms) {
    CAsyncSocket sender;
    ASSERT_TRUE(sender.Create(0, SOCK_DGRAM, 0, "127.0.0.1"));
    for (int elapsed = 0; elapsed < ms; elapsed += 10) {
        for (int i = 0; i < 5; ++i) sender.SendTo("d", 1, static_cast<UINT>(port), "127.0.0.1");
        harness::Pump(10);
    }
}

TEST(WindowExchange, TicksAndDatagramsPromptOnceForTheSameTextOfAField) {
    const int kPort = 47120;
    ASSERT_TRUE(AfxSocketInit());
    for (const bool datagrams : {false, true}) {
        SCOPED_TRACE(datagrams ? "datagrams" : "ticks");
        ProbeDialog dlg;
        harness::RunModal(dlg, [&] {
            // Every prompt is counted and closed as soon as it shows.
            int prompts = 0;
            const harness::Ticker answerer(2, [&] {
                const harness::Modal box = harness::FrontModal();
                if (harness::KindOf(box) != harness::ModalKind::MessageBox) return;
                ++prompts;
                EXPECT_EQ(kPrompt, harness::MessageBoxText(box));
                harness::Accept(box);
            });
            g_reading = &dlg;
            ReadBackSocket socket;
            auto readBacks = [&] {
                if (datagrams)
                    Flood(kPort, 300);
                else
                    harness::Pump(300);
            };
            if (datagrams)
                ASSERT_TRUE(socket.Create(kPort, SOCK_DGRAM, FD_READ, "127.0.0.1"));
            else
                ASSERT_NE(0u, dlg.SetTimer(7, 10, ReadBackOnTick));

            // Text the program sets is read back only by the ticks or the datagrams.
            dlg.GetDlgItem(kShortField)->SetWindowText("abc");
            readBacks();
            EXPECT_EQ(1, prompts);
            harness::Click(dlg, kCheck);
            readBacks();
            EXPECT_EQ(1, dlg.m_check);  // the fields before the faulty one are still taken
            EXPECT_EQ(1, prompts);

            // Once the operator has changed the field, its new text is prompted for once.
            harness::TypeInto(dlg, kShortField, "d", /*replace=*/false);
            readBacks();
            EXPECT_EQ(2, prompts);
            dlg.KillTimer(7);
            socket.Close();
            g_reading = nullptr;

            // The program's own read-back always prompts.
            EXPECT_FALSE(dlg.UpdateData(TRUE));
            harness::Pump(50);
            EXPECT_EQ(3, prompts);
        });
    }
}

// Bytes that are no GBK (a lone lead byte, 0x80, 0xFF) come back as they were set.
TEST(WindowText, UnchangedTextReadsBackAsTheExactBytesSet) {
    ProbeDialog dlg;
    const std::string bytes = "a\x81 \x80\xFF\xB1\xEA\r\nz\n";
    harness::RunModal(dlg, [&] {
        dlg.m_box.SetWindowText(bytes.c_str());
        EXPECT_EQ(bytes, TextOf(dlg, kBox));
        dlg.m_text = CString(bytes.data(), static_cast<int>(bytes.size()));
        dlg.UpdateData(FALSE);
        EXPECT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(bytes, dlg.m_text.Bytes());
        // The operator's edit: the text is what the window now holds.
        platform::testing::FlushScreen();
        harness::TypeInto(dlg, kTextField, "标签");
        EXPECT_EQ("\xB1\xEA\xC7\xA9", TextOf(dlg, kTextField));
    });
}

// A lone LF, a byte that is no GBK and a double byte paired across what was received stay
// as they are; the typed character is added, and what is received next goes after it.
TEST(WindowText, AnOperatorsEditChangesOnlyTheCharactersEdited) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        dlg.m_box.SetWindowText("A\nB\xFF\xFE" "C");
        platform::testing::FlushScreen();
        harness::TypeInto(dlg, kBox, "x", /*replace=*/false);
        CString log;
        dlg.m_box.GetWindowText(log);
        log += "D";
        dlg.m_box.SetWindowText(log);
        EXPECT_EQ("A\nB\xFF\xFE" "CxD", TextOf(dlg, kBox));
        EXPECT_EQ(harness::BoxTextFor("A\nB\xFF\xFE" "CxD"), harness::ShownText(dlg, kBox));

        // What GBK cannot hold is a '?', in the bytes and on the screen.
        harness::TypeInto(dlg, kTextField, "\u0E01", /*replace=*/false);
        EXPECT_EQ("text?", TextOf(dlg, kTextField));
        EXPECT_EQ("text?", harness::ShownText(dlg, kTextField));
    });
}

}  // namespace
}  // namespace window_test
