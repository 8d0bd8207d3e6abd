/*
 * Opens dialogs for the fuzz targets on one process-wide QApplication and lets their pending work
 * run between inputs. OpenWindow makes the application first, builds and shows the host, then
 * processes Qt events and flushes the platform, so a caller gets a window that has settled.
 * ControlWidget then reaches the Qt widget behind a control, and Printable makes raw bytes
 * readable in the failure messages.
 */
#include "support/FuzzWindow.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include "qt/WindowImpl.h"

namespace fuzz {
namespace {

const ControlTemplate kProbeControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 7, 7, 50, 14, WS_TABSTOP, 0},
    {kProbeBox, ControlKind::Edit, nullptr, 7, 26, 160, 60,
     ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 0},
    {kProbeLine, ControlKind::Edit, nullptr, 7, 90, 160, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
    {kProbeIp, ControlKind::IpAddress, nullptr, 7, 110, 80, 14, WS_TABSTOP, 0},
};

const DialogTemplate kProbe = {
    1, "Probe", 0, 0, 180, 130, DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT, 0,
    "\xCB\xCE\xCC\xE5", 9,  // "宋体"
    kProbeControls, static_cast<int>(sizeof kProbeControls / sizeof kProbeControls[0])};

}  // namespace

const DialogTemplate& ProbeTemplate() { return kProbe; }

void EnsureApplication() {
    if (QApplication::instance()) return;
    // Has to come before the QApplication, which reads the variable as it is constructed; a
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // for the whole process
}

platform::DialogHost* OpenWindow(CDialog& dlg, const DialogTemplate& dialogTemplate) {
    EnsureApplication();
    auto* host = new platform::SystemDialog(&dlg, dialogTemplate, nullptr);
    dlg.m_hWnd = host->Self();
    platform::RunningDialogs().push_back(host);
    host->Widget()->show();
    host->Widget()->activateWindow();
    QApplication::processEvents();
    platform::FlushAll();
    return host;
}

void DeliverPostedEvents() {
    platform::FlushAll();
    // A null receiver means every object; MetaCall limits delivery to queued calls and leaves
    // other posted events, such as repaints, in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

QWidget* ControlWidget(platform::DialogHost* host, int id) {
    platform::SystemWindow* control = platform::System(host->Control(id));
    // Aborts on a missing control, so callers get no null pointer; their own casts can still give
    // null if the widget is of another class.
    FUZZ_CHECK(control && control->widget, "no control %d", id);
    return control->widget;
}

std::string Printable(const std::string& bytes, size_t limit) {
    std::string shown;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped too, so a typed "\x41" cannot be mistaken for an escaped byte.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    // limit counts input bytes, not characters written: with 200, an input of 250 bytes shows its
    // first 200 and then "... (250 bytes)".
    if (bytes.size() > limit) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
    return shown;
}

}  // namespace fuzz
