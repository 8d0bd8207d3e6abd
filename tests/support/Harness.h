// Drives dialogs as an operator does: inside their modal run, with keys and clicks.
#pragma once

#include <functional>
#include <string>

#include "platform/Window.h"

class QWidget;

namespace harness {

// Runs dlg.DoModal(); body runs inside the modal loop once the dialog is shown.
// When body returns and the dialog is still open, it is ended with IDCANCEL.
// Returns what DoModal returned.
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body);

// Processes events until pred() holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000);
// Processes events for ms milliseconds.
void Pump(int ms);

// The widget of control id in dialog dlg (never nullptr: fails the test instead).
QWidget* Control(CWnd& dlg, int id);

// The id of the control that has the focus (the focus may sit in a part of it); 0 if none.
int FocusedControlId();

// Operator actions on a control of dlg.
void Click(CWnd& dlg, int id);
void TypeInto(CWnd& dlg, int id, const std::string& utf8Text, bool replace = true);
void PressKey(QWidget* widget, int qtKey);
void Focus(CWnd& dlg, int id);

// When the next modal window (message box, file dialog, dialog) opens, runs answer
// with its widget (inside its modal loop). The answer must close it.
void WhenModalAppears(const std::function<void(QWidget* modal)>& answer);
// Text of a message box widget (as UTF-8).
std::string MessageBoxText(QWidget* box);
// Presses the message box's or dialog's accepting button.
void Accept(QWidget* modal);

}  // namespace harness
