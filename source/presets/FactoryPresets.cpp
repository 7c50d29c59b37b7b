/*
 * Holds the built-in presets as one constant table. Each row goes through makePreset, which pairs
 * its positional numbers with parameter ids, and getFactoryPresets hands the finished table to its
 * callers by reference. PresetManager applies a row's values in their stored order and also
 * compares them with the present parameters to tell whether a preset is unchanged.
 */
#include "FactoryPresets.h"

namespace tharn
{
// The eleven knob values are neighbouring floats, so the compiler cannot catch two that are
// swapped: in the first table row 260 becomes memory, 42 confession and 34 burden. The mode and
// oversample enums are stored as their numeric values. Nothing is clamped here. The description
// comes last in the call but fourth in the struct.
FactoryPreset makePreset (juce::String name, juce::String category, TharnMode mode, float memory,
                          float confession, float burden, float tharn, float shame, float spiral, float erase,
                          float punishment, float decay, float collapse, float mix, OversampleMode oversample,
                          juce::String description)
{
    // The values are applied in this order: the mode first, the oversample choice last.
    return {std::move (name),
            std::move (category),
            "Factory",
            std::move (description),
            {{ParamID::mode, static_cast<float> (mode)},
             {ParamID::memory, memory},
             {ParamID::confession, confession},
             {ParamID::burden, burden},
             {ParamID::tharn, tharn},
             {ParamID::shame, shame},
             {ParamID::spiral, spiral},
             {ParamID::erase, erase},
             {ParamID::punishment, punishment},
             {ParamID::decay, decay},
             {ParamID::collapse, collapse},
             {ParamID::mix, mix},
             {ParamID::oversample, static_cast<float> (oversample)}}};
}

// The static table is built on the first call, and the reference stays valid until the program
// exits. Row order matters: an index identifies a preset, so inserting a row shifts all later
// ones, and PresetManager takes its initial name from the first row. Names matter too, since a
// saved slot finds its factory preset by exact name.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    using M = TharnMode;
    using O = OversampleMode;

    // clang-format off
    static const std::vector<FactoryPreset> presets {
        //          name                      category      mode           mem  conf bur  tharn shame  spir erase pun decay coll mix  oversample
        makePreset ("Ghost Behind Each Note", "Relapse",    M::Relapse,    260, 42,  34,  76,   6000,  54,  56,   28, 2.2f, 52,  42,  O::FourX,
                    "A haunted shadow trailing every note you play."),
        makePreset ("Aftermath Cathedral",    "Aftermath",  M::Aftermath,  680, 28,  36,  58,   7200,  24,  12,   32, 5.8f, 8,   42,  O::TwoX,
                    "Cinematic tail that stays playable."),
        makePreset ("Velvet Tremor",          "Absolution", M::Absolution, 280, 12,  24,  30,   9600,  38,  4,    18, 3.0f, 4,   24,  O::TwoX,
                    "Soft pitch-drift shimmer for clean chords."),
        makePreset ("Backwards Prayer",       "Confession", M::Confession, 400, 56,  20,  44,   8800,  16,  8,    22, 3.2f, 6,   34,  O::TwoX,
                    "Reverse swells that bloom under arpeggios."),
        makePreset ("Tape Grief",             "Buried",     M::Buried,     340, 20,  56,  52,   4200,  22,  44,   28, 2.8f, 34,  38,  O::TwoX,
                    "Worn tape memory, lo-fi and characterful."),
        makePreset ("The Weight of One Note", "The Weight", M::TheWeight,  520, 12,  90,  66,   3400,  9,   18,   28, 2.6f, 16,  34,  O::TwoX,
                    "Heavy low-end grief for slow notes."),
        makePreset ("Absolution Glow",        "Absolution", M::Absolution, 450, 18,  22,  40,   11000, 28,  3,    22, 4.8f, 5,   38,  O::TwoX,
                    "Bright wounded clean sustain."),
        makePreset ("Memory Furnace",         "Aftermath",  M::Aftermath,  310, 26,  58,  78,   4800,  32,  68,   36, 2.4f, 34,  44,  O::FourX,
                    "Hot damaged memory for riffs."),
        makePreset ("Last Sunrise",           "Absolution", M::Absolution, 760, 20,  32,  52,   9800,  36,  9,    24, 6.0f, 8,   46,  O::TwoX,
                    "Hopeful final shimmer, not a flood."),
    };
    // clang-format on
    return presets;
}
} // namespace tharn
