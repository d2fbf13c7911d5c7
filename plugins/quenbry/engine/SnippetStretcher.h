#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "plugins/quenbry/engine/MemoryRecorder.h"
#include "plugins/quenbry/engine/StretchFarm.h"
#include "plugins/quenbry/engine/StretchUnit.h"

namespace qnby::dsp
{
// Renders one snippet of a voice: straight from memory, from a stretch job, or with its own
// stretcher on the audio thread; and runs the snippet's shape filter. Audio thread only.
class SnippetStretcher
{
public:
    void prepare (double sampleRate, StretchFarm* farmToUse);
    // frames: how many output frames of the snippet will be read.
    void start (const SnippetSpec& snippet, std::int32_t job, const MemoryRecorder& memory, std::int64_t now,
                std::int64_t frames = std::numeric_limits<std::int64_t>::max());
    void nextSample (const MemoryRecorder& memory, std::int64_t i, std::int64_t now, float& left, float& right);
    float shape (int channel, float x);

    // Gives back the job or the farm's stretcher it holds, if any.
    void releaseJob();
    std::int32_t getJobIndex() const { return jobIndex; }
    bool rendersItself() const { return stretching && jobIndex < 0; }

private:
    // Rendering by itself it borrows a stretcher from the farm; without a farm it has its own.
    StretchUnit* unit = nullptr;
    std::unique_ptr<StretchUnit> ownUnit;
    std::array<std::array<float, StretchUnit::blockFrames>, 2> blocks {};
    SnippetSpec snippet;
    bool stretching = false;
    std::int32_t jobIndex = -1;
    StretchFarm* farm = nullptr;
    float sampleRate = 48000.0f;
    float g = 0, k = 1.2f, a1 = 0, a2 = 0, a3 = 0;
    std::array<float, 2> ic1 {}, ic2 {};
    int blockReadIndex = 0;
    int blockFill = 0;
    // Frames since output came back from a job after late frames, up to the fade's length.
    int resumeFade = 144;
    int resumeFadeLength = 144;
};
} // namespace qnby::dsp
