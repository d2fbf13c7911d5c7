#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace qnby::dsp
{
// The one place that knows the stretch library. It offers the calls the snippet renderer is
// written against: configure once, seek the output to input frame 0, then turn n input frames
// into exactly 256 (or any fixed count of) output frames per call.
class StretchAdapter
{
public:
    // The library keeps no random state; a snippet renders identically after every restart,
    // which is what this seed stands for.
    static constexpr std::uint32_t seed = 6167383;

    StretchAdapter();
    ~StretchAdapter();
    StretchAdapter (const StretchAdapter&) = delete;
    StretchAdapter& operator= (const StretchAdapter&) = delete;

    // All allocation happens here.
    void configure (int channels, int blockSamples, int intervalSamples, float sampleRate);
    bool isConfigured() const { return library != nullptr; }

    // Back to the state right after configure; call before every outputSeek.
    void restart();

    // Input frames the library must see ahead of an output frame, and output frames it holds
    // back: seekLength (rate) = outputLatency() * rate + inputLatency(). They follow from the
    // block and interval alone, so they are known before any stretcher is built.
    struct Latencies
    {
        int input = 0;
        int output = 0;
        int seekLength (float rate) const { return (int) ((float) output * rate + (float) input); }
    };
    static Latencies latenciesFor (int blockSamples, int intervalSamples);

    int inputLatency() const { return inputFrames; }
    int outputLatency() const { return outputFrames; }
    int seekLength (float rate) const { return Latencies { inputFrames, outputFrames }.seekLength (rate); }

    void setTransposeSemitones (float semitones, float tonalityLimit);

    // The most frames the library is handed in one call; input handed over in pieces of this size
    // reaches the library exactly as it would in one piece.
    static constexpr int maxChunk = 4096;

    // Feeds the first seekFrames input frames; afterwards the next output frame is input frame 0.
    void outputSeek (const float* const* inputs, int seekFrames);
    // The same in steps: beginSeek, then the seekFrames input frames through feedInput.
    void beginSeek (int seekFrames);

    // Feeds n input frames and always delivers outputCount frames.
    void process (const float* const* inputs, int n, float* const* outputs, int outputCount);
    // The same in steps: beginProcess, the n frames through feedInput, then deliver.
    void beginProcess (int n, int outputCount);
    void deliver (float* const* outputs, int outputCount);

    void feedInput (const float* const* inputs, int n) { if (library != nullptr) feed (inputs, n, 0); }

    // Output frames the library has made that are not delivered yet.
    int buffered() const { return fifoEnd - fifoStart; }

    // Output frames that had to be filled with silence because the library lagged (for tests).
    std::int64_t getShortfall() const { return shortfall; }
    // Output frames dropped because the output buffer was full (for tests); never expected.
    std::int64_t lostFrames() const { return lost; }

private:
    void feed (const float* const* inputs, int n, int offset);
    void feedSilence (int n);
    void collect();
    void setRate (double rate);

    std::unique_ptr<RubberBand::RubberBandStretcher> library;
    int channelCount = 2;
    std::size_t libraryRate = 0;
    int inputFrames = 0;
    int outputFrames = 0;
    int flushFrames = 0;
    double currentRate = 1.0;
    double pitchScale = 1.0;
    std::int64_t toDiscard = 0;
    std::int64_t owed = 0;
    std::int64_t shortfall = 0;
    std::int64_t lost = 0;
    int fifoFrames = 0;
    std::array<std::vector<float>, 2> fifo;
    int fifoStart = 0, fifoEnd = 0;
    std::array<std::vector<float>, 2> scratch;
};
} // namespace qnby::dsp
