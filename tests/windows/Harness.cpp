// The harness on the system's own controls: keys and clicks arrive as the messages the
// system's input makes of them, modal windows are answered from timers that run inside
// their modal loops, events are pumped with PeekMessage.
#include "win32/Win32.h"

#include "support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/Testing.h"
#include "support/TestRun.h"
#include "win32/Gbk.h"
#include "win32/WindowImpl.h"

namespace harness {
namespace {

// The period of the timers that watch for a dialog or modal window to appear.
const UINT kPollMs = 5;
const WORD kFileNameCombo = 0x047C;  // cmb13 of the explorer-style file dialog
const WORD kFileNameEdit = 0x0480;   // edt1
const WORD kFileTypeCombo = 0x0470;  // cmb1
const WORD kMessageText = 0xFFFF;    // the message box's text

// ---- text

std::wstring Wide(const std::string& utf8) {
    // The conversion call reports an error for a length of 0, so empty text is answered here.
    if (utf8.empty()) return std::wstring();
    // The first call only measures and the second fills. The length is passed explicitly, so no
    // terminator is counted and embedded null characters survive.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                             nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          length);
    return text;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          length, nullptr, nullptr);
    return text;
}

std::wstring TextOf(WinHWND window) {
    const int length = ::GetWindowTextLengthW(window);
    // The extra place is for the terminator that the call writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    // The reported length may be larger than the text, so the result is cut to the characters
    // actually copied. An error or an empty window gives an empty string.
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

std::wstring ClassOf(WinHWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// A null window has no class, so it matches nothing. Class names are compared without regard to
// case.
bool IsClass(WinHWND window, const wchar_t* name) {
    return window && _wcsicmp(ClassOf(window).c_str(), name) == 0;
}

// The system's class for dialogs. Message boxes, file dialogs and the program's own dialogs can
// all have it, so KindOf needs further signs to tell them apart.
bool IsDialogWindow(WinHWND window) { return IsClass(window, L"#32770"); }

// ---- timers of the thread, with functions

std::map<UINT_PTR, std::shared_ptr<std::function<void()>>>& Timers() {
    static std::map<UINT_PTR, std::shared_ptr<std::function<void()>>> timers;
    return timers;
}

// Runs from any message loop on this thread, a dialog's modal loop included. That is how the
// harness acts while DoModal has not yet returned.
void CALLBACK OnTimer(WinHWND, UINT, UINT_PTR id, WinDWORD) {
    auto found = Timers().find(id);
    // A timer message already queued can still arrive after the timer was stopped, so an unknown
    // id is ignored.
    if (found == Timers().end()) {
        ::KillTimer(nullptr, id);
        return;
    }
    // Without this copy, a function that stops its own timer would destroy itself and its captures
    // in the middle of the call.
    const std::shared_ptr<std::function<void()>> tick = found->second;  // may be stopped inside
    (*tick)();
}

UINT_PTR StartTimer(UINT periodMs, std::function<void()> tick) {
    // With no window given, the system chooses the id and returns it.
    const UINT_PTR id = ::SetTimer(nullptr, 0, periodMs, OnTimer);
    if (id == 0) {
        ADD_FAILURE() << "no timer";
        return 0;
    }
    // Storing the function after the timer has started is in time, because a tick is only
    // delivered when this thread next dispatches messages.
    Timers()[id] = std::make_shared<std::function<void()>>(std::move(tick));
    return id;
}

// Accepts 0 and ids already stopped, so callers can stop a timer a second time as a precaution.
void StopTimer(UINT_PTR id) {
    if (id == 0) return;
    ::KillTimer(nullptr, id);
    Timers().erase(id);
}

// ---- the event pump

void DispatchWaiting() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Timer messages of this thread have no window. They get a null root and go on to the
        // plain dispatch, which calls OnTimer.
        WinHWND root = message.hwnd ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        // The dialog manager gets the first look, as in a real modal loop: it turns Tab, Return
        // and Escape into focus moves and button presses. A message it has handled must not be
        // dispatched again.
        if (root && IsDialogWindow(root) && ::IsDialogMessageW(root, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Drains the queue, waits at most 1 ms for more, and drains again. The short wait keeps loops
// built on this from running at full speed when nothing happens.
void PumpOnce() {
    DispatchWaiting();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    DispatchWaiting();
}

// ---- windows of the test's dialogs

WinHWND DialogHandle(CWnd& dlg) {
    // The failure is recorded here, so callers need only return quietly on null.
    if (!dlg.m_hWnd) {
        ADD_FAILURE() << "the dialog has no window";
        return nullptr;
    }
    // The Win32 calls need the system's own handle, which platform::System supplies; m_hWnd is a
    // different kind of object.
    return platform::System(&dlg)->handle;
}

// Null means that a failure has already been recorded, for a missing dialog, a missing control or
// a control without a system window.
WinHWND ControlHandle(CWnd& dlg, int id) {
    CWnd* control = dlg.m_hWnd ? dlg.GetDlgItem(id) : nullptr;
    if (!control || !control->m_hWnd || !platform::System(control->m_hWnd)->handle) {
        ADD_FAILURE() << "the dialog has no control " << id;
        return nullptr;
    }
    return platform::System(control->m_hWnd)->handle;
}

// The window that takes typed text: an edit field, or a combo box's own edit field.
WinHWND TextTarget(WinHWND control) {
    // A combo box does not take the text itself. Its inner edit field is asked for first, and the
    // first child serves if that gives nothing.
    if (IsClass(control, L"ComboBox")) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (::GetComboBoxInfo(control, &info) && info.hwndItem) return info.hwndItem;
        return ::GetWindow(control, GW_CHILD);
    }
    return control;
}

bool IsIpAddress(WinHWND control) { return IsClass(control, WC_IPADDRESSW); }

// Direct children only, in the system's stacking order. That order need not match the screen, so
// TypeInto sorts the address fields by position.
std::vector<WinHWND> Children(WinHWND parent) {
    std::vector<WinHWND> children;
    for (WinHWND child = ::GetWindow(parent, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// ---- keys

UINT VirtualKey(Key key) {
    // Every listed key needs a case; a key without one would be sent as code 0.
    switch (key) {
        case Key::Return: return VK_RETURN;
        case Key::Escape: return VK_ESCAPE;
        case Key::Tab: return VK_TAB;
        case Key::Home: return VK_HOME;
        case Key::End: return VK_END;
        case Key::Minus: return VK_OEM_MINUS;
        case Key::Down: return VK_DOWN;
        case Key::Space: return VK_SPACE;
        case Key::Delete: return VK_DELETE;
    }
    return 0;
}

// These keys share scan codes with the numeric pad. The extended flag marks them as the separate
// keys.
bool IsExtended(UINT vk) {
    return vk == VK_HOME || vk == VK_END || vk == VK_DOWN || vk == VK_DELETE;
}

// The keyboard's state while the key's messages are handled: the modifiers held.
class HeldModifiers {
public:
    // Messages put into the queue by a program do not change the key state that a control reads,
    // so Ctrl or Shift has to be set in the thread's key table. Without modifiers the table is
    // left alone.
    explicit HeldModifiers(int modifiers) : m_active(modifiers & (kControl | kShift)) {
        if (!m_active) return;
        ::GetKeyboardState(m_saved);
        BYTE state[256];
        std::copy(m_saved, m_saved + 256, state);
        // The high bit means "held down". The general key and the left-hand key are both set, as
        // when the left one is really pressed.
        if (modifiers & kControl) state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
        if (modifiers & kShift) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
        ::SetKeyboardState(state);
    }
    // Puts back the saved table, and only if it was changed, so one key's modifiers do not carry
    // over to the next.
    ~HeldModifiers() {
        if (m_active) ::SetKeyboardState(m_saved);
    }

private:
    bool m_active;
    BYTE m_saved[256] = {};
};

// A key pressed and released over window, through the message queue and the dialog
// manager, as the keyboard's keys come.
void KeyTo(WinHWND window, UINT vk, int modifiers = kNoModifier) {
    if (!window) return;
    // Has to live until the pumping below is over, because the posted messages are handled there
    // and not when they are posted.
    HeldModifiers held(modifiers);
    const UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    // Repeat count 1 in the low bits, the scan code from bit 16, the extended flag in bit 24. The
    // down arrow, with scan code 0x50, gives 0x01500001.
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (IsExtended(vk) ? 1 << 24 : 0);
    // A release also sets bits 30 and 31, "was down" and "is being released", so the down arrow
    // gives 0xC1500001.
    const LPARAM up = down | static_cast<LPARAM>(0xC0000000u);
    ::PostMessageW(window, WM_KEYDOWN, vk, down);
    ::PostMessageW(window, WM_KEYUP, vk, up);
    // One key can set off further messages, such as the character made from it, and these are
    // handled in the later rounds.
    for (int i = 0; i < 5; ++i) PumpOnce();
}

void TypeCharacters(const std::wstring& text) {
    for (wchar_t ch : text) {
        // Asked again for every character, because a character can move the focus: an address
        // control jumps to its next field at a dot or after three digits.
        WinHWND focus = ::GetFocus();
        if (!focus) {
            ADD_FAILURE() << "nothing has the focus to type into";
            return;
        }
        // A line break goes as the Return key, so the dialog decides whether it starts a new line
        // or presses a button.
        if (ch == L'\n') {
            KeyTo(focus, VK_RETURN);
        } else {
            ::PostMessageW(focus, WM_CHAR, ch, 1);
            PumpOnce();
        }
    }
    PumpOnce();
}

// ---- modal windows

Modal ModalOf(WinHWND window) { return Modal{window}; }
WinHWND H(Modal modal) { return static_cast<WinHWND>(modal.window); }

// Tells the program's own dialogs from windows the system opened, such as message boxes and file
// dialogs.
bool IsRunningDialog(WinHWND window) {
    for (platform::DialogHost* host : platform::RunningDialogs())
        if (platform::System(host)->Handle() == window) return true;
    return false;
}

// What CollectModals looks for. With all set it gathers every visible dialog window; otherwise it
// stops at the first that is enabled and, with foreignOnly, not one of the program's own.
struct ModalSearch {
    bool foreignOnly;
    WinHWND found = nullptr;
    std::vector<WinHWND>* all = nullptr;
};

// Returning TRUE continues the enumeration and FALSE ends it.
BOOL CALLBACK CollectModals(WinHWND window, LPARAM param) {
    auto* search = reinterpret_cast<ModalSearch*>(param);
    if (!IsDialogWindow(window) || !::IsWindowVisible(window)) return TRUE;
    // Comes before the enabled check, so the full list also contains dialogs that are blocked by
    // another modal window.
    if (search->all) {
        search->all->push_back(window);
        return TRUE;
    }
    if (!::IsWindowEnabled(window)) return TRUE;  // a modal window runs over it
    if (search->foreignOnly && IsRunningDialog(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// The topmost modal window of the thread that the operator can work in.
WinHWND FrontWindow(bool foreignOnly) {
    ModalSearch search{foreignOnly};
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectModals, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Unlike FrontWindow this includes the disabled dialogs underneath, so WhenModalAppears does not
// take one of them for new when it becomes usable again.
std::vector<WinHWND> OpenModals() {
    std::vector<WinHWND> all;
    ModalSearch search{false};
    search.all = &all;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectModals, reinterpret_cast<LPARAM>(&search));
    return all;
}

// Newer file dialogs have a combo box for the name and older ones a plain edit field. KindOf also
// uses this to recognise a file dialog.
WinHWND FileNameField(WinHWND dialog) {
    if (WinHWND combo = ::GetDlgItem(dialog, kFileNameCombo)) return combo;
    return ::GetDlgItem(dialog, kFileNameEdit);
}

// Clicks the button if it is there and enabled; otherwise the dialog is sent the command that the
// button would have sent. Either way the call returns only after the dialog has handled it.
void PressButton(WinHWND dialog, int id) {
    WinHWND button = ::GetDlgItem(dialog, id);
    if (button && ::IsWindowEnabled(button))
        ::SendMessageW(button, BM_CLICK, 0, 0);
    else
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
}

// RunModal calls in progress; an answer arranged inside one ends with it.
int g_runDepth = 0;

// The windows of the dialogs that RunModal runs.
std::set<WinHWND>& g_runHandles() {
    static std::set<WinHWND> handles;
    return handles;
}

struct PendingAnswer {
    UINT_PTR timer;
    // The value of g_runDepth when the answer was arranged, which is 0 outside any run.
    int depth;
};

std::vector<PendingAnswer>& PendingAnswers() {
    static std::vector<PendingAnswer> pending;
    return pending;
}

void ForgetAnswer(UINT_PTR timer) {
    StopTimer(timer);
    auto& pending = PendingAnswers();
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [timer](const PendingAnswer& p) { return p.timer == timer; }),
                  pending.end());
}

// When a run at depth 2 ends, this drops the answers made at depth 2 or deeper and keeps those of
// the outer run.
void ForgetAnswers(int fromDepth) {
    // The ids are copied out first, because ForgetAnswer removes entries from the vector being
    // looped over.
    std::vector<UINT_PTR> lapsed;
    for (const PendingAnswer& answer : PendingAnswers())
        if (answer.depth >= fromDepth) lapsed.push_back(answer.timer);
    for (UINT_PTR timer : lapsed) ForgetAnswer(timer);
}

// A modal window that nobody answers would stop the whole run: after a while it fails
// the test and is closed.
class StrayModalWatch {
public:
    StrayModalWatch() {
        // The check runs from a timer and therefore also inside the modal loop of the very window
        // that holds up the test.
        m_timer = StartTimer(100, [this] { Check(); });
    }
    ~StrayModalWatch() { StopTimer(m_timer); }

private:
    void Check() {
        WinHWND front = FrontWindow(false);
        // Nothing is open, or the test's own dialog is in front: forget the window seen earlier,
        // so that the time it stood is not added to a later one.
        if (!front || g_runHandles().count(front)) {
            m_seen = nullptr;
            return;
        }
        // The clock starts when a window is first seen in front and starts over when another takes
        // its place.
        if (front != m_seen) {
            m_seen = front;
            m_since.Restart();
            return;
        }
        if (m_since.ElapsedMs() < kStrayModalMs) return;
        const Modal modal = ModalOf(front);
        ADD_FAILURE() << "a modal window was left unanswered: \"" << Caption(modal) << "\" "
                      << (KindOf(modal) == ModalKind::MessageBox ? MessageBoxText(modal) : "");
        // If the window survives the button press, it gets a full new period before the next
        // failure is recorded.
        m_seen = nullptr;
        // Cancel comes first as the answer least likely to start anything; OK is for windows
        // without it.
        if (::GetDlgItem(front, IDCANCEL))
            PressButton(front, IDCANCEL);
        else
            PressButton(front, IDOK);
    }

    static constexpr int kStrayModalMs = 10000;
    UINT_PTR m_timer = 0;
    WinHWND m_seen = nullptr;
    Stopwatch m_since;
};

}  // namespace

// Every arrangement has a depth of at least 0, so this drops them all.
void internal::ForgetPendingAnswers() { ForgetAnswers(0); }

// ---- the run, the pump, timers

INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body) {
    const int depth = ++g_runDepth;
    std::unique_ptr<StrayModalWatch> watch;
    // One watch in the outermost run is enough, since its timer also fires in the loops nested
    // within.
    if (depth == 1) watch = std::make_unique<StrayModalWatch>();
    bool ran = false;
    WinHWND handle = nullptr;
    UINT_PTR starter = 0;
    starter = StartTimer(kPollMs, [&] {
        // Inside the dialog's own modal loop, once it is shown and in front.
        if (!dlg.m_hWnd || !::IsWindowVisible(platform::System(&dlg)->handle) ||
            platform::testing::ActiveModalDialog() != &dlg ||
            !::IsWindowEnabled(platform::System(&dlg)->handle))
            return;
        // Stopped before body runs. Body pumps messages, and a further tick would start it a
        // second time.
        StopTimer(starter);
        ran = true;
        handle = platform::System(&dlg)->handle;
        g_runHandles().insert(handle);
        body();
        // A body that returns without ending the dialog gets it cancelled. If the dialog is
        // already ending, its own result must not be overwritten.
        if (dlg.m_hWnd && !dlg.m_hWnd->host->Ending()) dlg.EndDialog(IDCANCEL);
    });
    const INT_PTR result = dlg.DoModal();
    // Covers a dialog that ended before it was ever ready; after a normal start this does nothing.
    StopTimer(starter);
    g_runHandles().erase(handle);
    // Uses this run's depth, so answers arranged by an outer run stay in force.
    ForgetAnswers(depth);
    --g_runDepth;
    if (!ran) ADD_FAILURE() << "the dialog ended before the test could act in it";
    return result;
}

// The condition is tested before any pumping, so one that already holds costs no time. When time
// is up it is tested once more, in case the last round made it true.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    const Stopwatch clock;
    while (!pred()) {
        if (clock.ElapsedMs() >= timeoutMs) return pred();
        PumpOnce();
    }
    return true;
}

void Pump(int ms) {
    const Stopwatch clock;
    // At least one round runs, even for 0 ms.
    do {
        PumpOnce();
    } while (clock.ElapsedMs() < ms);
}

struct Ticker::Impl {
    UINT_PTR timer = 0;
    bool ticking = false;
};

Ticker::Ticker(int periodMs, std::function<void()> tick) : m_impl(std::make_unique<Impl>()) {
    // The timer's function holds a plain pointer to the state that the Ticker owns, so the
    // destructor has to stop the timer before that state goes.
    Impl* impl = m_impl.get();
    // A tick that runs a modal loop is not entered again from it.
    impl->timer = StartTimer(static_cast<UINT>(periodMs), [impl, tick = std::move(tick)] {
        // Ticks that arrive while one is still running are dropped, not saved up.
        if (impl->ticking) return;
        impl->ticking = true;
        tick();
        impl->ticking = false;
    });
}

Ticker::~Ticker() { StopTimer(m_impl->timer); }

// ---- controls

int FocusedControlId() {
    // The focus may be in an inner window, such as a combo box's edit field. Climbing to the
    // direct child of the dialog gives the id of the control as a whole; without one the result is
    // 0.
    for (WinHWND window = ::GetFocus(); window; window = ::GetParent(window)) {
        WinHWND parent = ::GetParent(window);
        if (parent && IsDialogWindow(parent)) return ::GetDlgCtrlID(window);
    }
    return 0;
}

void Focus(CWnd& dlg, int id) {
    WinHWND control = ControlHandle(dlg, id);
    WinHWND window = DialogHandle(dlg);
    if (!control || !window) return;
    // A window must be active before one of its controls can usefully take the focus.
    if (::GetActiveWindow() != window) ::SetActiveWindow(window);
    ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    PumpOnce();
}

// The click's handler has finished when this returns. If it opens a modal window, the call lasts
// until that window closes, so an answer has to be arranged with WhenModalAppears beforehand.
void Click(CWnd& dlg, int id) {
    WinHWND control = ControlHandle(dlg, id);
    if (!control) return;
    ::SendMessageW(control, BM_CLICK, 0, 0);
    PumpOnce();
}

void TypeInto(CWnd& dlg, int id, const std::string& utf8Text, bool replace) {
    WinHWND control = ControlHandle(dlg, id);
    if (!control) return;
    Focus(dlg, id);
    if (IsIpAddress(control)) {
        // An address control consists of four small edit fields, which have to be cleared one by
        // one.
        std::vector<WinHWND> fields = Children(control);
        // Left to right, as the operator sees them.
        std::sort(fields.begin(), fields.end(), [](WinHWND a, WinHWND b) {
            WinRECT ra{}, rb{};
            ::GetWindowRect(a, &ra);
            ::GetWindowRect(b, &rb);
            return ra.left < rb.left;
        });
        if (replace)
            for (WinHWND field : fields) {
                ::SetFocus(field);
                ::SendMessageW(field, EM_SETSEL, 0, -1);
                KeyTo(field, VK_DELETE);
            }
        // Typing starts in the leftmost field, and the dots in the text carry it on to the next
        // ones.
        if (!fields.empty()) ::SetFocus(fields.front());
    } else {
        WinHWND target = TextTarget(control);
        ::SetFocus(target);
        if (replace) {
            ::SendMessageW(target, EM_SETSEL, 0, -1);
        } else {
            // An empty selection at the end puts the caret there, so the text is appended to what
            // the control holds.
            const WPARAM end = static_cast<WPARAM>(::GetWindowTextLengthW(target));
            ::SendMessageW(target, EM_SETSEL, end, static_cast<LPARAM>(end));
        }
    }
    TypeCharacters(Wide(utf8Text));
}

void TypeAt(CWnd& dlg, int id, int position, const std::string& utf8Text) {
    WinHWND box = ControlHandle(dlg, id);
    if (!box) return;
    Focus(dlg, id);
    // Has to come before the length is read, so that text the program has already written but not
    // yet shown counts towards the end position.
    platform::testing::FlushScreen();
    // A negative position means the end of the text.
    const WPARAM at = position < 0 ? static_cast<WPARAM>(::GetWindowTextLengthW(box))
                                   : static_cast<WPARAM>(position);
    ::SendMessageW(box, EM_SETSEL, at, static_cast<LPARAM>(at));
    TypeCharacters(Wide(utf8Text));
}

// The text goes in with one message, so the program sees a single change and not one for every
// character.
void PasteText(CWnd& dlg, int id, const std::string& utf8Text) {
    WinHWND control = ControlHandle(dlg, id);
    if (!control) return;
    WinHWND target = TextTarget(control);
    ::SetFocus(target);
    // What a paste over the whole text does inside the control.
    ::SendMessageW(target, EM_SETSEL, 0, -1);
    ::SendMessageW(target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(utf8Text).c_str()));
    PumpOnce();
}

void Type(const std::string& utf8Text) { TypeCharacters(Wide(utf8Text)); }

// Goes to whatever has the focus, whereas PressKeyIn names its control and PressKeyInWindow
// addresses the dialog's window itself.
void PressKey(Key key, int modifiers) {
    WinHWND focus = ::GetFocus();
    if (!focus) {
        ADD_FAILURE() << "nothing has the focus";
        return;
    }
    KeyTo(focus, VirtualKey(key), modifiers);
}

void PressKeyIn(CWnd& dlg, int id, Key key, int modifiers) {
    KeyTo(ControlHandle(dlg, id), VirtualKey(key), modifiers);
}

void PressKeyInWindow(CWnd& dlg, Key key) { KeyTo(DialogHandle(dlg), VirtualKey(key)); }

// Flushes first, so the text includes what the program has written but the control does not show
// yet.
std::string ShownText(CWnd& dlg, int id) {
    platform::testing::FlushScreen();
    WinHWND control = ControlHandle(dlg, id);
    return control ? Utf8(TextOf(control)) : std::string();
}

// Turns GBK bytes into the UTF-8 form that ShownText returns, so the two can be compared.
std::string BoxTextFor(const std::string& bytes) { return Utf8(platform::gbk::Decode(bytes)); }

std::string SelectedText(CWnd& dlg, int id) {
    WinHWND control = ControlHandle(dlg, id);
    if (!control) return std::string();
    WinHWND target = TextTarget(control);
    WinDWORD start = 0, end = 0;
    ::SendMessageW(target, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    const std::wstring text = TextOf(target);
    // An empty selection, or one that starts past the end of the text, gives an empty string;
    // substr would throw for a start beyond the end.
    if (start >= end || start >= text.size()) return std::string();
    // The selection counts wide characters, so the text is cut before it is converted to UTF-8.
    return Utf8(text.substr(start, end - start));
}

bool IsChecked(CWnd& dlg, int id) {
    WinHWND control = ControlHandle(dlg, id);
    return control && ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

namespace {

void MouseClick(WinHWND window, POINT at, int modifiers) {
    // A control may read the modifiers from the message or from the key state, so they are given
    // in both, here and through HeldModifiers.
    const WPARAM keys = ((modifiers & kControl) ? MK_CONTROL : 0) | ((modifiers & kShift) ? MK_SHIFT : 0);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    HeldModifiers held(modifiers);
    ::SendMessageW(window, WM_LBUTTONDOWN, keys | MK_LBUTTON, where);
    ::SendMessageW(window, WM_LBUTTONUP, keys, where);
    PumpOnce();
}

}  // namespace

// Clicks the middle of the row: one spanning 0 to 100 across and 16 to 32 down is clicked at (50,
// 24).
void ClickRow(CWnd& dlg, int id, int row, int modifiers) {
    WinHWND list = ControlHandle(dlg, id);
    if (!list) return;
    WinRECT rect{};
    if (::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&rect)) == LB_ERR) {
        ADD_FAILURE() << "the list has no row " << row;
        return;
    }
    MouseClick(list, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, modifiers);
}

void ClickBelowRows(CWnd& dlg, int id, int modifiers) {
    WinHWND list = ControlHandle(dlg, id);
    if (!list) return;
    WinRECT client{};
    ::GetClientRect(list, &client);
    // Two pixels above the bottom edge. This is below the rows only while they leave that part of
    // the list free.
    MouseClick(list, POINT{client.right / 2, client.bottom - 2}, modifiers);
}

std::vector<int> SelectedRows(CWnd& dlg, int id) {
    std::vector<int> rows;
    WinHWND list = ControlHandle(dlg, id);
    if (!list) return rows;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    // Asks each row in turn, so a list that allows several selections reports all of them in
    // order.
    for (int i = 0; i < count; ++i)
        if (::SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) rows.push_back(i);
    // If no row reports itself as selected, the list's current row is used, if it has one.
    if (rows.empty()) {
        const LRESULT current = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
        if (current != LB_ERR) rows.push_back(static_cast<int>(current));
    }
    return rows;
}

// ---- the dialog's window

bool IsFrontModal(CWnd& dlg) {
    WinHWND window = dlg.m_hWnd ? platform::System(&dlg)->handle : nullptr;
    return window && FrontWindow(false) == window;
}

// Sends the command of the title bar's close button, so the program goes through its usual
// handling of a close.
void CloseWindow(CWnd& dlg) {
    ::SendMessageW(DialogHandle(dlg), WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpOnce();
}

void Minimize(CWnd& dlg) { ::SendMessageW(DialogHandle(dlg), WM_SYSCOMMAND, SC_MINIMIZE, 0); }
void Restore(CWnd& dlg) { ::SendMessageW(DialogHandle(dlg), WM_SYSCOMMAND, SC_RESTORE, 0); }

namespace {

// A null icon, or one that cannot be read, gives 0 by 0, which matches no size asked for.
SIZE IconSize(WinHICON icon) {
    SIZE size{0, 0};
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return size;
    BITMAP bitmap{};
    if (::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap)) {
        size.cx = bitmap.bmWidth;
        // An icon without a colour bitmap keeps two masks stacked in one bitmap, so a 32 by 32
        // icon has a mask 64 high.
        size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    }
    // The system made these bitmaps for the caller, who has to delete them.
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return size;
}

bool IsSize(WinHICON icon, int side) {
    const SIZE size = IconSize(icon);
    return size.cx == side && size.cy == side;
}

}  // namespace

WindowLook LookOf(CWnd& dlg) {
    WindowLook look;
    WinHWND window = DialogHandle(dlg);
    if (!window) return look;
    look.caption = Utf8(TextOf(window));
    auto big = reinterpret_cast<WinHICON>(::SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    auto small = reinterpret_cast<WinHICON>(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    // Each size may be in either slot, so both are searched for it.
    look.hasIcon32 = IsSize(big, 32) || IsSize(small, 32);
    look.hasIcon16 = IsSize(small, 16) || IsSize(big, 16);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    look.maximizeBox = (style & WS_MAXIMIZEBOX) != 0;
    look.minimizeBox = (style & WS_MINIMIZEBOX) != 0;
    look.fixedSize = (style & WS_THICKFRAME) == 0;
    auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    WinHDC dc = ::GetDC(window);
    LOGFONTW logical{};
    if (font && ::GetObjectW(font, sizeof logical, &logical)) {
        const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
        // A negative height gives the character height and a positive one the cell height; only
        // the amount is used.
        const int height = logical.lfHeight < 0 ? -logical.lfHeight : logical.lfHeight;
        // Pixels to points: a height of 12 at 96 dots per inch is 12 * 72 / 96 = 9 points.
        look.fontPoints = ::MulDiv(height, 72, dpi);
        // The face name is read from the drawing context, which reports the font really in use and
        // not just the name requested. The old font goes back before the context is released.
        HGDIOBJ old = ::SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        ::GetTextFaceW(dc, LF_FACESIZE, face);
        ::SelectObject(dc, old);
        look.fontFamily = Utf8(face);
    }
    ::ReleaseDC(window, dc);
    return look;
}

// ---- modal windows

void WhenModalAppears(const std::function<void(Modal modal)>& answer) {
    // Modal windows open now are not the next one; the arrangement lapses when the
    // topmost of them closes before a new one opens over it.
    const std::vector<WinHWND> open = OpenModals();
    const WinHWND top = FrontWindow(false);
    // Shared because the timer's function needs its own id, which is known only after the timer
    // has been started with that function.
    auto timer = std::make_shared<UINT_PTR>(0);
    *timer = StartTimer(kPollMs, [timer, open, top, answer] {
        const WinHWND modal = FrontWindow(false);
        // A window counts as new if it was not open when the answer was arranged, whatever its
        // kind.
        const bool isNew = modal && std::find(open.begin(), open.end(), modal) == open.end();
        const bool lapsed = top && (!::IsWindow(top) || !::IsWindowVisible(top));
        if (!isNew && !lapsed) return;
        const std::function<void(Modal)> keep = answer;  // the timer's function goes now
        // The arrangement ends before the answer runs, because the answer may pump messages or
        // lead to another modal window and must not be called again for it.
        ForgetAnswer(*timer);
        if (isNew) keep(ModalOf(modal));
    });
    // Recorded with the current depth, so that the RunModal in progress clears it if no window
    // ever appears.
    PendingAnswers().push_back({*timer, g_runDepth});
}

Modal FrontModal() {
    WinHWND window = FrontWindow(true);
    // The program's own dialogs are passed over in the search. An empty Modal comes back if no
    // message box or file dialog is in front.
    const ModalKind kind = KindOf(ModalOf(window));
    return kind == ModalKind::MessageBox || kind == ModalKind::FileDialog ? ModalOf(window)
                                                                          : Modal{};
}

ModalKind KindOf(Modal modal) {
    WinHWND window = H(modal);
    if (!window || !::IsWindow(window)) return ModalKind::None;
    // The order of the checks matters. File dialogs share the dialog class with message boxes, so
    // they must be ruled out before the class alone decides.
    if (IsRunningDialog(window)) return ModalKind::Dialog;
    if (FileNameField(window)) return ModalKind::FileDialog;
    if (IsDialogWindow(window)) return ModalKind::MessageBox;
    return ModalKind::None;
}

std::string MessageBoxText(Modal box) {
    if (KindOf(box) != ModalKind::MessageBox) {
        ADD_FAILURE() << "not a message box";
        return std::string();
    }
    if (WinHWND text = ::GetDlgItem(H(box), kMessageText)) return Utf8(TextOf(text));
    // Without a text control under the usual id, the longest static text is taken; an icon's
    // static control has no text to compete with it.
    std::wstring longest;
    for (WinHWND child : Children(H(box)))
        if (IsClass(child, L"Static") && TextOf(child).size() > longest.size())
            longest = TextOf(child);
    return Utf8(longest);
}

std::string Caption(Modal modal) { return H(modal) ? Utf8(TextOf(H(modal))) : std::string(); }

std::vector<std::string> Labels(Modal modal) {
    std::vector<std::string> labels;
    if (!H(modal)) return labels;
    for (WinHWND child : Children(H(modal)))
        if (IsClass(child, L"Static") && !TextOf(child).empty())
            labels.push_back(Utf8(TextOf(child)));
    return labels;
}

void Accept(Modal modal) {
    WinHWND window = H(modal);
    if (!window) {
        ADD_FAILURE() << "not a dialog";
        return;
    }
    int id = IDOK;
    // Asks for the default button, the one Return would press. The high word says whether there is
    // one and the low word holds its id.
    const LRESULT defaultId = ::SendMessageW(window, DM_GETDEFID, 0, 0);
    if (HIWORD(defaultId) == DC_HASDEFID) id = LOWORD(defaultId);
    // If the default id belongs to no control, OK is used where the window has it.
    if (!::GetDlgItem(window, id) && ::GetDlgItem(window, IDOK)) id = IDOK;
    PressButton(window, id);
}

void Escape(Modal modal) {
    WinHWND window = H(modal);
    if (!window) return;
    WinHWND focus = ::GetFocus();
    // The key goes to the focused control if it is inside this window, otherwise to the window, so
    // focus elsewhere does not divert it.
    KeyTo(focus && ::IsChild(window, focus) ? focus : window, VK_ESCAPE);
}

// A box without a Yes button is reported by the return value and is no test failure.
bool PressYes(Modal box) {
    if (!H(box) || !::GetDlgItem(H(box), IDYES)) return false;
    PressButton(H(box), IDYES);
    return true;
}

FileDialogLook LookOf(Modal fileDialog) {
    FileDialogLook look;
    WinHWND window = H(fileDialog);
    WinHWND name = window ? FileNameField(window) : nullptr;
    if (!name) {
        ADD_FAILURE() << "not a file dialog";
        return look;
    }
    std::wstring accept = TextOf(::GetDlgItem(window, IDOK));
    // The mark for the underlined letter is removed, so that "&Save" is found as "Save". The
    // button's caption is what tells a save dialog from an open dialog.
    accept.erase(std::remove(accept.begin(), accept.end(), L'&'), accept.end());
    look.save = accept.find(L"Save") != std::wstring::npos ||
                accept.find(Wide("保存")) != std::wstring::npos;
    if (WinHWND types = ::GetDlgItem(window, kFileTypeCombo)) {
        const int count = static_cast<int>(::SendMessageW(types, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            const LRESULT length = ::SendMessageW(types, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            // A failed length query counts as 0, and one more place is kept for the terminator.
            std::wstring row(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
            ::SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(row.data()));
            // Cuts the row at its terminator, whatever length was reported.
            row.resize(wcslen(row.c_str()));
            look.filters.push_back(Utf8(row));
        }
    }
    look.proposedName = Utf8(TextOf(name));
    return look;
}

void ChooseFile(Modal fileDialog, const std::string& path) {
    WinHWND window = H(fileDialog);
    WinHWND name = window ? FileNameField(window) : nullptr;
    if (!name) {
        ADD_FAILURE() << "not a file dialog";
        return;
    }
    std::wstring wide = Wide(path);
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    // Through the dialog's own loop, so that a confirmation it opens runs there too.
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, IDOK)));
}

// The message is only queued, so the dialog is still open on return and closes once messages are
// next handled.
void CancelFileDialog(Modal fileDialog) {
    if (H(fileDialog))
        ::PostMessageW(H(fileDialog), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(H(fileDialog), IDCANCEL)));
}

}  // namespace harness
