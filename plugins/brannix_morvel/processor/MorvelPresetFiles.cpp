/*
 * Locates the preset folder and moves presets there from the older one. Listing goes through
 * presetFolderAfterMigration, so the move has finished before the folder is read. The move never
 * overwrites a file, and folders are removed only once nothing but junk is left in them.
 */
#include "plugins/brannix_morvel/processor/MorvelPresetFiles.h"

#include "shared/platform/Folders.h"
#include "shared/platform/PresetFiles.h"

namespace morvel
{

namespace
{
const juce::String productName = "Brannix Morvel";

// Ignores case, so two spellings of one folder on a case-insensitive disk do not start a move onto
// itself.
bool sameFolder (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}
} // namespace

juce::File getUserPresetFolder()
{
    return tolvane::platform::productPresetFolder (productName);
}

juce::File getLegacyPresetFolder()
{
    const auto music = tolvane::platform::musicFolder();
    if (music == juce::File())
        return {};
    return music.getChildFile ("Tolvane").getChildFile (productName).getChildFile ("Presets");
}

bool comparePresetFileNames (const juce::File& a, const juce::File& b)
{
    return tolvane::platform::comparePresetFiles (a, b);
}

bool deleteFolderIfOnlyJunk (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    // Hidden files and subfolders are included, so either one keeps the folder alive.
    const auto children = folder.findChildFiles (juce::File::findFilesAndDirectories,
                                                 false, "*");
    for (const auto& child : children)
        if (child.getFileName() != ".DS_Store")
            return false;
    // A second pass, so that no file is deleted before the whole folder has been checked.
    for (const auto& child : children)
        child.deleteFile();
    return folder.deleteFile();
}

int movePresetFiles (const juce::File& from, const juce::File& to)
{
    if (from == juce::File() || to == juce::File() || ! from.isDirectory() || sameFolder (from, to))
        return 0;

    int moved = 0;
    for (const auto& file : from.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
    {
        const auto target = to.getChildFile (file.getFileName());
        if (target.exists())
            continue; // a file of that name is already there: the older one stays
        // The target folder is created when there is a file to move, not before. A failed move
        // leaves the file in place and uncounted.
        if (to.createDirectory().wasOk() && file.moveFileTo (target))
            ++moved;
    }
    deleteFolderIfOnlyJunk (from);
    return moved;
}

void migrateLegacyPresetFolder()
{
    const auto older = getLegacyPresetFolder();
    const auto newer = getUserPresetFolder();
    if (older == juce::File())
        return;

    movePresetFiles (older, newer);
    // A preset left behind by a name clash keeps the older folder and so its parents. Otherwise
    // they are removed from the inside out, each only if the one within it went.
    if (! older.exists())
    {
        const auto productFolder = older.getParentDirectory();
        if (deleteFolderIfOnlyJunk (productFolder))
            deleteFolderIfOnlyJunk (productFolder.getParentDirectory());
    }
}

juce::File presetFolderAfterMigration()
{
    // Thread-safe once: several threads or instances may ask at the same time.
    static const bool migrated = []
    {
        migrateLegacyPresetFolder();
        return true;
    }();
    juce::ignoreUnused (migrated);
    return getUserPresetFolder();
}

juce::Array<juce::File> listPresetFiles()
{
    return tolvane::platform::listPresetFiles (presetFolderAfterMigration(), presetExtension);
}

} // namespace morvel
