/*
 * Holds expected values as read-only data that a test can walk through or search by parameter id.
 * The parameter table is built on the first call, partly by small builders for recurring shapes
 * and partly from entries written out in full, and the lookup by id searches that same table. Both
 * the parameter table and the program list are static locals handed out by reference, so
 * references and pointers into them stay valid until static objects are destroyed at exit.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// What a host may rely on, written down independently of the plug-in's code: the host tests compare the
// bundles they load against these tables.
namespace tharn::hosttest
{
inline const juce::String productName{"The Tharn Device"};
inline const juce::String manufacturerName{"Varnel Labs"};

struct TextAt
{
    // Plain or normalised, depending on which of the two lists in ParameterContract holds the
    // pair.
    float value;
    juce::String text;
};

struct ParameterContract
{
    juce::String id;
    juce::String name;
    juce::String label;
    juce::NormalisableRange<float> range;
    // In plain units, as in the range: 550 means 550 ms, not a position between 0 and 1.
    float defaultValue;
    juce::StringArray choices; // value texts of a choice or switch, empty for continuous ones
    std::vector<TextAt> textsAtPlainValues;
    std::vector<TextAt> textsAtNormalisedValues; // half-way points show the skew of the range
};

inline const std::vector<ParameterContract>& parameterContracts()
{
    const auto gain = [] (const char* id, const char* name)
    {
        return ParameterContract{
            id,
            name,
            "dB",
            {-24.0f, 24.0f, 0.1f},
            0.0f,
            {},
            {{0.0f, "0.0 dB"}, {-24.0f, "-24.0 dB"}, {24.0f, "24.0 dB"}, {-3.5f, "-3.5 dB"}},
            {}};
    };
    const auto percent = [] (const char* id, const char* name, float defaultValue)
    {
        return ParameterContract{id,
                                 name,
                                 "%",
                                 {0.0f, 100.0f, 0.1f},
                                 defaultValue,
                                 {},
                                 {{42.0f, "42.0 %"}, {0.0f, "0.0 %"}, {100.0f, "100.0 %"}, {12.3f, "12.3 %"}},
                                 {{0.5f, "50.0 %"}}};
    };
    // The range follows from the number of texts: six texts give 0 to 5 in steps of 1, so default
    // index 2 of "mode" is "Aftermath". Adding or removing a text therefore moves the upper end of
    // the range too.
    const auto choice = [] (const char* id, const char* name, int defaultIndex, juce::StringArray texts)
    {
        const auto last = static_cast<float> (texts.size() - 1);
        return ParameterContract{id,    name, {}, {0.0f, last, 1.0f}, static_cast<float> (defaultIndex),
                                 texts, {},   {}};
    };

    // The fourth number of a range is its skew. For "memory", position 0.5 gives 50 + 3950 *
    // 0.5^(1/0.55), about 1170 ms, where a linear range would give 2025. "shame" has texts at 999
    // and 1000 to pin the change from Hz to kHz, and "ui_size" shows the snapping: 0.4 is 105,
    // which goes to 100, and 0.6 is 120, which goes to 125.
    static const std::vector<ParameterContract> contracts{
        gain ("input_gain", "Input Gain"),
        gain ("output_gain", "Output Gain"),
        {"memory",
         "Memory",
         "ms",
         {50.0f, 4000.0f, 1.0f, 0.55f},
         550.0f,
         {},
         {{550.0f, "550 ms"}, {50.0f, "50 ms"}, {4000.0f, "4000 ms"}},
         {{0.5f, "1170 ms"}}},
        percent ("confession", "Confession", 42.0f),
        percent ("burden", "Burden", 63.0f),
        percent ("tharn", "Tharn", 72.0f),
        {"shame",
         "Shame",
         "Hz",
         {800.0f, 12000.0f, 1.0f, 0.42f},
         5200.0f,
         {},
         {{5200.0f, "5.2 kHz"},
          {999.0f, "999 Hz"},
          {1000.0f, "1.0 kHz"},
          {12000.0f, "12.0 kHz"},
          {800.0f, "800 Hz"}},
         {{0.25f, "1.2 kHz"}}},
        percent ("spiral", "Spiral", 38.0f),
        percent ("erase", "Erase", 46.0f),
        percent ("punishment", "Punishment", 58.0f),
        {"decay",
         "Decay",
         "s",
         {0.2f, 20.0f, 0.01f, 0.45f},
         6.2f,
         {},
         {{6.2f, "6.2 s"}, {0.2f, "0.2 s"}, {20.0f, "20.0 s"}},
         {{0.5f, "4.4 s"}}},
        percent ("collapse", "Collapse", 37.0f),
        percent ("mix", "Mix", 54.0f),
        choice ("mode", "Mode", 2,
                {"Confession", "Buried", "Aftermath", "Relapse", "The Weight", "Absolution"}),
        choice ("oversample", "Oversample", 1, {"Off", "2x", "4x"}),
        choice ("sync", "Sync", 0, {"Off", "On"}),
        choice ("bypass", "Bypass", 0, {"Off", "On"}),
        choice ("theme", "Theme", 0, {"Dark", "Light"}),
        {"ui_size",
         "UI Size",
         "%",
         {75.0f, 150.0f, 25.0f},
         100.0f,
         {},
         {{100.0f, "100 %"}, {75.0f, "75 %"}, {150.0f, "150 %"}},
         {{0.4f, "100 %"}, {0.6f, "125 %"}}},
    };
    return contracts;
}

// Compares ids exactly, including case, and returns nullptr for an unknown one. The caller does
// not own the result.
inline const ParameterContract* findContract (const juce::String& id)
{
    for (const auto& contract : parameterContracts())
        if (contract.id == id)
            return &contract;
    return nullptr;
}

/** The factory presets, which hosts list as programs, in program order. */
inline const juce::StringArray& programNames()
{
    static const juce::StringArray names{
        "Ghost Behind Each Note", "Aftermath Cathedral", "Velvet Tremor",  "Backwards Prayer", "Tape Grief",
        "The Weight of One Note", "Absolution Glow",     "Memory Furnace", "Last Sunrise"};
    return names;
}

// The same figure as the upper end of the "decay" range.
constexpr double tailSeconds = 20.0;

/** The editor's window for each value of "ui_size" in the dark theme, which is current after loading. */
struct EditorSize
{
    float uiSize;
    int width;
    int height;
};

// Heights are whole pixels and cannot be derived from one another: 1.25 * 445 is 556.25, yet the
// entry for 125 is 557.
inline constexpr EditorSize darkEditorSizes[]{
    {75.0f, 840, 334}, {100.0f, 1120, 445}, {125.0f, 1400, 557}, {150.0f, 1680, 668}};
} // namespace tharn::hosttest
