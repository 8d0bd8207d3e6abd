// Where a debugger listens: the debugger's output on Windows, the system log at debug
// priority on Linux.
#pragma once

#include <string>

namespace platform {

// One line, ending in a line break.
void WriteForDebugger(const std::string& line);

}  // namespace platform
