#pragma once

#include <mutex>
#include <vector>

namespace tharn::render
{
/** A single progress bar on stderr for one or more files rendered at once; safe to update from the
    render threads. A disabled bar prints nothing. */
class ProgressBar
{
public:
    ProgressBar (bool enabled, int numFiles);

    /** Records how far one file is, from 0 to 1, and redraws when the whole percentage changes. */
    void update (int file, double fraction);

    /** Ends the bar's line, so whatever is printed next starts on a line of its own. */
    void finish();

private:
    void draw (int percent) const;

    const bool enabled;
    std::mutex mutex;
    std::vector<double> fractions;
    int drawnPercent = -1;
};
} // namespace tharn::render
