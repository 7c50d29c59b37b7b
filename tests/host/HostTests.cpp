// The built VST3 and LV2 bundles, loaded through JUCE's hosting classes as a DAW loads them.
#include "HostedPlugin.h"
#include "PluginContract.h"

#include <gtest/gtest.h>

// The VST3 SDK's interface headers do not meet the project's warning flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

#include <cmath>

using namespace tharn::hosttest;

namespace juce
{
// Shows string lists readably in failure messages.
void PrintTo (const StringArray& strings, std::ostream* stream)
{
    *stream << "{ " << strings.joinIntoString (", ") << " }";
}
} // namespace juce

namespace
{
// The safety limiter's ceiling, -0.5 dBFS.
constexpr float outputCeiling = 0.94406086f;

// GoogleTest appends the returned text to each test's name, so it has to be unique within the
// suite and made of letters, digits and underscores only.
std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

// Looks at the peak over all channels and compares it exactly with zero, so a single non-zero
// sample in either channel already counts as sound. A buffer without samples counts as silent.
bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
}

// The bound itself is allowed. The assertions end only this helper at the first bad sample, not
// the test that called it, so a caller in a loop goes on with its next block.
void expectFiniteAndWithin (const juce::AudioBuffer<float>& buffer, float bound)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            const float v = buffer.getSample (ch, n);
            // Checked before the bound so that a NaN or an infinity is reported as such and not as
            // a sample that is merely too loud.
            ASSERT_TRUE (std::isfinite (v)) << "channel " << ch << " sample " << n;
            ASSERT_LE (std::abs (v), bound) << "channel " << ch << " sample " << n;
        }
}

/** The index of the program with this name, or the number of programs when there is none. */
int programNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    int program = 0;
    // The count is tested first, so no name is asked for past the last program. When two programs
    // share a name, the lower index wins. Callers compare the result with getNumPrograms() before
    // they select the program.
    while (program < instance.getNumPrograms() && instance.getProgramName (program) != name)
        ++program;
    return program;
}

// GoogleTest builds a new fixture, and with it a new host, for each test and format. The tests
// keep their instances in local variables, which are destroyed before the fixture's host.
class HostedBundle : public ::testing::TestWithParam<Format>
{
protected:
    BundleHost host{GetParam()};
};
} // namespace

TEST_P (HostedBundle, ScanFindsOneStereoEffectByTheMaker)
{
    const auto found = host.scan();
    // Fatal, because the description is dereferenced on the next line and an empty scan has no
    // first entry.
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found.getFirst();
    EXPECT_EQ (description.name, productName);
    EXPECT_EQ (description.manufacturerName, manufacturerName);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

// The absence of latency matters to the bypass test below as well: it compares output and input at
// the same sample index, without any offset.
TEST_P (HostedBundle, InstanceHasNoLatencyAndNoMidi)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), productName);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (HostedBundle, HasOneStereoInputAndOneStereoOutputBus)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    // Both counts are fatal checks because the lines below dereference bus 0 in each direction.
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
}

// The equal count and the presence of every expected id together rule out duplicates and extras:
// with as many ids as contracts, one id listed twice would leave another one missing.
TEST_P (HostedBundle, ExposesTheNineteenParametersOnce)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    juce::StringArray ids;
    for (auto* parameter : host.pluginParameters (*instance))
        ids.add (host.pluginParameterId (*parameter));
    ASSERT_EQ (ids.size(), static_cast<int> (parameterContracts().size()));
    for (const auto& contract : parameterContracts())
        EXPECT_TRUE (ids.contains (contract.id)) << contract.id;
}

// Compares the names as a sorted list, so a missing, additional, repeated or renamed program fails
// while a different order does not.
TEST_P (HostedBundle, ListsTheNineFactoryPresetsAsPrograms)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    juce::StringArray listed;
    for (int index = 0; index < instance->getNumPrograms(); ++index)
        listed.add (instance->getProgramName (index));
    auto expected = programNames();
    // The order is the host's business in LV2, where presets are unordered; the VST3 order is checked below.
    listed.sort (false);
    // Both lists need the same case-sensitive sort, or equal sets of names could still compare as
    // different. The sort works on a local copy of the expected names.
    expected.sort (false);
    EXPECT_EQ (listed, expected);
}

TEST_P (HostedBundle, ProgramChangeAppliesTheFactoryPreset)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    const int program = programNamed (*instance, "The Weight of One Note");
    ASSERT_LT (program, instance->getNumPrograms());

    // The program is selected first, then the changes are delivered, and only then is the state
    // saved, so the values below come from the plug-in's own saved state and not from what the
    // host displays.
    instance->setCurrentProgram (program);
    deliverParameterChanges (*instance);

    // "The Weight of One Note": mode "The Weight" (index 4), mix 34 %, shame 3400 Hz.
    const auto state = host.savedPluginState (*instance);
    ASSERT_NE (state, nullptr);
    // The stored values are plain ones: a choice is stored as its index and the others in their
    // own units, not as a normalised 0 to 1.
    EXPECT_EQ (storedParameterValue (*state, "mode"), 4.0);
    EXPECT_EQ (storedParameterValue (*state, "mix"), 34.0);
    EXPECT_EQ (storedParameterValue (*state, "shame"), 3400.0);
}

// Takes the scenario's sound from one instance to another through the saved state alone and
// renders both. The second instance never gets the parameters set directly, so a value lost in
// saving or restoring shows up as a differing sample.
TEST_P (HostedBundle, OutputIsBitIdenticalToTheLinkedProcessorAfterAStateRestore)
{
    const auto first = host.load();
    ASSERT_NE (first, nullptr);
    host.applyScenarioParameters (*first);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    const auto second = host.load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    deliverParameterChanges (*second);

    // The reference has to be prepared again in the same way as the format's host does it, since
    // the two ways give different output. With 512-sample blocks the 96000 samples make 187 full
    // blocks and a last one of 256.
    const auto reference = renderReference (BlockSchedule::fixed512, repreparationOf (GetParam()));
    EXPECT_EQ (firstDifference (renderScenarioInput (*second, BlockSchedule::fixed512), reference), -1);
    // The first instance is rendered too, which shows that saving its state did not alter its
    // sound. A result of -1 means that no sample differs.
    EXPECT_EQ (firstDifference (renderScenarioInput (*first, BlockSchedule::fixed512), reference), -1);
}

// Checks the restore at two levels: the texts the host shows for each parameter, and the plug-in's
// whole saved document, which also holds what no parameter exposes, such as the two slots.
TEST_P (HostedBundle, RestoredStateHasTheSameParametersAndSlots)
{
    const auto first = host.load();
    ASSERT_NE (first, nullptr);
    host.applyScenarioParameters (*first);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto savedDocument = host.pluginStateFrom (saved);
    ASSERT_NE (savedDocument, nullptr);

    const auto second = host.load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    deliverParameterChanges (*second);

    for (const auto& contract : parameterContracts())
    {
        auto* before = host.findParameter (*first, contract.id);
        auto* after = host.findParameter (*second, contract.id);
        ASSERT_TRUE (before != nullptr && after != nullptr) << contract.id;
        // Each side is asked for the text of its own current value, so the comparison is between
        // what a user would read in the two instances.
        EXPECT_EQ (after->getText (after->getValue(), 100), before->getText (before->getValue(), 100))
            << contract.id;
    }

    // Slot A holds the scenario's sound (A is active while it is saved), slot B the first factory preset.
    const auto restoredDocument = host.savedPluginState (*second);
    ASSERT_NE (restoredDocument, nullptr);
    const auto* slotA = restoredDocument->getChildByName ("ABSlotA");
    const auto* slotB = restoredDocument->getChildByName ("ABSlotB");
    ASSERT_TRUE (slotA != nullptr && slotB != nullptr);
    // The two slots have to differ for the comparison below to mean anything for them: with equal
    // contents, a restore that swapped them or filled both from one would go unnoticed.
    EXPECT_FALSE (slotA->isEquivalentTo (slotB, false));
    // Passing false makes the order of attributes count as well, so the restored document has to
    // match the saved one in structure, values and order. Both are printed on failure to make the
    // difference easy to find.
    EXPECT_TRUE (restoredDocument->isEquivalentTo (savedDocument.get(), false))
        << "saved:    " << savedDocument->toString (juce::XmlElement::TextFormat().singleLine())
        << "\nrestored: " << restoredDocument->toString (juce::XmlElement::TextFormat().singleLine());
}

// Gives every parameter a new random value before each block, with block lengths from 1 to 512.
// The generator has a fixed seed, so a failure comes back with the same values in the same blocks.
TEST_P (HostedBundle, AutomatingEveryParameterEachBlockKeepsTheOutputFiniteAndBounded)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    const auto parameters = host.pluginParameters (*instance);
    auto audio = makeScenarioInput();
    juce::MidiBuffer midi;
    juce::Random random (3);

    int start = 0;
    for (const int size : blockSizesFor (BlockSchedule::varying))
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());
        // This buffer refers to the samples of audio from start onwards and copies nothing, so the
        // plug-in overwrites the scenario input in place. After the loop, audio holds the complete
        // output.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), scenarioChannels, start, size);
        instance->processBlock (block, midi);
        start += size;
    }
    // The random values also switch the bypass on for some blocks. The bound still applies there,
    // because the scenario input peaks at 0.9 and the ceiling lies at about 0.944.
    expectFiniteAndWithin (audio, outputCeiling);
    EXPECT_FALSE (isSilent (audio));
}

// The host's own bypass switch is the plug-in's "bypass" parameter: the output crossfades to the untouched
// input over 25 ms and then stays bit-identical to it, and switching back restores the effect.
TEST_P (HostedBundle, HostBypassSwitchesTheBypassParameterWithItsCrossfade)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    // Delivers what is pending from loading before the switch is touched, so that the bypass
    // reaches a running instance as a change and has an effect sound to fade from.
    deliverParameterChanges (*instance);

    hostBypass->setValueNotifyingHost (1.0f);
    auto input = makeScenarioInput();
    // A real copy: audio is processed in place while input stays untouched as the signal that the
    // bypassed output has to equal.
    auto audio = input;
    juce::MidiBuffer midi;
    int start = 0;
    for (const int size : blockSizesFor (BlockSchedule::fixed512))
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), scenarioChannels, start, size);
        instance->processBlock (block, midi);
        start += size;
    }

    const auto bypassedState = host.savedPluginState (*instance);
    ASSERT_NE (bypassedState, nullptr);
    EXPECT_EQ (storedParameterValue (*bypassedState, "bypass"), 1.0);

    // The crossfade: the first samples still carry the effect, and from 25 ms on the output is the input.
    const int crossfadeLength = static_cast<int> (0.025 * scenarioSampleRate);
    // The crossfade lasts 0.025 * 48000 = 1200 samples. The first difference has to lie between 0
    // and 1199: a result of -1 would mean that the output was the input from the start, with no
    // effect to fade out.
    const int firstChange = firstDifference (audio, input);
    EXPECT_TRUE (firstChange >= 0 && firstChange < crossfadeLength) << "first change at " << firstChange;
    // Returns a view that skips the first 1200 samples and covers the remaining 94800, without
    // copying. It takes a non-const buffer because the view is built from write pointers.
    const auto fromCrossfadeEnd = [&] (juce::AudioBuffer<float>& buffer)
    {
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), scenarioChannels, crossfadeLength,
                                         scenarioLength - crossfadeLength);
    };
    // An exact comparison and not one within a tolerance: once the fade is over, even a dry signal
    // scaled by a gain of almost one would fail here.
    EXPECT_EQ (firstDifference (fromCrossfadeEnd (audio), fromCrossfadeEnd (input)), -1);

    hostBypass->setValueNotifyingHost (0.0f);
    deliverParameterChanges (*instance);
    const auto activeState = host.savedPluginState (*instance);
    ASSERT_NE (activeState, nullptr);
    EXPECT_EQ (storedParameterValue (*activeState, "bypass"), 0.0);
}

// The host shows the values the plug-in really has, not the declared defaults: after loading, the first
// factory preset's, and after a program change, the program's. An LV2 plug-in has to send them, since LV2
// hosts learn a parameter's value only from what they set or what the plug-in reports.
TEST_P (HostedBundle, HostReadsTheRealValuesAfterLoadingAndAfterAProgramChange)
{
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    // The state is saved once per call, after delivery, and the host's values are then compared
    // with that snapshot. The assertion inside leaves only this lambda, not the whole test.
    const auto expectHostShowsStoredValues = [&] (const char* when)
    {
        deliverParameterChanges (*instance);
        const auto state = host.savedPluginState (*instance);
        ASSERT_NE (state, nullptr);
        // Reads the host's values afresh on each call, so it can serve both as the condition to
        // wait for and as the final check.
        const auto mismatches = [&]
        {
            juce::StringArray found;
            for (const auto& contract : parameterContracts())
            {
                const auto* parameter = host.findParameter (*instance, contract.id);
                const auto stored = storedParameterValue (*state, contract.id);
                // One hundredth of the parameter's range, in plain units: for a range of 0 to 100
                // the host may be off by 1. That absorbs rounding on the way while a value left at
                // a distant default still fails.
                const auto tolerance = 0.01 * (contract.range.end - contract.range.start);
                // The two checks for a missing parameter and a missing stored value come first,
                // because the last condition dereferences both. A missing stored value is reported
                // as -1.
                if (parameter == nullptr || !stored.has_value() ||
                    std::abs (host.plainValue (*parameter) - *stored) > tolerance)
                    found.add (
                        contract.id + " shows " +
                        (parameter != nullptr ? juce::String (host.plainValue (*parameter)) : "nothing") +
                        ", stored " + juce::String (stored.value_or (-1.0)));
            }
            return found;
        };
        // A VST3 plug-in reports its changes through the host's message thread.
        dispatchMessagesUntil ([&] { return mismatches().isEmpty(); });
        // Evaluated once more after the wait, so that a failure lists each parameter that still
        // disagrees, with the shown and the stored value.
        EXPECT_EQ (mismatches(), juce::StringArray()) << when;
    };

    expectHostShowsStoredValues ("after loading");
    // The first factory preset's "memory" differs from the declared default, so a host that showed
    // defaults would fail above; check that the preset is what the host saw.
    auto* memory = host.findParameter (*instance, "memory");
    ASSERT_NE (memory, nullptr);
    // Compares in plain units, as the contract declares its default. If the first preset ever took
    // over the default memory value, this line would fail and another parameter would have to
    // serve as the witness.
    EXPECT_NE (host.plainValue (*memory), findContract ("memory")->defaultValue);

    const int program = programNamed (*instance, "The Weight of One Note");
    ASSERT_LT (program, instance->getNumPrograms());
    instance->setCurrentProgram (program);
    // JUCE's VST3 host keeps its cached values through a program change whatever the plug-in reports, so
    // only the LV2 read-back is checked here; ProgramChangeAppliesTheFactoryPreset covers the VST3 itself.
    if (GetParam() == Format::vst3)
        return;
    expectHostShowsStoredValues ("after the program change");
    auto* mode = host.findParameter (*instance, "mode");
    ASSERT_NE (mode, nullptr);
    // The index of the choice as a plain value. It is compared exactly, which is stricter than the
    // one per cent of the range allowed in the lambda.
    EXPECT_EQ (host.plainValue (*mode), 4.0f) << "The Weight";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedBundle, ::testing::Values (Format::vst3, Format::lv2), formatLabel);

// ---------------------------------------------------------------------------------------------------------

namespace
{
// One combination of bundle format and block schedule, so that a difference that appears only with
// certain block lengths is reported under its own test name.
struct ProcessingCase
{
    Format format;
    BlockSchedule schedule;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it, failure messages would show the raw bytes of the case.
void PrintTo (const ProcessingCase& processingCase, std::ostream* stream)
{
    *stream << formatName (processingCase.format) << " " << scheduleName (processingCase.schedule);
}

// Holds no members: the test builds its own host from the format in its parameter, because the
// parameter here is a pair and not a bare format as in HostedBundle.
class HostedProcessing : public ::testing::TestWithParam<ProcessingCase>
{
};

std::string processingLabel (const ::testing::TestParamInfo<ProcessingCase>& info)
{
    return std::string (formatName (info.param.format)) + "_" + scheduleName (info.param.schedule);
}
} // namespace

// Plays the scenario through the bundle and through the processor linked into the reference
// renderer with the same block lengths, then looks for the first sample that is not exactly equal.
TEST_P (HostedProcessing, OutputIsBitIdenticalToTheLinkedProcessor)
{
    BundleHost host (GetParam().format);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);

    const auto hosted = host.playScenario (*instance, GetParam().schedule);
    const auto reference = renderReference (GetParam().schedule, repreparationOf (GetParam().format));
    ASSERT_EQ (reference.getNumSamples(), scenarioLength);
    // Guards the comparison: if neither side produced sound, two silent buffers would match and
    // the test would pass without having shown anything.
    ASSERT_FALSE (isSilent (hosted));

    const int difference = firstDifference (hosted, reference);
    // The values printed on failure come from channel 0 at the differing index. The lower limit of
    // 0 keeps the result for no difference, -1, from being used as an index.
    EXPECT_EQ (difference, -1) << "first difference at sample " << difference << ": hosted "
                               << hosted.getSample (0, std::max (0, difference)) << ", linked "
                               << reference.getSample (0, std::max (0, difference));
}

// All six pairs of the two formats and three schedules. A new schedule needs an entry for each
// format here, besides its cases in blockSizesFor and scheduleName.
INSTANTIATE_TEST_SUITE_P (FormatsAndBlockSizes, HostedProcessing,
                          ::testing::Values (ProcessingCase{Format::vst3, BlockSchedule::fixed32},
                                             ProcessingCase{Format::vst3, BlockSchedule::fixed512},
                                             ProcessingCase{Format::vst3, BlockSchedule::varying},
                                             ProcessingCase{Format::lv2, BlockSchedule::fixed32},
                                             ProcessingCase{Format::lv2, BlockSchedule::fixed512},
                                             ProcessingCase{Format::lv2, BlockSchedule::varying}),
                          processingLabel);

// ---------------------------------------------------------------------------------------------------------

namespace
{
// A layout to propose, and the answer expected from the plug-in. Refused layouts are listed too,
// so accepting too much fails just as accepting too little does.
struct LayoutCase
{
    Format format;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool supported;
};

void PrintTo (const LayoutCase& layoutCase, std::ostream* stream)
{
    *stream << formatName (layoutCase.format) << " " << layoutCase.input.getDescription() << " to "
            << layoutCase.output.getDescription();
}

class HostedLayout : public ::testing::TestWithParam<LayoutCase>
{
};

std::string layoutLabel (const ::testing::TestParamInfo<LayoutCase>& info)
{
    // Tells one channel from any other number, which is enough for the mono and stereo cases
    // below. A wider set would also be labelled Stereo and could collide with an existing test
    // name.
    const auto name = [] (const juce::AudioChannelSet& set) { return set.size() == 1 ? "Mono" : "Stereo"; };
    return std::string (formatName (info.param.format)) + "_" + name (info.param.input) + "To" +
           name (info.param.output);
}
} // namespace

TEST_P (HostedLayout, AcceptsExactlyTheSupportedLayoutsAndProcessesThem)
{
    BundleHost host (GetParam().format);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    // Hosts negotiate layouts only while the plug-in is inactive.
    instance->releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);
    // The answer has to match in both directions. For a refused layout this is the whole test,
    // since such a layout is never applied or played.
    ASSERT_EQ (instance->checkBusesLayoutSupported (layout), GetParam().supported);
    if (!GetParam().supported)
        return;

    ASSERT_TRUE (instance->setBusesLayout (layout));
    // The order is release, set the layout, prepare: the instance was released above for the
    // negotiation and has to be prepared again, now with the new channel counts, before it may
    // process.
    instance->prepareToPlay (scenarioSampleRate, scenarioMaxBlockSize);
    // processBlock reads its input from and writes its output to the same buffer, which therefore
    // needs room for the larger channel count. The output count suffices because no accepted case
    // has more inputs than outputs.
    juce::AudioBuffer<float> buffer (GetParam().output.size(), scenarioMaxBlockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        // Refilled for each block because the previous call left its output in the buffer.
        // Channels beyond the input start at zero, so in the mono to stereo case anything heard on
        // channel 1 was put there by the plug-in.
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (
                    ch, n,
                    ch < GetParam().input.size() ? 0.5f * std::sin (0.05f * static_cast<float> (n)) : 0.0f);
        instance->processBlock (buffer, midi);
        expectFiniteAndWithin (buffer, outputCeiling);
    }
    // A mono input feeds every output channel.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_GT (buffer.getMagnitude (ch, 0, buffer.getNumSamples()), 0.0f) << "channel " << ch;
}

// An LV2 plug-in's ports are fixed in its bundle, and JUCE's LV2 wrapper declares the default stereo pair
// only; a VST3 host negotiates the layout with the plug-in.
INSTANTIATE_TEST_SUITE_P (
    FormatsAndLayouts, HostedLayout,
    ::testing::Values (
        LayoutCase{Format::vst3, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true},
        LayoutCase{Format::vst3, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true},
        LayoutCase{Format::vst3, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true},
        LayoutCase{Format::vst3, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false},
        LayoutCase{Format::lv2, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true},
        LayoutCase{Format::lv2, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false}),
    layoutLabel);

// ---------------------------------------------------------------------------------------------------------

namespace
{
// Pairs a format with a pointer to one parameter's contract, so that each parameter becomes a test
// of its own and one failing parameter does not hide the others.
struct ParameterCase
{
    Format format;
    const ParameterContract* contract;
};

void PrintTo (const ParameterCase& parameterCase, std::ostream* stream)
{
    *stream << formatName (parameterCase.format) << " " << parameterCase.contract->id;
}

class HostedParameter : public ::testing::TestWithParam<ParameterCase>
{
protected:
    // The assertions are fatal and GoogleTest skips the test body when SetUp fails, so the tests
    // below may use instance and parameter without checking them again.
    void SetUp() override
    {
        instance = host.load();
        ASSERT_NE (instance, nullptr);
        parameter = host.findParameter (*instance, contract.id);
        ASSERT_NE (parameter, nullptr) << contract.id;
    }

    const ParameterContract& contract = *GetParam().contract;
    // Declared before instance, and members are destroyed in reverse order, so the instance is
    // gone before the host that loaded it. The parameter pointer belongs to the instance and is
    // valid only while that lives.
    BundleHost host{GetParam().format};
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorParameter* parameter = nullptr;
};

std::vector<ParameterCase> parameterCases (Format format)
{
    std::vector<ParameterCase> cases;
    // Stores the addresses of the contracts themselves, which are used long after this function
    // has returned. The loop variable has to remain a reference, since a copy would leave dangling
    // pointers.
    for (const auto& contract : parameterContracts())
        cases.push_back ({format, &contract});
    return cases;
}

std::string parameterLabel (const ::testing::TestParamInfo<ParameterCase>& info)
{
    return std::string (formatName (info.param.format)) + "_" + info.param.contract->id.toStdString();
}

/** The text of every value a choice or switch can take, in order. */
juce::StringArray stepTexts (const juce::AudioProcessorParameter& parameter, int numSteps)
{
    juce::StringArray texts;
    // Spreads the steps evenly over 0 to 1: five steps are asked for at 0, 0.25, 0.5, 0.75 and 1.
    // There have to be at least two, because the divisor is one less than their number.
    for (int step = 0; step < numSteps; ++step)
        texts.add (parameter.getText (static_cast<float> (step) / static_cast<float> (numSteps - 1), 100));
    return texts;
}
} // namespace

TEST_P (HostedParameter, HasItsName)
{
    EXPECT_EQ (parameter->getName (100), contract.name);
}

// Follows a value the whole way: typed as text in the host, delivered to the plug-in, and read
// back from the plug-in's saved state as a plain value.
TEST_P (HostedParameter, AValueSetInTheHostArrivesInThePlugin)
{
    // Each entry pairs the text to set with the plain value expected in the state. For a choice
    // that is its name and its index.
    std::vector<std::pair<juce::String, double>> textsAndValues;
    for (int index = 0; index < contract.choices.size(); ++index)
        textsAndValues.emplace_back (contract.choices[index], index);
    // Uses the bare number as text, not the example's formatted text, so this checks the transport
    // of the value and not the plug-in's formatting.
    for (const auto& example : contract.textsAtPlainValues)
        textsAndValues.emplace_back (juce::String (example.value), example.value);

    for (const auto& [text, expected] : textsAndValues)
    {
        // The same instance takes all values in turn, and each one has to replace the one before
        // it. Delivery has to come between setting and saving, or the state could still hold the
        // previous value.
        host.setParameterFromText (*parameter, text);
        deliverParameterChanges (*instance);
        const auto state = host.savedPluginState (*instance);
        ASSERT_NE (state, nullptr);
        const auto stored = storedParameterValue (*state, contract.id);
        ASSERT_TRUE (stored.has_value());
        // The tolerance is in plain units and leaves room for the rounding of a value that travels
        // as a normalised float.
        EXPECT_NEAR (*stored, expected, 1.0e-4) << "set to \"" << text << "\"";
    }
}

// VST3 hosts ask the plug-in for every value text and show its units.
class Vst3Parameter : public HostedParameter
{
};

TEST_P (Vst3Parameter, ShowsTheValueTextsAndUnitOfItsRange)
{
    EXPECT_EQ (parameter->getLabel(), contract.label);
    // The expected default goes through the contract's own range conversion, including any skew
    // that the range has. The LV2 test below expects a purely linear position instead.
    EXPECT_NEAR (parameter->getDefaultValue(), contract.range.convertTo0to1 (contract.defaultValue), 1.0e-6);
    for (const auto& example : contract.textsAtPlainValues)
        EXPECT_EQ (parameter->getText (contract.range.convertTo0to1 (example.value), 100), example.text)
            << "at " << example.value;
    // These examples are given directly as positions from 0 to 1, so the expected text does not
    // depend on the contract's range conversion as it does in the loop above.
    for (const auto& example : contract.textsAtNormalisedValues)
        EXPECT_EQ (parameter->getText (example.value, 100), example.text)
            << "at normalised " << example.value;
    if (!contract.choices.isEmpty())
    {
        EXPECT_EQ (parameter->getNumSteps(), contract.choices.size());
        EXPECT_EQ (stepTexts (*parameter, contract.choices.size()), contract.choices);
        // The way back from text to value: each name has to give its index divided by the last
        // index. With five choices, index 1 gives 0.25 and index 4 gives 1.
        for (int index = 0; index < contract.choices.size(); ++index)
            EXPECT_FLOAT_EQ (parameter->getValueForText (contract.choices[index]),
                             static_cast<float> (index) / static_cast<float> (contract.choices.size() - 1))
                << contract.choices[index];
    }
}

INSTANTIATE_TEST_SUITE_P (Vst3, Vst3Parameter, ::testing::ValuesIn (parameterCases (Format::vst3)),
                          parameterLabel);

// LV2 declares a plain range and a default; JUCE's LV2 host shows numbers for continuous parameters and steps
// for choices and switches. It names the steps only for ports (LV2 keeps enumerations to ports), so the
// names of a parameter's values are checked in the description itself (Lv2DescriptionTests.cpp).
class Lv2Parameter : public HostedParameter
{
};

TEST_P (Lv2Parameter, DeclaresItsRangeDefaultAndChoices)
{
    // The position of the default on a straight line from start to end, without any skew: a
    // default of 30 in a range of 0 to 100 gives 0.3.
    const auto linearDefault =
        (contract.defaultValue - contract.range.start) / (contract.range.end - contract.range.start);
    EXPECT_NEAR (parameter->getDefaultValue(), linearDefault, 1.0e-6);
    if (contract.choices.isEmpty())
    {
        // Checks the declared limits through the texts at both ends. getFloatValue reads the
        // number at the beginning of the text, so a unit after it would not matter.
        EXPECT_FLOAT_EQ (parameter->getText (0.0f, 100).getFloatValue(), contract.range.start);
        EXPECT_FLOAT_EQ (parameter->getText (1.0f, 100).getFloatValue(), contract.range.end);
    }
    else
    {
        EXPECT_TRUE (parameter->isDiscrete());
        EXPECT_EQ (parameter->getNumSteps(), contract.choices.size());
    }
}

INSTANTIATE_TEST_SUITE_P (Lv2, Lv2Parameter, ::testing::ValuesIn (parameterCases (Format::lv2)),
                          parameterLabel);

// Tests belong to the suite they are defined in, and the two derived fixtures do not inherit them.
// This instantiation is therefore what runs the tests common to both formats, HasItsName and
// AValueSetInTheHostArrivesInThePlugin.
INSTANTIATE_TEST_SUITE_P (Formats, HostedParameter,
                          ::testing::ValuesIn (
                              []
                              {
                                  auto cases = parameterCases (Format::vst3);
                                  const auto lv2 = parameterCases (Format::lv2);
                                  // Both formats contribute the same parameter ids. The names stay
                                  // unique because parameterLabel puts the format in front.
                                  cases.insert (cases.end(), lv2.begin(), lv2.end());
                                  return cases;
                              }()),
                          parameterLabel);

// ---------------------------------------------------------------------------------------------------------

TEST (Vst3Bundle, ListsTheParametersInLayoutOrder)
{
    BundleHost host (Format::vst3);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    const auto parameters = instance->getParameters();
    // At least, not exactly, as many: the host's list also holds the program list. Only the
    // leading positions are compared, so the plug-in's own parameters have to come first.
    ASSERT_GE (parameters.size(), static_cast<int> (parameterContracts().size()));
    for (size_t index = 0; index < parameterContracts().size(); ++index)
    {
        const auto& contract = parameterContracts()[index];
        auto* parameter = parameters[static_cast<int> (index)];
        EXPECT_EQ (host.pluginParameterId (*parameter), contract.id) << "position " << index;
        EXPECT_EQ (parameter->getName (100), contract.name) << "position " << index;
    }
}

// One bypass: the host's bypass switch is the plug-in's own "bypass" parameter, and the wrapper adds no
// second one. Besides the nineteen, the host sees only the program list as a parameter.
TEST (Vst3Bundle, OffersItsOwnBypassParameterAsTheHostsBypass)
{
    BundleHost host (Format::vst3);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (host.pluginParameterId (*hostBypass), "bypass");

    const auto parameters = instance->getParameters();
    // The one extra entry is the program list. A second bypass added by the wrapper would raise
    // the count, and the loop below would find it by its name.
    EXPECT_EQ (parameters.size(), static_cast<int> (parameterContracts().size()) + 1);
    int bypassCount = 0;
    for (auto* parameter : parameters)
        if (parameter->getName (100) == "Bypass")
            ++bypassCount;
    EXPECT_EQ (bypassCount, 1);
}

// The module's factory names the maker with a homepage and a mail address, as hosts show them.
TEST (Vst3Bundle, NamesTheMakerWithAHomepageAndAMailAddress)
{
    const auto modules = juce::File (THARN_VST3_BUNDLE)
                             .getChildFile ("Contents")
                             .findChildFiles (juce::File::findFiles, true, "*.so");
    // Exactly one module is expected anywhere below Contents, so it is certain which binary the
    // entry points are taken from.
    ASSERT_EQ (modules.size(), 1);
    juce::DynamicLibrary module;
    ASSERT_TRUE (module.open (modules.getFirst().getFullPathName()));
    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetPluginFactory = Steinberg::IPluginFactory* (*)();
    const auto entry = reinterpret_cast<ModuleEntry> (module.getFunction ("ModuleEntry"));
    const auto exit = reinterpret_cast<ModuleExit> (module.getFunction ("ModuleExit"));
    const auto getFactory = reinterpret_cast<GetPluginFactory> (module.getFunction ("GetPluginFactory"));
    // Looking up a symbol that the module does not export gives a null pointer, so all three are
    // checked before the first one is called.
    ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);
    // On Linux a VST3 module has to be initialised through ModuleEntry, with the handle of the
    // loaded library, before its factory is requested.
    ASSERT_TRUE (entry (module.getNativeHandle()));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo info;
    EXPECT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, manufacturerName.toRawUTF8());
    EXPECT_STREQ (info.url, "https://varnellabs.com");
    EXPECT_STREQ (info.email, "support@varnellabs.com");
    // The caller owns a reference to the factory and gives it back before ModuleExit, which ends
    // the use of the module. The library itself is closed last, when the module variable goes out
    // of scope.
    factory->release();
    exit();
}

TEST (Vst3Bundle, ListsTheProgramsInFactoryOrder)
{
    BundleHost host (Format::vst3);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    // Fatal, so the loop can use one index for both lists. Unlike the sorted comparison in
    // ListsTheNineFactoryPresetsAsPrograms, this one depends on the order.
    ASSERT_EQ (instance->getNumPrograms(), programNames().size());
    for (int index = 0; index < programNames().size(); ++index)
        EXPECT_EQ (instance->getProgramName (index), programNames()[index]) << "program " << index;
}

TEST (Vst3Bundle, ReportsATwentySecondTail)
{
    BundleHost host (Format::vst3);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), tailSeconds);
}

// JUCE's LV2 host sorts the parameters by URI, so the declared order is read from the bundle itself.
TEST (Lv2Bundle, DeclaresTheParametersInLayoutOrder)
{
    const auto description = juce::File (THARN_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    // Takes the text between the first patch:writable and the next semicolon, which is the object
    // list of that Turtle statement. If the property is absent, the result is empty and the
    // comparison below fails.
    const auto writable = description.fromFirstOccurrenceOf ("patch:writable", false, false)
                              .upToFirstOccurrenceOf (";", false, false);
    juce::StringArray declared;
    // Splits at commas and white space alike. A comma followed by a line break and tabs yields
    // empty tokens between two names, which are removed before the lists are compared.
    declared.addTokens (writable, ", \t\r\n", {});
    declared.removeEmptyStrings();

    juce::StringArray expected;
    for (const auto& contract : parameterContracts())
        expected.add ("plug:" + contract.id);
    EXPECT_EQ (declared, expected);
}

TEST (Lv2Bundle, DeclaresTheFactoryPresetsInProgramOrder)
{
    const auto manifest = juce::File (THARN_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString();
    for (int index = 0; index < programNames().size(); ++index)
    {
        // Presets are numbered from 1 in the bundle, so program index 0 belongs to :preset1>. The
        // closing bracket is part of the search text so that preset1 could not match a name such
        // as preset10.
        const auto preset =
            manifest.fromFirstOccurrenceOf (":preset" + juce::String (index + 1) + ">", false, false);
        // Takes the first quoted label after the preset's address, so the label has to follow that
        // address in the manifest. If a preset had none, the next preset's label would be read and
        // the comparison would fail.
        const auto label = preset.fromFirstOccurrenceOf ("rdfs:label \"", false, false)
                               .upToFirstOccurrenceOf ("\"", false, false);
        EXPECT_EQ (label, programNames()[index]) << "preset " << index + 1;
    }
}
