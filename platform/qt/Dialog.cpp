// CDialog's modal run of a dialog template over Qt; the modal owner.
#include <QApplication>
#include <QDialog>
#include <algorithm>

#include "core/DispatchSource.h"
#include "platform/Testing.h"
#include "qt/WindowImpl.h"

namespace platform {
namespace {

// DoModal appends each host as its dialog starts, so the search from the back meets the innermost
// first. A dialog that is ending but whose DoModal has not yet returned is passed over and owns no
// new window.
DialogHost* InnermostRunning() {
    auto& running = RunningDialogs();
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        if (!(*it)->Ending()) return *it;
    return nullptr;
}

// The given parent's window, else the dialog that is active now.
QWidget* OwnerFor(CWnd* parent) {
    if (QWidget* widget = WidgetOf(parent)) return widget->window();
    if (DialogHost* host = InnermostRunning()) return System(host)->Widget();
    return QApplication::activeModalWidget();
}

void Reactivate(QWidget* owner) {
    if (owner && owner->isVisible()) owner->activateWindow();
}

}  // namespace

QWidget* ModalOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (DialogHost* host = InnermostRunning()) return System(host)->Widget();
    return QApplication::activeWindow();
}

int RunModalWidget(QDialog& modal, QWidget* owner) {
    FlushAll();
    DispatchScope operatorLoop(DispatchSource::Operator);
    const int result = modal.exec();
    Reactivate(owner);
    return result;
}

}  // namespace platform

namespace platform::testing {

CWnd* ActiveModalDialog() {
    DialogHost* host = InnermostRunning();
    return host ? host->Dialog() : nullptr;
}

}  // namespace platform::testing

INT_PTR CDialog::DoModal() {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate || !qobject_cast<QApplication*>(QCoreApplication::instance()) || m_hWnd)
        return -1;
    platform::FlushAll();
    QWidget* owner = platform::OwnerFor(m_pParentWnd);
    auto host = std::make_unique<platform::SystemDialog>(this, *dialogTemplate, owner);
    m_hWnd = host->Self();
    auto& running = platform::RunningDialogs();
    running.push_back(host.get());

    if (OnInitDialog()) host->SetInitialFocus();
    platform::FlushAll();
    host->Run();
    const int result = host->Result();

    host->Destroy();
    running.erase(std::find(running.begin(), running.end(), host.get()));
    host.reset();
    platform::Reactivate(owner);
    return result;
}
