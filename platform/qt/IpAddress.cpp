/*
 * Keeps the four values of an IPv4 address between the program and the IpAddressEdit widget. What
 * the program sets is stored in m_fields at once and reaches the widget in Flush; what the
 * operator types comes back through FieldEdited, is stored in m_fields and announced as
 * IPN_FIELDCHANGED. Reads are answered from m_fields, so a value just set can be read before it is
 * shown. The CIPAddressCtrl methods look the control up on each call and do without it if there is
 * none.
 */
#include "qt/IpAddress.h"

#include <algorithm>
#include <string>

namespace platform {

IpAddressControl::IpAddressControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : SystemWindow(owner, entry.id, entry.style), m_edit(new IpAddressEdit(parent)) {
    // Matches the empty widget, so clearing a new control is no change.
    m_fields.fill(IpAddressEdit::kBlank);
    widget = m_edit;
    QObject::connect(m_edit, &IpAddressEdit::FieldEdited, m_edit, [this] {
        if (Quiet()) return;
        m_fields = m_edit->Fields();
        // The widget's fields have just replaced m_fields, so a queued Flush has nothing left to
        // show. Cleared before Notify, so that a SetFields made by the handler stays pending.
        m_pending = false;
        System(host)->Notify(this, IPN_FIELDCHANGED);
    });
}

// The operator types into the fields: each is announced by the control's name and its place.
void IpAddressControl::SetAccessibleName(const QString& name) { m_edit->SetNames(name); }

void IpAddressControl::SetFields(const std::array<int, IpAddressEdit::kFields>& fields) {
    if (fields == m_fields) return;
    m_fields = fields;
    m_pending = true;
    Queue();
}

void IpAddressControl::Flush() {
    if (!m_pending) return;
    QuietScope quiet(this);
    m_edit->SetFields(m_fields);
    m_pending = false;
}

const std::string& IpAddressControl::Text() {
    m_text.clear();
    for (int i = 0; i < IpAddressEdit::kFields; ++i) {
        if (i > 0) m_text += '.';
        m_text += std::to_string(std::max(m_fields[i], 0));
    }
    return m_text;
}

}  // namespace platform

using platform::ControlCast;
using platform::IpAddressControl;

void CIPAddressCtrl::SetAddress(DWORD dwAddress) {
    // The first field is the highest byte: 0xC0A80001 becomes 192, 168, 0, 1.
    SetAddress(static_cast<BYTE>(dwAddress >> 24), static_cast<BYTE>(dwAddress >> 16),
               static_cast<BYTE>(dwAddress >> 8), static_cast<BYTE>(dwAddress));
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    if (auto* ip = ControlCast<IpAddressControl>(this)) ip->SetFields({f0, f1, f2, f3});
}

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const {
    dwAddress = 0;
    auto* ip = ControlCast<IpAddressControl>(this);
    if (!ip) return 0;
    int filled = 0;
    for (int field : ip->Fields()) {
        const bool blank = field == platform::IpAddressEdit::kBlank;
        // A blank still shifts in a zero byte, so the others keep their places: 10, blank, blank,
        // 5 gives 0x0A000005 and a return value of 2.
        dwAddress = (dwAddress << 8) | static_cast<DWORD>(blank ? 0 : field);
        if (!blank) ++filled;
    }
    return filled;
}

void CIPAddressCtrl::ClearAddress() {
    if (auto* ip = ControlCast<IpAddressControl>(this)) {
        std::array<int, platform::IpAddressEdit::kFields> blank;
        blank.fill(platform::IpAddressEdit::kBlank);
        ip->SetFields(blank);
    }
}

BOOL CIPAddressCtrl::IsBlank() const {
    DWORD address = 0;
    return GetAddress(address) == 0;
}
