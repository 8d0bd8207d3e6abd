#include "qt/DevicePixels.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <cmath>

namespace platform {
namespace {

// Device coordinates this close to a whole pixel count as on it.
const double kEpsilon = 1.0 / 64;

bool Whole(double value) { return std::abs(value - std::round(value)) < kEpsilon; }

int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }

class DevicePixelFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_Frame || !DevicePixels::OffTheEdge(painter->deviceTransform()))
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The same frame, one line wide, on the widget's outermost pixels: a frame of one
        // device pixel inside the other, once for each device pixel of a line.
        DevicePixels pixels(painter);
        QStyleOption onPixels(*option);
        const QRect outermost = pixels.Inside(option->rect);
        for (int i = 0; i < pixels.LineWidth(); ++i) {
            onPixels.rect = outermost.adjusted(i, i, -i, -i);
            QProxyStyle::drawPrimitive(element, &onPixels, painter, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control != CC_ScrollBar || !DevicePixels::Fractional(painter->deviceTransform()))
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // The bar stretched a little to cover exactly its clip's pixels: its lines land on
        // whole pixels, and it still paints each of them.
        DevicePixels pixels(painter);
        const QRect& bar = option->rect;
        const QRect target = pixels.Inside(bar);
        const double sx = static_cast<double>(target.width()) / std::max(1, bar.width());
        const double sy = static_cast<double>(target.height()) / std::max(1, bar.height());
        painter->setWorldTransform(
            QTransform(sx, 0, 0, sy, target.x() - bar.x() * sx, target.y() - bar.y() * sy), true);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

}  // namespace

DevicePixels::DevicePixels(QPainter* painter)
    : m_painter(painter), m_toDevice(painter->deviceTransform()) {
    m_lineWidth = std::max(1, static_cast<int>(std::floor(m_toDevice.m11() + kEpsilon)));
    painter->save();
    // The world transform that makes the device transform the identity.
    const QTransform beneathWorld = painter->worldTransform().inverted() * m_toDevice;
    painter->setWorldTransform(beneathWorld.inverted());
}

DevicePixels::~DevicePixels() { m_painter->restore(); }

QRect DevicePixels::Inside(const QRect& logical) const {
    // Rounded as the widgets' clip regions are, so children never cover these pixels.
    const QRectF device = m_toDevice.mapRect(QRectF(logical));
    return QRect(QPoint(Round(device.left()), Round(device.top())),
                 QPoint(Round(device.right()) - 1, Round(device.bottom()) - 1));
}

int DevicePixels::Length(int logical) const {
    return Round(logical * m_toDevice.m11());
}

bool DevicePixels::Fractional(const QTransform& toDevice) {
    return !Whole(toDevice.m11()) || !Whole(toDevice.m22()) || !Whole(toDevice.dx()) ||
           !Whole(toDevice.dy());
}

bool DevicePixels::OffTheEdge(const QTransform& toDevice) {
    return Fractional(toDevice) || toDevice.m11() > 1 + kEpsilon || toDevice.m22() > 1 + kEpsilon;
}

QString StyleName(const QStyle* style) {
    const auto* proxy = qobject_cast<const QProxyStyle*>(style);
    return proxy ? proxy->baseStyle()->name() : style->name();
}

void InstallDevicePixelFrames() {
    static const bool installed = [] {
        QStyle* own = QStyleFactory::create(QApplication::style()->name());
        QApplication::setStyle(new DevicePixelFrameStyle(own));
        return true;
    }();
    (void)installed;
}

}  // namespace platform
