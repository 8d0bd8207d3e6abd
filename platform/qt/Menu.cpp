// The system menu's items, as CMenu reports and extends them.
#include "qt/Gbk.h"
#include "qt/WindowImpl.h"

namespace {

std::vector<PlatformMenuItem> StandardItems() {
    struct Standard {
        UINT id;
        const char* utf8;
    };
    static const Standard kStandard[] = {
        {SC_RESTORE, "还原(&R)"},       {SC_MOVE, "移动(&M)"},       {SC_SIZE, "大小(&S)"},
        {SC_MINIMIZE, "最小化(&N)"},    {SC_MAXIMIZE, "最大化(&X)"}, {0, nullptr},
        {SC_CLOSE, "关闭(&C)\tAlt+F4"},
    };
    std::vector<PlatformMenuItem> items;
    // The entry without text becomes the separator, with id 0 and an empty string. The other
    // captions are converted from UTF-8 to the GBK bytes that CMenu hands out.
    for (const Standard& s : kStandard)
        items.push_back({s.id, s.utf8 ? platform::gbk::Encode(QString::fromUtf8(s.utf8)) : "",
                         s.utf8 == nullptr});
    return items;
}

const PlatformMenuItem* ItemAt(const PlatformMenu* menu, int position) {
    // A missing menu and a position outside the list both give nullptr, so callers need one check.
    if (!menu || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
    return &menu->items[static_cast<size_t>(position)];
}

}  // namespace

void PlatformMenu::Reset() {
    // Built at the first Reset and copied at each one, so items added by AppendMenu disappear.
    static const std::vector<PlatformMenuItem> standard = StandardItems();
    items = standard;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    if (!m_impl) return FALSE;
    // A separator ignores the id and text passed in.
    if (nFlags & MF_SEPARATOR)
        m_impl->items.push_back({0, std::string(), true});
    else
        m_impl->items.push_back(
            {static_cast<UINT>(nIDNewItem), lpszNewItem ? lpszNewItem : "", false});
    return TRUE;
}

int CMenu::GetMenuItemCount() const { return m_impl ? static_cast<int>(m_impl->items.size()) : -1; }

UINT CMenu::GetMenuItemID(int nPos) const {
    const PlatformMenuItem* item = ItemAt(m_impl, nPos);
    // Tells a bad position, all bits set, from a separator, which reports 0.
    if (!item) return static_cast<UINT>(-1);
    return item->separator ? 0 : item->id;
}

int CMenu::GetMenuString(UINT nIDItem, CString& text, UINT nFlags) const {
    const PlatformMenuItem* found = nullptr;
    if (nFlags & MF_BYPOSITION) {
        // A huge unsigned position turns negative in the cast and is refused by ItemAt.
        found = ItemAt(m_impl, static_cast<int>(nIDItem));
    } else if (m_impl) {
        // By id the first match wins. Separators are passed over, as their id 0 would otherwise
        // answer a search for 0.
        for (const PlatformMenuItem& item : m_impl->items)
            if (!item.separator && item.id == nIDItem) {
                found = &item;
                break;
            }
    }
    if (!found) {
        text.Empty();
        return 0;
    }
    text.Assign(found->text.data(), found->text.size());
    return text.GetLength();
}
