// The window services of the Windows build, on the system's own controls (under Wine).
#include "Harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Testing.h"
#include "support/ProbeDialog.h"
#include "win32/Gbk.h"

namespace {

using winharness::Handle;
using winharness::Pump;
using winharness::Wide;

using namespace window_test;

enum : int {
    kAbout = 0x0010,
    kIconResource = 128,  // the terminal's, from its resource tables
};

// The probe with the handlers this suite's tests record.
class ProbeDialog : public ProbeDialogBase {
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
    void OnSysCommand(UINT nID, LPARAM lParam) {
        Record(WM_SYSCOMMAND, 0, 0, nID);
        if ((nID & 0xFFF0u) != kAbout) CDialog::OnSysCommand(nID, lParam);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, ProbeDialogBase)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
END_MESSAGE_MAP()

std::string TextOf(CWnd& dlg, int id) {
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text.Bytes();
}

std::wstring SystemText(WinHWND window) {
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

TEST(WindowExchange, FieldsShownThenReadBackStoppingAtTheFirstFieldThatIsNoNumber) {
    ProbeDialog dlg;
    dlg.m_short = -32768;
    winharness::MessageBoxSeen prompt;
    BOOL result = TRUE;
    winharness::RunModal(dlg, [&] {
        EXPECT_EQ(L"-32768", SystemText(Handle(dlg, kShortField)));
        EXPECT_EQ(L"8", SystemText(Handle(dlg, kIntField)));
        EXPECT_EQ(L"text", SystemText(Handle(dlg, kTextField)));
        winharness::Click(dlg, kCheck);
        winharness::Type(dlg, kShortField, L" 123\t");
        winharness::Type(dlg, kIntField, L"12x");
        winharness::Type(dlg, kTextField, L"new");
        winharness::AnswerNextMessageBox(&prompt);
        result = dlg.UpdateData(TRUE);
        EXPECT_EQ(kIntField, winharness::FocusedId(dlg));
        WinDWORD from = 1, to = 0;
        ::SendMessageW(Handle(dlg, kIntField), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                       reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(0u, from);
        EXPECT_EQ(3u, to);
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(prompt.seen);
    EXPECT_EQ(Wide("请键入一个整数。"), prompt.text);
    EXPECT_EQ(L"window_tests", prompt.caption);
    EXPECT_EQ(1, dlg.m_check);
    EXPECT_EQ(123, dlg.m_short);
    EXPECT_EQ(8, dlg.m_int);
    EXPECT_EQ("text", dlg.m_text.Bytes());
}

TEST(WindowExchange, ShortFieldOutsideItsRangeFails) {
    ProbeDialog dlg;
    winharness::MessageBoxSeen prompt;
    winharness::RunModal(dlg, [&] {
        winharness::Type(dlg, kShortField, L"32768");
        winharness::AnswerNextMessageBox(&prompt);
        EXPECT_FALSE(dlg.UpdateData(TRUE));
    });
    EXPECT_TRUE(prompt.seen);
    EXPECT_EQ(7, dlg.m_short);
}

// Bytes that are no GBK (a lone lead byte, 0x80, 0xFF) come back as they were set.
TEST(WindowText, UnchangedTextReadsBackAsTheExactBytesSet) {
    ProbeDialog dlg;
    const std::string bytes = "a\x81 \x80\xFF\xB1\xEA\r\nz\n";
    winharness::RunModal(dlg, [&] {
        dlg.m_box.SetWindowText(bytes.c_str());
        EXPECT_EQ(bytes, TextOf(dlg, kBox));
        dlg.m_text = CString(bytes.data(), static_cast<int>(bytes.size()));
        dlg.UpdateData(FALSE);
        EXPECT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(bytes, dlg.m_text.Bytes());
        // The operator's edit: the text is what the window now holds.
        winharness::Type(dlg, kTextField, Wide("标签"));
        EXPECT_EQ("\xB1\xEA\xC7\xA9", TextOf(dlg, kTextField));
    });
}

TEST(WindowNotifications, OnlyTheOperatorsAndTheProgramsOwnSetTextOutsideAnExchangeAreAnnounced) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        dlg.events.clear();
        dlg.m_text = "changed";
        dlg.UpdateData(FALSE);
        Pump(20);
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));
        // As on Windows, the program's own SetWindowText is announced, except for a
        // multi-line box's.
        dlg.GetDlgItem(kTextField)->SetWindowText("changed");
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));  // no change
        dlg.GetDlgItem(kTextField)->SetWindowText("set");
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));
        dlg.m_box.SetWindowText("box");
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, EN_CHANGE, kBox));
        winharness::Type(dlg, kTextField, L"x", false);
        EXPECT_EQ(2, dlg.Count(WM_COMMAND, EN_CHANGE, kTextField));
        EXPECT_EQ("setx", TextOf(dlg, kTextField));
        winharness::Type(dlg, kBox, L"y", false);
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, EN_CHANGE, kBox));
        EXPECT_EQ("boxy", TextOf(dlg, kBox));
    });
}

TEST(WindowNotifications, SelectionChangesComeFromTheOperatorOnly) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        for (const char* row : {"zz", "aa", "\xB1\xEA"}) {
            dlg.m_list.AddString(row);
            dlg.m_combo.AddString(row);
        }
        dlg.events.clear();
        EXPECT_EQ(1, dlg.m_list.SetCurSel(1));
        EXPECT_EQ(1, dlg.m_combo.SetCurSel(1));
        Pump(20);
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, LBN_SELCHANGE, kList));
        EXPECT_EQ(0, dlg.Count(WM_COMMAND, CBN_SELCHANGE, kCombo));
        EXPECT_EQ("aa", TextOf(dlg, kCombo));
        CString row;
        dlg.m_list.GetText(0, row);
        EXPECT_EQ("zz", row.Bytes());  // not sorted

        winharness::Key(Handle(dlg, kList), VK_DOWN);
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, LBN_SELCHANGE, kList));
        EXPECT_EQ(2, dlg.m_list.GetCurSel());
        winharness::Key(::GetWindow(Handle(dlg, kCombo), GW_CHILD), VK_DOWN);
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, CBN_SELCHANGE, kCombo));
        EXPECT_EQ(2, dlg.m_combo.GetCurSel());
        EXPECT_EQ("\xB1\xEA", TextOf(dlg, kCombo));
    });
}

TEST(WindowControls, AddressControlHoldsTheNumberWithTheFirstFieldOnTop) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        dlg.events.clear();
        dlg.m_ip.SetAddress(0x7F000001u);
        DWORD address = 0;
        EXPECT_EQ(4, dlg.m_ip.GetAddress(address));
        EXPECT_EQ(0x7F000001u, address);
        EXPECT_EQ("127.0.0.1", TextOf(dlg, kIp));
        dlg.m_ip.ClearAddress();
        EXPECT_TRUE(dlg.m_ip.IsBlank());
        Pump(20);
        EXPECT_EQ(0, dlg.Count(WM_NOTIFY, IPN_FIELDCHANGED, kIp));
    });
}

TEST(WindowControls, PushButtonsAndRadioButtonsOfOneGroup) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        auto* a = static_cast<CButton*>(dlg.GetDlgItem(kRadioA));
        auto* b = static_cast<CButton*>(dlg.GetDlgItem(kRadioB));
        EXPECT_EQ(0, a->GetCheck());
        EXPECT_EQ(0, b->GetCheck());
        winharness::Click(dlg, kRadioA);
        winharness::Click(dlg, kRadioB);
        EXPECT_EQ(0, a->GetCheck());
        EXPECT_EQ(1, b->GetCheck());
        winharness::Click(dlg, kPush);
        EXPECT_EQ(1, dlg.Count(WM_COMMAND, BN_CLICKED, kPush));
    });
}

TEST(WindowTimer, TicksUntilKilledAndAZeroPeriodRunsAtTenMilliseconds) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        EXPECT_EQ(555u, dlg.SetTimer(555, 0, nullptr));
        EXPECT_TRUE(winharness::WaitFor([&] { return dlg.Count(WM_TIMER) >= 3; }, 2000));
        EXPECT_TRUE(dlg.KillTimer(555));
        Pump(50);
        const int ticks = dlg.Count(WM_TIMER);
        Pump(100);
        EXPECT_EQ(ticks, dlg.Count(WM_TIMER));
        for (const Event& event : dlg.events) {
            if (event.message == WM_TIMER) {
                EXPECT_EQ(555u, event.wParam);
            }
        }
        platform::testing::FailNextSetTimer();
        EXPECT_EQ(0u, dlg.SetTimer(555, 100, nullptr));
        EXPECT_FALSE(dlg.KillTimer(555));
    });
}

TEST(WindowSystemMenu, AppendedItemIsTheLastAndItsChoiceArrivesAsSystemCommand) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(nullptr, menu);
        const int standard = menu->GetMenuItemCount();
        EXPECT_GT(standard, 0);
        EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
        EXPECT_TRUE(menu->AppendMenu(MF_STRING, kAbout, "\xB9\xD8\xD3\xDA(&A)..."));  // 关于
        EXPECT_EQ(standard + 2, menu->GetMenuItemCount());
        EXPECT_EQ(0u, menu->GetMenuItemID(standard));
        EXPECT_EQ(static_cast<UINT>(kAbout), menu->GetMenuItemID(standard + 1));
        CString text;
        menu->GetMenuString(kAbout, text, MF_BYCOMMAND);
        EXPECT_EQ("\xB9\xD8\xD3\xDA(&A)...", text.Bytes());
        // The low four bits of a system command are the system's.
        ::SendMessageW(dlg.m_hWnd->handle, WM_SYSCOMMAND, kAbout | 0x3, 0);
        ASSERT_EQ(1, dlg.Count(WM_SYSCOMMAND));
        EXPECT_EQ(static_cast<WPARAM>(kAbout | 0x3), dlg.events.back().wParam);
    });
}

TEST(WindowIcons, BothSizesOfTheIconAndTheIconControlShowsIt) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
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
                  ::SendMessageW(dlg.m_hWnd->handle, WM_GETICON, ICON_SMALL, 0));
        EXPECT_NE(0, ::SendMessageW(Handle(dlg, kIcon), STM_GETICON, 0, 0));
    });
}

TEST(WindowPaint, PaintHandlerDrawsTheIconAndDefaultPaintingValidates) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        WinHWND window = dlg.m_hWnd->handle;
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

TEST(WindowDialog, EscapeAndTheCloseBoxEndWithCancelAndEnterPressesTheDefaultButton) {
    ProbeDialog escaped;
    EXPECT_EQ(IDCANCEL, winharness::RunModal(escaped, [&] {
                  winharness::Key(Handle(escaped, kTextField), VK_ESCAPE);
                  EXPECT_TRUE(escaped.m_hWnd->host->Ending());
              }));
    ProbeDialog closed;
    EXPECT_EQ(IDCANCEL, winharness::RunModal(closed, [&] {
                  ::PostMessageW(closed.m_hWnd->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
                  Pump(100);
                  EXPECT_TRUE(closed.m_hWnd->host->Ending());
              }));
    ProbeDialog accepted;
    EXPECT_EQ(IDOK, winharness::RunModal(accepted, [&] {
                  winharness::Type(accepted, kShortField, L"5");
                  winharness::Key(Handle(accepted, kShortField), VK_RETURN);
                  EXPECT_TRUE(accepted.m_hWnd->host->Ending());
              }));
    EXPECT_EQ(5, accepted.m_short);
}

TEST(WindowDialog, ADialogRunFromAnotherBelongsToItAndOpensCentredOverIt) {
    ProbeDialog outer;
    winharness::RunModal(outer, [&] {
        ProbeDialog inner;  // no owner given
        winharness::RunModal(inner, [&] {
            WinHWND outerWindow = outer.m_hWnd->handle;
            WinHWND innerWindow = inner.m_hWnd->handle;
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
        EXPECT_TRUE(::IsWindowEnabled(outer.m_hWnd->handle));
        EXPECT_EQ(outer.m_hWnd, platform::testing::ActiveModalDialog()->m_hWnd);
    });
}

// No line-end conversion, no terminator: the bytes as given. A file name is GBK.
TEST(WindowFiles, SavedFileHoldsExactlyTheBytesWritten) {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::string path = platform::gbk::Encode(std::wstring(folder) + Wide("日志.txt"));
    const std::string bytes("a\r\nb\nc\x80\xFF\0d", 10);
    {
        CFile file;
        CFileException error;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
        EXPECT_TRUE(file.Write(bytes.data(), static_cast<UINT>(bytes.size())));
    }
    auto read = [&] {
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
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("x", 1);
        file.Close();
    }
    EXPECT_EQ("x", read());
    ::DeleteFileW(platform::gbk::Decode(path).c_str());

    CFile missing;
    CFileException error;
    const std::string nowhere = platform::gbk::Encode(std::wstring(folder)) + "no\\such\\x.txt";
    EXPECT_FALSE(missing.Open(nowhere.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(static_cast<LONG>(ERROR_PATH_NOT_FOUND), error.m_lOsError);
    char reason[512];
    EXPECT_TRUE(error.GetErrorMessage(reason, sizeof reason));
    EXPECT_EQ(0, std::string(reason).find(platform::gbk::Encode(Wide("无法打开文件 ") +
                                                                platform::gbk::Decode(nowhere))));
}

// The terminal's save dialog: "*.txt" proposes temp.txt and adds .txt to a bare name.
TEST(WindowFiles, SaveDialogAddsTheDefaultExtension) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        wchar_t folder[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, folder);
        bool answered = false;
        winharness::AnswerNextFileDialog(std::wstring(folder) + L"saved", &answered);
        CFileDialog save(FALSE, "*.txt", "temp.txt", OFN_OVERWRITEPROMPT, "*.txt");
        ASSERT_EQ(IDOK, save.DoModal());
        EXPECT_TRUE(answered);
        EXPECT_EQ("saved.txt", save.GetFileName().Bytes());
        EXPECT_EQ(platform::gbk::Encode(std::wstring(folder) + L"saved.txt"),
                  save.GetPathName().Bytes());
    });
}

}  // namespace

namespace {

// The mouse's button down and up at (x, y) of the window, with the keys given.
void ClickAt(WinHWND window, int x, int y, WPARAM keys) {
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    ::PostMessageW(window, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
    Pump(30);
}

// A key pressed while Ctrl is held.
void ControlKey(WinHWND window, UINT virtualKey) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::PostMessageW(window, WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(window, WM_CHAR, virtualKey == VK_SPACE ? L' ' : 0, 1);
    ::PostMessageW(window, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    Pump(30);
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
}

}  // namespace

TEST(WindowControls, NoActionOfTheOperatorLeavesTheListWithoutASelection) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        for (const char* row : {"a", "b"}) dlg.m_list.AddString(row);
        WinHWND list = Handle(dlg, kList);
        ::SetFocus(list);
        WinRECT row{};
        ::SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
        WinRECT inside{};
        ::GetClientRect(list, &inside);
        ClickAt(list, row.left + 2, row.top + 2, 0);
        ASSERT_EQ(1, dlg.m_list.GetCurSel());
        ClickAt(list, row.left + 2, row.top + 2, MK_CONTROL);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "Ctrl+click";
        ControlKey(list, VK_SPACE);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "Ctrl+Space";
        ClickAt(list, row.left + 2, inside.bottom - 2, 0);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "below the rows";
        ClickAt(list, row.left + 2, inside.bottom - 2, MK_CONTROL);
        EXPECT_EQ(1, dlg.m_list.GetCurSel()) << "Ctrl+click below the rows";
        // The program clears it.
        EXPECT_EQ(-1, dlg.m_list.SetCurSel(-1));
        EXPECT_EQ(-1, dlg.m_list.GetCurSel());
    });
}

// What is no file on a disk is refused before anything is written, with the reason.
TEST(WindowFiles, ADeviceOrAFolderIsRefusedAsNoRegularFile) {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    std::wstring bare(folder);
    bare.pop_back();  // the folder without its trailing backslash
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
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(folder));  // still a folder
}

namespace {

ProbeDialog* g_reading = nullptr;
int g_prompts = 0;

void ReadBackOnTick(HWND, UINT, UINT_PTR, DWORD) { g_reading->UpdateData(TRUE); }

BOOL CALLBACK CountPrompt(WinHWND window, LPARAM) {
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, 32);
    if (wcscmp(className, L"#32770") != 0 || !::IsWindowVisible(window)) return TRUE;
    for (platform::DialogHost* host : platform::RunningDialogs())
        if (host->Handle() == window) return TRUE;
    ++g_prompts;
    ::EndDialog(window, IDOK);
    return TRUE;
}

// Every prompt is counted and closed as soon as it shows.
void CALLBACK AnswerPrompts(WinHWND, UINT, UINT_PTR, WinDWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), CountPrompt, 0);
}

}  // namespace

TEST(WindowExchange, TicksPromptOnceForTheSameTextOfAField) {
    ProbeDialog dlg;
    g_prompts = 0;
    winharness::RunModal(dlg, [&] {
        const UINT_PTR answerer = ::SetTimer(nullptr, 0, 5, AnswerPrompts);
        g_reading = &dlg;
        ASSERT_EQ(7u, dlg.SetTimer(7, 10, ReadBackOnTick));
        // Text the program sets is read back by the ticks only.
        dlg.GetDlgItem(kShortField)->SetWindowText("abc");
        Pump(300);
        EXPECT_EQ(1, g_prompts);
        winharness::Click(dlg, kCheck);
        Pump(100);
        EXPECT_EQ(1, dlg.m_check);  // the fields before the faulty one are still taken
        EXPECT_EQ(1, g_prompts);
        // Once the operator has changed the field, its new text is prompted for once.
        winharness::Type(dlg, kShortField, L"d", false);
        Pump(300);
        EXPECT_EQ(2, g_prompts);
        // The operator's own read-back always prompts.
        dlg.KillTimer(7);
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        Pump(50);
        EXPECT_EQ(3, g_prompts);
        ::KillTimer(nullptr, answerer);
        g_reading = nullptr;
    });
}

// A lone LF, a byte that is no GBK and a double byte paired across what was received stay
// as they are; the typed character is added, and what is received next goes after it.
TEST(WindowText, AnOperatorsEditChangesOnlyTheCharactersEdited) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
        dlg.m_box.SetWindowText("A\nB\xFF\xFE" "C");
        winharness::Type(dlg, kBox, L"x", false);
        CString log;
        dlg.m_box.GetWindowText(log);
        log += "D";
        dlg.m_box.SetWindowText(log);
        EXPECT_EQ("A\nB\xFF\xFE" "CxD", TextOf(dlg, kBox));
        EXPECT_EQ(platform::gbk::Decode("A\nB\xFF\xFE" "CxD"), SystemText(Handle(dlg, kBox)));

        // What GBK cannot hold is a '?', in the bytes and on the screen.
        winharness::Type(dlg, kTextField, L"\u0E01", false);
        EXPECT_EQ("text?", TextOf(dlg, kTextField));
        EXPECT_EQ(L"text?", SystemText(Handle(dlg, kTextField)));
    });
}

// The receive path's way: read the box back, append, write it again, scroll to its end.
std::wstring WholeText(WinHWND window) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(),
                                                     static_cast<int>(text.size()))));
    return text;
}

// Before the box shows a new text, its lines are the text's CR LF pairs plus one, also where
// the text only grew and a pair joins the old end to what was added.
TEST(WindowScreen, ALineCountBeforeTheScreenCountsTheLineBreaksOfTheText) {
    ProbeDialog dlg;
    winharness::RunModal(dlg, [&] {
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
    winharness::RunModal(dlg, [&] {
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

void PutOnClipboard(WinHWND owner, const std::wstring& text) {
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(::GlobalLock(memory), text.c_str(), bytes);
    ::GlobalUnlock(memory);
    ::SetClipboardData(CF_UNICODETEXT, memory);
    ::CloseClipboard();
}

TEST(WindowText, EveryEditBoxTakesAPasteOfSixHundredThousandCharacters) {
    ProbeDialog dlg;
    const size_t length = 600000;
    winharness::RunModal(dlg, [&] {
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
    winharness::RunModal(dlg, [&] {
        const WinHWND dialog = dlg.m_hWnd->handle;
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
