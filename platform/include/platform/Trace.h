// The debug trace: one printf-style line each, on standard error.
#pragma once

void AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define TRACE AfxTrace
#define TRACE0(text) AfxTrace("%s", text)
