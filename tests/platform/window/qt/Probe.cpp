// The Qt window suite's probe handlers.
#include "Probe.h"

namespace window_test {

BEGIN_MESSAGE_MAP(ProbeDialog, ProbeDialogBase)
ON_BN_CLICKED(kCheck, OnCheck)
ON_BN_CLICKED(kRadioA, OnRadioA)
ON_EN_UPDATE(kShortField, OnUpdateShort)
ON_EN_CHANGE(kShortField, OnChangeShort)
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void ProbeDialog::OnSysCommand(UINT id, LPARAM lParam) {
    Record(WM_SYSCOMMAND, 0, 0, id);
    CDialog::OnSysCommand(id, lParam);
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace window_test
