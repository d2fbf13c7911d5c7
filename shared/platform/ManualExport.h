#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::platform
{
// Writes every byte to target through a temporary file beside it, reads the temporary file back,
// and only then moves it into place: a full disk or a failed write leaves the old target as it was.
bool writeWholeFile (const juce::File& target, const void* data, size_t size);

// True when the file holds exactly these bytes.
bool fileHolds (const juce::File& file, const void* data, size_t size);

// What a chooser was made with. juce::FileChooser keeps its title, start file and pattern to
// itself (and is no polymorphic base to extend), so the makers below note them here.
struct ChooserDescription
{
    juce::String title;
    juce::File start;
    juce::String pattern;
};

// A save-dialog chooser (native dialog, packages not treated as folders, no parent component)
// whose description describeChooser gives back.
std::unique_ptr<juce::FileChooser> makeSaveChooser (const juce::String& title, const juce::File& start,
                                                    const juce::String& pattern);

// The description of a chooser made by makeSaveChooser; empty for any other.
std::optional<ChooserDescription> describeChooser (const juce::FileChooser* chooser);

// The chooser flags every manual export uses: save mode, files, warning before overwriting.
constexpr int manualChooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting;

// The plain "*.pdf" save chooser at start.
std::unique_ptr<juce::FileChooser> makePdfSaveChooser (const juce::String& title, const juce::File& start);

// Hands a launched chooser's result to its completion. Tests replace it so no dialog opens: the
// replacement receives the chooser and the completion, and may call the completion with a file.
using ChooserLauncher = std::function<void (juce::FileChooser&, int flags, std::function<void (const juce::File&)>)>;
void setChooserLauncherForTesting (ChooserLauncher launcher);

// Launches a chooser asynchronously (or hands it to the test launcher); the completion gets the
// chosen file, an empty one when the dialog was cancelled.
void launchChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::File&)> completion);

// The embedded manual handed to the user: a copy in a folder only this user can write is opened
// with the default viewer; when there is no copy or nothing opens it, a save chooser offers it.
class ManualExport
{
public:
    enum class Copy
    {
        keepWhenIdentical, // rewritten unless its whole content is already ours
        rewriteAlways
    };

    ManualExport (const void* data, size_t size, juce::String fileName, Copy copyPolicy = Copy::keepWhenIdentical);

    bool hasManual() const { return data != nullptr && size > 0; }
    const juce::String& getFileName() const { return fileName; }

    // privateTempFolder ("Tolvane") joined with the file name; empty when there is no such folder.
    juce::File privateCopy() const;
    // documentsFolder() joined with the file name; empty when there is no documents folder.
    juce::File chooserStart() const;

    // Writes the private copy as the policy says; true when it holds exactly our bytes.
    bool writePrivateCopy() const;
    // A chooser's end: writes the chosen file and, when asked, opens it. False when nothing was written.
    bool saveTo (const juce::File& chosen, bool openAfterSaving) const;

    using ChooserFactory = std::function<std::unique_ptr<juce::FileChooser> (const juce::File& start)>;

    // The whole export: the private copy goes to the opener; when there is no copy, or later when
    // the opener fails, a new chooser from makeChooser is put into `chooser` (destroying an
    // earlier one) and launched, unless `owner` is gone by then. `chooser` must be a member of
    // `owner` (or outlive it). The chooser's completion writes the chosen file (and opens it when
    // openAfterSaving), and does nothing once `owner` is gone. Message thread.
    // Returns true when the private copy was handed to the opener.
    bool run (juce::Component& owner, std::unique_ptr<juce::FileChooser>& chooser, const ChooserFactory& makeChooser,
              bool openAfterSaving = true) const;

private:
    const void* data = nullptr;
    size_t size = 0;
    juce::String fileName;
    Copy copyPolicy;
};
} // namespace tolvane::platform
