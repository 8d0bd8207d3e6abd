// CComboBox over the system's drop-down combo box: its rows, and its edit field's text.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

// Keeps the text the program sees in step with the system's combo box. A chosen row's bytes come
// straight from items and clear stale, while the operator's typing only sets stale. An index
// outside items, such as CB_ERR (-1) for no selection, changes nothing.
void PlatformWindow::TakeRow(int index) {
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    m_text = items[static_cast<size_t>(index)];
    stale = false;
}

// Its edit field takes what the operator pastes, as an edit box does.
void PlatformWindow::StartComboBox() { ::SendMessageW(handle, CB_LIMITTEXT, 0, 0); }

// Inside an exchange the operator's edit is only taken note of.
bool PlatformWindow::TakeComboBoxCommand(UINT code, WinHWND from) {
    if (code == CBN_EDITCHANGE || code == CBN_EDITUPDATE) {
        if (!ProgramChanging()) {
            stale = true;
            prompt.Forget();
        }
        if (platform::InExchange()) return false;
    }
    if (code == CBN_SELCHANGE) {
        if (ProgramChanging()) return false;
        // The edit field does not show the new row yet when CBN_SELCHANGE arrives, so the text is
        // taken from the row.
        TakeRow(static_cast<int>(::SendMessageW(from, CB_GETCURSEL, 0, 0)));
    }
    return true;
}

void CComboBox::ResetContent() {
    if (!platform::IsKind(this, ControlKind::ComboBox)) return;
    // GetCount and the range check of SetCurSel rely on items, so it is emptied together with the
    // system's list.
    m_hWnd->items.clear();
    {
        platform::ProgramChange own(m_hWnd);
        platform::Send(this, CB_RESETCONTENT);
    }
    m_hWnd->SetText("", 0);
}

int CComboBox::AddString(LPCTSTR text) {
    return platform::IsKind(this, ControlKind::ComboBox)
               ? m_hWnd->AddRow(CB_ADDSTRING, text)
               : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    // With three rows, -1 to 2 pass; -1 asks for no selection.
    if (!platform::IsKind(this, ControlKind::ComboBox) || nSelect < -1 || nSelect >= GetCount())
        return CB_ERR;
    {
        platform::ProgramChange own(m_hWnd);
        platform::Send(this, CB_SETCURSEL, static_cast<WPARAM>(nSelect));
    }
    if (nSelect == -1) {
        m_hWnd->SetText("", 0);
        // Clearing the selection returns CB_ERR although it worked, just as CB_SETCURSEL does for
        // -1.
        return CB_ERR;
    }
    m_hWnd->TakeRow(nSelect);
    return nSelect;
}

int CComboBox::GetCurSel() const {
    return platform::IsKind(this, ControlKind::ComboBox)
               ? static_cast<int>(platform::Send(this, CB_GETCURSEL))
               : CB_ERR;
}

int CComboBox::GetCount() const {
    return platform::IsKind(this, ControlKind::ComboBox)
               ? static_cast<int>(m_hWnd->items.size())
               : CB_ERR;
}

void CComboBox::GetLBText(int nIndex, CString& text) const {
    const bool combo = platform::IsKind(this, ControlKind::ComboBox);
    platform::TakeItem(combo ? m_hWnd->Item(nIndex) : nullptr, text);
}
