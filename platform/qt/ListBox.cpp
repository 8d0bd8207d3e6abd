#include "qt/ListBox.h"

#include <QListWidget>
#include <algorithm>

#include "qt/Gbk.h"

namespace platform {
namespace {

// A list whose selection the operator moves but never takes away: a click beside the rows,
// Ctrl with a click or with Space on the selected row leave it where it is. Only the
// program clears it.
class KeptSelectionList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        const QItemSelectionModel::SelectionFlags command =
            QListWidget::selectionCommand(index, event);
        const bool takesAway = !index.isValid() ||
                               command.testAnyFlags(QItemSelectionModel::Deselect |
                                                    QItemSelectionModel::Toggle) ||
                               (command.testFlag(QItemSelectionModel::Clear) &&
                                !command.testFlag(QItemSelectionModel::Select));
        return takesAway ? QItemSelectionModel::NoUpdate : command;
    }
};

}  // namespace

ListBoxControl::ListBoxControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : SystemWindow(owner, entry.id, entry.style), m_list(new KeptSelectionList(parent)) {
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy((entry.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
    if (!(entry.style & WS_BORDER)) m_list->setFrameStyle(QFrame::NoFrame);
    widget = m_list;
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, m_list, [this] {
        if (Quiet()) return;
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        if (selected.isEmpty() && m_selected != LB_ERR) {
            // Whatever took it away, the operator's selection stays.
            Queue();
            return;
        }
        m_selected = selected.isEmpty() ? LB_ERR : m_list->row(selected.first());
        if (style & LBS_NOTIFY) System(host)->Command(LBN_SELCHANGE, id);
    });
}

// The rows and the selection are the program's at once; the widget follows at the next
// frame, so a list rebuilt for every client that comes or goes costs no widget work.
void ListBoxControl::ShowNoRows() {
    m_selected = LB_ERR;
    m_rowsChanged = true;
    Queue();
}

int ListBoxControl::ShowAddedRow(const std::string&) {
    m_rowsChanged = true;
    Queue();
    return GetCount();
}

void ListBoxControl::ShowSelection(int index) {
    m_selected = index;
    Queue();
}

void ListBoxControl::Flush() {
    QuietScope quiet(this);
    if (m_rowsChanged) {
        m_rowsChanged = false;
        ShowChangedRows();
    }
    if (m_selected == LB_ERR) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    } else {
        m_list->setCurrentRow(m_selected);
    }
}

// A list rebuilt with one row more or less differs from the shown one in that row only:
// the rows before and after the difference stay in the widget.
void ListBoxControl::ShowChangedRows() {
    const std::vector<std::string>& rows = Rows();
    const size_t common = std::min(rows.size(), m_shown.size());
    size_t front = 0;
    while (front < common && rows[front] == m_shown[front]) ++front;
    size_t back = 0;
    while (back < common - front &&
           rows[rows.size() - 1 - back] == m_shown[m_shown.size() - 1 - back])
        ++back;
    for (size_t row = m_shown.size() - back; row > front; --row)
        delete m_list->takeItem(static_cast<int>(row - 1));
    for (size_t row = front; row < rows.size() - back; ++row)
        m_list->insertItem(static_cast<int>(row), gbk::Decode(rows[row]));
    m_shown = rows;
}

RowControl* ListBoxRows(const CWnd* wnd) { return ControlCast<ListBoxControl>(wnd); }

}  // namespace platform
