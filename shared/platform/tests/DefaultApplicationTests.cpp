#include "shared/platform/DefaultApplication.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/StubOpener.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

using namespace tolvane::platform;
using tolvane::testing::childrenOfThisProcess;
using tolvane::testing::StubOpener;

namespace
{
using Clock = std::chrono::steady_clock;

long millisecondsSince (Clock::time_point start)
{
    return (long) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

struct DefaultApplicationTest : tolvane::testing::GuiFirst, ::testing::Test
{
    DefaultApplicationTest()
    {
        file = privateTempFolder ("tolvane-test").getChildFile ("manual.pdf");
        file.replaceWithText ("%PDF");
    }

    ~DefaultApplicationTest() override
    {
        setFileOpenerForTesting ({});
        tolvane::testing::endChildrenOfThisProcess();
    }

    // Asks for the file on behalf of `requester`; the answer is how long the call took.
    long open (juce::Component& requester)
    {
        asked = Clock::now();
        openWithDefaultApplication (file, requester, [this] { failedAfter = millisecondsSince (asked); });
        return millisecondsSince (asked);
    }

    // Runs the message loop until the failure path ran or the time is up.
    void waitForFailure (int milliseconds)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (milliseconds);
        while (failedAfter < 0 && Clock::now() < deadline)
            tolvane::testing::pump (10);
    }

    juce::File file;
    juce::Component editor;
    Clock::time_point asked;
    long failedAfter = -1;
};
} // namespace

TEST_F (DefaultApplicationTest, TheTestOpenerGetsTheExactPathAndItsNoTakesTheFailurePathLater)
{
    auto odd = file.getSiblingFile ("manual; rm -rf $HOME.pdf");
    odd.replaceWithText ("%PDF");

    juce::File seen;
    bool answer = false;
    setFileOpenerForTesting ([&] (const juce::File& f) { seen = f; return answer; });

    int failures = 0;
    openWithDefaultApplication (odd, editor, [&failures] { ++failures; });
    EXPECT_EQ (seen, odd);
    EXPECT_EQ (failures, 0) << "the failure path runs later, never inside the call";
    tolvane::testing::pump (50);
    EXPECT_EQ (failures, 1);

    answer = true;
    openWithDefaultApplication (odd, editor, [&failures] { ++failures; });
    openWithDefaultApplication (odd.getSiblingFile ("missing.pdf"), editor, [&failures] { failures += 10; });
    tolvane::testing::pump (50);
    EXPECT_EQ (failures, 11) << "an opened file fails nothing; a missing one fails";
}

TEST_F (DefaultApplicationTest, ReturnsAtOnceAndReportsOnlyAnOpenerThatFails)
{
    struct Case
    {
        const char* stub; // empty: no xdg-open anywhere on the path
        bool fails;
        int watchMilliseconds; // how long the failure path is waited for
        int earliest = 0; // the failure path may not run before this
    };
    const Case cases[] = {
        { "exec sleep 30", false, 600 },
        { "sleep 1; exit 3", true, 1500, 1000 },
        { "exit 0", false, 400 },
        { "exit 4", true, 500 },
        { "", true, 500 },
    };

    for (const auto& c : cases)
    {
        StubOpener stub (c.stub);
        failedAfter = -1;
        // Well short of the slow openers' second (or thirty), which a call waiting for the opener
        // would take; starting a process on a loaded machine can itself take tens of milliseconds.
        EXPECT_LT (open (editor), 500) << c.stub;
        EXPECT_EQ (failedAfter, -1) << c.stub << ": the failure path runs later";
        waitForFailure (c.watchMilliseconds);

        if (c.fails)
        {
            EXPECT_GE (failedAfter, c.earliest) << c.stub;
            EXPECT_GE (failedAfter, 0) << c.stub << ": the failure path ran";
        }
        else
        {
            EXPECT_EQ (failedAfter, -1) << c.stub;
        }
        tolvane::testing::endChildrenOfThisProcess();
    }
}

TEST_F (DefaultApplicationTest, TheFailurePathRunsOnTheMessageThread)
{
    StubOpener stub ("exit 3");
    bool onMessageThread = false;
    openWithDefaultApplication (file, editor, [&]
                                {
                                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                    failedAfter = 0;
                                });
    waitForFailure (1000);
    EXPECT_EQ (failedAfter, 0);
    EXPECT_TRUE (onMessageThread);
}

TEST_F (DefaultApplicationTest, AnEditorClosedBeforeTheOpenerFailsHearsNothing)
{
    StubOpener stub ("sleep 0.3; exit 3");
    auto closing = std::make_unique<juce::Component>();
    int failures = 0;
    openWithDefaultApplication (file, *closing, [&failures, component = closing.get()]
                                {
                                    ++failures;
                                    component->setName ("touched after it was closed");
                                });
    closing.reset();

    // The opener ends while no one is there to hear.
    tolvane::testing::pump (1000);
    EXPECT_EQ (failures, 0);
}

TEST_F (DefaultApplicationTest, ASuccessStaysASuccessWhenTheHostIgnoresChildren)
{
    // A host that ignores SIGCHLD has its children reaped by the system: no exit status is left
    // to learn, yet a program that could not be started still fails.
    struct Case
    {
        const char* stub;
        bool fails;
    };
    const Case cases[] = { { "exit 0", false }, { "sleep 0.2", false }, { "", true } };

    const auto previous = ::signal (SIGCHLD, SIG_IGN);
    for (const auto& c : cases)
    {
        StubOpener stub (c.stub);
        failedAfter = -1;
        // Short of the 0.2 s a call waiting for the sleeping opener would take; starting a process
        // on a loaded machine can itself take tens of milliseconds.
        EXPECT_LT (open (editor), 150) << c.stub;
        waitForFailure (600);
        EXPECT_EQ (failedAfter >= 0, c.fails) << c.stub;
    }
    ::signal (SIGCHLD, previous);
}

TEST_F (DefaultApplicationTest, AnOpenerStillRunningAfterTenSecondsHasOpenedTheFile)
{
    // It fails only after the verdict: the viewer had been shown.
    StubOpener stub ("sleep 11; exit 3");
    EXPECT_LT (open (editor), 50);
    waitForFailure (12500);
    EXPECT_EQ (failedAfter, -1);
    EXPECT_TRUE (childrenOfThisProcess().empty()) << "the opener that ended is reaped";
}

TEST_F (DefaultApplicationTest, AViewerLeftRunningIsReapedWhenItEnds)
{
    StubOpener stub ("exec sleep 30");
    open (editor);

    auto children = childrenOfThisProcess();
    ASSERT_EQ (children.size(), 1u) << "the viewer still runs";
    ::kill (children.front().first, SIGTERM);

    const auto deadline = Clock::now() + std::chrono::seconds (2);
    while (! childrenOfThisProcess().empty() && Clock::now() < deadline)
        tolvane::testing::pump (20);

    EXPECT_TRUE (childrenOfThisProcess().empty()) << "a child that ended is no zombie";
    EXPECT_EQ (failedAfter, -1) << "a viewer closed by force had shown the file";
}

TEST_F (DefaultApplicationTest, APathFullOfShellCharactersReachesTheViewerAsOneArgument)
{
    file = file.getSiblingFile ("a $HOME `id` \"q\"; b.pdf");
    file.replaceWithText ("%PDF");
    const auto record = file.getSiblingFile ("arguments.txt");
    record.deleteFile();

    {
        // The stub writes each argument it received on a line of its own, then fails.
        StubOpener stub ("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.getFullPathName() + "'; done; exit 4");
        open (editor);
        waitForFailure (1500);
        EXPECT_GE (failedAfter, 0);
    }

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    EXPECT_EQ (lines, juce::StringArray (file.getFullPathName()));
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
