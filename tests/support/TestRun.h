// What every test program of both systems does around GoogleTest's run.
#pragma once

namespace harness {

// Names the program for message boxes' captions (after its file, as the system would),
// forgets arranged answers at each test's end, and runs every test.
int RunAllTests(const char* programPath);

namespace internal {
void ForgetPendingAnswers();  // each system's harness has its own
}  // namespace internal

}  // namespace harness
