// The controls of a dialog template, each over its Qt widget.
#pragma once

#include <QCheckBox>
#include <QRadioButton>
#include <array>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "qt/IpAddressEdit.h"
#include "qt/WindowImpl.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace platform {

// The window as a control of that class, or nullptr; cheaper than a dynamic_cast, as the
// controls' classes have no subclasses.
template <class Control>
Control* ControlCast(PlatformWindow* window) {
    static_assert(std::is_final_v<Control>);
    return window && typeid(*window) == typeid(Control) ? static_cast<Control*>(window) : nullptr;
}

// Makes the control of one template entry, its widget a child of parent.
std::unique_ptr<PlatformWindow> CreateControl(DialogHost* host, const ControlTemplate& entry,
                                              QWidget* parent);

// Push button, check box or radio button.
class ButtonControl final : public PlatformWindow {
public:
    ButtonControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);
    QAbstractButton* Button() const { return m_button; }
    bool IsPushButton() const { return m_push; }
    int GetCheck() const;
    void SetCheck(int check);

protected:
    CWnd* NewStandIn() const override { return new CButton; }
    void ShowText() override;

private:
    QAbstractButton* m_button;
    QCheckBox* m_checkBox = nullptr;  // m_button, if it is a check box
    bool m_push;
};

// A one-line edit (QLineEdit) or a multi-line box (QPlainTextEdit). The widget gets the
// program's text and scroll at the next flush.
class EditControl final : public PlatformWindow {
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
    void OnOperatorEdit();
    void TakeOperatorEdit();
    void Keep(const std::string& bytes);
    void ShowKeptText(const QString& shown, const QString& kept);
    void FlushBox();
    int RowsAtEnd();
    void ShowBoxText();
    void AppendToBox(size_t shownLength);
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
    // How far down the text reached at the last flush, if the box stood at its last line
    // (else -1), and the box's size then.
    int m_rowsAtEnd = -1;
    QSize m_sizeAtEnd;
};

class ListBoxControl final : public PlatformWindow {
public:
    ListBoxControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    void ResetContent();
    int AddString(const char* text);
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::string* Item(int index) const;
    void Flush() override;

protected:
    CWnd* NewStandIn() const override { return new CListBox; }

private:
    void ShowChangedRows();

    QListWidget* m_list;
    std::vector<std::string> m_items;
    std::vector<std::string> m_shown;  // the rows the widget shows
    int m_selected = -1;  // LB_ERR: none
    bool m_rowsChanged = false;
};

// A drop-down combo box with an edit field; its text is the edit field's.
class ComboBoxControl final : public PlatformWindow {
public:
    ComboBoxControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    void ResetContent();
    int AddString(const char* text);
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::string* Item(int index) const;
    const std::string& Text() override;
    void SetAccessibleName(const QString& name) override;

protected:
    CWnd* NewStandIn() const override { return new CComboBox; }
    void ShowText() override;

private:
    QComboBox* m_combo;
    std::vector<std::string> m_items;
    bool m_operatorEdited = false;
};

class IpAddressControl final : public PlatformWindow {
public:
    IpAddressControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

    void SetFields(const std::array<int, IpAddressEdit::kFields>& fields);
    const std::array<int, IpAddressEdit::kFields>& Fields() const { return m_fields; }
    void Flush() override;
    const std::string& Text() override;
    void SetAccessibleName(const QString& name) override;

protected:
    CWnd* NewStandIn() const override { return new CIPAddressCtrl; }

private:
    IpAddressEdit* m_edit;
    std::array<int, IpAddressEdit::kFields> m_fields;
    bool m_pending = false;
};

// Label, group box or icon.
class StaticControl final : public PlatformWindow {
public:
    StaticControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

protected:
    CWnd* NewStandIn() const override { return new CStatic; }
    void ShowText() override;
};

// Check and radio buttons that, as on Windows, take a click anywhere in their rectangle.
class WholeAreaCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class WholeAreaRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace platform
