#pragma once

#include "plugins/cresswin/engine/CresswinFilters.h"

#include <vector>

// The "Loop" echo: a saturating feedback delay of up to 1.2 s with a tone low-pass.
class EchoLine
{
public:
    void prepare (double sampleRate); // allocates
    void clear();
    float process (float input, float echoTimeMs, float repeats, float tone, float mix);

    int size() const { return (int) buffer.size(); }

private:
    std::vector<float> buffer;
    int writePos = 0;
    float sampleRate = 48000.0f;
    float smoothedDelay = 0.0f;
    float delayCoefficient = 0.0f;
    FirstOrderFilter toneFilter;
    float storedTone = -1.0f;
};
