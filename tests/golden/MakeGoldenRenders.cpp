// Writes the golden renders into the given folder (tests/golden/data). They were made once from the chain's
// original straightforward form and are the yardstick for every faster form since; running this again
// records the present code instead, which is only right after a deliberate change of sound.
#include "../GoldenRenders.h"

#include <iostream>

int main (int argc, char* argv[])
{
    using namespace tharn::test::golden;
    // An option (--help, say) is never taken for a folder to create.
    if (argc != 2 || argv[1][0] == '-')
    {
        std::cerr << "usage: tharn_make_golden FOLDER\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (!folder.createDirectory())
    {
        std::cerr << "tharn_make_golden: cannot create " << folder.getFullPathName() << "\n";
        return 4;
    }

    bool written = true;
    for (const auto& c : engineCases())
        written &= writeGolden (folder.getChildFile ("engine_" + c.name + ".bin"),
                                makeGolden (renderEngine (c), 1, {}));
    for (const auto& c : chainCases())
    {
        const auto audio = renderChain (c);
        written &= writeGolden (folder.getChildFile ("chain_" + c.name + ".bin"),
                                makeGolden (audio, chainStride, thirdOctaveLevels (audio, c.sampleRate)));
    }
    if (!written)
    {
        std::cerr << "tharn_make_golden: could not write every file into " << folder.getFullPathName()
                  << "\n";
        return 4;
    }
    return 0;
}
