// CComboBox over the system's drop-down combo box: its rows, and its edit field's text.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

namespace platform {
namespace {

class ComboRows final : public RowControl {
public:
    explicit ComboRows(SystemWindow* box) : m_box(box) {}

    int GetCurSel() const override {
        return static_cast<int>(::SendMessageW(m_box->handle, CB_GETCURSEL, 0, 0));
    }

protected:
    void ShowNoRows() override {
        {
            ProgramChange own(m_box);
            ::SendMessageW(m_box->handle, CB_RESETCONTENT, 0, 0);
        }
        m_box->SetText("", 0);
    }
    int ShowAddedRow(const std::string& row) override {
        return m_box->AddSystemRow(CB_ADDSTRING, row);
    }
    void ShowSelection(int index) override {
        {
            ProgramChange own(m_box);
            ::SendMessageW(m_box->handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
        if (index == -1)
            m_box->SetText("", 0);
        else
            m_box->TakeRow(index);
    }

private:
    SystemWindow* const m_box;
};

}  // namespace

RowControl* ComboBoxRows(const CWnd* wnd) {
    return IsKind(wnd, ControlKind::ComboBox) ? platform::System(wnd->m_hWnd)->rows.get() : nullptr;
}

}  // namespace platform

void platform::SystemWindow::TakeRow(int index) {
    const std::string* row = rows ? rows->Item(index) : nullptr;
    if (!row) return;
    m_text = *row;
    stale = false;
}

// Its edit field takes what the operator pastes, as an edit box does.
void platform::SystemWindow::StartComboBox() {
    rows = std::make_unique<platform::ComboRows>(this);
    ::SendMessageW(handle, CB_LIMITTEXT, 0, 0);
}

// Inside an exchange the operator's edit is only taken note of.
bool platform::SystemWindow::TakeComboBoxCommand(UINT code, WinHWND from) {
    if (code == CBN_EDITCHANGE || code == CBN_EDITUPDATE) {
        if (!ProgramChanging()) {
            stale = true;
            prompt.Forget();
        }
        if (platform::InExchange()) return false;
    }
    if (code == CBN_SELCHANGE) {
        if (ProgramChanging()) return false;
        TakeRow(static_cast<int>(::SendMessageW(from, CB_GETCURSEL, 0, 0)));
    }
    return true;
}
