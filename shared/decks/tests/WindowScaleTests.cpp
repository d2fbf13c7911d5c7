/*
 * Checks the window scale from end to end: clamping a stored factor and turning it into a pixel
 * size, keeping it in a per-product settings file, and offering it as a menu. The tests that touch
 * the disk share the "Wendrick" file, so each one deletes it or stores its own value before
 * reading. "Halvesk" is never stored here and stands for a product without a saved size, which
 * must read as 1.0. The last test repeats the reading while the process uses a decimal comma.
 */
#include "shared/decks/SettingsFile.h"
#include "shared/decks/WindowScale.h"
#include "shared/decks/tests/DeckTestSupport.h"

#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include <limits>

TEST (WindowScale, ClampAndWindowSize)
{
    struct Case
    {
        float stored;
        int width, height;
    };
    // Out-of-range factors stop at the limits: 5.0 becomes 2.0 and 0.1 becomes 0.75. Infinity does
    // not go to the upper limit but falls back to 1.0 like NaN. The 1.1 row shows rounding, as 532
    // * 1.1 = 585.2 gives 585.
    const Case cases[] = {
        { 1.0f, 1040, 532 },  { 1.25f, 1300, 665 }, { 0.75f, 780, 399 },
        { 2.0f, 2080, 1064 }, { 1.1f, 1144, 585 },  { 5.0f, 2080, 1064 },
        { 0.1f, 780, 399 },   { std::numeric_limits<float>::quiet_NaN(), 1040, 532 },
        { std::numeric_limits<float>::infinity(), 1040, 532 },
    };

    for (const auto& c : cases)
    {
        const auto size = windowScale::windowSize ({ 1040, 532 }, windowScale::clamp (c.stored));
        EXPECT_EQ (size, juce::Point<int> (c.width, c.height)) << c.stored;
    }

    // 0.5 px halves go to the even neighbour.
    EXPECT_EQ (windowScale::windowSize ({ 3, 5 }, 1.5f), juce::Point<int> (4, 8));
}

TEST (WindowScale, StoredBesideThePresetFoldersAndReadBack)
{
    decktest::ensureGui();
    const auto file = getSettingsFile ("Wendrick");
    EXPECT_EQ (file.getFileName(), "Wendrick.settings");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Tolvane");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), ".config");

    // Removes what an earlier run may have left, so the next read meets a missing file.
    file.deleteFile();
    EXPECT_FLOAT_EQ (windowScale::read ("Wendrick"), 1.0f);

    ASSERT_TRUE (windowScale::store ("Wendrick", 1.25f));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FLOAT_EQ (windowScale::read ("Wendrick"), 1.25f);
    EXPECT_TRUE (juce::XmlDocument::parse (file) != nullptr) << "stored as XML";

    // A value edited by hand is clamped on reading.
    windowScale::store ("Wendrick", 5.0f);
    EXPECT_FLOAT_EQ (windowScale::read ("Wendrick"), 2.0f);
    EXPECT_FLOAT_EQ (windowScale::read ("Halvesk"), 1.0f) << "each product has its own file";

    // "1.5x" must fail as a whole instead of being read as 1.5. The value before the loop reads as
    // 2.0, so a result of 1.0 cannot be a leftover.
    for (auto* unreadable : { "nan", "inf", "1.5x", "", "big" })
    {
        auto settings = openSettingsFile ("Wendrick");
        settings->setValue ("windowSize", unreadable);
        // Writes at once, because the properties object is still alive during the read below and
        // would otherwise save only after its delay.
        settings->saveIfNeeded();
        EXPECT_FLOAT_EQ (windowScale::read ("Wendrick"), 1.0f) << unreadable;
    }
}

TEST (WindowScale, SettingsOptions)
{
    const auto options = getSettingsFileOptions ("Wendrick");
    EXPECT_EQ (options.applicationName, "Wendrick");
    EXPECT_EQ (options.folderName, "Tolvane");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.commonToAllUsers);
}

TEST (WindowScale, SizeMenuTicksTheCurrentSize)
{
    struct Case
    {
        float scale;
        int tickedId;
    };
    // Item ids are 1000 plus the percentage, so 1.5 ticks 1150. A scale between the offered sizes,
    // such as 1.1, ticks nothing and leaves 0.
    const Case cases[] = { { 1.0f, 1100 }, { 1.5f, 1150 }, { 1.1f, 0 }, { 0.75f, 1075 }, { 2.0f, 1200 } };

    for (const auto& c : cases)
    {
        const auto menu = windowScale::makeMenu (c.scale);
        juce::StringArray texts;
        int ticked = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            texts.add (it.getItem().text);
            if (it.getItem().isTicked)
                ticked = it.getItem().itemID;
        }
        EXPECT_EQ (texts.joinIntoString ("|"), "75 %|100 %|125 %|150 %|200 %");
        EXPECT_EQ (ticked, c.tickedId) << c.scale;
    }

    EXPECT_FLOAT_EQ (windowScale::fromMenuResult (1125), 1.25f);
    // A result that is no size item gives 0, which lies outside the valid scales and so can be
    // told from a choice.
    EXPECT_FLOAT_EQ (windowScale::fromMenuResult (1), 0.0f);
}

namespace
{
// A host may run with a decimal-comma numeric locale; glibc builds one into a private folder for the test.
struct CommaLocale
{
    CommaLocale()
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("locales");
        folder.createDirectory();
        juce::ChildProcess localedef;

        if (localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                 folder.getChildFile ("de_DE.UTF-8").getFullPathName() }))
            localedef.waitForProcessToFinish (60000);

        // Must be set before setlocale below, which looks the new locale up by this path.
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        // A null name only queries. The answer is copied into a string because a later setlocale
        // call may overwrite the returned buffer.
        previous = std::setlocale (LC_NUMERIC, nullptr);
        active = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }

    ~CommaLocale()
    {
        std::setlocale (LC_NUMERIC, previous.c_str());
        unsetenv ("LOCPATH");
    }

    std::string previous;
    bool active = false;
};
} // namespace

TEST (WindowScale, StoredScaleReadsTheSameUnderADecimalCommaLocale)
{
    tolvane::testing::ensureGui();
    // Stored before the locale changes, so the file surely holds a decimal point.
    ASSERT_TRUE (windowScale::store ("Wendrick", 1.25f));
    ASSERT_TRUE (getSettingsFile ("Wendrick").loadFileAsString().contains ("1.25"));

    const CommaLocale comma;

    if (! comma.active)
        GTEST_SKIP() << "no decimal-comma locale could be made here";

    // strtod stops at the point when a comma is expected, so 1.25 becomes 1.0. A reader that
    // depended on the locale would fail the next check.
    ASSERT_EQ (std::strtod ("1.25", nullptr), 1.0) << "the locale is in force";
    EXPECT_FLOAT_EQ (windowScale::read ("Wendrick"), 1.25f);
    EXPECT_FLOAT_EQ (windowScale::read ("Halvesk"), 1.0f);
}
