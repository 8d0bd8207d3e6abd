// Push buttons, check boxes and radio buttons over their Qt widgets.
#pragma once

#include <QCheckBox>
#include <QRadioButton>

#include "core/window/Checks.h"
#include "qt/WindowImpl.h"

class QAbstractButton;

namespace platform {

// Push button, check box or radio button.
class ButtonControl final : public SystemWindow, public CheckControl {
public:
    ButtonControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);
    QAbstractButton* Button() const { return m_button; }
    bool IsPushButton() const { return m_push; }
    int GetCheck() override;
    void SetCheck(int check) override;

protected:
    CWnd* NewStandIn() const override { return new CButton; }
    void ShowText() override;

private:
    QAbstractButton* m_button;
    QCheckBox* m_checkBox = nullptr;  // m_button, if it is a check box
    bool m_push;
};

// Check and radio buttons that, as on Windows, take a click anywhere in their rectangle.
class WholeAreaCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class WholeAreaRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace platform
