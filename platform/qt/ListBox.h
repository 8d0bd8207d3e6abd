// List boxes over QListWidget: the rows and the selection are the program's.
#pragma once

#include "core/window/Rows.h"
#include "qt/WindowImpl.h"

class QListWidget;

namespace platform {

class ListBoxControl final : public SystemWindow, public RowControl {
public:
    ListBoxControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    int GetCurSel() const override { return m_selected; }
    void Flush() override;

protected:
    CWnd* NewStandIn() const override { return new CListBox; }
    void ShowNoRows() override;
    int ShowAddedRow(const std::string& row) override;
    void ShowSelection(int index) override;

private:
    void ShowChangedRows();

    QListWidget* m_list;
    std::vector<std::string> m_shown;  // the rows the widget shows
    int m_selected = -1;  // LB_ERR: none
    bool m_rowsChanged = false;
};

}  // namespace platform
