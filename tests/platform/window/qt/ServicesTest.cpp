// The system menu, message boxes, the file dialog and file output.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Probe.h"

namespace window_test {
namespace {

TEST(WindowSystemMenu, ListsTheStandardCommandsThenTheProgramsAndDispatchesTheChoice) {
    const std::vector<UINT> standard = {SC_RESTORE,  SC_MOVE, SC_SIZE, SC_MINIMIZE,
                                        SC_MAXIMIZE, 0,       SC_CLOSE};
    const UINT kAbout = 0x0010;
    ProbeDialog dlg;
    const INT_PTR result = harness::RunModal(dlg, [&] {
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(nullptr, menu);
        std::vector<UINT> ids;
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) ids.push_back(menu->GetMenuItemID(i));
        EXPECT_EQ(standard, ids);
        CString text;
        menu->GetMenuString(0, text, MF_BYPOSITION);
        EXPECT_EQ("\xBB\xB9\xD4\xAD(&R)", text.Bytes());  // "还原(&R)"

        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, kAbout, "&About");
        ASSERT_EQ(9, menu->GetMenuItemCount());
        EXPECT_EQ(0u, menu->GetMenuItemID(7));
        EXPECT_EQ(kAbout, menu->GetMenuItemID(8));
        menu->GetMenuString(kAbout, text, MF_BYCOMMAND);
        EXPECT_EQ("&About", text.Bytes());

        // Alt+Space opens it; what the window cannot do is greyed out.
        QStringList greyed;
        QTimer::singleShot(20, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(nullptr, popup);
            QAction* about = nullptr;
            for (QAction* action : popup->actions()) {
                if (!action->isSeparator() && !action->isEnabled()) greyed << action->text();
                if (action->text() == "&About") about = action;
            }
            ASSERT_NE(nullptr, about);
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(about).center());
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
        EXPECT_EQ((QStringList{QString::fromUtf8("还原(&R)"), QString::fromUtf8("大小(&S)"),
                               QString::fromUtf8("最小化(&N)"), QString::fromUtf8("最大化(&X)")}),
                  greyed);
        EXPECT_EQ((std::vector<Event>{{WM_SYSCOMMAND, 0, 0, kAbout}}), dlg.events);

        // SC_CLOSE by default is the close box: the cancel command.
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ((Event{WM_DESTROY, 0, 0, 0}), dlg.events.back());
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_EQ(nullptr, dlg.m_box.m_hWnd);
}

TEST(WindowMessageBox, HasOneOkButtonAndTheApplicationsNameAsCaption) {
    struct Case {
        const char* appName;  // nullptr: no application object
        const char* caption;
    };
    for (const Case& c : {Case{nullptr, "window_tests"}, Case{"Probe", "Probe"}}) {
        SCOPED_TRACE(c.caption);
        std::unique_ptr<CWinApp> app(c.appName ? new CWinApp(c.appName) : nullptr);
        std::string caption;
        std::string text;
        QStringList buttons;
        harness::WhenModalAppears([&](QWidget* box) {
            caption = Utf8(box->windowTitle());
            text = harness::MessageBoxText(box);
            for (QAbstractButton* button : qobject_cast<QMessageBox*>(box)->buttons())
                buttons << button->text();
            harness::Accept(box);
        });
        EXPECT_EQ(IDOK, AfxMessageBox("\xC4\xE3\xBA\xC3", MB_ICONEXCLAMATION));
        EXPECT_EQ(c.caption, caption);
        EXPECT_EQ("你好", text);
        EXPECT_EQ(QStringList{QString::fromUtf8("确定")}, buttons);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(WindowFiles, TheSaveDialogChoosesTheFileThatGetsExactlyTheBytes) {
    struct Case {
        const char* filter;
        QStringList nameFilters;
        const char* chosen;  // nullptr: cancelled
        const char* path;    // what GetPathName gives, in the folder
    };
    const Case cases[] = {
        {"*.txt", {"*.txt"}, "log", "log.txt"},
        {"Text (*.txt)|*.txt||", {"Text (*.txt)"}, "other.txt", "other.txt"},
        {"*.txt", {"*.txt"}, nullptr, nullptr},
    };
    char pattern[] = "/tmp/window-files-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string bytes("one\r\n\xC4\xE3\x00\xFF", 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::string proposed;
        harness::WhenModalAppears([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(nullptr, dialog);
            EXPECT_EQ(QFileDialog::AcceptSave, dialog->acceptMode());
            EXPECT_EQ(c.nameFilters, dialog->nameFilters());
            EXPECT_EQ("txt", dialog->defaultSuffix());
            EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            proposed = Utf8(QFileInfo(dialog->selectedFiles().value(0)).fileName());
            if (!c.chosen) {
                dialog->reject();
                return;
            }
            dialog->selectFile(QString::fromStdString(dir + "/" + c.chosen));
            harness::Accept(dialog);
        });
        CFileDialog dialog(FALSE, "*.txt", "temp.txt", OFN_OVERWRITEPROMPT, c.filter);
        const INT_PTR result = dialog.DoModal();
        EXPECT_EQ("temp.txt", proposed);
        if (!c.chosen) {
            EXPECT_EQ(IDCANCEL, result);
            continue;
        }
        ASSERT_EQ(IDOK, result);
        EXPECT_EQ(dir + "/" + c.path, dialog.GetPathName().Bytes());
        EXPECT_EQ(c.path, dialog.GetFileName().Bytes());
        CFile file;
        CFileException error;
        ASSERT_TRUE(file.Open(dialog.GetPathName(), CFile::modeCreate | CFile::modeWrite, &error));
        EXPECT_TRUE(file.Write(bytes.data(), static_cast<UINT>(bytes.size())));
        file.Close();
        EXPECT_EQ(bytes, ReadFile(dir + "/" + c.path));
    }
    EXPECT_NE(0, access((dir + "/temp.txt").c_str(), F_OK));  // cancelling wrote nothing
    std::remove((dir + "/log.txt").c_str());
    std::remove((dir + "/other.txt").c_str());
    rmdir(dir.c_str());
}

TEST(WindowFiles, AFileThatBlocksWhenReadDoesNotBlockTheDialog) {
    // /proc/kmsg, for one, waits for the kernel's next message when read.
    bool answered = false;
    harness::WhenModalAppears([&](QWidget* modal) {
        harness::Pump(300);  // the folder's listing is read meanwhile
        answered = true;
        qobject_cast<QFileDialog*>(modal)->reject();
    });
    CFileDialog dialog(FALSE, "*.txt", "/proc/temp.txt", OFN_OVERWRITEPROMPT, "*.txt");
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(answered);
}

TEST(WindowFiles, FailuresNameTheFileAndTheReason) {
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open("/nonexistent-dir/x.txt", CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(ENOENT, error.m_lOsError);
    char reason[256];
    ASSERT_TRUE(error.GetErrorMessage(reason, sizeof reason));
    // "无法打开文件 ...：No such file or directory"
    EXPECT_EQ(
        "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE /nonexistent-dir/x.txt\xA3\xBA"
        "No such file or directory",
        std::string(reason));

    ASSERT_TRUE(file.Open("/dev/full", CFile::modeWrite));
    std::string message;
    harness::WhenModalAppears([&](QWidget* box) {
        message = harness::MessageBoxText(box);
        harness::Accept(box);
    });
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ("写入文件 /dev/full 时出错：No space left on device", message);
}

}  // namespace
}  // namespace window_test
