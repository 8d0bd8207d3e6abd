// CEdit's control over the system's edit control: the program's bytes beside what the
// window shows.
#pragma once

#include "win32/WindowImpl.h"

namespace platform {

// A one-line edit or a multi-line box. A box gets the program's text and scroll at the
// next frame.
class EditControl final : public SystemWindow {
public:
    using SystemWindow::SystemWindow;

    bool IsMultiLine() const { return (entry->style & ES_MULTILINE) != 0; }
    void Start(WinHWND dialog) override;
    void SetText(const char* bytes, size_t length) override;
    void FocusAndSelectAll() override;
    bool TakeCommand(UINT code, WinHWND from, bool dialogEnding) override;
    // A box's pending text and scroll to the system's window.
    void Flush() override;

    int LineCount();
    void LineScroll(int lines);

protected:
    CWnd* NewStandIn() const override { return new CEdit; }

private:
    // The operator changed the text: the edit is spliced into the kept bytes.
    void TakeOperatorEdit();
    // The text only grew from its first `from` bytes: the line breaks of what was added
    // are counted on.
    void CountLineBreaksAfter(size_t from);
    void ShowKeptText(const std::wstring& shown, const std::wstring& kept);
    void ApplyScroll();

    std::string m_shown;         // the bytes the system's window of a box shows
    bool m_textPending = false;  // the box shows older text than m_text
    bool m_scrollPending = false;
    bool m_scrollToEnd = false;
    int m_scrollBy = 0;
    int m_lineBreaks = -1;  // of m_text; -1 until counted
};

}  // namespace platform
