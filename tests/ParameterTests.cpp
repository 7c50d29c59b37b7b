/*
 * Pins down the plug-in's parameters as a host and the audio code see them: order, ranges, texts,
 * clamping, and the snapshot that gathers plain values into one struct. Writes go through
 * normalised values, the parameters' own setters, presets or saved state, and are read back as
 * plain values or as a snapshot. A small processor with two parameters shows what happens to ids
 * the tree does not hold. The last test compares one long-lived reader with a fresh one after
 * every kind of write.
 */
#include "TestHelpers.h"
#include "presets/FactoryPresets.h"

#include <cstring>

namespace
{
// Returns a reference so that tests can use the parameter directly; the id has to be one that the
// processor's tree holds.
juce::RangedAudioParameter& parameter (TharnMachineAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

/** Counts what a host would see of parameter edits. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changes.add (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    juce::Array<int> changes;
    int gestureBegins = 0;
    int gestureEnds = 0;
};

/** A processor whose tree holds only two of the nineteen parameters. */
struct SparseProcessor : juce::AudioProcessor
{
    // The tree registers its parameters with the processor passed to it. The null argument means
    // there is no undo manager.
    SparseProcessor()
        : state (*this, nullptr, "PARAMETERS", makeLayout())
    {
    }

    // Static because it runs while the state member is still being built, and it needs nothing
    // from the object.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (tharn::makePercent (tharn::ParamID::tharn, "Tharn", 72.0f));
        layout.add (tharn::makeGain (tharn::ParamID::inputGain, "Input Gain"));
        return layout;
    }

    const juce::String getName() const override { return "sparse"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Overriding one processBlock hides the base class's double-precision overload; the using
    // declaration that follows keeps it visible.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (Parameters, HostOrderIsTheLayoutOrder)
{
    TharnMachineAudioProcessor processor;
    // The position in this list is the index that listeners receive, so memory is 2. Inserting or
    // moving an entry shifts every index after it.
    const juce::StringArray expected{"input_gain", "output_gain", "memory", "confession", "burden",
                                     "tharn",      "shame",       "spiral", "erase",      "punishment",
                                     "decay",      "collapse",    "mix",    "mode",       "oversample",
                                     "sync",       "bypass",      "theme",  "ui_size"};
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        // The id and version hint are not on the plain AudioProcessorParameter, hence the cast. It
        // gives null for a parameter without an id, and the assertion then stops the test before
        // it is used.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected[i]) << i;
        EXPECT_EQ (withId->getVersionHint(), 1);
    }
    EXPECT_EQ (params[5]->getName (64), "Tharn");
    EXPECT_EQ (params[13]->getName (64), "Mode");
    EXPECT_EQ (params[18]->getName (64), "UI Size");
}

// The range, default and unit expected for one parameter. A skew below 1 gives low values more of
// the control's travel: memory with skew 0.55 sits at about 50 + 3950 × 0.2836 = 1170 ms at half
// travel, where a linear range would give 2025.
struct RangeCase
{
    const char* id;
    float start, end, interval, skew, defaultValue;
    const char* label;
};

class ParameterRanges : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P (ParameterRanges, MatchTheLayout)
{
    TharnMachineAudioProcessor processor;
    const auto& c = GetParam();
    auto& p = parameter (processor, c.id);
    const auto& range = p.getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, c.start);
    EXPECT_FLOAT_EQ (range.end, c.end);
    EXPECT_FLOAT_EQ (range.interval, c.interval);
    EXPECT_FLOAT_EQ (range.skew, c.skew);
    // getDefaultValue is normalised to 0..1, so it is converted back to plain units. The tolerance
    // covers the rounding of the trip through the skewed range.
    EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), c.defaultValue, 1e-4f);
    EXPECT_EQ (p.getLabel(), juce::String (c.label));
}

INSTANTIATE_TEST_SUITE_P (FloatParameters, ParameterRanges,
                          ::testing::Values (RangeCase{"input_gain", -24, 24, 0.1f, 1, 0, "dB"},
                                             RangeCase{"output_gain", -24, 24, 0.1f, 1, 0, "dB"},
                                             RangeCase{"memory", 50, 4000, 1, 0.55f, 550, "ms"},
                                             RangeCase{"confession", 0, 100, 0.1f, 1, 42, "%"},
                                             RangeCase{"burden", 0, 100, 0.1f, 1, 63, "%"},
                                             RangeCase{"tharn", 0, 100, 0.1f, 1, 72, "%"},
                                             RangeCase{"shame", 800, 12000, 1, 0.42f, 5200, "Hz"},
                                             RangeCase{"spiral", 0, 100, 0.1f, 1, 38, "%"},
                                             RangeCase{"erase", 0, 100, 0.1f, 1, 46, "%"},
                                             RangeCase{"punishment", 0, 100, 0.1f, 1, 58, "%"},
                                             RangeCase{"decay", 0.2f, 20, 0.01f, 0.45f, 6.2f, "s"},
                                             RangeCase{"collapse", 0, 100, 0.1f, 1, 37, "%"},
                                             RangeCase{"mix", 0, 100, 0.1f, 1, 54, "%"},
                                             RangeCase{"ui_size", 75, 150, 25, 1, 100, "%"}));

// A plain value and the text it should show. Frequencies change form at 1000: 999 gives whole
// hertz, and 1000 gives kilohertz with one decimal.
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

class ParameterTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ParameterTexts, ShowTheValueWithItsUnit)
{
    TharnMachineAudioProcessor processor;
    const auto& c = GetParam();
    auto& p = parameter (processor, c.id);
    // getText takes a normalised value, so the plain one is converted first. The full text is
    // expected although the length argument is 1, so these text functions must not cut to that
    // length.
    EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 1), juce::String (c.text));
}

INSTANTIATE_TEST_SUITE_P (
    EveryTextFunction, ParameterTexts,
    ::testing::Values (TextCase{"input_gain", 0.0f, "0.0 dB"}, TextCase{"output_gain", -24.0f, "-24.0 dB"},
                       TextCase{"confession", 42.0f, "42.0 %"}, TextCase{"mix", 100.0f, "100.0 %"},
                       TextCase{"memory", 550.0f, "550 ms"}, TextCase{"memory", 4000.0f, "4000 ms"},
                       TextCase{"shame", 999.0f, "999 Hz"}, TextCase{"shame", 1000.0f, "1.0 kHz"},
                       TextCase{"shame", 5200.0f, "5.2 kHz"}, TextCase{"shame", 12000.0f, "12.0 kHz"},
                       TextCase{"shame", 800.0f, "800 Hz"}, TextCase{"decay", 6.2f, "6.2 s"},
                       TextCase{"decay", 0.2f, "0.2 s"}, TextCase{"ui_size", 100.0f, "100 %"},
                       TextCase{"mode", 2.0f, "Aftermath"}, TextCase{"mode", 4.0f, "The Weight"},
                       TextCase{"oversample", 1.0f, "2x"}, TextCase{"theme", 1.0f, "Light"}));

TEST (Parameters, UiSizeTakesOnlyTheFourSizes)
{
    TharnMachineAudioProcessor processor;
    // Collects the distinct stored values. With a start of 75 and steps of 25, a write of 87 snaps
    // to 75 and one of 88 to 100, while 70 and 155 lie outside the range and are held at its ends.
    std::set<float> seen;
    for (float v = 70.0f; v <= 155.0f; v += 0.5f)
    {
        tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::uiSize, v);
        seen.insert (tharn::getParameterPlainValue (processor.parameters, tharn::ParamID::uiSize));
    }
    EXPECT_EQ (seen, (std::set<float>{75.0f, 100.0f, 125.0f, 150.0f}));
}

TEST (Parameters, SnapshotReadsPlainValuesAndRoundsChoices)
{
    TharnMachineAudioProcessor processor;
    auto& params = processor.parameters;
    // The values differ from the defaults where the layout tests give one, 550 ms for memory and
    // 6.2 s for decay, so a snapshot of defaults would not pass.
    tharn::setParameterPlainValue (params, tharn::ParamID::memory, 1234.0f);
    tharn::setParameterPlainValue (params, tharn::ParamID::mode, 4.0f);
    tharn::setParameterPlainValue (params, tharn::ParamID::oversample, 0.0f);
    tharn::setParameterPlainValue (params, tharn::ParamID::bypass, 1.0f);
    tharn::setParameterPlainValue (params, tharn::ParamID::theme, 1.0f);
    tharn::setParameterPlainValue (params, tharn::ParamID::decay, 20.0f);

    const auto s = tharn::snapshotFromValueTreeState (params);
    // Memory is stored through a skewed 0..1 range, so it comes back with a small rounding error
    // and gets a wider tolerance.
    EXPECT_NEAR (s.memory, 1234.0f, 1e-2f);
    EXPECT_EQ (s.mode, tharn::TharnMode::TheWeight);
    EXPECT_EQ (s.oversample, tharn::OversampleMode::Off);
    EXPECT_TRUE (s.bypass);
    // Sync was not written above, so it shows that the neighbouring bypass switch did not leak
    // into it.
    EXPECT_FALSE (s.sync);
    EXPECT_EQ (s.theme, 1);
    EXPECT_FLOAT_EQ (s.decay, 20.0f);
}

TEST (Parameters, MissingIdsReadAsZero)
{
    SparseProcessor sparse;
    const auto s = tharn::snapshotFromValueTreeState (sparse.state);
    // An id the tree does hold still gives its default, so the zeros that follow come from missing
    // ids and not from a snapshot that was never filled.
    EXPECT_FLOAT_EQ (s.tharn, 72.0f);
    EXPECT_EQ (s.memory, 0.0f);
    EXPECT_EQ (s.shame, 0.0f);
    // Zero as a choice is the first entry, so a missing mode reads as Confession. A missing UI
    // size reads as 0, which lies outside that parameter's own range of 75 to 150.
    EXPECT_EQ (s.mode, tharn::TharnMode::Confession);
    EXPECT_FALSE (s.bypass);
    EXPECT_EQ (s.uiSize, 0.0f);
    EXPECT_EQ (tharn::getParameterPlainValue (sparse.state, "no_such_id"), 0.0f);
}

TEST (Parameters, PlainWritesClampAndAreOneGestureEach)
{
    TharnMachineAudioProcessor processor;
    HostListener host;
    processor.addListener (&host);

    // Far above the 4000 ms maximum. The write is clamped, and the host still hears of exactly one
    // change, at index 2, inside one gesture.
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::memory, 10000.0f);
    EXPECT_FLOAT_EQ (tharn::getParameterPlainValue (processor.parameters, tharn::ParamID::memory), 4000.0f);
    EXPECT_EQ (host.changes, juce::Array<int>{2});
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);

    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::inputGain, -1000.0f);
    EXPECT_FLOAT_EQ (tharn::getParameterPlainValue (processor.parameters, tharn::ParamID::inputGain), -24.0f);

    // An unknown id must do nothing at all: both counts stay at the two from the earlier writes,
    // with no gesture opened for it.
    tharn::setParameterPlainValue (processor.parameters, "no_such_id", 1.0f);
    EXPECT_EQ (host.changes.size(), 2);
    EXPECT_EQ (host.gestureBegins, 2);
    // The listener was declared after the processor and is destroyed first, so it has to be taken
    // off before the scope ends.
    processor.removeListener (&host);
}

namespace
{
// The fields in which two snapshots differ, bit for bit, so that a value one rounding step off shows.
std::vector<std::string> differingFields (const tharn::ParameterSnapshot& a,
                                          const tharn::ParameterSnapshot& b)
{
    using S = tharn::ParameterSnapshot;
    // Pairs each float field with its parameter id by way of a member pointer, so a failed
    // comparison names the field. A float field added to the snapshot needs a row here, or a
    // difference in it goes unnoticed.
    const std::pair<const char*, float S::*> floats[]{{"input_gain", &S::inputGain},
                                                      {"output_gain", &S::outputGain},
                                                      {"memory", &S::memory},
                                                      {"confession", &S::confession},
                                                      {"burden", &S::burden},
                                                      {"tharn", &S::tharn},
                                                      {"shame", &S::shame},
                                                      {"spiral", &S::spiral},
                                                      {"erase", &S::erase},
                                                      {"punishment", &S::punishment},
                                                      {"decay", &S::decay},
                                                      {"collapse", &S::collapse},
                                                      {"mix", &S::mix},
                                                      {"ui_size", &S::uiSize}};
    std::vector<std::string> fields;
    // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal, and it also lets a
    // NaN match an identical NaN.
    for (const auto& [id, member] : floats)
        if (std::memcmp (&(a.*member), &(b.*member), sizeof (float)) != 0)
            fields.emplace_back (id);
    // The choices and switches are not floats, so they are compared by value and kept in a table
    // of their own.
    const std::pair<const char*, bool> others[]{{"mode", a.mode != b.mode},
                                                {"oversample", a.oversample != b.oversample},
                                                {"sync", a.sync != b.sync},
                                                {"bypass", a.bypass != b.bypass},
                                                {"theme", a.theme != b.theme}};
    for (const auto& [id, differs] : others)
        if (differs)
            fields.emplace_back (id);
    return fields;
}
} // namespace

// The audio thread keeps one reader, which converts a parameter again only when its stored value moved. Every
// way a host, the editor, automation, a preset or a saved state changes a parameter must reach the next
// snapshot, exactly as a reader made afresh sees it, and the reader must say that the snapshot moved.
TEST (Parameters, AKeptReaderSeesEveryChangeAsAFreshReaderDoes)
{
    TharnMachineAudioProcessor processor;
    auto& params = processor.parameters;
    // Made before any write and used to the end of the test, so a value it failed to refresh would
    // show in a later comparison.
    tharn::ParameterReader kept (params);

    juce::MemoryBlock savedState;
    {
        // A second processor supplies the state to restore, so the bytes differ from whatever the
        // first one holds by then. It is gone after this block; only the saved bytes are kept.
        TharnMachineAudioProcessor other;
        other.presetManager.loadFactoryPreset (5);
        // Changed after the preset is loaded, so the saved state is not simply equal to a factory
        // preset.
        tharn::setParameterPlainValue (other.parameters, tharn::ParamID::decay, 13.37f);
        other.getStateInformation (savedState);
    }

    // Held by value, since it has to keep the old contents while the reader moves on.
    tharn::ParameterSnapshot previous = kept.snapshot();
    EXPECT_TRUE (kept.lastSnapshotChanged()) << "the first snapshot";
    // Counts the checks in which the snapshot really moved. Without a lower limit on it at the
    // end, the test would also pass if no write had any effect. The loop over the parameters makes
    // seven writes for each, 19 × 7 = 133, and at least 57 moves are asked for.
    int changes = 0;
    // Run after every write. It compares the kept reader with a fresh one, then checks the changed
    // flag in both directions: set when the values moved, and clear on a second read with no write
    // in between.
    const auto check = [&] (const std::string& after)
    {
        const auto fresh = tharn::snapshotFromValueTreeState (params);
        const auto& s = kept.snapshot();
        EXPECT_EQ (differingFields (s, fresh), std::vector<std::string>{}) << "after " << after;
        // Some writes leave the value as it was, for instance a switch set twice to the same side.
        // The flag is required only where the fresh snapshot differs from the previous one.
        if (!differingFields (fresh, previous).empty())
        {
            ++changes;
            EXPECT_TRUE (kept.lastSnapshotChanged()) << "after " << after;
        }
        previous = s;
        // This read has nothing new to find. A flag that stayed set would make its user treat
        // every block as a change.
        kept.snapshot();
        EXPECT_FALSE (kept.lastSnapshotChanged()) << "a second read after " << after;
    };

    // What a plug-in wrapper does with a host's automation (the stored value only, nobody told), and what
    // the editor and the host's own controls do (the host told as well); each normalised value moves every
    // parameter, the last by one rounding step of a float.
    for (auto* p : processor.getParameters())
    {
        // Only ranged parameters can be converted between normalised and plain values; anything
        // else in the list stops the test here.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID().toStdString();
        // Both ends come first, then values between them. The last two are neighbouring floats, so
        // a reader that ignored small differences would be caught wherever the step survives the
        // conversion to a plain value.
        for (const float normalised : {1.0f, 0.0f, 0.318f, 0.5f, 0.77f, std::nextafter (0.77f, 1.0f)})
        {
            ranged->setValue (normalised);
            check (id + " set to " + std::to_string (normalised));
        }
        // A seventh write, to a value not used in the loop above, this time through the call that
        // also informs the host.
        ranged->setValueNotifyingHost (0.25f);
        check (id + " set by the host");
    }

    // The typed parameters' own setters.
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params.getParameter (tharn::ParamID::mode));
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (params.getParameter (tharn::ParamID::bypass));
    auto* memory = dynamic_cast<juce::AudioParameterFloat*> (params.getParameter (tharn::ParamID::memory));
    // Stops before the pointers are used. The assignments that follow go through the parameters'
    // own operators and take plain values: choice index 3, true, and 1999 ms.
    ASSERT_TRUE (mode != nullptr && bypass != nullptr && memory != nullptr);
    *mode = 3;
    check ("the mode chosen");
    *bypass = true;
    check ("bypass switched");
    *memory = 1999.0f;
    check ("the memory typed");

    for (int index = 0; index < static_cast<int> (tharn::getFactoryPresets().size()); ++index)
    {
        // A program change can move many parameters at once, and the next single snapshot has to
        // contain them all.
        processor.setCurrentProgram (index);
        check ("factory preset " + std::to_string (index));
    }
    // Just 1 Hz above the bottom of the range, which is one step of this parameter.
    tharn::setParameterPlainValue (params, tharn::ParamID::shame, 801.0f);
    check ("a plain write");
    // The state comes from the other processor, with its preset and the changed decay, and
    // replaces what the writes above left behind.
    processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
    check ("a restored state");

    // Each parameter moved the snapshot three times at least.
    EXPECT_GE (changes, 19 * 3);
}
