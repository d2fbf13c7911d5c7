// Counts malloc, calloc and realloc on top of glibc's own entry points. Not linked into
// sanitizer builds, whose runtimes own these symbols.
#include <cstddef>

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void tolvaneNoteAllocation();

bool tolvaneMallocIsCounted() { return true; }

void* malloc (std::size_t size)
{
    tolvaneNoteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    tolvaneNoteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    tolvaneNoteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) { __libc_free (p); }
}
