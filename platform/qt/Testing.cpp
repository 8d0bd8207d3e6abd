// The window layer's seams for tests.
#include "platform/Testing.h"

#include "qt/Gbk.h"
#include "qt/WindowImpl.h"

namespace platform::testing {

void FlushScreen() { platform::FlushAll(); }

QString BoxTextFor(const std::string& bytes) { return platform::gbk::DecodeLines(bytes); }

QWidget* WidgetOf(const CWnd* wnd) { return platform::WidgetOf(wnd); }

}  // namespace platform::testing
