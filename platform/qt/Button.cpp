/*
 * Runs a push button, check box or radio button through one QAbstractButton pointer, with the kind
 * settled in the constructor. The check state is held by the widget alone: SetCheck writes it
 * there and GetCheck reads it back. Clicks go to the host as BN_CLICKED unless the control is
 * quiet.
 */
#include "qt/Button.h"

#include <QButtonGroup>
#include <QPushButton>

#include "qt/Gbk.h"

namespace platform {

ButtonControl::ButtonControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : SystemWindow(owner, entry.id, entry.style) {
    m_push = entry.kind == ControlKind::DefPushButton || entry.kind == ControlKind::PushButton;
    if (m_push) {
        auto* button = new QPushButton(parent);
        button->setDefault(entry.kind == ControlKind::DefPushButton);
        m_button = button;
    } else if (entry.kind == ControlKind::AutoCheckBox) {
        m_checkBox = new WholeAreaCheckBox(parent);
        m_button = m_checkBox;
    } else {
        // Auto-exclusive, which makes it a radio button on the accessibility bus; the
        // template's groups still decide, as a button in a group follows its group.
        m_button = new WholeAreaRadioButton(parent);
    }
    widget = m_button;
    QObject::connect(m_button, &QAbstractButton::clicked, m_button, [this] {
        if (!Quiet()) System(host)->Command(BN_CLICKED, id);
    });
}

void ButtonControl::ShowText() { m_button->setText(gbk::Decode(m_text)); }

int ButtonControl::GetCheck() {
    if (m_push) return 0;
    if (QCheckBox* box = m_checkBox) {
        switch (box->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return 2;
            default:
                return 0;
        }
    }
    return m_button->isChecked() ? 1 : 0;
}

void ButtonControl::SetCheck(int check) {
    // Push buttons have no check state and ignore the call; a value already held leaves the widget
    // untouched.
    if (m_push || GetCheck() == check) return;
    QuietScope quiet(this);
    if (QCheckBox* box = m_checkBox) {
        if (check == 2) box->setTristate(true);
        // Values other than 0 and 2 count as checked: SetCheck(5) gives Qt::Checked, which
        // GetCheck reports as 1.
        box->setCheckState(check == 2 ? Qt::PartiallyChecked : check ? Qt::Checked : Qt::Unchecked);
        return;
    }
    // An exclusive group lets no button go unmarked by itself.
    QButtonGroup* group = m_button->group();
    const bool exclusive = group && group->exclusive();
    // Only clearing a mark needs this. When one is set, the group stays exclusive and itself
    // unmarks the button that had it.
    if (exclusive && !check) group->setExclusive(false);
    m_button->setChecked(check != 0);
    if (exclusive && !check) group->setExclusive(true);
}

CheckControl* ButtonCheck(const PlatformWindow* window) {
    return ControlCast<ButtonControl>(window);
}

}  // namespace platform
