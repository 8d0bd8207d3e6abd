// Drop-down combo boxes with an edit field, over QComboBox.
#pragma once

#include "qt/WindowImpl.h"

class QComboBox;

namespace platform {

// A drop-down combo box with an edit field; its text is the edit field's.
class ComboBoxControl final : public PlatformWindow {
public:
    ComboBoxControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    void ResetContent();
    int AddString(const char* text);
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::string* Item(int index) const;
    const std::string& Text() override;
    void SetAccessibleName(const QString& name) override;

protected:
    CWnd* NewStandIn() const override { return new CComboBox; }
    void ShowText() override;

private:
    QComboBox* m_combo;
    std::vector<std::string> m_items;
    bool m_operatorEdited = false;
};

}  // namespace platform
