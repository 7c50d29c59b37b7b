#pragma once

namespace tharn
{
/** Turns a display's frame callbacks into ticks of about a fixed period. A frame ticks when the time since
    the last tick, rounded to whole frames, reaches the period: at 60 frames a second a 33 ms period ticks on
    every second frame, at 144 on every fifth. The first frame ticks, and so does the first one after a
    stall. */
class FrameTicker
{
public:
    explicit FrameTicker (double periodMs) noexcept
        : period (periodMs)
    {
    }

    /** Called on every frame with the time in milliseconds; true when this frame ticks. */
    bool frameAt (double nowMs) noexcept;

    /** Forgets the frames seen, so the next one ticks. */
    void restart() noexcept { framesSeen = false; }

private:
    double period;
    bool framesSeen = false;
    double lastFrame = 0.0;
    double lastTick = 0.0;
};
} // namespace tharn
