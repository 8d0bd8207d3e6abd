#include "support/Harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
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

namespace harness {
namespace {

const int kPollMs = 2;
const int kActivationWaitMs = 1000;
const char kIpAddressClass[] = "platform::IpAddressEdit";

// RunModal calls in progress; an answer arranged inside one ends with it.
int g_runDepth = 0;

struct PendingAnswer {
    QTimer* poller;
    int depth;
};

std::vector<PendingAnswer>& PendingAnswers() {
    static std::vector<PendingAnswer> pending;
    return pending;
}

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
    std::vector<QTimer*> lapsed;
    for (const PendingAnswer& answer : PendingAnswers())
        if (answer.depth >= fromDepth) lapsed.push_back(answer.poller);
    for (QTimer* poller : lapsed) ForgetAnswer(poller);
}

void ProcessEventsOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    usleep(500);
}

QWidget* Missing() {
    static QWidget* placeholder = new QWidget;
    return placeholder;
}

bool IsIpAddress(const QWidget* widget) { return widget->inherits(kIpAddressClass); }

QWidget* FocusTarget(QWidget* control) {
    QWidget* focus = control->window()->focusWidget();
    return focus ? focus : control;
}

// Selects the whole text, or puts the cursor after it.
void PrepareText(QWidget* widget, bool selectAll) {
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

void TypeCharacter(QWidget* target, QChar ch) {
    if (ch == QLatin1Char('\n'))
        QTest::keyClick(target, Qt::Key_Return);
    else if (ch.unicode() < 0x80)
        QTest::keyClick(target, ch.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

namespace internal {
void ForgetPendingAnswers() { ForgetAnswers(0); }
}  // namespace internal

INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body) {
    const int depth = ++g_runDepth;
    bool ran = false;
    QTimer starter;
    starter.setInterval(0);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        // Inside the dialog's own modal loop, once it is shown.
        QWidget* widget = platform::testing::WidgetOf(&dlg);
        if (!widget || !widget->isVisible() || platform::testing::ActiveModalDialog() != &dlg ||
            QApplication::activeModalWidget() != widget)
            return;
        starter.stop();
        WaitFor([widget] { return widget->isActiveWindow(); }, kActivationWaitMs);
        ran = true;
        body();
        if (platform::testing::ActiveModalDialog() == &dlg) dlg.EndDialog(IDCANCEL);
    });
    starter.start();
    const INT_PTR result = dlg.DoModal();
    starter.stop();
    ForgetAnswers(depth);
    --g_runDepth;
    if (!ran) ADD_FAILURE() << "the dialog ended before the test could act in it";
    return result;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() >= timeoutMs) return pred();
        ProcessEventsOnce();
    }
    return true;
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    do {
        ProcessEventsOnce();
    } while (clock.elapsed() < ms);
}

QWidget* Control(CWnd& dlg, int id) {
    QWidget* root = platform::testing::WidgetOf(&dlg);
    if (!root) {
        ADD_FAILURE() << "the dialog has no window, so no control " << id;
        return Missing();
    }
    const QList<QWidget*> found =
        root->findChildren<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    if (found.isEmpty()) {
        ADD_FAILURE() << "the dialog has no control " << id;
        return Missing();
    }
    return found.first();
}

void Click(CWnd& dlg, int id) {
    QWidget* widget = Control(dlg, id);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void Focus(CWnd& dlg, int id) {
    QWidget* widget = Control(dlg, id);
    QWidget* window = widget->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        WaitFor([window] { return window->isActiveWindow(); }, kActivationWaitMs);
    }
    widget->setFocus(Qt::OtherFocusReason);
}

int FocusedControlId() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        bool ok = false;
        const int id = w->objectName().toInt(&ok);
        if (ok) return id;
    }
    return 0;
}

void TypeInto(CWnd& dlg, int id, const std::string& utf8Text, bool replace) {
    QWidget* widget = Control(dlg, id);
    Focus(dlg, id);
    if (IsIpAddress(widget)) {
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
    for (QChar ch : QString::fromUtf8(utf8Text.c_str())) TypeCharacter(FocusTarget(widget), ch);
}

void PressKey(QWidget* widget, int qtKey) { QTest::keyClick(widget, static_cast<Qt::Key>(qtKey)); }

void WhenModalAppears(const std::function<void(QWidget* modal)>& answer) {
    // Modal windows open now are not the next one; the arrangement lapses when the
    // topmost of them closes before a new one opens over it.
    std::vector<QPointer<QWidget>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isModal()) open.emplace_back(widget);
    QPointer<QWidget> top = QApplication::activeModalWidget();
    const bool overTop = !top.isNull();

    auto* poller = new QTimer(qApp);
    poller->setInterval(kPollMs);
    QObject::connect(poller, &QTimer::timeout, poller, [poller, open, top, overTop, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool isNew =
            modal && modal->isVisible() && std::find(open.begin(), open.end(), modal) == open.end();
        const bool lapsed = overTop && (top.isNull() || !top->isVisible());
        if (!isNew && !lapsed) return;
        ForgetAnswer(poller);
        if (isNew) answer(modal);
    });
    PendingAnswers().push_back({poller, g_runDepth});
    poller->start();
}

std::string MessageBoxText(QWidget* box) {
    auto* messageBox = qobject_cast<QMessageBox*>(box);
    if (!messageBox) {
        ADD_FAILURE() << "not a message box";
        return std::string();
    }
    return messageBox->text().toStdString();
}

void Accept(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (!button) button = box->defaultButton();
        if (button)
            button->click();
        else
            box->accept();
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        QMetaObject::invokeMethod(files, "accept");
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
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

}  // namespace harness
