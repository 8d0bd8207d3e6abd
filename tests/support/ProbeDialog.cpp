// The probe's template, its icon, and what its event table records.
#include "support/ProbeDialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/Resources.h"

namespace window_test {
namespace {

// ES_AUTOHSCROLL lets the text grow past the width of the box; without it typing stops at the
// edge.
const DWORD kOneLine = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// ES_WANTRETURN makes Enter a new line in the box; without it the key would press the default
// button.
const DWORD kMultiLine =
    ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL | WS_TABSTOP;

// The order of the rows is the tab order. It also forms the radio group: A and B stand together
// with no WS_GROUP between them, and the one on Cancel ends their group.
const ControlTemplate kControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 7, 7, 50, 14, WS_TABSTOP, 0},
    {kPush, ControlKind::PushButton, "&Push", 62, 7, 50, 14, WS_TABSTOP, 0},
    {kCheck, ControlKind::AutoCheckBox, "Check", 117, 9, 50, 10, WS_TABSTOP, 0},
    {kShortField, ControlKind::Edit, nullptr, 7, 26, 50, 14, kOneLine, 0},
    {kIntField, ControlKind::Edit, nullptr, 62, 26, 50, 14, kOneLine, 0},
    {kTextField, ControlKind::Edit, nullptr, 117, 26, 80, 14, kOneLine, 0},
    {kBox, ControlKind::Edit, nullptr, 7, 45, 120, 60, kMultiLine, 0},
    // "标签"
    {kLabel, ControlKind::Label, "\xB1\xEA\xC7\xA9", 132, 45, 60, 8, WS_GROUP, 0},
    {kGroup, ControlKind::GroupBox, "Group", 130, 55, 70, 50, 0, 0},
    {kList, ControlKind::ListBox, nullptr, 135, 65, 60, 36,
     LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0},
    {kCombo, ControlKind::ComboBox, nullptr, 7, 110, 80, 60, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP,
     0},
    {kIp, ControlKind::IpAddress, nullptr, 92, 110, 80, 14, WS_TABSTOP, 0},
    {kIcon, ControlKind::Icon, nullptr, 180, 110, 20, 20, 0, kProbeIcon},
    {kRadioA, ControlKind::AutoRadioButton, "A", 7, 130, 30, 10, 0, 0},
    {kRadioB, ControlKind::AutoRadioButton, "B", 40, 130, 30, 10, 0, 0},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 150, 130, 50, 14, WS_GROUP | WS_TABSTOP, 0},
};

const DialogTemplate kDialogs[] = {
    // "宋体"
    {kProbeDialog, "Probe &Dialog", 0, 0, 210, 150,
     DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, "\xCB\xCE\xCC\xE5", 9,
     kControls, static_cast<int>(sizeof kControls / sizeof kControls[0])},
};

// Lowest byte first, as .ico files store numbers: 40 in 4 bytes is 28 00 00 00 in hex. bytes may
// be at most 4, the width of value.
void PutLittleEndian(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// An .ico file with a 32x32 and a 16x16 image, 32 bits a pixel, all one colour.
const std::vector<unsigned char>& IconFile() {
    // Built on the first call and kept unchanged for the life of the process, since Bundle hands
    // out a pointer into it.
    static const std::vector<unsigned char> file = [] {
        const int sizes[] = {32, 16};
        std::vector<std::vector<unsigned char>> images;
        for (int size : sizes) {
            std::vector<unsigned char> image;
            // The length of the bitmap header itself: three fields of 4 bytes, two of 2 and the
            // six zero fields below make 40.
            PutLittleEndian(image, 40, 4);
            PutLittleEndian(image, static_cast<uint32_t>(size), 4);
            PutLittleEndian(image, static_cast<uint32_t>(size * 2), 4);  // colour and mask
            PutLittleEndian(image, 1, 2);
            PutLittleEndian(image, 32, 2);
            for (int i = 0; i < 6; ++i) PutLittleEndian(image, 0, 4);
            // Stored lowest byte first, a pixel is blue, green, red, alpha; the alpha of FF makes
            // it opaque.
            for (int i = 0; i < size * size; ++i) PutLittleEndian(image, 0xFF2060C0u, 4);
            // The mask has one bit a pixel, with rows padded to 4 bytes. Both sizes give 4 bytes a
            // row, so 128 bytes for 32x32 and 64 for 16x16.
            const int maskRow = (size + 31) / 32 * 4;
            image.insert(image.end(), static_cast<size_t>(maskRow * size), 0);
            images.push_back(image);
        }
        std::vector<unsigned char> out;
        // The file header: a reserved 0, type 1 for an icon, and the number of images, which must
        // match sizes.
        PutLittleEndian(out, 0, 2);
        PutLittleEndian(out, 1, 2);
        PutLittleEndian(out, 2, 2);
        // The first image starts after the 6-byte header and two 16-byte entries, at 38. It is 40
        // + 4096 + 128 = 4264 bytes long, so the second starts at 4302.
        uint32_t offset = 6 + 16 * 2;
        for (size_t i = 0; i < images.size(); ++i) {
            out.push_back(static_cast<unsigned char>(sizes[i]));
            out.push_back(static_cast<unsigned char>(sizes[i]));
            out.push_back(0);
            out.push_back(0);
            PutLittleEndian(out, 1, 2);
            PutLittleEndian(out, 32, 2);
            PutLittleEndian(out, static_cast<uint32_t>(images[i].size()), 4);
            PutLittleEndian(out, offset, 4);
            offset += static_cast<uint32_t>(images[i].size());
        }
        // Same order as the entries, or their offsets would point at the wrong image.
        for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
        return out;
    }();
    return file;
}

// The bundle holds pointers, not copies, so all it refers to is static and outlives the call.
const ResourceBundle* Bundle() {
    static const IconResource icons[] = {{kProbeIcon, IconFile().data(), IconFile().size()}};
    static const ResourceBundle bundle = {kDialogs, 1, nullptr, 0, icons, 1, nullptr};
    return &bundle;
}

// The initializer is run for its effect: the resources are registered during static
// initialization, with no call from a test. It stands below the tables it uses because a file's
// variables are initialized in order.
const bool kRegistered = RegisterResources(Bundle());

}  // namespace

// id must be a control of dlg while its window exists, as the result of GetDlgItem is used
// directly.
std::string TextOf(CWnd& dlg, int id) {
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text.Bytes();
}

// GoogleTest finds this by its name in Event's namespace and uses it to show events in failed
// comparisons.
void PrintTo(const Event& event, std::ostream* out) {
    *out << "{message 0x" << std::hex << event.message << ", code 0x" << event.code << std::dec
         << ", id " << event.id << ", wParam " << event.wParam << "}";
}

// Only what is listed here leaves an event: a click on kRadioB or a change in kIntField has no
// entry and goes unrecorded.
BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
ON_BN_CLICKED(kPush, OnPush)
ON_BN_CLICKED(kCheck, OnCheck)
ON_BN_CLICKED(kRadioA, OnRadioA)
ON_EN_UPDATE(kShortField, OnUpdateShort)
ON_EN_CHANGE(kShortField, OnChangeShort)
ON_EN_CHANGE(kTextField, OnChangeText)
ON_EN_CHANGE(kBox, OnChangeBox)
ON_LBN_SELCHANGE(kList, OnListSelection)
ON_CBN_SELCHANGE(kCombo, OnComboSelection)
ON_NOTIFY(IPN_FIELDCHANGED, kIp, OnFieldChanged)
ON_WM_TIMER()
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void ProbeDialog::DoDataExchange(CDataExchange* pDX) {
    // The one list serves both directions, members to controls and back; pDX carries which.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kBox, m_box);
    DDX_Control(pDX, kList, m_list);
    DDX_Control(pDX, kCombo, m_combo);
    DDX_Control(pDX, kIp, m_ip);
    DDX_Check(pDX, kCheck, m_check);
    DDX_Text(pDX, kShortField, m_short);
    DDX_Text(pDX, kIntField, m_int);
    DDX_Text(pDX, kTextField, m_text);
}

std::vector<Event> ProbeDialog::Of(UINT message) const {
    std::vector<Event> found;
    for (const Event& event : events)
        if (event.message == message) found.push_back(event);
    return found;
}

// The default 0s are values to match, not wildcards. Count(WM_TIMER) finds every timer event,
// because the timer's id is kept in wParam, but a WM_COMMAND needs its control id.
int ProbeDialog::Count(UINT message, UINT code, int id) const {
    int count = 0;
    for (const Event& event : events)
        if (event.message == message && event.code == code && event.id == static_cast<UINT>(id))
            ++count;
    return count;
}

void ProbeDialog::Record(UINT message, UINT code, UINT id, WPARAM wParam) {
    events.push_back({message, code, id, wParam});
}

// With okEnds false, the press is only counted: the dialog stays open and the members are not read
// back.
void ProbeDialog::OnOK() {
    ++okPresses;
    if (okEnds) CDialog::OnOK();
}

void ProbeDialog::OnCancel() {
    ++cancels;
    CDialog::OnCancel();
}

// The system uses the low four bits of a command itself, so they are masked off for the
// comparison: 0xF012 compares as 0xF010. The event keeps id as it came.
void ProbeDialog::OnSysCommand(UINT id, LPARAM lParam) {
    Record(WM_SYSCOMMAND, 0, 0, id);
    if ((id & 0xFFF0u) != kProgramCommand) CDialog::OnSysCommand(id, lParam);
}

// The expectations do not stop the handler, so a notification with a wrong header is reported and
// still recorded.
void ProbeDialog::OnFieldChanged(NMHDR* header, LRESULT* result) {
    EXPECT_EQ(static_cast<UINT_PTR>(kIp), header->idFrom);
    EXPECT_EQ(IPN_FIELDCHANGED, header->code);
    EXPECT_EQ(GetDlgItem(kIp)->GetSafeHwnd(), header->hwndFrom);
    Record(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), 0);
    *result = 0;
}

}  // namespace window_test
