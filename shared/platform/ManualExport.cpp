/*
 * Hands an embedded manual to the user, first as a private copy for the default viewer and
 * otherwise through a save chooser. Both ways write with writeWholeFile, which checks the bytes
 * before and after the target is replaced. Choosers are launched through launchChooser, where a
 * test can step in, and their descriptions sit in a table keyed by address. Each of the two shared
 * statics has its own mutex.
 */
#include "shared/platform/ManualExport.h"

#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"

#include <cstring>
#include <map>
#include <mutex>

namespace tolvane::platform
{
namespace
{
std::mutex launcherLock;
std::mutex descriptionLock;

std::map<const juce::FileChooser*, ChooserDescription>& descriptions()
{
    static std::map<const juce::FileChooser*, ChooserDescription> known;
    return known;
}

ChooserLauncher& replacementLauncher()
{
    static ChooserLauncher launcher;
    return launcher;
}

} // namespace

void launchChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::File&)> completion)
{
    // Copied under the lock but called after it is released, so a replacement may itself call
    // setChooserLauncherForTesting without deadlocking.
    ChooserLauncher replacement;
    {
        const std::lock_guard<std::mutex> l (launcherLock);
        replacement = replacementLauncher();
    }

    if (replacement)
    {
        replacement (chooser, flags, std::move (completion));
        return;
    }

    chooser.launchAsync (flags, [completion = std::move (completion)] (const juce::FileChooser& c)
                         { completion (c.getResult()); });
}

bool fileHolds (const juce::File& file, const void* data, size_t size)
{
    // The size test settles most mismatches without loading the file.
    if (! file.existsAsFile() || file.getSize() != (juce::int64) size)
        return false;

    juce::MemoryBlock present;
    // The size is compared again because the file can change between the first test and the load.
    // With size 0 memcmp is skipped, so a null data pointer is allowed for an empty file.
    return file.loadFileAsData (present) && present.getSize() == size
           && (size == 0 || std::memcmp (present.getData(), data, size) == 0);
}

bool writeWholeFile (const juce::File& target, const void* data, size_t size)
{
    // Null data is accepted only with size 0, which writes an empty file.
    if (target == juce::File() || target.isDirectory() || (data == nullptr && size > 0))
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& file = temporary.getFile();

    {
        // The inner block closes the stream before the file is read back and moved over the
        // target.
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        if (size > 0 && ! out.write (data, size))
            return false;

        out.flush();

        // Output is buffered, so a failed write may show only in the status after the flush.
        if (out.getStatus().failed())
            return false;
    }

    // Read back what reached the disk before it replaces anything.
    if (! fileHolds (file, data, size))
        return false;

    // The target is read once more after the move, so true means that the bytes were found at
    // their final place.
    return temporary.overwriteTargetFileWithTemporary() && fileHolds (target, data, size);
}

std::unique_ptr<juce::FileChooser> makeSaveChooser (const juce::String& title, const juce::File& start,
                                                    const juce::String& pattern)
{
    auto chooser = std::make_unique<juce::FileChooser> (title, start, pattern, true, false, nullptr);
    const std::lock_guard<std::mutex> l (descriptionLock);
    // A chooser made later at the same address takes the entry over.
    descriptions()[chooser.get()] = { title, start, pattern };
    return chooser;
}

std::optional<ChooserDescription> describeChooser (const juce::FileChooser* chooser)
{
    const std::lock_guard<std::mutex> l (descriptionLock);
    const auto found = descriptions().find (chooser);
    // A null pointer gets no description. The result is a copy, so it stays valid after the lock
    // is released.
    if (chooser == nullptr || found == descriptions().end())
        return std::nullopt;
    return found->second;
}

std::unique_ptr<juce::FileChooser> makePdfSaveChooser (const juce::String& title, const juce::File& start)
{
    return makeSaveChooser (title, start, "*.pdf");
}

void setChooserLauncherForTesting (ChooserLauncher launcher)
{
    const std::lock_guard<std::mutex> l (launcherLock);
    replacementLauncher() = std::move (launcher);
}

// Only the pointer is kept, so the bytes must outlive this object and every copy of it. Null data
// forces the size to 0, so the two members cannot disagree about whether there is a manual.
ManualExport::ManualExport (const void* d, size_t s, juce::String name, Copy policy)
    : data (d), size (d != nullptr ? s : 0), fileName (std::move (name)), copyPolicy (policy)
{
}

juce::File ManualExport::privateCopy() const
{
    const auto folder = privateTempFolder ("Tolvane");
    return folder == juce::File() ? juce::File() : folder.getChildFile (fileName);
}

juce::File ManualExport::chooserStart() const
{
    const auto documents = documentsFolder();
    return documents == juce::File() ? juce::File() : documents.getChildFile (fileName);
}

bool ManualExport::writePrivateCopy() const
{
    if (! hasManual())
        return false;

    const auto copy = privateCopy();

    if (copy == juce::File())
        return false;

    // Leaving an identical file alone avoids replacing it while a viewer may have it open. Under
    // rewriteAlways the comparison is skipped and the file is written each time.
    if (copyPolicy == Copy::keepWhenIdentical && fileHolds (copy, data, size))
        return true;

    return writeWholeFile (copy, data, size);
}

bool ManualExport::saveTo (const juce::File& chosen, bool openAfterSaving) const
{
    // A cancelled dialog arrives as an empty file and ends here as false, before anything is
    // written.
    if (chosen == juce::File() || ! hasManual() || ! writeWholeFile (chosen, data, size))
        return false;

    // No failure callback is given: the user chose the place, so the file can be found without a
    // viewer.
    if (openAfterSaving)
        openWithDefaultApplication (chosen);

    return true;
}

namespace
{
// Shared by both failure paths of run: at once when there is no private copy, or later from the
// opener's callback.
void offerChooser (const ManualExport& manual, juce::Component& owner, std::unique_ptr<juce::FileChooser>& chooser,
                   const ManualExport::ChooserFactory& makeChooser, bool openAfterSaving)
{
    if (! manual.hasManual() || makeChooser == nullptr)
        return;

    // The assignment destroys an earlier chooser. The new one must stay in the caller's member
    // because its dialog runs on after this function returns.
    chooser = makeChooser (manual.chooserStart());

    if (chooser == nullptr)
        return;

    // The completion keeps its own view of the bytes' owner: the embedded data outlive every editor.
    launchChooser (*chooser, manualChooserFlags,
                   [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), manual, openAfterSaving] (const juce::File& chosen)
                   {
                       // The safe pointer turns null when the owner is deleted, so a late answer
                       // writes nothing.
                       if (safeOwner != nullptr)
                           manual.saveTo (chosen, openAfterSaving);
                   });
}
} // namespace

// The failure callback holds a copy of this export, so the object may be a temporary. The owner
// and the chooser are held by reference, which is valid only because the callback is skipped once
// the owner is gone.
bool ManualExport::run (juce::Component& owner, std::unique_ptr<juce::FileChooser>& chooser,
                        const ChooserFactory& makeChooser, bool openAfterSaving) const
{
    if (! writePrivateCopy())
    {
        offerChooser (*this, owner, chooser, makeChooser, openAfterSaving);
        return false;
    }

    // The opener answers only later: its failure runs while owner, and so its chooser member, exists.
    openWithDefaultApplication (privateCopy(), owner,
                                [self = *this, &owner, &chooser, makeChooser, openAfterSaving]
                                { offerChooser (self, owner, chooser, makeChooser, openAfterSaving); });
    return true;
}
} // namespace tolvane::platform
