// The receive log: its drop past 4000 characters, the operator's edits, its capacity,
// "清空" and "保存".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

const int kLocalPort = 7905;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string TempDir() {
    char pattern[] = "/tmp/zarvio-save-XXXXXX";
    return mkdtemp(pattern);
}

// Chooses path in the save dialog when it opens (confirming an overwrite), or cancels.
void AnswerSaveDialog(const std::string& path, std::string* proposed = nullptr) {
    harness::WhenModalAppears([path, proposed](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(QFileDialog::AcceptSave, dialog->acceptMode());
        EXPECT_EQ(QStringList{"*.txt"}, dialog->nameFilters());
        EXPECT_EQ("txt", dialog->defaultSuffix());
        if (proposed && !dialog->selectedFiles().isEmpty())
            *proposed = QFileInfo(dialog->selectedFiles().first()).fileName().toStdString();
        if (path.empty()) {
            dialog->reject();
            return;
        }
        // An existing file is replaced after the confirmation.
        if (FileExists(path))
            harness::WhenModalAppears([](QWidget* confirm) {
                auto* box = qobject_cast<QMessageBox*>(confirm);
                ASSERT_NE(nullptr, box);
                box->button(QMessageBox::Yes)->click();
            });
        dialog->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();
    });
}

using ReceiveLogTest = TerminalTest;

TEST_F(ReceiveLogTest, ALogOfMoreThan4000CharactersIsDroppedByTheNextChunk) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        std::string log;
        for (int i = 0; i < 4; ++i) {
            peer.SendTo(kLocalPort, std::string(1000, static_cast<char>('a' + i)));
            log += std::string(1000, static_cast<char>('a' + i));
            ASSERT_TRUE(WaitForLog(dlg, log));
        }
        peer.SendTo(kLocalPort, "X");  // at exactly 4000 the chunk is appended
        ASSERT_TRUE(WaitForLog(dlg, log + "X"));
        peer.SendTo(kLocalPort, "Y");  // at 4001 the log is dropped first
        ASSERT_TRUE(WaitForLog(dlg, "Y"));
        EXPECT_EQ("Y", WidgetText(dlg, IDC_RECEIVE_TEXT));
    });
}

TEST_F(ReceiveLogTest, AnEventLineOnALongLogIsAppendedWithoutTheDrop) {
    RunTerminal([&](CTerminalDlg& dlg) {
        const std::string long_(5000, 'z');
        dlg.AppendLogLine(long_.c_str());
        dlg.AppendLogLine("line");
        EXPECT_EQ(long_ + "line", ReceiveText(dlg));
        EXPECT_STREQ((long_ + "line").c_str(), dlg.m_logBuf);
    });
}

TEST_F(ReceiveLogTest, TypedTextSurvivesAChunkAndIsReplacedByAnEventLine) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        harness::TypeInto(dlg, IDC_RECEIVE_TEXT, "typed");
        peer.SendTo(kLocalPort, "+chunk");
        ASSERT_TRUE(WaitForLog(dlg, "typed+chunk"));

        harness::TypeInto(dlg, IDC_RECEIVE_TEXT, "gone", /*replace=*/false);
        dlg.AppendLogLine("|event");
        EXPECT_EQ("typed+chunk|event", ReceiveText(dlg));
        EXPECT_EQ("typed+chunk|event", WidgetText(dlg, IDC_RECEIVE_TEXT));
    });
}

TEST_F(ReceiveLogTest, TheLogNeverOutgrowsItsCapacity) {
    RunTerminal([&](CTerminalDlg& dlg) {
        // An event line that does not fit any more starts the log anew.
        const std::string nearlyFull(CTerminalDlg::kLogCapacity - 5, 'n');
        dlg.AppendLogLine(nearlyFull.c_str());
        dlg.AppendLogLine("fits!");
        EXPECT_EQ(static_cast<size_t>(CTerminalDlg::kLogCapacity), ReceiveText(dlg).size());
        dlg.AppendLogLine("no room");
        EXPECT_EQ("no room", ReceiveText(dlg));

        // A box that the operator filled past the capacity is dropped by the next chunk.
        auto* box = qobject_cast<QPlainTextEdit*>(harness::Control(dlg, IDC_RECEIVE_TEXT));
        box->setFocus();
        box->setPlainText(QString(40000, QChar('o')));
        UdpPeer peer;
        peer.SendTo(kLocalPort, "fresh");
        EXPECT_TRUE(WaitForLog(dlg, "fresh"));
    });
}

TEST_F(ReceiveLogTest, ClearEmptiesTheLogAndTheNextChunkStandsAlone) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_CLEAR);
        EXPECT_EQ("", ReceiveText(dlg));
        UdpPeer peer;
        peer.SendTo(kLocalPort, "old");
        ASSERT_TRUE(WaitForLog(dlg, "old"));
        harness::Click(dlg, IDC_CLEAR);
        EXPECT_EQ("", ReceiveText(dlg));
        EXPECT_EQ("", WidgetText(dlg, IDC_RECEIVE_TEXT));
        EXPECT_STREQ("", dlg.m_logBuf);
        peer.SendTo(kLocalPort, "new");
        EXPECT_TRUE(WaitForLog(dlg, "new"));
    });
}

TEST_F(ReceiveLogTest, SaveWritesExactlyTheBytesOfTheBox) {
    const std::string dir = TempDir();
    const std::string path = dir + "/log.txt";
    const std::string received = "line one\r\n" + Bytes({0xC4, 0xE3, 0xBA, 0xC3}) + "\r\n?end";
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        peer.SendTo(kLocalPort, "line one\r\n" + Bytes({0xC4, 0xE3, 0xBA, 0xC3, 0x0D, 0x0A, 0x01}) +
                                    "end");
        ASSERT_TRUE(WaitForLog(dlg, received));

        std::string proposed;
        AnswerSaveDialog(path, &proposed);
        harness::Click(dlg, IDC_SAVE);
        harness::WaitFor([&] { return FileExists(path); });
        EXPECT_EQ("temp.txt", proposed);
        EXPECT_EQ(received, ReadFile(path));

        // Saving over it replaces it; an empty log gives an empty file.
        harness::Click(dlg, IDC_CLEAR);
        AnswerSaveDialog(path);
        harness::Click(dlg, IDC_SAVE);
        harness::WaitFor([&] { return ReadFile(path).empty(); });
        EXPECT_EQ("", ReadFile(path));

        // Cancelling writes nothing.
        AnswerSaveDialog("");
        harness::Click(dlg, IDC_SAVE);
        harness::Pump(50);
    });
    EXPECT_FALSE(FileExists(dir + "/temp.txt"));
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(ReceiveLogTest, AFileThatCannotBeOpenedIsReportedWithTheReason) {
    // A link to a place where no file can be made, not even by root.
    const std::string dir = TempDir();
    const std::string name = "log.txt";
    ASSERT_EQ(0, symlink("/proc/no-such-folder/log.txt", (dir + "/" + name).c_str()));
    RunTerminal([&](CTerminalDlg& dlg) {
        std::string message;
        harness::WhenModalAppears([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(nullptr, dialog);
            harness::WhenModalAppears([&](QWidget* box) {
                message = harness::MessageBoxText(box);
                harness::Accept(box);
            });
            dialog->selectFile(QString::fromStdString(dir + "/" + name));
            static_cast<QDialog*>(dialog)->accept();
        });
        harness::Click(dlg, IDC_SAVE);
        harness::WaitFor([&] { return !message.empty(); });
        EXPECT_NE(std::string::npos, message.find(name)) << message;
        EXPECT_NE(std::string::npos, message.find("No such file")) << message;
        EXPECT_EQ(platform::testing::WidgetOf(&dlg), QApplication::activeModalWidget());
    });
    unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

TEST_F(ReceiveLogTest, SavingToWhatIsNoRegularFileIsRefusedAtOnce) {
    const std::string dir = TempDir();
    const std::string fifo = dir + "/pipe.txt";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string device = dir + "/device.txt";
    ASSERT_EQ(0, symlink("/dev/null", device.c_str()));
    struct Case {
        const char* what;
        std::string path;
        bool reader;  // a reader holds the pipe open
    };
    const Case cases[] = {
        {"a named pipe with a reader", fifo, true},
        {"a named pipe nobody reads", fifo, false},
        {"a device", device, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        RunTerminal([&](CTerminalDlg& dlg) {
            UdpPeer peer;
            peer.SendTo(kLocalPort, "kept");
            ASSERT_TRUE(WaitForLog(dlg, "kept"));

            // The save dialog chooses the path, the replacement is confirmed, the message read.
            std::string message;
            QTimer answerer;
            QObject::connect(&answerer, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                    files->selectFile(QString::fromStdString(c.path));
                    // Outside this tick, so that the confirmation it opens is answered too.
                    QTimer::singleShot(0, files,
                                       [files] { static_cast<QDialog*>(files)->accept(); });
                } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                        yes->click();
                        return;
                    }
                    message = harness::MessageBoxText(box);
                    harness::Accept(box);
                }
            });
            answerer.start(2);
            QElapsedTimer clock;
            clock.start();
            harness::Click(dlg, IDC_SAVE);
            ASSERT_TRUE(harness::WaitFor([&] { return !message.empty(); }));
            EXPECT_LT(clock.elapsed(), 2000);
            const std::string name = c.path.substr(c.path.find_last_of('/') + 1);
            EXPECT_NE(std::string::npos, message.find("无法打开文件")) << message;
            EXPECT_NE(std::string::npos, message.find(name)) << message;
            EXPECT_NE(std::string::npos, message.find("不是普通文件")) << message;
            EXPECT_EQ("kept", ReceiveText(dlg));
        });
        if (reader >= 0) {
            char byte;
            EXPECT_EQ(0, read(reader, &byte, 1));  // nothing was written, and no writer is left
            close(reader);
        }
    }
    unlink(fifo.c_str());
    unlink(device.c_str());
    rmdir(dir.c_str());
}

}  // namespace
}  // namespace terminal_test
