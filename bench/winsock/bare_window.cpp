// The baseline of the start-up benchmark under Wine: the plainest Win32 program that does
// what the terminal does at start, a dialog from a template with an edit box that binds a
// UDP port (7905, the terminal's) and shows what arrives there; with a size, its window's
// inside is that large (a first paint fills all of it): bare_window [PORT [WIDTHxHEIGHT]]
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "bare_window.h"

namespace {

constexpr UINT kSocketMessage = WM_APP + 1;
SOCKET g_socket = INVALID_SOCKET;
SIZE g_inside = {0, 0};  // the window's inside; the template's size if none is given

void Resize(HWND dialog) {
    if (g_inside.cx <= 0 || g_inside.cy <= 0) return;
    RECT outside = {0, 0, g_inside.cx, g_inside.cy};
    AdjustWindowRectEx(&outside, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, outside.right - outside.left, outside.bottom - outside.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BindPort(HWND dialog, u_short port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    g_socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(g_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        WSAAsyncSelect(g_socket, dialog, kSocketMessage, FD_READ);
}

// One datagram appended to the edit box.
void ShowDatagram(HWND dialog) {
    char text[1025];
    const int n = recv(g_socket, text, sizeof text - 1, 0);
    if (n <= 0) return;
    text[n] = '\0';
    const HWND box = GetDlgItem(dialog, IDC_BARE_RECEIVE);
    const LRESULT end = SendMessageA(box, WM_GETTEXTLENGTH, 0, 0);
    SendMessageA(box, EM_SETSEL, end, end);
    SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            Resize(dialog);
            BindPort(dialog, static_cast<u_short>(lParam));
            return TRUE;
        case kSocketMessage:
            ShowDatagram(dialog);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const int port = __argc > 1 ? std::atoi(__argv[1]) : 7905;
    if (__argc > 2) std::sscanf(__argv[2], "%ldx%ld", &g_inside.cx, &g_inside.cy);
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_BARE_WINDOW), nullptr, DialogProc, port);
    if (g_socket != INVALID_SOCKET) closesocket(g_socket);
    WSACleanup();
    return 0;
}
