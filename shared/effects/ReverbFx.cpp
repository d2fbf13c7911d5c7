#include "shared/effects/ReverbFx.h"

namespace brnx
{

void ReverbFx::prepare (double newSampleRate)
{
    // Parameters back to the defaults first: setSampleRate settles the smoothers on them, so a
    // re-prepared reverb starts exactly like a new one.
    reverb.setParameters (RoomReverb::Parameters());
    reverb.setSampleRate (newSampleRate);
    reset();
}

void ReverbFx::reset()
{
    reverb.reset();
}

void ReverbFx::process (float* left, float* right, int numSamples, const float* values,
                        const float*, int, const TransportInfo&)
{
    RoomReverb::Parameters parameters;
    parameters.roomSize = values[0];
    parameters.damping = values[1];
    parameters.width = values[2];
    parameters.wetLevel = values[3];
    parameters.dryLevel = 1.0f - 0.5f * values[3];
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
    reverb.processStereo (left, right, numSamples);
}

} // namespace brnx
