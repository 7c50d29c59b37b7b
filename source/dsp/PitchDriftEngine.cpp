#include "PitchDriftEngine.h"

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
    runs.resize (channels);
    // The controls follow the rate too, so none of the kept values may stand for the new one.
    driftRun = flutterRun = chaosRun = KeptSmootherRun{};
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
    auto& controls = runControls;

    // The smoothers are shared by the channels: a run reads them once per sample, then each channel goes
    // through the whole run. Stepped even without channels, so the ramps keep time with the host. The
    // recursions of two channels share one loop: each waits on its own previous sample, so the two overlap.
    forEachRunOnWidestVectors (numSamples,
                               [&] (int start, int runLength)
                               {
                                   nextControls (controls, runLength);
                                   for (int ch = 0; ch < numChannels; ++ch)
                                       beginRun (ch, runLength, controls);
                                   int ch = 0;
                                   for (; ch + 2 <= numChannels; ch += 2)
                                       advanceRecursions<2> (ch, runLength, controls);
                                   if (ch < numChannels)
                                       advanceRecursions<1> (ch, runLength, controls);
                                   for (ch = 0; ch < numChannels; ++ch)
                                       finishRun (ch, buffer.getWritePointer (ch, start), runLength,
                                                  controls);
                               });
}

void PitchDriftEngine::nextControls (RunControls& controls, int numSamples) noexcept
{
    // Each smoother's values stay in place while it holds at the same target; the controls follow from those
    // values alone, so they stay in place too while all three were kept.
    const bool driftKept = driftRun.read (driftAmount, numSamples);
    const bool flutterKept = flutterRun.read (flutterAmount, numSamples);
    const bool chaosKept = chaosRun.read (chaosAmount, numSamples);
    if (driftKept && flutterKept && chaosKept)
        return;

    const auto& drift = driftRun.values();
    const auto& flutter = flutterRun.values();
    const auto& chaos = chaosRun.values();
    const auto srf = static_cast<float> (sampleRate);
    for (size_t n = 0; n < static_cast<size_t> (numSamples); ++n)
    {
        controls.slowIncrement[n] = twoPi * (0.65f * drift[n] + 0.05f) / srf;
        controls.fastRateHz[n] = 6.0f * flutter[n] + 3.0f;
        controls.fastDepthMs[n] = 0.45f * flutter[n];
        controls.chaos[n] = chaos[n];
        controls.slowDepthMs[n] = 0.85f * chaos[n] + (3.2f * drift[n] + 0.25f);
    }
    ++controlsVersion;
}

void PitchDriftEngine::beginRun (int channel, int numSamples, const RunControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    const auto count = static_cast<size_t> (numSamples);
    const auto srf = static_cast<float> (sampleRate);
    const float rateOffsetHz = 0.37f * static_cast<float> (channel);
    auto& run = runs[c];

    // The increments follow the controls alone, so they too stay while the controls are kept.
    if (run.incrementsFrom != controlsVersion || count > run.incrementsLength)
    {
        for (size_t n = 0; n < count; ++n)
            run.fastIncrement[n] = twoPi * (controls.fastRateHz[n] + rateOffsetHz) / srf;
        run.incrementsFrom = controlsVersion;
        run.incrementsLength = count;
    }

    // The wander's random steps, drawn for the whole run at once.
    random::RunDraws<1> draws;
    rngState[c] = random::drawRun (rngState[c], draws, numSamples);
    for (size_t n = 0; n < count; ++n)
        run.wanderStep[n] = 0.0007f * random::bipolar (draws[0][n]);
}

/** The recursive part, one sample after another: the wander and both oscillators' phases of the given
    channels. */
template <size_t channels>
void PitchDriftEngine::advanceRecursions (int firstChannel, int numSamples,
                                          const RunControls& controls) noexcept
{
    const auto first = static_cast<size_t> (firstChannel);
    ChannelRun* const run = runs.data() + first;
    std::array<float, channels> w, slowAngle, fastAngle;
    // A step moves the wander by at most 0.0007, so from further inside than a run of steps can cover the
    // limits cannot bite: the run then leaves them out of the recursion, which halves its latency.
    bool mayReachLimits = false;
    for (size_t k = 0; k < channels; ++k)
    {
        w[k] = wander[first + k];
        slowAngle[k] = slowPhase[first + k];
        fastAngle[k] = fastPhase[first + k];
        mayReachLimits =
            mayReachLimits || !(std::abs (w[k]) < 1.0f - 0.001f * static_cast<float> (blockRunLength));
    }

    for (size_t n = 0; n < static_cast<size_t> (numSamples); ++n)
        for (size_t k = 0; k < channels; ++k)
        {
            w[k] = 0.9995f * w[k] + run[k].wanderStep[n];
            if (mayReachLimits)
                w[k] = juce::jlimit (-1.0f, 1.0f, w[k]);
            slowAngle[k] = advancePhase (slowAngle[k], controls.slowIncrement[n]);
            fastAngle[k] = advancePhase (fastAngle[k], run[k].fastIncrement[n]);
            run[k].wander[n] = w[k];
            run[k].slowAngle[n] = slowAngle[k];
            run[k].fastAngle[n] = fastAngle[k];
        }

    for (size_t k = 0; k < channels; ++k)
    {
        wander[first + k] = w[k];
        slowPhase[first + k] = slowAngle[k];
        fastPhase[first + k] = fastAngle[k];
    }
}

void PitchDriftEngine::finishRun (int channel, float* samples, int numSamples,
                                  const RunControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    const auto count = static_cast<size_t> (numSamples);
    const auto srf = static_cast<float> (sampleRate);
    const float phaseOffset = channel == 0 ? 0.0f : channelPhaseOffset;
    const auto& run = runs[c];

    std::array<int, static_cast<size_t> (blockRunLength)> writeRun;
    writeIndex[c] = circularPositions (writeIndex[c], bufferLength, writeRun.data(), numSamples);

    // Where each sample reads, without state from sample to sample, so these lanes run side by side.
    const auto span = static_cast<float> (bufferLength);
    // Keeps the two-sample interpolation inside the line; the sweep never comes near it at any rate.
    const auto longestDelay = static_cast<float> (bufferLength - 2);
    std::array<int, static_cast<size_t> (blockRunLength)> readRun;
    RunValues fractionRun;
    for (size_t n = 0; n < count; ++n)
    {
        const float fastSine = fast::preciseSin (run.fastAngle[n] + 0.5f * phaseOffset);
        const float slowSine = fast::preciseSin (run.slowAngle[n] + phaseOffset);
        const float delayMs = slowSine * controls.slowDepthMs[n] + 8.0f + fastSine * controls.fastDepthMs[n] +
                              2.5f * (run.wander[n] * controls.chaos[n]);
        float delaySamples = delayMs * srf * 0.001f;
        delaySamples = delaySamples < 1.0f ? 1.0f : std::min (delaySamples, longestDelay);
        // Less than a line length from the write position, so one wrap each way does what wrapPosition does.
        float position = static_cast<float> (writeRun[n]) - delaySamples;
        position = position < 0.0f ? position + span : position;
        position = position >= span ? position - span : position;
        readRun[n] = static_cast<int> (position);
        fractionRun[n] = position - static_cast<float> (readRun[n]);
        samples[n] = finiteOrZero (samples[n]);
    }

    // Each sample is written before its own read, which may reach it at the shortest delay.
    float* line = buffers[c].data();
    for (size_t n = 0; n < count; ++n)
    {
        line[writeRun[n]] = samples[n];
        const int i = readRun[n];
        const int next = i + 1 < bufferLength ? i + 1 : 0;
        samples[n] = line[i] + fractionRun[n] * (line[next] - line[i]);
    }

    const bool readable = bufferLength >= 2;
    for (size_t n = 0; n < count; ++n)
        samples[n] = readable ? finiteOrZero (samples[n]) : 0.0f;
}
} // namespace tharn::dsp
