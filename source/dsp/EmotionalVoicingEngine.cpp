#include "EmotionalVoicingEngine.h"

#include "DspPrimitives.h"

#include <algorithm>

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
} // namespace

void EmotionalVoicingEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    bufferLength = static_cast<int> (std::ceil (4.5 * sampleRate)) + 8;
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    buffers.assign (size, std::vector<float> (static_cast<size_t> (bufferLength), 0.0f));
    states.resize (size);
    for (size_t c = 0; c < size; ++c)
    {
        auto& s = states[c];
        s.writeIndex = 0;
        s.phase.fill (0.0f);
        s.rngState = 0x9E3779B9u + static_cast<std::uint32_t> (c) * 0x85EBCA6Bu;
    }
}

void EmotionalVoicingEngine::configure (TharnMode mode, float tharnAmount, float confession, float burden,
                                        float spiral, float erase, float collapse, float voicing) noexcept
{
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
}

float EmotionalVoicingEngine::processSample (int channel, float input) noexcept
{
    const auto ch = static_cast<size_t> (channel);
    if (ch >= buffers.size())
        return input;

    auto& buffer = buffers[ch];
    auto& s = states[ch];
    const auto& config = configuration;
    const float srf = static_cast<float> (sampleRate);
    const int length = static_cast<int> (buffer.size());

    const float recordedSample = softLimit (finiteOrZero (input) * config.inputDrive, 0.98f);
    buffer[static_cast<size_t> (s.writeIndex)] = recordedSample;

    float voiceSum = 0.0f;
    for (size_t i = 0; i < config.voices.size(); ++i)
    {
        const auto& voice = config.voices[i];
        const float windowSamples = voice.windowMs * srf * 0.001f;
        const float phase1 = s.phase[i];
        float phase2 = phase1 + 0.5f;
        if (phase2 >= 1.0f)
            phase2 -= 1.0f;

        // Over one window a head's distance behind the write position changes by (ratio − 1) × window, so it
        // plays back at the pitch ratio; the second head runs half a window out of step.
        float head1 = 0.0f;
        float head2 = 0.0f;
        if (length >= 2)
        {
            const float glide = std::exp2 (voice.semitones / 12.0f) - 1.0f;
            const float behind = static_cast<float> (s.writeIndex) - voice.delayMs * srf * 0.001f;
            head1 = readFractional (buffer.data(), length, glide * (phase1 * windowSamples) + behind);
            head2 = readFractional (buffer.data(), length, glide * (phase2 * windowSamples) + behind);
        }

        const float window1 = std::sin (pi * std::clamp (phase1, 0.0f, 1.0f));
        const float window2 = std::sin (pi * std::clamp (phase2, 0.0f, 1.0f));
        voiceSum += (head1 * window1 + head2 * window2) / (window1 + window2 + 0.0001f) * voice.gain;

        s.phase[i] += 1.0f / std::max (windowSamples, 1.0f);
        if (s.phase[i] >= 1.0f)
            s.phase[i] -= 1.0f;
    }

    const float maxHz = maxOnePoleHz (sampleRate);
    const float bodyCoefficient = onePoleCoefficient (config.bodyHz, maxHz, srf);
    const float airCoefficient = onePoleCoefficient (config.airHz, maxHz, srf);
    s.bodyState = (1.0f - bodyCoefficient) * recordedSample + bodyCoefficient * s.bodyState;
    s.airState = (1.0f - airCoefficient) * recordedSample + airCoefficient * s.airState;
    const float body = s.bodyState * config.bodyWeight;
    const float air = (recordedSample - s.airState) * config.airWeight;

    // The tremolo rate differs by 0.53 Hz per mode and 0.18 Hz per channel.
    s.lfoPhase +=
        (0.53f * config.modeIndex + config.lfoRate + 0.18f * static_cast<float> (channel)) * twoPi / srf;
    if (s.lfoPhase > twoPi)
        s.lfoPhase -= twoPi;
    const float tremolo = std::sin (s.lfoPhase) * (0.35f * recordedSample + voiceSum) * config.tremoloWeight;

    s.rngState = random::next (s.rngState);
    s.wander = 0.996f * s.wander + 0.004f * random::bipolar (s.rngState);
    const float wanderTerm = s.wander * config.wanderWeight;

    const float out =
        body + (recordedSample * config.dryWeight + voiceSum * config.voiceMix) + air + tremolo + wanderTerm;

    s.writeIndex = (s.writeIndex + 1) % bufferLength;

    return softLimit (out, 0.98f);
}

float EmotionalVoicingEngine::inputBlend (float chamberBlend, float dry, float smoothedReverseMix,
                                          float tharnAmount) noexcept
{
    return chamberBlend * (0.42f + 0.18f * smoothedReverseMix) + dry * (0.34f + 0.26f * tharnAmount);
}

float EmotionalVoicingEngine::outputBlend (float chamberBlend, float voiced, float smoothedReverseMix,
                                           float tharnAmount, float voicing) noexcept
{
    return chamberBlend * (0.5f + 0.42f * smoothedReverseMix) +
           voiced * (0.66f + 0.48f * tharnAmount + 0.3f * voicing);
}
} // namespace tharn::dsp
