// The rows of list boxes and combo boxes: what both boxes answer alike, written once; each
// backend's box shows the rows on its system (ListBoxRows, ComboBoxRows).
#pragma once

#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {

// Rows as the program added them (the boxes are not sorted) and the calls of CListBox and
// CComboBox on them; -1 (LB_ERR, CB_ERR) is no row.
class RowControl {
public:
    virtual ~RowControl() = default;

    void ResetContent();
    int AddString(const char* text);  // index of the new row, or -1
    int SetCurSel(int index);         // -1 clears; -1 outside the rows
    virtual int GetCurSel() const = 0;
    int GetCount() const { return static_cast<int>(m_rows.size()); }
    // A row's text, or nullptr for a row that does not exist.
    const std::string* Item(int index) const;

protected:
    const std::vector<std::string>& Rows() const { return m_rows; }
    // The system's box follows: its rows are gone; a row is added at its end (its index,
    // or -1 if the system refused it); index is selected (-1: none).
    virtual void ShowNoRows() = 0;
    virtual int ShowAddedRow(const std::string& row) = 0;
    virtual void ShowSelection(int index) = 0;

private:
    std::vector<std::string> m_rows;
};

// The rows behind a list box or a combo box; nullptr if wnd has no box of that kind
// behind it. Each backend's ListBox.cpp and ComboBox.cpp.
RowControl* ListBoxRows(const CWnd* wnd);
RowControl* ComboBoxRows(const CWnd* wnd);

}  // namespace platform
