// CComboBox's control over the system's drop-down combo box.
#pragma once

#include "core/window/Rows.h"
#include "win32/WindowImpl.h"

namespace platform {

// A drop-down combo box with an edit field; its text is the edit field's.
class ComboBoxControl final : public SystemWindow, public RowControl {
public:
    using SystemWindow::SystemWindow;

    void Start(WinHWND dialog) override;
    const std::string& Text() override;
    void FocusAndSelectAll() override;
    bool TakeCommand(UINT code, WinHWND from, bool dialogEnding) override;
    int GetCurSel() const override;

protected:
    CWnd* NewStandIn() const override { return new CComboBox; }
    void ShowNoRows() override;
    int ShowAddedRow(const std::string& row) override;
    void ShowSelection(int index) override;

private:
    // The edit field took a row of the list.
    void TakeRow(int index);

    // The operator changed the text: it is read again when next asked for.
    bool m_stale = false;
};

}  // namespace platform
