// CEdit over the system's edit control: the program's bytes beside what the window shows.
#include "win32/Win32.h"

#include <algorithm>
#include <cstring>

#include "core/TextEdit.h"
#include "win32/Gbk.h"
#include "win32/Edit.h"

namespace {

// Character positions of the system's window and byte offsets of the program's text.
int CharIndex(PlatformWindow* edit, int byteOffset) {
    const std::string& text = edit->Text();
    const size_t length = std::min(static_cast<size_t>(std::max(byteOffset, 0)), text.size());
    return static_cast<int>(platform::gbk::Decode(text.data(), length).size());
}

int ByteOffset(PlatformWindow* edit, int charIndex) {
    const std::wstring shown = platform::gbk::Decode(edit->Text());
    const size_t length = std::min(static_cast<size_t>(std::max(charIndex, 0)), shown.size());
    return static_cast<int>(platform::gbk::Encode(shown.data(), length).size());
}

std::u16string_view Units(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The first half of a character beyond the BMP stands before the caret, alone: the
// character is taken once its second half has come.
bool AwaitsSecondHalf(const std::wstring& shown, WinDWORD caret) {
    if (caret == 0 || caret > shown.size() || !IS_HIGH_SURROGATE(shown[caret - 1])) return false;
    return caret == shown.size() || !IS_LOW_SURROGATE(shown[caret]);
}

}  // namespace

// An edit box takes what the operator pastes, not the system's 30,000 characters.
void platform::EditControl::Start(WinHWND /*dialog*/) {
    if (IsMultiLine()) platform::WatchOperatorInput(this);
    ::SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);
}

// A multi-line box gets its text at the next frame.
void platform::EditControl::SetText(const char* bytes, size_t length) {
    if (!IsMultiLine()) {
        SystemWindow::SetText(bytes, length);
        return;
    }
    const std::string& current = Text();
    if (current.size() == length && std::memcmp(current.data(), bytes, length) == 0) return;
    const size_t kept = current.size();
    const bool grew = length > kept && std::memcmp(current.data(), bytes, kept) == 0;
    m_text.assign(bytes, length);
    if (grew)
        CountLineBreaksAfter(kept);
    else
        m_lineBreaks = -1;
    m_textPending = true;
    platform::QueueForScreen(this);
}

void platform::EditControl::FocusAndSelectAll() {
    SystemWindow::FocusAndSelectAll();
    ::SendMessageW(handle, EM_SETSEL, 0, -1);
}

// The dialog's ending moves no focus the program hears of; inside an exchange, nor does an
// edit (it is only taken note of).
bool platform::EditControl::TakeCommand(UINT code, WinHWND /*from*/, bool dialogEnding) {
    if (dialogEnding && (code == EN_KILLFOCUS || code == EN_SETFOCUS)) return false;
    if (code == EN_CHANGE || code == EN_UPDATE) {
        if (!ProgramChanging()) TakeOperatorEdit();
        if (platform::InExchange()) return false;
    }
    return true;
}

// Splices the operator's edit into the kept bytes: the characters edited change, every
// other byte (a lone CR or LF, bytes that are no GBK, how double bytes pair) stays.
void platform::EditControl::TakeOperatorEdit() {
    prompt.Forget();
    const platform::QuietScope reading(this);  // what follows asks the screen itself
    const std::wstring shown = SystemText();
    m_lineBreaks = -1;
    if (m_textPending) {
        // Edited before it showed the kept bytes: the window's whole text is taken.
        m_text = platform::gbk::Encode(shown);
        m_textPending = false;
        m_shown = m_text;
        return;
    }
    const std::wstring before = platform::gbk::Decode(m_text);
    // The caret stands after what was typed.
    WinDWORD caret = 0;
    ::SendMessageW(handle, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    if (AwaitsSecondHalf(shown, caret)) return;
    const int grown = static_cast<int>(shown.size()) - static_cast<int>(before.size());
    const platform::TextEdit edit =
        platform::FindEdit(Units(before), Units(shown), static_cast<int>(caret) - std::max(grown, 0));
    const std::string typed =
        platform::gbk::Encode(shown.data() + edit.position, static_cast<size_t>(edit.added));
    m_text = platform::SpliceEdit(m_text, edit.position, edit.removed, typed,
                                  platform::gbk::CharLength);
    const std::wstring kept = platform::gbk::Decode(m_text);
    if (kept != shown) ShowKeptText(shown, kept);
    m_shown = m_text;
}

// The window shows what the bytes now hold where that differs from what was typed: a
// character that GBK cannot hold is a '?', bytes that pair up anew at the edit's seams
// read as one character.
void platform::EditControl::ShowKeptText(const std::wstring& shown, const std::wstring& kept) {
    platform::QuietScope change(this);
    const platform::TextEdit fix = platform::FindEdit(Units(shown), Units(kept), -1);
    WinDWORD from = 0;
    WinDWORD to = 0;
    ::SendMessageW(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    auto moved = [&](WinDWORD at) -> WinDWORD {
        const auto position = static_cast<WinDWORD>(fix.position);
        const auto end = static_cast<WinDWORD>(fix.position + fix.removed);
        if (at >= end) return at + static_cast<WinDWORD>(fix.added) - static_cast<WinDWORD>(fix.removed);
        return std::min(at, position + static_cast<WinDWORD>(fix.added));
    };
    ::SendMessageW(handle, EM_SETSEL, static_cast<WPARAM>(fix.position), fix.position + fix.removed);
    const std::wstring replacement = kept.substr(static_cast<size_t>(fix.position),
                                                 static_cast<size_t>(fix.added));
    ::SendMessageW(handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(replacement.c_str()));
    if (SystemText() != kept) ::SetWindowTextW(handle, kept.c_str());
    ::SendMessageW(handle, EM_SETSEL, moved(from), static_cast<LPARAM>(moved(to)));
}

// Text that only grew is appended to what the box shows; other text replaces it whole.
void platform::EditControl::Flush() {
    if (m_textPending) {
        platform::QuietScope change(this);
        const size_t shownSize = m_shown.size();
        const bool grew = shownSize > 0 && m_text.size() > shownSize &&
                          m_text.compare(0, shownSize, m_shown) == 0 &&
                          !platform::gbk::EndsInsideCharacter(m_shown);
        bool appended = false;
        if (grew) {
            const std::wstring tail =
                platform::gbk::Decode(m_text.data() + shownSize, m_text.size() - shownSize);
            const auto length = static_cast<size_t>(::GetWindowTextLengthW(handle));
            const auto limit = static_cast<size_t>(::SendMessageW(handle, EM_GETLIMITTEXT, 0, 0));
            if (length + tail.size() <= limit) {
                WinDWORD from = 0;
                WinDWORD to = 0;
                ::SendMessageW(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                               reinterpret_cast<LPARAM>(&to));
                ::SendMessageW(handle, EM_SETSEL, length, static_cast<LPARAM>(length));
                ::SendMessageW(handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(tail.c_str()));
                ::SendMessageW(handle, EM_SETSEL, from, static_cast<LPARAM>(to));
                appended = static_cast<size_t>(::GetWindowTextLengthW(handle)) == length + tail.size();
            }
        }
        if (!appended) ::SetWindowTextW(handle, platform::gbk::Decode(m_text).c_str());
        m_shown = m_text;
        m_textPending = false;
    }
    if (m_scrollPending) ApplyScroll();
}

void platform::EditControl::ApplyScroll() {
    platform::QuietScope change(this);
    const LRESULT lines = m_scrollToEnd ? ::SendMessageW(handle, EM_GETLINECOUNT, 0, 0) : m_scrollBy;
    ::SendMessageW(handle, EM_LINESCROLL, 0, lines);
    m_scrollPending = false;
    m_scrollToEnd = false;
    m_scrollBy = 0;
}

namespace {

// The line breaks (CR LF) of text that begin at from or after it.
int LineBreaksFrom(const std::string& text, size_t from) {
    int breaks = 0;
    for (size_t at = text.find("\r\n", from); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++breaks;
    return breaks;
}

}  // namespace

// Before the box shows its text, its lines are the text's line breaks (CR LF) plus one.
int platform::EditControl::LineCount() {
    if (!m_textPending) return static_cast<int>(::SendMessageW(handle, EM_GETLINECOUNT, 0, 0));
    if (m_lineBreaks < 0) m_lineBreaks = LineBreaksFrom(m_text, 0);
    return m_lineBreaks + 1;
}

// A CR at the end of the old text pairs with an LF at the start of what was added.
void platform::EditControl::CountLineBreaksAfter(size_t from) {
    if (m_lineBreaks >= 0) m_lineBreaks += LineBreaksFrom(m_text, from > 0 ? from - 1 : 0);
}

void platform::EditControl::LineScroll(int lines) {
    const int kMaxPendingScroll = 1 << 30;
    if (lines >= LineCount()) {
        m_scrollToEnd = true;
        m_scrollBy = 0;
    } else {
        m_scrollBy = std::clamp(m_scrollBy + std::clamp(lines, -kMaxPendingScroll, kMaxPendingScroll),
                                -kMaxPendingScroll, kMaxPendingScroll);
    }
    m_scrollPending = true;
    platform::QueueForScreen(this);
}

int CEdit::GetLineCount() const {
    auto* edit = platform::ControlCast<platform::EditControl>(this);
    if (!edit) return 0;
    return edit->IsMultiLine() ? edit->LineCount() : 1;
}

// The scroll is the screen's: it is made at the next frame. Sideways it is at once.
BOOL CEdit::LineScroll(int nLines, int nChars) {
    auto* edit = platform::ControlCast<platform::EditControl>(this);
    if (!edit || !edit->IsMultiLine()) return FALSE;
    if (nChars != 0) {
        edit->Flush();
        platform::QuietScope change(edit);
        platform::Send(this, EM_LINESCROLL, static_cast<WPARAM>(nChars), 0);
    }
    if (nLines != 0) edit->LineScroll(nLines);
    return TRUE;
}

int CEdit::GetFirstVisibleLine() const {
    auto* edit = platform::ControlCast<platform::EditControl>(this);
    if (!edit) return 0;
    edit->Flush();
    return static_cast<int>(platform::Send(this, EM_GETFIRSTVISIBLELINE));
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    auto* edit = platform::ControlCast<platform::EditControl>(this);
    if (!edit) return;
    edit->Flush();
    platform::ProgramChange own(edit);
    if (nStartChar < 0) {
        platform::Send(this, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    } else {
        const int length = static_cast<int>(edit->Text().size());
        platform::Send(this, EM_SETSEL, static_cast<WPARAM>(CharIndex(edit, nStartChar)),
                       CharIndex(edit, nEndChar < 0 ? length : nEndChar));
    }
    if (!bNoScroll) platform::Send(this, EM_SCROLLCARET);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = nEndChar = 0;
    auto* edit = platform::ControlCast<platform::EditControl>(this);
    if (!edit) return;
    edit->Flush();
    WinDWORD from = 0;
    WinDWORD to = 0;
    platform::Send(this, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    nStartChar = ByteOffset(edit, static_cast<int>(from));
    nEndChar = ByteOffset(edit, static_cast<int>(to));
}
