#pragma once

#include "CommandLine.h"
#include "Renderer.h"

#include <vector>

namespace tharn::render
{
/** The jobs of a run, checked without touching the file system: every output has a known extension, no
    output or saved state is also an input, and no two jobs write the same file. Throws RenderError (usage).
 */
std::vector<RenderJob> planJobs (const RenderOptions& options);

/** Checks that every output and the saved state can be written, creating the --out-dir folder when it is
    missing. Throws RenderError (unwritableOutput). */
void prepareDestinations (const RenderOptions& options, const std::vector<RenderJob>& jobs);
} // namespace tharn::render
