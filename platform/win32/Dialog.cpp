// CDialog's modal run of a dialog template by the system's modal loop; the modal owner.
#include "win32/Win32.h"

#include <algorithm>

#include "core/DispatchSource.h"
#include "win32/WindowImpl.h"

namespace platform {
namespace {

DialogHost* InnermostRunning() {
    auto& running = RunningDialogs();
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        if (!(*it)->Ending() && System(*it)->Handle()) return *it;
    return nullptr;
}

// The given parent's window, else the dialog that runs now, else the active window.
WinHWND OwnerFor(CWnd* parent) {
    if (parent && parent->m_hWnd) return ::GetAncestor(System(parent)->handle, GA_ROOT);
    return ModalOwner();
}

}  // namespace

WinHWND ModalOwner() {
    if (DialogHost* host = InnermostRunning()) return platform::System(host)->Handle();
    return ::GetActiveWindow();
}

}  // namespace platform

namespace platform::testing {

CWnd* ActiveModalDialog() {
    DialogHost* host = InnermostRunning();
    return host ? host->Dialog() : nullptr;
}

void FlushScreen() {
    FlushAll();
    for (DialogHost* host : RunningDialogs())
        if (platform::System(host)->Handle()) ::UpdateWindow(platform::System(host)->Handle());
}

}  // namespace platform::testing

// ---------------------------------------------------------------- CDialog

INT_PTR CDialog::DoModal() {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate || m_hWnd) return -1;
    const WinHWND owner = platform::OwnerFor(m_pParentWnd);
    platform::SystemDialog host(this, *dialogTemplate);
    auto& running = platform::RunningDialogs();
    running.push_back(&host);
    platform::FlushAll();
    const platform::DispatchScope operatorLoop(platform::DispatchSource::Operator);
    const INT_PTR result = host.Run(owner);
    running.erase(std::find(running.begin(), running.end(), &host));
    return result;
}
