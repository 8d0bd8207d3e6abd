// The system's own headers alone: the platform's spell some of their names otherwise.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <syslog.h>
#endif

#include "core/DebugOutput.h"

void platform::WriteForDebugger(const std::string& line) {
#ifdef _WIN32
    ::OutputDebugStringA(line.c_str());
#else
    ::syslog(LOG_USER | LOG_DEBUG, "%.*s", static_cast<int>(line.size() - 1), line.c_str());
#endif
}
