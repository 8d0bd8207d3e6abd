// CButton's check and DDX_Check over the button of either backend.
#include "core/window/Checks.h"

#include "core/window/Backend.h"

int CButton::GetCheck() const {
    platform::CheckControl* button = platform::ButtonCheck(m_hWnd);
    return button ? button->GetCheck() : 0;
}

void CButton::SetCheck(int nCheck) {
    if (platform::CheckControl* button = platform::ButtonCheck(m_hWnd)) button->SetCheck(nCheck);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    platform::CheckControl* button = platform::ButtonCheck(platform::ExchangedControl(pDX, nIDC));
    if (!button) return;
    if (pDX->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value);
}
