// The debug trace: one printf-style line each, where a debugger listens (the debugger's
// output on Windows, the system log at debug priority on Linux); on standard error too
// when the environment sets ZARVIO_TRACE=1.
#pragma once

void AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define TRACE AfxTrace
#define TRACE0(text) AfxTrace("%s", text)
