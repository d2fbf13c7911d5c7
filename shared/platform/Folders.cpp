/*
 * Looks up the standard folders through JUCE and passes on only absolute paths, so callers can
 * tell a missing folder by an empty file. The config, documents and music folders share one check
 * that also needs an existing home folder.
 */
#include "shared/platform/Folders.h"

namespace tolvane::platform
{
namespace
{
juce::File reported (juce::File::SpecialLocationType type)
{
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Without a home folder JUCE answers with paths relative to the working directory.
    if (home == juce::File() || ! home.isDirectory())
        return {};

    auto folder = juce::File::getSpecialLocation (type);
    return folder.getFullPathName().startsWithChar ('/') ? folder : juce::File();
}
} // namespace

juce::File roamingAppDataFolder() { return reported (juce::File::userApplicationDataDirectory); }
juce::File documentsFolder() { return reported (juce::File::userDocumentsDirectory); }
juce::File musicFolder() { return reported (juce::File::userMusicDirectory); }

juce::File tempFolder()
{
    // Asked for directly, so a missing home folder does not by itself leave this empty.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    return folder.getFullPathName().startsWithChar ('/') ? folder : juce::File();
}
} // namespace tolvane::platform
