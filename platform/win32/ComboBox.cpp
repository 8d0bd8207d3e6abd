// CComboBox over the system's drop-down combo box: its rows, and its edit field's text.
#include "win32/Win32.h"

#include "win32/ComboBox.h"
#include "win32/Gbk.h"

namespace platform {

// Its edit field takes what the operator pastes, as an edit box does.
void ComboBoxControl::Start(WinHWND /*dialog*/) { ::SendMessageW(handle, CB_LIMITTEXT, 0, 0); }

const std::string& ComboBoxControl::Text() {
    if (m_stale) {
        m_text = gbk::Encode(SystemText());
        m_stale = false;
    }
    return m_text;
}

void ComboBoxControl::FocusAndSelectAll() {
    SystemWindow::FocusAndSelectAll();
    ::SendMessageW(handle, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

int ComboBoxControl::GetCurSel() const {
    return static_cast<int>(::SendMessageW(handle, CB_GETCURSEL, 0, 0));
}

void ComboBoxControl::ShowNoRows() {
    {
        ProgramChange own(this);
        ::SendMessageW(handle, CB_RESETCONTENT, 0, 0);
    }
    SetText("", 0);
}

int ComboBoxControl::ShowAddedRow(const std::string& row) {
    return AddSystemRow(CB_ADDSTRING, row);
}

void ComboBoxControl::ShowSelection(int index) {
    {
        ProgramChange own(this);
        ::SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    if (index == -1)
        SetText("", 0);
    else
        TakeRow(index);
}

void ComboBoxControl::TakeRow(int index) {
    const std::string* row = Item(index);
    if (!row) return;
    m_text = *row;
    m_stale = false;
}

// Inside an exchange the operator's edit is only taken note of.
bool ComboBoxControl::TakeCommand(UINT code, WinHWND from, bool /*dialogEnding*/) {
    if (code == CBN_EDITCHANGE || code == CBN_EDITUPDATE) {
        if (!ProgramChanging()) {
            m_stale = true;
            prompt.Forget();
        }
        if (InExchange()) return false;
    }
    if (code == CBN_SELCHANGE) {
        if (ProgramChanging()) return false;
        TakeRow(static_cast<int>(::SendMessageW(from, CB_GETCURSEL, 0, 0)));
    }
    return true;
}

RowControl* ComboBoxRows(const CWnd* wnd) { return ControlCast<ComboBoxControl>(wnd); }

}  // namespace platform
