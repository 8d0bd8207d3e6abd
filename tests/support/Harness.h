// Drives dialogs as an operator does: inside their modal run, with keys and clicks.
// The same calls on every backend: Qt widgets on Linux (Harness.cpp), the system's own
// controls on Windows (tests/windows/Harness.cpp).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace harness {

// Runs dlg.DoModal(); body runs inside the modal loop once the dialog is shown.
// When body returns and the dialog is still open, it is ended with IDCANCEL.
// Returns what DoModal returned.
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body);

// Processes events until pred() holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000);
// Processes events for ms milliseconds.
void Pump(int ms);

// Calls tick every periodMs on the event loop while it lives (also inside modal loops).
class Ticker {
public:
    Ticker(int periodMs, std::function<void()> tick);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Milliseconds since it was made (or restarted).
class Stopwatch {
public:
    Stopwatch() { Restart(); }
    void Restart() { m_start = std::chrono::steady_clock::now(); }
    long long ElapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

enum class Key { Return, Escape, Tab, Home, End, Minus, Down, Space, Delete };
enum Modifiers : int { kNoModifier = 0, kControl = 1, kShift = 2 };

// ---- the controls of a dialog, by id

// The id of the control that has the focus (the focus may sit in a part of it); 0 if none.
int FocusedControlId();
void Focus(CWnd& dlg, int id);
void Click(CWnd& dlg, int id);
// Focuses the control and types the text (UTF-8; '\n' is the Enter key), replacing what
// it held if replace, else after its end.
void TypeInto(CWnd& dlg, int id, const std::string& utf8Text, bool replace = true);
// Types into a multi-line box with the cursor at character position of its screen text
// (-1: at its end).
void TypeAt(CWnd& dlg, int id, int position, const std::string& utf8Text);
// Focuses the control and replaces its whole text in one change, as a paste does.
void PasteText(CWnd& dlg, int id, const std::string& utf8Text);
// Types the text (UTF-8) into whatever has the focus, as it moves.
void Type(const std::string& utf8Text);
// A key (with modifiers) to whatever has the focus.
void PressKey(Key key, int modifiers = kNoModifier);
// A key (with modifiers) to control id.
void PressKeyIn(CWnd& dlg, int id, Key key, int modifiers = kNoModifier);
// A key to the dialog's own window.
void PressKeyInWindow(CWnd& dlg, Key key);

// What the control shows on the screen (UTF-8), and what of it is selected.
std::string ShownText(CWnd& dlg, int id);
// What a multi-line box shows (UTF-8) for the bytes the program set.
std::string BoxTextFor(const std::string& bytes);
std::string SelectedText(CWnd& dlg, int id);
bool IsChecked(CWnd& dlg, int id);

// Clicks a row of a list box, or the list's empty space below its rows.
void ClickRow(CWnd& dlg, int id, int row, int modifiers = kNoModifier);
void ClickBelowRows(CWnd& dlg, int id, int modifiers = kNoModifier);
// The rows the list shows selected.
std::vector<int> SelectedRows(CWnd& dlg, int id);

// ---- the dialog's window

// Its window is the one the operator works in: no other modal window over it.
bool IsFrontModal(CWnd& dlg);
void CloseWindow(CWnd& dlg);  // the close box of the title bar
void Minimize(CWnd& dlg);
void Restore(CWnd& dlg);

struct WindowLook {
    std::string caption;
    bool hasIcon16 = false;
    bool hasIcon32 = false;
    bool maximizeBox = false;
    bool minimizeBox = false;
    bool fixedSize = false;
    int fontPoints = 0;
    std::string fontFamily;
};
WindowLook LookOf(CWnd& dlg);

// ---- other modal windows: message boxes, file dialogs, dialogs

struct Modal {
    void* window = nullptr;
    explicit operator bool() const { return window != nullptr; }
    bool operator==(const Modal& other) const { return window == other.window; }
    bool operator!=(const Modal& other) const { return window != other.window; }
};
enum class ModalKind { None, MessageBox, FileDialog, Dialog };

// When the next modal window (message box, file dialog, dialog) opens, runs answer
// with it (inside its modal loop). The answer must close it.
void WhenModalAppears(const std::function<void(Modal modal)>& answer);
// The topmost modal window that no RunModal of the test runs; none if there is none.
Modal FrontModal();
ModalKind KindOf(Modal modal);

std::string MessageBoxText(Modal box);  // UTF-8
std::string Caption(Modal modal);
std::vector<std::string> Labels(Modal modal);  // the texts it shows, other than buttons
// Presses the message box's or dialog's accepting button.
void Accept(Modal modal);
// Presses Escape in it.
void Escape(Modal modal);
// A message box's "Yes" button: pressed if it has one; false if it has none.
bool PressYes(Modal box);

// The save dialog as it opens.
struct FileDialogLook {
    bool save = false;
    std::vector<std::string> filters;  // the patterns offered, "*.txt"
    std::string proposedName;          // the file name it proposes
};
FileDialogLook LookOf(Modal fileDialog);
// Chooses path (UTF-8) in a file dialog and confirms it; a replacement the dialog
// asks about opens its own message box.
void ChooseFile(Modal fileDialog, const std::string& path);
void CancelFileDialog(Modal fileDialog);

}  // namespace harness
