// The window layer's objects behind HWND over the system's windows: the window that each
// control kind derives its own of (one header per kind), and the dialog.
#pragma once

#include "win32/Win32.h"

#include <memory>
#include <string>
#include <vector>

#include "core/window/Backend.h"

// The system menu of a dialog.
struct PlatformMenu {
    HMENU menu = nullptr;
};

// What CPaintDC paints with, valid inside one WM_PAINT.
struct PlatformPaintDevice {
    WinHDC dc = nullptr;
    PAINTSTRUCT paint{};
};

// A loaded icon, both of its sizes; kept for the process, as shared icons are.
struct PlatformIcon {
    WinHICON big = nullptr;    // SM_CXICON x SM_CYICON
    WinHICON small = nullptr;  // SM_CXSMICON x SM_CYSMICON
};

namespace platform {

class ProgramChange;
class QuietScope;
class SystemDialog;

// A window over the system's: the dialog's own, or a control, each kind deriving its own.
struct SystemWindow : PlatformWindow {
    // text: the caption the window was made with (GBK), or nullptr.
    SystemWindow(DialogHost* host, WinHWND handle, const ControlTemplate* entry,
                 const char* text);
    ~SystemWindow() override;

    const WinHWND handle;
    const ControlTemplate* const entry;  // nullptr for the dialog

    // Readies the system's control as its kind needs, once the dialog's window is made.
    virtual void Start(WinHWND /*dialog*/) {}

    // Text as the program sees it. An exchange's change is announced to nobody.
    virtual void SetText(const char* bytes, size_t length);
    void FocusAndSelectAll() override;

    // The system notifies of a change the window layer makes itself (-> ProgramChange);
    // of one of the screen only, it notifies nobody (-> QuietScope).
    bool ProgramChanging() const { return m_programChange > 0; }
    bool Quiet() const { return m_quiet > 0; }
    // A notification of the control (WM_COMMAND, from its window or a part of it), as its
    // kind takes it; true if it goes on to the program. dialogEnding: the dialog ends.
    virtual bool TakeCommand(UINT /*code*/, WinHWND /*from*/, bool /*dialogEnding*/) {
        return true;
    }
    // The operator acted on the system's window (a box whose input the layer watches).
    virtual void TakeOperatorInput() {}

    // Adds a row at the end of the system's box with the box's message (the boxes are not
    // sorted); its index, or -1.
    int AddSystemRow(UINT message, const std::string& row);
    // The system's window procedure of a box whose input the layer watches, which the
    // layer's own wraps.
    WNDPROC systemProc = nullptr;

protected:
    CWnd* NewStandIn() const override { return new CWnd; }
    std::wstring SystemText() const;

private:
    int m_programChange = 0;
    int m_quiet = 0;

    friend class ProgramChange;
    friend class QuietScope;
};

// The backend's halves of the window layer's objects (every one of them is the backend's).
inline SystemWindow* System(PlatformWindow* window) { return static_cast<SystemWindow*>(window); }
inline const SystemWindow* System(const PlatformWindow* window) {
    return static_cast<const SystemWindow*>(window);
}
inline SystemDialog* System(DialogHost* host);
// The window behind the program's object, or nullptr.
inline SystemWindow* System(const CWnd* wnd) { return System(wnd->m_hWnd); }

// A message to the object's system window.
inline LRESULT Send(const CWnd* wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(System(wnd->m_hWnd)->handle, message, wParam, lParam);
}

// Marks the window layer's own change of a window: what the system notifies of it is no
// operator's doing.
class ProgramChange {
public:
    explicit ProgramChange(SystemWindow* window) : m_window(window) {
        ++m_window->m_programChange;
    }
    ~ProgramChange() { --m_window->m_programChange; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

private:
    SystemWindow* m_window;
};

// Marks a change of what the screen shows only: the program hears nothing of it.
class QuietScope {
public:
    explicit QuietScope(SystemWindow* window) : m_own(window), m_window(window) {
        ++m_window->m_quiet;
    }
    ~QuietScope() { --m_window->m_quiet; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    ProgramChange m_own;
    SystemWindow* m_window;
};

// The dialog over the system's dialog window: its messages, its system menu, the session's
// end.
class SystemDialog final : public DialogHost {
public:
    SystemDialog(CDialog* dialog, const DialogTemplate& dialogTemplate);
    ~SystemDialog() override;

    WinHWND Handle() const { return m_self ? System(m_self.get())->handle : nullptr; }
    SystemWindow* ControlOf(WinHWND handle) const;  // also a part of a control

    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR InitDialog(WinHWND handle);

    // The modal run over owner; returns the ending command, -1 if the window could not
    // be made.
    INT_PTR Run(WinHWND owner);
    void End(int result) override;

    CMenu* SystemMenu(bool revert) override;

protected:
    bool StartSystemTimer(UINT_PTR id, UINT periodMs) override;
    void StopSystemTimer(UINT_PTR id) override;
    void ShowIcon(bool big) override;

private:
    void Attach(WinHWND handle);
    void Centre();
    INT_PTR OnCommand(WPARAM wParam, LPARAM lParam);
    INT_PTR OnNotify(LPARAM lParam);
    bool IsMainWindow() const;
    void CloseMenusAndPopups();
    INT_PTR EndAllModalRuns();
    INT_PTR EndSession();

    const DialogTemplate& m_template;
    PlatformMenu m_menuData;
    CMenu m_menu;
};

inline SystemDialog* System(DialogHost* host) { return static_cast<SystemDialog*>(host); }

// ---- the win32 window layer's own helpers (those of both backends: core/WindowLayer.h)

// Where the operator acts on a box, the screen is brought up to date first; after the
// operator acted, the box takes note (TakeOperatorInput).
void WatchOperatorInput(SystemWindow* window);
// The window a new modal window belongs to: the innermost running dialog, else the
// active window (nullptr if none).
WinHWND ModalOwner();
// A message box with one OK button and the application's name as caption.
int ShowMessage(const std::wstring& text, UINT type);
// The program file's module.
HINSTANCE Module();

}  // namespace platform
