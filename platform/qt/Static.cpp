#include "qt/Static.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "core/ControlNames.h"
#include "qt/Accessibility.h"
#include "qt/DevicePixels.h"
#include "qt/Gbk.h"

namespace platform {
namespace {

// A group box as a dialog draws it: an etched frame filling the control's rectangle, its
// top line through the middle of the caption's line and broken behind the caption, which
// stands at the left. It is drawn behind the controls it frames and takes no clicks.
class GroupFrame : public QWidget {
public:
    explicit GroupFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void SetCaption(const QString& caption) {
        m_caption = caption;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        static const int kCaptionIndent = 8;  // from the left edge to the caption
        static const int kCaptionGap = 1;     // free line on each side of the caption
        QPainter painter(this);
        const QFontMetrics metrics(font());
        QRect captionRect;
        if (!m_caption.isEmpty()) {
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
            captionRect = metrics.boundingRect(QRect(kCaptionIndent, 0, width(), metrics.height()),
                                               flags, m_caption);
            captionRect.setRight(std::min(captionRect.right(), width() - 1 - kCaptionIndent));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(captionRect, flags, m_caption);
        }
        // The lines on whole device pixels, each one pixel wide at any scale.
        DevicePixels pixels(&painter);
        const QRect frame = pixels.Inside(rect());
        const int w = pixels.LineWidth();
        const int left = frame.left();
        const int top = frame.top() + pixels.Length(metrics.height() / 2 - 1);
        const int right = frame.right() + 1 - w;
        const int bottom = frame.bottom() + 1 - w;
        int breakFrom = right, breakTo = right;
        if (!captionRect.isNull()) {
            breakFrom = frame.left() + pixels.Length(captionRect.left() - kCaptionGap);
            breakTo = frame.left() + pixels.Length(captionRect.right() + kCaptionGap);
        }
        // Etched: a shadow line with a light line just inside and below it.
        const QColor shadow = palette().color(QPalette::Mid);
        const QColor light = palette().color(QPalette::Light);
        for (int pass = 0; pass < 2; ++pass) {
            const int d = pass * w;  // the light line lies one line right of and below the shadow
            const QColor& colour = pass == 0 ? shadow : light;
            const int l = left + d, t = top + d, r = right - w + d, b = bottom - w + d;
            auto line = [&](int x1, int y1, int x2, int y2) {
                painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2 + w - 1, y2 + w - 1)), colour);
            };
            line(l, t, std::min(breakFrom, r), t);
            if (breakTo < r) line(breakTo, t, r, t);
            line(l, t, l, b);
            line(r, t, r, b);
            line(l, b, r, b);
        }
    }

private:
    QString m_caption;
};

}  // namespace

StaticControl::StaticControl(DialogHost* owner, const ControlTemplate& entry, QWidget* parent)
    : SystemWindow(owner, entry.id, entry.style) {
    if (entry.kind == ControlKind::GroupBox) {
        widget = new GroupFrame(parent);
        MarkAsGrouping(widget);
    } else {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (entry.kind == ControlKind::Icon)
            label->setPixmap(IconPixmap(LoadIconResource(entry.resourceId), kIconSize));
        else
            label->setWordWrap(true);
        widget = label;
    }
    widget->setFocusPolicy(Qt::NoFocus);
}

void StaticControl::ShowText() {
    const QString text = gbk::Decode(m_text);
    if (auto* frame = dynamic_cast<GroupFrame*>(widget)) {
        frame->SetCaption(text);
        frame->setAccessibleName(gbk::Decode(WithoutMnemonic(m_text)));
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
        label->setText(text);
    }
    System(host)->ShowNamesBy(this);
}

}  // namespace platform
