// The receive log: its drop past 4000 characters, the operator's edits, its capacity,
// "清空" and "保存".
#include <cstdio>
#include <string>
#include <vector>

#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

// Runs the terminal window modally and feeds its receive log by three routes: datagrams from a
// loopback peer to this port, event lines through AppendLogLine, and the operator's typing in the
// box. The tests then compare the log state, the text on the screen, the log buffer and saved
// files. Datagrams arrive through the event loop, so a test waits for the expected log before its
// next step. Whatever answers a dialog is set up before the click that opens it.
const int kLocalPort = 7905;

// Chooses path in the save dialog when it opens (confirming an overwrite), or cancels.
void AnswerSaveDialog(const std::string& path, std::string* proposed = nullptr) {
    // The callback can run after this function has returned: path is copied into it, but proposed
    // is a bare pointer, so its string must live until the dialog is answered.
    harness::WhenModalAppears([path, proposed](harness::Modal modal) {
        ASSERT_EQ(harness::ModalKind::FileDialog, harness::KindOf(modal));
        const harness::FileDialogLook look = harness::LookOf(modal);
        EXPECT_TRUE(look.save);
        EXPECT_EQ(std::vector<std::string>{"*.txt"}, look.filters);
        if (proposed) *proposed = look.proposedName;
        // An empty path stands for the operator's cancel.
        if (path.empty()) {
            harness::CancelFileDialog(modal);
            return;
        }
        // An existing file is replaced after the confirmation.
        if (FileExists(path))
            harness::WhenModalAppears([](harness::Modal confirm) {
                ASSERT_EQ(harness::ModalKind::MessageBox, harness::KindOf(confirm));
                EXPECT_TRUE(harness::PressYes(confirm));
            });
        // This comes last because the confirmation can open during the call, and its handler must
        // be waiting by then.
        harness::ChooseFile(modal, path);
    });
}

using ReceiveLogTest = TerminalTest;

TEST_F(ReceiveLogTest, ALogOfMoreThan4000CharactersIsDroppedByTheNextChunk) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        std::string log;
        // Each chunk is awaited before the next is sent, so the drop is tested against known
        // lengths: 0, 1000, 2000 and 3000, none of them above the limit.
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
        // The 4000 limit belongs to arriving chunks; an event line checks only the capacity, so
        // these 5000 characters grow to 5004.
        dlg.AppendLogLine(long_.c_str());
        dlg.AppendLogLine("line");
        EXPECT_EQ(long_ + "line", ReceiveText(dlg));
        // The buffer must match the box and end in a NUL right after the new line.
        EXPECT_STREQ((long_ + "line").c_str(), dlg.m_logBuf);
    });
}

TEST_F(ReceiveLogTest, TypedTextSurvivesAChunkAndIsReplacedByAnEventLine) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        harness::TypeInto(dlg, IDC_RECEIVE_TEXT, "typed");
        peer.SendTo(kLocalPort, "+chunk");
        // A chunk is added to what the box holds at that moment, so the typing becomes part of the
        // log.
        ASSERT_TRUE(WaitForLog(dlg, "typed+chunk"));

        // Typed after the last chunk, this is in the box alone; the event line is added to the log
        // as that chunk left it, and the refresh then overwrites the box.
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
        // With no space left, the old text gives way and the new line is kept whole.
        dlg.AppendLogLine("no room");
        EXPECT_EQ("no room", ReceiveText(dlg));

        // A box that the operator filled past the capacity is dropped by the next chunk.
        harness::PasteText(dlg, IDC_RECEIVE_TEXT, std::string(40000, 'o'));
        UdpPeer peer;
        peer.SendTo(kLocalPort, "fresh");
        EXPECT_TRUE(WaitForLog(dlg, "fresh")) << ReceiveText(dlg).size();
    });
}

TEST_F(ReceiveLogTest, ClearEmptiesTheLogAndTheNextChunkStandsAlone) {
    RunTerminal([&](CTerminalDlg& dlg) {
        // Clearing first removes whatever the start of the window put in the log.
        harness::Click(dlg, IDC_CLEAR);
        EXPECT_EQ("", ReceiveText(dlg));
        UdpPeer peer;
        peer.SendTo(kLocalPort, "old");
        ASSERT_TRUE(WaitForLog(dlg, "old"));
        harness::Click(dlg, IDC_CLEAR);
        EXPECT_EQ("", ReceiveText(dlg));
        EXPECT_EQ("", WidgetText(dlg, IDC_RECEIVE_TEXT));
        // The buffer must be emptied along with the box, since event lines build on the log and
        // not on what the box shows.
        EXPECT_STREQ("", dlg.m_logBuf);
        peer.SendTo(kLocalPort, "new");
        EXPECT_TRUE(WaitForLog(dlg, "new"));
    });
}

TEST_F(ReceiveLogTest, SaveWritesExactlyTheBytesOfTheBox) {
    const std::string dir = MakeTempDir();
    const std::string path = PathIn(dir, "log.txt");
    const std::string received = "line one\r\n" + Bytes({0xC4, 0xE3, 0xBA, 0xC3}) + "\r\n?end";
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        // The control byte 01 is shown as a question mark, and the file gets that mark: saving
        // writes the log text, not the raw bytes received.
        peer.SendTo(kLocalPort, "line one\r\n" + Bytes({0xC4, 0xE3, 0xBA, 0xC3, 0x0D, 0x0A, 0x01}) +
                                    "end");
        ASSERT_TRUE(WaitForLog(dlg, received));

        // A name without an extension gets ".txt".
        std::string proposed;
        // The dialog is given "log" while the test waits for "log.txt". No file is called "log",
        // so no confirmation is expected here.
        AnswerSaveDialog(PathIn(dir, "log"), &proposed);
        harness::Click(dlg, IDC_SAVE);
        harness::WaitFor([&] { return FileExists(path); });
        EXPECT_EQ("temp.txt", proposed);
        EXPECT_EQ(received, ReadFile(path));

        // Saving over it replaces it; an empty log gives an empty file.
        harness::Click(dlg, IDC_CLEAR);
        // The file exists by now, so this call also sets up the answer to the overwrite question.
        AnswerSaveDialog(path);
        harness::Click(dlg, IDC_SAVE);
        harness::WaitFor([&] { return ReadFile(path).empty(); });
        EXPECT_EQ("", ReadFile(path));

        // Cancelling writes nothing.
        AnswerSaveDialog("");
        harness::Click(dlg, IDC_SAVE);
        // Leaves time for a file written by mistake to appear before the checks below.
        harness::Pump(50);
    });
    // The proposed name would appear here if cancelling saved after all, and the bare "log" if the
    // extension were not added.
    EXPECT_FALSE(FileExists(PathIn(dir, "temp.txt")));
    EXPECT_FALSE(FileExists(PathIn(dir, "log")));
    RemoveTree(dir);
}

// Chooses path in every save dialog that opens, confirms a replacement, and keeps the
// text of the message box that follows.
class SaveAnswerer {
public:
    // A ticker keeps looking at the frontmost modal, so it can answer the file dialog, an
    // overwrite question and the final report in whatever order they come.
    explicit SaveAnswerer(const std::string& path)
        : m_poller(2, [this, path] {
              const harness::Modal modal = harness::FrontModal();
              if (!modal) return;
              if (harness::KindOf(modal) == harness::ModalKind::FileDialog) {
                  // The dialog can stay in front for several ticks; it is answered once.
                  if (modal == m_chosen) return;
                  // Noted before the choice is made, because a tick during ChooseFile would find
                  // the same dialog and choose again.
                  m_chosen = modal;
                  // The confirmation may open inside the choice itself.
                  harness::WhenModalAppears([this](harness::Modal box) { Answer(box); });
                  harness::ChooseFile(modal, path);
              } else if (harness::KindOf(modal) == harness::ModalKind::MessageBox) {
                  // Catches a box that opens only after the choice has returned.
                  Answer(modal);
              }
          }) {}

    std::string message;

private:
    void Answer(harness::Modal box) {
        // A box that takes a Yes is the overwrite question and is not recorded; any other is the
        // report.
        if (harness::PressYes(box)) return;
        // The text is read while the box still exists, since Accept closes it.
        message = harness::MessageBoxText(box);
        harness::Accept(box);
    }

    harness::Modal m_chosen;
    harness::Ticker m_poller;  // last: it stops before the rest goes
};

TEST_F(ReceiveLogTest, AFileThatCannotBeOpenedIsReportedWithTheReason) {
    const std::string dir = MakeTempDir();
    const std::string name = "log.txt";
    {
        // The inner scope releases the file before its folder is removed.
        UnopenableFile unopenable(PathIn(dir, name));
        RunTerminal([&](CTerminalDlg& dlg) {
            SaveAnswerer answerer(PathIn(dir, name));
            harness::Click(dlg, IDC_SAVE);
            harness::WaitFor([&] { return !answerer.message.empty(); });
            const std::string message = answerer.message;
            EXPECT_NE(std::string::npos, message.find(name)) << message;
            EXPECT_NE(std::string::npos, message.find(UnopenableFile::Reason())) << message;
            // The terminal is in front again: the report is closed and the failed save did not end
            // the window.
            EXPECT_TRUE(harness::IsFrontModal(dlg));
        });
    }
    RemoveTree(dir);
}

TEST_F(ReceiveLogTest, SavingToWhatIsNoRegularFileIsRefusedAtOnce) {
    const std::string dir = MakeTempDir();
    struct Case {
        const char* what;
        NonRegularFile::Kind kind;
    };
    const Case cases[] = {
        {"a named pipe with a reader", NonRegularFile::PipeWithReader},
        {"a named pipe nobody reads", NonRegularFile::PipeWithoutReader},
        {"a device", NonRegularFile::Device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!NonRegularFile::CanBeChosen(c.kind)) {
            // A kind of file that the dialog cannot name is noted and passed over, not counted as
            // a failure.
            std::printf("note: the save dialog cannot name %s here\n", c.what);
            continue;
        }
        // The target outlives the window, so the check after RunTerminal covers all that the
        // terminal did, its exit included.
        NonRegularFile target(dir, c.kind);
        RunTerminal([&](CTerminalDlg& dlg) {
            UdpPeer peer;
            peer.SendTo(kLocalPort, "kept");
            ASSERT_TRUE(WaitForLog(dlg, "kept"));

            SaveAnswerer answerer(target.Path());
            // On POSIX systems a plain open for writing waits on a pipe that nobody reads; the
            // time limit catches a save that hangs there.
            harness::Stopwatch clock;
            harness::Click(dlg, IDC_SAVE);
            ASSERT_TRUE(harness::WaitFor([&] { return !answerer.message.empty(); }));
            EXPECT_LT(clock.ElapsedMs(), 2000);
            const std::string message = answerer.message;
            const std::string name = BaseName(target.Path());
            EXPECT_NE(std::string::npos, message.find("无法打开文件")) << message;
            EXPECT_NE(std::string::npos, message.find(name)) << message;
            EXPECT_NE(std::string::npos, message.find("不是普通文件")) << message;
            // A refused save leaves the log as it was.
            EXPECT_EQ("kept", ReceiveText(dlg));
        });
        EXPECT_TRUE(target.NothingWritten());
    }
    RemoveTree(dir);
}

}  // namespace
}  // namespace terminal_test
