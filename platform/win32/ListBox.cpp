// CListBox over the system's list box: the rows as the program added them, a kept selection.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

namespace platform {
namespace {

class ListRows final : public RowControl {
public:
    explicit ListRows(SystemWindow* box) : m_box(box) {}

    int GetCurSel() const override {
        return static_cast<int>(::SendMessageW(m_box->handle, LB_GETCURSEL, 0, 0));
    }

protected:
    void ShowNoRows() override {
        ProgramChange own(m_box);
        m_box->selected = LB_ERR;
        ::SendMessageW(m_box->handle, LB_RESETCONTENT, 0, 0);
    }
    int ShowAddedRow(const std::string& row) override {
        return m_box->AddSystemRow(LB_ADDSTRING, row);
    }
    void ShowSelection(int index) override {
        ProgramChange own(m_box);
        ::SendMessageW(m_box->handle, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        m_box->selected = index;
    }

private:
    SystemWindow* const m_box;
};

}  // namespace

RowControl* ListBoxRows(const CWnd* wnd) {
    return IsKind(wnd, ControlKind::ListBox) ? platform::System(wnd->m_hWnd)->rows.get() : nullptr;
}

}  // namespace platform

void platform::SystemWindow::KeepSelection() {
    if (selected < 0 || !rows || selected >= rows->GetCount()) return;
    if (::SendMessageW(handle, LB_GETCURSEL, 0, 0) != LB_ERR) return;
    platform::ProgramChange own(this);
    ::SendMessageW(handle, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void platform::SystemWindow::StartListBox() {
    rows = std::make_unique<platform::ListRows>(this);
    platform::WatchOperatorInput(this);
}

// The operator moves the selection but never takes it away; a click that leaves the same
// row selected changes nothing.
bool platform::SystemWindow::TakeListBoxCommand(UINT code, WinHWND from) {
    if (ProgramChanging()) return false;
    if (code == LBN_SELCHANGE) {
        const int before = selected;
        KeepSelection();
        selected = static_cast<int>(::SendMessageW(from, LB_GETCURSEL, 0, 0));
        if (selected == before) return false;
    }
    return true;
}
