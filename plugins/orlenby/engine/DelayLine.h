#pragma once

#include <cstddef>
#include <vector>

// Circular line of the reverbs: written at writeIndex, which then advances. "Places behind"
// counts back from writeIndex: before a write, the value written D samples ago is D places
// behind; after a write (and advance), a tap T places behind is T - 1 samples old.
// Sized in prepare only; audio thread.
struct DelayLine
{
    std::vector<float> data;
    int writeIndex = 0;
    int size = 0;

    void prepare (int capacity)
    {
        size = capacity < 4 ? 4 : capacity;
        data.assign ((std::size_t) size, 0.0f);
        writeIndex = 0;
    }

    void clear()
    {
        for (auto& v : data)
            v = 0.0f;
    }

    void write (float v)
    {
        data[(std::size_t) writeIndex] = v;
        if (++writeIndex >= size)
            writeIndex = 0;
    }

    // places: 0 to size.
    float tap (int places) const
    {
        int index = writeIndex - places;
        if (index < 0)
            index += size;
        return data[(std::size_t) index];
    }

    // Linear interpolation between the elements j and j + 1 places behind; p is kept inside
    // 1 to size - 2 so no setting or modulation reads outside the line.
    float read (float p) const
    {
        const float limited = p < 1.0f ? 1.0f : (p > (float) (size - 2) ? (float) (size - 2) : p);
        const int j = (int) limited;
        const float f = limited - (float) j;
        const float a = tap (j);
        return a + (tap (j + 1) - a) * f;
    }
};
