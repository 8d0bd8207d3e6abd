// Pastes lines of letters from the clipboard into the edit box of another program's window
// and times it, as an operator's Ctrl+V does: paste_into CAPTION ID LENGTH... For each
// length, one line: the milliseconds until the paste returned, until the window has painted
// it and answers again, until one more character typed at the line's end is painted, and
// the length the box then holds.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool PutOnClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* bytes = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(text.begin(), text.end(), bytes);
    bytes[text.size()] = L'\0';
    GlobalUnlock(memory);
    const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return put;
}

// The window has painted what changed and takes messages again.
void UntilAnswered(HWND window, HWND edit) {
    UpdateWindow(edit);
    SendMessageW(window, WM_NULL, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: paste_into CAPTION ID LENGTH...\n");
        return 2;
    }
    const int count = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    std::wstring caption(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, caption.data(), count);
    HWND window = nullptr;
    for (int tries = 0; tries < 600 && !window; ++tries) {
        window = FindWindowW(nullptr, caption.c_str());
        if (!window) Sleep(100);
    }
    HWND edit = window ? GetDlgItem(window, std::atoi(argv[2])) : nullptr;
    if (!edit) {
        std::fprintf(stderr, "paste_into: no window \"%s\" with a control %s\n", argv[1], argv[2]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const size_t length = std::strtoul(argv[i], nullptr, 10);
        std::wstring line(length, L' ');
        for (size_t at = 0; at < length; ++at) line[at] = static_cast<wchar_t>(L'A' + at % 26);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, WM_CLEAR, 0, 0);
        UntilAnswered(window, edit);
        if (!PutOnClipboard(line)) {
            std::fprintf(stderr, "paste_into: the clipboard takes no text\n");
            return 1;
        }
        auto start = std::chrono::steady_clock::now();
        SendMessageW(edit, WM_PASTE, 0, 0);
        const double pasteMs = MsSince(start);
        UntilAnswered(window, edit);
        const double answeredMs = MsSince(start);
        const auto end = static_cast<WPARAM>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
        SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
        start = std::chrono::steady_clock::now();
        SendMessageW(edit, WM_CHAR, L'x', 1);
        UntilAnswered(window, edit);
        const double typedMs = MsSince(start);
        std::printf("%zu %.1f %.1f %.1f %d\n", length, pasteMs, answeredMs, typedMs,
                    static_cast<int>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)));
        std::fflush(stdout);
    }
    return 0;
}
