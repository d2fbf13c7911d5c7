#pragma once

#include "plugins/dravik/processor/DravikProcessor.h"

#include <gtest/gtest.h>

// Sets a parameter in its own units, as a host's automation does.
inline void setParameter (DravikProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A parameter's value in its own units, as the audio thread reads it.
inline float parameterValue (DravikProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
