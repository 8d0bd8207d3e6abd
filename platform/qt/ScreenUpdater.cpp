// Pending control changes reach their widgets at most once a frame, and always before
// the operator acts on them. A change after the screen has rested a frame goes at once,
// once the notifications now running are done.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "qt/WindowImpl.h"

namespace platform {
namespace {

// Holds the windows whose changes are not shown yet and calls Flush on them when a single-shot
// timer runs out, when operator input is about to reach a widget, or when FlushAll asks. The
// window's queued flag keeps it from being listed twice. The lists hold bare pointers, so a window
// has to leave through ForgetForScreen before it is destroyed.
const int kFrameMs = 16;

class ScreenUpdater : public QObject {
public:
    ScreenUpdater() : QObject(qApp) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { Flush(); });
        m_pending.reserve(64);
        m_flushing.reserve(64);
        m_sinceFlush.start();
        qApp->installEventFilter(this);
    }

    // The wait is what is left of the frame since the last flush: 5 ms after it the timer runs 11
    // ms, 40 ms after it 0, which fires from the event loop. A running timer is left alone, so a
    // stream of changes cannot put the flush off.
    void Add(PlatformWindow* window) {
        if (window->queued) return;
        window->queued = true;
        m_pending.push_back(window);
        if (!m_timer.isActive())
            m_timer.start(static_cast<int>(std::max<qint64>(0, kFrameMs - m_sinceFlush.elapsed())));
    }

    void Remove(PlatformWindow* window) {
        if (!window->queued) return;
        window->queued = false;
        // Both lists, because this may be called from one window's Flush while another still waits
        // in m_flushing.
        for (auto* list : {&m_pending, &m_flushing})
            list->erase(std::remove(list->begin(), list->end(), window), list->end());
    }

    void Flush() {
        m_timer.stop();
        if (!m_pending.empty()) m_sinceFlush.start();
        // A flush may queue windows again (a widget that was not shown yet).
        for (int round = 0; round < 2 && !m_pending.empty(); ++round) {
            m_flushing.swap(m_pending);
            // A window leaves the list and loses its flag before its Flush runs, so it can queue
            // itself again, and the list may change meanwhile.
            while (!m_flushing.empty()) {
                PlatformWindow* window = m_flushing.back();
                m_flushing.pop_back();
                window->queued = false;
                window->Flush();
            }
        }
        // What two rounds leave waits a frame, so a window that keeps queueing itself cannot hang
        // the loop.
        if (!m_pending.empty()) m_timer.start(kFrameMs);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_pending.empty() && IsOperatorInput(event->type()) && watched->isWidgetType())
            Flush();
        return false;
    }

private:
    static bool IsOperatorInput(QEvent::Type type) {
        switch (type) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
                return true;
            default:
                return false;
        }
    }

    QTimer m_timer;
    QElapsedTimer m_sinceFlush;
    std::vector<PlatformWindow*> m_pending;
    std::vector<PlatformWindow*> m_flushing;
};

// Goes null when the application object deletes the updater, its child.
QPointer<ScreenUpdater>& UpdaterPointer() {
    static QPointer<ScreenUpdater> updater;
    return updater;
}

ScreenUpdater* Updater() {
    QPointer<ScreenUpdater>& updater = UpdaterPointer();
    if (!updater && qApp) updater = new ScreenUpdater;
    return updater;
}

}  // namespace

void QueueForScreen(PlatformWindow* window) {
    if (ScreenUpdater* updater = Updater()) updater->Add(window);
}

void ForgetForScreen(PlatformWindow* window) {
    if (ScreenUpdater* updater = UpdaterPointer()) updater->Remove(window);
}

void FlushAll() {
    if (ScreenUpdater* updater = UpdaterPointer()) updater->Flush();
}

}  // namespace platform
