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
} // namespace tolvane::platform
