// A dialog's window and its controls, made by the system from an in-memory template.
#include "win32/Win32.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>

#include "win32/Button.h"
#include "win32/ComboBox.h"
#include "win32/Edit.h"
#include "win32/Gbk.h"
#include "win32/IpAddress.h"
#include "win32/ListBox.h"
#include "win32/Static.h"

namespace platform {
namespace {

// Predefined window classes of dialog templates.
const WORD kButtonClass = 0x0080;
const WORD kEditClass = 0x0081;
const WORD kStaticClass = 0x0082;
const WORD kListBoxClass = 0x0083;
const WORD kComboBoxClass = 0x0085;

// The system's in-memory dialog template (DLGTEMPLATE and its items), in WORDs.
class TemplateImage {
public:
    void Word(WORD value) { m_words.push_back(value); }
    void Dword(DWORD value) {
        // The low word goes first, as a DWORD lies in memory: 0x80C80000 becomes 0x0000, 0x80C8.
        Word(static_cast<WORD>(value & 0xFFFFu));
        Word(static_cast<WORD>(value >> 16));
    }
    // An empty text is a single 0 word, which the template format reads as no text.
    void Text(const std::wstring& text) {
        for (wchar_t ch : text) Word(static_cast<WORD>(ch));
        Word(0);
    }
    // Items start on a DWORD boundary.
    void Align() {
        // Counted from the start of the template: after 13 words a 0 is added, after 14 none. An
        // item off its boundary would be misread, and those after it too.
        if (m_words.size() % 2) Word(0);
    }
    // Valid only while the image lives and nothing more is appended.
    const void* Data() const { return m_words.data(); }

private:
    std::vector<WORD> m_words;
};

struct ItemClass {
    WORD atom;            // a predefined class, or 0 for a class named by name
    const wchar_t* name;  // the class's name when atom is 0
    DWORD style;          // styles of the kind
};

// These are the styles that make the kind; BuildTemplate adds the entry's own to them.
ItemClass ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::DefPushButton:
            return {kButtonClass, nullptr, BS_DEFPUSHBUTTON};
        case ControlKind::PushButton:
            return {kButtonClass, nullptr, BS_PUSHBUTTON};
        case ControlKind::AutoCheckBox:
            return {kButtonClass, nullptr, BS_AUTOCHECKBOX};
        case ControlKind::AutoRadioButton:
            return {kButtonClass, nullptr, BS_AUTORADIOBUTTON};
        case ControlKind::GroupBox:
            return {kButtonClass, nullptr, BS_GROUPBOX};
        case ControlKind::Edit:
            return {kEditClass, nullptr, ES_LEFT};
        case ControlKind::Label:
            return {kStaticClass, nullptr, SS_LEFT};
        case ControlKind::Icon:
            return {kStaticClass, nullptr, SS_ICON};
        case ControlKind::ListBox:
            return {kListBoxClass, nullptr, 0};
        case ControlKind::ComboBox:
            return {kComboBoxClass, nullptr, 0};
        case ControlKind::IpAddress:
            // This class has no predefined atom, so it goes into the template by name.
            return {0, WC_IPADDRESSW, 0};
    }
    // A kind without a case becomes a plain static control.
    return {kStaticClass, nullptr, 0};
}

// What look gives for the font made from wanted, selected into the screen's device.
template <typename Look>
auto WithFont(const LOGFONTW& wanted, Look look) {
    const HFONT font = ::CreateFontIndirectW(&wanted);
    const WinHDC screen = ::GetDC(nullptr);
    const HGDIOBJ before = ::SelectObject(screen, font);
    const auto result = look(screen);
    ::SelectObject(screen, before);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(font);
    return result;
}

// True if the face, made as the dialog manager makes a template's font (the default
// character set), has the Chinese characters of the GB2312 set.
bool HasChineseCharacters(const std::wstring& face) {
    LOGFONTW wanted{};
    wanted.lfHeight = -12;
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(wanted.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return WithFont(wanted, [](WinHDC screen) {
        FONTSIGNATURE signature{};
        ::GetTextCharsetInfo(screen, &signature, 0);
        return (signature.fsCsb[0] & FS_CHINESESIMP) != 0;
    });
}

// The face the font mapper gives the GB2312 character set when no face is named.
std::wstring MappedChineseFace() {
    LOGFONTW wanted{};
    wanted.lfHeight = -12;
    wanted.lfCharSet = GB2312_CHARSET;
    return WithFont(wanted, [](WinHDC screen) {
        wchar_t face[LF_FACESIZE] = {};
        return ::GetTextFaceW(screen, LF_FACESIZE, face) > 0 ? std::wstring(face) : std::wstring();
    });
}

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, WinDWORD, LPARAM faces) {
    if (font->lfFaceName[0] != L'@')  // a face for vertical writing
        reinterpret_cast<std::vector<std::wstring>*>(faces)->push_back(font->lfFaceName);
    // Anything but 0 lets the enumeration go on.
    return 1;
}

// The installed faces with the GB2312 character set of that name (all of them for an
// empty name), in the system's order.
std::vector<std::wstring> ChineseFaces(const wchar_t* name) {
    LOGFONTW wanted{};
    wanted.lfCharSet = GB2312_CHARSET;
    std::wcsncpy(wanted.lfFaceName, name, LF_FACESIZE - 1);
    std::vector<std::wstring> faces;
    const WinHDC screen = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(screen, &wanted, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
    ::ReleaseDC(nullptr, screen);
    return faces;
}

// The Chinese faces of Windows where one is installed, else the face the font mapper gives
// the GB2312 character set, else the first installed face with that set; empty if none
// has it. Faces are asked for by name: listing them all takes tens of milliseconds under
// Wine.
std::wstring ChineseFace() {
    const wchar_t* const preferred[] = {L"NSimSun", L"\u65B0\u5B8B\u4F53", L"Microsoft YaHei",
                                        L"\u5FAE\u8F6F\u96C5\u9ED1"};
    for (const wchar_t* name : preferred)
        if (!ChineseFaces(name).empty()) return name;
    const std::wstring mapped = MappedChineseFace();
    if (!mapped.empty() && HasChineseCharacters(mapped)) return mapped;
    const std::vector<std::wstring> installed = ChineseFaces(L"");
    return installed.empty() ? std::wstring() : installed.front();
}

// The template's face where the system has it with its Chinese characters; else another
// face that has them, so that no caption is a row of empty boxes.
std::wstring DialogFace(const char* templateFace) {
    static std::map<std::string, std::wstring> chosen;
    const std::string key = templateFace != nullptr ? templateFace : "";
    const auto known = chosen.find(key);
    if (known != chosen.end()) return known->second;
    std::wstring face = gbk::Decode(key);
    if (!HasChineseCharacters(face)) {
        const std::wstring chinese = ChineseFace();
        if (!chinese.empty()) face = chinese;
    }
    chosen[key] = face;
    return face;
}

// The dialog manager reads the fields by position, so their order and widths must stay exactly as
// they are. The extended style follows the style, then come the count, the position and size, the
// three texts or their empty marks, the font and the items.
TemplateImage BuildTemplate(const DialogTemplate& t) {
    TemplateImage image;
    image.Dword(t.style);
    image.Dword(t.exStyle);
    image.Word(static_cast<WORD>(t.controlCount));
    image.Word(static_cast<WORD>(t.x));
    image.Word(static_cast<WORD>(t.y));
    image.Word(static_cast<WORD>(t.cx));
    image.Word(static_cast<WORD>(t.cy));
    image.Word(0);  // no menu
    image.Word(0);  // the dialog class
    image.Text(gbk::Decode(t.caption));
    // The reader expects the size and face only with this style; writing them without it, or
    // leaving them out with it, would shift all that follows.
    if (t.style & DS_SETFONT) {
        image.Word(static_cast<WORD>(t.pointSize > 0 ? t.pointSize : 9));
        image.Text(DialogFace(t.fontFace));
    }
    for (int i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& entry = t.controls[i];
        const ItemClass itemClass = ClassOf(entry.kind);
        // The texts before it may leave an odd number of words, so each item aligns anew.
        image.Align();
        // Styles are only added, so no entry can make its control start hidden.
        image.Dword(WS_CHILD | WS_VISIBLE | itemClass.style | entry.style);
        image.Dword(0);
        image.Word(static_cast<WORD>(entry.x));
        image.Word(static_cast<WORD>(entry.y));
        image.Word(static_cast<WORD>(entry.cx));
        image.Word(static_cast<WORD>(entry.cy));
        // The id is cut to 16 bits: -1 goes in as 65535. Attach has to compare ids in the same
        // width.
        image.Word(static_cast<WORD>(entry.id));
        if (itemClass.atom) {
            // This word says that an atom follows in place of a class name.
            image.Word(0xFFFF);
            image.Word(itemClass.atom);
        } else {
            image.Text(itemClass.name);
        }
        // An icon gets its picture at start-up, from the resource tables.
        image.Text(entry.kind == ControlKind::Icon ? std::wstring() : gbk::Decode(entry.text));
        image.Word(0);  // no creation data
    }
    return image;
}

INT_PTR CALLBACK DialogProc(WinHWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* host = reinterpret_cast<SystemDialog*>(lParam);
        ::SetWindowLongPtrW(handle, DWLP_USER, lParam);
        return host->InitDialog(handle);
    }
    auto* host = reinterpret_cast<SystemDialog*>(::GetWindowLongPtrW(handle, DWLP_USER));
    return host ? host->HandleMessage(message, wParam, lParam) : FALSE;
}

// The control of one template entry over the system's window the dialog made for it.
std::unique_ptr<SystemWindow> CreateControl(SystemDialog* host, WinHWND handle,
                                            const ControlTemplate& entry) {
    switch (entry.kind) {
        case ControlKind::DefPushButton:
        case ControlKind::PushButton:
        case ControlKind::AutoCheckBox:
        case ControlKind::AutoRadioButton:
            return std::make_unique<ButtonControl>(host, handle, &entry, entry.text);
        case ControlKind::Edit:
            return std::make_unique<EditControl>(host, handle, &entry, entry.text);
        case ControlKind::ListBox:
            return std::make_unique<ListBoxControl>(host, handle, &entry, entry.text);
        case ControlKind::ComboBox:
            return std::make_unique<ComboBoxControl>(host, handle, &entry, entry.text);
        case ControlKind::IpAddress:
            return std::make_unique<IpAddressControl>(host, handle, &entry, entry.text);
        case ControlKind::Label:
        case ControlKind::GroupBox:
        case ControlKind::Icon:
            break;
    }
    return std::make_unique<StaticControl>(host, handle, &entry, entry.text);
}

}  // namespace

// ---------------------------------------------------------------- the dialog's window

SystemDialog::SystemDialog(CDialog* dialog, const DialogTemplate& dialogTemplate)
    : DialogHost(dialog), m_template(dialogTemplate) {
    m_menu.m_impl = &m_menuData;
}

SystemDialog::~SystemDialog() { Release(); }

INT_PTR SystemDialog::InitDialog(WinHWND handle) {
    Attach(handle);
    if (m_template.x == 0 && m_template.y == 0) Centre();
    return m_dialog->OnInitDialog();
}

void SystemDialog::Attach(WinHWND handle) {
    m_self = std::make_unique<SystemWindow>(this, handle, nullptr, m_template.caption);
    m_self->bound = m_dialog;
    m_dialog->m_hWnd = m_self.get();

    // The system makes the controls in template order, each below the ones before.
    std::vector<WinHWND> children;
    for (WinHWND child = ::GetWindow(handle, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    const bool inOrder = static_cast<int>(children.size()) == m_template.controlCount;
    for (int i = 0; i < m_template.controlCount; ++i) {
        const ControlTemplate& entry = m_template.controls[i];
        WinHWND child = inOrder ? children[static_cast<size_t>(i)] : nullptr;
        if (!child || ::GetDlgCtrlID(child) != static_cast<WORD>(entry.id))
            child = ::GetDlgItem(handle, entry.id);
        std::unique_ptr<SystemWindow> control = CreateControl(this, child, entry);
        control->Start(handle);
        m_controls.push_back(std::move(control));
    }
    IndexControlsById();
    if (m_template.style & WS_SYSMENU) m_menuData.menu = ::GetSystemMenu(handle, FALSE);
}

// Over the owner while it is shown, else in the middle of the screen's work area.
void SystemDialog::Centre() {
    WinHWND handle = Handle();
    WinRECT area{};
    WinHWND owner = ::GetWindow(handle, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    WinRECT own{};
    ::GetWindowRect(handle, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(handle, nullptr, std::max(x, 0), std::max(y, 0), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SystemWindow* SystemDialog::ControlOf(WinHWND handle) const {
    if (!handle) return nullptr;
    for (const auto& control : m_controls)
        if (System(control.get())->handle == handle) return System(control.get());
    for (const auto& control : m_controls) {
        const WinHWND own = System(control.get())->handle;
        if (own && ::IsChild(own, handle)) return System(control.get());
    }
    return nullptr;
}

// ---------------------------------------------------------------- events to the program

INT_PTR SystemDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_closing || !m_self) return FALSE;
    switch (message) {
        case WM_COMMAND:
            return OnCommand(wParam, lParam);
        case WM_NOTIFY:
            return OnNotify(lParam);
        case WM_TIMER:
            return Tick(wParam);  // FALSE: not a timer of the program's
        case WM_SYSCOMMAND:
            return Dispatch(WM_SYSCOMMAND, 0, 0, wParam, lParam);
        case WM_PAINT:
            return Dispatch(WM_PAINT, 0, 0, 0, 0);
        case WM_QUERYDRAGICON: {
            LRESULT icon = 0;
            if (!Dispatch(WM_QUERYDRAGICON, 0, 0, 0, 0, &icon) || !icon) return FALSE;
            return reinterpret_cast<INT_PTR>(reinterpret_cast<PlatformIcon*>(icon)->big);
        }
        case WM_CLOSE:
            if (!IsMainWindow()) return Dispatch(WM_CLOSE, 0, 0, 0, 0);
            // Asked from outside (taskkill, the task bar) while a modal window is over it.
            if (!::IsWindowEnabled(Handle())) return EndAllModalRuns();
            CloseMenusAndPopups();
            return Dispatch(WM_CLOSE, 0, 0, 0, 0);
        case WM_ENDSESSION:
            return wParam && IsMainWindow() ? EndSession() : FALSE;
        case WM_DESTROY:
            Dispatch(WM_DESTROY, 0, 0, 0, 0);
            return FALSE;
        case WM_NCDESTROY:
            Release();
            return FALSE;
        default:
            return FALSE;
    }
}

// Notifications of the window layer's own changes reach nobody; while an exchange runs,
// neither do the changes of the operator's edits (they are only taken note of).
INT_PTR SystemDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    auto* from = reinterpret_cast<WinHWND>(lParam);
    SystemWindow* control = from ? ControlOf(from) : System(Control(static_cast<int>(id)));
    if (from && control) {
        if (control->Quiet() || !control->TakeCommand(code, from, m_ending)) return TRUE;
        // The control's own id, as the table names it (a WORD on the wire).
        return Dispatch(WM_COMMAND, code, static_cast<UINT>(control->id), wParam,
                        reinterpret_cast<LPARAM>(control));
    }
    return Dispatch(WM_COMMAND, code, id, wParam, reinterpret_cast<LPARAM>(control));
}

INT_PTR SystemDialog::OnNotify(LPARAM lParam) {
    const auto* system = reinterpret_cast<const WinNMHDR*>(lParam);
    SystemWindow* from = system ? ControlOf(system->hwndFrom) : nullptr;
    if (!from) return FALSE;
    if (from->ProgramChanging()) return TRUE;
    if (auto* address = ControlCast<IpAddressControl>(from)) address->TakeFieldChange();
    NMHDR header{from, static_cast<UINT_PTR>(static_cast<UINT>(from->id)), system->code};
    LRESULT result = 0;
    if (!Dispatch(WM_NOTIFY, system->code, static_cast<UINT>(from->id), header.idFrom,
                  reinterpret_cast<LPARAM>(&header), &result))
        return FALSE;
    ::SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, result);
    return TRUE;
}

// ---------------------------------------------------------------- the modal run

INT_PTR SystemDialog::Run(WinHWND owner) {
    const TemplateImage image = BuildTemplate(m_template);
    const INT_PTR result = ::DialogBoxIndirectParamW(
        Module(), static_cast<LPCDLGTEMPLATEW>(image.Data()), owner, &DialogProc,
        reinterpret_cast<LPARAM>(this));
    Release();
    return m_ending ? m_result : result;  // -1 if the window could not be made
}

void SystemDialog::End(int result) {
    m_result = result;
    m_ending = true;
    if (Handle()) ::EndDialog(Handle(), result);
}

bool SystemDialog::IsMainWindow() const {
    const CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd == m_dialog;
}

// An open menu or a combo box's dropped list closes.
void SystemDialog::CloseMenusAndPopups() {
    ::EndMenu();
    if (WinHWND capture = ::GetCapture()) ::SendMessageW(capture, WM_CANCELMODE, 0, 0);
}

// A close asked while modal windows are over the main window, or the session's end: every
// modal run returns, the innermost first (a modal loop that takes the quit message ends and
// posts it again for the loop around it; the system's dialogs and their questions do so
// too), down to the main window's, whose destruction runs the program's shut-down.
INT_PTR SystemDialog::EndAllModalRuns() {
    CloseMenusAndPopups();
    m_result = IDCANCEL;
    m_ending = true;
    ::PostQuitMessage(0);
    return TRUE;
}

// The system may end the process as soon as this returns: the shut-down runs now, as the
// window's destruction runs it (and finds nothing left to do when the window goes).
INT_PTR SystemDialog::EndSession() {
    Dispatch(WM_DESTROY, 0, 0, 0, 0);
    return EndAllModalRuns();
}

// ---------------------------------------------------------------- system menu and icons

CMenu* SystemDialog::SystemMenu(bool revert) {
    WinHWND handle = Handle();
    if (!handle || !(m_template.style & WS_SYSMENU)) return nullptr;
    if (revert) {
        ::GetSystemMenu(handle, TRUE);
        m_menuData.menu = nullptr;
        return nullptr;
    }
    m_menuData.menu = ::GetSystemMenu(handle, FALSE);
    return m_menuData.menu ? &m_menu : nullptr;
}

void SystemDialog::ShowIcon(bool big) {
    const HICON icon = Icon(big);
    WinHICON image = icon ? (big ? icon->big : icon->small) : nullptr;
    ::SendMessageW(Handle(), WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                   reinterpret_cast<LPARAM>(image));
}

}  // namespace platform
