// The program's start and its end by a signal, the application object's run, message boxes.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/Trace.h"
#include "qt/Gbk.h"
#include "qt/WindowImpl.h"

namespace {

std::string g_programName;

std::string BaseName(const char* path) {
    const std::string whole = path ? path : "";
    const size_t slash = whole.find_last_of('/');
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

// The program's name as designed: the version record's file name without its extension
// ("Zarvio.EXE" -> "Zarvio"), whatever the installed command is called; else the command's.
std::string DesignedProgramName(const std::string& commandName) {
    const VersionRecord* version = FindVersionRecord();
    if (!version || !version->originalFilename || !*version->originalFilename)
        return commandName;
    const std::string file = version->originalFilename;
    const size_t dot = file.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

const std::string& ProgramName() {
    if (g_programName.empty()) g_programName = DesignedProgramName(program_invocation_short_name);
    return g_programName;
}

// The application's name: the caption of message boxes.
QString ApplicationCaption() {
    const CWinApp* app = AfxGetApp();
    if (app && app->m_pszAppName) return platform::gbk::Decode(app->m_pszAppName);
    return QString::fromLocal8Bit(ProgramName().c_str());
}

QMessageBox::Icon IconFor(UINT type) {
    switch (type & 0xF0u) {
        case 0x10u:
            return QMessageBox::Critical;
        case 0x20u:
            return QMessageBox::Question;
        case 0x30u:
            return QMessageBox::Warning;
        case 0x40u:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The standard dialogs and menus (file dialog, an edit box's context menu) speak Chinese
// whatever the user's locale, as the window's own texts do.
void InstallChineseTranslation() {
    const QString file = QStringLiteral("qtbase_zh_CN");
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file, folder)) {
        delete translator;
        AfxTrace("No %s.qm in %s: standard dialogs stay in English.\n", qPrintable(file),
                 qPrintable(folder));
        return;
    }
    QCoreApplication::installTranslator(translator);
}

// ---- the end of the session: SIGTERM, SIGINT, SIGHUP

const int kSessionEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
const int kSessionEndStepMs = 10;
int g_sessionEndPipe[2] = {-1, -1};
std::atomic<unsigned> g_sessionEndSignals{0};  // a bit for each signal that has come

static_assert(std::atomic<unsigned>::is_always_lock_free);  // safe in a handler on any thread

constexpr unsigned SignalBit(int signo) { return 1u << signo; }
static_assert(SIGTERM < 32 && SIGINT < 32 && SIGHUP < 32);

// Async-signal-safe calls only: the window thread does the closing.
void OnSessionEndSignal(int signo) {
    const unsigned before = g_sessionEndSignals.fetch_or(SignalBit(signo));
    if (before & SignalBit(signo)) {
        // The same signal again (Ctrl+C twice) ends the process at once.
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        return;
    }
    // Another signal joins the end that runs (a log-out sends SIGTERM and SIGHUP together).
    if (before != 0) return;
    const int savedErrno = errno;
    const char byte = 1;
    (void)!::write(g_sessionEndPipe[1], &byte, 1);
    errno = savedErrno;
}

// One step of the end, on the window thread: an open menu or popup closes, else the
// innermost modal window over the main one is cancelled, else the main window closes as
// its close box closes it, which runs the program's own shut-down.
void EndSessionStep() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    QWidget* mainWidget = platform::WidgetOf(main);
    if (mainWidget) mainWidget = mainWidget->window();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != mainWidget) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (mainWidget) main->SendMessage(WM_CLOSE);
}

// The steps go on until the program ends: a modal window may open another as it closes
// (the save dialog's question returns into the save dialog), and so may the program.
void StartSessionEnd() {
    auto* steps = new QTimer(QCoreApplication::instance());
    QObject::connect(steps, &QTimer::timeout, steps, EndSessionStep);
    steps->start(kSessionEndStepMs);
    EndSessionStep();
}

void WatchSessionEnd() {
    if (::pipe2(g_sessionEndPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        AfxTrace("No pipe for the end of the session (errno %d): signals end the program.\n",
                 errno);
        return;
    }
    auto* notifier = new QSocketNotifier(g_sessionEndPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_sessionEndPipe[0], bytes, sizeof bytes) > 0) {
        }
        StartSessionEnd();
    });
    struct sigaction action = {};
    action.sa_handler = OnSessionEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signo : kSessionEndSignals) sigaddset(&action.sa_mask, signo);
    for (int signo : kSessionEndSignals) ::sigaction(signo, &action, nullptr);
}

}  // namespace

// Runs as the application object comes into being, in the program and in its tests alike.
Q_COREAPP_STARTUP_FUNCTION(InstallChineseTranslation)

namespace platform {

int ShowMessage(const QString& text, UINT type) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        AfxTrace("%s", gbk::Encode(text).c_str());
        return IDOK;
    }
    QWidget* owner = ModalOwner();
    QMessageBox box(IconFor(type), ApplicationCaption(), text, QMessageBox::Ok, owner);
    if (owner) box.setFont(owner->font());
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    RunModalWidget(box, owner);
    return IDOK;
}

int ShowMessage(const char* text, UINT type) { return ShowMessage(gbk::Decode(text), type); }

}  // namespace platform

int CWinApp::Run() {
    if (QCoreApplication::instance()) QCoreApplication::exec();
    return ExitInstance();
}

int AfxWinMain(int argc, char** argv) {
    static int s_argc;
    s_argc = argc;
    g_programName = DesignedProgramName(BaseName(argc > 0 ? argv[0] : nullptr));
    QApplication application(s_argc, argv);
    // The desktop matches the window to its entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(PLATFORM_DESKTOP_ENTRY));
    if (const VersionRecord* version = FindVersionRecord()) {
        if (version->internalName && *version->internalName)
            QApplication::setApplicationName(platform::gbk::Decode(version->internalName));
        if (version->fileVersion && *version->fileVersion)
            QApplication::setApplicationVersion(platform::gbk::Decode(version->fileVersion));
    }
    CWinApp* app = platform::NamedApplication(g_programName.c_str());
    if (!app) return 1;
    WatchSessionEnd();
    if (!app->InitInstance()) return 0;
    return app->Run();
}
