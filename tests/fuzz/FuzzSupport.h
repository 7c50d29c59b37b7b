#pragma once

#include <cstdio>
#include <cstdlib>

namespace tharn::fuzz
{
/** Ends the run as a finding: libFuzzer keeps the input that got here. */
[[noreturn]] inline void fail (const char* broken)
{
    std::fprintf (stderr, "finding: %s\n", broken);
    std::abort();
}

inline void require (bool holds, const char* broken)
{
    if (!holds)
        fail (broken);
}
} // namespace tharn::fuzz
