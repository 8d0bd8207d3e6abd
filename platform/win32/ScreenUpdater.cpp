// Pending text and scroll of the multi-line boxes reach the system's windows at most once
// a frame, and always before the operator acts on a box or anyone else asks it.
#include "win32/Win32.h"

#include <algorithm>
#include <vector>

#include "win32/WindowImpl.h"

namespace platform {
namespace {

const UINT kFrameMs = 16;
const UINT kMaxFrameMs = 250;
// Drawing takes at most a quarter of the time: where the system draws slowly (a box of
// wrapped text under Wine), the frames come further apart.
const int kFrameToDrawing = 4;

std::vector<PlatformWindow*> g_pending;
UINT_PTR g_frameTimer = 0;
UINT g_frameMs = kFrameMs;

void CALLBACK OnFrame(WinHWND, UINT, UINT_PTR, WinDWORD);

void StartFrameTimer() {
    if (!g_frameTimer) g_frameTimer = ::SetTimer(nullptr, 0, g_frameMs, OnFrame);
}

void StopFrameTimer() {
    if (g_frameTimer) ::KillTimer(nullptr, g_frameTimer);
    g_frameTimer = 0;
}

bool IsOperatorInput(UINT message) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
        case WM_IME_CHAR:
        case WM_IME_STARTCOMPOSITION:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_VSCROLL:
        case WM_HSCROLL:
        case WM_CONTEXTMENU:
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case WM_UNDO:
        case EM_UNDO:
            return true;
        default:
            return false;
    }
}

// Whoever else asks the box for its text, lines or selection, or moves them, gets what
// the program last set.
bool AsksTheScreen(UINT message) {
    switch (message) {
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
        case EM_GETSEL:
        case EM_SETSEL:
        case EM_GETLINECOUNT:
        case EM_GETFIRSTVISIBLELINE:
        case EM_LINESCROLL:
        case EM_SCROLLCARET:
        case EM_REPLACESEL:
        case EM_LINEINDEX:
        case EM_LINELENGTH:
        case EM_LINEFROMCHAR:
        case EM_GETLINE:
        case EM_POSFROMCHAR:
        case EM_CHARFROMPOS:
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK BoxProc(WinHWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<SystemWindow*>(::GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!box || !box->systemProc)
        return ::DefWindowProcW(handle, message, wParam, lParam);
    const WNDPROC system = box->systemProc;
    const bool input = !box->Quiet() && IsOperatorInput(message);
    if (input || (!box->Quiet() && AsksTheScreen(message))) FlushAll();
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
        ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        box->systemProc = nullptr;
        return ::CallWindowProcW(system, handle, message, wParam, lParam);
    }
    const LRESULT result = ::CallWindowProcW(system, handle, message, wParam, lParam);
    if (input || message == WM_LBUTTONUP || message == WM_KEYUP) box->TakeOperatorInput();
    return result;
}

void CALLBACK OnFrame(WinHWND, UINT, UINT_PTR, WinDWORD) { FlushAll(); }

}  // namespace

void QueueForScreen(PlatformWindow* window) {
    if (window->queued) return;
    window->queued = true;
    g_pending.push_back(window);
    StartFrameTimer();
}

void ForgetForScreen(PlatformWindow* window) {
    if (!window->queued) return;
    window->queued = false;
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), window), g_pending.end());
    if (g_pending.empty()) StopFrameTimer();
}

// The boxes are drawn here too, so that a frame's time is all its drawing.
void FlushAll() {
    StopFrameTimer();
    if (g_pending.empty()) return;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    LARGE_INTEGER frequency;
    ::QueryPerformanceCounter(&start);
    std::vector<PlatformWindow*> flushing;
    flushing.swap(g_pending);
    for (PlatformWindow* window : flushing) {
        window->queued = false;
        window->Flush();
    }
    for (PlatformWindow* window : flushing)
        if (!window->queued) ::UpdateWindow(System(window)->handle);
    ::QueryPerformanceCounter(&end);
    ::QueryPerformanceFrequency(&frequency);
    const long long tookMs = (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
    g_frameMs = static_cast<UINT>(
        std::clamp<long long>(tookMs * kFrameToDrawing, kFrameMs, kMaxFrameMs));
    if (!g_pending.empty()) StartFrameTimer();
}

void WatchOperatorInput(SystemWindow* window) {
    if (!window->handle || window->systemProc) return;
    ::SetWindowLongPtrW(window->handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    window->systemProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window->handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc)));
}

}  // namespace platform
