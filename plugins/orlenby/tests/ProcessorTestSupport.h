#pragma once

#include "plugins/orlenby/processor/OrlenbyProcessor.h"

#include <gtest/gtest.h>

// A parameter's value in its own units, as the audio thread reads it.
inline float plain (OrlenbyProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Sets a parameter in its own units, as a host's automation does.
inline void setPlain (OrlenbyProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
