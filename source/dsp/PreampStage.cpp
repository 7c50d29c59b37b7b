#include "PreampStage.h"

#include "DspPrimitives.h"

namespace tharn::dsp
{
void PreampStage::prepare (double sampleRate)
{
    prepareSmoother (drive, sampleRate, 0.03, 1.08f);
    prepareSmoother (bias, sampleRate, 0.05, 0.0f);
}

void PreampStage::setTargets (float tharnAmount, float weight, bool oversampling) noexcept
{
    // The oversampling switch only trims the drive here; the signal itself is never resampled.
    const float oversamplingScale = oversampling ? 1.0f : 0.92f;
    drive.setTargetValue ((tharnAmount * 0.26f + 1.04f + weight * 0.08f) * oversamplingScale);
    bias.setTargetValue (tharnAmount * 0.035f + 0.012f);
}

void PreampStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    forEachRun (numSamples,
                [&] (int start, int runLength)
                {
                    const auto count = static_cast<size_t> (runLength);
                    const bool drivesKept = driveRun.read (drive, runLength);
                    const bool biasesKept = biasRun.read (bias, runLength);
                    const auto& drives = driveRun.values();
                    const auto& biases = biasRun.values();
                    // Kept drives and biases are the curve's own, so the loop below would keep its values
                    // too.
                    for (size_t n = 0; n < (drivesKept && biasesKept ? 0 : count); ++n)
                    {
                        // Normalised by tanh(dr + b) rather than its distance from the offset, so full scale
                        // lands just inside +1 and just beyond −1. Both only change while a smoother moves.
                        if (drives[n] != curveDrive || biases[n] != curveBias)
                        {
                            curveDrive = drives[n];
                            curveBias = biases[n];
                            norm = std::max (fast::tanh (drives[n] + biases[n]), 0.1f);
                            offset = fast::tanh (biases[n]);
                        }
                        offsets[n] = offset;
                        norms[n] = norm;
                    }

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        float* samples = buffer.getWritePointer (ch, start);
                        for (size_t n = 0; n < count; ++n)
                            samples[n] = finiteOrZero (samples[n]) * drives[n] + biases[n];
                        fast::tanh (samples, runLength);
                        for (size_t n = 0; n < count; ++n)
                            samples[n] = finiteOrZero ((samples[n] - offsets[n]) / norms[n]);
                    }
                });
}
} // namespace tharn::dsp
