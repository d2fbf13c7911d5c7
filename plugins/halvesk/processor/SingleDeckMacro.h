#pragma once

// Halvesk's Easy macro for deck B; wow and flutter in percent.
struct SingleDeckMacro
{
    float delayMs = 0.0f, rateHz = 0.0f, depthMs = 0.0f, wow = 0.0f, flutter = 0.0f;
    float baseRateHz = 0.0f, baseDepthMs = 0.0f;
};

// Pure; any thread.
SingleDeckMacro computeSingleDeckMacro (float varispeed, float movementPercent, float rateTrim, float depthTrim,
                                        float wowTrim, float flutterTrim);
