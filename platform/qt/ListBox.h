// List boxes over QListWidget: the rows and the selection are the program's.
#pragma once

#include "qt/WindowImpl.h"

class QListWidget;

namespace platform {

class ListBoxControl final : public PlatformWindow {
public:
    ListBoxControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    void ResetContent();
    int AddString(const char* text);
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::string* Item(int index) const;
    void Flush() override;

protected:
    CWnd* NewStandIn() const override { return new CListBox; }

private:
    void ShowChangedRows();

    QListWidget* m_list;
    std::vector<std::string> m_items;
    std::vector<std::string> m_shown;  // the rows the widget shows
    int m_selected = -1;  // LB_ERR: none
    bool m_rowsChanged = false;
};

}  // namespace platform
