/*
 * Averages the files' progress into one percentage and redraws a single line in place; the mutex
 * guards the fractions and the last drawn percentage.
 */
#include "ProgressBar.h"

#include <cmath>
#include <iostream>
#include <numeric>
#include <string>

namespace tharn::render
{
namespace
{
constexpr int barWidth = 40;
}

ProgressBar::ProgressBar (bool shouldDraw, int numFiles)
    : enabled (shouldDraw)
    , fractions (static_cast<size_t> (numFiles), 0.0)
{
}

void ProgressBar::update (int file, double fraction)
{
    if (!enabled)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    fractions[static_cast<size_t> (file)] = fraction;
    // Files weigh the same whatever their length: with four files, one done and one half done, 1.5
    // / 4 shows as 37%.
    const double total =
        std::accumulate (fractions.begin(), fractions.end(), 0.0) / static_cast<double> (fractions.size());
    const int percent = static_cast<int> (std::floor (total * 100.0));
    if (percent != drawnPercent)
    {
        drawnPercent = percent;
        draw (percent);
    }
}

void ProgressBar::draw (int percent) const
{
    // Division rounds down, so 99% fills 39 cells and only 100% fills all 40.
    const int filled = percent * barWidth / 100;
    std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
              << std::string (static_cast<size_t> (barWidth - filled), '-') << "] " << percent << "%"
              << std::flush;
}

void ProgressBar::finish()
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (drawnPercent >= 0)
        std::cerr << std::endl;
    // Marks the line as ended, so a second call prints nothing.
    drawnPercent = -1;
}
} // namespace tharn::render
