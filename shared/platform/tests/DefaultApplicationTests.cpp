#include "shared/platform/DefaultApplication.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
