// What a window backend gives the code both share: the window object behind HWND and the
// dialog that owns its windows. Each backend derives its own of both (SystemWindow and
// SystemDialog, in its WindowImpl.h) and defines what is marked for it here.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/DispatchSource.h"
#include "core/WindowLayer.h"
#include "platform/Window.h"

// One window: the dialog itself or one of its controls. Text-bearing windows keep the
// bytes the program last set beside the system's window.
struct PlatformWindow {
    PlatformWindow(platform::DialogHost* host, int id);
    virtual ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    platform::DialogHost* const host;
    const int id;
    CWnd* bound = nullptr;          // the program's object once bound
    std::unique_ptr<CWnd> standIn;  // what GetDlgItem gives while none is bound
    bool queued = false;            // waits for the screen's next frame
    // The text a failed exchange last prompted for, until the operator edits the field.
    platform::FieldPrompt prompt;
    platform::NumberMemo numberMemo;  // of the last exchange of a number

    // The program's object for the window: the bound one, else a stand-in of its class.
    CWnd* Object();
    // The program's objects let go of the window.
    void Unbind();

    // Text as the program sees it.
    virtual const std::string& Text() { return m_text; }
    // Brings what the program set to the system's window.
    virtual void Flush() {}
    // Focus for a failed exchange: the field, its text selected.
    virtual void FocusAndSelectAll() = 0;

protected:
    virtual CWnd* NewStandIn() const = 0;  // of the control's class

    std::string m_text;
};

namespace platform {

// The dialog while its window exists: its controls, its timers, its icons.
class DialogHost {
public:
    explicit DialogHost(CDialog* dialog);
    virtual ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    CDialog* Dialog() const { return m_dialog; }
    PlatformWindow* Self() const { return m_self.get(); }
    // Inline: every exchange looks up each of its controls.
    PlatformWindow* Control(int id) const {
        if (m_byId.empty()) return ControlByScan(id);
        const long long slot = static_cast<long long>(id) - m_firstId;
        return slot >= 0 && slot < static_cast<long long>(m_byId.size())
                   ? m_byId[static_cast<size_t>(slot)]
                   : nullptr;
    }
    bool Closing() const { return m_closing; }
    bool Ending() const { return m_ending; }
    int Result() const { return m_result; }

    // An event to the program's event tables; false if no entry took it.
    bool Dispatch(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam,
                  LRESULT* result = nullptr);

    // The modal run ends with result (the backend's).
    virtual void End(int result) = 0;
    // The system menu, nullptr if the dialog has none; revert: back to the standard
    // commands (nullptr then). The backend's.
    virtual CMenu* SystemMenu(bool revert) = 0;

    HICON SetIcon(HICON icon, bool big);
    HICON Icon(bool big) const { return big ? m_bigIcon : m_smallIcon; }

    // The dialog's timers, by id; each tick goes to its procedure or to the event tables.
    UINT_PTR SetTimer(UINT_PTR id, UINT periodMs, TIMERPROC proc);
    bool KillTimer(UINT_PTR id);

protected:
    // Every exchange looks its controls up by id, each datagram's several times: a table
    // by id where the ids lie close together, as a template's do. Once the controls exist.
    void IndexControlsById();
    // A tick of the system's timer for id; false if the program has no such timer.
    bool Tick(UINT_PTR id);
    // The window is gone, or going: no timer runs, the program's objects let go of the
    // windows. Once.
    void Release();

    // The backend's: the system's timer of the dialog's window for id, started anew (the
    // period already clamped) or stopped; the icon shown in the window's frame.
    virtual bool StartSystemTimer(UINT_PTR id, UINT periodMs) = 0;
    virtual void StopSystemTimer(UINT_PTR id) = 0;
    virtual void ShowIcon(bool big) = 0;

    CDialog* const m_dialog;
    std::unique_ptr<PlatformWindow> m_self;
    std::vector<std::unique_ptr<PlatformWindow>> m_controls;  // in template order
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    bool m_ending = false;
    bool m_closing = false;
    int m_result = -1;

private:
    PlatformWindow* ControlByScan(int id) const;  // where there is no table by id

    static constexpr long long kMaxIdTable = 1 << 16;
    std::vector<PlatformWindow*> m_byId;  // m_controls by id - m_firstId
    int m_firstId = 0;
    struct Timer {
        UINT_PTR id;
        TIMERPROC proc;
    };
    std::vector<Timer> m_timers;
};

// The window as a control of that class, or nullptr; cheaper than a dynamic_cast, as the
// controls' classes have no subclasses.
template <class Control>
Control* ControlCast(const PlatformWindow* window) {
    static_assert(std::is_final_v<Control>);
    return window && typeid(*window) == typeid(Control)
               ? static_cast<Control*>(const_cast<PlatformWindow*>(window))
               : nullptr;
}

// The control behind the program's object, or nullptr.
template <class Control>
Control* ControlCast(const CWnd* wnd) {
    return ControlCast<Control>(wnd->m_hWnd);
}

// The system's time of a timer's tick, in milliseconds (the backend's).
DWORD TickTime();

}  // namespace platform
