#include "FrameTicker.h"

namespace tharn
{
bool FrameTicker::frameAt (double nowMs) noexcept
{
    if (!framesSeen)
    {
        framesSeen = true;
        lastFrame = lastTick = nowMs;
        return true;
    }

    const double frame = nowMs - lastFrame;
    lastFrame = nowMs;
    // Half the last frame's length rounds the time since the last tick to the nearest frame.
    if (nowMs - lastTick + 0.5 * frame < period)
        return false;

    lastTick = nowMs;
    return true;
}
} // namespace tharn
