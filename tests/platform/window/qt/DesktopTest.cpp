// The window as a desktop program: Chinese standard dialogs, group boxes drawn on their
// caption's line, and a system menu whose commands work or cannot be chosen.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "Probe.h"

namespace window_test {
namespace {

QWidget* Window(ProbeDialog& dlg) { return platform::testing::WidgetOf(&dlg); }

// Opens the system menu with Alt+Space and runs inside with the open popup.
void WithSystemMenu(const std::function<void(QMenu* popup)>& inside) {
    QTimer::singleShot(20, [inside] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(nullptr, popup);
        inside(popup);
        if (popup->isVisible()) popup->close();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
}

QAction* ActionNamed(QMenu* popup, const char* utf8) {
    for (QAction* action : popup->actions())
        if (action->text() == QString::fromUtf8(utf8)) return action;
    ADD_FAILURE() << "no menu item " << utf8;
    return nullptr;
}

TEST(WindowDesktop, TheSaveDialogSpeaksChineseInTheWindowsFont) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        QString title;
        QStringList texts;
        QString family;
        harness::WhenModalAppears([&](QWidget* modal) {
            title = modal->windowTitle();
            family = modal->font().family();
            for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
            for (QPushButton* button : modal->findChildren<QPushButton*>()) texts << button->text();
            qobject_cast<QFileDialog*>(modal)->reject();
        });
        CFileDialog save(FALSE, "*.txt", "temp.txt", OFN_OVERWRITEPROMPT, "*.txt", &dlg);
        EXPECT_EQ(IDCANCEL, save.DoModal());
        EXPECT_EQ(QString::fromUtf8("另存为"), title);
        EXPECT_EQ(Window(dlg)->font().family(), family);
        EXPECT_TRUE(texts.contains(QString::fromUtf8("取消"))) << Utf8(texts.join('|'));
        EXPECT_TRUE(texts.contains(QString::fromUtf8("保存(&S)"))) << Utf8(texts.join('|'));
    });
}

TEST(WindowDesktop, AGroupBoxStandsBehindItsControlsWithItsCaptionOnTheTopLine) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        QWidget* window = Window(dlg);
        QWidget* group = harness::Control(dlg, kGroup);
        QWidget* list = harness::Control(dlg, kList);
        platform::testing::FlushScreen();
        // The template's rectangle (130, 55, 70 x 50 dialog units), in the units that
        // made the window 210 x 150.
        int charWidth = 1, charHeight = 1;
        while ((210 * charWidth + 2) / 4 < window->width()) ++charWidth;
        while ((150 * charHeight + 4) / 8 < window->height()) ++charHeight;
        EXPECT_EQ(QRect((130 * charWidth + 2) / 4, (55 * charHeight + 4) / 8,
                        (70 * charWidth + 2) / 4, (50 * charHeight + 4) / 8),
                  group->geometry());
        // Behind the list it frames, and no target for clicks.
        const QObjectList& stack = window->children();
        EXPECT_LT(stack.indexOf(group), stack.indexOf(list));
        EXPECT_TRUE(group->testAttribute(Qt::WA_TransparentForMouseEvents));

        const QImage image = window->grab().toImage();
        const QFontMetrics metrics(group->font());
        const int line = group->y() + metrics.height() / 2 - 1;
        const QRgb shadow = group->palette().color(QPalette::Mid).rgb();
        const QRgb background = image.pixel(group->x() + group->width() / 2, line - 2);
        const int captionLeft = group->x() + 8;
        const int captionRight = captionLeft + metrics.horizontalAdvance(QStringLiteral("Group"));
        auto lineAt = [&](int x) { return image.pixel(x, line) == shadow; };
        // The top line runs from the left edge to the caption and on after it...
        for (int x = group->x(); x < captionLeft - 1; ++x) EXPECT_TRUE(lineAt(x)) << x;
        for (int x = captionRight + 2; x < group->x() + group->width() - 1; ++x)
            EXPECT_TRUE(lineAt(x)) << x;
        // ...broken behind the caption, whose letters stand across it.
        int gaps = 0, ink = 0;
        for (int x = captionLeft; x < captionRight; ++x) {
            if (image.pixel(x, line) == background) ++gaps;
            for (int y = group->y(); y < group->y() + metrics.height(); ++y)
                if (qGray(image.pixel(x, y)) < 96) ++ink;
        }
        EXPECT_GT(gaps, 0);
        EXPECT_GT(ink, 0);
        // The sides and the bottom are the rectangle's own.
        EXPECT_EQ(shadow, image.pixel(group->x(), group->y() + group->height() / 2));
        EXPECT_EQ(shadow, image.pixel(group->x() + group->width() / 2,
                                      group->y() + group->height() - 2));
        // The list box inside is drawn whole over the frame.
        EXPECT_EQ(list->grab().toImage().convertToFormat(QImage::Format_RGB32),
                  image.copy(list->geometry()).convertToFormat(QImage::Format_RGB32));
    });
}

TEST(WindowDesktop, ADisabledSystemCommandCannotBeChosen) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        bool stayedOpen = false;
        WithSystemMenu([&](QMenu* popup) {
            QAction* size = ActionNamed(popup, "大小(&S)");
            ASSERT_NE(nullptr, size);
            EXPECT_FALSE(size->isEnabled());
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(size).center());
            QTest::keyClick(popup, 'x');  // 最大化(&X)
            QTest::keyClick(popup, 'r');  // 还原(&R), the window is not minimised
            stayedOpen = popup->isVisible();
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(std::vector<Event>{}, dlg.Of(WM_SYSCOMMAND));
        EXPECT_TRUE(Window(dlg)->isVisible());
    });
}

TEST(WindowDesktop, MoveFromTheSystemMenuTakesTheArrowKeysWhereNoWindowManagerMovesIt) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        QWidget* window = Window(dlg);
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            SCOPED_TRACE(key);
            const QPoint origin = window->pos();
            // The menu hands the focus back to the window that was active when it opened.
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            WithSystemMenu([](QMenu* popup) { QTest::keyClick(popup, 'm'); });  // 移动(&M)
            ASSERT_EQ(1u, dlg.Of(WM_SYSCOMMAND).size());
            EXPECT_EQ(SC_MOVE, dlg.Of(WM_SYSCOMMAND).back().wParam);
            dlg.events.clear();
            // The window gets its focus back once the closed menu's events have run; under
            // load the offscreen platform may leave no window active after a popup.
            if (!QTest::qWaitFor([window] { return window->isActiveWindow(); }, 1000))
                window->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus, Qt::Key_Right);
            QTest::keyClick(focus, Qt::Key_Right);
            QTest::keyClick(focus, Qt::Key_Down);
            QTest::keyClick(focus, Qt::Key_Left, Qt::ControlModifier);
            EXPECT_EQ(origin + QPoint(15, 8), window->pos());
            QTest::keyClick(focus, key);
            // Escape puts it back, Enter leaves it; either only ends the move.
            EXPECT_EQ(key == Qt::Key_Escape ? origin : origin + QPoint(15, 8), window->pos());
            EXPECT_EQ(std::vector<Event>{}, dlg.events);
            EXPECT_TRUE(window->isVisible());
            // The keys are the window's again.
            QTest::keyClick(focus, Qt::Key_Right);
            EXPECT_EQ(key == Qt::Key_Escape ? origin : origin + QPoint(15, 8), window->pos());
        }
    });
}

}  // namespace
}  // namespace window_test
