// UpdateData and the DDX routines: fields to controls and back. A backend says how a
// control's text is read and written (its DataExchange.cpp).
#include <charconv>
#include <limits>
#include <type_traits>

#include "core/WholeNumber.h"
#include "core/window/Backend.h"

namespace {

int g_exchangeDepth = 0;
bool g_failurePromptOpen = false;

// "请键入一个整数。" in GBK.
const char kWholeNumberPrompt[] =
    "\xc7\xeb\xbc\xfc\xc8\xeb\xd2\xbb\xb8\xf6\xd5\xfb\xca\xfd\xa1\xa3";

class ExchangeScope {
public:
    ExchangeScope() { ++g_exchangeDepth; }
    ~ExchangeScope() { --g_exchangeDepth; }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
};

// The prompt, then the field focused with its text selected. A nested exchange that
// fails while the prompt is open fails without a prompt of its own. An exchange that a
// timer tick or a socket notification runs prompts once for the same text of a field: it
// fails silently after that, until the operator edits the field.
void FailField(CDataExchange* pDX, PlatformWindow* control) {
    if (!g_failurePromptOpen && control->prompt.ShouldPrompt(control->Text())) {
        g_failurePromptOpen = true;
        platform::ShowMessage(kWholeNumberPrompt, MB_ICONEXCLAMATION);
        if (!control->host->Closing()) control->FocusAndSelectAll();
        g_failurePromptOpen = false;
    }
    pDX->Fail();
}

// The lowest number a field of this type takes as typed: its own lowest, and for a 16-bit
// field without sign its signed form too (-32768..-1 stand for 32768..65535, the same bits).
template <class Number>
constexpr long long LowestTyped() {
    if constexpr (std::is_same_v<Number, WORD>) return std::numeric_limits<short>::min();
    return std::numeric_limits<Number>::min();
}

// A number is shown in decimal ("%d", "%hd", "%hu"), without the cost of printf: an exchange
// writes every field, and most of them hold what they held. A control whose text is the one
// the last exchange parsed or wrote is not converted again.
template <class Number>
void ExchangeNumber(CDataExchange* pDX, int nIDC, Number& value) {
    PlatformWindow* control = platform::ExchangedControl(pDX, nIDC);
    if (!control) return;
    const CString* kept = platform::KeptString(control);
    platform::NumberMemo& memo = control->numberMemo;
    const bool known = kept && memo.width == sizeof value && memo.text.SharesBufferWith(*kept);
    if (pDX->m_bSaveAndValidate) {
        if (known) {
            value = static_cast<Number>(memo.value);
            return;
        }
        long long parsed = 0;
        if (!platform::ParseWholeNumber(control->Text(), LowestTyped<Number>(),
                                        std::numeric_limits<Number>::max(), parsed)) {
            FailField(pDX, control);
            return;
        }
        value = static_cast<Number>(parsed);
        if (kept) memo = {*kept, parsed, sizeof value, false};
        return;
    }
    if (known && memo.shown && memo.value == value) return;
    char text[32];
    const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
    platform::WriteExchangedText(control, text, static_cast<size_t>(end - text));
    if (kept) memo = {*kept, value, sizeof value, true};
}

}  // namespace

bool platform::InExchange() { return g_exchangeDepth > 0; }

PlatformWindow* platform::ExchangedControl(CDataExchange* pDX, int nIDC) {
    if (pDX->HasFailed() || !pDX->m_pDlgWnd || !pDX->m_pDlgWnd->m_hWnd) return nullptr;
    return pDX->m_pDlgWnd->m_hWnd->host->Control(nIDC);
}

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
    PlatformWindow* control = platform::ExchangedControl(pDX, nIDC);
    if (!control) return;
    control->bound = &rControl;
    rControl.m_hWnd = control;
}

void DDX_Text(CDataExchange* pDX, int nIDC, short& value) { ExchangeNumber(pDX, nIDC, value); }

void DDX_Text(CDataExchange* pDX, int nIDC, WORD& value) { ExchangeNumber(pDX, nIDC, value); }

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { ExchangeNumber(pDX, nIDC, value); }

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    PlatformWindow* control = platform::ExchangedControl(pDX, nIDC);
    if (!control) return;
    if (pDX->m_bSaveAndValidate)
        platform::ReadExchangedText(control, value);
    else
        platform::WriteExchangedText(control, value);
}
