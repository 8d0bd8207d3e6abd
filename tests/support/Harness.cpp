// The harness of tests/support/Harness.h over Qt widgets.
#include "support/QtHarness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <vector>

#include "platform/Testing.h"
#include "support/TestRun.h"

namespace harness {
namespace {

// Interval in milliseconds of the timers that WhenModalAppears starts, so an answer runs soon
// after its window opens.
const int kPollMs = 2;
// Upper limit on waiting for a window to become active. RunModal and Focus ignore the outcome of
// that wait and carry on once it has passed.
const int kActivationWaitMs = 1000;
// Compared by name through the meta-object in IsIpAddress, so it has to match the class's full
// name, namespace included.
const char kIpAddressClass[] = "platform::IpAddressEdit";

// RunModal calls in progress; an answer arranged inside one ends with it.
int g_runDepth = 0;

// One armed WhenModalAppears timer, with the value of g_runDepth when it was armed. The entry goes
// away together with the timer in ForgetAnswer.
struct PendingAnswer {
    QTimer* poller;
    int depth;
};

std::vector<PendingAnswer>& PendingAnswers() {
    static std::vector<PendingAnswer> pending;
    return pending;
}

// Stops the timer at once but only schedules its deletion. It is called from inside the timer's
// own timeout handler, and deleting the timer there would destroy the captures that the handler
// still uses.
void ForgetAnswer(QTimer* poller) {
    poller->stop();
    poller->deleteLater();
    auto& pending = PendingAnswers();
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [poller](const PendingAnswer& p) { return p.poller == poller; }),
                  pending.end());
}

// The answers arranged at this depth of RunModal calls or deeper.
void ForgetAnswers(int fromDepth) {
    // Gathered first, because ForgetAnswer erases from the very vector this loop walks.
    std::vector<QTimer*> lapsed;
    for (const PendingAnswer& answer : PendingAnswers())
        if (answer.depth >= fromDepth) lapsed.push_back(answer.poller);
    for (QTimer* poller : lapsed) ForgetAnswer(poller);
}

// processEvents returns immediately when nothing is queued, so the half millisecond of sleep keeps
// the loops in WaitFor and Pump from spinning at full speed.
void ProcessEventsOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    usleep(500);
}

QWidget* Missing() {
    static QWidget* placeholder = new QWidget;
    return placeholder;
}

bool IsIpAddress(const QWidget* widget) { return widget->inherits(kIpAddressClass); }

// Takes the focus widget of the control's window, which may be a child of the control, such as one
// field of an address box. Without one, the control itself gets the keys.
QWidget* FocusTarget(QWidget* control) {
    QWidget* focus = control->window()->focusWidget();
    return focus ? focus : control;
}

// Selects the whole text, or puts the cursor after it.
void PrepareText(QWidget* widget, bool selectAll) {
    // A combo box that is not editable has no line edit. The pointer is then null, both casts
    // below yield null and nothing is done.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) widget = combo->lineEdit();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (selectAll)
            edit->selectAll();
        else
            edit->end(false);
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        if (selectAll)
            box->selectAll();
        else
            box->moveCursor(QTextCursor::End);
    }
}

// Characters below 0x80 go as real key codes, so 'a' (0x61) arrives as the A key. Others, such as
// U+00E9, have no such mapping here and are sent as an unknown key carrying the text.
void TypeCharacter(QWidget* target, QChar ch) {
    if (ch == QLatin1Char('\n'))
        QTest::keyClick(target, Qt::Key_Return);
    else if (ch.unicode() < 0x80)
        QTest::keyClick(target, ch.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

// Depths start at 0, so this drops the answers of every depth, including those arranged outside
// any RunModal.
void internal::ForgetPendingAnswers() { ForgetAnswers(0); }

// DoModal blocks until the dialog ends, so body has to run from a timer that the dialog's own
// event loop fires. Returns what DoModal returned, which is the result of the EndDialog below if
// body left the dialog open.
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body) {
    const int depth = ++g_runDepth;
    bool ran = false;
    QTimer starter;
    starter.setInterval(0);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        // Inside the dialog's own modal loop, once it is shown.
        QWidget* widget = platform::testing::WidgetOf(&dlg);
        // The timer keeps firing until all of these hold: the window exists, is shown, and is the
        // front modal for both the platform layer and Qt.
        if (!widget || !widget->isVisible() || platform::testing::ActiveModalDialog() != &dlg ||
            QApplication::activeModalWidget() != widget)
            return;
        // Stopped before anything below processes events, so that body runs once per call.
        starter.stop();
        WaitFor([widget] { return widget->isActiveWindow(); }, kActivationWaitMs);
        ran = true;
        body();
        // Ends a dialog that body left open, as DoModal would otherwise not return. The check
        // skips this when body has already closed it.
        if (platform::testing::ActiveModalDialog() == &dlg) dlg.EndDialog(IDCANCEL);
    });
    starter.start();
    const INT_PTR result = dlg.DoModal();
    starter.stop();
    // Must come before the decrement. With an outer call at depth 1 and a nested one at 2, the
    // nested return drops the answers of depth 2 and leaves those of depth 1 armed.
    ForgetAnswers(depth);
    --g_runDepth;
    if (!ran) ADD_FAILURE() << "the dialog ended before the test could act in it";
    return result;
}

// The condition is tested before any waiting, so one that already holds succeeds even with a
// timeout of 0. It runs repeatedly, between rounds of event processing.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // A last test after the time is up, so a condition that came true during the final round
        // still counts.
        if (clock.elapsed() >= timeoutMs) return pred();
        ProcessEventsOnce();
    }
    return true;
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    // The body comes first, so Pump(0) still processes events once.
    do {
        ProcessEventsOnce();
    } while (clock.elapsed() < ms);
}

namespace {

QWidget* ControlWidget(CWnd& dlg, int id) {
    QWidget* root = platform::testing::WidgetOf(&dlg);
    if (!root) {
        ADD_FAILURE() << "the dialog has no window, so no control " << id;
        return Missing();
    }
    // A control is found by its id in decimal as object name: id 1001 is the child named "1001".
    // Only direct children count, so a widget deeper down with the same name is not taken for it.
    const QList<QWidget*> found =
        root->findChildren<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    if (found.isEmpty()) {
        ADD_FAILURE() << "the dialog has no control " << id;
        return Missing();
    }
    return found.first();
}

QWidget* WindowOf(CWnd& dlg) {
    QWidget* window = platform::testing::WidgetOf(&dlg);
    if (!window) ADD_FAILURE() << "the dialog has no window";
    return window ? window : Missing();
}

Qt::Key QtKey(Key key) {
    switch (key) {
        case Key::Return: return Qt::Key_Return;
        case Key::Escape: return Qt::Key_Escape;
        case Key::Tab: return Qt::Key_Tab;
        case Key::Home: return Qt::Key_Home;
        case Key::End: return Qt::Key_End;
        case Key::Minus: return Qt::Key_Minus;
        case Key::Down: return Qt::Key_Down;
        case Key::Space: return Qt::Key_Space;
        case Key::Delete: return Qt::Key_Delete;
    }
    return Qt::Key_unknown;
}

// Translates the harness's bit flags one by one; bits other than kControl and kShift are ignored.
Qt::KeyboardModifiers QtModifiers(int modifiers) {
    Qt::KeyboardModifiers held = Qt::NoModifier;
    if (modifiers & kControl) held |= Qt::ControlModifier;
    if (modifiers & kShift) held |= Qt::ShiftModifier;
    return held;
}

// Returns null after recording a failure, so callers must check. A missing control records two
// failures, since the placeholder is no list box either.
QListWidget* ListOf(CWnd& dlg, int id) {
    auto* list = qobject_cast<QListWidget*>(ControlWidget(dlg, id));
    if (!list) ADD_FAILURE() << "control " << id << " is no list box";
    return list;
}

QWidget* W(Modal modal) { return static_cast<QWidget*>(modal.window); }
Modal ModalOf(QWidget* widget) { return Modal{widget}; }

}  // namespace

void Click(CWnd& dlg, int id) {
    QWidget* widget = ControlWidget(dlg, id);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Keyboard focus only takes effect in an active window, so the window is activated first and given
// up to kActivationWaitMs to become so.
void Focus(CWnd& dlg, int id) {
    QWidget* widget = ControlWidget(dlg, id);
    QWidget* window = widget->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        WaitFor([window] { return window->isActiveWindow(); }, kActivationWaitMs);
    }
    widget->setFocus(Qt::OtherFocusReason);
}

int FocusedControlId() {
    // Climbs from the focused widget to the first ancestor whose name is a number. Focus inside a
    // compound control thus yields the id of the control. The result is 0 when no name on the way
    // is numeric.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        bool ok = false;
        const int id = w->objectName().toInt(&ok);
        if (ok) return id;
    }
    return 0;
}

void TypeInto(CWnd& dlg, int id, const std::string& utf8Text, bool replace) {
    QWidget* widget = ControlWidget(dlg, id);
    Focus(dlg, id);
    if (IsIpAddress(widget)) {
        // An address box is made of several line edits. For a replacement each one is emptied with
        // its own key press; typing then starts in the first field, whether or not anything was
        // replaced.
        const QList<QLineEdit*> fields =
            widget->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        if (replace)
            for (QLineEdit* field : fields) {
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Delete);
            }
        if (!fields.isEmpty()) fields.first()->setFocus(Qt::OtherFocusReason);
    } else {
        PrepareText(widget, replace);
    }
    // The target is looked up again for each character, so typing follows the focus when it moves
    // to another field. The text ends at the first zero byte, as it is passed as a C string.
    for (QChar ch : QString::fromUtf8(utf8Text.c_str())) TypeCharacter(FocusTarget(widget), ch);
}

// Types at a cursor position counted in UTF-16 units, or at the end when position is negative.
// Unlike TypeInto, it leaves the existing text and sends a surrogate pair as one key event.
void TypeAt(CWnd& dlg, int id, int position, const std::string& utf8Text) {
    Focus(dlg, id);
    platform::testing::FlushScreen();
    auto* box = qobject_cast<QPlainTextEdit*>(ControlWidget(dlg, id));
    if (!box) {
        ADD_FAILURE() << "control " << id << " is no multi-line box";
        return;
    }
    QTextCursor cursor = box->textCursor();
    if (position < 0)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(position);
    // textCursor() hands out a copy, so the move has no effect on the box until it is set back.
    box->setTextCursor(cursor);
    const QString text = QString::fromUtf8(utf8Text.c_str());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            QTest::keyClick(box, Qt::Key_Return);
            continue;
        }
        // U+1F600 takes two units: both go out in one event, i advances by 1 here and by 1 in the
        // loop header, and the next character follows.
        const qsizetype units = text[i].isHighSurrogate() ? 2 : 1;  // one character
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, units),
                            Qt::NoModifier);
        i += units - 1;
    }
}

void PasteText(CWnd& dlg, int id, const std::string& utf8Text) {
    QWidget* widget = ControlWidget(dlg, id);
    widget->setFocus();
    const QString text = QString::fromUtf8(utf8Text.c_str());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Sets the text directly, without the clipboard. Qt then emits textChanged but not
        // textEdited.
        edit->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        // Over the whole text, from the clipboard, as the box's Paste does.
        box->selectAll();
        // Replaces whatever the clipboard held, and the text stays there afterwards.
        QApplication::clipboard()->setText(text);
        box->paste();
    } else {
        ADD_FAILURE() << "control " << id << " takes no text";
    }
}

void Type(const std::string& utf8Text) {
    for (QChar ch : QString::fromUtf8(utf8Text.c_str())) {
        // Asked for each character, because a key may move the focus or close the window. If the
        // focus is lost midway, the rest of the text is not typed.
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            ADD_FAILURE() << "nothing has the focus to type into";
            return;
        }
        TypeCharacter(focus, ch);
    }
}

void PressKey(Key key, int modifiers) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        ADD_FAILURE() << "nothing has the focus";
        return;
    }
    QTest::keyClick(focus, QtKey(key), QtModifiers(modifiers));
}

// Sends the key straight to the control without giving it the focus first, unlike TypeInto.
void PressKeyIn(CWnd& dlg, int id, Key key, int modifiers) {
    QTest::keyClick(ControlWidget(dlg, id), QtKey(key), QtModifiers(modifiers));
}

// The key goes to the window itself, not to the child that has the focus.
void PressKeyInWindow(CWnd& dlg, Key key) { QTest::keyClick(WindowOf(dlg), QtKey(key)); }

// Reads line edits and multi-line boxes. Other controls, combo boxes among them, give an empty
// string without recording a failure.
std::string ShownText(CWnd& dlg, int id) {
    platform::testing::FlushScreen();
    QWidget* widget = ControlWidget(dlg, id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return box->toPlainText().toStdString();
    return {};
}

std::string BoxTextFor(const std::string& bytes) {
    return platform::testing::BoxTextFor(bytes).toStdString();
}

std::string SelectedText(CWnd& dlg, int id) {
    platform::testing::FlushScreen();
    QWidget* widget = ControlWidget(dlg, id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->selectedText().toStdString();
    // Qt marks paragraph breaks in a cursor's selected text with U+2029 instead of '\n', so a
    // selection over several lines differs from the matching part of ShownText.
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
        return box->textCursor().selectedText().toStdString();
    return {};
}

// A control that is not a button counts as unchecked, without a failure of its own.
bool IsChecked(CWnd& dlg, int id) {
    auto* button = qobject_cast<QAbstractButton*>(ControlWidget(dlg, id));
    return button && button->isChecked();
}

void ClickRow(CWnd& dlg, int id, int row, int modifiers) {
    QListWidget* list = ListOf(dlg, id);
    if (!list) return;
    platform::testing::FlushScreen();
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the list. The row must exist and be scrolled into view.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, QtModifiers(modifiers), rect.center());
}

void ClickBelowRows(CWnd& dlg, int id, int modifiers) {
    QListWidget* list = ListOf(dlg, id);
    if (!list) return;
    platform::testing::FlushScreen();
    // Two pixels above the bottom edge, in the middle: a viewport of 200 by 100 is clicked at
    // (100, 98). This misses the rows only while they leave that spot free.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, QtModifiers(modifiers),
                      QPoint(list->viewport()->width() / 2, list->viewport()->height() - 2));
}

std::vector<int> SelectedRows(CWnd& dlg, int id) {
    std::vector<int> rows;
    QListWidget* list = ListOf(dlg, id);
    if (!list) return rows;
    platform::testing::FlushScreen();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

bool IsFrontModal(CWnd& dlg) {
    QWidget* window = platform::testing::WidgetOf(&dlg);
    return window && QApplication::activeModalWidget() == window;
}

// Goes through the window's close event, which the window may refuse, so it can still be open
// afterwards.
void CloseWindow(CWnd& dlg) { WindowOf(dlg)->close(); }
void Minimize(CWnd& dlg) { WindowOf(dlg)->showMinimized(); }
void Restore(CWnd& dlg) { WindowOf(dlg)->showNormal(); }

WindowLook LookOf(CWnd& dlg) {
    QWidget* window = WindowOf(dlg);
    WindowLook look;
    look.caption = window->windowTitle().toStdString();
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    look.hasIcon16 = sizes.contains(QSize(16, 16));
    look.hasIcon32 = sizes.contains(QSize(32, 32));
    look.maximizeBox = window->windowFlags() & Qt::WindowMaximizeButtonHint;
    look.minimizeBox = window->windowFlags() & Qt::WindowMinimizeButtonHint;
    // A window counts as fixed when its smallest and largest allowed sizes agree in both width and
    // height.
    look.fixedSize = window->minimumSize() == window->maximumSize();
    // Qt reports -1 here when the font size was given in pixels.
    look.fontPoints = window->font().pointSize();
    look.fontFamily = window->font().family().toStdString();
    return look;
}

struct Ticker::Impl {
    QTimer timer;
};

// Ticks arrive only while events are being processed, for instance inside RunModal, WaitFor or
// Pump. The timer belongs to the Ticker, so destroying the Ticker ends them.
Ticker::Ticker(int periodMs, std::function<void()> tick) : m_impl(std::make_unique<Impl>()) {
    QObject::connect(&m_impl->timer, &QTimer::timeout, std::move(tick));
    m_impl->timer.start(periodMs);
}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
Ticker::~Ticker() = default;
// Returns at once, so it has to be called before the action that opens the window. The answer runs
// at most once, from a timer fired by whichever event loop is then running.
void WhenModalAppears(const std::function<void(Modal modal)>& answer) {
    // Modal windows open now are not the next one; the arrangement lapses when the
    // topmost of them closes before a new one opens over it.
    std::vector<QPointer<QWidget>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isModal()) open.emplace_back(widget);
    // overTop keeps apart two cases in which top is null later: no modal window was open at the
    // start, or there was one and it has been destroyed.
    QPointer<QWidget> top = QApplication::activeModalWidget();
    const bool overTop = !top.isNull();

    auto* poller = new QTimer(qApp);
    poller->setInterval(kPollMs);
    QObject::connect(poller, &QTimer::timeout, poller, [poller, open, top, overTop, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // The list holds QPointers, which turn null when their window is destroyed, so a new
        // window that happens to reuse an old address still counts as new.
        const bool isNew =
            modal && modal->isVisible() && std::find(open.begin(), open.end(), modal) == open.end();
        const bool lapsed = overTop && (top.isNull() || !top->isVisible());
        if (!isNew && !lapsed) return;
        // Disarmed before the answer runs, since the answer may process events or arrange the next
        // answer itself. If a new window has appeared and the old top has closed as well, the
        // answer is still given.
        ForgetAnswer(poller);
        if (isNew) answer(ModalOf(modal));
    });
    // Outside RunModal the depth is 0, which the end of a RunModal call never reaches; such an
    // answer stays until it fires, lapses or ForgetPendingAnswers is called.
    PendingAnswers().push_back({poller, g_runDepth});
    poller->start();
}

// Reports only message boxes and file dialogs. For another kind of dialog, or none at all, the
// returned Modal is empty.
Modal FrontModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (qobject_cast<QMessageBox*>(modal) || qobject_cast<QFileDialog*>(modal))
        return ModalOf(modal);
    return Modal{};
}

ModalKind KindOf(Modal modal) {
    QWidget* widget = W(modal);
    // QMessageBox and QFileDialog both derive from QDialog, so they have to be tested before it.
    if (qobject_cast<QMessageBox*>(widget)) return ModalKind::MessageBox;
    if (qobject_cast<QFileDialog*>(widget)) return ModalKind::FileDialog;
    if (qobject_cast<QDialog*>(widget)) return ModalKind::Dialog;
    return ModalKind::None;
}

std::string MessageBoxText(Modal box) {
    auto* messageBox = qobject_cast<QMessageBox*>(W(box));
    if (!messageBox) {
        ADD_FAILURE() << "not a message box";
        return std::string();
    }
    return messageBox->text().toStdString();
}

std::string Caption(Modal modal) {
    return W(modal) ? W(modal)->windowTitle().toStdString() : std::string();
}

std::vector<std::string> Labels(Modal modal) {
    std::vector<std::string> labels;
    if (!W(modal)) return labels;
    // Searches all levels of children. Labels without text, such as those that only show a
    // picture, are left out.
    for (QLabel* label : W(modal)->findChildren<QLabel*>())
        if (!label->text().isEmpty()) labels.push_back(label->text().toStdString());
    return labels;
}

// Presses a button where one can be found, so that the handlers connected to it run: OK or else
// the default one in a message box, the default one in other dialogs. Only without such a button
// is accept() called directly.
void Accept(Modal modal) {
    QWidget* widget = W(modal);
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (!button) button = box->defaultButton();
        if (button)
            button->click();
        else
            box->accept();
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(widget)) {
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(files, "accept");
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isDefault()) {
                button->click();
                return;
            }
        dialog->accept();
        return;
    }
    ADD_FAILURE() << "not a dialog";
}

void Escape(Modal modal) {
    if (W(modal)) QTest::keyClick(W(modal), Qt::Key_Escape);
}

// False means nothing was pressed, either because this is no message box or because it has no Yes
// button.
bool PressYes(Modal box) {
    auto* messageBox = qobject_cast<QMessageBox*>(W(box));
    QAbstractButton* yes = messageBox ? messageBox->button(QMessageBox::Yes) : nullptr;
    if (!yes) return false;
    yes->click();
    return true;
}

FileDialogLook LookOf(Modal fileDialog) {
    FileDialogLook look;
    auto* dialog = qobject_cast<QFileDialog*>(W(fileDialog));
    if (!dialog) {
        ADD_FAILURE() << "not a file dialog";
        return look;
    }
    look.save = dialog->acceptMode() == QFileDialog::AcceptSave;
    for (const QString& filter : dialog->nameFilters()) look.filters.push_back(filter.toStdString());
    // Only the name is kept: a selection of /tmp/a.txt gives "a.txt". With nothing selected,
    // proposedName keeps its initial value.
    if (!dialog->selectedFiles().isEmpty())
        look.proposedName = QFileInfo(dialog->selectedFiles().first()).fileName().toStdString();
    return look;
}

void ChooseFile(Modal fileDialog, const std::string& path) {
    auto* dialog = qobject_cast<QFileDialog*>(W(fileDialog));
    if (!dialog) {
        ADD_FAILURE() << "not a file dialog";
        return;
    }
    dialog->selectFile(QString::fromStdString(path));
    // The cast reaches the public QDialog::accept; as it is virtual, the file dialog's own version
    // runs.
    static_cast<QDialog*>(dialog)->accept();
}

void CancelFileDialog(Modal fileDialog) {
    if (auto* dialog = qobject_cast<QFileDialog*>(W(fileDialog))) dialog->reject();
}

}  // namespace harness

// ---- for tests of the Qt window layer

namespace harness {

QWidget* Control(CWnd& dlg, int id) { return ControlWidget(dlg, id); }

void PressKey(QWidget* widget, int qtKey) { QTest::keyClick(widget, static_cast<Qt::Key>(qtKey)); }

QWidget* WidgetOf(Modal modal) { return W(modal); }

// The inner lambda takes a Modal, which selects the other overload rather than this one. It holds
// a copy of answer, as it runs after this call has returned.
void WhenModalAppears(const std::function<void(QWidget* modal)>& answer) {
    WhenModalAppears([answer](Modal modal) { answer(W(modal)); });
}

std::string MessageBoxText(QWidget* box) { return MessageBoxText(ModalOf(box)); }

void Accept(QWidget* modal) { Accept(ModalOf(modal)); }

}  // namespace harness
