// What the fuzz targets share: the offscreen application, windows without a modal run,
// and the check that ends a run with a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Window.h"

struct DialogTemplate;
class QWidget;

namespace platform {
class DialogHost;
}

namespace fuzz {

// A QApplication on the offscreen platform, made on the first call.
void EnsureApplication();

// Builds dlg's window from its template and shows it without a modal run, so that each
// input drives it directly. The window stays open for the rest of the process.
platform::DialogHost* OpenWindow(CDialog& dlg, const DialogTemplate& dialogTemplate);

// A small dialog of the controls that hold text: a multi-line box, a one-line edit and
// an IPv4 address control.
enum { kProbeBox = 10, kProbeLine = 11, kProbeIp = 12 };
const DialogTemplate& ProbeTemplate();

// What the event loop does between two inputs: the screen follows, and the signals queued
// meanwhile are delivered, so that none pile up over a run (a window's repaint is asked
// once and stays asked).
void DeliverPostedEvents();

// The widget of control id.
QWidget* ControlWidget(platform::DialogHost* host, int id);

// Bytes shown for a report: printable ASCII as it is, others as \xHH; long ones cut.
std::string Printable(const std::string& bytes, size_t limit = 200);

}  // namespace fuzz

// A broken invariant is a finding: the message, then an abort that libFuzzer reports.
#define FUZZ_CHECK(condition, ...)                                                   \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, \
                         #condition);                                                \
            std::fprintf(stderr, __VA_ARGS__);                                       \
            std::fprintf(stderr, "\n");                                              \
            std::abort();                                                            \
        }                                                                            \
    } while (0)
