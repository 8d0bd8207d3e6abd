// The IPv4 address control on the Qt widgets, field by field.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QtTest/QTest>

#include "Probe.h"

namespace window_test {
namespace {

// Drives the address control from both sides, by the program's calls and by the operator's keys,
// and compares the text in its line edits with the number GetAddress gives back. Each test works
// inside a running modal probe dialog. The table test feeds each key string, one character at a
// time, to PressAddressKey, which acts on whatever widget then holds the focus. What the program
// sets is flushed to the screen before the line edits are read or typed into.
TEST(WindowControls, TheAddressControlHoldsFourFieldsAndReadsABlankOneAsZero) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        DWORD address = 1;
        EXPECT_TRUE(dlg.m_ip.IsBlank());
        // The result counts the filled fields; address starts at 1, so the zero below shows that a
        // blank control still writes it.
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

        // The typed dot moves on to the second field, so 10 and 1 fill the two high bytes and the
        // blank rest reads as zero: 0x0A010000.
        harness::TypeInto(dlg, kIp, "10.1");
        EXPECT_EQ(2, dlg.m_ip.GetAddress(address));
        EXPECT_EQ(0x0A010000u, address);
        EXPECT_FALSE(dlg.Of(WM_NOTIFY).empty());
        EXPECT_EQ((Event{WM_NOTIFY, IPN_FIELDCHANGED, kIp, 0}), dlg.Of(WM_NOTIFY).back());

        dlg.m_ip.ClearAddress();
        EXPECT_TRUE(dlg.m_ip.IsBlank());
    });
}

// A key of an address typing case: a character, or '<' '>' the arrows, '#' Backspace,
// 'V' Ctrl+V, 'M' the paste of the field's context menu.
void PressAddressKey(char key) {
    // Looked up afresh for each key, since a dot, an arrow or a full part may have moved the focus
    // to another field.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(nullptr, focus);
    switch (key) {
        case '<':
            return QTest::keyClick(focus, Qt::Key_Left);
        case '>':
            return QTest::keyClick(focus, Qt::Key_Right);
        case '#':
            return QTest::keyClick(focus, Qt::Key_Backspace);
        case 'V':
            return QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        case 'M': {
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, focus->rect().center(),
                                      focus->mapToGlobal(focus->rect().center()));
            QApplication::sendEvent(focus, &menuKey);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(nullptr, menu);
            QAction* paste = nullptr;
            // Matched by its beginning, in either language, because Qt may append the shortcut to
            // the action's text.
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QString::fromUtf8("粘贴")) ||
                    action->text().startsWith(QStringLiteral("&Paste")))
                    paste = action;
            ASSERT_NE(nullptr, paste);
            EXPECT_TRUE(paste->isEnabled());
            paste->trigger();
            // Triggering the action from code does not close the popup, which would otherwise stay
            // open over the keys that follow.
            menu->close();
            return;
        }
        default:
            return QTest::keyClick(focus, key);
    }
}

TEST(WindowControls, TheAddressControlHoldsWhatTheOperatorTypesOrPastes) {
    struct Case {
        DWORD start;            // what the program set; the focus comes in by Tab
        const char* keys;       // see PressAddressKey
        const char* clipboard;  // for 'V' and 'M'
        std::array<const char*, 4> parts;
        int filled;
        DWORD address;
    };
    // In ">>5<<6" the first arrow drops the selection at the end of "1" and the second crosses
    // into "2"; 5 makes "52", two arrows lead back behind the "1", and 6 makes "16": 0x10, 0x34. A
    // paste is taken as a whole address or as one part; one that fits neither leaves all four
    // parts alone.
    const Case cases[] = {
        {0, "127.100.200.9", "", {"127", "100", "200", "9"}, 4, 0x7F64C809u},
        {0, "255.255.255.255", "", {"255", "255", "255", "255"}, 4, 0xFFFFFFFFu},
        {0x01020304u, "127.000.000.001", "", {"127", "000", "000", "001"}, 4, 0x7F000001u},
        {0x01020304u, "127.0.0.1", "", {"127", "0", "0", "1"}, 4, 0x7F000001u},
        {0xC0A80A01u, "10.1.2.3", "", {"10", "1", "2", "3"}, 4, 0x0A010203u},
        // Too much is the most there is; the dot after it is still the move's.
        {0, "300.999.1.1", "", {"255", "255", "1", "1"}, 4, 0xFFFF0101u},
        // Only the first dot after a full part is the move's.
        {0, "123..4", "", {"123", "0", "4", "0"}, 4, 0x7B000400u},
        {0x01020304u, "9.8", "", {"9", "8", "3", "4"}, 4, 0x09080304u},
        // Backspace deletes the selection, then goes back into the part before.
        {0, "12.###9", "", {"19", "", "0", "0"}, 3, 0x13000000u},
        // The arrows cross parts at their edges only.
        {0x01020304u, ">>5<<6", "", {"16", "52", "3", "4"}, 4, 0x10340304u},
        {0, "V", " 10.20.30.40 ", {"10", "20", "30", "40"}, 4, 0x0A141E28u},
        {0, "M", "10.20.30.40", {"10", "20", "30", "40"}, 4, 0x0A141E28u},
        {0x01020304u, "V", "012", {"012", "2", "3", "4"}, 4, 0x0C020304u},
        {0x01020304u, "V", "10.20.30.400", {"1", "2", "3", "4"}, 4, 0x01020304u},
        {0x01020304u, "V", "10.20.30", {"1", "2", "3", "4"}, 4, 0x01020304u},
        {0x01020304u, "V", "1234", {"1", "2", "3", "4"}, 4, 0x01020304u},
    };
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto* edit = ControlWidget<QWidget>(dlg, kIp);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keys);
            SCOPED_TRACE(c.clipboard);
            QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
            dlg.m_ip.SetAddress(c.start);
            platform::testing::FlushScreen();
            // The last case may have ended in any field, so the focus leaves the control first and
            // Tab enters it anew.
            harness::Focus(dlg, kCombo);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            for (const char* key = c.keys; *key; ++key) PressAddressKey(*key);

            QStringList shown;
            // Compared in order, so the line edits must be found in the order of the address's
            // parts.
            for (QLineEdit* field : edit->findChildren<QLineEdit*>()) shown << field->text();
            EXPECT_EQ((QStringList{c.parts[0], c.parts[1], c.parts[2], c.parts[3]}), shown);
            DWORD address = 0;
            EXPECT_EQ(c.filled, dlg.m_ip.GetAddress(address));
            EXPECT_EQ(c.address, address);
        }
    });
}

}  // namespace
}  // namespace window_test
