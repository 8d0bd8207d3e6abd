// The window at the display's scale (QT_SCALE_FACTOR; the suite runs again at 1.25, 1.5,
// 1.75 and 2): frames and lines drawn whole, each on the widget's own outermost device pixels.
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <cmath>
#include <sstream>

#include "Probe.h"

namespace window_test {
namespace {

const int kLine = 225;   // a frame's line is darker than this
const int kLight = 250;  // a group box's light line is at least this bright

int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// A dialog's picture as the screen shows it, with its device pixel ratio.
struct Picture {
    QImage image;
    double ratio;

    // A widget's rectangle in device pixels, as its clip covers them.
    QRect Pixels(const QWidget* widget, const QWidget* dialog) const {
        const QRect r(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
        return QRect(QPoint(Round(r.left() * ratio), Round(r.top() * ratio)),
                     QPoint(Round((r.right() + 1) * ratio) - 1, Round((r.bottom() + 1) * ratio) - 1));
    }
    int Gray(int x, int y) const { return qGray(image.pixel(x, y)); }
    // A one-pixel line's width in device pixels.
    int LineWidth() const { return std::max(1, static_cast<int>(std::floor(ratio + 1.0 / 64))); }
};

Picture Take(CWnd& dlg) {
    platform::testing::FlushScreen();
    const QPixmap pixmap = platform::testing::WidgetOf(&dlg)->grab();
    return {pixmap.toImage(), pixmap.devicePixelRatio()};
}

// The pixels from..to of one row (horizontal) or column that fail the test: how many, and
// the first few with their gray values.
template <class Test>
std::string Failing(const Picture& picture, bool horizontal, int at, int from, int to, Test test) {
    std::ostringstream out;
    int failed = 0;
    for (int i = from; i <= to; ++i) {
        const int gray = horizontal ? picture.Gray(i, at) : picture.Gray(at, i);
        if (test(gray)) continue;
        if (++failed <= 4) out << " " << i << ":" << gray;
    }
    if (failed > 4) out << " ... " << failed << " in all";
    return out.str();
}

bool IsLine(int gray) { return gray < kLine; }
bool IsLight(int gray) { return gray >= kLight; }

TEST(WindowScale, FramesOfBoxesListsAndFieldsShowAllFourSides) {
    struct Case {
        int id;
        int corner;  // device pixels left out at each end of a side (rounded corners)
    };
    const Case cases[] = {{kBox, 1}, {kList, 1}, {kIp, 1}, {kShortField, 4}, {kTextField, 4}};
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        const Picture picture = Take(dlg);
        QWidget* dialog = platform::testing::WidgetOf(&dlg);
        const int width = picture.LineWidth();
        for (const Case& c : cases) {
            const QRect r = picture.Pixels(harness::Control(dlg, c.id), dialog);
            const int left = r.left() + c.corner, right = r.right() - c.corner;
            const int top = r.top() + c.corner, bottom = r.bottom() - c.corner;
            struct Side {
                const char* name;
                bool horizontal;
                int outermost, inward;  // the side's outermost row or column, and which way is in
            };
            const Side sides[] = {{"top", true, r.top(), 1},
                                  {"bottom", true, r.bottom(), -1},
                                  {"left", false, r.left(), 1},
                                  {"right", false, r.right(), -1}};
            for (const Side& side : sides) {
                // A whole line, one line wide, on the side's outermost pixels.
                for (int i = 0; i < width; ++i) {
                    EXPECT_EQ("", Failing(picture, side.horizontal, side.outermost + i * side.inward,
                                          side.horizontal ? left : top,
                                          side.horizontal ? right : bottom, IsLine))
                        << side.name << " of control " << c.id << ", pixel " << i << " inward, at scale "
                        << picture.ratio;
                }
            }
        }
        dlg.EndDialog(IDOK);
    });
}

TEST(WindowScale, GroupBoxAndScrollBarLinesAreOneLineWide) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        const Picture picture = Take(dlg);
        QWidget* dialog = platform::testing::WidgetOf(&dlg);
        const int width = picture.LineWidth();

        // The group box: its left side a shadow line of one line's width, then a light line.
        const QRect group = picture.Pixels(harness::Control(dlg, kGroup), dialog);
        const int top = group.top() + group.height() / 3, bottom = group.bottom() - 2 * width;
        for (int x = group.left(); x < group.left() + width; ++x)
            EXPECT_EQ("", Failing(picture, false, x, top, bottom, IsLine))
                << "shadow column " << x << " at scale " << picture.ratio;
        EXPECT_EQ("", Failing(picture, false, group.left() + width, top, bottom, IsLight))
            << "light column at scale " << picture.ratio;

        // The scroll bar of the box: its track's left edge is a line from end to end.
        auto* bar = qobject_cast<QWidget*>(
            harness::Control(dlg, kBox)->findChild<QScrollBar*>(QString(), Qt::FindChildrenRecursively));
        ASSERT_NE(nullptr, bar);
        const QRect track = picture.Pixels(bar, dialog);
        EXPECT_EQ("", Failing(picture, false, track.left(), track.top() + track.height() / 3,
                              track.bottom() - track.height() / 3, IsLine))
            << "scroll bar's left edge at scale " << picture.ratio;
        dlg.EndDialog(IDOK);
    });
}

}  // namespace
}  // namespace window_test
