#ifdef _WIN32
#include "win32/Win32.h"  // first: OutputDebugStringA
#else
#include <syslog.h>
#endif

#include "platform/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Testing.h"

namespace {
bool g_capturing = false;
std::string g_captured;

// ZARVIO_TRACE=1 (any value but empty and 0) shows the lines on standard error as well.
bool ShownOnStandardError() {
    static const bool shown = [] {
        const char* value = std::getenv("ZARVIO_TRACE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return shown;
}

// One line where a debugger listens: the debugger's output on Windows, the system log at
// debug priority on Linux.
void WriteForDebugger(const std::string& line) {
#ifdef _WIN32
    ::OutputDebugStringA(line.c_str());
#else
    ::syslog(LOG_USER | LOG_DEBUG, "%.*s", static_cast<int>(line.size() - 1), line.c_str());
#endif
}
}  // namespace

void AfxTrace(const char* format, ...) {
    char formatted[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(formatted, sizeof formatted, format, args);
    va_end(args);
    if (g_capturing) {
        g_captured += formatted;
        return;
    }
    // One line each.
    std::string line = formatted;
    if (line.empty() || line.back() != '\n') line += '\n';
    WriteForDebugger(line);
    if (ShownOnStandardError()) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
}

namespace platform::testing {

void CaptureTrace(bool on) {
    g_capturing = on;
    if (!on) g_captured.clear();
}

std::string TakeTrace() {
    std::string lines;
    lines.swap(g_captured);
    return lines;
}

}  // namespace platform::testing
