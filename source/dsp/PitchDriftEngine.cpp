#include "PitchDriftEngine.h"

#include "DspPrimitives.h"

namespace tharn::dsp
{
namespace
{
// 0.225 π: every channel after the first sweeps out of step with the first, so the sides drift apart.
constexpr float channelPhaseOffset = 0.70685834f;

float advancePhase (float phase, float increment) noexcept
{
    phase += increment;
    if (phase > twoPi)
        phase -= twoPi;
    return phase;
}
} // namespace

void PitchDriftEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    bufferLength = static_cast<int> (std::ceil (0.12 * sampleRate));

    const auto channels = static_cast<size_t> (numChannels);
    buffers.assign (channels, std::vector<float> (static_cast<size_t> (bufferLength), 0.0f));
    writeIndex.assign (channels, 0);
    slowPhase.assign (channels, 0.0f);
    fastPhase.assign (channels, 0.0f);
    wander.assign (channels, 0.0f);
    rngState.resize (channels);
    for (size_t c = 0; c < channels; ++c)
        rngState[c] = 30097u + 7919u * static_cast<std::uint32_t> (c);

    prepareSmoother (driftAmount, sampleRate, 0.08, 0.0f);
    prepareSmoother (flutterAmount, sampleRate, 0.05, 0.0f);
    prepareSmoother (chaosAmount, sampleRate, 0.1, 0.0f);
}

void PitchDriftEngine::setTargets (float drift, float flutter, float chaos) noexcept
{
    driftAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, drift));
    flutterAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, flutter));
    chaosAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, chaos));
}

void PitchDriftEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), static_cast<int> (buffers.size()));
    const int numSamples = buffer.getNumSamples();
    const auto srf = static_cast<float> (sampleRate);
    // Keeps the two-sample interpolation inside the line; the sweep never comes near it at any rate.
    const auto longestDelay = static_cast<float> (bufferLength - 2);

    for (int n = 0; n < numSamples; ++n)
    {
        const float a1 = driftAmount.getNextValue();
        const float a2 = flutterAmount.getNextValue();
        const float a3 = chaosAmount.getNextValue();

        const float slowIncrement = twoPi * (0.65f * a1 + 0.05f) / srf;
        const float fastRateHz = 6.0f * a2 + 3.0f;
        const float fastDepthMs = 0.45f * a2;
        const float slowDepthMs = 0.85f * a3 + (3.2f * a1 + 0.25f);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = static_cast<size_t> (ch);
            auto& line = buffers[c];
            line[static_cast<size_t> (writeIndex[c])] = finiteOrZero (buffer.getSample (ch, n));

            rngState[c] = random::next (rngState[c]);
            wander[c] =
                juce::jlimit (-1.0f, 1.0f, 0.9995f * wander[c] + 0.0007f * random::bipolar (rngState[c]));

            slowPhase[c] = advancePhase (slowPhase[c], slowIncrement);
            fastPhase[c] =
                advancePhase (fastPhase[c], twoPi * (fastRateHz + 0.37f * static_cast<float> (ch)) / srf);

            float y = 0.0f;
            const int length = static_cast<int> (line.size());
            if (length >= 2)
            {
                const float phaseOffset = ch == 0 ? 0.0f : channelPhaseOffset;
                const float fast = std::sin (fastPhase[c] + 0.5f * phaseOffset);
                const float slow = std::sin (slowPhase[c] + phaseOffset);
                const float delayMs =
                    slow * slowDepthMs + 8.0f + fast * fastDepthMs + 2.5f * (wander[c] * a3);
                float delaySamples = delayMs * srf * 0.001f;
                delaySamples = delaySamples < 1.0f ? 1.0f : std::min (delaySamples, longestDelay);
                y = readFractional (line.data(), length, static_cast<float> (writeIndex[c]) - delaySamples);
            }

            buffer.setSample (ch, n, finiteOrZero (y));
            writeIndex[c] = nextIndex (writeIndex[c], bufferLength);
        }
    }
}
} // namespace tharn::dsp
