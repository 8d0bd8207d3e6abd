// The system's headers (Windows Sockets 2, Win32, common controls, common dialogs)
// beside the platform's public headers, in one translation unit.
//
// Every backend file that calls Windows includes this header instead of <windows.h>
// or <winsock2.h>, and before any platform header. The platform headers spell some of
// the system's names their own way (DWORD is uint32_t, HWND is the window layer's
// object, SOCKET is intptr_t, ...), so here the system's own types take a "Win" prefix:
//
//     WinDWORD WinLONG WinHWND WinHICON WinHCURSOR WinHDC WinRECT WinLPRECT
//     WinNMHDR WinTIMERPROC WinSOCKET
//
// e.g. `WinHWND window = ::CreateWindowExW(...)`, `WinSOCKET s = ::socket(...)`.
// The system's functions keep their names; inside a platform class that has a
// member of the same name (CWnd::SetTimer, CWnd::GetClientRect, ...) call them as
// ::SetTimer(...). Their A/W macros that would rename platform members (SendMessage,
// SetWindowText, GetWindowText, LoadString, LoadIcon, AppendMenu, ...) are undone:
// call the W functions by their full names (::SendMessageW).
//
// Constants that both define (WM_*, IDOK, MB_*, FD_*, WSAE*, SOCK_*, ...) come from
// the platform headers with the system's values. The socket layer's own names stay
// in namespace winsock (this header sets PLATFORM_WINSOCK_QUALIFIED): a bare
// `in_addr`, `hostent`, `u_long`, `ntohl` or `WSAStartup` here is the system's, the
// platform's is winsock::in_addr, winsock::ntohl, ... The system's `s_addr` macro is
// undone too (the platform's in_addr has a member of that name): write
// `address.S_un.S_addr` for the system's in_addr.
#pragma once

#ifdef WM_PAINT
#error "win32/Win32.h goes before every platform header"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif

#define DWORD WinDWORD
#define LONG WinLONG
#define HWND WinHWND
#define HICON WinHICON
#define HCURSOR WinHCURSOR
#define HDC WinHDC
#define RECT WinRECT
#define LPRECT WinLPRECT
#define NMHDR WinNMHDR
#define TIMERPROC WinTIMERPROC
#define SOCKET WinSOCKET

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#undef DWORD
#undef LONG
#undef HWND
#undef HICON
#undef HCURSOR
#undef HDC
#undef RECT
#undef LPRECT
#undef NMHDR
#undef TIMERPROC
#undef SOCKET

// A/W macros named like members of the platform's classes.
#undef AppendMenu
#undef GetMenuString
#undef GetWindowText
#undef GetWindowTextLength
#undef LoadIcon
#undef LoadString
#undef SendMessage
#undef SetWindowText
#undef s_addr

// Constants the platform headers define again, with the same values.
#undef TRUE
#undef FALSE
#undef MAKEWORD
#undef LOBYTE
#undef HIBYTE
#undef LOWORD
#undef HIWORD
#undef IDOK
#undef IDCANCEL
#undef MB_OK
#undef MB_ICONEXCLAMATION
#undef WM_DESTROY
#undef WM_PAINT
#undef WM_CLOSE
#undef WM_ICONERASEBKGND
#undef WM_QUERYDRAGICON
#undef WM_NOTIFY
#undef WM_COMMAND
#undef WM_SYSCOMMAND
#undef WM_TIMER
#undef SC_SIZE
#undef SC_MOVE
#undef SC_MINIMIZE
#undef SC_MAXIMIZE
#undef SC_CLOSE
#undef SC_RESTORE
#undef BN_CLICKED
#undef EN_SETFOCUS
#undef EN_KILLFOCUS
#undef EN_CHANGE
#undef EN_UPDATE
#undef CBN_SELCHANGE
#undef LBN_SELCHANGE
#undef IPN_FIELDCHANGED
#undef MF_STRING
#undef MF_SEPARATOR
#undef MF_BYCOMMAND
#undef MF_BYPOSITION
#undef SM_CXICON
#undef SM_CYICON
#undef OFN_OVERWRITEPROMPT
#undef OFN_HIDEREADONLY
#undef WS_POPUP
#undef WS_VISIBLE
#undef WS_CAPTION
#undef WS_BORDER
#undef WS_VSCROLL
#undef WS_HSCROLL
#undef WS_SYSMENU
#undef WS_GROUP
#undef WS_TABSTOP
#undef WS_MINIMIZEBOX
#undef WS_MAXIMIZEBOX
#undef WS_EX_APPWINDOW
#undef DS_MODALFRAME
#undef DS_SETFONT
#undef ES_MULTILINE
#undef ES_AUTOVSCROLL
#undef ES_AUTOHSCROLL
#undef ES_READONLY
#undef ES_WANTRETURN
#undef LBS_NOTIFY
#undef LBS_SORT
#undef LBS_NOINTEGRALHEIGHT
#undef CBS_DROPDOWN
#undef CBS_AUTOHSCROLL
#undef CBS_SORT
#undef SS_NOPREFIX
#undef LB_ERR
#undef CB_ERR
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef FD_READ
#undef FD_WRITE
#undef FD_OOB
#undef FD_ACCEPT
#undef FD_CONNECT
#undef FD_CLOSE
#undef SOCKET_ERROR
#undef INVALID_SOCKET
#undef WSAEINTR
#undef WSAEBADF
#undef WSAEACCES
#undef WSAEFAULT
#undef WSAEINVAL
#undef WSAEMFILE
#undef WSAEWOULDBLOCK
#undef WSAENOTSOCK
#undef WSAEMSGSIZE
#undef WSAEAFNOSUPPORT
#undef WSAEADDRINUSE
#undef WSAEADDRNOTAVAIL
#undef WSAENETDOWN
#undef WSAENETUNREACH
#undef WSAECONNABORTED
#undef WSAECONNRESET
#undef WSAENOBUFS
#undef WSAEISCONN
#undef WSAENOTCONN
#undef WSAESHUTDOWN
#undef WSAETIMEDOUT
#undef WSAECONNREFUSED
#undef WSAEHOSTUNREACH
#undef WSASYSNOTREADY
#undef WSAVERNOTSUPPORTED
#undef WSANOTINITIALISED
#undef WSAHOST_NOT_FOUND

#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/CString.h"
#include "platform/Object.h"
#include "platform/PtrList.h"
#include "platform/Resources.h"
#include "platform/Socket.h"
#include "platform/Trace.h"
#include "platform/Types.h"
#include "platform/Window.h"
