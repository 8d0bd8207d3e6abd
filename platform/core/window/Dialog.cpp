// CDialog and its dialog's window where they are the same on both systems: the event
// table and default handlers, the controls by id, the release of the program's objects.
#include <algorithm>

#include "core/window/Backend.h"

// Answers a dialog's basic commands and manages what its host holds. IDOK and IDCANCEL reach OnOK
// and OnCancel, which close through EndDialog and the host's End. Events go the other way, from
// the host through Dispatch to the dialog's handlers. Release cuts the ties to the program's
// objects; EndDialog does nothing once m_hWnd is null.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

void CDialog::EndDialog(int nResult) {
    if (m_hWnd) m_hWnd->host->End(nResult);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// A failed transfer from the controls keeps the dialog open; OnCancel skips the transfer, so it
// cannot be held up by bad input.
void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Built on the first call and returned by reference, so callers change the one list; it does not
// own the hosts.
std::vector<platform::DialogHost*>& platform::RunningDialogs() {
    static std::vector<DialogHost*> running;
    return running;
}

// ---------------------------------------------------------------- DialogHost

namespace platform {

DialogHost::DialogHost(CDialog* dialog) : m_dialog(dialog) {}

DialogHost::~DialogHost() = default;

bool DialogHost::Dispatch(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam,
                          LRESULT* result) {
    LRESULT value = 0;
    const bool handled = m_dialog->DispatchEvent(message, code, id, wParam, lParam, &value);
    if (result) *result = value;
    return handled;
}

// Builds a table indexed by id minus the lowest id; gaps stay nullptr. It holds raw pointers into
// m_controls, so it must be rebuilt when the controls change.
void DialogHost::IndexControlsById() {
    m_byId.clear();
    if (m_controls.empty()) return;
    const auto [low, high] =
        std::minmax_element(m_controls.begin(), m_controls.end(),
                            [](const auto& a, const auto& b) { return a->id < b->id; });
    // Ids 1000 to 1004 give a span of 5. The sum is done in long long because ids far apart could
    // overflow an int.
    const long long span = static_cast<long long>((*high)->id) - (*low)->id + 1;
    if (span > kMaxIdTable) return;
    m_firstId = (*low)->id;
    m_byId.assign(static_cast<size_t>(span), nullptr);
    // The first of the template's controls with an id is the one it names.
    for (auto control = m_controls.rbegin(); control != m_controls.rend(); ++control)
        m_byId[static_cast<size_t>((*control)->id - m_firstId)] = control->get();
}

// Scans in template order, so a duplicate id gives the same control as the table.
PlatformWindow* DialogHost::ControlByScan(int id) const {
    for (const auto& control : m_controls)
        if (control->id == id) return control.get();
    return nullptr;
}

// Runs once. m_closing is set before anything is undone, so from then on SetTimer returns 0 and
// Tick ignores late timer events.
void DialogHost::Release() {
    if (m_closing) return;
    m_closing = true;
    for (const Timer& timer : m_timers) StopSystemTimer(timer.id);
    m_timers.clear();
    for (auto& control : m_controls) {
        ForgetForScreen(control.get());
        control->Unbind();
    }
    if (m_self) {
        ForgetForScreen(m_self.get());
        m_self->Unbind();
    }
    // Clears the dialog's handle only while it still points into this host.
    if (m_dialog->m_hWnd && m_dialog->m_hWnd->host == this) m_dialog->m_hWnd = nullptr;
}

HICON DialogHost::SetIcon(HICON icon, bool big) {
    HICON& slot = big ? m_bigIcon : m_smallIcon;
    HICON previous = slot;
    slot = icon;
    ShowIcon(big);
    return previous;
}

}  // namespace platform
