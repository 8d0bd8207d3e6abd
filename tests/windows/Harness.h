// Drives dialogs of the Windows build as an operator does, from inside their modal run:
// the keys and clicks arrive as the messages the system's input makes of them.
#pragma once

#include "win32/Win32.h"

#include "platform/Testing.h"
#include "win32/WindowImpl.h"

#include <functional>
#include <string>

namespace winharness {

// Runs dlg.DoModal(); body runs inside the modal loop once the dialog is shown.
// When body returns and the dialog is still running, it is ended with IDCANCEL. A dialog
// that ends before body could run fails the test.
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body);

// Dispatches messages for ms milliseconds.
void Pump(int ms);
// Dispatches messages until pred() holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000);

// The system's window of control id.
WinHWND Handle(CWnd& dlg, int id);
// The control that has the focus: its id, 0 if none of dlg's.
int FocusedId(CWnd& dlg);

void Click(CWnd& dlg, int id);
// Focuses the control and types the text, replacing what it held if replace, else
// after its end.
void Type(CWnd& dlg, int id, const std::wstring& text, bool replace = true);
void Key(WinHWND window, UINT virtualKey);

// The next message box that opens is read (its caption and text) and closed with OK.
struct MessageBoxSeen {
    bool seen = false;
    std::wstring caption;
    std::wstring text;
};
void AnswerNextMessageBox(MessageBoxSeen* seen);
// The next file dialog that opens gets name typed as the file's name and is confirmed.
void AnswerNextFileDialog(const std::wstring& name, bool* answered);

std::wstring Wide(const char* utf8);

}  // namespace winharness
