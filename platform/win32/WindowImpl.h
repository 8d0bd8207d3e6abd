// The window layer's objects behind HWND: the dialog and each of its controls, over
// the system's windows.
#pragma once

#include "win32/Win32.h"

#include <memory>
#include <string>
#include <vector>

#include "core/window/Backend.h"
#include "core/window/Rows.h"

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

// A window over the system's: the dialog's own or a control of any kind.
struct SystemWindow final : PlatformWindow {
    // text: the caption the window was made with (GBK), or nullptr.
    SystemWindow(DialogHost* host, WinHWND handle, const ControlTemplate* entry,
                 const char* text);
    ~SystemWindow() override;

    const WinHWND handle;
    const ControlTemplate* const entry;  // nullptr for the dialog

    ControlKind Kind() const { return entry ? entry->kind : ControlKind::Label; }
    bool IsDialog() const { return entry == nullptr; }
    bool IsMultiLineEdit() const {
        return entry && entry->kind == ControlKind::Edit && (entry->style & ES_MULTILINE);
    }
    // Readies the system's control as its kind needs, once the dialog's window is made.
    void Start(WinHWND dialog);

    // Text as the program sees it. An exchange's change is announced to nobody. A
    // multi-line box shows it at the next frame (Flush).
    void SetText(const char* bytes, size_t length);
    const std::string& Text() override;
    void FocusAndSelectAll() override;

    // The system notifies of a change the window layer makes itself (-> ProgramChange);
    // of one of the screen only, it notifies nobody (-> QuietScope).
    bool ProgramChanging() const { return m_programChange > 0; }
    bool Quiet() const { return m_quiet > 0; }
    // A notification of the control (WM_COMMAND, from its window or a part of it), as each
    // kind takes it; true if it goes on to the program. dialogEnding: the dialog ends.
    bool TakeCommand(UINT code, WinHWND from, bool dialogEnding);

    // ---- buttons
    // A check box's state as last set or asked for; -1 once the operator clicked it.
    int check = -1;
    bool TakeButtonCommand();

    // ---- edits
    // The operator changed an edit control's text: the edit is spliced into the kept bytes.
    void TakeOperatorEdit();
    // A multi-line box's pending text and scroll to the system's window.
    void Flush() override;
    int LineCount();
    // The text only grew from its first `from` bytes: the line breaks of what was added are
    // counted on.
    void CountLineBreaksAfter(size_t from);
    void LineScroll(int lines);
    void StartEdit();
    bool TakeEditCommand(UINT code, bool dialogEnding);
    // The system's window procedure of a multi-line box, which the layer's own wraps.
    WNDPROC systemProc = nullptr;

    // ---- list and combo boxes
    // Rows of a list or combo box, as the program added them.
    std::unique_ptr<platform::RowControl> rows;
    // Adds a row at the end of the system's box with the box's message (the boxes are not
    // sorted); its index, or -1.
    int AddSystemRow(UINT message, const std::string& row);
    // A list box's selection as the program or the operator last made it (-1: none).
    int selected = -1;
    // Whatever the operator did, a list that had a selection keeps one.
    void KeepSelection();
    void StartListBox();
    bool TakeListBoxCommand(UINT code, WinHWND from);
    // The operator changed a combo box's text: it is read again when next asked for.
    bool stale = false;
    // A combo box's edit field took a row of the list.
    void TakeRow(int index);
    void StartComboBox();
    bool TakeComboBoxCommand(UINT code, WinHWND from);

    // ---- IPv4 address
    // The address an address control shows as the program set it; -1 once the operator
    // changed a field or it was cleared.
    long long shownAddress = -1;
    void StartIpAddress(WinHWND dialog);
    bool TakeIpAddressCommand();

    // ---- static controls
    void StartIcon();

private:
    CWnd* NewStandIn() const override;
    std::wstring SystemText() const;
    void ShowKeptText(const std::wstring& shown, const std::wstring& kept);
    void ApplyScroll();

    int m_programChange = 0;
    int m_quiet = 0;
    std::string m_shown;         // the bytes the system's window of a box shows
    bool m_textPending = false;  // the box shows older text than m_text
    bool m_scrollPending = false;
    bool m_scrollToEnd = false;
    int m_scrollBy = 0;
    int m_lineBreaks = -1;  // of m_text; -1 until counted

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

// The program's object has a control of that kind behind it.
inline bool IsKind(const CWnd* wnd, ControlKind kind) {
    return wnd->m_hWnd && !System(wnd->m_hWnd)->IsDialog() && System(wnd->m_hWnd)->Kind() == kind;
}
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
// operator acted on a list, it keeps its selection.
void WatchOperatorInput(SystemWindow* window);
// The window a new modal window belongs to: the innermost running dialog, else the
// active window (nullptr if none).
WinHWND ModalOwner();
// A message box with one OK button and the application's name as caption.
int ShowMessage(const std::wstring& text, UINT type);
// The program file's module.
HINSTANCE Module();

}  // namespace platform
