// This build's window backend, for the code both backends share: what it uses of the
// backend's windows and dialogs carries the same names on both sides.
#pragma once

#ifdef _WIN32
#include "win32/WindowImpl.h"
#else
#include "qt/WindowImpl.h"
#endif
