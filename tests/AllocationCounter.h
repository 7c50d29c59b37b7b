#pragma once

// Counts the heap allocations and mutex locks made on one thread. A program that links AllocationCounter.cpp
// replaces the C allocator and the pthread mutex entry points for the whole process, code loaded later from
// plug-in bundles included, and counts the calls made on a thread while a CountingScope is open there.
namespace tharn::test
{
/** Counting is on for the calling thread while an instance exists. */
class CountingScope
{
public:
    CountingScope() noexcept;
    ~CountingScope();
    CountingScope (const CountingScope&) = delete;
    CountingScope& operator= (const CountingScope&) = delete;
};

/** From now on, counts only the allocations whose call stack passes through the code of the loaded module
    with this file name (a plug-in binary), so that a host's own work on the same thread is left out. False
    when no such module is loaded. */
bool countOnlyAllocationsFrom (const char* moduleFileName);

/** Sets both counts to zero. */
void resetCounts() noexcept;

/** Calls to malloc, calloc, realloc and the aligned allocators (operator new included) counted so far. */
int countedAllocations() noexcept;

/** Calls to pthread_mutex_lock and pthread_mutex_trylock counted so far. */
int countedLocks() noexcept;
} // namespace tharn::test
