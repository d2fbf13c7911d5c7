#include "shared/platform/DefaultApplication.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace tolvane::platform;

TEST (DefaultApplication, HandsTheExactPathToTheOpenerAndReportsItsAnswer)
{
    auto folder = privateTempFolder ("tolvane-test");
    ASSERT_NE (folder, juce::File());
    auto file = folder.getChildFile ("manual; rm -rf $HOME.pdf");
    file.replaceWithText ("%PDF");

    juce::File seen;
    setFileOpenerForTesting ([&] (const juce::File& f) { seen = f; return false; });
    EXPECT_FALSE (openWithDefaultApplication (file));
    EXPECT_EQ (seen, file);

    setFileOpenerForTesting ([] (const juce::File&) { return true; });
    EXPECT_TRUE (openWithDefaultApplication (file));
    EXPECT_FALSE (openWithDefaultApplication (folder.getChildFile ("missing.pdf"))) << "nothing to open";
    setFileOpenerForTesting ({});
}

TEST (DefaultApplication, PrivateTempFolderIsClosedToOthers)
{
    auto folder = privateTempFolder ("tolvane-test-private");
    ASSERT_NE (folder, juce::File());
    struct stat info {};
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (info.st_uid, ::getuid());
}

namespace
{
// Children of this process, with their state letter from /proc ("Z" for a zombie).
std::vector<std::pair<int, char>> childrenOfThisProcess()
{
    std::vector<std::pair<int, char>> children;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        std::ifstream in (entry.path() / "stat");
        std::string stat;
        if (! std::getline (in, stat))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const auto fields = juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 2 && fields[1].getIntValue() == (int) ::getpid())
            children.emplace_back (juce::String (entry.path().filename().string()).getIntValue(), fields[0][0]);
    }
    return children;
}

// Puts an executable stub named xdg-open first on PATH for the life of the object.
struct StubOpener
{
    explicit StubOpener (const juce::String& body)
    {
        folder = privateTempFolder ("tolvane-stub-opener");
        auto stub = folder.getChildFile ("xdg-open");
        stub.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        stub.setExecutePermission (true);
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }
    ~StubOpener() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File folder;
    juce::String oldPath;
};
} // namespace

TEST (DefaultApplication, OpenerOutcomeWithinTheWaitAndARunningViewerCountsAsOpened)
{
    struct Case
    {
        const char* stub;
        bool opened;
    };
    const Case cases[] = {
        { "exit 0", true },
        { "exit 3", false },
        { "sleep 0.3; exit 3", false },
        { "exec sleep 30", true },
    };

    auto file = privateTempFolder ("tolvane-test").getChildFile ("manual.pdf");
    file.replaceWithText ("%PDF");

    for (const auto& c : cases)
    {
        StubOpener stub (c.stub);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (openWithDefaultApplication (file), c.opened) << c.stub;
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (3)) << c.stub;
    }

    for (const auto& child : childrenOfThisProcess())
        ::kill (child.first, SIGTERM);
}

TEST (DefaultApplication, AViewerLeftRunningIsReapedWhenItEnds)
{
    auto file = privateTempFolder ("tolvane-test").getChildFile ("manual.pdf");
    file.replaceWithText ("%PDF");

    StubOpener stub ("exec sleep 30");
    ASSERT_TRUE (openWithDefaultApplication (file));

    auto children = childrenOfThisProcess();
    ASSERT_EQ (children.size(), 1u) << "the viewer still runs";
    ::kill (children.front().first, SIGTERM);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (! childrenOfThisProcess().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    EXPECT_TRUE (childrenOfThisProcess().empty()) << "a child that ended is no zombie";
}

TEST (DefaultApplication, APathFullOfShellCharactersReachesTheViewerAsOneArgument)
{
    const auto folder = privateTempFolder ("tolvane-test");
    auto file = folder.getChildFile ("a $HOME `id` \"q\"; b.pdf");
    file.replaceWithText ("%PDF");
    const auto record = folder.getChildFile ("arguments.txt");
    record.deleteFile();

    {
        // The stub writes each argument it received on a line of its own, then fails.
        StubOpener stub ("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.getFullPathName() + "'; done; exit 4");
        EXPECT_FALSE (openWithDefaultApplication (file));
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    EXPECT_EQ (lines, juce::StringArray (file.getFullPathName()));
}
