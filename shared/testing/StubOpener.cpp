/*
 * Runs an opener path for real by putting a script of the test's own first on PATH, and checks an
 * editor's manual action against it. The stub changes the environment of the whole process while
 * it lives, so an opener started meanwhile finds the script. Children left running are found
 * through /proc and ended. The manual check tries an opener that lingers and then one that fails,
 * counting the save dialogs.
 */
#include "shared/testing/StubOpener.h"

#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvane::testing
{
StubOpener::StubOpener (const juce::String& body)
{
    // The two kinds of stub get separate folders, each emptied first, so a script left by an
    // earlier object cannot turn up where none is wanted.
    folder = platform::privateTempFolder ("tolvane-stub-opener").getChildFile (body.isEmpty() ? "none" : "stub");
    folder.deleteRecursively();
    folder.createDirectory();

    if (body.isNotEmpty())
    {
        auto stub = folder.getChildFile ("xdg-open");
        stub.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        stub.setExecutePermission (true);
    }

    // Read before the change: the new value is built from it and the destructor puts it back, so
    // objects that overlap must end in reverse order.
    oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Without any opener the path holds only our folder, so no system xdg-open is found.
    const auto path = body.isEmpty() ? folder.getFullPathName() : folder.getFullPathName() + ":" + oldPath;
    ::setenv ("PATH", path.toRawUTF8(), 1);
}

StubOpener::~StubOpener() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

std::vector<std::pair<int, char>> childrenOfThisProcess()
{
    std::vector<std::pair<int, char>> children;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        // A process may end while the folder is walked; its stat then gives no line and the entry
        // is skipped.
        std::ifstream in (entry.path() / "stat");
        std::string stat;
        if (! std::getline (in, stat))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const auto fields = juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        // With "812 (my sh) S 700 ..." the fields start "S", "700": child 812 in state S, if this
        // process is 700.
        if (fields.size() > 2 && fields[1].getIntValue() == (int) ::getpid())
            children.emplace_back (juce::String (entry.path().filename().string()).getIntValue(), fields[0][0]);
    }
    return children;
}

void endChildrenOfThisProcess()
{
    for (const auto& child : childrenOfThisProcess())
        ::kill (child.first, SIGTERM);
}

void expectManualReturnsAtOnceAndFallsBackToTheDialog (const std::function<void()>& openManual)
{
    using Clock = std::chrono::steady_clock;
    int dialogs = 0;
    platform::setFileOpenerForTesting ({});
    platform::setChooserLauncherForTesting ([&dialogs] (juce::FileChooser&, int, std::function<void (const juce::File&)>) { ++dialogs; });

    const auto timed = [&openManual]
    {
        const auto start = Clock::now();
        openManual();
        return (long) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    };

    // The editor first writes its copy of the manual (some hundred kilobytes, synced to disk), which
    // can take tens of milliseconds on a busy disk; waiting for the opener would take seconds.
    constexpr long atOnce = 400;

    {
        // exec puts sleep in the shell's own process, so no separate sleep outlives the signal
        // sent to the script.
        StubOpener viewerInTheForeground ("exec sleep 30");
        EXPECT_LT (timed(), atOnce) << "the window waits for the viewer";
        pump (400);
        EXPECT_EQ (dialogs, 0) << "a viewer showing the manual offers no dialog";
        endChildrenOfThisProcess();
    }

    {
        StubOpener failing ("sleep 0.3; exit 3");
        EXPECT_LT (timed(), atOnce) << "the window waits for a failing opener";
        const auto deadline = Clock::now() + std::chrono::milliseconds (1500);
        while (dialogs == 0 && Clock::now() < deadline)
            pump (20);
        EXPECT_EQ (dialogs, 1) << "a failed opener offers the save dialog";
    }

    // The launcher holds a reference to the local count, so it is replaced before this function
    // returns.
    platform::setChooserLauncherForTesting ({});
}
} // namespace tolvane::testing
