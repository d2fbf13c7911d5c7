#pragma once

#include <cstdint>

namespace dravik::dsp
{
enum class EnvelopeStage : std::int32_t
{
    idle = 0,
    attack = 1,
    decay = 2,
    release = 4
};

struct EnvelopeCoefficients
{
    float attack = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 1.0f;
};

// 1 - exp(-1.466 / samples): aiming at 1.3 and stopping at 1, the rise takes the given time.
float attackCoefficient (double seconds, double sampleRate) noexcept;
// exp(-4.6 / samples): a fall of 40 dB in the given time.
float fallCoefficient (double seconds, double sampleRate) noexcept;

// One sample of the envelope shared by the synth voices, the paraphonic envelope and the bass.
// A new attack starts from the current level.
inline void stepEnvelope (EnvelopeStage& stage, float& level, const EnvelopeCoefficients& c) noexcept
{
    switch (stage)
    {
        case EnvelopeStage::attack:
            level = level + (1.3f - level) * c.attack;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = EnvelopeStage::decay;
            }
            break;
        case EnvelopeStage::decay:
            level = (level - c.sustain) * c.decay + c.sustain;
            break;
        case EnvelopeStage::release:
            level = level * c.release;
            if (level < 0.00001f)
            {
                level = 0.0f;
                stage = EnvelopeStage::idle;
            }
            break;
        case EnvelopeStage::idle:
            break;
    }
}
} // namespace dravik::dsp
