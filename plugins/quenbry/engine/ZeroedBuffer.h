#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
    #include <sys/mman.h>
    #include <unistd.h>
#endif

namespace qnby::dsp
{
// Preparation allocates tens of megabytes that are written at once. Touched page by page, every
// page costs a fault, and on a virtualised host those faults are most of prepareToPlay's time:
// the pages are asked for up front in one call, in large pages where the buffer spans them. A
// kernel that offers neither leaves the pages to the first write, as before.
inline void mapPagesNow (void* data, std::size_t bytes)
{
#if defined(__linux__)
    static const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    if (page == 0 || bytes < 16 * page)
        return;
    const auto begin = ((std::uintptr_t) data + page - 1) / page * page;
    const auto end = ((std::uintptr_t) data + bytes) / page * page;
    if (end <= begin)
        return;
    #if defined(MADV_HUGEPAGE)
    (void) madvise ((void*) begin, end - begin, MADV_HUGEPAGE);
    #endif
    #if defined(MADV_POPULATE_WRITE)
    (void) madvise ((void*) begin, end - begin, MADV_POPULATE_WRITE);
    #endif
#else
    (void) data;
    (void) bytes;
#endif
}

// Sizes a buffer to exactly n zeroed values, keeping its memory when the size is unchanged.
template <typename T>
void assignZeroed (std::vector<T>& buffer, std::size_t n)
{
    if (buffer.capacity() != n)
    {
        std::vector<T>().swap (buffer);
        buffer.reserve (n);
        mapPagesNow (buffer.data(), n * sizeof (T));
    }
    buffer.assign (n, T {});
}
} // namespace qnby::dsp
