// CListBox over the system's list box: the rows as the program added them, a kept selection.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

// Puts the kept row back only if the system's list has no selection now. Nothing happens when no
// row was kept or the index is past the rows.
void PlatformWindow::KeepSelection() {
    if (selected < 0 || selected >= static_cast<int>(items.size())) return;
    if (::SendMessageW(handle, LB_GETCURSEL, 0, 0) != LB_ERR) return;
    platform::ProgramChange own(this);
    ::SendMessageW(handle, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The watching procedure calls KeepSelection after input, which also covers input that brings no
// notification.
void PlatformWindow::StartListBox() { platform::WatchOperatorInput(this); }

// The operator moves the selection but never takes it away; a click that leaves the same
// row selected changes nothing.
bool PlatformWindow::TakeListBoxCommand(UINT code, WinHWND from) {
    if (ProgramChanging()) return false;
    if (code == LBN_SELCHANGE) {
        const int before = selected;
        // This must run before selected is overwritten, as it restores from it. If row 2 was kept
        // and the click cleared it, row 2 is set again, the read below gives 2, and the program is
        // not told.
        KeepSelection();
        selected = static_cast<int>(::SendMessageW(from, LB_GETCURSEL, 0, 0));
        if (selected == before) return false;
    }
    return true;
}

void CListBox::ResetContent() {
    if (!platform::IsKind(this, ControlKind::ListBox)) return;
    platform::ProgramChange own(m_hWnd);
    // The kept rows and selection go before the message, so KeepSelection has nothing to restore
    // into the emptied list.
    m_hWnd->items.clear();
    m_hWnd->selected = LB_ERR;
    platform::Send(this, LB_RESETCONTENT);
}

int CListBox::AddString(LPCTSTR text) {
    return platform::IsKind(this, ControlKind::ListBox)
               ? m_hWnd->AddRow(LB_ADDSTRING, text)
               : LB_ERR;
}

// Accepts -1, which clears the selection. The system answers LB_ERR to that even on success, so
// the range is checked here and the message's result is not used.
int CListBox::SetCurSel(int nSelect) {
    if (!platform::IsKind(this, ControlKind::ListBox) || nSelect < -1 || nSelect >= GetCount())
        return LB_ERR;
    platform::ProgramChange own(m_hWnd);
    platform::Send(this, LB_SETCURSEL, static_cast<WPARAM>(nSelect));
    m_hWnd->selected = nSelect;
    return nSelect;
}

int CListBox::GetCurSel() const {
    return platform::IsKind(this, ControlKind::ListBox)
               ? static_cast<int>(platform::Send(this, LB_GETCURSEL))
               : LB_ERR;
}

// Counts the kept rows without asking the system's list, so items must change together with it.
int CListBox::GetCount() const {
    return platform::IsKind(this, ControlKind::ListBox)
               ? static_cast<int>(m_hWnd->items.size())
               : LB_ERR;
}

void CListBox::GetText(int nIndex, CString& text) const {
    const bool list = platform::IsKind(this, ControlKind::ListBox);
    platform::TakeItem(list ? m_hWnd->Item(nIndex) : nullptr, text);
}
