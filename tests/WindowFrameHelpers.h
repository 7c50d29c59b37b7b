#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// A Linux window's frames come from a timer descriptor of its own that the message loop serves (the JUCE
// patch linux-window-frame-clock.patch). These helpers look at those clocks from inside the process.
namespace tharn::test
{
/** One timer descriptor of this process and the period it repeats at. */
struct FrameClock
{
    int descriptor = -1;
    std::int64_t periodNs = 0;
};

/** Every timer descriptor that this process holds, read from /proc. */
inline std::vector<FrameClock> timerDescriptors()
{
    std::vector<FrameClock> clocks;
    auto* folder = opendir ("/proc/self/fd");
    if (folder == nullptr)
        return clocks;
    while (const auto* entry = readdir (folder))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == std::to_string (dirfd (folder)))
            continue;
        char target[256] = {};
        const auto length = readlink (("/proc/self/fd/" + name).c_str(), target, sizeof (target) - 1);
        if (length <= 0 || std::string (target, (size_t)length) != "anon_inode:[timerfd]")
            continue;

        FrameClock clock;
        clock.descriptor = std::stoi (name);
        std::ifstream info ("/proc/self/fdinfo/" + name);
        for (std::string line; std::getline (info, line);)
        {
            long long seconds = 0, nanoseconds = 0;
            if (std::sscanf (line.c_str(), "it_interval: (%lld, %lld)", &seconds, &nanoseconds) == 2)
                clock.periodNs = seconds * 1000000000LL + nanoseconds;
        }
        clocks.push_back (clock);
    }
    closedir (folder);
    return clocks;
}

/** The timer descriptors in `now` that are not in `before`. */
inline std::vector<FrameClock> clocksAddedSince (const std::vector<FrameClock>& before,
                                                 const std::vector<FrameClock>& now)
{
    std::vector<FrameClock> added;
    for (const auto& clock : now)
        if (std::none_of (before.begin(), before.end(),
                          [&] (const FrameClock& old) { return old.descriptor == clock.descriptor; }))
            added.push_back (clock);
    return added;
}

/** The frame rate of a window on the main display: the display's refresh rate in whole hertz, or 60 Hz
    where the display names none (as under Xvfb). */
inline int mainDisplayFrameRate()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto hz = display != nullptr ? juce::roundToInt (display->verticalFrequencyHz.value_or (0.0)) : 0;
    return hz > 0 ? hz : 60;
}

/** The period of a frame clock running at that rate. */
inline std::int64_t mainDisplayFramePeriodNs()
{
    return 1000000000LL / mainDisplayFrameRate();
}
} // namespace tharn::test
