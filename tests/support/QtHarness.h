// The harness on Qt widgets, for tests of the Qt window layer itself.
#pragma once

#include <functional>
#include <string>

#include "support/Harness.h"

class QWidget;

namespace harness {

// The widget of control id in dialog dlg (never nullptr: fails the test instead).
QWidget* Control(CWnd& dlg, int id);
void PressKey(QWidget* widget, int qtKey);

// The modal window's widget.
QWidget* WidgetOf(Modal modal);
void WhenModalAppears(const std::function<void(QWidget* modal)>& answer);
std::string MessageBoxText(QWidget* box);
void Accept(QWidget* modal);

}  // namespace harness
