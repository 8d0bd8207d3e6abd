// The window layer's seams for tests.
#include "platform/Testing.h"

#include "qt/WindowImpl.h"

namespace platform::testing {

void FlushScreen() { platform::FlushAll(); }

QWidget* WidgetOf(const CWnd* wnd) { return wnd && wnd->m_hWnd ? wnd->m_hWnd->widget : nullptr; }

}  // namespace platform::testing
