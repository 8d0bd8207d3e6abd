// Icons from resources, the paint device of WM_PAINT, system metrics.
#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <map>

#include "qt/WindowImpl.h"

// The object behind an HICON: LoadIconResource hands out its address as the handle, and IconPixmap
// reads the pixmaps through it. Handles are not freed by their users.
struct PlatformIcon {
    QIcon icon;
};

namespace platform {
namespace {

// Every image of an .ico file, each size one pixmap of the icon.
std::unique_ptr<PlatformIcon> ReadIcon(const IconResource& resource) {
    // fromRawData copies nothing: the reader works on the resource's own bytes, which must stay in
    // place until this function returns.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data),
                                              static_cast<qsizetype>(resource.size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    auto icon = std::make_unique<PlatformIcon>();
    // imageCount gives 0 on an error; one read is still tried then, and its result decides.
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        // A fresh reader already stands at image 0, so only later ones need the jump. A failure
        // ends the loop but keeps the sizes read so far.
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image;
        if (!reader.read(&image)) break;
        icon->icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon->icon.isNull() ? nullptr : std::move(icon);
}

}  // namespace

// The first request for an id decodes the icon, later ones return the same handle. A failure is
// not remembered: a call made before the QGuiApplication exists, which pixmaps need, gives
// nullptr, and a later call tries again.
HICON LoadIconResource(UINT id) {
    // Icons live as long as the process, as shared icons do.
    static auto* loaded = new std::map<UINT, std::unique_ptr<PlatformIcon>>;
    auto found = loaded->find(id);
    if (found != loaded->end()) return found->second.get();
    const IconResource* resource = FindIconResource(id);
    if (!resource || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    std::unique_ptr<PlatformIcon> icon = ReadIcon(*resource);
    if (!icon) return nullptr;
    // The address is taken before the move empties icon; it stays valid because the map holds the
    // pointer, not the object itself.
    HICON handle = icon.get();
    loaded->emplace(id, std::move(icon));
    return handle;
}

// QIcon does not scale a pixmap up, so the result can be smaller than size. A null handle gives a
// null pixmap.
QPixmap IconPixmap(HICON icon, int size) {
    return icon ? icon->icon.pixmap(size, size) : QPixmap();
}

}  // namespace platform

HICON CWinApp::LoadIcon(UINT nIDResource) const { return platform::LoadIconResource(nIDResource); }

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    if (!m_hDC || !hIcon) return FALSE;
    m_hDC->painter.drawPixmap(x, y, platform::IconPixmap(hIcon, platform::kIconSize));
    return TRUE;
}

// Painting begins only for the host's own window, not for a control inside it.
CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
    if (pWnd && pWnd->m_hWnd && pWnd->m_hWnd == pWnd->m_hWnd->host->Self())
        m_hDC = platform::System(pWnd->m_hWnd->host)->BeginPaint();
}

CPaintDC::~CPaintDC() {
    // The window can lose its handle while the paint device lives, so it is asked for again before
    // the host is reached.
    if (m_hDC && m_pWnd->m_hWnd) platform::System(m_pWnd->m_hWnd->host)->EndPaint();
}

// Sizes come from the primary screen; with no screen, and for an index not listed here, the answer
// is 0.
int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXICON:
        case SM_CYICON:
            return platform::kIconSize;
        case 0:  // SM_CXSCREEN
        case 1:  // SM_CYSCREEN
            if (QScreen* screen = QGuiApplication::primaryScreen())
                return nIndex == 0 ? screen->geometry().width() : screen->geometry().height();
            return 0;
        default:
            return 0;
    }
}
