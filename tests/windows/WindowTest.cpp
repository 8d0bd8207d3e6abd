// The window services as only the Windows build has them: a multi-line box that does not
// announce the program's text, the system's own icons, painting, owner windows, files by
// their Windows names, the edit control's limits and the dialog's font (under Wine). The
// rest of the window suite is tests/platform/window.
#include "win32/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Resources.h"
#include "platform/Testing.h"
#include "support/Harness.h"
#include "support/ProbeDialog.h"
#include "win32/Gbk.h"
#include "win32/WindowImpl.h"

namespace {

using harness::Pump;

using namespace window_test;

const int kIconResource = 128;  // the terminal's, from its resource tables

// The probe that draws an icon while it paints.
class PaintProbe : public ProbeDialog {
public:
    HICON paintIcon = nullptr;  // drawn at iconAt by WM_PAINT while set
    POINT iconAt{0, 0};
    BOOL iconDrawn = FALSE;

protected:
    void OnPaint() {
        Record(WM_PAINT, 0, 0, 0);
        if (!paintIcon) {
            CDialog::OnPaint();
            return;
        }
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        iconDrawn = dc.DrawIcon(iconAt.x, iconAt.y, paintIcon);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintProbe, ProbeDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The system's window of control id.
WinHWND Handle(CWnd& dlg, int id) {
    CWnd* control = dlg.GetDlgItem(id);
    EXPECT_TRUE(control && control->m_hWnd) << "no control " << id;
    return control && control->m_hWnd ? platform::System(control->m_hWnd)->handle : nullptr;
}

std::wstring Wide(const char* utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    text.resize(wcslen(text.c_str()));
    return text;
}

// As Windows has it, a multi-line box does not announce the program's own SetWindowText
// (the Qt build announces it at the next frame).
TEST(WindowNotifications, AMultiLineBoxsOwnSetTextIsNotAnnounced) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        dlg.events.clear();
        dlg.m_box.SetWindowText("box");
        platform::testing::FlushScreen();
        Pump(20);
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, EN_CHANGE, kBox));
        harness::TypeInto(dlg, kBox, "y", /*replace=*/false);
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, EN_CHANGE, kBox));
        EXPECT_EQ("boxy", TextOf(dlg, kBox));
    });
}

TEST(WindowIcons, BothSizesOfTheIconAndTheIconControlShowsIt) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(kIconResource) : nullptr;
        if (!icon) icon = platform::LoadIconResource(kIconResource);
        ASSERT_NE(nullptr, icon);
        ICONINFO big{};
        ICONINFO small{};
        ASSERT_TRUE(::GetIconInfo(icon->big, &big));
        ASSERT_TRUE(::GetIconInfo(icon->small, &small));
        BITMAP bigBits{};
        BITMAP smallBits{};
        ::GetObjectW(big.hbmColor, sizeof bigBits, &bigBits);
        ::GetObjectW(small.hbmColor, sizeof smallBits, &smallBits);
        EXPECT_EQ(::GetSystemMetrics(SM_CXICON), bigBits.bmWidth);
        EXPECT_EQ(::GetSystemMetrics(SM_CXSMICON), smallBits.bmWidth);
        dlg.SetIcon(icon, TRUE);
        dlg.SetIcon(icon, FALSE);
        EXPECT_EQ(icon, dlg.GetIcon(FALSE));
        EXPECT_EQ(reinterpret_cast<LRESULT>(icon->small),
                  ::SendMessageW(platform::System(&dlg)->handle, WM_GETICON, ICON_SMALL, 0));
        EXPECT_NE(0, ::SendMessageW(Handle(dlg, kIcon), STM_GETICON, 0, 0));
    });
}

TEST(WindowPaint, PaintHandlerDrawsTheIconAndDefaultPaintingValidates) {
    PaintProbe dlg;
    harness::RunModal(dlg, [&] {
        WinHWND window = platform::System(&dlg)->handle;
        HICON icon = platform::LoadIconResource(kIconResource);
        ASSERT_NE(nullptr, icon);
        // A place with no control on it.
        WinRECT place{80, 128, 0, 0};
        ::MapDialogRect(window, &place);
        const int x0 = place.left;
        const int y0 = place.top;
        // What the icon looks like, drawn by the system into a bitmap of the window's.
        WinHDC screen = ::GetDC(window);
        const COLORREF background = ::GetPixel(screen, x0 + 40, y0);
        WinHDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 32, 32);
        ::SelectObject(memory, bitmap);
        WinRECT all{0, 0, 32, 32};
        HBRUSH brush = ::CreateSolidBrush(background);
        ::FillRect(memory, &all, brush);
        ::DrawIcon(memory, 0, 0, icon->big);

        dlg.paintIcon = icon;
        dlg.iconAt = POINT{x0, y0};
        ::InvalidateRect(window, nullptr, TRUE);
        ::UpdateWindow(window);
        EXPECT_TRUE(dlg.iconDrawn);
        int same = 0;
        for (int y = 0; y < 32; y += 4)
            for (int x = 0; x < 32; x += 4)
                same += ::GetPixel(screen, x0 + x, y0 + y) == ::GetPixel(memory, x, y) ? 1 : 0;
        EXPECT_EQ(64, same);

        dlg.paintIcon = nullptr;
        const int paints = dlg.Count(WM_PAINT);
        ::InvalidateRect(window, nullptr, TRUE);
        ::UpdateWindow(window);
        EXPECT_EQ(paints + 1, dlg.Count(WM_PAINT));
        WinRECT left{};
        EXPECT_FALSE(::GetUpdateRect(window, &left, FALSE));  // painted, nothing left

        ::DeleteObject(brush);
        ::DeleteDC(memory);
        ::DeleteObject(bitmap);
        ::ReleaseDC(window, screen);
        EXPECT_FALSE(dlg.IsIconic());
    });
}

TEST(WindowDialog, ADialogRunFromAnotherBelongsToItAndOpensCentredOverIt) {
    ProbeDialog outer;
    harness::RunModal(outer, [&] {
        ProbeDialog inner;  // no owner given
        harness::RunModal(inner, [&] {
            WinHWND outerWindow = platform::System(&outer)->handle;
            WinHWND innerWindow = platform::System(&inner)->handle;
            EXPECT_EQ(outerWindow, ::GetWindow(innerWindow, GW_OWNER));
            EXPECT_FALSE(::IsWindowEnabled(outerWindow));
            EXPECT_EQ(inner.m_hWnd, platform::testing::ActiveModalDialog()->m_hWnd);
            WinRECT a{};
            WinRECT b{};
            ::GetWindowRect(outerWindow, &a);
            ::GetWindowRect(innerWindow, &b);
            EXPECT_NEAR((a.left + a.right) / 2, (b.left + b.right) / 2, 2);
            EXPECT_NEAR((a.top + a.bottom) / 2, (b.top + b.bottom) / 2, 2);
        });
        EXPECT_TRUE(::IsWindowEnabled(platform::System(&outer)->handle));
        EXPECT_EQ(outer.m_hWnd, platform::testing::ActiveModalDialog()->m_hWnd);
    });
}

// No line-end conversion, no terminator: the bytes as given. A file name is GBK.
TEST(WindowFiles, SavedFileHoldsExactlyTheBytesWritten) {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::string path = platform::gbk::Encode(std::wstring(folder) + Wide("日志.txt"));
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // The 10 counts each escape as one byte.
    const std::string bytes("a\r\nb\nc\x80\xFF\0d", 10);
    {
        // The inner block destroys the CFile, and so closes it, before read opens the same file
        // without sharing.
        CFile file;
        CFileException error;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
        EXPECT_TRUE(file.Write(bytes.data(), static_cast<UINT>(bytes.size())));
    }
    auto read = [&] {
        // A share mode of 0 makes this open fail while another handle is still writing, so it also
        // shows that the writer has let go of the file.
        HANDLE file = ::CreateFileW(platform::gbk::Decode(path).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file);
        char buffer[64];
        WinDWORD got = 0;
        ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
        ::CloseHandle(file);
        return std::string(buffer, got);
    };
    EXPECT_EQ(bytes, read());
    {
        CFile file;
        // modeCreate empties a file that exists: the ten bytes written before must give way to the
        // single "x".
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("x", 1);
        file.Close();
    }
    EXPECT_EQ("x", read());
    ::DeleteFileW(platform::gbk::Decode(path).c_str());

    CFile missing;
    CFileException error;
    const std::string nowhere = platform::gbk::Encode(std::wstring(folder)) + "no\\such\\x.txt";
    // The folders on this path do not exist, and Open does not create them. The system's own error
    // code is kept in the exception.
    EXPECT_FALSE(missing.Open(nowhere.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(static_cast<LONG>(ERROR_PATH_NOT_FOUND), error.m_lOsError);
    char reason[512];
    EXPECT_TRUE(error.GetErrorMessage(reason, sizeof reason));
    // A find result of 0 means that the message starts with this text and the file's name; what
    // follows is left open.
    EXPECT_EQ(0, std::string(reason).find(platform::gbk::Encode(Wide("无法打开文件 ") +
                                                                platform::gbk::Decode(nowhere))));
}

// What is no file on a disk is refused before anything is written, with the reason.
TEST(WindowFiles, ADeviceOrAFolderIsRefusedAsNoRegularFile) {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    std::wstring bare(folder);
    bare.pop_back();  // the folder without its trailing backslash
    // Two devices, then the folder with and without its closing backslash, as the two spellings
    // could take different paths through a check.
    for (const std::wstring& name : {std::wstring(L"NUL"), std::wstring(L"CON"),
                                     std::wstring(folder), bare}) {
        SCOPED_TRACE(platform::gbk::Encode(name));
        const std::string path = platform::gbk::Encode(name);
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
        EXPECT_EQ(CFileException::notRegularFile, error.m_cause);
        char reason[512];
        ASSERT_TRUE(error.GetErrorMessage(reason, sizeof reason));
        EXPECT_EQ(platform::gbk::Encode(Wide("无法打开文件 ") + name + Wide("：不是普通文件")),
                  std::string(reason));
    }
    // Opening with modeCreate must not have removed or replaced the folder it was given.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(folder));  // still a folder
}

// The receive path's way: read the box back, append, write it again, scroll to its end.
std::wstring WholeText(WinHWND window) {
    // One place more than the length is needed for the terminator, which GetWindowTextW writes but
    // leaves out of its result; the text is then cut to that result.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(),
                                                     static_cast<int>(text.size()))));
    return text;
}

// Before the box shows a new text, its lines are the text's CR LF pairs plus one, also where
// the text only grew and a pair joins the old end to what was added.
TEST(WindowScreen, ALineCountBeforeTheScreenCountsTheLineBreaksOfTheText) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        const struct {
            const char* text;
            int lines;
        } steps[] = {{"one\r", 1},         {"one\r\ntwo", 2},     {"one\r\ntwo\n", 2},
                     {"one\r\ntwo\n\r\n", 3}, {"x", 1},              {"x\r\n\r\n", 3},
                     {"x\r\n\r\n\r", 3},     {"x\r\n\r\n\r\n\r\n", 5}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.text);
            dlg.m_box.SetWindowText(step.text);
            EXPECT_EQ(step.lines, dlg.m_box.GetLineCount());
        }
        platform::testing::FlushScreen();
        EXPECT_EQ(5, dlg.m_box.GetLineCount());  // the system's count agrees
    });
}

TEST(WindowScreen, ABoxThatOnlyGrowsGetsTheTailAndShowsExactlyTheText) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        auto append = [&](const std::string& bytes) {
            CString text;
            dlg.m_box.GetWindowText(text);
            text += CString(bytes.data(), static_cast<int>(bytes.size()));
            dlg.m_box.SetWindowText(text);
            dlg.m_box.LineScroll(dlg.m_box.GetLineCount(), 0);
        };
        WinHWND box = Handle(dlg, kBox);
        append("first\r\n");
        platform::testing::FlushScreen();
        ::SendMessageW(box, EM_SETSEL, 1, 3);  // the operator's selection
        std::string log = "first\r\n";
        for (int i = 0; i < 200; ++i) {
            const std::string line = "\xB1\xEA" + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
            append(line);
            log += line;
            if (i % 50 == 0) Pump(20);
        }
        Pump(40);  // a frame or two
        EXPECT_EQ(log, TextOf(dlg, kBox));
        EXPECT_EQ(platform::gbk::Decode(log), WholeText(box));
        WinDWORD from = 0;
        WinDWORD to = 0;
        ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(1u, from);  // appended to, not replaced
        EXPECT_EQ(3u, to);
        // Scrolled as far as the box goes.
        const int first = dlg.m_box.GetFirstVisibleLine();
        EXPECT_GT(first, 150);
        ::SendMessageW(box, EM_LINESCROLL, 0, ::SendMessageW(box, EM_GETLINECOUNT, 0, 0));
        EXPECT_EQ(first, dlg.m_box.GetFirstVisibleLine());

        // A lead byte at the end pairs with what comes next; a shorter text replaces all.
        append("\xB1");
        Pump(40);
        append("\xEA");
        log += "\xB1\xEA";
        Pump(40);
        EXPECT_EQ(platform::gbk::Decode(log), WholeText(box));
        dlg.m_box.SetWindowText("cleared");
        Pump(40);
        EXPECT_EQ(L"cleared", WholeText(box));
    });
}

// The function returns void because ASSERT_TRUE leaves it with a plain return.
void PutOnClipboard(WinHWND owner, const std::wstring& text) {
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // The clipboard takes movable memory only. After SetClipboardData the block belongs to the
    // system, so it is not freed here.
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(::GlobalLock(memory), text.c_str(), bytes);
    ::GlobalUnlock(memory);
    ::SetClipboardData(CF_UNICODETEXT, memory);
    ::CloseClipboard();
}

TEST(WindowText, EveryEditBoxTakesAPasteOfSixHundredThousandCharacters) {
    ProbeDialog dlg;
    const size_t length = 600000;
    harness::RunModal(dlg, [&] {
        for (int id : {kTextField, kCombo, kBox}) {
            SCOPED_TRACE(id);
            // 标 now and then; lines of 80 characters where the box has lines.
            std::wstring pasted(length, L'x');
            size_t chinese = 0;
            for (size_t at = 0; at < length; at += 100, ++chinese) pasted[at] = L'\u6807';
            if (id == kBox)
                for (size_t at = 78; at + 1 < length; at += 80) pasted.replace(at, 2, L"\r\n");
            WinHWND control = Handle(dlg, id);
            if (id == kCombo) control = ::GetWindow(control, GW_CHILD);  // its edit box
            PutOnClipboard(control, pasted);
            ::SetFocus(control);
            ::SendMessageW(control, EM_SETSEL, 0, -1);
            ::SendMessageW(control, WM_PASTE, 0, 0);  // what Ctrl+V does
            EXPECT_EQ(length, static_cast<size_t>(::GetWindowTextLengthW(control)));
            EXPECT_EQ(length + chinese, TextOf(dlg, id).size());
        }
    });
}

TEST(WindowFonts, TheDialogsFontHasTheChineseCharactersWhereSongIsNotInstalled) {
    // A prefix that replaces 宋体 by another face would not show the choice.
    wchar_t replacement[64] = {};
    WinDWORD size = sizeof replacement;
    ASSERT_NE(ERROR_SUCCESS, ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Fonts\\Replacements",
                                            L"\u5b8b\u4f53", RRF_RT_REG_SZ, nullptr, replacement,
                                            &size));
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        const WinHWND dialog = platform::System(&dlg)->handle;
        for (WinHWND window : {dialog, Handle(dlg, kCheck), Handle(dlg, kLabel)}) {
            const auto font = reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0));
            ASSERT_NE(nullptr, font);
            const WinHDC screen = ::GetDC(nullptr);
            const HGDIOBJ before = ::SelectObject(screen, font);
            FONTSIGNATURE signature{};
            ::GetTextCharsetInfo(screen, &signature, 0);
            wchar_t face[LF_FACESIZE] = {};
            ::GetTextFaceW(screen, LF_FACESIZE, face);
            ::SelectObject(screen, before);
            ::ReleaseDC(nullptr, screen);
            EXPECT_NE(0u, signature.fsCsb[0] & FS_CHINESESIMP) << platform::gbk::Encode(face);
        }
    });
}

}  // namespace
