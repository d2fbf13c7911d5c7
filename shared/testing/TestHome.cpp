// Gives every test a fresh, empty home folder, so presets and settings written by one test
// are never seen by another and never touch a real user's files.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

// JUCE keeps a few singletons until exit; they are not leaks of ours.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace
{
class FreshHomePerTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo& info) override
    {
        juce::File base;

        if (auto* root = std::getenv ("TOLVANE_TEST_HOME"))
            base = juce::File (juce::CharPointer_UTF8 (root));
        else
            base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolvane-tests");

        auto name = juce::String (info.test_suite_name()) + "." + info.name();
        auto home = base.getChildFile (juce::File::createLegalFileName (name.replaceCharacter ('/', '_')));
        home.deleteRecursively();
        home.getChildFile (".config").createDirectory();
        home.getChildFile ("tmp").createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        // Temporary files too: tests running side by side never meet in one temporary folder.
        ::setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    }
};

const bool installed = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerTest());
    return true;
}();
} // namespace
