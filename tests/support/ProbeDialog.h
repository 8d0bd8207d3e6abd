// A dialog with one control of every kind, and a record of what its event table got: the
// probe of the window suite on both systems.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace window_test {

enum : int {
    kProbeDialog = 9100,
    kProbeIcon = 9101,
    kPush = 1101,
    kCheck = 1102,
    kShortField = 1103,
    kIntField = 1104,
    kTextField = 1105,
    kBox = 1106,
    kLabel = 1107,
    kGroup = 1108,
    kList = 1109,
    kCombo = 1110,
    kIp = 1111,
    kIcon = 1112,
    kRadioA = 1113,
    kRadioB = 1114,
};

struct Event {
    UINT message;
    UINT code;
    UINT id;
    WPARAM wParam;
    bool operator==(const Event& other) const {
        return message == other.message && code == other.code && id == other.id &&
               wParam == other.wParam;
    }
};
void PrintTo(const Event& event, std::ostream* out);

// The text of control id as the program reads it (GetWindowText).
std::string TextOf(CWnd& dlg, int id);

inline Event Command(UINT code, int id) {
    return {WM_COMMAND, code, static_cast<UINT>(id), (WPARAM{code} << 16) | static_cast<UINT>(id)};
}

// A command the program appends to the system menu: not passed on to the system.
const UINT kProgramCommand = 0x0010;

class ProbeDialog : public CDialog {
public:
    ProbeDialog() : CDialog(kProbeDialog) {}

    // Bound fields, in exchange order.
    int m_check = 0;
    short m_short = 7;
    int m_int = 8;
    CString m_text = "text";

    CEdit m_box;
    CListBox m_list;
    CComboBox m_combo;
    CIPAddressCtrl m_ip;

    std::vector<Event> events;
    int okPresses = 0;  // the OK command (Enter, the default button)
    int cancels = 0;    // the cancel command (Escape, the close box)
    bool okEnds = false;  // OK also does what a dialog does by default: read back, end
    // Events of one kind so far.
    std::vector<Event> Of(UINT message) const;
    // How many events of that message, code and control so far.
    int Count(UINT message, UINT code = 0, int id = 0) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void Record(UINT message, UINT code, UINT id, WPARAM wParam);
    void RecordCommand(UINT code, int id) {
        const Event event = Command(code, id);
        Record(event.message, event.code, event.id, event.wParam);
    }
    void OnPush() { Record(WM_COMMAND, BN_CLICKED, kPush, kPush); }
    void OnCheck() { Record(WM_COMMAND, BN_CLICKED, kCheck, kCheck); }
    void OnRadioA() { Record(WM_COMMAND, BN_CLICKED, kRadioA, kRadioA); }
    void OnUpdateShort() { RecordCommand(EN_UPDATE, kShortField); }
    void OnChangeShort() { RecordCommand(EN_CHANGE, kShortField); }
    void OnChangeText() { RecordCommand(EN_CHANGE, kTextField); }
    void OnChangeBox() { RecordCommand(EN_CHANGE, kBox); }
    void OnListSelection() { RecordCommand(LBN_SELCHANGE, kList); }
    void OnComboSelection() { RecordCommand(CBN_SELCHANGE, kCombo); }
    void OnFieldChanged(NMHDR* header, LRESULT* result);
    void OnTimer(UINT id) { Record(WM_TIMER, 0, 0, id); }
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnDestroy() { Record(WM_DESTROY, 0, 0, 0); }

    DECLARE_MESSAGE_MAP()
};

}  // namespace window_test
