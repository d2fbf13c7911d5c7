#include "plugins/halvesk/editor/HalveskEditor.h"

#include "plugins/halvesk/editor/ManualChooser.h"

namespace
{
const TapeEditorLayout halveskLayout { "Halvesk",
                                       HalveskEditor::designWidth,
                                       HalveskEditor::designHeight,
                                       "HALVESK",
                                       "ARTIFICIAL DOUBLE TRACKING  \xc2\xb7  TAPE ADT  \xc2\xb7  ",
                                       nullptr,
                                       0,
                                       220 };
} // namespace

HalveskEditor::HalveskEditor (HalveskProcessor& p)
    : TapeEditor (p, halveskLayout),
      processor (p),
      easyPage (p),
      proPage (p.parameters)
{
    setLookAndFeel (&editorLookAndFeel);
    finishSetUp (easyPage, proPage);
}

HalveskEditor::~HalveskEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

juce::File HalveskEditor::getManualExportFile()
{
    return manualExportFileFor (halveskLayout.productName);
}

void HalveskEditor::updateDecks (bool easy)
{
    // A fixed step: the animation should not stutter with the timer's jitter.
    constexpr float dt = 1.0f / 30.0f;

    if (easy)
    {
        easyPage.deckA.reel.update (processor.speedRatioA.load(), processor.runningA.load(), dt);
        easyPage.deckB.reel.update (processor.speedRatioB.load(), processor.runningB.load(), dt);
        easyPage.offsetDisplay.setDelay (processor.delayMsB.load(), processor.runningB.load());
        easyPage.motionKnob.refresh();
    }
    else
    {
        proPage.deckA.reel.update (processor.speedRatioA.load(), processor.runningA.load(), dt);
        proPage.deckB.reel.update (processor.speedRatioB.load(), processor.runningB.load(), dt);
    }
}

std::unique_ptr<juce::FileChooser> HalveskEditor::makeManualChooser (const juce::File& start)
{
    return ::makeManualChooser (start);
}
