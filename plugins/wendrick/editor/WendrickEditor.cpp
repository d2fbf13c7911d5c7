/*
 * Fits the common tape editor out for one product: a fixed layout, two pages whose reels and
 * displays read the processor's atomics, and the look-and-feels. Bases are built in order, looks
 * first and TapeEditor second, then the pages, so the constructor's body is the first place where
 * finishSetUp can take finished pages. From then on TapeEditor drives the window and calls back
 * into the two overrides here, for the easy page's values and for the manual's save chooser.
 */
#include "plugins/wendrick/editor/WendrickEditor.h"

#include "shared/decks/VersionLabel.h"
#include "shared/platform/ManualExport.h"
#include "shared/platform/SharedInstance.h"

const juce::String versionLabel { "v1.1.0" };

namespace
{
// TapeEditor stores a reference to this and no copy, so it has to outlive the editors. The
// subtitle ends in a separator because the version label follows it.
const TapeEditorLayout wendrickLayout { "Wendrick",
                                        WendrickEditor::designWidth,
                                        WendrickEditor::designHeight,
                                        "WENDRICK",
                                        "TRUE STEREO ADT  \xc2\xb7  TWO TAPES  \xc2\xb7  ",
                                        "PRESET",
                                        62,
                                        210 };
} // namespace

WendrickLooks::DefaultLookAndFeel::DefaultLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Fonts resolved before now must be resolved again, through the embedded faces.
    juce::Typeface::clearTypefaceCache();
}

WendrickLooks::DefaultLookAndFeel::~DefaultLookAndFeel()
{
    // The destructor's body runs before the lookAndFeel member goes, so JUCE's default pointer is
    // cleared while the object still exists. Null brings back JUCE's own default.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

WendrickLooks::WendrickLooks()
    : defaultLookAndFeel (getSharedDefaultLookAndFeel())
{
}

std::shared_ptr<WendrickEditor::DefaultLookAndFeel> getSharedDefaultLookAndFeel()
{
    static tolvane::platform::SharedInstance<WendrickEditor::DefaultLookAndFeel> shared;
    return shared.get();
}

WendrickEditor::WendrickEditor (WendrickProcessor& p)
    : TapeEditor (p, wendrickLayout),
      processor (p),
      easyPage (p.parameters,
                [&p]
                {
                    const auto macro = p.getEasyMacro();
                    TripleKnob::MotionValues values;
                    values.leftDepthMs = macro.leftDepthMs;
                    values.leftRateHz = macro.leftRateHz;
                    values.rightDepthMs = macro.rightDepthMs;
                    values.rightRateHz = macro.rightRateHz;
                    values.baseDepthMs = macro.baseDepthMs;
                    values.baseRateHz = macro.baseRateHz;
                    return values;
                }),
      proPage (p.parameters)
{
    setLookAndFeel (&editorLookAndFeel);
    // Both pages turn their reels from the same two pairs of atomics. Their addresses are kept, so
    // the processor must outlive the editor.
    finishSetUp (easyPage, proPage,
                 { { &easyPage.tapeL.reel, &p.speedRatioL, &p.runningL }, { &easyPage.tapeR.reel, &p.speedRatioR, &p.runningR } },
                 { { &proPage.tapeL.reel, &p.speedRatioL, &p.runningL }, { &proPage.tapeR.reel, &p.speedRatioR, &p.runningR } });
}

juce::File WendrickEditor::getManualExportFile()
{
    return manualExportFileFor (wendrickLayout.productName);
}

void WendrickEditor::updateEasyPage()
{
    easyPage.offsetDisplay.setDelays (processor.delayMsL.load(), processor.runningL.load(), processor.delayMsR.load(),
                                      processor.runningR.load());
    easyPage.motionKnob.refresh();
}

std::unique_ptr<juce::FileChooser> WendrickEditor::makeManualChooser (const juce::File& start)
{
    return tolvane::platform::makePdfSaveChooser ("Save the Wendrick manual", start);
}
