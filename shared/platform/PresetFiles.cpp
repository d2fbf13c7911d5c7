/*
 * Finds, names, lists, reads and steps through preset files. A typed name is cleaned by
 * presetFileNameFor and then joined to a folder by presetFileForName, which checks it again; an
 * empty file or list stands for a missing folder or a refused name. Reading accepts only whole XML
 * documents, and stepping leaves the actual loading to its caller.
 */
#include "shared/platform/PresetFiles.h"
#include "shared/platform/Folders.h"

#include <algorithm>

namespace tolvane::platform
{
juce::File makerFolder()
{
    auto base = roamingAppDataFolder();
    return base == juce::File() ? juce::File() : base.getChildFile ("Tolvane");
}

juce::File productPresetFolder (const juce::String& productName)
{
    auto maker = makerFolder();
    return maker == juce::File() ? juce::File() : maker.getChildFile (productName).getChildFile ("Presets");
}

juce::String presetNameFromFile (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

juce::File presetFileForName (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    // A slash or a dot name could lead out of the folder, so such names are refused here even if
    // the caller did not clean them.
    if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return {};

    // The extension is appended and not substituted, so with ".xml" the name "Lead 1.2" becomes
    // "Lead 1.2.xml" and keeps its ".2".
    return folder.getChildFile (name + extension);
}

juce::String presetFileNameFor (const juce::String& typedName)
{
    auto name = juce::File::createLegalFileName (typedName.trim()).trim();

    // A leading dot would make the file hidden. Spaces behind each dot go too, so ". .Pad" becomes
    // ".Pad" and then "Pad". A name of dots alone ends empty, which presetFileForName refuses.
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();

    return name;
}

bool comparePresetNames (const juce::String& a, const juce::String& b)
{
    // Natural order without regard to case puts "Pad 2" before "pad 10".
    return a.compareNatural (b, false) < 0;
}

bool comparePresetFiles (const juce::File& a, const juce::File& b)
{
    return comparePresetNames (presetNameFromFile (a), presetNameFromFile (b));
}

juce::Array<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    // Subfolders are not searched.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + extension);
    std::sort (files.begin(), files.end(), comparePresetFiles);
    return files;
}

bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    if (file == juce::File() || folder == juce::File())
        return false;

    // juce::File keeps ".." literally; resolve both before comparing.
    auto resolve = [] (const juce::File& f)
    {
        auto linked = f.isSymbolicLink() ? f.getLinkedTarget() : f;
        return juce::File (linked.getFullPathName());
    };

    // Only the folder has its own symbolic link followed; the file's path is reduced as text
    // below.
    auto canonicalFolder = resolve (folder);
    auto parts = juce::StringArray::fromTokens (file.getFullPathName(), "/", {});
    juce::StringArray clean;
    for (auto& p : parts)
    {
        if (p.isEmpty() || p == ".")
            continue;
        // Drops the part before it: "/a/b/../c" becomes "/a/c". At the root the list is empty and
        // the removal does nothing, so the path stays at "/".
        if (p == "..")
            clean.remove (clean.size() - 1);
        else
            clean.add (p);
    }

    juce::File canonicalFile ("/" + clean.joinIntoString ("/"));
    // A strict test: the folder itself does not count as inside.
    return canonicalFile.isAChildOf (canonicalFolder);
}

juce::File findFileIgnoringCase (const juce::File& folder, const juce::String& fileName)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    // If several names differ only in case, the first one the directory search returns wins.
    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (f.getFileName().equalsIgnoreCase (fileName))
            return f;

    return {};
}

bool writeXmlSafely (const juce::XmlElement& xml, const juce::File& target,
                     const juce::XmlElement::TextFormat& format)
{
    // XmlElement::writeTo goes through juce::TemporaryFile and replaces the target only after
    // the whole text is written and flushed.
    return xml.writeTo (target, format);
}
std::unique_ptr<juce::XmlElement> parseCompleteDocument (const juce::String& text)
{
    // Every cut of a document ends before its root's last '>'. The parse reports every other cut:
    // an element left open, an attribute or a comment broken off.
    if (! text.trimEnd().endsWithChar ('>'))
        return {};

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    // A parse error discards even a root element that was already built, so callers get a complete
    // document or null.
    return document.getLastParseError().isEmpty() ? std::move (xml) : nullptr;
}

std::unique_ptr<juce::XmlElement> readCompleteDocument (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    return parseCompleteDocument (in.readEntireStreamAsString());
}

PresetStep stepThroughPresets (int count, int current, int delta, const std::function<bool (int place)>& load)
{
    PresetStep step;
    if (count <= 0)
        return step;

    // The % operator keeps the sign of its left side, so count is added before the second %: with
    // 5 presets, place -1 gives -1, then 4.
    const auto wrapped = [count] (int place) { return (place % count + count) % count; };
    const int direction = delta < 0 ? -1 : 1;
    // A negative current means that nothing is selected: stepping forward starts at 0, any other
    // delta at the last preset. Otherwise the step wraps, so with 5 presets, 4 plus 1 gives 0.
    int target = current < 0 ? (delta <= 0 ? count - 1 : 0) : wrapped (current + delta);

    // After a failed load the search goes on one place at a time, whatever the size of delta. It
    // ends on reaching current, which is not reloaded, or after count attempts when nothing was
    // selected. A single preset that is already current is therefore never tried.
    for (int tried = 0; tried < count && target != current; ++tried, target = wrapped (target + direction))
    {
        if (load (target))
        {
            step.loaded = target;
            return step;
        }
        step.unreadable.add (target);
    }
    // Nothing could be loaded: step.loaded keeps its initial value and unreadable lists the places
    // that were tried, in order.
    return step;
}
} // namespace tolvane::platform
