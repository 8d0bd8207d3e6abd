/*
 * Keeps the combo box's text as GBK bytes in m_text and decodes it for the widget. Typing only
 * raises m_operatorEdited, and the next Text() encodes the edit field. Selecting a row or setting
 * the text replaces m_text and must drop that flag, or Text() would overwrite the new bytes.
 */
#include "qt/ComboBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "qt/Accessibility.h"
#include "qt/Gbk.h"

namespace platform {

ComboBoxControl::ComboBoxControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : SystemWindow(owner, entry.id, entry.style), m_combo(new DialogComboBox(parent)) {
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setCompleter(nullptr);
    m_combo->setDuplicatesEnabled(true);
    // The template's height includes the dropped list.
    const int listHeight = System(owner)->Units().Y(entry.cy) - m_combo->sizeHint().height();
    // With 120 pixels from the template, a closed box of 24 and a font height of 16, (120 - 24) /
    // 18 gives 5 rows; a template no taller than the closed box still gives 1.
    const int rowHeight = std::max(1, m_combo->fontMetrics().height() + 2);
    m_combo->setMaxVisibleItems(std::max(1, listHeight / rowHeight));
    widget = m_combo;
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, m_combo, [this](int index) {
        if (Quiet()) return;
        const std::string* item = Item(index);
        // Set before the command goes out, so a handler that calls Text() gets the new row's
        // bytes.
        m_text = item ? *item : std::string();
        m_operatorEdited = false;
        System(host)->Command(CBN_SELCHANGE, id);
    });
    QObject::connect(m_combo->lineEdit(), &QLineEdit::textEdited, m_combo, [this] {
        if (!Quiet()) m_operatorEdited = true;
    });
}

void ComboBoxControl::SetAccessibleName(const QString& name) {
    m_combo->setAccessibleName(name);
    m_combo->lineEdit()->setAccessibleName(name);
}

void ComboBoxControl::ShowNoRows() {
    QuietScope quiet(this);
    m_combo->clear();
    m_text.clear();
    m_operatorEdited = false;
    m_combo->setEditText(QString());
}

int ComboBoxControl::ShowAddedRow(const std::string& row) {
    QuietScope quiet(this);
    // Read before addItem, because Qt makes the first row of an empty box current. Going back to
    // -1 empties the edit field, so its text is written again.
    const int selected = m_combo->currentIndex();
    m_combo->addItem(gbk::Decode(row));
    // A first entry does not select itself.
    if (selected == -1 && m_combo->currentIndex() != -1) {
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(gbk::Decode(Text()));
    }
    return GetCount();
}

void ComboBoxControl::ShowSelection(int index) {
    QuietScope quiet(this);
    m_combo->setCurrentIndex(index);
    const std::string* item = Item(index);
    m_text = item ? *item : std::string();
    m_operatorEdited = false;
    m_combo->setEditText(gbk::Decode(m_text));
}

int ComboBoxControl::GetCurSel() const { return m_combo->currentIndex(); }

const std::string& ComboBoxControl::Text() {
    if (m_operatorEdited) {
        // Encoded once per edit, on reading. Unedited text comes back byte for byte, even where
        // decoding and encoding would alter it.
        m_text = gbk::Encode(m_combo->currentText());
        m_operatorEdited = false;
    }
    return m_text;
}

void ComboBoxControl::ShowText() {
    QuietScope quiet(this);
    m_operatorEdited = false;
    m_combo->setEditText(gbk::Decode(m_text));
}

RowControl* ComboBoxRows(const CWnd* wnd) { return ControlCast<ComboBoxControl>(wnd); }

}  // namespace platform
