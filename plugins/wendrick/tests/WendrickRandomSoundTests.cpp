/*
 * Pins down what WendrickProcessor::randomiseSound may and may not change, by reading parameter
 * values before and after the call. The first test runs 300 seeds in each mode on a fresh
 * processor, compares the parameters that must stay put with a snapshot, then checks ranges and
 * left-to-right ratios among the others. The second runs two processors from equal seeds and
 * compares their complete snapshots and the next draw of both generators.
 */
#include "plugins/wendrick/processor/WendrickProcessor.h"
#include "plugins/wendrick/tests/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Keyed by parameter id, so two snapshots compare with == whatever the parameter order. The cast
// result is used without a null test: each parameter must be a RangedAudioParameter.
std::map<juce::String, float> snapshot (WendrickProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        values[id] = valueOf (p, id);
    }
    return values;
}

const char* const alwaysUntouched[] = { "mode", "output", "s_mute", "l_mute", "r_mute" };
// Easy mode works through varispeed, movement, offset and the trims, so the separate left and
// right tape values must survive it. The pro table below is the mirror image.
const char* const easyUntouched[] = { "l_delay", "l_rate",   "l_depth",  "l_wow",     "l_flutter", "l_lowcut", "l_highcut",
                                      "r_delay", "r_rate",   "r_depth",  "r_wow",     "r_flutter", "r_lowcut", "r_highcut" };
const char* const proUntouched[] = { "varispeed",    "movement",     "offset",       "rate_trim",   "depth_trim",
                                     "wow_trim",     "flutter_trim", "r_delay_trim", "r_rate_trim", "r_depth_trim",
                                     "r_wow_trim",   "r_flutter_trim" };

// Exact equality is meant, because a parameter nobody writes keeps the same float. An id missing
// from the snapshot makes at() throw, so a misspelt table entry fails the test instead of passing
// unnoticed.
void expectUntouched (const std::map<juce::String, float>& before, WendrickProcessor& p, const char* const* ids, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ (valueOf (p, ids[i]), before.at (ids[i])) << ids[i];
}
} // namespace

TEST (WendrickRandomSound, InvariantsOverManySeedsInBothModes)
{
    for (const bool easy : { true, false })
    {
        int shortDelays = 0;
        // Neighbouring seeds of juce::Random start alike, so the seeds come from a generator too.
        juce::Random seeds (2024);
        for (int run = 0; run < 300; ++run)
        {
            const auto seed = seeds.nextInt64();
            SCOPED_TRACE ((easy ? "Easy, seed " : "Pro, seed ") + juce::String (seed));
            WendrickProcessor p;
            // The program selects the mode, and it has to come first: choosing a program resets
            // parameters, which would wipe the two values set next.
            p.setCurrentProgram (easy ? 0 : 7);
            p.setParameterValue ("output", -4.0f);
            // Alternates 0, 1, 0, 1 over the runs, so that both switch positions are shown to
            // survive.
            p.setParameterValue ("l_mute", (float) (run & 1));
            const auto before = snapshot (p);

            juce::Random random (seed);
            p.randomiseSound (random);

            // A random sound belongs to no program, hence index -1 with a name of its own.
            EXPECT_EQ (p.getCurrentProgram(), -1);
            EXPECT_EQ (p.getPresetName(), "Random");
            EXPECT_FALSE (p.isUserPresetLoaded());
            expectUntouched (before, p, alwaysUntouched, std::size (alwaysUntouched));

            const float leftPan = valueOf (p, "l_pan"), rightPan = valueOf (p, "r_pan");
            // The pans mirror each other exactly: 60 on the right needs -60 on the left.
            EXPECT_EQ (leftPan, -rightPan);
            EXPECT_GE (rightPan, 35.0f);
            EXPECT_LE (rightPan, 100.0f);
            EXPECT_EQ (valueOf (p, "s_invert"), 0.0f);
            EXPECT_EQ (valueOf (p, "l_invert"), 0.0f);
            EXPECT_LE (valueOf (p, "s_drive"), 25.0f);
            EXPECT_GE (valueOf (p, "s_level"), -2.0f);
            EXPECT_LE (valueOf (p, "s_level"), 0.0f);
            EXPECT_GE (valueOf (p, "l_level"), -8.0f);
            EXPECT_LE (valueOf (p, "l_level"), 0.0f);

            if (easy)
            {
                expectUntouched (before, p, easyUntouched, std::size (easyUntouched));
                const float d = valueOf (p, "varispeed");
                EXPECT_GE (d, 0.6f);
                EXPECT_LE (d, 40.0f);
                const float movement = valueOf (p, "movement");
                // Short delays have their own movement range. A varispeed of 4 is counted and
                // needs movement between 20 and 60, while 12 skips this check.
                if (d < 6.0f)
                {
                    ++shortDelays;
                    EXPECT_GE (movement, 20.0f);
                    EXPECT_LE (movement, 60.0f);
                }
                EXPECT_GE (valueOf (p, "offset"), 20.0f);
                EXPECT_LE (valueOf (p, "offset"), 90.0f);
                EXPECT_LE (std::abs (valueOf (p, "rate_trim")), 0.2f);
                EXPECT_EQ (valueOf (p, "r_delay_trim"), 0.0f);
                EXPECT_EQ (valueOf (p, "r_flutter_trim"), 0.0f);
            }
            else
            {
                expectUntouched (before, p, proUntouched, std::size (proUntouched));
                const float leftDelay = valueOf (p, "l_delay"), rightDelay = valueOf (p, "r_delay");
                EXPECT_GE (leftDelay, 0.6f);
                EXPECT_LE (leftDelay, 100.0f);
                EXPECT_LE (rightDelay, 120.0f);
                // The right delay is 1.1 to 1.45 times the left, up to a ceiling of 120. Left 20
                // needs 22 to 29, but left 100 times 1.45 would be 145, so the ratio is tested
                // only below the ceiling, with 0.01 of slack.
                if (rightDelay < 119.99f)
                {
                    EXPECT_GE (rightDelay, leftDelay * 1.1f - 0.01f);
                    EXPECT_LE (rightDelay, leftDelay * 1.45f + 0.01f);
                }
                const float leftRate = valueOf (p, "l_rate"), rightRate = valueOf (p, "r_rate");
                EXPECT_LE (rightRate, 3.0f);
                // Same pattern with a ceiling of 3: left 1.0 needs 1.15 to 1.6, while 2.0 times
                // 1.6 would overshoot.
                if (rightRate < 2.999f)
                {
                    EXPECT_GE (rightRate, leftRate * 1.15f - 0.002f);
                    EXPECT_LE (rightRate, leftRate * 1.6f + 0.002f);
                }
                if (leftDelay < 6.0f)
                {
                    ++shortDelays;
                    // Depth follows the delay of its own side: a left delay of 4 needs a left
                    // depth between 1.2 and 3.6.
                    EXPECT_GE (valueOf (p, "l_depth"), 0.3f * leftDelay - 0.002f);
                    EXPECT_LE (valueOf (p, "l_depth"), 0.9f * leftDelay + 0.002f);
                    EXPECT_GE (valueOf (p, "r_depth"), 0.3f * rightDelay - 0.002f);
                }
                EXPECT_EQ (valueOf (p, "l_wow"), valueOf (p, "r_wow"));
                EXPECT_EQ (valueOf (p, "l_lowcut"), valueOf (p, "r_lowcut"));
                EXPECT_EQ (valueOf (p, "l_highcut"), valueOf (p, "r_highcut"));
            }
        }
        // Guards the conditional checks above, which would pass without testing anything if no run
        // in this mode drew a short delay.
        EXPECT_GT (shortDelays, 10) << "the short-delay branch must be reached";
    }
}

TEST (WendrickRandomSound, SameSeedSameSound)
{
    WendrickProcessor a, b;
    juce::Random ra (77), rb (77);
    a.randomiseSound (ra);
    b.randomiseSound (rb);
    // Both processors begin on the same default program, so any difference here comes from the
    // random draws.
    EXPECT_EQ (snapshot (a), snapshot (b));
    // Easy mode makes exactly this many draws in the order the sound depends on; the next draw
    // of both generators must agree.
    EXPECT_EQ (ra.nextInt(), rb.nextInt());
}
