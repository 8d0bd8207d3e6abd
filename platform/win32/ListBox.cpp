// CListBox over the system's list box: the rows as the program added them, a kept selection.
#include "win32/Win32.h"

#include "win32/ListBox.h"

namespace platform {

void ListBoxControl::Start(WinHWND /*dialog*/) { WatchOperatorInput(this); }

int ListBoxControl::GetCurSel() const {
    return static_cast<int>(::SendMessageW(handle, LB_GETCURSEL, 0, 0));
}

void ListBoxControl::ShowNoRows() {
    ProgramChange own(this);
    m_selected = LB_ERR;
    ::SendMessageW(handle, LB_RESETCONTENT, 0, 0);
}

int ListBoxControl::ShowAddedRow(const std::string& row) { return AddSystemRow(LB_ADDSTRING, row); }

void ListBoxControl::ShowSelection(int index) {
    ProgramChange own(this);
    ::SendMessageW(handle, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    m_selected = index;
}

void ListBoxControl::KeepSelection() {
    if (m_selected < 0 || m_selected >= GetCount()) return;
    if (::SendMessageW(handle, LB_GETCURSEL, 0, 0) != LB_ERR) return;
    ProgramChange own(this);
    ::SendMessageW(handle, LB_SETCURSEL, static_cast<WPARAM>(m_selected), 0);
}

// The operator moves the selection but never takes it away; a click that leaves the same
// row selected changes nothing.
bool ListBoxControl::TakeCommand(UINT code, WinHWND from, bool /*dialogEnding*/) {
    if (ProgramChanging()) return false;
    if (code == LBN_SELCHANGE) {
        const int before = m_selected;
        KeepSelection();
        m_selected = static_cast<int>(::SendMessageW(from, LB_GETCURSEL, 0, 0));
        if (m_selected == before) return false;
    }
    return true;
}

RowControl* ListBoxRows(const CWnd* wnd) { return ControlCast<ListBoxControl>(wnd); }

}  // namespace platform
