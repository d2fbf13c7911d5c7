/*
 * Feeds one input to two tape decks that share an output, and maps the plugin's parameters onto
 * the decks' settings. Each block is cut into slices; a slice copies the input, clears the output,
 * refreshes both decks' settings from the parameter values, runs the decks and applies the output
 * gain. prepareToPlay has to come first, since processBlock gives silence until then. The mode
 * switches and the randomiser write only parameters, so their changes reach the decks when the
 * next slice reads them.
 */
#include "plugins/halvesk/processor/HalveskProcessor.h"

#include "plugins/wendrick/processor/EasyMacro.h"
#include "plugins/wendrick/processor/RandomDraws.h"
#include "shared/platform/SaneInput.h"

#include <cmath>

#if __has_include("plugins/halvesk/editor/HalveskEditor.h")
    #include "plugins/halvesk/editor/HalveskEditor.h"
    #define TOLVANE_HAS_HALVESK_EDITOR 1
#else
    // Without the editor header the plugin still builds, and createEditor falls back to JUCE's
    // generic parameter view.
    #define TOLVANE_HAS_HALVESK_EDITOR 0
#endif

namespace
{
constexpr int deckASeed = 4097;
constexpr int deckBSeed = 8194;
} // namespace

HalveskProcessor::HalveskProcessor() : TapeProcessor (product(), createParameterLayout())
{
    deckAParams = getDeckParameters (parameters, 'a');
    deckBParams = getDeckParameters (parameters, 'b');

    // Looks each id up once, so the audio thread later only loads an atomic. An unknown id gives
    // null, which the assertion catches in debug builds only.
    const auto find = [this] (const char* id) {
        auto* value = parameters.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    spreadValue = find ("spread");
    outputLevel = find ("output");
    modeValue = find ("mode");
    varispeedValue = find ("varispeed");
    movementValue = find ("movement");
    rateTrim = find ("rate_trim");
    depthTrim = find ("depth_trim");
    wowTrim = find ("wow_trim");
    flutterTrim = find ("flutter_trim");
}

HalveskProcessor::~HalveskProcessor() = default;

juce::AudioProcessorEditor* HalveskProcessor::createEditor()
{
#if TOLVANE_HAS_HALVESK_EDITOR
    return new HalveskEditor (*this);
#else
    return new juce::GenericAudioProcessorEditor (*this);
#endif
}

// Stereo into mono is refused, and so is a disabled input, since it equals neither mono nor
// stereo.
bool HalveskProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    using Set = juce::AudioChannelSet;
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return (out == Set::stereo() && (in == Set::mono() || in == Set::stereo())) || (in == Set::mono() && out == Set::mono());
}

SingleDeckMacro HalveskProcessor::getEasyMacro() const
{
    return computeSingleDeckMacro (varispeedValue->load(), movementValue->load(), rateTrim->load(), depthTrim->load(),
                                   wowTrim->load(), flutterTrim->load());
}

// Deck B is recognised by address, so callers must pass the deckBParams member itself; a copy
// would be treated like deck A. In Easy mode the macro replaces five settings, while the rest,
// such as pan and drive, still come from the deck's own parameters.
DeckSettings HalveskProcessor::getDeckSettings (const DeckParameters& deck, float spread) const
{
    auto s = makeDeckSettings (deck);
    s.spread = spread;
    if (isEasyMode() && &deck == &deckBParams)
    {
        const auto e = getEasyMacro();
        s.delayMs = e.delayMs;
        s.rateHz = e.rateHz;
        s.depthMs = e.depthMs;
        // The macro works in percent and the deck in fractions: 50 becomes 0.5.
        s.wow = e.wow * 0.01f;
        s.flutter = e.flutter * 0.01f;
    }
    return s;
}

void HalveskProcessor::updateDeckSettings()
{
    const float spread = spreadValue->load() * 0.01f;
    // Settings go in before the filter update, which takes no arguments and so works from what the
    // deck holds.
    deckA.settings = getDeckSettings (deckAParams, spread);
    deckA.updateCutFilters();
    deckB.settings = getDeckSettings (deckBParams, spread);
    deckB.updateCutFilters();
}

void HalveskProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (getLatencySamples() != latencySamples)
        setLatencySamples (latencySamples);
    updateDeckSettings();
    deckA.prepare (sampleRate, deckASeed);
    deckB.prepare (sampleRate, deckBSeed);
    // Starting from the current gain lets the first sample play at the set level.
    prepareAudioPath (sampleRate, maximumBlockSize, decibelsToGain (outputLevel->load()));
    prepared = true;
}

void HalveskProcessor::reset()
{
    deckA.reset();
    deckB.reset();
}

void HalveskProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());
    const int n = buffer.getNumSamples();
    // An empty block returns here and leaves the values published for the editor as they were.
    if (n == 0 || getTotalNumOutputChannels() < 1 || buffer.getNumChannels() < 1)
        return;
    if (! prepared)
    {
        buffer.clear();
        return;
    }

    // Both the layout and the buffer must have a second channel before one is used.
    const bool stereo = getTotalNumOutputChannels() > 1 && buffer.getNumChannels() > 1;
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    // A block longer than announced runs in slices of the prepared size instead of growing the
    // copy on the audio thread.
    const int slice = getPreparedBlockSize();
    for (int start = 0; start < n; start += slice)
        processSlice (buffer, start, std::min (slice, n - start), numInputs, stereo);

    tolvane::platform::clearIfNonFinite (*this, buffer);
    // Published once per block, after the last slice, so the editor sees where the decks ended up.
    speedRatioA.exchange (deckA.speedRatio);
    speedRatioB.exchange (deckB.speedRatio);
    delayMsB.exchange (deckB.currentDelayMs);
    runningA.exchange (deckAParams.mute->load() < 0.5f);
    runningB.exchange (deckBParams.mute->load() < 0.5f);
}

void HalveskProcessor::processSlice (juce::AudioBuffer<float>& buffer, int start, int n, int numInputChannels, bool stereo)
{
    // Input and output share the buffer, so the input must be copied before the clear wipes it.
    copyInput (buffer, start, n, numInputChannels);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, start, n);

    // Read per slice, so a long block can pick up a parameter change part way through.
    updateDeckSettings();

    const float* copy0 = inputCopy.getReadPointer (0);
    const float* copy1 = stereo ? inputCopy.getReadPointer (1) : nullptr;
    float* out0 = buffer.getWritePointer (0, start);
    float* out1 = stereo ? buffer.getWritePointer (1, start) : nullptr;
    // Both decks get the same input and the same output pointers, so they mix in the buffer
    // cleared above. A null second pointer stands for mono.
    const TapeDeckCall decks[] { { &deckA, copy0, copy1, out0, out1 }, { &deckB, copy0, copy1, out0, out1 } };
    lanes.process (decks, n);

    applyOutputGain (buffer, start, n, stereo ? 2 : 1, decibelsToGain (outputLevel->load()));
}

// Works the macro backwards: movement stays as it is, and each trim takes up the gap between deck
// B's Pro value and what movement alone would give. Mode is written last, so deck B runs on its
// Pro values until the Easy ones are in place.
void HalveskProcessor::switchToEasyMode()
{
    if (isEasyMode())
        return;

    // Easy mode reaches 40 ms at most, so a Pro delay of 90 comes over as 40.
    const float v = juce::jlimit (0.0f, 40.0f, plainValue ("b_delay"));
    const float m = juce::jlimit (0.0f, 1.0f, movementValue->load() * 0.01f);
    const auto& rates = getEasyRateRange();
    const auto& depths = getEasyDepthRange();

    setParameterValue ("varispeed", v);
    // Rate and depth trims are distances between positions on the range, not Hz or ms. At movement
    // 40 the base rate is 0.72 Hz, so a Pro rate of 0.72 needs no trim.
    setParameterValue ("rate_trim", snappedPosition (rates, plainValue ("b_rate")) - snappedPosition (rates, 1.3f * m + 0.2f));
    setParameterValue ("depth_trim",
                       snappedPosition (depths, plainValue ("b_depth")) - snappedPosition (depths, movementToDepth (m, v)));
    setParameterValue ("wow_trim", plainValue ("b_wow") - 50.0f * m);
    setParameterValue ("flutter_trim", plainValue ("b_flutter") - 35.0f * m);
    setParameterValue ("mode", 0.0f);
}

// Writes the macro's results into deck B's own parameters before changing mode, so the sound
// carries over. Wow and flutter stay in percent here, as those parameters expect.
void HalveskProcessor::switchToProMode()
{
    if (! isEasyMode())
        return;

    const auto e = getEasyMacro();
    setParameterValue ("b_delay", e.delayMs);
    setParameterValue ("b_rate", e.rateHz);
    setParameterValue ("b_depth", e.depthMs);
    setParameterValue ("b_wow", e.wow);
    setParameterValue ("b_flutter", e.flutter);
    setParameterValue ("mode", 1.0f);
}

// Every draw comes from the one generator in turn, so adding or moving a draw changes the sound a
// given seed produces. Mode and output are left alone, and so are deck A's shape and rate.
void HalveskProcessor::randomiseSound (juce::Random& random)
{
    RandomDraws draw { random };
    const bool easy = isEasyMode();
    const float longest = easy ? 40.0f : 120.0f;

    const float d = draw.baseDelay (easy, longest, 120.0f);
    const bool isShort = d < 6.0f;

    const float ua = draw.u();
    const float ub = draw.u();
    const float uc = draw.u();
    float panA, panB;
    if (ua < 0.35f)
    {
        panA = 30.0f * ub - 15.0f;
        panB = 40.0f * uc - 20.0f;
    }
    else
    {
        // Puts the decks on opposite sides, deck B a little nearer the centre. With ub 0.5 and uc
        // 0.2 the width is 70 and deck A sits at -70; a further draw of 0.5 puts deck B at 0.8 *
        // 70 = 56.
        const float width = 60.0f * ub + 40.0f;
        const float side = uc < 0.7f ? 1.0f : -1.0f;
        panA = -side * width;
        panB = (0.6f + 0.4f * draw.u()) * side * width;
    }

    const float driveA = draw.chance (0.4f) ? 0.0f : draw.skewed (0.0f, 30.0f, 1.5f);

    setParameterValue ("a_drive", driveA);
    setParameterValue ("b_drive", draw.skewed (0.0f, 60.0f, 1.3f));
    setParameterValue ("a_level", 2.0f * draw.u() - 2.0f);
    setParameterValue ("b_level", 8.0f * draw.u() - 8.0f);
    setParameterValue ("a_pan", std::round (panA));
    setParameterValue ("b_pan", std::round (panB));
    setParameterValue ("a_invert", 0.0f);
    // Inverting is drawn far more often when the delay is under 6 ms.
    setParameterValue ("b_invert", draw.chance (isShort ? 0.5f : 0.12f) ? 1.0f : 0.0f);
    setParameterValue ("a_mute", 0.0f);
    setParameterValue ("b_mute", 0.0f);
    setParameterValue ("b_shape", (float) draw.shape());
    setParameterValue ("spread", draw.chance (0.5f) ? 0.0f : 10.0f + 50.0f * draw.u());

    if (easy)
    {
        setParameterValue ("varispeed", d);
        setParameterValue ("movement", draw.easyMovement (isShort));
        setParameterValue ("rate_trim", draw.easyTrim());
        setParameterValue ("depth_trim", draw.easyTrim());
        // Zero trims leave wow and flutter to follow movement alone.
        setParameterValue ("wow_trim", 0.0f);
        setParameterValue ("flutter_trim", 0.0f);
    }
    else
    {
        const float depthB = draw.modulationDepth (isShort, d);
        setParameterValue ("b_delay", d);
        setParameterValue ("b_rate", draw.skewed (0.1f, 2.2f, 2.0f));
        setParameterValue ("b_depth", depthB);
        setParameterValue ("b_wow", draw.skewed (0.0f, 55.0f, 1.4f));
        setParameterValue ("b_flutter", draw.skewed (0.0f, 40.0f, 1.4f));
        setParameterValue ("b_lowcut", draw.lowCut());
        setParameterValue ("b_highcut", draw.highCut());
        // Deck A stays undelayed and unmodulated, so the random movement is all in deck B.
        setParameterValue ("a_delay", 0.0f);
        setParameterValue ("a_depth", 0.0f);
        setParameterValue ("a_wow", 0.0f);
        setParameterValue ("a_flutter", 0.0f);
        setParameterValue ("a_lowcut", 20.0f);
        setParameterValue ("a_highcut", draw.chance (0.7f) ? 20000.0f : 12000.0f + 6000.0f * draw.u());
    }

    markAsRandomSound();
}
