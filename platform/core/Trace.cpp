#include "platform/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DebugOutput.h"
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
    platform::WriteForDebugger(line);
    if (ShownOnStandardError()) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
}

namespace platform::testing {

void CaptureTrace(bool on) {
    g_capturing = on;
    // Text not yet taken is lost here, so TakeTrace has to come first.
    if (!on) g_captured.clear();
}

std::string TakeTrace() {
    std::string lines;
    lines.swap(g_captured);
    return lines;
}

}  // namespace platform::testing
