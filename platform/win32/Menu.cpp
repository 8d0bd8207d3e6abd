// CMenu over the system's menu.
#include "win32/Win32.h"

#include "win32/Gbk.h"
#include "win32/WindowImpl.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    if (!m_impl || !m_impl->menu) return FALSE;
    // A separator has no label, so its text argument is ignored and never decoded.
    if (nFlags & MF_SEPARATOR) return ::AppendMenuW(m_impl->menu, nFlags, nIDNewItem, nullptr);
    const std::wstring text = platform::gbk::Decode(lpszNewItem);
    return ::AppendMenuW(m_impl->menu, nFlags, nIDNewItem, text.c_str());
}

int CMenu::GetMenuItemCount() const {
    return m_impl && m_impl->menu ? ::GetMenuItemCount(m_impl->menu) : -1;
}

UINT CMenu::GetMenuItemID(int nPos) const {
    // The system also gives this value for an item that opens a submenu, so it does not prove that
    // the menu is absent.
    return m_impl && m_impl->menu ? ::GetMenuItemID(m_impl->menu, nPos) : static_cast<UINT>(-1);
}

int CMenu::GetMenuString(UINT nIDItem, CString& text, UINT nFlags) const {
    // Emptied first, so each early return leaves no old text with the caller.
    text.Empty();
    if (!m_impl || !m_impl->menu) return 0;
    // Without a buffer the call only measures, and its result leaves out the terminator; hence the
    // extra unit below, which the resize then cuts off.
    const int length = ::GetMenuStringW(m_impl->menu, nIDItem, nullptr, 0, nFlags);
    if (length <= 0) return 0;
    std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetMenuStringW(m_impl->menu, nIDItem, wide.data(), length + 1, nFlags);
    wide.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    const std::string bytes = platform::gbk::Encode(wide);
    text.Assign(bytes.data(), bytes.size());
    // This is the length after encoding, which can exceed the UTF-16 count in length.
    return text.GetLength();
}
