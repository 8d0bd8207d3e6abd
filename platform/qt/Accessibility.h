// How the accessibility bus announces the dialogs' widgets where Qt's own interfaces
// would announce them otherwise.
#pragma once

#include <QComboBox>

namespace platform {

// A dialog's combo box: announced by its name, with its text as its value (Qt names an
// editable combo box by its text).
class DialogComboBox final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

// Marks a widget that frames a group of controls, announced as a grouping.
void MarkAsGrouping(QWidget* widget);

// Installs the interfaces above, once.
void InstallAccessibleInterfaces();

}  // namespace platform
