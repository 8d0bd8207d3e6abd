/*
 * Supplies Qt's accessibility layer with interfaces for combo boxes and grouping frames. Once the
 * factory is installed, Qt calls Interface with an object's class names, from its own class up
 * through its bases, and takes the first interface returned. A null answer passes the question on
 * to the next class and in the end to Qt's own interfaces.
 */
#include "qt/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

#include "qt/IpAddressEdit.h"

namespace platform {
namespace {

const char kGrouping[] = "zarvioGrouping";

class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // Only the value is answered here; the name and the other texts still come from the base
        // class.
        return kind == QAccessible::Value ? Combo()->currentText() : QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Combo()->view()->isVisible();
        state.editable = Combo()->isEditable();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name != showMenuAction()) return QAccessibleWidget::doAction(name);
        // One action works both ways: the list's visibility decides whether it opens or closes.
        if (Combo()->view()->isVisible())
            Combo()->hidePopup();
        else
            Combo()->showPopup();
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* Interface(const QString& key, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // The key names the object's own class or a base of it, so a match makes the cast below valid.
    if (key == QLatin1String(DialogComboBox::staticMetaObject.className()))
        return new ComboBoxAccessible(static_cast<QComboBox*>(widget));
    // The address control holds its four fields as a group does.
    if (key == QLatin1String(IpAddressEdit::staticMetaObject.className()) ||
        widget->property(kGrouping).toBool())
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

}  // namespace

// A dynamic property, so a plain widget can be marked without a class of its own; on unmarked ones
// it reads as false.
void MarkAsGrouping(QWidget* widget) { widget->setProperty(kGrouping, true); }

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&Interface);
        return true;
    }();
    (void)installed;
}

}  // namespace platform
