/*
 * Turns Easy mode's varispeed, movement and four trims into deck B's delay, rate, depth, wow and
 * flutter, limiting the inputs first and keeping the untrimmed rate and depth beside the trimmed
 * ones.
 */
#include "plugins/halvesk/processor/SingleDeckMacro.h"

#include "plugins/wendrick/processor/EasyMacro.h"

#include <cmath>

SingleDeckMacro computeSingleDeckMacro (float varispeed, float movementPercent, float rateTrim, float depthTrim,
                                        float wowTrim, float flutterTrim)
{
    const float m = juce::jlimit (0.0f, 1.0f, movementPercent * 0.01f);
    const float v = juce::jlimit (0.0f, 40.0f, varispeed);

    SingleDeckMacro macro;
    macro.delayMs = v;
    macro.baseRateHz = 1.3f * m + 0.2f;
    macro.baseDepthMs = movementToDepth (m, v);
    macro.rateHz = trimmedValue (getEasyRateRange(), macro.baseRateHz, rateTrim);
    macro.depthMs = trimmedValue (getEasyDepthRange(), macro.baseDepthMs, depthTrim);
    // Multiplied by the single-precision 0.1 where Wendrick divides by 10: the last bit differs.
    macro.wow = std::round (juce::jlimit (0.0f, 100.0f, 50.0f * m + wowTrim) * 10.0f) * 0.1f;
    // Limited first, then rounded to one decimal: movement 40 with a trim of -100 gives 14 - 100,
    // held at 0.
    macro.flutter = std::round (juce::jlimit (0.0f, 100.0f, 35.0f * m + flutterTrim) * 10.0f) * 0.1f;
    return macro;
}
