#pragma once

#include "plugins/dravik/engine/Envelope.h"
#include "plugins/dravik/engine/LadderFilter.h"

#include <cstdint>

namespace dravik::dsp
{
// The last filter cutoff law result, reused while its exponent repeats.
struct CutoffMemo
{
    float exponent = -1.0f;
    float hz = 0.0f;
};

// One voice of the polyphonic synthesizer.
struct SynthVoice
{
    bool active = false;
    std::int32_t key = -1;
    std::int32_t note = 60;
    std::uint32_t stamp = 0; // allocation order; the oldest is stolen first
    EnvelopeStage stage = EnvelopeStage::idle;
    float level = 0.0f;
    EnvelopeCoefficients envelope;
    LadderFilter filter;
    CutoffMemo cutoff;
};
} // namespace dravik::dsp
