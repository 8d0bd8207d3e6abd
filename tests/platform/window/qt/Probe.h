// The widgets of the probe dialog, for the window suite's tests of Qt alone.
#pragma once

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Window.h"
#include "support/ProbeDialog.h"
#include "support/QtHarness.h"

namespace window_test {

// The widget of a control of the running probe, with its kind.
template <class Widget>
Widget* ControlWidget(ProbeDialog& dlg, int id) {
    auto* widget = qobject_cast<Widget*>(harness::Control(dlg, id));
    EXPECT_NE(nullptr, widget) << "control " << id;
    return widget;
}

std::string Utf8(const QString& text);

// The box's wrapped lines, each block laid out: what its scroll bar counts.
int LaidOutLines(QPlainTextEdit* box);

}  // namespace window_test
