#pragma once

#include "CommandLine.h"
#include "Renderer.h"

#include <vector>

namespace tharn::render
{
/** The jobs of a run, checked before anything is read or written: no output is a folder (unwritable
    output), every output has a known extension, no output or saved state is also an input, and no two
    jobs write the same file (usage). Throws RenderError. */
std::vector<RenderJob> planJobs (const RenderOptions& options);

/** Checks that every output and the saved state can be written, creating the --out-dir folder when it is
    missing (it is taken away again at the end if nothing was rendered into it). Throws RenderError
    (unwritableOutput). */
void prepareDestinations (const RenderOptions& options, const std::vector<RenderJob>& jobs);
} // namespace tharn::render
