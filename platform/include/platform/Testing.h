// Seams for tests: the terminal never includes this.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

class QString;
class QWidget;
class CWnd;

namespace platform::testing {

// ---- socket layer
struct HostLookup {
    bool hostNameFails = false;
    int hostNameError = 10050;           // WSAGetLastError after a failed gethostname
    std::string hostName = "zarvio-test";
    std::vector<std::string> addresses;  // what gethostbyname(hostName) lists, in order
};
void SetHostLookup(const HostLookup& lookup);
void ResetHostLookup();  // back to the machine's own

void FailNextSocketInit();    // the next AfxSocketInit returns FALSE
void FailNextStartup(int error);  // the next WSAStartup fails with error
// The next time the socket layer starts watching a socket for notifications, the system
// refuses with error (an errno on Linux).
void FailNextSocketWatch(int error);
int SocketLayerStartCount();  // successful WSAStartup calls not yet cleaned up

// ---- window layer
void FailNextSetTimer();  // the next SetTimer returns 0
// Brings every control's pending text and scroll to its widget.
void FlushScreen();
// The text a multi-line edit shows for the bytes the program set.
QString BoxTextFor(const std::string& bytes);
// The widget of a window (dialog or control); nullptr if it has none.
QWidget* WidgetOf(const CWnd* wnd);
// The dialog run by the innermost DoModal, or nullptr.
CWnd* ActiveModalDialog();

// ---- trace
void CaptureTrace(bool on);  // while on, trace lines are kept instead of printed
std::string TakeTrace();     // the lines kept so far, and forgets them

}  // namespace platform::testing
