#pragma once

#include "plugins/korvalen/editor/Meters.h"
#include "plugins/korvalen/editor/Theme.h"
#include "plugins/korvalen/engine/morph/ScopeBuffers.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

class KorvalenProcessor;

namespace krvn::ui
{
// The newest `count` frames of the three rings before `writeCount`, oldest first; a null output
// skips its ring. The rings wrap seamlessly, so do the counts.
void readScopeBuffers (const krvn::dsp::ScopeBuffers& scope, std::uint32_t writeCount, int count,
                       float* out0, float* out1, float* out2);
void readScopeBuffers (const krvn::dsp::ScopeBuffers& scope, int count, float* out0, float* out1, float* out2);

// Input and output spectra in 96 bands from 20 Hz to 20 kHz, with a falling peak line.
class SpectrumView : public LiveDisplay
{
public:
    static constexpr int fftSize = 4096;
    static constexpr int numBands = 96;
    using Bands = std::array<float, numBands>;

    SpectrumView (const theme::Riso* riso, KorvalenProcessor& processor);
    ~SpectrumView() override;

    void update (float dt);
    // 4096 samples to 96 band levels in dB (a full-scale sine reads about 0 dB at its band).
    void analyse (const float* samples, float* levels);
    static void smoothBands (const float* source, float* destination, int width);

    const Bands& getInputCurve() const noexcept { return inputCurve; }
    const Bands& getOutputCurve() const noexcept { return outputCurve; }
    const Bands& getPeakCurve() const noexcept { return peakCurve; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    const theme::Riso* riso;
    KorvalenProcessor& processor;
    juce::dsp::FFT fft { 12 };
    std::array<float, fftSize> window {};
    std::array<float, 2 * fftSize> work {};
    std::array<float, 3 * fftSize> samples {};
    Bands inputCurve, outputCurve, peakCurve;
    bool firstFrame = true;

    JUCE_DECLARE_NON_COPYABLE (SpectrumView)
};

// A persistence goniometer of the output: mid up, side sideways.
class ScopeView : public LiveDisplay
{
public:
    static constexpr int maxFramesPerTick = 2048;

    ScopeView (const theme::Riso* riso, KorvalenProcessor& processor);
    ~ScopeView() override;

    void update (float dt);

    const juce::Image& getImage() const noexcept { return image; }
    float getDisplayGain() const noexcept { return gain; }
    // The frames drawn by the last tick; 0 when it only faded the image.
    int getFramesDrawn() const noexcept { return framesDrawn; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    const theme::Riso* riso;
    KorvalenProcessor& processor;
    juce::Image image;
    float gain = 0.0f;
    std::uint32_t lastWriteCount = 0;
    int framesDrawn = 0;
    std::array<float, maxFramesPerTick> left {}, right {};

    JUCE_DECLARE_NON_COPYABLE (ScopeView)
};

// How alike the output's two channels are, +1 mono to -1 opposite.
class CorrelationView : public LiveDisplay
{
public:
    static constexpr int numFrames = 4096;

    CorrelationView (const theme::Riso* riso, KorvalenProcessor& processor);
    ~CorrelationView() override;

    void update (float dt);
    float getShownCorrelation() const noexcept { return shown; }
    static juce::String formatValue (float value);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    const theme::Riso* riso;
    KorvalenProcessor& processor;
    float shown = 0.0f;
    bool firstFrame = true;
    std::array<float, numFrames> left {}, right {};

    JUCE_DECLARE_NON_COPYABLE (CorrelationView)
};
} // namespace krvn::ui
