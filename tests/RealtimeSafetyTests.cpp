// Proves that the audio path neither allocates nor takes a lock. This program replaces the C allocator and
// the pthread mutex entry points for the whole process and counts calls made on the audio-thread
// stand-in while processBlock runs.
#include "TestHelpers.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool watching = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

void noteAllocation()
{
    if (watching)
        ++allocations;
}
} // namespace

extern "C"
{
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
        static const auto realLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        if (watching)
            ++locks;
        return realLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static const auto realTryLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        if (watching)
            ++locks;
        return realTryLock (mutex);
    }
}

namespace
{
struct Watch
{
    Watch() { watching = true; }
    ~Watch() { watching = false; }
};

void setParameter (TharnMachineAudioProcessor& processor, const juce::String& id, float normalised)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}
} // namespace

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    allocations = 0;
    locks = 0;
    {
        const Watch watch;
        std::vector<float> allocated (1000);
        std::mutex mutex;
        const std::lock_guard<std::mutex> guard (mutex);
    }
    EXPECT_GT (allocations.load(), 0);
    EXPECT_GT (locks.load(), 0);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    auto processor = tharn::test::makePreparedProcessor (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    allocations = 0;
    locks = 0;
    for (int block = 0; block < 400; ++block)
    {
        // Parameters move between blocks as host automation would move them.
        setParameter (*processor, tharn::ParamID::tharn, random.nextFloat());
        setParameter (*processor, tharn::ParamID::memory, random.nextFloat());
        setParameter (*processor, tharn::ParamID::mode, random.nextFloat());
        setParameter (*processor, tharn::ParamID::bypass, block % 50 < 25 ? 0.0f : 1.0f);
        tharn::test::fill (buffer, [&] (int, int) { return random.nextFloat() * 2.0f - 1.0f; });

        const int numSamples = 1 + (block * 37) % 256;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, numSamples);
        const Watch watch;
        if (block % 7 == 0)
            processor->processBlockBypassed (view, midi);
        else
            processor->processBlock (view, midi);
    }

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}

TEST (RealtimeSafety, OverlongBlocksNeitherAllocateNorLock)
{
    auto processor = tharn::test::makePreparedProcessor (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    tharn::test::fill (buffer, [] (int ch, int n) { return std::sin (0.01f * static_cast<float> (n + ch)); });

    allocations = 0;
    locks = 0;
    {
        const Watch watch;
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}
