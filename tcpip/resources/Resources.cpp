// The terminal's resources: dialog templates 100 and 102, the string table,
// icon 128 and the version record.
#include "platform/Resources.h"

#include "resource.h"

// The size comes as a constant of its own, because sizeof cannot be taken of an array declared
// without its bound.
extern const unsigned char kMainframeIcon[];
extern const size_t kMainframeIcon_size;

namespace {

const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// With ES_WANTRETURN, Enter starts a new line in these boxes; without it, Enter would press the
// default button, IDOK, which closes the terminal. The receive box is not read-only, and
// ShowReceived takes edits made there into the log.
const DWORD kMultiLineEdit =
    ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL | WS_TABSTOP;

// Positions and sizes are in dialog units: the first button starts at 326 and is 14 high, so it
// ends at 340, inside the window's 347. The local address box and the client list carry no sort
// style, because the dialog's code uses their row numbers as indexes into its own lists.
const ControlTemplate kTerminalControls[] = {
    {IDOK, ControlKind::DefPushButton, "退出", 7, 326, 50, 14, WS_TABSTOP, 0},
    {IDC_HEX_DISPLAY, ControlKind::AutoCheckBox, "十六进制显示", 13, 17, 64, 10, WS_TABSTOP, 0},
    {IDC_CLEAR, ControlKind::PushButton, "清空", 77, 15, 30, 14, WS_TABSTOP, 0},
    {IDC_REMOTE_IP, ControlKind::IpAddress, nullptr, 17, 127, 78, 14, WS_TABSTOP, 0},
    {IDC_STATIC, ControlKind::Label, "远程IP:", 17, 117, 29, 8, WS_GROUP, 0},
    {IDC_STATIC, ControlKind::Label, "远程端口:", 17, 152, 37, 8, WS_GROUP, 0},
    {IDC_REMOTE_PORT, ControlKind::Edit, nullptr, 17, 161, 78, 14, kEdit, 0},
    {IDC_HEX_SEND, ControlKind::AutoCheckBox, "十六进制发送", 17, 184, 64, 10, WS_TABSTOP, 0},
    {IDC_AUTO_SEND, ControlKind::AutoCheckBox, "自动发送", 17, 203, 48, 10, WS_TABSTOP, 0},
    {IDC_STATIC, ControlKind::Label, "发送周期", 17, 223, 33, 8, WS_GROUP, 0},
    {IDC_LOCAL_PORT, ControlKind::Edit, nullptr, 17, 89, 78, 14, kEdit, 0},
    {IDC_SEND, ControlKind::PushButton, "发送", 57, 326, 50, 14, WS_TABSTOP, 0},
    {IDC_STATIC, ControlKind::GroupBox, nullptr, 7, 7, 103, 333, 0, 0},
    {IDC_STATIC, ControlKind::GroupBox, "接收数据", 116, 7, 262, 155, 0, 0},
    {IDC_STATIC, ControlKind::Label, "本地端口:", 17, 79, 37, 8, WS_GROUP, 0},
    {IDC_SEND_PERIOD, ControlKind::Edit, nullptr, 54, 220, 41, 14, kEdit, 0},
    {IDC_STATIC, ControlKind::GroupBox, "发送数据", 116, 192, 262, 140, 0, 0},
    {IDC_SEND_TEXT, ControlKind::Edit, nullptr, 123, 205, 250, 119, kMultiLineEdit, 0},
    {IDC_RECEIVE_TEXT, ControlKind::Edit, nullptr, 123, 18, 250, 138, kMultiLineEdit, 0},
    {IDC_LOCAL_IP, ControlKind::ComboBox, nullptr, 17, 51, 79, 59,
     CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 0},
    {IDC_SAVE, ControlKind::PushButton, "保存", 324, 171, 50, 14, WS_TABSTOP, 0},
    {IDC_STATIC, ControlKind::Label, "本地IP选择:", 17, 41, 45, 8, WS_GROUP, 0},
    {IDC_CLIENT_LIST, ControlKind::ListBox, nullptr, 7, 277, 97, 40,
     LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0},
    {IDC_STATIC, ControlKind::GroupBox, "TCP 连接", 7, 267, 100, 53, 0, 0},
    {IDC_RADIO_UDP, ControlKind::AutoRadioButton, "UDP", 21, 247, 28, 10, 0, 0},
    {IDC_RADIO_TCP, ControlKind::AutoRadioButton, "TCP", 62, 247, 28, 10, 0, 0},
};

// The icon row has no text and names its picture in the last field, which is 0 in the other rows.
const ControlTemplate kAboutControls[] = {
    {IDC_STATIC, ControlKind::Icon, nullptr, 11, 17, 20, 20, 0, IDR_MAINFRAME},
    {IDC_STATIC, ControlKind::Label, "Zarvio 1.0 版", 40, 10, 119, 8, SS_NOPREFIX | WS_GROUP, 0},
    {IDC_STATIC, ControlKind::Label, "版权所有 (C) 2026 Zarvio", 40, 25, 119, 8, WS_GROUP, 0},
    {IDOK, ControlKind::DefPushButton, "确定", 178, 7, 50, 14, WS_GROUP | WS_TABSTOP, 0},
};

// The control counts are taken from the arrays, so a row added above needs no change here.
const DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "关于 Zarvio", 0, 0, 235, 55,
     DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, "宋体", 9,
     kAboutControls, static_cast<int>(sizeof kAboutControls / sizeof kAboutControls[0])},
    {IDD_TERMINAL_DIALOG, "TenvaroTCP &UDP", 0, 0, 385, 347,
     DS_MODALFRAME | WS_MINIMIZEBOX | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
     WS_EX_APPWINDOW, "宋体", 9, kTerminalControls,
     static_cast<int>(sizeof kTerminalControls / sizeof kTerminalControls[0])},
};

// OnInitDialog adds the About entry to the system menu only if its text is not empty. The
// ampersand makes A the access key.
const StringResource kStrings[] = {
    {IDS_ABOUTBOX, "关于 Zarvio(&A)..."},
    {IDP_SOCKETS_INIT_FAILED, "Windows 通信端口初始化失败。"},
};

const IconResource kIcons[] = {
    {IDR_MAINFRAME, kMainframeIcon, kMainframeIcon_size},
};

// The strings are matched to the fields by position, so their order must stay.
const VersionRecord kVersion = {
    "1.0.0.1",                   // file version
    "1.0.0.1",                   // product version
    "080404B0",                  // Chinese (PRC), Unicode
    "Zarvio",                    // internal name
    "Zarvio.EXE",                // file name
    "Zarvio 应用程序",           // product name
    "Zarvio TCP/UDP 网络测试终端",  // description
    "",                          // company
    "版权所有 (C) 2026 Zarvio",  // legal notice
    "",                          // trademarks
};

// Holds pointers to the tables, so these have to live as long as the bundle is in use; at
// namespace scope they last until the program ends.
const ResourceBundle kBundle = {
    kDialogs, static_cast<int>(sizeof kDialogs / sizeof kDialogs[0]),
    kStrings, static_cast<int>(sizeof kStrings / sizeof kStrings[0]),
    kIcons,   static_cast<int>(sizeof kIcons / sizeof kIcons[0]),
    &kVersion,
};

// The variable exists for its initializer, which registers the bundle during static
// initialization. It stands last because a file's variables are initialized in order, and kBundle
// has to be ready.
const bool kRegistered = RegisterResources(&kBundle);

}  // namespace
