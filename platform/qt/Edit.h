// Edit controls over QLineEdit and QPlainTextEdit, keeping the program's bytes.
#pragma once

#include <QSize>

#include "qt/WindowImpl.h"

class QLineEdit;
class QPlainTextEdit;

namespace platform {

// A one-line edit (QLineEdit) or a multi-line box (QPlainTextEdit). The widget gets the
// program's text and scroll at the next flush.
class EditControl final : public SystemWindow {
public:
    EditControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    bool IsMultiLine() const { return m_box != nullptr; }
    void SetText(const char* bytes, size_t length, bool notify) override;
    const std::string& Text() override;
    void SetString(const CString& value, bool notify) override;
    void GetString(CString& value) override;
    const CString* KeptString() override { return &m_kept; }
    void Flush() override;
    void FocusAndSelectAll() override;

    int LineCount();
    void LineScroll(int lines);
    int FirstVisibleLine();
    void SetSel(int start, int end);
    void GetSel(int& start, int& end);

protected:
    CWnd* NewStandIn() const override { return new CEdit; }

private:
    void WatchLongBlocks(int position, int added);
    bool LongRunWith(int from, const QString& text);
    void WrapAnywhere(bool anywhere);
    void OnOperatorEdit();
    void TakeOperatorEdit();
    void Keep(const std::string& bytes);
    void ShowKeptText(const QString& shown, const QString& kept);
    void FlushBox();
    int RowsAtEnd();
    void ShowBoxText();
    void AppendToBox(size_t shownLength);
    void ReplaceBoxEnd(int from, const QString& text);
    void ApplyScroll();
    int VisualLineCount();
    int CharIndex(int byteOffset);
    int ByteOffset(int charIndex);

    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_box = nullptr;
    CString m_kept;                 // the text, shared with the program's string it came from
    bool m_textPending = false;     // the widget shows older text than m_kept
    int m_editStart = -1;           // where the box's document says the edit began
    int m_lineBreaks = -1;          // of m_kept; -1 until counted
    bool m_scrollPending = false;
    bool m_scrollToEnd = false;
    int m_scrollBy = 0;
    int m_topLine = 0;  // the first visible line, kept across text replacements
    // The box's text as the program last brought it there; while it is unedited, text
    // that only grew is appended to it.
    CString m_shown;
    bool m_shownValid = false;
    bool m_showing = false;      // Flush is changing the box's text
    int m_firstUnlaidBlock = 0;  // the box's blocks from here on may want laying out
    int m_layoutWidth = -1;      // the width the blocks before it were laid out in
    bool m_wrapsAnywhere = false;  // a block holds a long run without a space
    // How far down the text reached at the last flush, if the box stood at its last line
    // (else -1), and the box's size then.
    int m_rowsAtEnd = -1;
    QSize m_sizeAtEnd;
};

}  // namespace platform
