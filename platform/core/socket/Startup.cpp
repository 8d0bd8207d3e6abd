// Start and stop of the socket layer: versions 1.1 to 2.2, counted starts.
#include "SystemCalls.h"
#include "core/SocketStarts.h"

namespace winsock {

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    int error = platform::TakeStartupFault();
    // The system would grant 1.0 as well; the layer starts at 1.1 on every system.
    if (error == 0 &&
        platform::IsVersionBelow(LOBYTE(wVersionRequested), HIBYTE(wVersionRequested), 1, 1))
        error = WSAVERNOTSUPPORTED;
    if (error == 0 && lpWSAData == nullptr) error = WSAEFAULT;
    if (error == 0) error = net::StartSystem(wVersionRequested, *lpWSAData);
    if (error != 0) {
        platform::SetSocketError(error);
        return error;
    }
    platform::CountStart();
    return 0;
}

int WSACleanup() {
    if (!platform::CountCleanup()) return platform::FailSocketCall(WSANOTINITIALISED);
    net::StopSystem();
    return 0;
}

}  // namespace winsock

BOOL AfxSocketInit(winsock::WSADATA* lpwsaData) {
    if (platform::TakeSocketInitFault()) return FALSE;
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) return FALSE;
    net::PrepareProcess();
    if (lpwsaData != nullptr) *lpwsaData = data;
    platform::CleanUpAtExit([] { winsock::WSACleanup(); });
    return TRUE;
}
