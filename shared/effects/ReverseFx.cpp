/*
 * Plays sound backwards by writing the input plus feedback into a circular line per channel and
 * reading it with two heads half a chunk apart. A run of at most 32 samples takes two passes: the
 * first moves the chunk positions on and notes read indices and windows, the second reads,
 * filters, saturates and writes. Positions, head starts and filter memories carry over between
 * runs, so chunks continue across host blocks. Until prepare has sized the lines, process leaves
 * the audio as it is.
 */
#include "shared/effects/ReverseFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

namespace
{
// Chunk length in beats by variant; variants outside 0 to 2 take the nearest entry.
constexpr double chunkBeats[3] = { 0.5, 1.0, 2.0 };
}

void ReverseFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // A head moves back while writing moves on, so at the end of a chunk of T samples it reads 2T
    // - 1 samples behind. That is why process limits chunks to just under half the line: 62398 of
    // 124804 samples at 48 kHz. It also keeps window positions inside tables of half the length.
    const auto length = (size_t) (int) (sampleRate * 2.6) + 4;
    for (auto& line : lines)
        dsp::resizeAndClear (line, length);
    for (auto& table : windowTables)
    {
        table.sines.assign (length / 2, 0.0f);
        table.known.assign (length / 2, 0);
        table.chunkLength = 0;
    }
    reset();
}

// The window tables are left alone, since they depend on the chunk length and not on the audio.
void ReverseFx::reset()
{
    for (auto& line : lines)
        dsp::clearBuffer (line);
    writeIndex = 0;
    chunkPos[0] = chunkPos[1] = 0;
    for (auto& heads : headStart)
        heads[0] = heads[1] = 0;
    tone[0] = tone[1] = 0.0f;
}

void ReverseFx::process (float* left, float* right, int numSamples, const float* values,
                         const float*, int variant, const TransportInfo& transport)
{
    if (lines[0].empty())
        return;

    const int length = (int) lines[0].size();
    const int longest = length / 2 - 4;
    const int chunk = (int) (chunkBeats[std::clamp (variant, 0, 2)] * dsp::beatLengthSamples (transport));
    const int chunkL = chunk < 256 ? 256 : std::min (chunk, longest);
    // SPREAD makes the right chunks up to 8 % longer.
    const int spreadChunk = (int) ((1.0 + 0.08 * values[3]) * chunkL);
    // With chunkL at 24000 and values[3] at 0.5 the right chunk is 24960 samples, so the channels
    // drift apart.
    const int chunkR = spreadChunk < 256 ? 256 : std::min (spreadChunk, longest);
    const int chunkLengths[2] = { chunkL, chunkR };

    const float mix = values[0];
    const float feedback = values[1];
    const float toneCoefficient = dsp::onePoleCoefficient (values[2], sampleRate);
    const float dry = 1.0f - 0.3f * mix;
    const double pi = dsp::pi;

    float* channels[2] = { left, right };
    constexpr int maxRun = 32;
    for (int offset = 0; offset < numSamples; offset += maxRun)
    {
        const int n = std::min (maxRun, numSamples - offset);

        // Where the heads read and their windows hang only on the positions, not on the signal:
        // the run's read indices and window sines first. A window sine depends on the position
        // and the chunk length alone, so each is worked out once per chunk length.
        for (int c = 0; c < 2; ++c)
        {
            auto& table = windowTables[c];
            if (table.chunkLength != chunkLengths[c])
            {
                // Clearing the flags is enough, because a sine is worked out again before its old
                // value could be read.
                std::fill (table.known.begin(), table.known.end(), 0);
                table.chunkLength = chunkLengths[c];
            }
        }
        int reads[2][2][maxRun];
        float windows[2][2][maxRun];
        // Nothing is written in this pass, so w stands in for the place writeIndex will have at
        // the same sample of the second pass.
        int w = writeIndex;
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const int T = chunkLengths[c];
                const int p = chunkPos[c];
                auto& table = windowTables[c];
                for (int head = 0; head < 2; ++head)
                {
                    // The second head is half a chunk ahead: with T 1000 and p 600 it stands at
                    // 1100, which wraps to 100.
                    int v = p + head * (T / 2);
                    if (v >= T)
                        v %= T; // rare: a division only where the wrap happens
                    // The head jumps to the newest sound at position 0, where its window is 0, so
                    // the jump is not heard.
                    if (v == 0)
                        headStart[c][head] = w;
                    // Position 0 reads the sample just before the write position, and later
                    // positions go further back. A start of 10 at position 50 gives -41, which
                    // wraps to length - 41.
                    int j = headStart[c][head] - 1 - v;
                    while (j < 0)
                        j += length;
                    reads[c][head][i] = j;
                    if (! table.known[(size_t) v])
                    {
                        const float turn = (float) (pi * v / T);
                        dsp::sines (&turn, &table.sines[(size_t) v], 1);
                        table.known[(size_t) v] = 1;
                    }
                    windows[c][head][i] = table.sines[(size_t) v];
                }
                // After a change to a shorter chunk the position can lie well past the end: 20000
                // with T 12000 goes on at 8001.
                const int next = p + 1;
                chunkPos[c] = next >= T ? next % T : next;
            }
            if (++w >= length)
                w = 0;
        }

        // Reading and writing have to alternate by sample, because a head that starts within this
        // run reads samples written earlier in the same run.
        for (int i = 0; i < n; ++i)
        {
            float x[2];
            for (int c = 0; c < 2; ++c)
            {
                // The squared windows of heads half a chunk apart add up to 1, as sine squared
                // plus cosine squared; a quarter into the chunk both give 0.5.
                float acc = 0.0f;
                for (int head = 0; head < 2; ++head)
                {
                    const float window = windows[c][head][i];
                    acc += window * window * lines[c][(size_t) reads[c][head][i]];
                }
                tone[c] += (acc - tone[c]) * toneCoefficient;
                x[c] = channels[c][offset + i];
            }
            // Feedback sends the reversed sound back to be reversed again; both channels'
            // saturation in one go through the house tanh's lanes.
            const auto written = tape_math::tanh (tape_math::Float4 { feedback * tone[0] + x[0],
                                                                      feedback * tone[1] + x[1], 0.0f, 0.0f });
            for (int c = 0; c < 2; ++c)
            {
                lines[c][(size_t) writeIndex] = written[c];
                channels[c][offset + i] = dry * x[c] + mix * tone[c];
            }
            dsp::wrapIndex (writeIndex, length);
        }
    }
}

} // namespace brnx
