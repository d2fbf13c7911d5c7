/*
 * Renders three tape decks from one copy of the input into a shared output, and converts the
 * tapes' settings between Easy and Pro control. prepareToPlay has to run first; after that
 * processBlock cuts the host's block into slices, and each slice rereads the parameters, runs the
 * decks together and applies the output gain. Parameters reach the audio code through atomics that
 * the constructor looks up once. In Easy mode a macro replaces five settings of each tape, and the
 * mode switches translate these so that the sound carries over as far as the ranges allow.
 */
#include "plugins/wendrick/processor/WendrickProcessor.h"

#include "plugins/wendrick/processor/RandomDraws.h"
#include "plugins/wendrick/processor/TapeParameterLayout.h"
#include "shared/platform/SaneInput.h"

#include <cmath>

#if __has_include("plugins/wendrick/editor/WendrickEditor.h")
    #include "plugins/wendrick/editor/WendrickEditor.h"
    #define TOLVANE_HAS_WENDRICK_EDITOR 1
#else
    #define TOLVANE_HAS_WENDRICK_EDITOR 0
#endif

namespace
{
// Each deck is prepared with its own seed, so no two start from the same one, and repeated
// preparation passes the same values again.
constexpr int signalSeed = 4097;
constexpr int tapeLSeed = 8194;
constexpr int tapeRSeed = 12291;
} // namespace

WendrickProcessor::WendrickProcessor() : TapeProcessor (product(), createParameterLayout())
{
    tapeLParams = getDeckParameters (parameters, 'l');
    tapeRParams = getDeckParameters (parameters, 'r');

    // Later code dereferences these pointers without a check, so every ID looked up here must
    // exist in createParameterLayout. The assertion catches a mismatch in debug builds. The
    // atomics belong to the parameter tree and live as long as it does.
    const auto find = [this] (const juce::String& id) {
        auto* value = parameters.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    signalDrive = find (makeParameterId ('s', "drive"));
    signalLevel = find (makeParameterId ('s', "level"));
    signalInvert = find (makeParameterId ('s', "invert"));
    signalMute = find (makeParameterId ('s', "mute"));
    outputLevel = find ("output");
    modeValue = find ("mode");
    varispeedValue = find ("varispeed");
    movementValue = find ("movement");
    offsetValue = find ("offset");
    rateTrim = find ("rate_trim");
    depthTrim = find ("depth_trim");
    wowTrim = find ("wow_trim");
    flutterTrim = find ("flutter_trim");
    rightDelayTrim = find ("r_delay_trim");
    rightRateTrim = find ("r_rate_trim");
    rightDepthTrim = find ("r_depth_trim");
    rightWowTrim = find ("r_wow_trim");
    rightFlutterTrim = find ("r_flutter_trim");
}

WendrickProcessor::~WendrickProcessor() = default;

// Whether the editor's header can be found at compile time decides which editor is built. The
// caller takes ownership of the returned object.
juce::AudioProcessorEditor* WendrickProcessor::createEditor()
{
#if TOLVANE_HAS_WENDRICK_EDITOR
    return new WendrickEditor (*this);
#else
    return new juce::GenericAudioProcessorEditor (*this);
#endif
}

// The decks write a left and a right output, so nothing but stereo is accepted there. A disabled
// input is neither mono nor stereo and is refused as well.
bool WendrickProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

// Only drive, level, invert and mute follow parameters. The rest is constant, with no delay,
// depth, wow or flutter, so the direct signal can run through the same machine as the tapes. Drive
// goes from percent to a fraction: 25 becomes 0.25.
DeckSettings WendrickProcessor::getSignalDeckSettings() const
{
    DeckSettings s;
    s.delayMs = 0.0f;
    s.rateHz = 0.5f;
    s.depthMs = 0.0f;
    s.wow = 0.0f;
    s.flutter = 0.0f;
    s.drive = signalDrive->load() * 0.01f;
    s.lowCutHz = 20.0f;
    s.highCutHz = 20000.0f;
    s.levelDb = signalLevel->load();
    s.pan = 0.0f;
    s.invert = signalInvert->load() > 0.5f;
    s.mute = signalMute->load() > 0.5f;
    s.spread = 0.0f;
    s.shape = 0;
    return s;
}

DeckSettings WendrickProcessor::getTapeDeckSettings (const DeckParameters& deck) const
{
    auto s = makeDeckSettings (deck);
    if (isEasyMode())
    {
        const auto e = getEasyMacro();
        // The side is recognised by address, so callers must pass the member itself; a copy of
        // tapeLParams would get the right tape's values.
        const bool left = &deck == &tapeLParams;
        s.delayMs = left ? e.leftDelayMs : e.rightDelayMs;
        s.rateHz = left ? e.leftRateHz : e.rightRateHz;
        s.depthMs = left ? e.leftDepthMs : e.rightDepthMs;
        // The macro gives wow and flutter in percent and the deck takes fractions, so 20 becomes
        // 0.2. Delay, rate and depth need no conversion.
        s.wow = (left ? e.leftWow : e.rightWow) * 0.01f;
        s.flutter = (left ? e.leftFlutter : e.rightFlutter) * 0.01f;
    }
    return s;
}

// Nothing is cached: the macro is computed from the current parameters on each call, so the audio
// path and switchToProMode work from the same formula.
EasyMacro WendrickProcessor::getEasyMacro() const
{
    EasyTrims trims;
    trims.rateTrim = rateTrim->load();
    trims.depthTrim = depthTrim->load();
    trims.wowTrim = wowTrim->load();
    trims.flutterTrim = flutterTrim->load();
    trims.rightDelayTrim = rightDelayTrim->load();
    trims.rightRateTrim = rightRateTrim->load();
    trims.rightDepthTrim = rightDepthTrim->load();
    trims.rightWowTrim = rightWowTrim->load();
    trims.rightFlutterTrim = rightFlutterTrim->load();
    return computeEasyMacro (varispeedValue->load(), movementValue->load(), offsetValue->load(), trims);
}

void WendrickProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (getLatencySamples() != latencySamples)
        setLatencySamples (latencySamples);

    // Settings and cut filters are brought up to date before prepare, so the decks are prepared
    // with the current sound and not with defaults.
    signalDeck.settings = getSignalDeckSettings();
    signalDeck.updateCutFilters();
    tapeL.settings = getTapeDeckSettings (tapeLParams);
    tapeL.updateCutFilters();
    tapeR.settings = getTapeDeckSettings (tapeRParams);
    tapeR.updateCutFilters();

    signalDeck.prepare (sampleRate, signalSeed);
    tapeL.prepare (sampleRate, tapeLSeed);
    tapeR.prepare (sampleRate, tapeRSeed);

    prepareAudioPath (sampleRate, maximumBlockSize, decibelsToGain (outputLevel->load()));
    // Set last, because processBlock outputs silence until this is true.
    prepared = true;
}

// Resets the decks only; the prepared sizes and the output gain stay, so processing can go on
// without another prepareToPlay.
void WendrickProcessor::reset()
{
    signalDeck.reset();
    tapeL.reset();
    tapeR.reset();
}

void WendrickProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());
    const int n = buffer.getNumSamples();
    // processSlice writes channels 0 and 1 unconditionally, so a buffer without both is left
    // before any rendering.
    if (n == 0 || getTotalNumOutputChannels() < 2 || buffer.getNumChannels() < 2)
        return;
    // An unprepared copy holds no samples, and a slice size of 0 would keep the loop below from
    // ever advancing.
    if (! prepared)
    {
        buffer.clear();
        return;
    }

    // A block longer than announced runs in slices of the prepared size instead of growing the
    // copy on the audio thread.
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    // With 512 samples prepared, a block of 1200 runs as 512, 512 and 176.
    const int slice = getPreparedBlockSize();
    for (int start = 0; start < n; start += slice)
        processSlice (buffer, start, std::min (slice, n - start), numInputs);

    speedRatioL.exchange (tapeL.speedRatio);
    // Runs once after all slices, when the output gain is already in the samples.
    tolvane::platform::clearIfNonFinite (*this, buffer);
    speedRatioR.exchange (tapeR.speedRatio);
    delayMsL.exchange (tapeL.currentDelayMs);
    delayMsR.exchange (tapeR.currentDelayMs);
    // Running follows the mute parameter alone, not whether the tape is producing sound.
    runningL.exchange (tapeLParams.mute->load() < 0.5f);
    runningR.exchange (tapeRParams.mute->load() < 0.5f);
}

void WendrickProcessor::processSlice (juce::AudioBuffer<float>& buffer, int start, int n, int numInputChannels)
{
    // The input shares its buffer with the output, so it must be copied before the clear, and the
    // clear must precede the decks because they add to what is there.
    copyInput (buffer, start, n, numInputChannels);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, start, n);

    signalDeck.settings = getSignalDeckSettings();
    signalDeck.updateCutFilters();
    tapeL.settings = getTapeDeckSettings (tapeLParams);
    tapeL.updateCutFilters();
    tapeR.settings = getTapeDeckSettings (tapeRParams);
    tapeR.updateCutFilters();

    // The copy is read from its start for every slice while the output pointers move on: the
    // second slice of 512 reads copy sample 0 and writes buffer sample 512.
    const float* copy0 = inputCopy.getReadPointer (0);
    const float* copy1 = inputCopy.getReadPointer (1);
    float* out0 = buffer.getWritePointer (0, start);
    float* out1 = buffer.getWritePointer (1, start);
    // The signal deck reads both channels; each tape reads one and passes null for the second. All
    // three share the same outputs, which is how they are mixed.
    const TapeDeckCall decks[] { { &signalDeck, copy0, copy1, out0, out1 },
                                 { &tapeL, copy0, nullptr, out0, out1 },
                                 { &tapeR, copy1, nullptr, out0, out1 } };
    lanes.process (decks, n);

    applyOutputGain (buffer, start, n, 2, decibelsToGain (outputLevel->load()));
}

void WendrickProcessor::switchToEasyMode()
{
    // In Easy mode the tape parameters may be out of date, and converting them again would
    // overwrite the trims in use.
    if (isEasyMode())
        return;

    // Easy delay ends at 40 ms, so a left delay of 95 ms becomes 40. The right tape keeps its own
    // delay through r_delay_trim, within that trim's range.
    const float v = juce::jlimit (0.0f, 40.0f, plainValue ("l_delay"));
    const float movement = juce::jlimit (0.0f, 100.0f, movementValue->load());
    const float offset = juce::jlimit (0.0f, 100.0f, offsetValue->load());
    // Empty trims yield the macro's untrimmed values, the reference from which the differences
    // below are taken.
    const auto base = computeEasyMacro (v, movement, offset, {});
    const float m = movement * 0.01f;
    const auto& rates = getEasyRateRange();
    const auto& depths = getEasyDepthRange();

    // Rate and depth trims are distances between positions in the Easy ranges, not differences in
    // Hz or ms.
    const float rt = snappedPosition (rates, plainValue ("l_rate")) - snappedPosition (rates, base.baseRateHz);
    const float dt = snappedPosition (depths, plainValue ("l_depth")) - snappedPosition (depths, base.baseDepthMs);
    // Movement sets the untrimmed wow to half its value. At movement 40 that is 20, so a left wow
    // of 25 gives a trim of 5, and a right wow of 28 then needs 3 more in r_wow_trim.
    const float wt = plainValue ("l_wow") - 50.0f * m;
    const float ft = plainValue ("l_flutter") - 35.0f * m;

    setParameterValue ("varispeed", v);
    setParameterValue ("rate_trim", rt);
    setParameterValue ("depth_trim", dt);
    setParameterValue ("wow_trim", wt);
    setParameterValue ("flutter_trim", ft);
    setParameterValue ("r_delay_trim", plainValue ("r_delay") - base.rightBaseDelayMs);
    setParameterValue ("r_rate_trim", snappedPosition (rates, plainValue ("r_rate")) - snappedPosition (rates, base.rightBaseRateHz) - rt);
    setParameterValue ("r_depth_trim", snappedPosition (depths, plainValue ("r_depth")) - snappedPosition (depths, base.rightBaseDepthMs) - dt);
    setParameterValue ("r_wow_trim", plainValue ("r_wow") - 50.0f * m - wt);
    setParameterValue ("r_flutter_trim", plainValue ("r_flutter") - 35.0f * m - ft);
    // Mode changes last, so the audio thread keeps using the tape parameters until every trim is
    // written.
    setParameterValue ("mode", 0.0f);
}

void WendrickProcessor::switchToProMode()
{
    if (! isEasyMode())
        return;

    // Taken as one result before any write. Mode again follows last, so the tape parameters
    // already hold the macro's values when the audio path starts reading them.
    const auto e = getEasyMacro();
    setParameterValue ("l_delay", e.leftDelayMs);
    setParameterValue ("l_rate", e.leftRateHz);
    setParameterValue ("l_depth", e.leftDepthMs);
    setParameterValue ("l_wow", e.leftWow);
    setParameterValue ("l_flutter", e.leftFlutter);
    setParameterValue ("r_delay", e.rightDelayMs);
    setParameterValue ("r_rate", e.rightRateHz);
    setParameterValue ("r_depth", e.rightDepthMs);
    setParameterValue ("r_wow", e.rightWow);
    setParameterValue ("r_flutter", e.rightFlutter);
    setParameterValue ("mode", 1.0f);
}

// Draws a new sound within the current mode; mode, mutes and output level are left alone. The
// draws consume one random sequence, so adding or reordering them changes the sound a given
// generator state produces.
void WendrickProcessor::randomiseSound (juce::Random& random)
{
    RandomDraws draw { random };
    const bool easy = isEasyMode();
    const float longest = easy ? 40.0f : 100.0f;

    const float d = draw.baseDelay (easy, longest, 100.0f);
    const bool isShort = d < 6.0f;

    // A draw of 0.5 gives a width of 90 in the first case and 57.5 in the second; the tapes are
    // later panned to minus and plus this width.
    const float width = draw.chance (0.7f) ? 80.0f + 20.0f * draw.u() : 35.0f + 45.0f * draw.u();
    const float driveBase = draw.skewed (0.0f, 60.0f, 1.3f);
    const float levelBase = 6.0f * draw.u() - 7.0f;
    const float signalDriveAmount = draw.chance (0.6f) ? 0.0f : draw.skewed (0.0f, 25.0f, 1.5f);

    setParameterValue ("s_drive", signalDriveAmount);
    setParameterValue ("s_level", 2.0f * draw.u() - 2.0f);
    setParameterValue ("s_invert", 0.0f);

    for (const char prefix : { 'l', 'r' })
    {
        const auto id = [prefix] (const char* name) { return makeParameterId (prefix, name); };
        // Both tapes vary around a common drive. The limit is needed near zero: a base of 3 with a
        // draw of 0 would give -2.
        setParameterValue (id ("drive"), juce::jlimit (0.0f, 100.0f, 10.0f * draw.u() - 5.0f + driveBase));
        setParameterValue (id ("level"), 2.0f * draw.u() - 1.0f + levelBase);
        setParameterValue (id ("pan"), std::round (prefix == 'l' ? -width : width));
        setParameterValue (id ("invert"), 0.0f);
    }

    // Has to follow the loop, which sets both inverts to 0. Only base delays under 6 ms take this
    // draw.
    if (isShort && draw.chance (0.5f))
        setParameterValue ("r_invert", 1.0f);

    const int leftShape = draw.shape();
    setParameterValue ("l_shape", (float) leftShape);
    // The right tape usually copies the left shape. A factor of 2.99 keeps the index at 2 or below
    // even for a draw of 1.
    const int rightShape = draw.u() >= 0.8f ? (int) std::floor (2.99f * draw.u()) : leftShape;
    setParameterValue ("r_shape", (float) rightShape);

    if (easy)
    {
        setParameterValue ("varispeed", d);
        setParameterValue ("movement", draw.easyMovement (isShort));
        setParameterValue ("offset", 20.0f + 70.0f * draw.u());
        setParameterValue ("rate_trim", draw.easyTrim());
        setParameterValue ("depth_trim", draw.easyTrim());
        // Trims left by an earlier mode switch would distort the new sound, so those not drawn are
        // cleared.
        for (const char* id : { "wow_trim", "flutter_trim", "r_delay_trim", "r_rate_trim", "r_depth_trim", "r_wow_trim",
                                "r_flutter_trim" })
            setParameterValue (id, 0.0f);
    }
    else
    {
        // Drawn once outside the loop so that both tapes share wow, flutter and cuts, and their
        // rates stay related.
        const float rateBase = draw.skewed (0.1f, 2.0f, 2.0f);
        const float wowAmount = draw.skewed (0.0f, 55.0f, 1.4f);
        const float flutterAmount = draw.skewed (0.0f, 40.0f, 1.4f);
        const float lowCut = draw.lowCut();
        const float highCut = draw.highCut();

        for (const char prefix : { 'l', 'r' })
        {
            const auto id = [prefix] (const char* name) { return makeParameterId (prefix, name); };
            // The right tape runs later than the left: a base of 100 ms with a draw of 0.5 gives
            // 127.5, capped at 120. Depth is drawn from this final delay, so the delay must come
            // first.
            const float delayFactor = prefix == 'l' ? 1.0f : 1.1f + 0.35f * draw.u();
            const float delayMs = std::min (d * delayFactor, 120.0f);
            const float depthMs = draw.modulationDepth (isShort, delayMs);
            setParameterValue (id ("delay"), delayMs);
            const float rateFactor = prefix == 'l' ? 1.0f : 1.15f + 0.45f * draw.u();
            setParameterValue (id ("rate"), std::min (rateFactor * rateBase, 3.0f));
            setParameterValue (id ("depth"), depthMs);
            setParameterValue (id ("wow"), wowAmount);
            setParameterValue (id ("flutter"), flutterAmount);
            setParameterValue (id ("lowcut"), lowCut);
            setParameterValue (id ("highcut"), highCut);
        }
    }

    // Called after the last write, so the host is told about a finished sound.
    markAsRandomSound();
}
