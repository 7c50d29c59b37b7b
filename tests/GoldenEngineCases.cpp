// The engine scenarios of the golden renders. Each engine runs at 48 kHz on two channels with its controls
// swept across their range, so smoothing, every branch of its curves and both channels' variants are heard.
#include "GoldenRenders.h"
#include "dsp/CollapseEngine.h"
#include "dsp/DarkChamberEngine.h"
#include "dsp/DegradationEngine.h"
#include "dsp/EmotionalVoicingEngine.h"
#include "dsp/FeedbackMatrix.h"
#include "dsp/GranularSmearEngine.h"
#include "dsp/InputStage.h"
#include "dsp/MixStage.h"
#include "dsp/PitchDriftEngine.h"
#include "dsp/PreampStage.h"
#include "dsp/ReverseDelayEngine.h"
#include "dsp/SafetyLimiter.h"
#include "dsp/ShameFilter.h"

namespace tharn::test::golden
{
namespace
{
// Must equal the 48000.0 that renderEngine passes to makeNoise, since the engines are prepared at
// this rate for noise made at that one.
constexpr double rate = 48000.0;

/** A control that rises from 0 to 1 over the render and back down, in host-block steps of 512. */
float sweep (int frame)
{
    // Integer division snaps the frame to the start of its block, so all 512 frames of a block
    // share one value. Frame 700 becomes 512, position 0.0625, and the result is 0.125.
    const float position = static_cast<float> ((frame / 512) * 512) / static_cast<float> (engineFrames);
    // A triangle: 0 at frame 0, 1 at frame 4096, then down in steps of 0.125. The last block
    // starts at 7680 and still gives 0.125, so the sweep does not return to 0 within the render.
    return 1.0f - std::abs (2.0f * position - 1.0f);
}

/** Runs a block-based engine in 512-frame host blocks, setting its targets before each. */
template <typename Engine, typename SetTargets>
void inBlocks (Engine& engine, juce::AudioBuffer<float>& audio, SetTargets&& setTargets)
{
    // The 8192 engine frames make 16 full blocks. The std::min below matters only for a length
    // that is not a multiple of 512, where it keeps the last block inside the buffer.
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        // This constructor refers to the samples of audio instead of copying them, so what the
        // engine writes to the block lands directly in the render.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                        std::min (512, audio.getNumSamples() - start));
        setTargets (sweep (start));
        engine.process (block);
    }
}

/** Runs a per-sample engine over both channels. */
template <typename Step>
void perSample (juce::AudioBuffer<float>& audio, Step&& step)
{
    // Frames are the outer loop, so both channels get frame n before either gets n + 1. An engine
    // with state shared between its channels would sound different with the loops swapped.
    for (int n = 0; n < audio.getNumSamples(); ++n)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.setSample (ch, n, step (ch, n, audio.getSample (ch, n)));
}
} // namespace

// Each case builds and prepares its engine inside its function, so every render starts from fresh
// state and does not depend on which cases ran before. Changing a range, a constant or the order
// of calls changes the render, and the stored golden data then no longer describes it.
std::vector<EngineCase> engineCases()
{
    using namespace tharn::dsp;
    std::vector<EngineCase> cases;

    cases.push_back ({"input_stage", [] (juce::AudioBuffer<float>& audio)
                      {
                          InputStage engine;
                          engine.prepare (rate, 2);
                          // Covers −24 dB at s = 0, 0 dB at s = 0.5 and +24 dB at s = 1.
                          inBlocks (engine, audio,
                                    [&] (float s) { engine.setGainDecibels (-24.0f + 48.0f * s); });
                      }});
    cases.push_back ({"preamp_stage", [] (juce::AudioBuffer<float>& audio)
                      {
                          PreampStage engine;
                          engine.prepare (rate);
                          // The first two targets move against each other. The flag is on only
                          // while s exceeds 0.5, from frame 2560 up to 6144, so it switches once
                          // each way while the engine is running.
                          inBlocks (engine, audio,
                                    [&] (float s) { engine.setTargets (s, 1.0f - s, s > 0.5f); });
                      }});
    cases.push_back ({"pitch_drift", [] (juce::AudioBuffer<float>& audio)
                      {
                          PitchDriftEngine engine;
                          engine.prepare (rate, 2);
                          inBlocks (engine, audio, [&] (float s) { engine.setTargets (s, 1.0f - s, s); });
                      }});
    cases.push_back ({"reverse_delay", [] (juce::AudioBuffer<float>& audio)
                      {
                          ReverseDelayEngine engine;
                          engine.prepare (rate, 2);
                          // Written out instead of using perSample because beginSample and
                          // endSample must enclose both channels, once per frame.
                          for (int n = 0; n < audio.getNumSamples(); ++n)
                          {
                              // The first control runs from 50 to 200 and the second from 0.3 to
                              // 1, while the 0.2 given to processSample stays fixed.
                              engine.beginSample (50.0f + 150.0f * sweep (n), 0.3f + 0.7f * sweep (n));
                              for (int ch = 0; ch < 2; ++ch)
                                  audio.setSample (ch, n,
                                                   engine.processSample (ch, audio.getSample (ch, n), 0.2f));
                              engine.endSample();
                          }
                      }});
    cases.push_back ({"granular_smear", [] (juce::AudioBuffer<float>& audio)
                      {
                          GranularSmearEngine engine;
                          engine.prepare (rate, 2);
                          perSample (audio,
                                     [&] (int ch, int n, float x)
                                     {
                                         const float s = sweep (n);
                                         // In the first block smear and reverse are 0, so wet is 0
                                         // and the input passes unchanged while the generators
                                         // still advance. At s = 1 the grain is 28 ms, every flip
                                         // draw mirrors and wet is 0.58, with scatter down to 0.
                                         return engine.processSample (
                                             ch, x, GranularSmearEngine::controlsFor (s, 1.0f - s, s));
                                     });
                      }});
    cases.push_back ({"shame_filter", [] (juce::AudioBuffer<float>& audio)
                      {
                          ShameFilter engine;
                          engine.prepare (rate, 2);
                          perSample (audio,
                                     [&] (int ch, int n, float x)
                                     {
                                         const float s = sweep (n);
                                         // Spans 800 to 12000, the top being the maximum that
                                         // everyKnobAtMaximum gives to shame.
                                         return engine.processSample (ch, x, 800.0f + 11200.0f * s,
                                                                      ShameFilter::bodyGainFor (s));
                                     });
                      }});
    cases.push_back (
        {"dark_chamber", [] (juce::AudioBuffer<float>& audio)
         {
             DarkChamberEngine engine;
             engine.prepare (rate, 2);
             perSample (audio,
                        [&] (int ch, int n, float x)
                        {
                            const float s = sweep (n);
                            // The raw controls span 800 to 12000, 0 to 20 and 0 to 1. The engine
                            // receives only the values derived from them.
                            const auto controls =
                                DarkChamberEngine::controlsFor (800.0f + 11200.0f * s, 20.0f * s, s, s);
                            return engine.processSample (ch, x, controls.dampingHz, controls.decayAmount,
                                                         controls.diffusionAmount);
                        });
         }});
    // The loop is left open: closed through the chain, it amplifies any difference at all, and that is the
    // chain's business, not the engine's.
    cases.push_back ({"feedback_matrix", [] (juce::AudioBuffer<float>& audio)
                      {
                          FeedbackMatrix engine;
                          engine.prepare (rate, 2);
                          perSample (audio,
                                     [&] (int ch, int n, float x)
                                     {
                                         const float s = sweep (n);
                                         const auto controls =
                                             FeedbackMatrix::controlsFor (s, 800.0f + 11200.0f * s, s);
                                         // The drive rises from 1 to 2. y comes from x alone and
                                         // the return is added only to the output, which is what
                                         // keeps the loop open.
                                         const float y = FeedbackMatrix::wetDrive (x, 1.0f + s);
                                         engine.processSample (ch, y, controls.lowGain, controls.cutoffHz,
                                                               controls.feedbackGain);
                                         // Read after processSample for the same channel and
                                         // frame; read before it, this would give the return left
                                         // by the previous frame.
                                         return y + engine.getReturn (ch);
                                     });
                      }});
    cases.push_back ({"degradation", [] (juce::AudioBuffer<float>& audio)
                      {
                          DegradationEngine engine;
                          engine.prepare (2);
                          perSample (audio,
                                     [&] (int ch, int n, float x)
                                     {
                                         const float s = sweep (n);
                                         return engine.processSample (ch, x,
                                                                      DegradationEngine::controlsFor (s, s));
                                     });
                      }});
    cases.push_back ({"collapse", [] (juce::AudioBuffer<float>& audio)
                      {
                          CollapseEngine engine;
                          engine.prepare (2);
                          perSample (audio,
                                     [&] (int ch, int n, float x)
                                     {
                                         const auto controls = CollapseEngine::controlsFor (sweep (n));
                                         return engine.processSample (ch, x, controls.chaos,
                                                                      controls.dropChance, controls.dropGain);
                                     });
                      }});
    cases.push_back ({"emotional_voicing", [] (juce::AudioBuffer<float>& audio)
                      {
                          EmotionalVoicingEngine engine;
                          engine.prepare (rate, 2);
                          for (int start = 0; start < audio.getNumSamples(); start += 512)
                          {
                              const float s = sweep (start);
                              // The mode changes every block without a new prepare, so state
                              // carries over each switch. Over 16 blocks modes 0 to 3 come up
                              // three times and 4 and 5 twice, at differing sweep values: mode 0
                              // meets s = 0, 0.75 and 0.5. A further mode would need the 6 raised
                              // to be heard.
                              engine.configure (static_cast<TharnMode> ((start / 512) % 6), s, 1.0f - s, s, s,
                                                1.0f - s, s, s);
                              for (int n = start; n < std::min (start + 512, audio.getNumSamples()); ++n)
                                  for (int ch = 0; ch < 2; ++ch)
                                      audio.setSample (ch, n,
                                                       engine.processSample (ch, audio.getSample (ch, n)));
                          }
                      }});
    cases.push_back (
        {"mix_stage", [] (juce::AudioBuffer<float>& audio)
         {
             MixStage engine;
             engine.prepare (rate);
             // The rate given to makeNoise affects only the swell; the seeds depend on the
             // channel. Wet therefore carries the same white sequence as the dry signal, at about
             // a third of its level, because renderEngine's gain of 3 is applied to audio alone.
             const auto wet = makeNoise (2, audio.getNumSamples(), 44100.0);
             // A real copy, needed because audio is also the output and is overwritten block by
             // block.
             const juce::AudioBuffer<float> dry (audio);
             for (int start = 0; start < audio.getNumSamples(); start += 512)
             {
                 const int length = std::min (512, audio.getNumSamples() - start);
                 juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
                 // The referring constructor wants writable pointers, hence the cast on const
                 // buffers. All three views share start and length, so the same frames line up.
                 juce::AudioBuffer<float> dryBlock (const_cast<float* const*> (dry.getArrayOfReadPointers()),
                                                    2, start, length);
                 juce::AudioBuffer<float> wetBlock (const_cast<float* const*> (wet.getArrayOfReadPointers()),
                                                    2, start, length);
                 // From 0 and −12 at s = 0, through 50 and 0 at s = 0.5, to 100 and +12 at s = 1.
                 engine.setTargets (100.0f * sweep (start), -12.0f + 24.0f * sweep (start));
                 engine.process (block, dryBlock, wetBlock);
             }
         }});
    cases.push_back ({"safety_limiter", [] (juce::AudioBuffer<float>& audio)
                      {
                          SafetyLimiter engine;
                          engine.prepare (rate);
                          // With renderEngine's gain of 3 this makes 6. Noise peaks can then reach
                          // 0.25 × 0.6 × 6 = 0.9 at the start and about 1.17 at the end, so the
                          // render goes from below full scale to above it; without this step they
                          // would stay under 0.6.
                          audio.applyGain (2.0f);
                          // The whole render goes through in a single call, as there are no
                          // targets to move between blocks.
                          engine.process (audio);
                      }});
    return cases;
}
} // namespace tharn::test::golden
