#include "ui/FrameTicker.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using tharn::FrameTicker;

/** The times of the ticks a 33 ms ticker takes from frames at the given times. */
std::vector<double> ticksAt (const std::vector<double>& frames)
{
    FrameTicker ticker (33.0);
    std::vector<double> ticks;
    for (const auto time : frames)
        if (ticker.frameAt (time))
            ticks.push_back (time);
    return ticks;
}

/** Two seconds of frames at a steady rate, starting at an arbitrary clock time. */
std::vector<double> steadyFrames (double framesPerSecond)
{
    std::vector<double> frames;
    for (int frame = 0; frame < (int)(2.0 * framesPerSecond); ++frame)
        frames.push_back (5000.0 + 1000.0 * frame / framesPerSecond);
    return frames;
}

// At every refresh rate the ticks come every n-th frame, n being the frame count nearest to 33 ms (one
// frame when frames are slower than that).
TEST (FrameTicker, TicksOnTheFrameNearestToEachPeriod)
{
    struct Case
    {
        double framesPerSecond;
        int framesPerTick;
    };
    for (const auto [rate, framesPerTick] :
         {Case{62.5, 2}, Case{60.0, 2}, Case{75.0, 2}, Case{100.0, 3}, Case{120.0, 4}, Case{144.0, 5},
          Case{240.0, 8}, Case{30.0, 1}, Case{24.0, 1}})
    {
        const auto frames = steadyFrames (rate);
        const auto ticks = ticksAt (frames);
        ASSERT_FALSE (ticks.empty()) << rate;
        EXPECT_EQ (ticks.front(), frames.front()) << rate << " Hz: the first frame ticks";
        for (size_t index = 1; index < ticks.size(); ++index)
            EXPECT_NEAR (ticks[index] - ticks[index - 1], framesPerTick * 1000.0 / rate, 1e-6)
                << rate << " Hz, tick " << index;
    }
}

// Frames that come unevenly, as from a timer on a busy machine, keep the ticks near 33 ms apart on average
// and never let two ticks come less than half a period apart.
TEST (FrameTicker, UnevenFramesKeepTheAverageRate)
{
    std::vector<double> frames;
    double time = 0.0;
    for (int frame = 0; frame < 600; ++frame)
    {
        time += frame % 3 == 0 ? 21.0 : (frame % 3 == 1 ? 12.0 : 17.0);
        frames.push_back (time);
    }
    const auto ticks = ticksAt (frames);
    const double average = (ticks.back() - ticks.front()) / (double)(ticks.size() - 1);
    EXPECT_NEAR (average, 33.3, 2.0);
    for (size_t index = 1; index < ticks.size(); ++index)
        EXPECT_GE (ticks[index] - ticks[index - 1], 16.5) << "tick " << index;
}

// After a stall (a modal loop, a busy host) the first frame ticks at once instead of making up for the
// ticks missed, and a restarted ticker ticks on its next frame.
TEST (FrameTicker, TicksOnceAfterAStallAndAtOnceAfterARestart)
{
    EXPECT_EQ (ticksAt ({0.0, 16.0, 32.0, 500.0, 516.0, 532.0}),
               (std::vector<double>{0.0, 32.0, 500.0, 532.0}));

    FrameTicker ticker (33.0);
    EXPECT_TRUE (ticker.frameAt (100.0));
    EXPECT_FALSE (ticker.frameAt (116.0));
    ticker.restart();
    EXPECT_TRUE (ticker.frameAt (120.0));
    EXPECT_FALSE (ticker.frameAt (136.0));
}
} // namespace
