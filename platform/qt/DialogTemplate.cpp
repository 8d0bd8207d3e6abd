// A dialog's window and its controls, made from its template; its keys, focus, system
// menu, move and painting.
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "core/ControlNames.h"
#include "core/DispatchSource.h"
#include "qt/Accessibility.h"
#include "qt/Button.h"
#include "qt/ComboBox.h"
#include "qt/DevicePixels.h"
#include "qt/Edit.h"
#include "qt/Gbk.h"
#include "qt/IpAddress.h"
#include "qt/ListBox.h"
#include "qt/Static.h"

namespace platform {
namespace {

// Turns a dialog template into a Qt window with its controls, and turns what Qt reports back into
// Windows-style messages for the program. Build fixes the font and the dialog units first, since
// sizes and positions follow from them, then makes the widgets and puts an event filter on them.
// From then on keys, focus, closing and painting come in through DialogWidget or eventFilter and
// leave through Command, Notify or Dispatch. Two flags steer the end: m_ending means a result is
// set, m_closing stops further messages. Run blocks until End, and Destroy follows from the event
// loop with WM_DESTROY.
const int kDefaultPointSize = 9;
const int kBigIcon = 32;
const int kSmallIcon = 16;

// The template's face where it is installed; for 宋体 the Song faces that stand in for
// it; else any face that writes Chinese.
QString FontFamily(const QString& face) {
    const QStringList installed = QFontDatabase::families();
    QStringList wanted;
    const bool song = face.isEmpty() || face == QString::fromUtf8("宋体") ||
                      face.compare(QLatin1String("SimSun"), Qt::CaseInsensitive) == 0;
    if (!song) wanted << face;
    // The Song faces follow whatever face was asked for, so a template face that is not installed
    // falls back to them before any other Chinese family is tried. The order of the list is the
    // order of preference.
    wanted << QStringLiteral("SimSun") << QStringLiteral("AR PL UMing CN")
           << QStringLiteral("Noto Serif CJK SC");
    for (const QString& family : wanted)
        if (installed.contains(family)) return family;
    for (const QString& family : installed)
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
            return family;
    // Empty when no installed family writes Simplified Chinese; DialogFont then keeps the
    // application's family and sets only size, weight and slant.
    return QString();
}

QFont DialogFont(const DialogTemplate& t) {
    QFont font = QApplication::font();
    if (!(t.style & DS_SETFONT)) return font;
    // Looking a face up can walk through every installed family, so the answer is kept per face
    // for the life of the program. An empty answer is kept too, and a font installed later is not
    // noticed.
    static QHash<QString, QString> chosen;
    const QString face = gbk::Decode(t.fontFace);
    if (!chosen.contains(face)) chosen.insert(face, FontFamily(face));
    const QString family = chosen.value(face);
    if (!family.isEmpty()) font.setFamily(family);
    font.setPointSize(t.pointSize > 0 ? t.pointSize : kDefaultPointSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// The average character width as Windows measures it, and the character height.
DialogUnits UnitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    const int extent = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    // The 52 letters' width is halved twice over: by 26, then by 2 with rounding. An extent of 364
    // gives 14, then (14 + 1) / 2 = 7. The floor of 1 keeps a font without metrics from making
    // every control zero-sized.
    units.charWidth = std::max(1, (extent / 26 + 1) / 2);
    units.charHeight = std::max(1, metrics.height());
    return units;
}

// A dialog with an owner is a dialog window of its owner; one without (the program's main
// window) is an ordinary top-level window with a taskbar entry of its own.
Qt::WindowFlags FlagsFor(DWORD style, const QWidget* owner) {
    // CustomizeWindowHint turns off Qt's default title bar buttons, so the window gets just those
    // added here from the style bits.
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// The dialog's own window: keys, closing and painting go to its host.
class DialogWidget : public QDialog {
public:
    DialogWidget(SystemDialog* host, QWidget* owner, Qt::WindowFlags flags)
        : QDialog(owner, flags), m_host(host) {}

    // QDialog's own accept and reject would close the window at once. Here they only report a
    // click on IDOK or IDCANCEL, and the window stays until the program calls End.
    void accept() override { m_host->Command(BN_CLICKED, IDOK); }
    void reject() override { m_host->Command(BN_CLICKED, IDCANCEL); }

protected:
    // A request to close is refused and passed on as IDCANCEL, so the program can decline it. Once
    // End or the teardown has begun the event must be accepted, or the window would ask again
    // instead of going.
    void closeEvent(QCloseEvent* event) override {
        if (m_host->Ending() || m_host->Closing()) {
            event->accept();
            return;
        }
        event->ignore();
        m_host->Command(BN_CLICKED, IDCANCEL);
    }
    // The base class paints first, so that what the program draws on WM_PAINT lies on top. Paint
    // must run inside this event, because Qt allows painting on a widget only then.
    void paintEvent(QPaintEvent* event) override {
        QDialog::paintEvent(event);
        m_host->Paint();
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // Only the dialog's background (static text counts as background) opens it.
        QWidget* child = childAt(event->pos());
        if (child && !(qobject_cast<QLabel*>(child) && child->parentWidget() == this)) {
            event->ignore();
            return;
        }
        m_host->ShowSystemMenu(event->globalPos());
    }
    bool focusNextPrevChild(bool next) override { return m_host->MoveFocus(next); }
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        m_host->OnShown();
    }

private:
    SystemDialog* m_host;
};

// The dialog as a window of its own: its text is the caption.
class DialogWindow : public SystemWindow {
public:
    DialogWindow(DialogHost* host, DWORD style) : SystemWindow(host, 0, style) {}

protected:
    void ShowText() override { widget->setWindowTitle(gbk::Decode(m_text)); }
};

// A control without WS_TABSTOP can still be focused with the mouse; the Tab key passes over it.
Qt::FocusPolicy FocusPolicyFor(DWORD style) {
    return (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

QRect PixelRect(const DialogUnits& units, const ControlTemplate& entry) {
    return QRect(units.X(entry.x), units.Y(entry.y), units.X(entry.cx), units.Y(entry.cy));
}

// Makes the control of one template entry, its widget a child of parent.
std::unique_ptr<SystemWindow> CreateControl(SystemDialog* host, const ControlTemplate& entry,
                                              QWidget* parent) {
    std::unique_ptr<SystemWindow> control;
    // Every kind needs a case that makes a control, since the code after the switch uses it
    // without a test.
    switch (entry.kind) {
        case ControlKind::DefPushButton:
        case ControlKind::PushButton:
        case ControlKind::AutoCheckBox:
        case ControlKind::AutoRadioButton:
            control = std::make_unique<ButtonControl>(host, entry, parent);
            break;
        case ControlKind::Edit:
            control = std::make_unique<EditControl>(host, entry, parent);
            break;
        case ControlKind::ListBox:
            control = std::make_unique<ListBoxControl>(host, entry, parent);
            break;
        case ControlKind::ComboBox:
            control = std::make_unique<ComboBoxControl>(host, entry, parent);
            break;
        case ControlKind::IpAddress:
            control = std::make_unique<IpAddressControl>(host, entry, parent);
            break;
        case ControlKind::Label:
        case ControlKind::GroupBox:
        case ControlKind::Icon:
            control = std::make_unique<StaticControl>(host, entry, parent);
            break;
    }
    QWidget* widget = control->widget;
    widget->setObjectName(QString::number(entry.id));
    // A widget that refuses focus by its nature, such as a label, keeps doing so whatever its
    // style says.
    if (widget->focusPolicy() != Qt::NoFocus) widget->setFocusPolicy(FocusPolicyFor(entry.style));

    QRect rect = PixelRect(System(host)->Units(), entry);
    // The template's height for a combo box covers its dropped list on Windows, whereas a Qt combo
    // box is only the closed field, so the widget's own height is taken. Icons ignore the
    // template's size as well.
    if (entry.kind == ControlKind::ComboBox) rect.setHeight(widget->sizeHint().height());
    if (entry.kind == ControlKind::Icon) rect.setSize(QSize(kIconSize, kIconSize));
    widget->setGeometry(rect);

    // The text is set without notification, so the program gets no change messages from controls
    // while the dialog is still being built.
    if (entry.text) control->SetText(entry.text, std::strlen(entry.text), false);
    return control;
}

}  // namespace

SystemDialog::SystemDialog(CDialog* dialog, const DialogTemplate& dialogTemplate, QWidget* owner)
    : DialogHost(dialog) {
    Build(dialogTemplate, owner);
}

SystemDialog::~SystemDialog() {
    // A keyboard move sets an application-wide override cursor; ending the move here keeps that
    // cursor from outliving the dialog.
    EndMove(true);
    Release();
    delete m_widget;
    m_widget = nullptr;
}

void SystemDialog::Build(const DialogTemplate& t, QWidget* owner) {
    InstallAccessibleInterfaces();
    InstallDevicePixelFrames();
    m_style = t.style;
    const QFont font = DialogFont(t);
    m_units = UnitsFor(font);

    m_widget = new DialogWidget(this, owner, FlagsFor(t.style, owner));
    // Child widgets inherit this font, which is the one the units were measured with, so the text
    // fits the rectangles computed from them.
    m_widget->setFont(font);
    m_widget->setFixedSize(m_units.X(t.cx), m_units.Y(t.cy));
    // When both coordinates are zero the placing is left to Qt. Otherwise the position counts from
    // the owner's top left corner, or from the screen's origin without an owner.
    if (t.x != 0 || t.y != 0) {
        const QPoint origin = owner ? owner->geometry().topLeft() : QPoint();
        m_widget->move(origin + QPoint(m_units.X(t.x), m_units.Y(t.y)));
    }
    auto self = std::make_unique<DialogWindow>(this, t.style);
    self->widget = m_widget;
    self->bound = m_dialog;
    if (t.caption) self->SetText(t.caption, std::strlen(t.caption), false);
    m_self = std::move(self);

    bool hasDefault = false;
    for (int i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& entry = t.controls[i];
        m_controls.push_back(CreateControl(this, entry, m_widget));
        // Entry i here describes m_controls[i], so the two lists must grow together. The pointers
        // lead into the template's own array, which has to outlive their use.
        m_templates.push_back(&entry);
        // The first default push button gives the id that Enter presses; later ones in the
        // template do not change it.
        if (entry.kind == ControlKind::DefPushButton && !hasDefault) {
            m_defaultId = entry.id;
            hasDefault = true;
        }
    }
    FormRadioGroups(t);
    IndexControlsById();
    // This needs a second pass, because a name is tied to two finished controls by pointer. A
    // negative index means that no other control names this one.
    for (int i = 0; i < t.controlCount; ++i) {
        const int naming = NamingControlIndex(t, i);
        if (naming < 0) continue;
        const auto& namingControl = m_controls[static_cast<size_t>(naming)];
        m_namings.push_back({m_controls[static_cast<size_t>(i)].get(), namingControl.get(),
                             MarksMnemonic(t.controls[naming])});
        ShowNamesBy(namingControl.get());
    }
    // Group boxes stand behind the controls they frame.
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_templates[i]->kind == ControlKind::GroupBox)
            System(m_controls[i].get())->widget->lower();

    m_widget->installEventFilter(this);
    // Filters go on all descendants, including the inner widgets of compound controls, so keys are
    // seen wherever the focus is. Only widgets that exist now are covered, hence the place after
    // the controls are made.
    for (QWidget* child : m_widget->findChildren<QWidget*>()) child->installEventFilter(this);

    if (t.style & WS_SYSMENU) {
        m_menuData.Reset();
        m_menu.m_impl = &m_menuData;
    }
}

void SystemDialog::FormRadioGroups(const DialogTemplate& t) {
    // A control with WS_GROUP starts a new group; auto radio buttons of one group
    // exclude each other, and none is marked at first.
    QButtonGroup* group = nullptr;
    // Any control with WS_GROUP ends the running group, not just a radio button. With radio A
    // (WS_GROUP), radio B, a label with WS_GROUP and radio C, A and B exclude each other and C
    // stands in a group of its own. The button groups belong to the dialog widget and are deleted
    // with it.
    for (int i = 0; i < t.controlCount; ++i) {
        if (t.controls[i].style & WS_GROUP) group = nullptr;
        if (t.controls[i].kind != ControlKind::AutoRadioButton) continue;
        if (!group) {
            group = new QButtonGroup(m_widget);
            group->setExclusive(true);
        }
        group->addButton(
            static_cast<ButtonControl*>(m_controls[static_cast<size_t>(i)].get())->Button());
    }
}

// Refreshes the accessible name of each control that the given one names, from its present text. A
// mnemonic marker is stripped only where the caption uses one, so a literal ampersand elsewhere
// survives.
void SystemDialog::ShowNamesBy(const PlatformWindow* naming) {
    for (const Naming& entry : m_namings) {
        if (entry.naming != naming) continue;
        const std::string& caption = entry.naming->Text();
        System(entry.named)->SetAccessibleName(
            gbk::Decode(entry.marksMnemonic ? WithoutMnemonic(caption) : caption));
    }
}

// Focus and key events often arrive at an inner widget, so a control is found by itself or by any
// widget inside it. The dialog's own widget belongs to no control and gives null.
SystemWindow* SystemDialog::ControlOf(const QWidget* widget) const {
    if (!widget) return nullptr;
    for (const auto& control : m_controls) {
        SystemWindow* own = System(control.get());
        if (own->widget == widget || own->widget->isAncestorOf(widget)) return own;
    }
    return nullptr;
}

// ---------------------------------------------------------------- events to the program

void SystemDialog::Command(UINT code, int id) {
    if (m_closing) return;
    const UINT command = static_cast<UINT>(id);
    PlatformWindow* from = Control(id);
    // Packed as Windows does it, with the code in the high word and the id in the low one:
    // EN_SETFOCUS (0x0100) from id 1001 (0x03E9) gives 0x010003E9. The last argument carries the
    // control's object, not a window handle.
    Dispatch(WM_COMMAND, code, command, (static_cast<WPARAM>(code) << 16) | (command & 0xFFFFu),
             reinterpret_cast<LPARAM>(from));
}

void SystemDialog::Notify(PlatformWindow* from, UINT code) {
    if (m_closing) return;
    // The header lives on the stack, so a handler may read it during the call but must not keep
    // its address.
    NMHDR header{from, static_cast<UINT_PTR>(static_cast<UINT>(from->id)), code};
    Dispatch(WM_NOTIFY, code, static_cast<UINT>(from->id), header.idFrom,
             reinterpret_cast<LPARAM>(&header));
}

// ---------------------------------------------------------------- the modal run

void SystemDialog::Run() {
    // End may have been called before the loop started, for instance while the dialog was being
    // initialised; then the window is never shown.
    if (m_ending) return;
    m_running = true;
    DispatchScope operatorLoop(DispatchSource::Operator);
    m_widget->exec();
    m_running = false;
}

void SystemDialog::End(int result) {
    m_result = result;
    // A repeated End replaces the result but does not close the window twice. m_ending is set
    // before done, so that a close event arising from it is accepted.
    if (m_ending) return;
    m_ending = true;
    if (!m_running) return;
    m_widget->done(result);
    // The window goes at the next event, even while the code that ended it keeps the
    // modal loop from returning; the widgets stay until the loop has returned.
    QTimer::singleShot(0, this, [this] { Destroy(); });
}

void SystemDialog::Destroy() {
    if (m_closing) return;
    EndMove(true);
    Dispatch(WM_DESTROY, 0, 0, 0, 0);
    Release();
}

void SystemDialog::OnShown() {
    // Scrolls wait for the boxes to have their width.
    for (auto& control : m_controls) System(control.get())->Queue();
}

// ---------------------------------------------------------------- focus and keys

bool SystemDialog::CanTakeFocus(const PlatformWindow* control) const {
    const QWidget* widget = System(control)->widget;
    // isHidden is asked rather than !isVisible, because before the dialog is shown its children
    // are not visible yet, and SetInitialFocus could find none of them.
    return (System(control)->style & WS_TABSTOP) && widget->isEnabled() && !widget->isHidden() &&
           widget->focusPolicy() != Qt::NoFocus;
}

void SystemDialog::SetInitialFocus() {
    for (const auto& control : m_controls)
        if (CanTakeFocus(control.get())) {
            System(control.get())->widget->setFocus(Qt::OtherFocusReason);
            return;
        }
}

bool SystemDialog::MoveFocus(bool forward) {
    QWidget* focus = QApplication::focusWidget();
    // If the focus is nowhere or in another window, the walk starts from the child this dialog
    // last had focused.
    if (!focus || focus->window() != m_widget) focus = m_widget->focusWidget();
    const int count = static_cast<int>(m_controls.size());
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (m_controls[static_cast<size_t>(i)].get() == ControlOf(focus)) current = i;
    for (int step = 1; step <= count; ++step) {
        // Adding count before the second remainder keeps the index from going negative: with 5
        // controls, going back from 0 gives (-1 % 5 + 5) % 5 = 4. With no current control the walk
        // starts at the near end. The last step returns to the current control, so a lone tab stop
        // keeps the focus.
        const int index = current < 0
                              ? (forward ? step - 1 : count - step)
                              : ((current + (forward ? step : -step)) % count + count) % count;
        PlatformWindow* control = m_controls[static_cast<size_t>(index)].get();
        if (CanTakeFocus(control)) {
            System(control)->widget->setFocus(forward ? Qt::TabFocusReason
                                                      : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True even when nothing could take the focus, so Qt does not go on to its own tab order.
    return true;
}

void SystemDialog::PressDefaultButton() {
    PlatformWindow* button = Control(m_defaultId);
    // A disabled default button swallows Enter, but an id without a control is still reported, so
    // a dialog without such a button can react to Enter.
    if (!button || System(button)->widget->isEnabled()) Command(BN_CLICKED, m_defaultId);
}

bool SystemDialog::HandleKey(QWidget* target, QKeyEvent* event) {
    if (m_moving) return HandleMoveKey(event);
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier, which would otherwise make it fail the
    // test for no modifiers below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Space && modifiers == Qt::AltModifier && HasSystemMenu()) {
        ShowSystemMenu(m_widget->mapToGlobal(QPoint(0, 0)));
        return true;
    }
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        Command(BN_CLICKED, IDCANCEL);
        return true;
    }
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || modifiers != Qt::NoModifier)
        return false;
    PlatformWindow* control = ControlOf(target);
    if (auto* edit = ControlCast<EditControl>(control); edit && edit->IsMultiLine())
        return false;  // a line break
    // A focused push button takes Enter instead of the default button. The key is used up even if
    // the button is disabled, so it never falls through to the default one.
    if (auto* button = ControlCast<ButtonControl>(control); button && button->IsPushButton()) {
        if (button->Button()->isEnabled()) button->Button()->click();
        return true;
    }
    PressDefaultButton();
    return true;
}

// Returning true withholds the event from its widget. Focus changes are reported and then let
// through, so the program hears of them before the widget itself handles them.
bool SystemDialog::eventFilter(QObject* watched, QEvent* event) {
    if (m_closing || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::KeyPress:
            return HandleKey(widget, static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            // Key presses during a move never reach the widgets, so their releases are held back
            // too.
            return m_moving;
        case QEvent::MouseButtonPress:
            if (!m_moving) return false;
            EndMove(true);
            return true;
        case QEvent::WindowDeactivate:
            // Without the activation no more arrow keys would arrive, so the move ends where the
            // window stands.
            if (m_moving && widget == m_widget) EndMove(true);
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (m_ending) return false;
            auto* edit = ControlCast<EditControl>(ControlOf(widget));
            // Only the edit's outer widget counts; an event from a widget inside it would report
            // the same change again. A popup, such as the context menu, borrows the focus only for
            // a while and is not reported.
            if (!edit || edit->widget != widget) return false;
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
            Command(event->type() == QEvent::FocusIn ? EN_SETFOCUS : EN_KILLFOCUS, edit->id);
            return false;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------- system menu

bool SystemDialog::IsSystemCommandAvailable(UINT command) const {
    const bool minimized = m_widget->isMinimized();
    // Windows reserves the low four bits of a system command, so they are masked off: 0xF012 is
    // judged as SC_MOVE, 0xF010. Items the program added itself reach the default and stay
    // enabled.
    switch (command & 0xFFF0u) {
        case SC_RESTORE:
            return minimized || m_widget->isMaximized();
        case SC_MOVE:
            return !minimized;
        case SC_SIZE:
        case SC_MAXIMIZE:
            return false;  // a fixed dialog frame
        case SC_MINIMIZE:
            return (m_style & WS_MINIMIZEBOX) && !minimized;
        default:
            return true;
    }
}

// As with GetSystemMenu, reverting restores the standard items and returns null, so the program
// must ask again to get the menu.
CMenu* SystemDialog::SystemMenu(bool revert) {
    if (!revert) return HasSystemMenu() ? &m_menu : nullptr;
    m_menuData.Reset();
    return nullptr;
}

void SystemDialog::ShowSystemMenu(const QPoint& globalPos) {
    if (!HasSystemMenu()) return;
    // Queued control changes are shown first, as the menu then holds this call until it is
    // dismissed.
    FlushAll();
    QMenu menu(m_widget);
    for (const PlatformMenuItem& item : m_menuData.items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(gbk::Decode(item.text));
        action->setData(item.id);
        action->setEnabled(IsSystemCommandAvailable(item.id));
    }
    QAction* chosen = menu.exec(globalPos);
    // The menu runs its own event loop, in which the dialog may have been torn down, so m_closing
    // is tested again before the command goes out.
    if (chosen && !m_closing) Dispatch(WM_SYSCOMMAND, 0, 0, chosen->data().toUInt(), 0);
}

void SystemDialog::StartMove() {
    if (m_moving || m_widget->isMinimized()) return;
    QWindow* window = m_widget->windowHandle();
    // The window system is asked to do the move first. Only if it declines, or there is no native
    // window yet, do the arrow keys take over through HandleMoveKey.
    if (window && window->startSystemMove()) return;
    m_moving = true;
    m_moveOrigin = m_widget->pos();
    QApplication::setOverrideCursor(Qt::SizeAllCursor);
}

// Each arrow press moves the window at once: Right twice and Ctrl+Up once shift it by (16, -1).
// Enter keeps the place and Escape goes back to m_moveOrigin.
bool SystemDialog::HandleMoveKey(QKeyEvent* event) {
    static const int kStep = 8;  // pixels per arrow key press; 1 with Ctrl
    const int step = (event->modifiers() & Qt::ControlModifier) ? 1 : kStep;
    QPoint by;
    switch (event->key()) {
        case Qt::Key_Left:
            by = QPoint(-step, 0);
            break;
        case Qt::Key_Right:
            by = QPoint(step, 0);
            break;
        case Qt::Key_Up:
            by = QPoint(0, -step);
            break;
        case Qt::Key_Down:
            by = QPoint(0, step);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EndMove(true);
            return true;
        case Qt::Key_Escape:
            EndMove(false);
            return true;
        default:
            return true;  // other keys wait for the move to end
    }
    m_widget->move(m_widget->pos() + by);
    return true;
}

// Does nothing unless a keyboard move is under way, so callers need not check and the override
// cursor is restored exactly once for each StartMove.
void SystemDialog::EndMove(bool keep) {
    if (!m_moving) return;
    m_moving = false;
    QApplication::restoreOverrideCursor();
    if (!keep) m_widget->move(m_moveOrigin);
}

// ---------------------------------------------------------------- icons and painting

void SystemDialog::ShowIcon(bool /*big*/) {
    // The icon is built anew from both sizes each time, so setting one does not lose the other;
    // that is why the parameter is not needed.
    QIcon merged;
    if (m_bigIcon) merged.addPixmap(IconPixmap(m_bigIcon, kBigIcon));
    if (m_smallIcon) merged.addPixmap(IconPixmap(m_smallIcon, kSmallIcon));
    m_widget->setWindowIcon(merged);
}

void SystemDialog::Paint() {
    if (m_closing) return;
    // BeginPaint hands out a device only while this is set, which ties all painting to the
    // WM_PAINT dispatch.
    m_painting = true;
    Dispatch(WM_PAINT, 0, 0, 0, 0);
    m_painting = false;
    // A device kept past the message paints no more.
    delete m_paintDevice;
    m_paintDevice = nullptr;
    m_paintUsers = 0;
}

// Nested calls share one device, counted by m_paintUsers: after two calls the first EndPaint
// leaves it and the second deletes it. Outside a paint message the result is null, so callers must
// test it.
PlatformPaintDevice* SystemDialog::BeginPaint() {
    if (!m_painting) return nullptr;
    if (!m_paintDevice) m_paintDevice = new PlatformPaintDevice(m_widget);
    ++m_paintUsers;
    return m_paintDevice;
}

void SystemDialog::EndPaint() {
    // A call without a matching BeginPaint is ignored, as the count never goes below zero.
    if (m_paintUsers > 0 && --m_paintUsers == 0) {
        delete m_paintDevice;
        m_paintDevice = nullptr;
    }
}

}  // namespace platform
