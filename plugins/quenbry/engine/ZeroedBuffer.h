#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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

// Zeroed values straight from the operating system: fresh pages read as zero without being
// written, so a large buffer costs nothing until its pages are mapped. populate maps a range now
// and leaves its contents alone, so a helper thread may map pages another thread already writes.
template <typename T>
class FreshPages
{
public:
    FreshPages() = default;
    ~FreshPages() { release(); }
    FreshPages (const FreshPages&) = delete;
    FreshPages& operator= (const FreshPages&) = delete;

    // n zeroed values in fresh pages, none mapped yet; the old ones are given back. Large pages
    // suit a buffer that is mapped whole; one used in scattered parts keeps ordinary pages, so
    // each part costs only the pages it touches.
    void allocate (std::size_t n, bool largePages = true)
    {
        release();
        if (n == 0)
            return;
#if defined(__linux__)
        bytes = n * sizeof (T);
        void* p = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
    #if defined(MADV_HUGEPAGE)
        if (largePages)
            (void) madvise (p, bytes, MADV_HUGEPAGE);
    #endif
        values = static_cast<T*> (p);
#else
        (void) largePages;
        values = static_cast<T*> (std::calloc (n, sizeof (T)));
        if (values == nullptr)
            throw std::bad_alloc();
#endif
        count = n;
        cursor = 0;
    }

    T* data() const { return values; }
    std::size_t size() const { return count; }

    // Maps the pages of values [first, first + n) now.
    void populate (std::size_t first, std::size_t n) const
    {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        static const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
        if (values == nullptr || first >= count || page == 0)
            return;
        n = std::min (n, count - first);
        const auto begin = (std::uintptr_t) (values + first) / page * page;
        const auto end = std::min (((std::uintptr_t) (values + first + n) + page - 1) / page * page,
                                   ((std::uintptr_t) values + bytes + page - 1) / page * page);
        if (end > begin)
            (void) madvise ((void*) begin, end - begin, MADV_POPULATE_WRITE);
#else
        (void) first;
        (void) n;
#endif
    }

    // Maps the next n values after those mapped by earlier calls; false once all are. One thread
    // at a time.
    bool populateNext (std::size_t n)
    {
        if (cursor >= count)
            return false;
        populate (cursor, n);
        cursor = std::min (count, cursor + n);
        return cursor < count;
    }
    bool fullyPopulated() const { return cursor >= count; }
    void populateAll()
    {
        populate (0, count);
        cursor = count;
    }

    // Zeroes every value; mapping the pages that were not yet.
    void zero()
    {
        if (values != nullptr)
            std::memset ((void*) values, 0, count * sizeof (T));
        cursor = count;
    }

private:
    void release()
    {
        if (values == nullptr)
            return;
#if defined(__linux__)
        munmap ((void*) values, bytes);
#else
        std::free (values);
#endif
        values = nullptr;
        count = bytes = cursor = 0;
    }

    T* values = nullptr;
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::size_t cursor = 0;
};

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
