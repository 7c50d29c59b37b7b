// tharn-peer-bench: the peer reverb, hosted through JUCE's LV2 hosting classes at its own defaults and
// played exactly as tharn-bench plays our processor. tharn-bench runs it once per measurement, so that the
// two figures of a setting are taken in the same run; it works on its own too.
//
//   tharn-peer-bench [Google Benchmark flags]   the peer's real-time factor in every setting
//   tharn-peer-bench --memory=FILE              writes the heap bytes of one instance per memory sample
//                                               rate to FILE, as JSON
//
// Exits 3 with a one-line reason when the peer cannot be loaded.
#include "BlockBenchmark.h"
#include "PeerReverb.h"

#include <iostream>
#include <memory>

namespace
{
class PeerHost
{
public:
    PeerHost() { formatManager.addFormat (new juce::LV2PluginFormat()); }

    /** A new instance at its defaults, stereo, prepared to play; nullptr with the reason when it fails. */
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        formatManager.getFormat (0)->findAllTypesForFile (found, tharn::bench::peerUri);
        if (found.isEmpty())
        {
            error = juce::String (tharn::bench::peerName) + " (" + tharn::bench::peerUri +
                    ") is not installed; scripts/setup installs " + tharn::bench::peerPackage;
            return nullptr;
        }

        auto instance = formatManager.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
        if (instance == nullptr)
            return nullptr;
        if (instance->getTotalNumInputChannels() != tharn::bench::numChannels ||
            instance->getTotalNumOutputChannels() != tharn::bench::numChannels)
        {
            error = juce::String (tharn::bench::peerName) + " is not stereo in and out";
            return nullptr;
        }
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

private:
    juce::AudioPluginFormatManager formatManager;
};

void peerBenchmark (benchmark::State& state, PeerHost& host, tharn::bench::Setting setting)
{
    juce::String error;
    const auto instance = host.load (setting.sampleRate, setting.blockSize, error);
    if (instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    tharn::bench::playBlocks (state, *instance, setting);
}

/** Writes {"48000": bytes, "192000": bytes}; false with the reason when an instance cannot be loaded or the
    file cannot be written. */
bool writeMemory (PeerHost& host, const juce::File& file, juce::String& error)
{
    auto* figures = new juce::DynamicObject();
    const juce::var result (figures);
    for (const double sampleRate : tharn::bench::memorySampleRates)
    {
        const auto bytes = tharn::bench::heapBytesHeldBy (
            [&] { return host.load (sampleRate, tharn::bench::memoryBlockSize, error); });
        if (error.isNotEmpty())
            return false;
        if (bytes)
            figures->setProperty (juce::String (static_cast<int> (sampleRate)),
                                  static_cast<juce::int64> (*bytes));
    }
    if (file.replaceWithText (juce::JSON::toString (result, true)))
        return true;
    error = "cannot write " + file.getFullPathName();
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PeerHost host;

    if (const juce::String argument (argc == 2 ? argv[1] : ""); argument.startsWith ("--memory="))
    {
        juce::String error;
        if (writeMemory (host, juce::File::getCurrentWorkingDirectory().getChildFile (argument.substring (9)),
                         error))
            return 0;
        std::cerr << "tharn-peer-bench: " << error << "\n";
        return 3;
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    juce::String error;
    if (host.load (tharn::bench::referenceSetting.sampleRate, tharn::bench::referenceSetting.blockSize,
                   error) == nullptr)
    {
        std::cerr << "tharn-peer-bench: " << error << "\n";
        return 3;
    }

    for (const auto& setting : tharn::bench::measuredSettings())
        benchmark::RegisterBenchmark (tharn::bench::peerBenchmarkName (setting).c_str(), peerBenchmark,
                                      std::ref (host), setting);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
