// The dialog's services: timers, the system menu, the keys and the close box that end it,
// the save dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/Testing.h"
#include "platform/Window.h"
#include "support/Harness.h"
#include "support/ProbeDialog.h"

namespace window_test {
namespace {

size_t Ticks(const ProbeDialog& dlg, UINT id) {
    size_t ticks = 0;
    for (const Event& event : dlg.Of(WM_TIMER))
        if (event.wParam == id) ++ticks;
    return ticks;
}

TEST(WindowTimers, TickUntilKilledAtTenMillisecondsAtMost) {
    ProbeDialog dlg;
    EXPECT_EQ(0u, dlg.SetTimer(5, 10, nullptr));  // no window yet
    harness::RunModal(dlg, [&] {
        platform::testing::FailNextSetTimer();
        EXPECT_EQ(0u, dlg.SetTimer(5, 10, nullptr));
        EXPECT_FALSE(dlg.KillTimer(5));  // a timer refused does not run

        // A zero period runs at 10 ms; a period that is a negative int is clamped, not 0.
        const harness::Stopwatch clock;
        EXPECT_EQ(5u, dlg.SetTimer(5, 0, nullptr));
        EXPECT_EQ(6u, dlg.SetTimer(6, static_cast<UINT>(-1), nullptr));
        ASSERT_TRUE(harness::WaitFor([&] { return Ticks(dlg, 5) >= 3; }));
        EXPECT_LE(Ticks(dlg, 5), static_cast<size_t>(clock.ElapsedMs() / 10 + 1));
        EXPECT_EQ(0u, Ticks(dlg, 6));
        EXPECT_EQ(Ticks(dlg, 5), dlg.Of(WM_TIMER).size());  // each tick names its timer

        EXPECT_TRUE(dlg.KillTimer(5));
        EXPECT_FALSE(dlg.KillTimer(5));
        const size_t ticks = Ticks(dlg, 5);
        harness::Pump(50);
        EXPECT_EQ(ticks, Ticks(dlg, 5));

        // Set again, the timer runs with the new period.
        EXPECT_EQ(6u, dlg.SetTimer(6, 20, nullptr));
        EXPECT_TRUE(harness::WaitFor([&] { return Ticks(dlg, 6) >= 2; }));
    });
}

TEST(WindowSystemMenu, AppendedItemIsTheLastAndItsChoiceArrivesAsSystemCommand) {
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(nullptr, menu);
        const int standard = menu->GetMenuItemCount();
        EXPECT_GT(standard, 0);
        EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
        EXPECT_TRUE(menu->AppendMenu(MF_STRING, kProgramCommand, "\xB9\xD8\xD3\xDA(&A)..."));  // 关于
        EXPECT_EQ(standard + 2, menu->GetMenuItemCount());
        EXPECT_EQ(0u, menu->GetMenuItemID(standard));
        EXPECT_EQ(kProgramCommand, menu->GetMenuItemID(standard + 1));
        CString text;
        menu->GetMenuString(kProgramCommand, text, MF_BYCOMMAND);
        EXPECT_EQ("\xB9\xD8\xD3\xDA(&A)...", text.Bytes());
        // The low four bits of a system command are the system's.
        dlg.SendMessage(WM_SYSCOMMAND, kProgramCommand | 0x3, 0);
        ASSERT_EQ(1u, dlg.Of(WM_SYSCOMMAND).size());
        EXPECT_EQ(static_cast<WPARAM>(kProgramCommand | 0x3), dlg.Of(WM_SYSCOMMAND).back().wParam);
    });
}

TEST(WindowDialog, EscapeAndTheCloseBoxEndWithCancelAndEnterPressesTheDefaultButton) {
    ProbeDialog escaped;
    EXPECT_EQ(IDCANCEL, harness::RunModal(escaped, [&] {
                  harness::PressKeyIn(escaped, kTextField, harness::Key::Escape);
                  EXPECT_EQ(1, escaped.cancels);
              }));
    ProbeDialog closed;
    EXPECT_EQ(IDCANCEL, harness::RunModal(closed, [&] {
                  harness::CloseWindow(closed);
                  EXPECT_TRUE(harness::WaitFor([&] { return closed.cancels == 1; }));
              }));
    ProbeDialog accepted;
    accepted.okEnds = true;
    EXPECT_EQ(IDOK, harness::RunModal(accepted, [&] {
                  harness::TypeInto(accepted, kShortField, "5");
                  harness::PressKeyIn(accepted, kShortField, harness::Key::Return);
                  EXPECT_EQ(1, accepted.okPresses);
              }));
    EXPECT_EQ(5, accepted.m_short);
}

// The terminal's save dialog: "*.txt" proposes temp.txt and adds .txt to a bare name.
TEST(WindowFiles, SaveDialogAddsTheDefaultExtension) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string name = "saved-" + std::to_string(std::random_device()());
    ProbeDialog dlg;
    harness::RunModal(dlg, [&] {
        bool answered = false;
        harness::FileDialogLook look;
        harness::WhenModalAppears([&](harness::Modal dialog) {
            answered = true;
            look = harness::LookOf(dialog);
            harness::ChooseFile(dialog, (folder / name).string());
        });
        CFileDialog save(FALSE, "*.txt", "temp.txt", OFN_OVERWRITEPROMPT, "*.txt");
        ASSERT_EQ(IDOK, save.DoModal());
        EXPECT_TRUE(answered);
        EXPECT_TRUE(look.save);
        EXPECT_EQ("temp.txt", look.proposedName);
        EXPECT_EQ(name + ".txt", save.GetFileName().Bytes());
        EXPECT_EQ((folder / (name + ".txt")).string(), save.GetPathName().Bytes());
    });
}

}  // namespace
}  // namespace window_test
