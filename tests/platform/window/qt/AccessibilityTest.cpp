// What the accessibility bus announces: each control's role, and the name a control that
// holds a value takes from the label beside it or the group box around it (the address
// control's fields with their place among the four).
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "Probe.h"
#include "platform/Resources.h"

namespace window_test {
namespace {

enum : int {
    kNamesDialog = 9110,
    kHostLabel = 1201,
    kHost,
    kFarLabel,
    kNearLabel,
    kNear,
    kPortLabel,
    kPort,
    kRawLabel,
    kRawCombo,
    kPeersGroup,
    kPeers,
    kOuterGroup,
    kInnerGroup,
    kAddress,
    kUnnamed,
    kAfterLabel,
    kRadio,
    kHex,
};

const DWORD kField = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

const ControlTemplate kControls[] = {
    {kHostLabel, ControlKind::Label, "&Host:", 7, 7, 40, 8, WS_GROUP, 0},
    {kHost, ControlKind::Edit, nullptr, 7, 16, 80, 14, kField, 0},  // under its label
    {kFarLabel, ControlKind::Label, "Far", 100, 7, 30, 8, WS_GROUP, 0},
    {kNearLabel, ControlKind::Label, "Near", 100, 20, 30, 8, WS_GROUP, 0},
    {kNear, ControlKind::Edit, nullptr, 100, 30, 60, 14, kField, 0},
    // Beside its label, which is nearer than the one above.
    {kPortLabel, ControlKind::Label, "Port:", 7, 40, 20, 8, WS_GROUP, 0},
    {kPort, ControlKind::Edit, nullptr, 30, 37, 40, 14, kField, 0},
    {kRawLabel, ControlKind::Label, "&Raw", 7, 60, 30, 8, SS_NOPREFIX | WS_GROUP, 0},
    {kRawCombo, ControlKind::ComboBox, nullptr, 7, 69, 60, 50,
     CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 0},
    // Labels outside a group box do not name what is in it.
    {kPeersGroup, ControlKind::GroupBox, "Clients && &Peers", 80, 55, 80, 50, 0, 0},
    {kPeers, ControlKind::ListBox, nullptr, 85, 65, 70, 36, WS_VSCROLL | WS_BORDER | WS_TABSTOP,
     0},
    {kOuterGroup, ControlKind::GroupBox, "Outer", 162, 45, 58, 70, 0, 0},
    {kInnerGroup, ControlKind::GroupBox, nullptr, 165, 58, 52, 50, 0, 0},
    {kAddress, ControlKind::IpAddress, nullptr, 167, 70, 48, 14, WS_TABSTOP, 0},
    // A label after the control names nothing.
    {kUnnamed, ControlKind::Edit, nullptr, 165, 29, 35, 10, kField, 0},
    {kAfterLabel, ControlKind::Label, "After", 202, 30, 20, 8, WS_GROUP, 0},
    {kRadio, ControlKind::AutoRadioButton, "&UDP", 7, 145, 40, 10, WS_GROUP, 0},
    {kHex, ControlKind::AutoCheckBox, "Hex", 60, 145, 40, 10, WS_TABSTOP, 0},
    {IDOK, ControlKind::DefPushButton, "O&K", 150, 140, 50, 14, WS_GROUP | WS_TABSTOP, 0},
};

const DialogTemplate kDialogs[] = {
    {kNamesDialog, "Names", 0, 0, 225, 165, DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, nullptr, 0,
     kControls, static_cast<int>(sizeof kControls / sizeof kControls[0])},
};

const ResourceBundle kBundle = {kDialogs, 1, nullptr, 0, nullptr, 0, nullptr};
const bool kRegistered = RegisterResources(&kBundle);

class NamesDialog : public CDialog {
public:
    NamesDialog() : CDialog(kNamesDialog) {}
};

QAccessibleInterface* Accessible(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(nullptr, accessible);
    return accessible;
}

std::string NameOf(QObject* object) {
    QAccessibleInterface* accessible = Accessible(object);
    return accessible ? Utf8(accessible->text(QAccessible::Name)) : "(none)";
}

TEST(WindowAccessibility, EachControlHasItsRoleAndTheNameOfTheLabelOrGroupBesideIt) {
    struct Case {
        int id;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {kHost, QAccessible::EditableText, "Host:"},
        {kNear, QAccessible::EditableText, "Near"},
        {kPort, QAccessible::EditableText, "Port:"},
        {kRawCombo, QAccessible::ComboBox, "&Raw"},
        {kPeersGroup, QAccessible::Grouping, "Clients & Peers"},
        {kPeers, QAccessible::List, "Clients & Peers"},
        {kAddress, QAccessible::Grouping, "Outer"},
        {kUnnamed, QAccessible::EditableText, ""},
        {kRadio, QAccessible::RadioButton, "UDP"},
        {kHex, QAccessible::CheckBox, "Hex"},
        {IDOK, QAccessible::Button, "OK"},
    };
    NamesDialog dlg;
    harness::RunModal(dlg, [&] {
        // An editable combo box is named by its label, not by its text.
        auto* rows = static_cast<CComboBox*>(dlg.GetDlgItem(kRawCombo));
        rows->AddString("10.0.0.1");
        rows->SetCurSel(0);
        platform::testing::FlushScreen();
        for (const Case& c : cases) {
            QAccessibleInterface* accessible = Accessible(harness::Control(dlg, c.id));
            if (!accessible) continue;
            EXPECT_EQ(c.role, accessible->role()) << "control " << c.id;
            EXPECT_EQ(c.name, Utf8(accessible->text(QAccessible::Name))) << "control " << c.id;
        }
        // Where the operator types, the name is the control's too.
        auto* combo = qobject_cast<QComboBox*>(harness::Control(dlg, kRawCombo));
        ASSERT_NE(nullptr, combo);
        EXPECT_EQ("&Raw", NameOf(combo->lineEdit()));
        EXPECT_EQ("10.0.0.1", Utf8(Accessible(combo)->text(QAccessible::Value)));
        // The address control holds its four fields alone (its dots are no objects of their
        // own), each named with its place.
        QAccessibleInterface* address = Accessible(harness::Control(dlg, kAddress));
        ASSERT_NE(nullptr, address);
        ASSERT_EQ(4, address->childCount());
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* field = address->child(i);
            ASSERT_NE(nullptr, field);
            EXPECT_EQ(QAccessible::EditableText, field->role()) << "field " << i;
            EXPECT_EQ("Outer 第 " + std::to_string(i + 1) + " 段", Utf8(field->text(QAccessible::Name)));
        }

        // A new caption of the label renames the control it names.
        dlg.GetDlgItem(kPortLabel)->SetWindowText("Remote &port:");
        EXPECT_EQ("Remote port:", NameOf(harness::Control(dlg, kPort)));
        dlg.GetDlgItem(kOuterGroup)->SetWindowText("Far end");
        EXPECT_EQ("Far end 第 4 段", Utf8(address->child(3)->text(QAccessible::Name)));
        dlg.EndDialog(IDOK);
    });
}

}  // namespace
}  // namespace window_test
