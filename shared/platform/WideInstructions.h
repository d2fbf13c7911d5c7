#pragma once

namespace tolvane::platform
{
// Whether this processor, and the system's saving of its registers, runs x86-64-v3 code: what
// an engine's wide copy (cmake's tolvane_add_wide_twin) is compiled for.
inline bool processorRunsWideCopies() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("x86-64-v3") != 0;
}

// Whether an engine may hand its work to its wide copy: the copy is linked in (an engine's own
// sources know it as TOLVANE_WIDE_TWIN_LINKED) and the processor runs it.
inline bool wideCopyRuns (bool linked) noexcept
{
    return linked && processorRunsWideCopies();
}
} // namespace tolvane::platform

#if defined(TOLVANE_WIDE_TWIN)
#define TOLVANE_WIDE_TWIN_LINKED true
#else
#define TOLVANE_WIDE_TWIN_LINKED false
#endif
