// The probe dialog with the handlers the Qt window suite's tests record, and its widgets.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Window.h"
#include "support/ProbeDialog.h"
#include "support/QtHarness.h"

namespace window_test {

class ProbeDialog : public ProbeDialogBase {
public:
    int okPresses = 0;

protected:
    void OnOK() override { ++okPresses; }

    void OnCheck() { Record(WM_COMMAND, BN_CLICKED, kCheck, kCheck); }
    void OnRadioA() { Record(WM_COMMAND, BN_CLICKED, kRadioA, kRadioA); }
    void OnUpdateShort() { RecordCommand(EN_UPDATE, kShortField); }
    void OnChangeShort() { RecordCommand(EN_CHANGE, kShortField); }
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnDestroy() { Record(WM_DESTROY, 0, 0, 0); }

    DECLARE_MESSAGE_MAP()
};

// The widget of a control of the running probe, with its kind.
template <class Widget>
Widget* ControlWidget(ProbeDialog& dlg, int id) {
    auto* widget = qobject_cast<Widget*>(harness::Control(dlg, id));
    EXPECT_NE(nullptr, widget) << "control " << id;
    return widget;
}

std::string Utf8(const QString& text);

}  // namespace window_test
