/*
 * Puts counting versions of glibc's allocation functions and of two mutex calls in front of the
 * real ones. A CountingScope switches counting on for its own thread, while the totals are shared
 * by all threads and add up until resetCounts(). Once countOnlyAllocationsFrom() has found a
 * loaded module, an allocation counts when a stack walk meets that module's code; locks count
 * wherever they come from. So a test loads and names the module first, then resets, opens a scope
 * and reads the totals.
 */
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
thread_local bool counting = false;
// Set while this thread walks its stack, so that an allocation made by the walk does not start
// another walk.
thread_local bool attributing = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

/** The code of the module that allocations are attributed to; none means every allocation counts. */
struct CodeRange
{
    std::uintptr_t start, end;
};
std::array<CodeRange, 8> moduleCode{};
std::atomic<size_t> moduleCodeRanges{0};

bool isInModuleCode (const void* address)
{
    const auto value = reinterpret_cast<std::uintptr_t> (address);
    for (size_t index = 0; index < moduleCodeRanges.load(); ++index)
        if (value >= moduleCode[index].start && value < moduleCode[index].end)
            return true;
    return false;
}

/** Whether the calling code path runs through the module; the stack walk's own allocations never count. */
bool calledFromModule()
{
    if (moduleCodeRanges.load() == 0)
        return true;
    if (attributing)
        return false;
    attributing = true;
    // The walk sees the 64 innermost frames; an allocation whose module code lies further out is
    // not counted.
    std::array<void*, 64> frames;
    const int depth = backtrace (frames.data(), static_cast<int> (frames.size()));
    bool found = false;
    for (int index = 0; index < depth && !found; ++index)
        found = isInModuleCode (frames[static_cast<size_t> (index)]);
    attributing = false;
    return found;
}

void noteAllocation()
{
    // The flag is tested first, so that outside a scope an allocation costs no stack walk.
    if (counting && calledFromModule())
        ++allocations;
}

void noteLock()
{
    if (counting)
        ++locks;
}
} // namespace

extern "C"
{
    // These names reach glibc's allocator directly. Looking malloc up with dlsym could come back
    // into malloc, because dlsym may itself allocate.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        // Each call counts once, even when the block shrinks or stays in place.
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure through its return value.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        // RTLD_NEXT finds the definition after this one in the search order; a lookup that found
        // this function again would recurse. The static limits the lookup to the first call.
        static const auto realLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        noteLock();
        return realLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static const auto realTryLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        // Counted before the attempt, so a lock that is not obtained counts too.
        noteLock();
        return realTryLock (mutex);
    }
}

namespace tharn::test
{
CountingScope::CountingScope() noexcept
{
    counting = true;
}

CountingScope::~CountingScope()
{
    // Clears the flag whatever it was before, so a scope inside another ends the counting for
    // both. It must run on the thread that opened the scope, whose flag it is.
    counting = false;
}

bool countOnlyAllocationsFrom (const char* moduleFileName)
{
    // The first stack walk loads the unwinder, which allocates; do it before anything is counted.
    std::array<void*, 4> frames;
    backtrace (frames.data(), static_cast<int> (frames.size()));

    struct Search
    {
        const char* fileName;
        size_t found = 0;
    } search{moduleFileName};
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& wanted = *static_cast<Search*> (data);
            const char* slash = std::strrchr (info->dlpi_name, '/');
            // Compares what follows the last slash, so the caller passes a bare file name, not a
            // path. Returning 0 goes on to the next module.
            if (std::strcmp (slash != nullptr ? slash + 1 : info->dlpi_name, wanted.fileName) != 0)
                return 0;
            for (int index = 0; index < info->dlpi_phnum && wanted.found < moduleCode.size(); ++index)
            {
                const auto& header = info->dlpi_phdr[index];
                // Segment addresses are relative to the load base: base 0x10000, address 0x1000
                // and size 0x500 give 0x11000 up to, but not including, 0x11500.
                if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
                    moduleCode[wanted.found++] = {info->dlpi_addr + header.p_vaddr,
                                                  info->dlpi_addr + header.p_vaddr + header.p_memsz};
            }
            return 1;
        },
        &search);
    // Stored after the ranges, so a thread that sees the new count sees them too. When nothing
    // matched, the zero makes every allocation count, so the caller should check the result.
    moduleCodeRanges = search.found;
    return search.found > 0;
}

void resetCounts() noexcept
{
    allocations = 0;
    locks = 0;
}

int countedAllocations() noexcept
{
    return allocations.load();
}

int countedLocks() noexcept
{
    return locks.load();
}
} // namespace tharn::test
