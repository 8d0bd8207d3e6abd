// Icons from the resource tables, the paint device of WM_PAINT.
#include "win32/Win32.h"

#include <cstring>
#include <map>

#include "win32/WindowImpl.h"

namespace platform {
namespace {

// One image of an .ico file: its directory entry.
struct IcoImage {
    int width;
    int height;
    size_t offset;
    size_t size;
};

// Reads an unsigned little-endian number by folding in the bytes from the last to the first: 10 27
// (hex) gives 0x27, then 0x2710, which is 10000. The result holds at most 4 bytes.
uint32_t ReadLe(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// Lists the directory entries whose image data lies wholly inside the resource, in file order. A
// bad header gives an empty list, which IconOfSize answers with nullptr.
std::vector<IcoImage> ImagesOf(const IconResource& resource) {
    std::vector<IcoImage> images;
    const unsigned char* data = resource.data;
    // The size test comes first, as the header reads need all six bytes.
    if (resource.size < 6 || ReadLe(data, 2) != 0 || ReadLe(data + 2, 2) != 1) return images;
    const size_t count = ReadLe(data + 4, 2);
    // The stated count is not relied on: entry i must end within the resource. With a count of 3
    // in 38 bytes, i = 1 ends at 38 and is read, while i = 2 would end at 54 and stops the loop.
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= resource.size; ++i) {
        const unsigned char* entry = data + 6 + 16 * i;
        // The directory has one byte for each side, so 256 pixels is written as 0.
        IcoImage image{entry[0] ? entry[0] : 256, entry[1] ? entry[1] : 256,
                       ReadLe(entry + 12, 4), ReadLe(entry + 8, 4)};
        // The offset is tested first so that the subtraction cannot go below zero; adding offset
        // and size instead could wrap where size_t has 32 bits.
        if (image.offset < resource.size && image.size <= resource.size - image.offset)
            images.push_back(image);
    }
    return images;
}

// The image of that width, else the nearest larger one, else the largest; scaled to size.
WinHICON IconOfSize(const IconResource& resource, int size) {
    const std::vector<IcoImage> images = ImagesOf(resource);
    const IcoImage* chosen = nullptr;
    for (const IcoImage& image : images) {
        if (!chosen) {
            chosen = &image;
            continue;
        }
        const bool fits = image.width >= size;
        const bool chosenFits = chosen->width >= size;
        // For size 20 and widths 16, 48, 32: 16 is taken first, 48 replaces it because it fits,
        // then 32 because it fits more closely. Of equal widths the first stays.
        if ((fits && (!chosenFits || image.width < chosen->width)) ||
            (!fits && !chosenFits && image.width > chosen->width))
            chosen = &image;
    }
    if (!chosen) return nullptr;
    auto* bits = const_cast<unsigned char*>(resource.data + chosen->offset);
    return ::CreateIconFromResourceEx(bits, static_cast<WinDWORD>(chosen->size), TRUE, 0x00030000,
                                      size, size, LR_DEFAULTCOLOR);
}

// An icon of the program file's own resources.
WinHICON ModuleIcon(UINT id, int size) {
    return static_cast<WinHICON>(::LoadImageW(Module(), MAKEINTRESOURCEW(id), IMAGE_ICON, size,
                                              size, LR_DEFAULTCOLOR));
}

}  // namespace

// The handle points into the map's own object, so callers must not delete it. A later call with
// the same id returns the same pointer.
HICON LoadIconResource(UINT id) {
    // Icons live as long as the process, as shared icons do.
    static auto* loaded = new std::map<UINT, std::unique_ptr<PlatformIcon>>;
    auto found = loaded->find(id);
    if (found != loaded->end()) return found->second.get();
    const int big = ::GetSystemMetrics(SM_CXICON);
    const int small = ::GetSystemMetrics(SM_CXSMICON);
    auto icon = std::make_unique<PlatformIcon>();
    if (const IconResource* resource = FindIconResource(id)) {
        icon->big = IconOfSize(*resource, big);
        icon->small = IconOfSize(*resource, small);
    } else {
        icon->big = ModuleIcon(id, big);
        icon->small = ModuleIcon(id, small);
    }
    if (!icon->big) return nullptr;
    // Both members may then hold one system handle, so they must not be destroyed separately.
    if (!icon->small) icon->small = icon->big;
    // Taken before the move empties the pointer; the object itself stays where it is.
    HICON handle = icon.get();
    loaded->emplace(id, std::move(icon));
    return handle;
}

}  // namespace platform

HICON CWinApp::LoadIcon(UINT nIDResource) const { return platform::LoadIconResource(nIDResource); }

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    if (!m_hDC || !hIcon) return FALSE;
    return ::DrawIcon(m_hDC->dc, x, y, hIcon->big);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
    if (!pWnd || !pWnd->m_hWnd) return;
    m_hDC = new PlatformPaintDevice;
    m_hDC->dc = ::BeginPaint(platform::System(pWnd->m_hWnd)->handle, &m_hDC->paint);
}

CPaintDC::~CPaintDC() {
    if (!m_hDC) return;
    if (m_pWnd->m_hWnd) ::EndPaint(platform::System(m_pWnd->m_hWnd)->handle, &m_hDC->paint);
    delete m_hDC;
}
