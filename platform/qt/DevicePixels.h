// Drawing on whole device pixels. Where the device pixel ratio is fractional (a scale of
// 1.25, 1.5, 1.75), a widget's edges fall between device pixels: a one-pixel line there
// blurs or lands under a child widget; at a whole scale above 1 a line centred on the edge
// lies half under the children. Lines drawn through DevicePixels keep one width and lie on
// the widget's own outermost pixels.
#pragma once

#include <QRect>
#include <QString>
#include <QTransform>

class QPainter;
class QStyle;

namespace platform {

class DevicePixels {
public:
    // While it lives, the painter draws in device pixels.
    explicit DevicePixels(QPainter* painter);
    ~DevicePixels();
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;

    // The device pixels a rectangle of the painter's former coordinates covers.
    QRect Inside(const QRect& logical) const;
    // A length of those coordinates in whole device pixels.
    int Length(int logical) const;
    // The width of a one-pixel line: the device pixel ratio rounded down, at least 1.
    int LineWidth() const { return m_lineWidth; }

    // Whether painting at this transform lands between device pixels.
    static bool Fractional(const QTransform& toDevice);
    // Whether a style's one-pixel line at this transform misses the widget's outermost
    // device pixels: it lands between them, or (a whole scale above 1) it is wider than a
    // pixel and centred on the widget's edge, half of it under the children.
    static bool OffTheEdge(const QTransform& toDevice);

private:
    QPainter* m_painter;
    QTransform m_toDevice;
    int m_lineWidth;
};

// Installs, once, a style over the application's own that draws the frames of edit boxes,
// lists and the address control on the widgets' outermost device pixels at any scale above
// 1, and the scroll bars on whole device pixels where the ratio is fractional.
void InstallDevicePixelFrames();
// The name of the style that draws, beneath that one ("fusion").
QString StyleName(const QStyle* style);

}  // namespace platform
