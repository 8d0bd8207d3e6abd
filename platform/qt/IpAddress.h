// The IPv4 address control over the address widget.
#pragma once

#include <array>

#include "qt/IpAddressEdit.h"
#include "qt/WindowImpl.h"

namespace platform {

// Couples the program's view of the address with the widget. m_fields holds the current values,
// each 0 to 255 or kBlank; m_pending says that they were set by the program and that Flush has
// still to show them.
class IpAddressControl final : public SystemWindow {
public:
    IpAddressControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    void SetFields(const std::array<int, IpAddressEdit::kFields>& fields);
    const std::array<int, IpAddressEdit::kFields>& Fields() const { return m_fields; }
    void Flush() override;
    const std::string& Text() override;
    void SetAccessibleName(const QString& name) override;

protected:
    CWnd* NewStandIn() const override { return new CIPAddressCtrl; }

private:
    IpAddressEdit* m_edit;
    std::array<int, IpAddressEdit::kFields> m_fields;
    bool m_pending = false;
};

}  // namespace platform
