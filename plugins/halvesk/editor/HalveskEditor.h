#pragma once

#include "plugins/halvesk/editor/HalveskLookAndFeel.h"
#include "plugins/halvesk/editor/HalveskPages.h"
#include "plugins/halvesk/processor/HalveskProcessor.h"
#include "plugins/wendrick/editor/TapeEditor.h"

// The look a Halvesk window holds for as long as it exists; a base of the editor, so that it is made before
// the editor's controls and goes after them.
struct HalveskLooks
{
    HalveskLookAndFeel editorLookAndFeel;
};

// The Halvesk window, 940 x 532: the tape editor with deck A and deck B on its pages.
class HalveskEditor : private HalveskLooks, public TapeEditor
{
public:
    static constexpr int designWidth = 940;
    static constexpr int designHeight = 532;

    explicit HalveskEditor (HalveskProcessor& processor);

    // The file the manual is exported to before it is opened.
    static juce::File getManualExportFile();

    HalveskLookAndFeel& getEditorLookAndFeel() noexcept { return editorLookAndFeel; }

private:
    void updateEasyPage() override;
    std::unique_ptr<juce::FileChooser> makeManualChooser (const juce::File& start) override;

    HalveskProcessor& processor;

public:
    halvesk::EasyPage easyPage;
    halvesk::ProPage proPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalveskEditor)
};
