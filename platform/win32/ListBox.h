// CListBox's control over the system's list box.
#pragma once

#include "core/window/Rows.h"
#include "win32/WindowImpl.h"

namespace platform {

class ListBoxControl final : public SystemWindow, public RowControl {
public:
    using SystemWindow::SystemWindow;

    void Start(WinHWND dialog) override;
    bool TakeCommand(UINT code, WinHWND from, bool dialogEnding) override;
    void TakeOperatorInput() override { KeepSelection(); }
    int GetCurSel() const override;

protected:
    CWnd* NewStandIn() const override { return new CListBox; }
    void ShowNoRows() override;
    int ShowAddedRow(const std::string& row) override;
    void ShowSelection(int index) override;

private:
    // Whatever the operator did, a list that had a selection keeps one.
    void KeepSelection();

    int m_selected = -1;  // as the program or the operator last made it (LB_ERR: none)
};

}  // namespace platform
