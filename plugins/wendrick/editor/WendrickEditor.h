#pragma once

#include "plugins/wendrick/editor/TapeEditor.h"
#include "plugins/wendrick/editor/WendrickLookAndFeel.h"
#include "plugins/wendrick/processor/WendrickProcessor.h"
#include "shared/decks/EasyPage.h"
#include "shared/decks/ProPage.h"

#include <memory>

// The looks a Wendrick window holds for as long as it exists: the module's shared default look-and-feel and
// its own. A base of the editor, so that they are made before its controls and go after them.
struct WendrickLooks
{
    // The module's default look-and-feel while any Wendrick editor is open.
    struct DefaultLookAndFeel
    {
        DefaultLookAndFeel();
        ~DefaultLookAndFeel();

        WendrickLookAndFeel lookAndFeel;
    };

    WendrickLooks();

    std::shared_ptr<DefaultLookAndFeel> defaultLookAndFeel;
    WendrickLookAndFeel editorLookAndFeel;
};

// The Wendrick window, 1040 x 532: the tape editor with Tape L, the signal deck and Tape R on its pages.
class WendrickEditor : private WendrickLooks, public TapeEditor
{
public:
    static constexpr int designWidth = 1040;
    static constexpr int designHeight = 532;

    using DefaultLookAndFeel = WendrickLooks::DefaultLookAndFeel;

    explicit WendrickEditor (WendrickProcessor& processor);

    // The file the manual is exported to before it is opened.
    static juce::File getManualExportFile();

private:
    void updateEasyPage() override;
    std::unique_ptr<juce::FileChooser> makeManualChooser (const juce::File& start) override;

    WendrickProcessor& processor;

public:
    EasyPage easyPage;
    ProPage proPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendrickEditor)
};

// The module's live default look-and-feel, made when none is alive; each editor holds a share.
std::shared_ptr<WendrickEditor::DefaultLookAndFeel> getSharedDefaultLookAndFeel();
