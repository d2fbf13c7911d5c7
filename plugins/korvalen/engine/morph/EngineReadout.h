#pragma once

#include <array>
#include <atomic>

namespace krvn::dsp
{

// Display values the audio thread publishes after every block and the editor reads at any time.
// Every field is a relaxed atomic: a reader may see one field a block newer than another.
struct EngineReadout
{
    template <typename T>
    using Field = std::atomic<T>;

    std::array<Field<float>, 8> moduleWeights {};
    std::array<Field<float>, 8> moduleDisplay {};
    Field<float> accidentIntensity { 0.0f };
    Field<float> kaputt { 0.0f };
    Field<float> inputPeak { 0.0f };
    std::array<Field<float>, 4> peaks {}; // input L, input R, output L, output R; cleared by the reader
    Field<float> jitterAmount { 0.0f };
    std::array<Field<float>, 13> jitteredValues {};
    Field<double> beatPosition { 0.0 };
    Field<int> orderIndex { 0 };
    Field<float> shake { 0.0f };
    std::array<Field<bool>, 8> knockedOut {};
    Field<int> swapPosition { -1 };
    Field<float> morph { 0.0f };
    Field<float> mix { 1.0f };
    Field<float> otherShare { 0.0f };
    Field<int> accidentModule { -1 };
    Field<int> tapeAccidentKind { 0 };
    Field<bool> scheduledAccident { false };
    Field<float> bpm { 120.0f };
    Field<float> beatsPerBar { 4.0f };
    Field<float> limiterReductionDb { 0.0f }; // cleared by the reader
    Field<float> matchGainDb { 0.0f };
    Field<bool> ppqValid { false };
    Field<bool> isPlaying { false };
    Field<double> ppqPosition { 0.0 };
    Field<double> ppqPositionOfLastBarStart { 0.0 };
    Field<bool> barStartValid { false };

    template <typename T>
    static void store (Field<T>& field, T value) noexcept { field.store (value, std::memory_order_relaxed); }

    template <typename T>
    static T load (const Field<T>& field) noexcept { return field.load (std::memory_order_relaxed); }

    // Audio thread: keeps the larger of the published and the new value (a reader's clear that
    // falls between the load and the store may be lost, which the meters tolerate).
    static void raise (Field<float>& field, float value) noexcept
    {
        if (value > field.load (std::memory_order_relaxed))
            field.store (value, std::memory_order_relaxed);
    }
};

} // namespace krvn::dsp
