// Runs the built tharn-render as a child process, as a user or a script would.
#include "TestHelpers.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <set>

namespace
{
constexpr double demoRate = 48000.0;
constexpr int demoLength = 8 * 48000; // the built-in phrase lasts eight seconds
constexpr double inputRate = 44100.0;
constexpr int stereoArgLength = 44100;
constexpr int monoInputLength = 22050;

struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (7);
    tharn::test::fill (
        signal,
        [&] (int ch, int n)
        {
            const auto phase = juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * n / inputRate;
            return 0.4f * static_cast<float> (std::sin (phase)) + 0.05f * (random.nextFloat() - 0.5f);
        });
    return signal;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32,
        {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

/** A rendered file as read back, with the properties of its format. */
struct RenderedAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

RenderedAudio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    RenderedAudio result;
    if (reader == nullptr)
        return result;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

juce::StringArray joined (juce::StringArray first, const juce::StringArray& second)
{
    first.addArray (second);
    return first;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Every file below a folder, hidden ones included, with its content. */
std::map<juce::String, juce::MemoryBlock> filesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        files[file.getRelativePathFrom (folder)] = bytesOf (file);
    return files;
}

/** A fresh folder per test, holding the input files, and a way to run the renderer on them. */
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("tharn-render-test-" + juce::String::toHexString (juce::Random().nextInt64()));
        ASSERT_TRUE (folder.createDirectory());
        writeWav (file ("stereo.wav"), makeTestSignal (2, stereoArgLength), inputRate);
        writeWav (file ("mono.wav"), makeTestSignal (1, monoInputLength), inputRate);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Runs tharn-render; "{dir}" in an argument stands for the test's folder. */
    RunResult runRenderer (juce::StringArray arguments) const
    {
        for (auto& argument : arguments)
            argument = argument.replace ("{dir}", folder.getFullPathName());
        arguments.insert (0, THARN_RENDER_PATH);

        juce::ChildProcess process;
        if (!process.start (arguments))
            return {};
        RunResult result;
        result.output = process.readAllProcessOutput();
        // Only a guard against a hung child; nothing here measures time.
        if (process.waitForProcessToFinish (300000))
            result.exitCode = static_cast<int> (process.getExitCode());
        return result;
    }

    /** Renders and expects success, showing the renderer's words otherwise. */
    void expectRenders (const juce::StringArray& arguments) const
    {
        const auto result = runRenderer (arguments);
        EXPECT_EQ (result.exitCode, 0) << result.output;
    }

    juce::File folder;
};

//==============================================================================
// Failures: the exit code tells the kind, one line tells the reason, and nothing is written.

struct FailureCase
{
    const char* name;
    std::vector<const char*> arguments;
    int exitCode;
};

constexpr const char* stereoArg = "{dir}/stereo.wav";
constexpr const char* outArg = "{dir}/out.wav";

class RendererFailure : public RendererTest, public ::testing::WithParamInterface<FailureCase>
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        file ("notes.txt").replaceWithText ("not audio, not XML");
        file ("foreign.tmpreset")
            .replaceWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"10\"/></PARAMETERS>");
        file ("bare.tmpreset").replaceWithText ("<TharnMachinePreset presetName=\"Bare\"/>");
        file ("album.wav").createDirectory();
        file ("folder").createDirectory();
        // A previous render that a failed one must leave alone.
        file ("out.wav").replaceWithText ("previous render");
    }
};

TEST_P (RendererFailure, ExitsWithItsCodeAndOneLineAndWritesNothing)
{
    const auto before = filesBelow (folder);
    juce::StringArray arguments;
    for (const auto* argument : GetParam().arguments)
        arguments.add (argument);

    const auto result = runRenderer (arguments);

    EXPECT_EQ (result.exitCode, GetParam().exitCode) << result.output;
    const auto message = result.output.trimEnd();
    EXPECT_TRUE (message.startsWith ("tharn-render: ")) << message;
    EXPECT_FALSE (message.containsChar ('\n')) << message;

    const auto after = filesBelow (folder);
    std::set<juce::String> namesBefore, namesAfter;
    for (const auto& entry : before)
        namesBefore.insert (entry.first);
    for (const auto& entry : after)
        namesAfter.insert (entry.first);
    EXPECT_EQ (namesAfter, namesBefore) << "a file was created or removed";
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE (after.count (name) == 0 || after.at (name) == bytes) << name << " was changed";
}

INSTANTIATE_TEST_SUITE_P (
    ExitCodes, RendererFailure,
    ::testing::Values (
        // 2: the command line itself is wrong.
        FailureCase{"UnknownOption", {"--frobnicate", stereoArg, outArg}, 2},
        FailureCase{"UnknownParameterId", {"--set", "volume=3", stereoArg, outArg}, 2},
        FailureCase{"MalformedParameterValue", {"--set", "mix=loud", stereoArg, outArg}, 2},
        FailureCase{"AssignmentWithoutValue", {"--set", "mix", stereoArg, outArg}, 2},
        FailureCase{"UnknownChoiceName", {"--set", "mode=Anger", stereoArg, outArg}, 2},
        FailureCase{"UnknownPresetName", {"--preset", "No Such Preset", stereoArg, outArg}, 2},
        FailureCase{"PresetIndexPastTheEnd", {"--preset", "9", stereoArg, outArg}, 2},
        FailureCase{"ZeroBlockSize", {"--block-size", "0", stereoArg, outArg}, 2},
        FailureCase{"FractionalBlockSize", {"--block-size", "12.5", stereoArg, outArg}, 2},
        FailureCase{"NegativeTail", {"--tail", "-1", stereoArg, outArg}, 2},
        FailureCase{"OptionWithoutValue", {stereoArg, outArg, "--tail"}, 2},
        FailureCase{"MissingOutput", {stereoArg}, 2},
        FailureCase{"TooManyFiles", {stereoArg, outArg, "{dir}/second.wav"}, 2},
        FailureCase{"UnsupportedOutputExtension", {stereoArg, "{dir}/out.mp3"}, 2},
        FailureCase{"DemoWithOutDir", {"--demo", "--out-dir", "{dir}/rendered"}, 2},
        // Refusing to overwrite an input is a usage error, found before any audio is rendered.
        FailureCase{"OutputIsTheInput", {stereoArg, stereoArg}, 2},
        FailureCase{"OutputIsTheInputByAnotherPath", {stereoArg, "{dir}/folder/../stereo.wav"}, 2},
        FailureCase{"OutputIsTheStateFile", {"--state", "{dir}/mono.wav", stereoArg, "{dir}/mono.wav"}, 2},
        FailureCase{"SavedStateOverwritesTheInput", {"--save-state", stereoArg, stereoArg, outArg}, 2},
        FailureCase{"BatchOutputIsTheInput", {"--out-dir", "{dir}", stereoArg}, 2},
        FailureCase{
            "BatchOutputsCollide", {"--out-dir", "{dir}/rendered", stereoArg, "{dir}/folder/stereo.wav"}, 2},
        // 3: an input cannot be read.
        FailureCase{"MissingInput", {"{dir}/missing.wav", outArg}, 3},
        FailureCase{"InputIsNotAudio", {"{dir}/notes.txt", outArg}, 3},
        FailureCase{"InputIsAFolder", {"{dir}/folder", outArg}, 3},
        FailureCase{"MissingStateFile", {"--state", "{dir}/missing.state", stereoArg, outArg}, 3},
        FailureCase{"StateFileIsNotAState", {"--state", "{dir}/notes.txt", stereoArg, outArg}, 3},
        FailureCase{"MissingUserPreset", {"--user-preset", "{dir}/missing.tmpreset", stereoArg, outArg}, 3},
        FailureCase{"UserPresetIsNotXml", {"--user-preset", "{dir}/notes.txt", stereoArg, outArg}, 3},
        FailureCase{
            "UserPresetHasForeignRoot", {"--user-preset", "{dir}/foreign.tmpreset", stereoArg, outArg}, 3},
        FailureCase{
            "UserPresetHasNoParameters", {"--user-preset", "{dir}/bare.tmpreset", stereoArg, outArg}, 3},
        // 4: an output cannot be written.
        FailureCase{"OutputFolderMissing", {stereoArg, "{dir}/missing/out.wav"}, 4},
        FailureCase{"OutputIsAFolder", {stereoArg, "{dir}/album.wav"}, 4},
        FailureCase{"OutputBelowAFile", {stereoArg, "{dir}/notes.txt/out.wav"}, 4},
        FailureCase{"OutDirIsAFile", {"--out-dir", "{dir}/notes.txt", stereoArg}, 4},
        FailureCase{
            "SavedStateFolderMissing", {"--save-state", "{dir}/missing/a.state", stereoArg, outArg}, 4}),
    [] (const ::testing::TestParamInfo<FailureCase>& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// What a successful render writes.

struct FormatCase
{
    const char* extension;
    const char* tailSeconds;
    int expectedLength;
    int bitsPerSample;
    bool isFloat;
};

class DemoRender : public RendererTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (DemoRender, WritesFiniteStereoAt48kHzOfThePhraseLengthPlusTail)
{
    const auto output = file ("demo." + juce::String (GetParam().extension));
    expectRenders ({"--demo", "--tail", GetParam().tailSeconds, output.getFullPathName()});

    const auto rendered = readAudio (output);
    EXPECT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.sampleRate, demoRate);
    EXPECT_EQ (rendered.audio.getNumSamples(), GetParam().expectedLength);
    EXPECT_EQ (rendered.bitsPerSample, GetParam().bitsPerSample);
    EXPECT_EQ (rendered.isFloat, GetParam().isFloat);
    tharn::test::expectFiniteAndBounded (rendered.audio, 1.0f);
    EXPECT_GT (rendered.audio.getMagnitude (0, rendered.audio.getNumSamples()), 0.01f)
        << "nothing was rendered";
}

INSTANTIATE_TEST_SUITE_P (Formats, DemoRender,
                          ::testing::Values (FormatCase{"wav", "0", demoLength, 32, true},
                                             FormatCase{"aiff", "1.5", demoLength + 72000, 24, false},
                                             FormatCase{"flac", "0.25", demoLength + 12000, 24, false}),
                          [] (const ::testing::TestParamInfo<FormatCase>& testCase)
                          { return std::string (testCase.param.extension); });

struct BypassCase
{
    const char* inputName;
    int inputChannels;
    int inputLength;
};

class BypassedRender : public RendererTest, public ::testing::WithParamInterface<BypassCase>
{
};

// With bypass on before playback starts, the processor's output is its dry input bit for bit, so the
// rendered file shows exactly how the renderer fed the input in: a mono file reaches both channels.
TEST_P (BypassedRender, ReproducesTheInputOnBothChannelsAtItsRate)
{
    const auto input = file (GetParam().inputName);
    const auto output = file ("bypassed.wav");
    expectRenders (
        {"--set", "bypass=On", "--tail", "0.1", input.getFullPathName(), output.getFullPathName()});

    const auto original = readAudio (input).audio;
    const auto rendered = readAudio (output);
    ASSERT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.sampleRate, inputRate);
    ASSERT_EQ (rendered.audio.getNumSamples(), GetParam().inputLength + 4410);

    for (int ch = 0; ch < 2; ++ch)
    {
        const int source = std::min (ch, GetParam().inputChannels - 1);
        for (int n = 0; n < rendered.audio.getNumSamples(); ++n)
        {
            const float expected = n < GetParam().inputLength ? original.getSample (source, n) : 0.0f;
            ASSERT_EQ (rendered.audio.getSample (ch, n), expected) << "channel " << ch << " sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Inputs, BypassedRender,
                          ::testing::Values (BypassCase{"mono.wav", 1, monoInputLength},
                                             BypassCase{"stereo.wav", 2, stereoArgLength}),
                          [] (const ::testing::TestParamInfo<BypassCase>& testCase)
                          { return std::to_string (testCase.param.inputChannels) + "Channels"; });

TEST_F (RendererTest, MonoInputRendersStereoAtTheInputRate)
{
    expectRenders ({"{dir}/mono.wav", "{dir}/out.wav"});

    const auto rendered = readAudio (file ("out.wav"));
    EXPECT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.sampleRate, inputRate);
    EXPECT_EQ (rendered.audio.getNumSamples(), monoInputLength);
    tharn::test::expectFiniteAndBounded (rendered.audio, 1.0f);
}

struct ClampCase
{
    const char* outOfRange;
    const char* rangeEnd;
};

class ClampedSetting : public RendererTest, public ::testing::WithParamInterface<ClampCase>
{
};

TEST_P (ClampedSetting, WarnsAndRendersAsTheRangeEnd)
{
    const auto clamped = runRenderer ({"--set", GetParam().outOfRange, "--demo", "{dir}/clamped.wav"});
    const auto atEnd = runRenderer ({"--set", GetParam().rangeEnd, "--demo", "{dir}/end.wav"});

    EXPECT_EQ (clamped.exitCode, 0) << clamped.output;
    EXPECT_TRUE (clamped.output.contains ("warning")) << clamped.output;
    EXPECT_TRUE (clamped.output.contains (GetParam().outOfRange)) << clamped.output;
    EXPECT_EQ (atEnd.exitCode, 0) << atEnd.output;
    EXPECT_FALSE (atEnd.output.contains ("warning")) << atEnd.output;
    EXPECT_TRUE (bytesOf (file ("clamped.wav")) == bytesOf (file ("end.wav")));
}

INSTANTIATE_TEST_SUITE_P (Parameters, ClampedSetting,
                          ::testing::Values (ClampCase{"mix=150", "mix=100"},
                                             ClampCase{"memory=10", "memory=50"},
                                             ClampCase{"output_gain=-40", "output_gain=-24"},
                                             ClampCase{"mode=9", "mode=Absolution"}));

TEST_F (RendererTest, RendersTheSameBytesEveryTime)
{
    const juce::StringArray settings{"--preset", "3", "--set", "spiral=80", "--tail", "2"};
    expectRenders (joined (settings, {"--demo", "{dir}/first.wav"}));
    expectRenders (joined (settings, {"--demo", "{dir}/second.wav"}));

    EXPECT_TRUE (bytesOf (file ("first.wav")) == bytesOf (file ("second.wav")));
}

class BlockSize : public RendererTest, public ::testing::WithParamInterface<const char*>
{
};

// With the parameters held constant every stage advances sample by sample, so the block size only
// decides where blocks begin: the rendered bytes must not depend on it. Sizes that do not divide the
// input length check the short last block.
TEST_P (BlockSize, LeavesTheOutputUnchangedWhileParametersHold)
{
    const juce::StringArray common{"--preset", "Memory Furnace", "--tail", "0.5", "{dir}/stereo.wav"};
    expectRenders (joined (common, {"{dir}/default.wav"}));
    expectRenders (joined (common, {"--block-size", GetParam(), "{dir}/other.wav"}));

    EXPECT_TRUE (bytesOf (file ("default.wav")) == bytesOf (file ("other.wav")));
}

INSTANTIATE_TEST_SUITE_P (Sizes, BlockSize, ::testing::Values ("1", "64", "500", "4096"));

TEST_F (RendererTest, BatchRendersEachFileAsASingleRenderWould)
{
    file ("more").createDirectory();
    file ("mono.wav").copyFileTo (file ("more/second.wav"));
    expectRenders ({"--set", "mix=70", "--jobs", "2", "--out-dir", "{dir}/rendered", "{dir}/stereo.wav",
                    "{dir}/more/second.wav"});
    expectRenders ({"--set", "mix=70", "{dir}/stereo.wav", "{dir}/stereo-alone.wav"});
    expectRenders ({"--set", "mix=70", "{dir}/mono.wav", "{dir}/mono-alone.wav"});

    EXPECT_TRUE (bytesOf (file ("rendered/stereo.wav")) == bytesOf (file ("stereo-alone.wav")));
    EXPECT_TRUE (bytesOf (file ("rendered/second.wav")) == bytesOf (file ("mono-alone.wav")));
}

TEST_F (RendererTest, PresetNameAndIndexSelectTheSamePreset)
{
    expectRenders ({"--preset", "tape grief", "--demo", "{dir}/by-name.wav"});
    expectRenders ({"--preset", "4", "--demo", "{dir}/by-index.wav"});

    EXPECT_TRUE (bytesOf (file ("by-name.wav")) == bytesOf (file ("by-index.wav")));
}

//==============================================================================
// Presets and state: order of application and round trips.

float savedParameter (const juce::File& stateFile, const juce::String& id)
{
    const auto state = bytesOf (stateFile);
    TharnMachineAudioProcessor processor;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return tharn::getParameterPlainValue (processor.parameters, id);
}

TEST_F (RendererTest, AppliesStateThenPresetThenEachSetInOrder)
{
    expectRenders ({"--set", "output_gain=-6", "--set", "mix=80", "--save-state", "{dir}/first.state",
                    "--demo", "{dir}/first.wav"});
    expectRenders ({"--set", "memory=1000", "--preset", "The Weight of One Note", "--state",
                    "{dir}/first.state", "--set", "memory=1200", "--save-state", "{dir}/second.state",
                    "--demo", "{dir}/second.wav"});

    const auto second = file ("second.state");
    EXPECT_FLOAT_EQ (savedParameter (second, tharn::ParamID::outputGain), -6.0f); // from the state
    EXPECT_FLOAT_EQ (savedParameter (second, tharn::ParamID::mix), 34.0f);        // preset over state
    EXPECT_FLOAT_EQ (savedParameter (second, tharn::ParamID::mode), 4.0f);        // from the preset
    EXPECT_FLOAT_EQ (savedParameter (second, tharn::ParamID::memory), 1200.0f);   // the last --set wins
}

TEST_F (RendererTest, SavedStateRestoresTheSameAudio)
{
    expectRenders ({"--preset", "7", "--set", "mix=20", "--save-state", "{dir}/saved.state", "--demo",
                    "{dir}/saved.wav"});
    expectRenders ({"--state", "{dir}/saved.state", "--demo", "{dir}/restored.wav"});

    EXPECT_TRUE (bytesOf (file ("saved.wav")) == bytesOf (file ("restored.wav")));
}

TEST_F (RendererTest, UserPresetSetsItsParameters)
{
    file ("dark.tmpreset")
        .replaceWithText ("<TharnMachinePreset presetName=\"Dark\"><Parameters>"
                          "<Parameter id=\"mix\" value=\"12\"/><Parameter id=\"memory\" value=\"900\"/>"
                          "<Parameter id=\"input_gain\" value=\"-3\"/></Parameters></TharnMachinePreset>");
    expectRenders ({"--user-preset", "{dir}/dark.tmpreset", "--save-state", "{dir}/dark.state", "--demo",
                    "{dir}/dark.wav"});

    EXPECT_FLOAT_EQ (savedParameter (file ("dark.state"), tharn::ParamID::mix), 12.0f);
    EXPECT_FLOAT_EQ (savedParameter (file ("dark.state"), tharn::ParamID::memory), 900.0f);
    EXPECT_FLOAT_EQ (savedParameter (file ("dark.state"), tharn::ParamID::inputGain), -3.0f);
}

//==============================================================================
// Listings and the progress bar.

juce::StringArray outputLines (const RunResult& result)
{
    return juce::StringArray::fromLines (result.output.trimEnd());
}

TEST_F (RendererTest, ListParamsPrintsEveryParameterInHostOrder)
{
    const auto result = runRenderer ({"--list-params"});
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto lines = outputLines (result);

    TharnMachineAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (lines.size(), parameters.size()) << result.output;
    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        auto words = juce::StringArray::fromTokens (lines[index], " ", "");
        words.removeEmptyStrings();
        EXPECT_EQ (words[0], juce::String (index)) << lines[index];
        EXPECT_EQ (words[1], parameter->getParameterID()) << lines[index];
        EXPECT_TRUE (lines[index].contains ("  " + parameter->getName (64) + "  ")) << lines[index];
    }
    EXPECT_TRUE (lines[2].contains ("50 .. 4000 ms")) << lines[2];
    EXPECT_TRUE (lines[2].endsWith ("default 550")) << lines[2];
    EXPECT_TRUE (lines[10].endsWith ("default 6.2")) << lines[10];
    EXPECT_TRUE (lines[13].contains ("Confession, Buried, Aftermath, Relapse, The Weight, Absolution"))
        << lines[13];
    EXPECT_TRUE (lines[13].endsWith ("default 2")) << lines[13];
}

TEST_F (RendererTest, ListPresetsPrintsIndexAndNameOfEveryFactoryPreset)
{
    const auto result = runRenderer ({"--list-presets"});
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto lines = outputLines (result);

    const auto& presets = tharn::getFactoryPresets();
    ASSERT_EQ (lines.size(), static_cast<int> (presets.size())) << result.output;
    for (int index = 0; index < lines.size(); ++index)
        EXPECT_EQ (lines[index].trimStart(),
                   juce::String (index) + "  " + presets[static_cast<size_t> (index)].name);
}

TEST_F (RendererTest, HelpPrintsTheUsageAndSucceeds)
{
    const auto result = runRenderer ({"--help"});

    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.startsWith ("Usage: tharn-render")) << result.output;
}

TEST_F (RendererTest, ProgressBarReachesTheEndUnlessQuiet)
{
    const auto shown = runRenderer ({"--progress", "--demo", "{dir}/shown.wav"});
    const auto silenced = runRenderer ({"--progress", "--quiet", "--demo", "{dir}/silenced.wav"});

    EXPECT_EQ (shown.exitCode, 0) << shown.output;
    EXPECT_TRUE (shown.output.contains ("100%")) << shown.output;
    EXPECT_EQ (silenced.exitCode, 0) << silenced.output;
    EXPECT_TRUE (silenced.output.isEmpty()) << silenced.output;
}
} // namespace
