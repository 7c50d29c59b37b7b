#include "EmotionalVoicingEngine.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <cstring>

namespace tharn::dsp
{
namespace
{
enum class Knob
{
    tharn,
    confession,
    burden,
    spiral,
    erase,
    collapse
};

/** One voice of a mode: its interval and the bases its block values are built from. The level is
    levelBase + levelSlope × the named knob. */
struct VoiceRecipe
{
    float semitones;
    float baseDelayMs;
    float spreadFactor;
    float baseWindowMs;
    float levelBase;
    float levelSlope;
    Knob levelKnob;
};

using ModeRecipe = std::array<VoiceRecipe, 4>;

// In the order of TharnMode.
constexpr std::array<ModeRecipe, 6> modeRecipes{{
    // Confession
    {{{-12.0f, 92.0f, 0.6f, 210.0f, 0.3f, 0.28f, Knob::confession},
      {5.0f, 147.0f, 1.0f, 180.0f, 0.14f, 0.2f, Knob::tharn},
      {-5.0f, 223.0f, 0.6f, 250.0f, 0.11f, 0.15f, Knob::burden},
      {12.0f, 305.0f, 1.0f, 150.0f, 0.08f, 0.1f, Knob::spiral}}},
    // Buried
    {{{-12.0f, 118.0f, 0.6f, 260.0f, 0.42f, 0.38f, Knob::burden},
      {-7.0f, 205.0f, 0.6f, 300.0f, 0.24f, 0.22f, Knob::tharn},
      {6.0f, 331.0f, 1.0f, 190.0f, 0.08f, 0.12f, Knob::collapse},
      {-19.0f, 420.0f, 0.6f, 320.0f, 0.16f, 0.18f, Knob::burden}}},
    // Aftermath
    {{{-12.0f, 165.0f, 0.6f, 260.0f, 0.28f, 0.18f, Knob::burden},
      {7.0f, 244.0f, 1.0f, 220.0f, 0.22f, 0.22f, Knob::tharn},
      {12.0f, 370.0f, 1.0f, 180.0f, 0.16f, 0.18f, Knob::confession},
      {5.0f, 512.0f, 1.0f, 280.0f, 0.12f, 0.18f, Knob::spiral}}},
    // Relapse
    {{{6.0f, 73.0f, 1.0f, 115.0f, 0.3f, 0.3f, Knob::collapse},
      {-6.0f, 139.0f, 0.6f, 130.0f, 0.22f, 0.22f, Knob::tharn},
      {5.0f, 211.0f, 1.0f, 100.0f, 0.18f, 0.25f, Knob::spiral},
      {-12.0f, 305.0f, 0.6f, 180.0f, 0.24f, 0.22f, Knob::burden}}},
    // TheWeight
    {{{-12.0f, 140.0f, 0.6f, 300.0f, 0.5f, 0.45f, Knob::burden},
      {-19.0f, 268.0f, 0.6f, 320.0f, 0.24f, 0.28f, Knob::burden},
      {-7.0f, 390.0f, 0.6f, 260.0f, 0.2f, 0.18f, Knob::tharn},
      {5.0f, 512.0f, 1.0f, 220.0f, 0.1f, 0.12f, Knob::confession}}},
    // Absolution
    {{{12.0f, 160.0f, 1.0f, 250.0f, 0.24f, 0.24f, Knob::confession},
      {7.0f, 255.0f, 1.0f, 260.0f, 0.2f, 0.2f, Knob::tharn},
      {5.0f, 377.0f, 1.0f, 300.0f, 0.12f, 0.18f, Knob::spiral},
      {-12.0f, 490.0f, 0.6f, 300.0f, 0.16f, 0.14f, Knob::burden}}},
}};

constexpr VoiceRecipe silentVoice{0.0f, 120.0f, 1.0f, 140.0f, 0.0f, 0.0f, Knob::tharn};
constexpr ModeRecipe silentMode{{silentVoice, silentVoice, silentVoice, silentVoice}};

/** With the knobs in [0, 1] a delay is at most its base + 66 ms and a window at most 320 ms; an interval
    within [−24, 12] semitones moves a head by at most a window ahead or 0.75 window back. Within 1 s of base
    delay, every head then stays within 1.5 s of the write position, a third of the recording, which is what
    lets `processRun` wrap a read position with one step each way. */
constexpr bool headsStayNearTheWritePosition()
{
    for (const auto& mode : modeRecipes)
        for (const auto& voice : mode)
            if (voice.semitones < -24.0f || voice.semitones > 12.0f ||
                voice.baseDelayMs + voice.spreadFactor * (37.0f + 29.0f) > 1000.0f)
                return false;
    return silentVoice.semitones == 0.0f && silentVoice.baseDelayMs <= 1000.0f;
}
static_assert (headsStayNearTheWritePosition());
} // namespace

void EmotionalVoicingEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    bufferLength = static_cast<int> (std::ceil (4.5 * sampleRate)) + 8;
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    // One cell more than the recording: a copy of the first, so the cell after any position is the next one.
    buffers.assign (size, std::vector<float> (static_cast<size_t> (bufferLength) + 1, 0.0f));
    states.resize (size);
    for (size_t c = 0; c < size; ++c)
    {
        auto& s = states[c];
        s.writeIndex = 0;
        s.phase.fill (0.0f);
        s.rngState = 0x9E3779B9u + static_cast<std::uint32_t> (c) * 0x85EBCA6Bu;
    }
    deriveSampleValues();
}

void EmotionalVoicingEngine::deriveSampleValues() noexcept
{
    const float srf = static_cast<float> (sampleRate);
    for (size_t i = 0; i < voiceCount; ++i)
    {
        const auto& voice = configuration.voices[i];
        heads.glide[i] = std::exp2 (voice.semitones / 12.0f) - 1.0f;
        heads.delaySamples[i] = voice.delayMs * srf * 0.001f;
        heads.windowSamples[i] = voice.windowMs * srf * 0.001f;
        heads.phaseStep[i] = 1.0f / std::max (heads.windowSamples[i], 1.0f);
        heads.wrapFrom[i] = lowestPhaseThatWraps (heads.phaseStep[i]);
        heads.gain[i] = voice.gain;
    }

    const float maxHz = maxOnePoleHz (sampleRate);
    bodyCoefficient = onePoleCoefficient (configuration.bodyHz, maxHz, srf);
    airCoefficient = onePoleCoefficient (configuration.airHz, maxHz, srf);

    // The tremolo rate differs by 0.53 Hz per mode and 0.18 Hz per channel.
    for (size_t c = 0; c < states.size(); ++c)
        states[c].lfoIncrement =
            (0.53f * configuration.modeIndex + configuration.lfoRate + 0.18f * static_cast<float> (c)) *
            twoPi / srf;
}

void EmotionalVoicingEngine::configure (TharnMode mode, float tharnAmount, float confession, float burden,
                                        float spiral, float erase, float collapse, float voicing) noexcept
{
    // The heads stay near the write position only for amounts in [0, 1].
    for (float* amount : {&tharnAmount, &confession, &burden, &spiral, &erase, &collapse})
        *amount = *amount > 0.0f ? std::min (*amount, 1.0f) : 0.0f;
    const std::array<float, 6> knobs{tharnAmount, confession, burden, spiral, erase, collapse};
    const int modeIndex = static_cast<int> (mode);
    const auto& recipe = modeIndex >= 0 && modeIndex < static_cast<int> (modeRecipes.size())
                             ? modeRecipes[static_cast<size_t> (modeIndex)]
                             : silentMode;

    auto& config = configuration;
    const float delaySpreadMs = 37.0f * tharnAmount + 29.0f * collapse;
    const float levelScale = 0.72f + 0.58f * tharnAmount;
    for (size_t v = 0; v < recipe.size(); ++v)
    {
        const auto& r = recipe[v];
        auto& voice = config.voices[v];
        voice.semitones = r.semitones;
        voice.delayMs = r.baseDelayMs + r.spreadFactor * delaySpreadMs;
        const float windowMs = r.baseWindowMs + 24.0f * spiral - 42.0f * collapse;
        voice.windowMs = windowMs < 70.0f ? 70.0f : std::min (windowMs, 320.0f);
        voice.gain = (r.levelBase + r.levelSlope * knobs[static_cast<size_t> (r.levelKnob)]) * levelScale;
    }

    config.modeIndex = static_cast<float> (modeIndex);
    config.inputDrive = 0.92f + 0.22f * tharnAmount;
    config.bodyHz = std::clamp (70.0f + 160.0f * burden, 45.0f, 260.0f);
    config.airHz = std::clamp (2600.0f + 5200.0f * (1.0f - erase), 1800.0f, 9200.0f);
    config.dryWeight = 0.38f + 0.18f * confession;
    const float voiceMix = 0.25f + 1.1f * std::clamp (voicing, 0.0f, 1.0f) + 0.3f * tharnAmount;
    config.voiceMix = voiceMix < 0.0f ? 0.0f : std::min (voiceMix, 1.65f);
    config.bodyWeight = 0.12f + 0.45f * burden + 0.14f * tharnAmount;
    config.airWeight = 0.04f + 0.08f * confession + 0.08f * spiral;
    config.tremoloWeight = 0.012f + 0.072f * collapse + 0.042f * erase;
    config.wanderWeight = 0.002f + 0.004f * collapse + 0.01f * erase * erase;
    config.lfoRate = 8.0f + 21.0f * collapse + 7.0f * tharnAmount;
    deriveSampleValues();
}

void EmotionalVoicingEngine::process (int channel, float* samples, int numSamples) noexcept
{
    const auto ch = static_cast<size_t> (channel);
    if (ch >= buffers.size() || numSamples <= 0)
        return;

    // The input drive and both soft limits act sample by sample, so they work over the whole block, outside
    // the runs.
    for (int n = 0; n < numSamples; ++n)
        samples[n] = finiteOrZero (samples[n]) * configuration.inputDrive;
    softLimit (samples, numSamples, 0.98f);

    ChannelState s = states[ch];
    forEachRunOnWidestVectors (
        numSamples, [&] (int start, int length)
        { processRun (s, buffers[ch].data(), samples + start, static_cast<size_t> (length)); });
    states[ch] = s;

    softLimit (samples, numSamples, 0.98f);
}

void EmotionalVoicingEngine::processRun (ChannelState& s, float* buffer, float* samples,
                                         size_t numSamples) noexcept
{
    const auto& config = configuration;
    auto& run = scratch;

    std::copy (samples, samples + numSamples, run.recorded.begin());

    // The band filters' inputs and the wander's draws do not depend on the recursions, so they are formed
    // over the run first (each draw straight from the generator's state at the start of the run).
    const float bodyInput = 1.0f - bodyCoefficient;
    const float airInput = 1.0f - airCoefficient;
    random::RunDraws<1> draws;
    s.rngState = random::drawRun (s.rngState, draws, static_cast<int> (numSamples));
    for (size_t n = 0; n < numSamples; ++n)
    {
        run.body[n] = bodyInput * run.recorded[n];
        run.air[n] = airInput * run.recorded[n];
        run.wander[n] = 0.004f * random::bipolar (draws[0][n]);
    }

    // The serial part, in one loop so that the recursions overlap: the window phases, the three one-pole
    // states and the tremolo phase, each advanced sample by sample exactly as it always has been. States and
    // coefficients are copied to locals: the compiler must assume that a store into the run may overwrite
    // the channel state or the engine's members, which would send every state through memory between
    // samples. A window phase stays in [0, 1) and a step is below 1 (a window lasts more than a sample), so
    // a sum below 2 wraps by taking 1 off, as dropping its whole part would.
    // The four window phases go side by side in one vector; a phase that wraps takes off the 1 that its
    // lane of `wrapped` holds, which is known before the addition.
    using PhaseLanes = float __attribute__ ((vector_size (16)));
    using PhaseBits = std::int32_t __attribute__ ((vector_size (16)));
    static_assert (sizeof (PhaseLanes) == sizeof (VoiceLanes));
    PhaseLanes phase, phaseStep, wrapFrom;
    std::memcpy (&phase, s.phase.data(), sizeof phase);
    std::memcpy (&phaseStep, heads.phaseStep.data(), sizeof phaseStep);
    std::memcpy (&wrapFrom, heads.wrapFrom.data(), sizeof wrapFrom);
    const PhaseLanes one = PhaseLanes{} + 1.0f;
    const float bodyPole = bodyCoefficient;
    const float airPole = airCoefficient;
    const float lfoIncrement = s.lfoIncrement;
    float body = s.bodyState;
    float air = s.airState;
    float wander = s.wander;
    float lfoPhase = s.lfoPhase;
    for (size_t n = 0; n < numSamples; ++n)
    {
        for (size_t i = 0; i < voiceCount; ++i)
            run.voices[i].phase[n] = phase[i];
        const PhaseLanes wrapped = (PhaseLanes)((PhaseBits)(phase >= wrapFrom) & (PhaseBits)one);
        phase = (phase + phaseStep) - wrapped;

        body = run.body[n] + bodyPole * body;
        air = run.air[n] + airPole * air;
        wander = 0.996f * wander + run.wander[n];
        run.body[n] = body;
        run.air[n] = air;
        run.wander[n] = wander;

        lfoPhase += lfoIncrement;
        if (lfoPhase > twoPi)
            lfoPhase -= twoPi;
        run.lfoPhase[n] = lfoPhase;
    }
    std::memcpy (s.phase.data(), &phase, sizeof phase);
    s.bodyState = body;
    s.airState = air;
    s.wander = wander;
    s.lfoPhase = lfoPhase;

    // A run is far shorter than the recording, so its write positions wrap at most once.
    const int firstWrite = s.writeIndex;
    const int length = bufferLength;
    const auto writePosition = [firstWrite, length] (size_t n) noexcept
    {
        const int position = firstWrite + static_cast<int> (n);
        return position < length ? position : position - length;
    };
    for (size_t n = 0; n < numSamples; ++n)
        run.write[n] = static_cast<float> (writePosition (n));

    // Every head stays within a second and a half of the write position (see headsStayNearTheWritePosition),
    // far less than the recording's length: one step each way wraps it, with the same result as wrapPosition
    // (a position is never −0, which adding a zero step would turn into +0).
    const auto span = static_cast<float> (bufferLength);
    const auto locate = [span] (HeadRun& head, size_t n, float position) noexcept
    {
        const float below = position + (position < 0.0f ? span : 0.0f);
        const float wrapped = below - (below >= span ? span : 0.0f);
        const int index = static_cast<int> (wrapped);
        head.index[n] = index;
        head.fraction[n] = wrapped - static_cast<float> (index);
    };
    for (size_t i = 0; i < voiceCount; ++i)
    {
        auto& voice = run.voices[i];
        const float glide = heads.glide[i];
        const float window = heads.windowSamples[i];
        const float delay = heads.delaySamples[i];
        for (size_t n = 0; n < numSamples; ++n)
        {
            const float phase1 = voice.phase[n];
            const float shifted = phase1 + 0.5f;
            const float phase2 = shifted - (shifted >= 1.0f ? 1.0f : 0.0f);

            // Over one window a head's distance behind the write position changes by (ratio − 1) × window, so
            // it plays back at the pitch ratio; the second head runs half a window out of step.
            const float behind = run.write[n] - delay;
            locate (voice.head1, n, glide * (phase1 * window) + behind);
            locate (voice.head2, n, glide * (phase2 * window) + behind);
            voice.window1[n] = fast::sinOfPiTimesPhase (phase1);
            voice.window2[n] = fast::sinOfPiTimesPhase (phase2);
        }
    }

    // The one serial part of the voices: an upward voice may read ahead of the write position, into the
    // oldest cells, which this run overwrites later; so each sample is recorded before its own reads and
    // after the reads of the samples before it.
    for (size_t n = 0; n < numSamples; ++n)
    {
        const int writeIndex = writePosition (n);
        buffer[writeIndex] = run.recorded[n];
        if (writeIndex == 0)
            buffer[length] = run.recorded[n];
        for (auto& voice : run.voices)
            for (auto* head : {&voice.head1, &voice.head2})
                std::memcpy (head->cells[n].data(), buffer + head->index[n], sizeof (head->cells[n]));
    }
    s.writeIndex = writePosition (numSamples);

    // Each sample sums its voices in order, from 0, and goes straight into the mix.
    const auto& voices = run.voices;
    const VoiceLanes gain = heads.gain;
    for (size_t n = 0; n < numSamples; ++n)
    {
        float voiceSum = 0.0f;
        for (size_t i = 0; i < voiceCount; ++i)
        {
            const auto& h1 = voices[i].head1;
            const auto& h2 = voices[i].head2;
            const float low1 = h1.cells[n][0];
            const float low2 = h2.cells[n][0];
            const float head1 = low1 + h1.fraction[n] * (h1.cells[n][1] - low1);
            const float head2 = low2 + h2.fraction[n] * (h2.cells[n][1] - low2);
            const float w1 = voices[i].window1[n];
            const float w2 = voices[i].window2[n];
            voiceSum += (head1 * w1 + head2 * w2) / (w1 + w2 + 0.0001f) * gain[i];
        }

        const float recorded = run.recorded[n];
        const float tremolo =
            fast::sin (run.lfoPhase[n]) * (0.35f * recorded + voiceSum) * config.tremoloWeight;
        samples[n] =
            run.body[n] * config.bodyWeight + (recorded * config.dryWeight + voiceSum * config.voiceMix) +
            (recorded - run.air[n]) * config.airWeight + tremolo + run.wander[n] * config.wanderWeight;
    }
}
} // namespace tharn::dsp
