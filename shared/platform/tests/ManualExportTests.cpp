/*
 * Checks how ManualExport puts a manual held in memory on disk, has it opened, and falls back to a
 * save chooser when the opener fails. The fixture swaps the file opener and the chooser launcher
 * for lambdas that record their calls. The opener's answer is acted on from the message loop, so a
 * test has to pump after run() before it looks at `chooser`. A test plays the user's choice by
 * calling the stored completion with a file. The last test exercises writeWholeFile directly.
 */
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace tolvane::platform;

namespace
{
const juce::String manualBytes = "%PDF-1.4 our own manual, every byte of it";

// Bases are built in the order listed and before the members, so GuiFirst is there before the
// components below and outlives them.
struct ManualExportTest : tolvane::testing::GuiFirst, ::testing::Test
{
    ManualExportTest()
    {
        // The lambda reads openerWorks at each call, so a test can switch the opener to failing
        // after the fixture is built. The file is noted before the answer, so refused files are in
        // `opened` as well.
        setFileOpenerForTesting ([this] (const juce::File& f)
                                 {
                                     opened.add (f);
                                     return openerWorks;
                                 });
        setChooserLauncherForTesting ([this] (juce::FileChooser& c, int flags, std::function<void (const juce::File&)> done)
                                      {
                                          // Nothing is shown and `done` is only stored. The test
                                          // decides when the chooser ends, which may be after its
                                          // owner was deleted.
                                          launched = &c;
                                          launchedFlags = flags;
                                          completion = std::move (done);
                                      });
    }

    // Both hooks capture `this`, so they must be taken back before the members they write to are
    // gone.
    ~ManualExportTest() override
    {
        setFileOpenerForTesting ({});
        setChooserLauncherForTesting ({});
    }

    // Returns a new exporter on each call, and in exporter().run (...) it is destroyed at the end
    // of that statement. The later failure path and the chooser's end must therefore not depend on
    // that object. The bytes themselves lie in a constant that outlives the tests, and their count
    // leaves out the terminating zero.
    ManualExport exporter (ManualExport::Copy policy = ManualExport::Copy::keepWhenIdentical) const
    {
        return ManualExport (manualBytes.toRawUTF8(), manualBytes.getNumBytesAsUTF8(), "Test-v1-Manual.pdf", policy);
    }

    bool openerWorks = true;
    juce::Array<juce::File> opened;
    juce::FileChooser* launched = nullptr;
    int launchedFlags = 0;
    std::function<void (const juce::File&)> completion;
    juce::Component owner;
    // Handed to run() by reference: it stays null until the failure path puts a chooser in it, and
    // it then owns what `launched` points to.
    std::unique_ptr<juce::FileChooser> chooser;
};

auto makeChooser = [] (const juce::File& start) { return makePdfSaveChooser ("Save the test manual", start); };
} // namespace

TEST_F (ManualExportTest, OpensACopyInThePrivateFolderHoldingExactlyOurBytes)
{
    EXPECT_TRUE (exporter().run (owner, chooser, makeChooser));
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0].getParentDirectory(), privateTempFolder ("Tolvane"));
    EXPECT_EQ (opened[0].getFileName(), "Test-v1-Manual.pdf");
    EXPECT_EQ (opened[0].loadFileAsString(), manualBytes);
    // Gives a failure path the time to run; without this the null chooser would prove nothing.
    tolvane::testing::pump (50);
    EXPECT_EQ (chooser, nullptr);
}

TEST_F (ManualExportTest, AnIdenticalCopyIsKeptAndAnyOtherContentReplaced)
{
    // The path is the same for each exporter built with this file name, so the separate
    // temporaries below share one copy on disk.
    const auto copy = exporter().privateCopy();
    ASSERT_TRUE (exporter().writePrivateCopy());
    const auto written = copy.getLastModificationTime();

    // Kept: same bytes. Back-date the file so a rewrite would show.
    copy.setLastModificationTime (written - juce::RelativeTime::hours (1));
    ASSERT_TRUE (exporter().writePrivateCopy());
    EXPECT_LT (copy.getLastModificationTime(), written);

    // Replaced: a planted file of the very same size but other bytes.
    juce::String planted = manualBytes;
    // Both characters take one byte, so "our own" becomes "0ur 0wn" at an unchanged size. A check
    // of the size alone would keep the planted file.
    planted = planted.replaceCharacter ('o', '0');
    ASSERT_EQ (planted.getNumBytesAsUTF8(), manualBytes.getNumBytesAsUTF8());
    copy.replaceWithText (planted);
    ASSERT_TRUE (exporter().run (owner, chooser, makeChooser));
    EXPECT_EQ (copy.loadFileAsString(), manualBytes);
}

TEST_F (ManualExportTest, RewriteAlwaysWritesEveryTime)
{
    const auto copy = exporter (ManualExport::Copy::rewriteAlways).privateCopy();
    ASSERT_TRUE (exporter (ManualExport::Copy::rewriteAlways).writePrivateCopy());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    copy.setLastModificationTime (old);
    ASSERT_TRUE (exporter (ManualExport::Copy::rewriteAlways).writePrivateCopy());
    // A kept file would still carry `old`, a rewritten one is about 60 minutes newer. The half
    // hour between them leaves room for coarse file times.
    EXPECT_GT (copy.getLastModificationTime(), old + juce::RelativeTime::minutes (30));
}

TEST_F (ManualExportTest, AFailingOpenerLeadsToTheChooserWhoseEndWritesAndOpensTheChosenFile)
{
    openerWorks = false;
    EXPECT_TRUE (exporter().run (owner, chooser, makeChooser)) << "handed to the opener";
    EXPECT_EQ (chooser, nullptr) << "the opener's answer comes later";
    tolvane::testing::pump (50);

    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (launched, chooser.get());
    EXPECT_EQ (launchedFlags, 134);
    const auto made = describeChooser (chooser.get());
    ASSERT_TRUE (made.has_value());
    EXPECT_EQ (made->title, "Save the test manual");
    EXPECT_EQ (made->pattern, "*.pdf");
    EXPECT_EQ (made->start, documentsFolder().getChildFile ("Test-v1-Manual.pdf"));

    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chosen.pdf");
    ASSERT_TRUE (completion != nullptr);
    completion (chosen);
    EXPECT_EQ (chosen.loadFileAsString(), manualBytes);
    // The opener still says no here; the entry shows that it was asked for the chosen file.
    EXPECT_EQ (opened.getLast(), chosen);
}

TEST_F (ManualExportTest, TheChoosersEndDoesNothingOnceItsOwnerIsGone)
{
    openerWorks = false;
    auto temporaryOwner = std::make_unique<juce::Component>();
    exporter().run (*temporaryOwner, chooser, makeChooser);
    // The owner must live through this pump, or there would be no chooser and no completion to
    // call late.
    tolvane::testing::pump (50);
    temporaryOwner.reset();

    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("late.pdf");
    ASSERT_TRUE (completion != nullptr);
    completion (chosen);
    EXPECT_FALSE (chosen.exists());
}

TEST_F (ManualExportTest, NoChooserIsOfferedOnceTheOwnerIsGoneBeforeTheOpenerFails)
{
    openerWorks = false;
    auto temporaryOwner = std::make_unique<juce::Component>();
    exporter().run (*temporaryOwner, chooser, makeChooser);
    // Gone before the message loop has turned, so the opener's failure finds no owner, unlike in
    // the test above where the chooser was already up.
    temporaryOwner.reset();

    tolvane::testing::pump (50);
    EXPECT_EQ (chooser, nullptr);
    EXPECT_EQ (launched, nullptr);
}

TEST_F (ManualExportTest, WithoutAManualNothingIsWrittenOrOffered)
{
    ManualExport none (nullptr, 0, "None.pdf");
    EXPECT_FALSE (none.run (owner, chooser, makeChooser));
    EXPECT_EQ (chooser, nullptr);
    EXPECT_TRUE (opened.isEmpty());
}

TEST (WriteWholeFile, AFailedWriteLeavesTheTargetAsItWas)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("write-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("manual.pdf");
    ASSERT_TRUE (target.replaceWithText ("old copy"));

    // A folder in the target's place, and a target in a folder that cannot be written.
    EXPECT_FALSE (writeWholeFile (folder, "x", 1));
    // Only the folder becomes read-only; the target itself stays writable. A refusal therefore
    // shows that the write needs the folder, as creating or renaming a file in it does, and does
    // not overwrite the target in place.
    ASSERT_TRUE (folder.setReadOnly (true));
    const bool refused = ! writeWholeFile (target, "new", 3);
    // Restored before the checks, since the successful write below needs the folder writable
    // again.
    folder.setReadOnly (false);
    if (::geteuid() != 0) // root writes anyway
    {
        EXPECT_TRUE (refused);
        EXPECT_EQ (target.loadFileAsString(), "old copy");
    }

    EXPECT_TRUE (writeWholeFile (target, "new", 3));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file left behind";
}
