// Drop-down combo boxes with an edit field, over QComboBox.
#pragma once

#include "core/window/Rows.h"
#include "qt/WindowImpl.h"

class QComboBox;

namespace platform {

// A drop-down combo box with an edit field; its text is the edit field's.
class ComboBoxControl final : public SystemWindow, public RowControl {
public:
    ComboBoxControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    int GetCurSel() const override;
    const std::string& Text() override;
    void SetAccessibleName(const QString& name) override;

protected:
    CWnd* NewStandIn() const override { return new CComboBox; }
    void ShowText() override;
    void ShowNoRows() override;
    int ShowAddedRow(const std::string& row) override;
    void ShowSelection(int index) override;

private:
    QComboBox* m_combo;
    bool m_operatorEdited = false;
};

}  // namespace platform
