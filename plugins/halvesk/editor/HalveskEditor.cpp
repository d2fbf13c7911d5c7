/*
 * Assembles the Halvesk window by giving the shared tape editor a fixed layout, two pages and, for
 * each page, the reels paired with the processor's speed and running values. Afterwards the base
 * calls back for what differs here: refreshing the easy page and making the manual's save chooser.
 */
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
    // The pages are members and so are built after the TapeEditor base; they can be handed to it
    // only here, in the constructor's body.
    finishSetUp (easyPage, proPage,
                 { { &easyPage.deckA.reel, &p.speedRatioA, &p.runningA }, { &easyPage.deckB.reel, &p.speedRatioB, &p.runningB } },
                 { { &proPage.deckA.reel, &p.speedRatioA, &p.runningA }, { &proPage.deckB.reel, &p.speedRatioB, &p.runningB } });
}

juce::File HalveskEditor::getManualExportFile()
{
    return manualExportFileFor (halveskLayout.productName);
}

void HalveskEditor::updateEasyPage()
{
    easyPage.offsetDisplay.setDelay (processor.delayMsB.load(), processor.runningB.load());
    easyPage.motionKnob.refresh();
}

std::unique_ptr<juce::FileChooser> HalveskEditor::makeManualChooser (const juce::File& start)
{
    // The leading :: selects the free function; without it the call would find this member and
    // recurse without end.
    return ::makeManualChooser (start);
}
