/*
 * Formats a trace message and either appends it to a buffer for tests or writes it to standard
 * error and, on Windows, to the debugger. CaptureTrace switches between the two; TakeTrace empties
 * the buffer without ending the capture.
 */
#ifdef _WIN32
#include "win32/Win32.h"  // first: OutputDebugStringA
#endif

#include "platform/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Testing.h"

namespace {
bool g_capturing = false;
std::string g_captured;
}  // namespace

void AfxTrace(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 1023 characters and the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (g_capturing) {
        g_captured += line;
        return;
    }
    // One line each on standard error (and, on Windows, the debugger's output).
    const size_t length = std::strlen(line);
    // An empty message counts as not ended and prints a bare newline.
    const bool ended = length > 0 && line[length - 1] == '\n';
#ifdef _WIN32
    ::OutputDebugStringA(line);
    if (!ended) ::OutputDebugStringA("\n");
#endif
    std::fputs(line, stderr);
    if (!ended) std::fputc('\n', stderr);
    std::fflush(stderr);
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
