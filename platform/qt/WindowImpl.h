// The window layer's objects behind HWND over Qt's widgets: the window that each control
// kind derives its own of (one header per kind), and the dialog.
#pragma once

#include <QObject>
#include <QPainter>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/window/Backend.h"
#include "platform/Resources.h"
#include "platform/Window.h"

class QDialog;
class QKeyEvent;
class QPixmap;
class QTimerEvent;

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

namespace platform {

// A window over its widget; each control kind derives its own.
struct SystemWindow : PlatformWindow {
    SystemWindow(DialogHost* host, int id, DWORD style);

    QWidget* widget = nullptr;
    const DWORD style;

    // Text as the program sees it. notify: a change by the program outside an exchange.
    virtual void SetText(const char* bytes, size_t length, bool notify);
    // The same for the program's strings; a control that keeps them may share their bytes.
    virtual void SetString(const CString& value, bool notify);
    virtual void GetString(CString& value);
    // The text as a string whose buffer changes with every change of the text, for a
    // control that keeps one; nullptr otherwise.
    virtual const CString* KeptString() { return nullptr; }
    void FocusAndSelectAll() override;
    // The name the accessibility bus announces it by.
    virtual void SetAccessibleName(const QString& name);

    void Queue();  // flush at the next frame

protected:
    CWnd* NewStandIn() const override { return new CWnd; }
    virtual void ShowText() {}
    bool Quiet() const;  // a change the window layer makes itself, or the window closes

    int m_quiet = 0;

    friend class QuietScope;
};

class SystemDialog;

// The backend's halves of the window layer's objects (every one of them is the backend's).
inline SystemWindow* System(PlatformWindow* window) { return static_cast<SystemWindow*>(window); }
inline const SystemWindow* System(const PlatformWindow* window) {
    return static_cast<const SystemWindow*>(window);
}
inline SystemDialog* System(DialogHost* host);
// The window behind the program's object, or nullptr.
inline SystemWindow* System(const CWnd* wnd) { return System(wnd->m_hWnd); }

}  // namespace platform

namespace platform {

// Marks the window's own widget changes so its signal handlers ignore them.
class QuietScope {
public:
    explicit QuietScope(SystemWindow* window) : m_window(window) { ++m_window->m_quiet; }
    ~QuietScope() { --m_window->m_quiet; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    SystemWindow* m_window;
};

// Dialog units to pixels for one dialog font.
struct DialogUnits {
    int charWidth = 6;
    int charHeight = 12;
    int X(int du) const { return (du * charWidth + 2) / 4; }
    int Y(int du) const { return (du * charHeight + 4) / 8; }
};

// The dialog over its widget: its system menu, keys and focus, painting, the window's move.
class SystemDialog final : public QObject, public DialogHost {
    Q_OBJECT
public:
    SystemDialog(CDialog* dialog, const DialogTemplate& dialogTemplate, QWidget* owner);
    ~SystemDialog() override;

    QDialog* Widget() const { return m_widget; }
    SystemWindow* ControlOf(const QWidget* widget) const;
    const DialogUnits& Units() const { return m_units; }

    void Command(UINT code, int id);
    void Notify(PlatformWindow* from, UINT code);

    // The modal run.
    void Run();
    void End(int result) override;
    // WM_DESTROY, then the program's objects let go of the windows.
    void Destroy();

    void SetInitialFocus();
    bool MoveFocus(bool forward);
    void PressDefaultButton();

    CMenu* SystemMenu(bool revert) override;
    bool HasSystemMenu() const { return m_menu.m_impl != nullptr; }
    void ShowSystemMenu(const QPoint& globalPos);
    // The system menu's move: the window manager moves the window with the mouse where it
    // can; else the arrow keys move it until Enter (Escape puts it back).
    void StartMove();

    // Painting: WM_PAINT runs inside Paint, where the paint device is valid.
    void Paint();
    PlatformPaintDevice* BeginPaint();
    void EndPaint();

    void OnShown();
    // The names of the controls that the static control names follow its caption.
    void ShowNamesBy(const PlatformWindow* naming);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool StartSystemTimer(UINT_PTR id, UINT periodMs) override;
    void StopSystemTimer(UINT_PTR id) override;
    void ShowIcon(bool big) override;

private:
    void Build(const DialogTemplate& dialogTemplate, QWidget* owner);
    void FormRadioGroups(const DialogTemplate& dialogTemplate);
    bool HandleKey(QWidget* target, QKeyEvent* event);
    bool CanTakeFocus(const PlatformWindow* control) const;
    bool IsSystemCommandAvailable(UINT command) const;
    bool HandleMoveKey(QKeyEvent* event);
    void EndMove(bool keep);

    QDialog* m_widget = nullptr;
    DWORD m_style = 0;
    int m_defaultId = IDOK;  // the default push button, or IDOK if there is none
    DialogUnits m_units;
    std::vector<const ControlTemplate*> m_templates;  // beside m_controls
    struct Naming {
        PlatformWindow* named;
        PlatformWindow* naming;  // the label or group box beside or around it
        bool marksMnemonic;
    };
    std::vector<Naming> m_namings;
    // The program's timer ids by the system's.
    struct SystemTimer {
        UINT_PTR id;
        int systemId;
    };
    std::vector<SystemTimer> m_systemTimers;
    PlatformMenu m_menuData;
    CMenu m_menu;
    PlatformPaintDevice* m_paintDevice = nullptr;
    int m_paintUsers = 0;
    bool m_painting = false;
    bool m_moving = false;  // moved by the keyboard
    QPoint m_moveOrigin;
    bool m_running = false;
};

inline SystemDialog* System(DialogHost* host) { return static_cast<SystemDialog*>(host); }

// The widget behind the program's object, or nullptr.
inline QWidget* WidgetOf(const CWnd* wnd) {
    return wnd && wnd->m_hWnd ? System(wnd)->widget : nullptr;
}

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
