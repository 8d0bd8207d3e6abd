#include "Harness.h"

#include <gtest/gtest.h>

#include <vector>

namespace winharness {
namespace {

CDialog* g_dialog = nullptr;
std::function<void()> g_body;
MessageBoxSeen* g_answer = nullptr;

WinHWND ActiveDialogHandle() {
    CWnd* active = platform::testing::ActiveModalDialog();
    return active && active->m_hWnd ? active->m_hWnd->handle : nullptr;
}

void CALLBACK StartBody(WinHWND, UINT, UINT_PTR timer, WinDWORD) {
    CDialog* dialog = g_dialog;
    if (!dialog || !dialog->m_hWnd || !::IsWindowVisible(dialog->m_hWnd->handle)) return;
    ::KillTimer(nullptr, timer);
    std::function<void()> body;
    body.swap(g_body);
    body();
    if (dialog->m_hWnd && !dialog->m_hWnd->host->Ending()) dialog->EndDialog(IDCANCEL);
}

std::wstring TextOf(WinHWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK LongestStatic(WinHWND child, LPARAM found) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    auto* text = reinterpret_cast<std::wstring*>(found);
    const std::wstring own = TextOf(child);
    if (_wcsicmp(className, L"Static") == 0 && own.size() > text->size()) *text = own;
    return TRUE;
}

BOOL CALLBACK FindMessageBox(WinHWND window, LPARAM found) {
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, 32);
    if (wcscmp(className, L"#32770") != 0 || !::IsWindowVisible(window)) return TRUE;
    for (platform::DialogHost* host : platform::RunningDialogs())
        if (host->Handle() == window) return TRUE;
    *reinterpret_cast<WinHWND*>(found) = window;
    return FALSE;
}

void CALLBACK AnswerBox(WinHWND, UINT, UINT_PTR timer, WinDWORD) {
    WinHWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (!box || !g_answer) return;
    ::KillTimer(nullptr, timer);
    g_answer->seen = true;
    g_answer->caption = TextOf(box);
    ::EnumChildWindows(box, LongestStatic, reinterpret_cast<LPARAM>(&g_answer->text));
    g_answer = nullptr;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

std::wstring g_fileName;
bool* g_fileAnswered = nullptr;

void CALLBACK AnswerFileDialog(WinHWND, UINT, UINT_PTR timer, WinDWORD) {
    WinHWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    // The file name field: the explorer-style dialog's combo box (cmb13), else its edit
    // field (edt1).
    WinHWND name = ::GetDlgItem(box, 0x047C);
    if (!name) name = ::GetDlgItem(box, 0x0480);
    if (!name) return;
    ::KillTimer(nullptr, timer);
    ::SetWindowTextW(name, g_fileName.c_str());
    if (g_fileAnswered) *g_fileAnswered = true;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

}  // namespace

void AnswerNextFileDialog(const std::wstring& name, bool* answered) {
    g_fileName = name;
    g_fileAnswered = answered;
    ::SetTimer(nullptr, 0, 50, AnswerFileDialog);
}

INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body) {
    CDialog* outer = g_dialog;
    g_dialog = &dlg;
    bool ran = false;
    g_body = [&] {
        ran = true;
        body();
    };
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, StartBody);
    const INT_PTR result = dlg.DoModal();
    ::KillTimer(nullptr, timer);
    g_dialog = outer;
    g_body = nullptr;
    if (!ran) ADD_FAILURE() << "the dialog ended before the test could act in it";
    return result;
}

void Pump(int ms) {
    const WinDWORD end = ::GetTickCount() + static_cast<WinDWORD>(ms);
    do {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            WinHWND dialog = ActiveDialogHandle();
            if (dialog && ::IsDialogMessageW(dialog, &message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (static_cast<int>(end - ::GetTickCount()) > 0);
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && !pred(); waited += 10) Pump(10);
    return pred();
}

WinHWND Handle(CWnd& dlg, int id) {
    CWnd* control = dlg.GetDlgItem(id);
    EXPECT_TRUE(control && control->m_hWnd) << "no control " << id;
    return control && control->m_hWnd ? control->m_hWnd->handle : nullptr;
}

int FocusedId(CWnd& dlg) {
    WinHWND focus = ::GetFocus();
    if (!dlg.m_hWnd || !focus) return 0;
    for (WinHWND window = focus; window && window != dlg.m_hWnd->handle;
         window = ::GetParent(window))
        if (::GetParent(window) == dlg.m_hWnd->handle) return ::GetDlgCtrlID(window);
    return 0;
}

void Click(CWnd& dlg, int id) {
    ::SendMessageW(Handle(dlg, id), BM_CLICK, 0, 0);
    Pump(10);
}

void Type(CWnd& dlg, int id, const std::wstring& text, bool replace) {
    WinHWND control = Handle(dlg, id);
    ::SendMessageW(dlg.m_hWnd->handle, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    wchar_t className[32] = {};
    ::GetClassNameW(control, className, 32);
    WinHWND target = control;
    if (_wcsicmp(className, L"ComboBox") == 0) target = ::GetWindow(control, GW_CHILD);
    // Focusing an edit field selects its text, as the dialog manager does.
    if (!replace) ::SendMessageW(target, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    for (wchar_t ch : text) ::SendMessageW(target, WM_CHAR, ch, 1);
    Pump(10);
}

// Through the message queue and the dialog manager, as the keyboard's keys come.
void Key(WinHWND window, UINT virtualKey) {
    ::PostMessageW(window, WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(window, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    Pump(30);
}

void AnswerNextMessageBox(MessageBoxSeen* seen) {
    g_answer = seen;
    ::SetTimer(nullptr, 0, 20, AnswerBox);
}

std::wstring Wide(const char* utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    text.resize(wcslen(text.c_str()));
    return text;
}

}  // namespace winharness
