// UpdateData and the DDX routines: fields to controls and back.
#include <QString>
#include <climits>
#include <cstdio>
#include <limits>

#include "qt/Controls.h"
#include "qt/NumberField.h"

namespace {

int g_exchangeDepth = 0;
bool g_failurePromptOpen = false;

class ExchangeScope {
public:
    ExchangeScope() { ++g_exchangeDepth; }
    ~ExchangeScope() { --g_exchangeDepth; }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
};

// The control of this exchange's dialog, or nullptr once the exchange has failed.
PlatformWindow* ControlFor(CDataExchange* pDX, int nIDC) {
    if (pDX->HasFailed() || !pDX->m_pDlgWnd || !pDX->m_pDlgWnd->m_hWnd) return nullptr;
    return pDX->m_pDlgWnd->m_hWnd->host->Control(nIDC);
}

// The prompt, then the field focused with its text selected. A nested exchange that
// fails while the prompt is open fails without a prompt of its own.
void FailField(CDataExchange* pDX, PlatformWindow* control) {
    if (!g_failurePromptOpen) {
        g_failurePromptOpen = true;
        platform::ShowMessage(QString::fromUtf8("请键入一个整数。"), MB_ICONEXCLAMATION);
        if (!control->host->Closing()) control->FocusAndSelectAll();
        g_failurePromptOpen = false;
    }
    pDX->Fail();
}

template <class Number>
void ExchangeNumber(CDataExchange* pDX, int nIDC, Number& value, const char* format) {
    PlatformWindow* control = ControlFor(pDX, nIDC);
    if (!control) return;
    if (pDX->m_bSaveAndValidate) {
        long long parsed = 0;
        if (!platform::ParseWholeNumber(control->Text(), std::numeric_limits<Number>::min(),
                              std::numeric_limits<Number>::max(), parsed)) {
            FailField(pDX, control);
            return;
        }
        value = static_cast<Number>(parsed);
        return;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, format, value);
    control->SetText(text, static_cast<size_t>(length), false);
}

}  // namespace

bool platform::InExchange() { return g_exchangeDepth > 0; }

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    if (!m_hWnd) return FALSE;
    ExchangeScope scope;
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return !exchange.HasFailed();
}

void CWnd::DoDataExchange(CDataExchange* /*pDX*/) {}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd) return;  // bound by an earlier exchange
    PlatformWindow* control = ControlFor(pDX, nIDC);
    if (!control) return;
    control->bound = &rControl;
    rControl.m_hWnd = control;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    auto* button = dynamic_cast<platform::ButtonControl*>(ControlFor(pDX, nIDC));
    if (!button) return;
    if (pDX->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
    ExchangeNumber(pDX, nIDC, value, "%hd");
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { ExchangeNumber(pDX, nIDC, value, "%d"); }

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    PlatformWindow* control = ControlFor(pDX, nIDC);
    if (!control) return;
    if (pDX->m_bSaveAndValidate) {
        const std::string& text = control->Text();
        value.Assign(text.data(), text.size());
    } else {
        control->SetText(value.GetString(), static_cast<size_t>(value.GetLength()), false);
    }
}
