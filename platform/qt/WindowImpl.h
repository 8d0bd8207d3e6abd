// The window layer's objects behind HWND: the dialog and each of its controls.
#pragma once

#include <QObject>
#include <QPainter>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/DispatchSource.h"
#include "core/WindowLayer.h"
#include "platform/Resources.h"
#include "platform/Window.h"

class QDialog;
class QKeyEvent;
class QPixmap;

namespace platform {
class DialogHost;
class QuietScope;
}  // namespace platform

// A system menu: the standard window commands, then what the program appends.
struct PlatformMenuItem {
    UINT id;           // 0 for a separator
    std::string text;  // GBK
    bool separator;
};

struct PlatformMenu {
    std::vector<PlatformMenuItem> items;
    void Reset();  // the standard commands only
};

// What CPaintDC paints with, valid inside one WM_PAINT.
struct PlatformPaintDevice {
    explicit PlatformPaintDevice(QWidget* widget) : painter(widget) {}
    QPainter painter;
};

// One window: the dialog itself or one of its controls. Text-bearing windows keep the
// bytes the program last set beside their widget.
struct PlatformWindow {
    PlatformWindow(platform::DialogHost* host, int id, DWORD style);
    virtual ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    platform::DialogHost* const host;
    QWidget* widget = nullptr;
    const int id;
    const DWORD style;
    CWnd* bound = nullptr;          // the program's object once bound
    std::unique_ptr<CWnd> standIn;  // what GetDlgItem gives while none is bound
    bool queued = false;            // waits in the screen updater's list
    // The text a failed exchange last prompted for, until the operator edits the field.
    platform::FieldPrompt prompt;
    platform::NumberMemo numberMemo;  // of the last exchange of a number

    // The program's object for the window: the bound one, else a stand-in of its class.
    CWnd* Object();

    // Text as the program sees it. notify: a change by the program outside an exchange.
    virtual void SetText(const char* bytes, size_t length, bool notify);
    virtual const std::string& Text();
    // The same for the program's strings; a control that keeps them may share their bytes.
    virtual void SetString(const CString& value, bool notify);
    virtual void GetString(CString& value);
    // The text as a string whose buffer changes with every change of the text, for a
    // control that keeps one; nullptr otherwise.
    virtual const CString* KeptString() { return nullptr; }
    // Brings what the program set to the widget.
    virtual void Flush() {}
    // Focus for a failed exchange: the field, its text selected.
    virtual void FocusAndSelectAll();
    // The name the accessibility bus announces it by.
    virtual void SetAccessibleName(const QString& name);

    // Timers of this window, by id.
    UINT_PTR SetTimer(UINT_PTR id, UINT periodMs, TIMERPROC proc);
    bool KillTimer(UINT_PTR id);
    void KillAllTimers();

    void Queue();  // flush at the next frame

protected:
    virtual CWnd* NewStandIn() const { return new CWnd; }
    void Unbind();  // the program's objects let go of the window
    virtual void ShowText() {}
    bool Quiet() const;  // a change the window layer makes itself, or the window closes

    std::string m_text;
    int m_quiet = 0;

    friend class platform::QuietScope;

private:
    struct Timer {
        UINT_PTR id;
        QTimer timer;
    };
    std::vector<std::unique_ptr<Timer>> m_timers;
};

namespace platform {

// The window as a control of that class, or nullptr; cheaper than a dynamic_cast, as the
// controls' classes have no subclasses.
template <class Control>
Control* ControlCast(PlatformWindow* window) {
    static_assert(std::is_final_v<Control>);
    return window && typeid(*window) == typeid(Control) ? static_cast<Control*>(window) : nullptr;
}

// The control behind the program's object, or nullptr.
template <class Control>
Control* ControlCast(const CWnd* wnd) {
    return ControlCast<Control>(wnd->m_hWnd);
}

// Marks the window's own widget changes so its signal handlers ignore them.
class QuietScope {
public:
    explicit QuietScope(PlatformWindow* window) : m_window(window) { ++m_window->m_quiet; }
    ~QuietScope() { --m_window->m_quiet; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    PlatformWindow* m_window;
};

// Dialog units to pixels for one dialog font.
struct DialogUnits {
    int charWidth = 6;
    int charHeight = 12;
    int X(int du) const { return (du * charWidth + 2) / 4; }
    int Y(int du) const { return (du * charHeight + 4) / 8; }
};

// The dialog while it exists: its widget, its controls, its system menu.
class DialogHost : public QObject {
    Q_OBJECT
public:
    DialogHost(CDialog* dialog, const DialogTemplate& dialogTemplate, QWidget* owner);
    ~DialogHost() override;

    CDialog* Dialog() const { return m_dialog; }
    QDialog* Widget() const { return m_widget; }
    PlatformWindow* Self() { return m_self.get(); }
    // Inline: every exchange looks up each of its controls.
    PlatformWindow* Control(int id) const {
        if (m_byId.empty()) return ControlByScan(id);
        const long long slot = static_cast<long long>(id) - m_firstId;
        return slot >= 0 && slot < static_cast<long long>(m_byId.size())
                   ? m_byId[static_cast<size_t>(slot)]
                   : nullptr;
    }
    PlatformWindow* ControlOf(const QWidget* widget) const;
    const DialogUnits& Units() const { return m_units; }
    bool Closing() const { return m_closing; }

    // Events to the program's event tables.
    LRESULT Dispatch(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam);
    void Command(UINT code, int id);
    void Notify(PlatformWindow* from, UINT code);

    // The modal run.
    void Run();
    void End(int result);
    bool Ending() const { return m_ending; }
    int Result() const { return m_result; }
    // WM_DESTROY, then the program's objects let go of the windows.
    void Destroy();

    void SetInitialFocus();
    bool MoveFocus(bool forward);
    void PressDefaultButton();

    // The system menu, nullptr if the dialog has none; revert: back to the standard
    // commands (nullptr then).
    CMenu* SystemMenu(bool revert);
    bool HasSystemMenu() const { return m_menu.m_impl != nullptr; }
    void ShowSystemMenu(const QPoint& globalPos);
    // The system menu's move: the window manager moves the window with the mouse where it
    // can; else the arrow keys move it until Enter (Escape puts it back).
    void StartMove();

    HICON SetIcon(HICON icon, bool big);
    HICON Icon(bool big) const { return big ? m_bigIcon : m_smallIcon; }

    // Painting: WM_PAINT runs inside Paint, where the paint device is valid.
    void Paint();
    PlatformPaintDevice* BeginPaint();
    void EndPaint();

    void OnShown();
    // The names of the controls that the static control names follow its caption.
    void ShowNamesBy(const PlatformWindow* naming);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(const DialogTemplate& dialogTemplate, QWidget* owner);
    void FormRadioGroups(const DialogTemplate& dialogTemplate);
    void IndexControlsById();
    bool HandleKey(QWidget* target, QKeyEvent* event);
    bool CanTakeFocus(const PlatformWindow* control) const;
    bool IsSystemCommandAvailable(UINT command) const;
    bool HandleMoveKey(QKeyEvent* event);
    void EndMove(bool keep);

    CDialog* m_dialog;
    QDialog* m_widget = nullptr;
    DWORD m_style = 0;
    int m_defaultId = IDOK;  // the default push button, or IDOK if there is none
    DialogUnits m_units;
    std::unique_ptr<PlatformWindow> m_self;
    std::vector<std::unique_ptr<PlatformWindow>> m_controls;
    std::vector<const ControlTemplate*> m_templates;  // beside m_controls
    struct Naming {
        PlatformWindow* named;
        PlatformWindow* naming;  // the label or group box beside or around it
        bool marksMnemonic;
    };
    std::vector<Naming> m_namings;
    static constexpr long long kMaxIdTable = 1 << 16;
    std::vector<PlatformWindow*> m_byId;  // m_controls by id - m_firstId, if not too far apart
    PlatformWindow* ControlByScan(int id) const;  // where there is no such table
    int m_firstId = 0;
    PlatformMenu m_menuData;
    CMenu m_menu;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    PlatformPaintDevice* m_paintDevice = nullptr;
    int m_paintUsers = 0;
    bool m_painting = false;
    bool m_moving = false;  // moved by the keyboard
    QPoint m_moveOrigin;
    bool m_running = false;
    bool m_ending = false;
    bool m_closing = false;
    int m_result = -1;
};

// ---- the Qt window layer's own helpers (those of both backends: core/WindowLayer.h)

// The widget a new modal window belongs to: the innermost modal window, else the
// active window (nullptr if none).
QWidget* ModalOwner();
// Runs a modal widget: pending screen changes first, and its owner active again after.
int RunModalWidget(QDialog& modal, QWidget* owner);
// A message box with one OK button and the application's name as caption.
int ShowMessage(const QString& text, UINT type);

// An icon's picture, at the size a dialog shows icons in or another.
inline constexpr int kIconSize = 32;
QPixmap IconPixmap(HICON icon, int size);

}  // namespace platform
