// The window layer's services that both backends provide alike, and what the code they
// share (core/window/) asks of a backend.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {

class DialogHost;

// What the last exchange of a number found or wrote; while text still shares the kept
// buffer, the next exchange of the same width converts nothing.
struct NumberMemo {
    CString text;
    long long value = 0;
    size_t width = 0;    // the number's sizeof; 0: nothing known
    bool shown = false;  // the text is the value in decimal, as a load writes it
};

// An exchange between fields and controls is running.
bool InExchange();

// The dialog whose own window wnd is, or nullptr (a control, or no window).
DialogHost* DialogOf(const CWnd* wnd);
// The running dialogs, innermost last.
std::vector<DialogHost*>& RunningDialogs();

// The screen follows the program's changes once a frame, and before the operator acts.
void QueueForScreen(PlatformWindow* window);
void ForgetForScreen(PlatformWindow* window);
void FlushAll();

// A message box with one OK button and the application's name as caption; text in GBK.
int ShowMessage(const char* text, UINT type);
// A resource's icon, loaded once and kept for the process.
HICON LoadIconResource(UINT id);

// The notification code and control id of a WM_COMMAND or WM_NOTIFY (0 and 0 for any
// other message).
void CommandOf(UINT message, WPARAM wParam, LPARAM lParam, UINT& code, UINT& id);

// The application object to run, named after the program (GBK) if it has no name of its
// own; nullptr, traced, if the program made none.
CWinApp* NamedApplication(const char* programName);

// A window timer's period as the system runs it: at least 10 ms, at most 0x7FFFFFFF ms.
UINT TimerPeriod(UINT periodMs);
// The tests asked the next SetTimer to fail: true once.
bool SetTimerFailsNow();

// The system's reason for a failed file operation (an errno on Linux, a system error code
// on Windows), in GBK; each backend's Files.cpp.
std::string FileErrorReason(long osError);

// A row's text, or empty text for a row that does not exist.
void TakeItem(const std::string* item, CString& text);

// How an exchange reads and writes a control's text (each backend's DataExchange.cpp);
// what it writes is announced to nobody.
void ReadExchangedText(PlatformWindow* control, CString& value);
void WriteExchangedText(PlatformWindow* control, const CString& value);
void WriteExchangedText(PlatformWindow* control, const char* bytes, size_t length);
// The text as a string whose buffer changes with every change of the text, for a control
// that keeps one; nullptr otherwise.
const CString* KeptString(PlatformWindow* control);
// The control of the exchange's dialog, or nullptr once the exchange has failed.
PlatformWindow* ExchangedControl(CDataExchange* pDX, int nIDC);

}  // namespace platform
