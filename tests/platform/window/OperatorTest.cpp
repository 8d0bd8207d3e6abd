// The controls as the operator uses them: which changes are announced, the selection of
// lists and combo boxes, Enter and the default button, Tab, push and radio buttons, the
// address control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Window.h"
#include "support/Harness.h"
#include "support/ProbeDialog.h"

namespace window_test {
namespace {

TEST(WindowNotifications, OnlyTheOperatorsAndTheProgramsOwnSetTextOutsideAnExchangeAreAnnounced) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        // The counts below are running totals from this point: 0 after the exchange, 1 after the
        // program's own new text, 2 after the typed key.
        dlg.events.clear();
        // The exchange leaves this text in the control, and the equal SetWindowText further down
        // relies on finding it there.
        dlg.m_text = "changed";
        dlg.UpdateData(FALSE);
        // A notification that comes late gets time to arrive, so the zero below means that none
        // was sent, not that none has come yet.
        harness::Pump(20);
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));
        // The program's own SetWindowText is announced (a multi-line box's: see
        // tests/windows/WindowTest.cpp).
        dlg.GetDlgItem(kTextField)->SetWindowText("changed");
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));  // no change
        dlg.GetDlgItem(kTextField)->SetWindowText("set");
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));
        // The program's text has to be on the screen before the key is typed. With replace=false
        // the key is added behind it, so "set" becomes "setx".
        platform::testing::FlushScreen();
        harness::TypeInto(dlg, kTextField, "x", /*replace=*/false);
        EXPECT_EQ(2, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));
        EXPECT_EQ("setx", TextOf(dlg, kTextField));
        dlg.m_box.SetWindowText("box");
        // The multi-line box takes its text at the next frame and announces it then. Flushing and
        // pumping first puts that announcement into the count taken before typing, so the one more
        // expected afterwards can only come from the key.
        platform::testing::FlushScreen();
        harness::Pump(20);
        const int before = dlg.Count(WM_COMMAND, EN_CHANGE, kBox);
        harness::TypeInto(dlg, kBox, "y", /*replace=*/false);
        EXPECT_EQ(before + 1, dlg.Count(WM_COMMAND, EN_CHANGE, kBox));
        EXPECT_EQ("boxy", TextOf(dlg, kBox));
    });
}

TEST(WindowControls, SelectionChangesAreReportedOnlyWhenTheOperatorMakesThem) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        for (const char* row : {"zeta", "alpha", "\xB1\xEA"}) {
            dlg.m_list.AddString(row);
            dlg.m_combo.AddString(row);
        }
        EXPECT_EQ(-1, dlg.m_list.GetCurSel());
        EXPECT_EQ(-1, dlg.m_combo.GetCurSel());
        EXPECT_EQ(1, dlg.m_list.SetCurSel(1));
        EXPECT_EQ(0, dlg.m_combo.SetCurSel(0));
        // Three rows have the indexes 0 to 2, so 3 is the first one refused.
        EXPECT_EQ(LB_ERR, dlg.m_list.SetCurSel(3));
        EXPECT_EQ("zeta", TextOf(dlg, kCombo));
        CString row;
        dlg.m_list.GetText(0, row);
        EXPECT_EQ("zeta", row.Bytes());  // not sorted
        // Only the list is emptied. The combo box keeps its three rows and its selection 0, from
        // which the Down key starts later.
        dlg.m_list.ResetContent();
        // Within the loop, row is the literal and hides the CString of that name, which is used
        // again after it.
        for (const char* row : {"first", "second", "third"}) dlg.m_list.AddString(row);
        harness::Pump(20);
        // The log has not been cleared since the dialog was made, and it is compared whole:
        // adding, selecting and resetting from the program must leave no event of any kind.
        EXPECT_EQ(std::vector<Event>{}, dlg.events);

        harness::ClickRow(dlg, kList, 1);
        EXPECT_EQ(std::vector<Event>{Command(LBN_SELCHANGE, kList)}, dlg.events);
        EXPECT_EQ(1, dlg.m_list.GetCurSel());
        dlg.m_list.GetText(1, row);
        EXPECT_EQ("second", row.Bytes());
        // The key goes to whichever control has the focus, here the list just clicked, and moves
        // its selection from 1 to 2. The count of 2 is the click plus this key.
        harness::PressKey(harness::Key::Down);
        EXPECT_EQ(2, dlg.Count(WM_COMMAND, LBN_SELCHANGE, kList));
        EXPECT_EQ(2, dlg.m_list.GetCurSel());

        dlg.events.clear();
        harness::Focus(dlg, kCombo);
        harness::PressKey(harness::Key::Down);
        EXPECT_EQ(std::vector<Event>{Command(CBN_SELCHANGE, kCombo)}, dlg.events);
        EXPECT_EQ(1, dlg.m_combo.GetCurSel());
        dlg.m_combo.GetLBText(dlg.m_combo.GetCurSel(), row);
        EXPECT_EQ("alpha", row.Bytes());  // in the order added
        harness::PressKey(harness::Key::Down);
        EXPECT_EQ(2, dlg.m_combo.GetCurSel());
        EXPECT_EQ("\xB1\xEA", TextOf(dlg, kCombo));
    });
}

TEST(WindowControls, EnterPressesTheDefaultButtonExceptInAMultiLineBox) {
    // The dialog must stay open through every press, so okEnds is left unset here.
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        int presses = 0;
        for (int id : {kShortField, kCombo, kIp, kCheck}) {
            SCOPED_TRACE(id);
            harness::Focus(dlg, id);
            harness::PressKey(harness::Key::Return);
            // The expected total rises by one for each control, so a press that is lost or doubled
            // fails at the control that caused it.
            EXPECT_EQ(++presses, dlg.okPresses);
        }
        // A focused push button is the one that Enter presses.
        harness::Focus(dlg, kPush);
        harness::PressKey(harness::Key::Return);
        // The total is still 4 from the loop: this Enter went to kPush and not to the default
        // button.
        EXPECT_EQ(presses, dlg.okPresses);
        EXPECT_EQ(Command(BN_CLICKED, kPush), dlg.events.back());

        // The line feed is typed as Enter, which the box keeps as a line break. The three
        // characters typed read back as four bytes, because the break is CR LF.
        harness::TypeInto(dlg, kBox, "a\nb");
        EXPECT_EQ(presses, dlg.okPresses);
        CString text;
        dlg.m_box.GetWindowText(text);
        EXPECT_EQ("a\r\nb", text.Bytes());
    });
}

TEST(WindowControls, TabWalksTheTabStopsInTemplateOrderAndRadiosOnlyByClick) {
    // The dialog opens with the focus on IDOK, so the first Tab wraps round to kPush and the
    // eleventh returns to IDOK. The address control is a single stop, and Tab leaves the
    // multi-line box instead of being typed into it.
    const std::vector<int> order = {kPush, kCheck, kShortField, kIntField, kTextField, kBox,
                                    kList, kCombo, kIp,         IDCANCEL,  IDOK};
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        EXPECT_EQ(IDOK, harness::FocusedControlId());
        std::vector<int> walked;
        for (size_t i = 0; i < order.size(); ++i) {
            harness::PressKey(harness::Key::Tab);
            walked.push_back(harness::FocusedControlId());
        }
        EXPECT_EQ(order, walked);
        harness::PressKey(harness::Key::Tab, harness::kShift);
        EXPECT_EQ(IDCANCEL, harness::FocusedControlId());

        // The radio buttons: none marked at first, one group, marked by a click.
        EXPECT_FALSE(harness::IsChecked(dlg, kRadioA) || harness::IsChecked(dlg, kRadioB));
        harness::Click(dlg, kRadioA);
        harness::Click(dlg, kRadioB);
        EXPECT_TRUE(harness::IsChecked(dlg, kRadioB));
        EXPECT_FALSE(harness::IsChecked(dlg, kRadioA));
        // The whole log is compared: the walk by Tab left nothing in it, and of the two clicks
        // only the one on kRadioA is recorded.
        EXPECT_EQ(std::vector<Event>{Command(BN_CLICKED, kRadioA)}, dlg.events);
    });
}

TEST(WindowControls, NoActionOfTheOperatorLeavesTheListWithoutASelection) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        for (const char* row : {"a", "b"}) dlg.m_list.AddString(row);
        harness::Focus(dlg, kList);
        harness::ClickRow(dlg, kList, 1);
        // The checks that follow mean something only if row 1 is selected to begin with, so the
        // test stops here if it is not.
        ASSERT_EQ(1, dlg.m_list.GetCurSel());
        // Ctrl on a row already selected is the gesture that could toggle it off.
        harness::ClickRow(dlg, kList, 1, harness::kControl);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "Ctrl+click";
        harness::PressKeyIn(dlg, kList, harness::Key::Space, harness::kControl);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "Ctrl+Space";
        harness::ClickBelowRows(dlg, kList);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "below the rows";
        harness::ClickBelowRows(dlg, kList, harness::kControl);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "Ctrl+click below the rows";
        // The program clears it.
        EXPECT_EQ(-1, dlg.m_list.SetCurSel(-1));
        // SetCurSel(-1) returns -1, the same value as LB_ERR, so only reading the selection back
        // shows that it was cleared.
        EXPECT_EQ(-1, dlg.m_list.GetCurSel());
    });
}

TEST(WindowControls, PushButtonsAndRadioButtonsOfOneGroup) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        // The cast is unchecked, so the id must belong to a button.
        auto* a = static_cast<CButton*>(dlg.GetDlgItem(kRadioA));
        auto* b = static_cast<CButton*>(dlg.GetDlgItem(kRadioB));
        EXPECT_EQ(0, a->GetCheck());
        EXPECT_EQ(0, b->GetCheck());
        harness::Click(dlg, kRadioA);
        harness::Click(dlg, kRadioB);
        // The marks are read twice, through the program's CButton and through the harness, and the
        // two must agree.
        EXPECT_EQ(0, a->GetCheck());
        EXPECT_EQ(1, b->GetCheck());
        EXPECT_FALSE(harness::IsChecked(dlg, kRadioA));
        EXPECT_TRUE(harness::IsChecked(dlg, kRadioB));
        harness::Click(dlg, kPush);
        // A count is used because the radio clicks have already put an event in the log.
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, BN_CLICKED, kPush));
    });
}

TEST(WindowControls, AddressControlHoldsTheNumberWithTheFirstFieldOnTop) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        dlg.events.clear();
        // The top byte is the first field: 0x7F is 127, then 0x00, 0x00 and 0x01, which gives
        // 127.0.0.1. GetAddress returns 4 because all four fields are filled.
        dlg.m_ip.SetAddress(0x7F000001u);
        DWORD address = 0;
        EXPECT_EQ(4, dlg.m_ip.GetAddress(address));
        EXPECT_EQ(0x7F000001u, address);
        EXPECT_EQ("127.0.0.1", TextOf(dlg, kIp));
        dlg.m_ip.ClearAddress();
        EXPECT_TRUE(dlg.m_ip.IsBlank());
        harness::Pump(20);
        // Neither setting nor clearing the address from the program is announced as a field
        // change.
        EXPECT_EQ(0, dlg.Count(WM_NOTIFY, IPN_FIELDCHANGED, kIp));
    });
}

}  // namespace
}  // namespace window_test
