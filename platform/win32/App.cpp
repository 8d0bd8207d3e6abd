// The application object, the program's start and its message loop, message boxes.
#include "win32/Win32.h"

#include <string>

#include "core/DispatchSource.h"
#include "win32/Gbk.h"
#include "win32/WindowImpl.h"

namespace {

// Set at the program's start, or by ProgramName on first use. Empty means not found yet, so a
// failed lookup is tried again.
std::string g_programName;  // GBK

// The program file's name without folder and extension.
std::string ProgramFileBaseName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const WinDWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<WinDWORD>(path.size()));
        if (length == 0) return std::string();
        // A path that does not fit fills the whole buffer, so only a smaller length proves it
        // complete; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    // Only the last extension goes: tool.v2.exe gives tool.v2. A name that begins with its only
    // dot is kept whole.
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return platform::gbk::Encode(name);
}

const std::string& ProgramName() {
    if (g_programName.empty()) g_programName = ProgramFileBaseName();
    return g_programName;
}

// The application's name: the caption of message boxes.
std::wstring ApplicationCaption() {
    const CWinApp* app = AfxGetApp();
    if (app && app->m_pszAppName) return platform::gbk::Decode(app->m_pszAppName);
    return platform::gbk::Decode(ProgramName());
}

}  // namespace

namespace platform {

HINSTANCE Module() { return ::GetModuleHandleW(nullptr); }

int ShowMessage(const std::wstring& text, UINT type) {
    // The box blocks the caller, so pending changes are brought to the screen first.
    FlushAll();
    const DispatchScope operatorLoop(DispatchSource::Operator);
    const int result = ::MessageBoxW(ModalOwner(), text.c_str(), ApplicationCaption().c_str(),
                                     type | MB_OK);
    // MessageBoxW gives 0 if it could not show the box; the caller then gets IDOK.
    return result != 0 ? result : IDOK;
}

int ShowMessage(const char* text, UINT type) { return ShowMessage(gbk::Decode(text), type); }

}  // namespace platform

int CWinApp::Run() {
    MSG message;
    // WM_QUIT gives 0 and an error -1; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return ExitInstance();
}

int AfxWinMain(int /*argc*/, char** /*argv*/) {
    g_programName = ProgramFileBaseName();
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    // The second class set registers the IP address control, without which a dialog template that
    // names it cannot be made.
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);
    CWinApp* app = platform::NamedApplication(g_programName.c_str());
    if (!app) return 1;
    // A false InitInstance ends the program with 0 and without a message loop; a missing
    // application gives 1.
    if (!app->InitInstance()) return 0;
    return app->Run();
}
