// The system's save/open dialog and unbuffered file output.
#include "win32/Win32.h"

#include <cstdio>
#include <cwchar>

#include "core/DispatchSource.h"
#include "win32/Gbk.h"
#include "win32/WindowImpl.h"

namespace {

// The system's sentence for an error code, without its line end.
std::wstring Reason(WinDWORD error) {
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which is why the address
    // of the pointer is passed and LocalFree must follow the copy. FORMAT_MESSAGE_IGNORE_INSERTS
    // leaves marks such as %1 alone, as no arguments are given for them.
    const WinDWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length && text ? std::wstring(text, length) : std::wstring();
    if (text) ::LocalFree(text);
    // The text is set inside or at the end of a longer sentence: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L' ' || reason.back() == L'.'))
        reason.pop_back();
    // A code the system has no text for still says something, such as "error 12345".
    if (reason.empty()) reason = L"error " + std::to_wstring(error);
    return reason;
}

// "Text (*.txt)|*.txt|All (*.*)|*.*||" as the system's pairs; one bare pattern such as
// "*.txt" names itself.
std::wstring Filter(const std::wstring& filter) {
    // Empty stays empty, without closing NULs, so that DoModal can tell it apart and pass a null
    // filter.
    if (filter.empty()) return std::wstring();
    std::wstring pairs;
    if (filter.find(L'|') == std::wstring::npos) {
        pairs = filter + L'\0' + filter + L'\0';
    } else {
        pairs = filter;
        for (wchar_t& ch : pairs)
            if (ch == L'|') ch = L'\0';
        // "A|*.a||" is now "A", NUL, "*.a", NUL, NUL; one NUL is dropped here and the return adds
        // the closing one back. A filter written without its last bars gets its missing NUL below,
        // so both spellings end in exactly two.
        while (pairs.size() >= 2 && pairs[pairs.size() - 1] == L'\0' &&
               pairs[pairs.size() - 2] == L'\0')
            pairs.pop_back();
        if (pairs.empty() || pairs.back() != L'\0') pairs += L'\0';
    }
    return pairs + L'\0';
}

// The system appends its default extension after a dot of its own: "*.txt" is "txt".
std::wstring DefaultExtension(std::wstring extension) {
    // "*." must go first: ".txt" and "*.txt" both end as "txt", and a plain "txt" passes both
    // tests untouched. compare clips its range to the string, so one shorter than the prefix
    // simply does not match.
    if (extension.compare(0, 2, L"*.") == 0) extension.erase(0, 2);
    if (extension.compare(0, 1, L".") == 0) extension.erase(0, 1);
    return extension;
}

// A device's name (NUL, CON, COM1, ... in any folder) or a path of the device space
// (\\.\...): the system's full path of it is in the device space.
bool NamesADevice(const std::wstring& name) {
    wchar_t full[MAX_PATH + 8] = {};
    const WinDWORD length = ::GetFullPathNameW(name.c_str(), MAX_PATH + 8, full, nullptr);
    // When the buffer is too small the call returns the size it needs, which fails the upper
    // bound; the name then counts as no device.
    return length > 0 && length < MAX_PATH + 8 && std::wcsncmp(full, L"\\\\.\\", 4) == 0;
}

using FileNameDialog = BOOL(WINAPI*)(OPENFILENAMEW*);

// The common dialogs' library is loaded from the system's folder when a file dialog first
// opens, not at start: the shell's and the print spooler's libraries come with it, and the
// window needs them for nothing else.
FileNameDialog SystemFileDialog(bool open) {
    static const HMODULE library =
        ::LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return nullptr;
    const FARPROC dialog =
        ::GetProcAddress(library, open ? "GetOpenFileNameW" : "GetSaveFileNameW");
    return reinterpret_cast<FileNameDialog>(reinterpret_cast<void (*)()>(dialog));
}

}  // namespace

// ---------------------------------------------------------------- CFileDialog

INT_PTR CFileDialog::DoModal() {
    WinHWND owner = m_pParentWnd && m_pParentWnd->m_hWnd
                        ? ::GetAncestor(platform::System(m_pParentWnd->m_hWnd)->handle, GA_ROOT)
                        : platform::ModalOwner();
    const std::wstring filter = Filter(platform::gbk::Decode(m_strFilter.Bytes()));
    const std::wstring extension = DefaultExtension(platform::gbk::Decode(m_strDefExt.Bytes()));
    std::wstring file = platform::gbk::Decode(m_strFileName.Bytes());
    file.resize(std::max<size_t>(file.size() + 1, 32768), L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<WinDWORD>(file.size());
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = m_dwFlags | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (m_bOpenFileDialog) dialog.Flags |= OFN_FILEMUSTEXIST;
    platform::FlushAll();
    const platform::DispatchScope operatorLoop(platform::DispatchSource::Operator);
    const FileNameDialog run = SystemFileDialog(m_bOpenFileDialog);
    if (!run || !run(&dialog)) return IDCANCEL;
    const std::string path = platform::gbk::Encode(file.c_str(), wcslen(file.c_str()));
    m_strPathName.Assign(path.data(), path.size());
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    if (m_strPathName.IsEmpty()) return m_strFileName;
    // The separator is looked for in UTF-16, since the second byte of a GBK character may be 0x5C,
    // the same byte as a backslash; a search of the bytes could cut such a character in half.
    const std::wstring path = platform::gbk::Decode(m_strPathName.Bytes());
    const size_t slash = path.find_last_of(L"\\/");
    const std::string name =
        platform::gbk::Encode(slash == std::wstring::npos ? path : path.substr(slash + 1));
    return CString(name.data(), static_cast<int>(name.size()));
}

// ---------------------------------------------------------------- files

std::string platform::FileErrorReason(long osError) {
    return platform::gbk::Encode(Reason(static_cast<WinDWORD>(osError)));
}

CFile::~CFile() { Close(); }

// The file's handle is kept in m_fd, as the system's handles fit an int.
BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    // An object may be opened again: the earlier file is released first, and if this Open fails
    // the object is left closed, with m_fd at -1.
    Close();
    WinDWORD access = GENERIC_READ;
    if (nOpenFlags & modeReadWrite)
        access = GENERIC_READ | GENERIC_WRITE;
    else if (nOpenFlags & modeWrite)
        access = GENERIC_WRITE;
    // Without modeCreate the file must exist. modeCreate alone empties an existing file; with
    // modeNoTruncate the contents stay and a missing file is created.
    WinDWORD disposition = OPEN_EXISTING;
    if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    const WinDWORD share = (nOpenFlags & shareExclusive) ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const std::wstring name = platform::gbk::Decode(lpszFileName);
    // A file to be created is a file on a disk: a folder, a device (NUL, CON, a port) or a
    // pipe by that name is refused before anything is written, so that no write waits.
    const bool diskOnly = (nOpenFlags & modeCreate) != 0;
    int cause = CFileException::none;
    WinDWORD error = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    const WinDWORD attributes = ::GetFileAttributesW(name.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
    // out first or a name that does not exist yet would pass for a folder.
    if (diskOnly && (NamesADevice(name) || (attributes != INVALID_FILE_ATTRIBUTES &&
                                            (attributes & FILE_ATTRIBUTE_DIRECTORY)))) {
        cause = CFileException::notRegularFile;
    } else {
        file = ::CreateFileW(name.c_str(), access, share, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Read at once, before another system call can replace it.
            error = ::GetLastError();
        } else if (diskOnly && ::GetFileType(file) != FILE_TYPE_DISK) {
            // Catches what the name did not give away, such as a pipe. Resetting file after the
            // close sends this case through the same failure path as a failed open.
            cause = CFileException::notRegularFile;
            ::CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (pError) {
            pError->m_cause = cause;
            pError->m_lOsError = static_cast<LONG>(error);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    // Negative m_fd means no file: Write and Close both test for that before they use the handle.
    m_fd = static_cast<int>(reinterpret_cast<intptr_t>(file));
    m_strFileName = lpszFileName;
    return TRUE;
}

BOOL CFile::Write(const void* lpBuf, UINT nCount) {
    const char* bytes = static_cast<const char*>(lpBuf);
    UINT left = nCount;
    // Writing with no open file skips the loop and is reported like a failed write.
    WinDWORD error = m_fd < 0 ? ERROR_INVALID_HANDLE : 0;
    HANDLE file = reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_fd));
    // A write may take fewer bytes than asked: if 4 of 10 are written, the next round starts 4
    // bytes on with 6 left.
    while (error == 0 && left > 0) {
        WinDWORD written = 0;
        if (!::WriteFile(file, bytes, left, &written, nullptr)) {
            error = ::GetLastError();
            break;
        }
        bytes += written;
        left -= written;
    }
    if (error == 0) return TRUE;
    // The operator is told here, so FALSE reaches the caller after the message. Bytes written
    // before the error stay in the file.
    platform::ShowMessage(platform::gbk::Wide("写入文件 ") +
                              platform::gbk::Decode(m_strFileName.Bytes()) +
                              platform::gbk::Wide(" 时出错：") + Reason(error),
                          MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

void CFile::Close() {
    // Resetting m_fd makes a second Close do nothing, which Open and the destructor rely on.
    if (m_fd >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_fd)));
    m_fd = -1;
}
