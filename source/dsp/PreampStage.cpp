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

    for (int n = 0; n < numSamples; ++n)
    {
        const float dr = drive.getNextValue();
        const float b = bias.getNextValue();
        // Normalised by tanh(dr + b) rather than its distance from the offset, so full scale lands just
        // inside +1 and just beyond −1. Both only change while a smoother moves.
        if (dr != curveDrive || b != curveBias)
        {
            curveDrive = dr;
            curveBias = b;
            norm = std::max (fast::tanh (dr + b), 0.1f);
            offset = fast::tanh (b);
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = finiteOrZero (buffer.getSample (ch, n));
            buffer.setSample (ch, n, finiteOrZero ((fast::tanh (x * dr + b) - offset) / norm));
        }
    }
}
} // namespace tharn::dsp
