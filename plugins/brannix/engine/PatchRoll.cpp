#include "plugins/brannix/engine/PatchRoll.h"

#include "shared/effects/RollPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brannix
{

namespace
{
// juce::Random is a 48-bit linear congruential generator (multiplier 0x5deece66d, increment 11).
// Its step can be undone, which gives back the state before the generator's latest draw.
constexpr std::uint64_t lcgMask = 0xffffffffffffULL;

constexpr std::uint64_t inverseMultiplier()
{
    const std::uint64_t a = 0x5deece66dULL;
    std::uint64_t inverse = a; // correct to 3 bits for any odd a; each step doubles that
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - a * inverse;
    return inverse & lcgMask;
}

static_assert (((0x5deece66dULL * inverseMultiplier()) & lcgMask) == 1);

// The generator's latest nextFloat, drawn again from the state before it.
float repeatLastFloat (const juce::Random& random)
{
    const auto seed = (std::uint64_t) random.getSeed() & lcgMask;
    juce::Random previous ((juce::int64) (((seed - 11) * inverseMultiplier()) & lcgMask));
    return previous.nextFloat();
}
} // namespace

BrannixPatch planRoll (juce::Random& random, int rollId, float heat)
{
    const auto plan = brnx::planRoll (random, heat);

    BrannixPatch patch;
    patch.heat = plan.heat;
    patch.rollId = rollId;
    patch.orderId = 0;
    patch.seed = plan.seed;
    patch.applyImmediately = false;
    patch.numSlots = std::clamp (plan.count, 0, maxPatchSlots);
    for (int i = 0; i < patch.numSlots; ++i)
    {
        patch.slots[i].type = plan.slots[i].type;
        patch.slots[i].variant = plan.slots[i].variant;
        std::copy (plan.slots[i].values, plan.slots[i].values + 4, patch.slots[i].values);
    }
    patch.hue = plan.hue;
    // The planner sums the spread as 40 + 60 h + 160 u; a patch's spread is summed as
    // 160 u + 40 + 60 h, which can differ in the last bit, so it is summed again from the same u.
    patch.spread = repeatLastFloat (random) * 160.0f + 40.0f + 60.0f * patch.heat;
    return patch;
}

void mutatePatch (BrannixPatch& patch, juce::Random& random, float amount)
{
    const int count = std::clamp (patch.numSlots, 0, maxPatchSlots);
    for (int i = 0; i < count; ++i)
        for (auto& value : patch.slots[i].values)
            value = std::clamp (value + (2.0f * random.nextFloat() - 1.0f) * amount, 0.0f, 1.0f);

    patch.hue += (2.0f * random.nextFloat() - 1.0f) * amount * 60.0f;
    patch.spread = std::clamp (patch.spread + (2.0f * random.nextFloat() - 1.0f) * amount * 90.0f, 20.0f, 260.0f);

    if (count > 1 && amount > 0.15f)
    {
        if ((amount - 0.15f) * 0.6f > random.nextFloat())
        {
            const int k = random.nextInt (count - 1);
            std::swap (patch.slots[k], patch.slots[k + 1]);
            ++patch.orderId;
        }
    }
}

} // namespace brannix
