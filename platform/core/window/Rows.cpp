// CListBox and CComboBox: the rows the program added, kept here; the box on the screen is
// the backend's.
#include "core/window/Rows.h"

#include <algorithm>
#include <utility>

#include "core/WindowLayer.h"

namespace platform {

// Rows and box are emptied together, because GetCount and Item answer from m_rows and not from the
// box.
void RowControl::ResetContent() {
    m_rows.clear();
    ShowNoRows();
}

// The box is asked first: if it refuses the row, m_rows stays unchanged and the two still agree. A
// null text is added as an empty row.
int RowControl::AddString(const char* text) {
    std::string row = text ? text : "";
    const int index = ShowAddedRow(row);
    if (index < 0) return -1;
    // The position is capped at the end, since inserting beyond it is undefined: with 3 rows, an
    // index of 5 would insert at 3.
    m_rows.insert(m_rows.begin() + std::min(static_cast<size_t>(index), m_rows.size()),
                  std::move(row));
    return index;
}

// With 3 rows, -1 to 2 are accepted and 3 is refused with the selection untouched. Clearing also
// returns -1, so the result does not tell it from a refusal.
int RowControl::SetCurSel(int index) {
    if (index < -1 || index >= GetCount()) return -1;
    ShowSelection(index);
    return index;
}

// The pointer leads into m_rows, so use it before the next AddString or ResetContent, which may
// move or destroy the string.
const std::string* RowControl::Item(int index) const {
    return index >= 0 && index < GetCount() ? &m_rows[static_cast<size_t>(index)] : nullptr;
}

}  // namespace platform

using platform::ComboBoxRows;
using platform::ListBoxRows;

void CListBox::ResetContent() {
    if (auto* rows = ListBoxRows(this)) rows->ResetContent();
}

// LB_ERR stands both for a missing list box and for a row the box refused.
int CListBox::AddString(LPCTSTR text) {
    auto* rows = ListBoxRows(this);
    return rows ? rows->AddString(text) : LB_ERR;
}

int CListBox::SetCurSel(int nSelect) {
    auto* rows = ListBoxRows(this);
    return rows ? rows->SetCurSel(nSelect) : LB_ERR;
}

int CListBox::GetCurSel() const {
    auto* rows = ListBoxRows(this);
    return rows ? rows->GetCurSel() : LB_ERR;
}

int CListBox::GetCount() const {
    auto* rows = ListBoxRows(this);
    return rows ? rows->GetCount() : LB_ERR;
}

// A missing box and an index outside the rows both end as nullptr, for which TakeItem empties
// text, so no earlier content remains.
void CListBox::GetText(int nIndex, CString& text) const {
    auto* rows = ListBoxRows(this);
    platform::TakeItem(rows ? rows->Item(nIndex) : nullptr, text);
}

void CComboBox::ResetContent() {
    if (auto* rows = ComboBoxRows(this)) rows->ResetContent();
}

int CComboBox::AddString(LPCTSTR text) {
    auto* rows = ComboBoxRows(this);
    return rows ? rows->AddString(text) : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    auto* rows = ComboBoxRows(this);
    return rows ? rows->SetCurSel(nSelect) : CB_ERR;
}

int CComboBox::GetCurSel() const {
    auto* rows = ComboBoxRows(this);
    return rows ? rows->GetCurSel() : CB_ERR;
}

int CComboBox::GetCount() const {
    auto* rows = ComboBoxRows(this);
    return rows ? rows->GetCount() : CB_ERR;
}

// Takes the same path as CListBox::GetText, with the same empty result for a bad index.
void CComboBox::GetLBText(int nIndex, CString& text) const {
    auto* rows = ComboBoxRows(this);
    platform::TakeItem(rows ? rows->Item(nIndex) : nullptr, text);
}
