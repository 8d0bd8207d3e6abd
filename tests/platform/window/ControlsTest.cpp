// The operator's side of the controls: selection notifications, Enter, Tab, the IPv4
// address control.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest/QTest>

#include "Probe.h"

namespace window_test {
namespace {

// The program's own calls come first and must leave dlg.events empty. After that a real click and
// a real key must each produce exactly one notification.
TEST(WindowControls, SelectionChangesAreReportedOnlyWhenTheOperatorMakesThem) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        for (const char* row : {"zeta", "alpha", "mid"}) {
            dlg.m_list.AddString(row);
            dlg.m_combo.AddString(row);
        }
        EXPECT_EQ(-1, dlg.m_list.GetCurSel());
        EXPECT_EQ(-1, dlg.m_combo.GetCurSel());
        EXPECT_EQ(1, dlg.m_list.SetCurSel(1));
        EXPECT_EQ(0, dlg.m_combo.SetCurSel(0));
        // Three rows have the indexes 0 to 2, so 3 is one past the end and must come back as
        // LB_ERR.
        EXPECT_EQ(LB_ERR, dlg.m_list.SetCurSel(3));
        dlg.m_list.ResetContent();
        dlg.m_list.AddString("first");
        dlg.m_list.AddString("second");
        EXPECT_EQ(std::vector<Event>{}, dlg.events);

        auto* list = ControlWidget<QListWidget>(dlg, kList);
        // The flush comes before item(1) is looked up, because the click's position is taken from
        // the row as the widget has it laid out.
        platform::testing::FlushScreen();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        EXPECT_EQ(std::vector<Event>{Command(LBN_SELCHANGE, kList)}, dlg.events);
        EXPECT_EQ(1, dlg.m_list.GetCurSel());
        CString row;
        dlg.m_list.GetText(1, row);
        EXPECT_EQ("second", row.Bytes());

        // The click's event is dropped here, so the comparison below sees just what the arrow key
        // causes.
        dlg.events.clear();
        harness::Focus(dlg, kCombo);
        // The combo still stands on row 0 from SetCurSel(0), so one Down reaches row 1. Sorted
        // rows would give "mid" there, while the order added gives "alpha".
        harness::PressKey(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(std::vector<Event>{Command(CBN_SELCHANGE, kCombo)}, dlg.events);
        EXPECT_EQ(1, dlg.m_combo.GetCurSel());
        dlg.m_combo.GetLBText(dlg.m_combo.GetCurSel(), row);
        EXPECT_EQ("alpha", row.Bytes());  // in the order added
    });
}

TEST(WindowControls, EnterPressesTheDefaultButtonExceptInAMultiLineBox) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        int presses = 0;
        // The pre-increment below makes each control add exactly one press: 1, 2, 3, 4. Enter on
        // the check box counts as OK too, and the dialog has to stay usable after each press for
        // the next control to be tried.
        for (int id : {kShortField, kCombo, kIp, kCheck}) {
            SCOPED_TRACE(id);
            harness::Focus(dlg, id);
            harness::PressKey(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(++presses, dlg.okPresses);
        }
        // A focused push button is the one that Enter presses.
        harness::Focus(dlg, kPush);
        harness::PressKey(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(presses, dlg.okPresses);
        EXPECT_EQ(Command(BN_CLICKED, kPush), dlg.events.back());

        // The typed line break must end up in the text, as CR LF, and leave the count of OK
        // presses where it was.
        harness::TypeInto(dlg, kBox, "a\nb");
        EXPECT_EQ(presses, dlg.okPresses);
        CString text;
        dlg.m_box.GetWindowText(text);
        EXPECT_EQ("a\r\nb", text.Bytes());
    });
}

TEST(WindowControls, TabWalksTheTabStopsInTemplateOrderAndRadiosOnlyByClick) {
    // The walk starts on IDOK, so IDOK stands last: the eleventh Tab closes the circle. kBox is
    // left by Tab like any other stop, and kIp is a single stop although it holds four line edits.
    const std::vector<int> order = {kPush, kCheck, kShortField, kIntField, kTextField, kBox,
                                    kList, kCombo, kIp,         IDCANCEL,  IDOK};
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        EXPECT_EQ(IDOK, harness::FocusedControlId());
        std::vector<int> walked;
        for (size_t i = 0; i < order.size(); ++i) {
            // The focus widget is asked for again on each turn, since the Tab before has moved it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked.push_back(harness::FocusedControlId());
        }
        EXPECT_EQ(order, walked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(IDCANCEL, harness::FocusedControlId());

        // The radio buttons: none marked at first, one group, marked by a click.
        auto* a = ControlWidget<QRadioButton>(dlg, kRadioA);
        auto* b = ControlWidget<QRadioButton>(dlg, kRadioB);
        EXPECT_FALSE(a->isChecked() || b->isChecked());
        harness::Click(dlg, kRadioA);
        harness::Click(dlg, kRadioB);
        EXPECT_TRUE(b->isChecked());
        EXPECT_FALSE(a->isChecked());
        // Just the click on kRadioA is expected among the events; the one on kRadioB is checked
        // through the buttons' state. The Tab walk must have added nothing either.
        EXPECT_EQ(std::vector<Event>{Command(BN_CLICKED, kRadioA)}, dlg.events);
    });
}

TEST(WindowControls, TheAddressControlHoldsFourFieldsAndReadsABlankOneAsZero) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        DWORD address = 1;
        EXPECT_TRUE(dlg.m_ip.IsBlank());
        EXPECT_EQ(0, dlg.m_ip.GetAddress(address));
        EXPECT_EQ(0u, address);

        dlg.m_ip.SetAddress(0xC0A80A01u);
        EXPECT_EQ(4, dlg.m_ip.GetAddress(address));
        EXPECT_EQ(0xC0A80A01u, address);
        platform::testing::FlushScreen();
        QStringList shown;
        for (QLineEdit* field : harness::Control(dlg, kIp)->findChildren<QLineEdit*>())
            shown << field->text();
        EXPECT_EQ((QStringList{"192", "168", "10", "1"}), shown);

        harness::TypeInto(dlg, kIp, "10.1");
        EXPECT_EQ(2, dlg.m_ip.GetAddress(address));
        EXPECT_EQ(0x0A010000u, address);
        EXPECT_FALSE(dlg.Of(WM_NOTIFY).empty());
        EXPECT_EQ((Event{WM_NOTIFY, IPN_FIELDCHANGED, kIp, 0}), dlg.Of(WM_NOTIFY).back());

        // Three digits move on, so the dot after them is no blank field; 999 is too much.
        harness::TypeInto(dlg, kIp, "127001.999");
        EXPECT_EQ(3, dlg.m_ip.GetAddress(address));
        EXPECT_EQ(0x7F01FF00u, address);

        dlg.m_ip.ClearAddress();
        EXPECT_TRUE(dlg.m_ip.IsBlank());
    });
}

}  // namespace
}  // namespace window_test
