// Runs the built tharn-render as a child process, as a user or a script would.
#include "TestHelpers.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this variable. startRenderer passes it on, so the
// child gets the environment of the test.
extern char** environ;

namespace
{
constexpr double demoRate = 48000.0;
constexpr int demoLength = 8 * 48000; // the built-in phrase lasts eight seconds
constexpr double inputRate = 44100.0;
// One second at inputRate; the mono file below lasts half a second. Different lengths keep the two
// inputs from being mistaken for each other in the length checks.
constexpr int stereoArgLength = 44100;
constexpr int monoInputLength = 22050;

struct RunResult
{
    // Stays at -1 when the child could not be started or did not finish in time. No test expects
    // -1, so such a run fails its exit code check.
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// Channel 0 carries 220 Hz and channel 1 carries 330 Hz, so swapped or duplicated channels are
// noticed. The seed is fixed, and 0.4 of sine plus at most 0.025 of noise stays well below full
// scale.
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
    // juce::FileOutputStream appends to a file that already exists, so an old one has to go first.
    file.deleteFile();
    // JUCE writes 32-bit WAV as float, so the samples reach the file without rounding. The writer
    // owns the stream and completes the header when it is destroyed at the end of this function.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32,
        {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

/** Text from a UTF-8 literal: juce::String reads a plain char pointer as ASCII only. */
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

constexpr int wavPcm = 1;

/** The classic 44-byte WAV header, as many programs write it: a 16-byte format chunk, then a data chunk
    that announces numFrames frames. */
juce::MemoryBlock wavHeader (int formatTag, int numChannels, int sampleRate, int bitsPerSample,
                             juce::int64 numFrames)
{
    // For 16-bit mono this is 2 bytes, for 64-bit mono 8.
    const int bytesPerFrame = numChannels * bitsPerSample / 8;
    // The size has to fit a 32-bit signed int. The longest file written here, 115200000 frames of
    // 2 bytes, needs 230400000.
    const auto dataSize = static_cast<int> (numFrames * bytesPerFrame);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows its own field: the 44-byte header without its first 8
    // bytes, plus the data. writeInt and writeShort store little-endian, as RIFF demands.
    out.writeInt (36 + dataSize);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (static_cast<short> (formatTag));
    out.writeShort (static_cast<short> (numChannels));
    out.writeInt (sampleRate);
    // Bytes per second, followed by bytes per frame and bits per sample. These must agree with one
    // another, as a reader may use any of them to work out the length.
    out.writeInt (sampleRate * bytesPerFrame);
    out.writeShort (static_cast<short> (bytesPerFrame));
    out.writeShort (static_cast<short> (bitsPerSample));
    out.write ("data", 4);
    out.writeInt (dataSize);
    return out.getMemoryBlock();
}

/** A 16-bit mono WAV whose header announces audio.getNumSamples() frames but which holds only the first
    framesKept of them, as a file cut short by a failed copy or download. */
void writeCutPcmWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate,
                     int framesKept)
{
    juce::MemoryOutputStream out;
    // The header is built from the full length and the loop below writes fewer frames, which is
    // the whole of the damage. framesKept must not exceed the buffer's length.
    out << wavHeader (wavPcm, 1, sampleRate, 16, audio.getNumSamples());
    for (int n = 0; n < framesKept; ++n)
        out.writeShort (static_cast<short> (std::lround (audio.getSample (0, n) * 32767.0f)));
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

/** A long, silent 16-bit mono WAV that takes no disk space: the header and a sparse run of zeros. */
void writeLongSilentWav (const juce::File& file, int sampleRate, juce::int64 numFrames)
{
    const auto header = wavHeader (wavPcm, 1, sampleRate, 16, numFrames);
    ASSERT_TRUE (file.replaceWithData (header.getData(), header.getSize()));
    // Growing a file this way fills it with zeros, which are silence in 16-bit PCM. On file
    // systems with sparse files no blocks are allocated for them. The size added is 2 bytes per
    // frame after the 44 of the header.
    std::filesystem::resize_file (file.getFullPathName().toStdString(),
                                  static_cast<std::uintmax_t> (header.getSize()) +
                                      static_cast<std::uintmax_t> (numFrames) * 2);
}

/** A rendered file as read back, with the properties of its format. */
struct RenderedAudio
{
    // The order of these fields matters: the AutoTail test unpacks them with a structured binding,
    // which goes by position and not by name.
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// If no reader can be made, the result keeps its defaults of no samples and a rate of 0, so the
// caller's checks of length and rate fail. JUCE selects the format by the file's extension here,
// so this is meant for files named after their content.
RenderedAudio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    RenderedAudio result;
    if (reader == nullptr)
        return result;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // The two flags ask for the left and the right channel. Integer formats are converted to float
    // on the way, so their samples can be compared with those of a float file.
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// The first list is taken by value, so a test can keep its common arguments in a constant and
// extend them differently for each run.
juce::StringArray joined (juce::StringArray first, const juce::StringArray& second)
{
    first.addArray (second);
    return first;
}

// The result of the load is not examined: a folder simply gives an empty block, which filesBelow
// relies on.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Every file and folder below a folder, hidden ones included, with its content (none for a folder). */
std::map<juce::String, juce::MemoryBlock> filesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    // Paths relative to the folder serve as keys, such as "folder/stereo.wav", so files of the
    // same name in different subfolders stay apart.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        files[file.getRelativePathFrom (folder)] = bytesOf (file);
    return files;
}

// Comparing bare names lets a failure print which ones differ, without dumping audio data.
std::set<juce::String> namesOf (const std::map<juce::String, juce::MemoryBlock>& files)
{
    std::set<juce::String> names;
    for (const auto& entry : files)
        names.insert (entry.first);
    return names;
}

/** Expects the folder to hold exactly what it held before: no file or folder created, removed or changed. */
/** Byte-for-byte equality; JUCE's own comparison hands memcmp a null pointer for empty blocks. */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() &&
           (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// Expects the folder to hold exactly what the earlier snapshot shows. Names are compared first,
// then the content of the entries found in both, so a leftover temporary file, a lost file and an
// altered one are each reported.
void expectUnchanged (const std::map<juce::String, juce::MemoryBlock>& before, const juce::File& folder)
{
    const auto after = filesBelow (folder);
    EXPECT_EQ (namesOf (after), namesOf (before)) << "a file or folder was created or removed";
    // An entry that has disappeared was already reported by the comparison of names. The count
    // test passes over it, as after.at would throw for a missing key.
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE (after.count (name) == 0 || sameBytes (after.at (name), bytes)) << name << " was changed";
}

/** A fresh folder per test, holding the input files, and a way to run the renderer on them. */
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 64 random bits in the name keep test processes that run at the same time out of each
        // other's folders.
        folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("tharn-render-test-" + juce::String::toHexString (juce::Random().nextInt64()));
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so nothing runs against
        // a folder that does not exist.
        ASSERT_TRUE (folder.createDirectory());
        writeWav (file ("stereo.wav"), makeTestSignal (2, stereoArgLength), inputRate);
        writeWav (file ("mono.wav"), makeTestSignal (1, monoInputLength), inputRate);
    }

    void TearDown() override
    {
        // The log lies beside the folder, so removing the folder does not remove it. For tests
        // that started nothing in the background there is no log to delete.
        folder.deleteRecursively();
        logFile().deleteFile();
    }

    /** Where a renderer started in the background writes its words: outside the folder, which tests
        compare before and after. */
    juce::File logFile() const { return folder.getSiblingFile (folder.getFileName() + ".log"); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Runs tharn-render; "{dir}" in an argument stands for the test's folder. */
    RunResult runRenderer (juce::StringArray arguments) const
    {
        // The list was taken by value, so the replacement changes a private copy and not the
        // caller's arguments.
        for (auto& argument : arguments)
            argument = argument.replace ("{dir}", folder.getFullPathName());
        arguments.insert (0, THARN_RENDER_PATH);

        juce::ChildProcess process;
        // Returns the default result with its exit code of -1, which the callers' checks treat as
        // a failure.
        if (!process.start (arguments))
            return {};
        RunResult result;
        // The output is read to its end before waiting. In the other order, a child that filled
        // the pipe would block on writing while this process waited for it to exit.
        result.output = process.readAllProcessOutput();
        // Only a guard against a hung child; nothing here measures time.
        if (process.waitForProcessToFinish (300000))
            result.exitCode = static_cast<int> (process.getExitCode());
        return result;
    }

    /** Starts tharn-render without waiting for it, as a shell starts a command: default signal handling,
        no blocked signals, stdout and stderr into logFile(). */
    pid_t startRenderer (juce::StringArray arguments) const
    {
        // Does the same replacement as runRenderer but spawns the process directly. The
        // interruption tests need the process id to send a signal to, and a child that reacts to
        // signals no matter how the tests themselves were launched.
        for (auto& argument : arguments)
            argument = argument.replace ("{dir}", folder.getFullPathName());
        arguments.insert (0, THARN_RENDER_PATH);
        // These strings own the characters that argv points to, so they have to live until the
        // spawn. They are completed before the first pointer is taken, because a growing vector
        // moves its strings and would leave earlier pointers dangling.
        std::vector<std::string> texts;
        for (const auto& argument : arguments)
            texts.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back (text.data());
        // The argument array has to end with a null pointer; that is how the child finds its end.
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // File actions are carried out in the order they are added. Standard output is first
        // opened on the log, then standard error is made a duplicate of it; the other way round,
        // error messages would go to the test's own output.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logFile().getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t signals;
        // One set serves twice. Empty, it becomes the child's signal mask, so nothing is blocked;
        // filled with the three signals, it then names those that return to their default action.
        // Without the second step, a signal the test process ignores would stay ignored in the
        // child too.
        sigemptyset (&signals);
        posix_spawnattr_setsigmask (&attributes, &signals);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            sigaddset (&signals, signalNumber);
        posix_spawnattr_setsigdefault (&attributes, &signals);
        // The mask and the defaults set above have no effect unless these flags ask for them.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = -1;
        // posix_spawn reports failure through its return value, so the pid is set to -1
        // explicitly. The program is given by path and is not searched for in PATH.
        if (posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid = -1;
        // The actions and attributes are needed only for the spawn call itself, so they are
        // released on success and on failure alike.
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        return pid;
    }

    /** Waits for a renderer started by startRenderer. The exit code, or -1 if it did not exit by itself. */
    static int waitForExit (pid_t pid)
    {
        // A child killed by the signal itself also yields -1. An expected code such as 130
        // therefore proves that the renderer caught the signal and exited on its own. waitpid
        // reaps the child, so this may be called once per process.
        int status = 0;
        if (waitpid (pid, &status, 0) != pid || !WIFEXITED (status))
            return -1;
        return WEXITSTATUS (status);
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
    // Also becomes the name of the test case, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<const char*> arguments; // UTF-8
    int exitCode;
    const char* reasonMentions = nullptr; // UTF-8; a part of the reason that must appear as it is
};

// The placeholder is replaced when the renderer is started, because the folder does not exist yet
// when the table of cases is built.
constexpr const char* stereoArg = "{dir}/stereo.wav";
constexpr const char* outArg = "{dir}/out.wav";
// Longer than a temporary file's name may grow: the state cannot be saved, though its folder is writable.
const std::string unsavableState = "{dir}/" + std::string (240, 's') + ".state";

class RendererFailure : public RendererTest, public ::testing::WithParamInterface<FailureCase>
{
protected:
    /** A mono WAV with the given encoding whose header announces numFrames; dataBytes of zeros follow. */
    void writeEncodedWav (const char* name, int formatTag, int bitsPerSample, int numFrames, int dataBytes)
    {
        juce::MemoryOutputStream out;
        // The announced length and the bytes that follow are independent, so a header without any
        // data can be made as well.
        out << wavHeader (formatTag, 1, 8000, bitsPerSample, numFrames);
        out.writeRepeatedByte (0, static_cast<size_t> (dataBytes));
        ASSERT_TRUE (file (name).replaceWithData (out.getData(), out.getDataSize()));
    }

    void SetUp() override
    {
        // The base class goes first: it creates the folder that the files below are written to.
        RendererTest::SetUp();
        file ("notes.txt").replaceWithText ("not audio, not XML");
        file ("foreign.tmpreset")
            .replaceWithText ("<PARAMETERS><PARAM id=\"mix\" value=\"10\"/></PARAMETERS>");
        // The root element is the right one but has no parameters in it, whereas foreign.tmpreset
        // above is sound XML with a root that does not belong to this plug-in.
        file ("bare.tmpreset").replaceWithText ("<TharnMachinePreset presetName=\"Bare\"/>");
        // A folder with the name of an audio file, for the case in which the output path is
        // already taken by a folder.
        file ("album.wav").createDirectory();
        file ("folder").createDirectory();
        // The header promises 96000 frames and no data follows. The next two files are complete
        // but use encodings the renderer rejects: tag 7 with 8000 one-byte frames, and tag 3 with
        // 100 frames of 8 bytes, 800 in total.
        writeEncodedWav ("header-only.wav", wavPcm, 16, 96000, 0);
        writeEncodedWav ("mu-law.wav", 7, 8, 8000, 8000);
        writeEncodedWav ("double.wav", 3, 64, 100, 800);
        // A previous render that a failed one must leave alone.
        file ("out.wav").replaceWithText ("previous render");
    }
};

TEST_P (RendererFailure, ExitsWithItsCodeAndOneLineAndWritesNothing)
{
    // Taken after SetUp, so the snapshot includes the input files and the earlier out.wav.
    const auto before = filesBelow (folder);
    juce::StringArray arguments;
    for (const auto* argument : GetParam().arguments)
        arguments.add (utf8 (argument));

    const auto result = runRenderer (arguments);

    EXPECT_EQ (result.exitCode, GetParam().exitCode) << result.output;
    // Trimming removes the final line break, so a line break still found below means the message
    // had a second line.
    const auto message = result.output.trimEnd();
    EXPECT_TRUE (message.startsWith ("tharn-render: ")) << message;
    EXPECT_FALSE (message.containsChar ('\n')) << message;
    if (GetParam().reasonMentions != nullptr)
    {
        EXPECT_TRUE (message.contains (utf8 (GetParam().reasonMentions))) << message;
    }
    // Covers several promises at once: out.wav still holds its previous content, no output folder
    // was made, no input was touched and no temporary file remains.
    expectUnchanged (before, folder);
}

// The number in each case is the expected exit code. "9" as a preset index relies on there being
// no tenth factory preset, so that case has to follow if the list grows.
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
        FailureCase{"FractionalChoice",
                    {"--set", "mode=2.6", stereoArg, outArg},
                    2,
                    "0 Confession, 1 Buried, 2 Aftermath, 3 Relapse, 4 The Weight, 5 Absolution"},
        FailureCase{"FractionalSwitch", {"--set", "bypass=0.5", stereoArg, outArg}, 2, "0 Off, 1 On"},
        FailureCase{"UnitOfAnotherParameter", {"--set", "mix=50 Hz", stereoArg, outArg}, 2, "'50 Hz'"},
        FailureCase{"Utf8PresetName", {"--preset", "Tränen", stereoArg, outArg}, 2, "'Tränen'"},
        FailureCase{"Utf8ParameterValue", {"--set", "mode=Bürde", stereoArg, outArg}, 2, "'Bürde'"},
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
        FailureCase{
            "MissingInputWithUtf8Name", {"{dir}/nïcht da.wav", outArg}, 3, "/nïcht da.wav: no such file"},
        FailureCase{"HeaderOnlyInput", {"{dir}/header-only.wav", outArg}, 3, "no audio data"},
        FailureCase{"MuLawInput", {"{dir}/mu-law.wav", outArg}, 3, "unsupported WAV encoding: μ-law"},
        FailureCase{
            "DoubleInput", {"{dir}/double.wav", outArg}, 3, "unsupported WAV encoding: 64-bit IEEE float"},
        FailureCase{
            "BatchWhoseOnlyInputFails", {"--out-dir", "{dir}/rendered/deeper", "{dir}/missing.wav"}, 3},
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
        FailureCase{"OutputIsAFolderWithoutExtension", {stereoArg, "{dir}/folder"}, 4, "it is a folder"},
        FailureCase{"OutputBelowAFile", {stereoArg, "{dir}/notes.txt/out.wav"}, 4},
        FailureCase{"OutDirIsAFile", {"--out-dir", "{dir}/notes.txt", stereoArg}, 4},
        FailureCase{
            "SavedStateFolderMissing", {"--save-state", "{dir}/missing/a.state", stereoArg, outArg}, 4},
        // Found only once the audio is rendered: the render is all or nothing, so out.wav stays as it was.
        FailureCase{
            "SavedStateCannotBeWritten", {"--save-state", unsavableState.c_str(), stereoArg, outArg}, 4}),
    [] (const ::testing::TestParamInfo<FailureCase>& testCase) { return std::string (testCase.param.name); });

//==============================================================================
// What a successful render writes.

struct FormatCase
{
    const char* extension;
    // Passed to the command line as text. The expected length beside it is in frames at 48 kHz and
    // already includes this tail.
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
    // The extension is what tells the renderer which format to write.
    const auto output = file ("demo." + juce::String (GetParam().extension));
    expectRenders ({"--demo", "--tail", GetParam().tailSeconds, output.getFullPathName()});

    const auto rendered = readAudio (output);
    EXPECT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.sampleRate, demoRate);
    EXPECT_EQ (rendered.audio.getNumSamples(), GetParam().expectedLength);
    EXPECT_EQ (rendered.bitsPerSample, GetParam().bitsPerSample);
    EXPECT_EQ (rendered.isFloat, GetParam().isFloat);
    tharn::test::expectFiniteAndBounded (rendered.audio, 1.0f);
    // A file of silence with the right length would pass the checks above, hence the minimum
    // level.
    EXPECT_GT (rendered.audio.getMagnitude (0, rendered.audio.getNumSamples()), 0.01f)
        << "nothing was rendered";
}

// A tail of 1.5 s adds 72000 frames and 0.25 s adds 12000. WAV is expected as 32-bit float, AIFF
// and FLAC as 24-bit integers.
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
    // A tail of 0.1 s at 44.1 kHz is 4410 frames. It shows that bypassed output after the end of
    // the input is silence.
    expectRenders (
        {"--set", "bypass=On", "--tail", "0.1", input.getFullPathName(), output.getFullPathName()});

    const auto original = readAudio (input).audio;
    const auto rendered = readAudio (output);
    // Fatal, as is the length check below, because the loops index the samples by these figures.
    ASSERT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.sampleRate, inputRate);
    ASSERT_EQ (rendered.audio.getNumSamples(), GetParam().inputLength + 4410);

    for (int ch = 0; ch < 2; ++ch)
    {
        // For a mono file both output channels are compared with source channel 0; for a stereo
        // file each is compared with its own.
        const int source = std::min (ch, GetParam().inputChannels - 1);
        for (int n = 0; n < rendered.audio.getNumSamples(); ++n)
        {
            // Past the input's end the expected value is exactly 0. The condition also keeps the
            // read inside the original buffer, which is shorter than the render.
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
    // With a tail of 0 the render must be exactly as long as its input, and it must keep the
    // input's 44.1 kHz rate.
    expectRenders ({"--tail", "0", "{dir}/mono.wav", "{dir}/out.wav"});

    const auto rendered = readAudio (file ("out.wav"));
    EXPECT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.sampleRate, inputRate);
    EXPECT_EQ (rendered.audio.getNumSamples(), monoInputLength);
    tharn::test::expectFiniteAndBounded (rendered.audio, 1.0f);
}

struct ClampCase
{
    // Used as the argument and also looked for in the warning, so the renderer has to repeat the
    // assignment as it was typed.
    const char* outOfRange;
    const char* rangeEnd;
};

class ClampedSetting : public RendererTest, public ::testing::WithParamInterface<ClampCase>
{
};

TEST_P (ClampedSetting, WarnsAndRendersAsTheRangeEnd)
{
    // One run goes beyond the range and one sits on its end. Identical files prove the clamp, and
    // the second run's lack of a warning proves that the end itself counts as inside.
    const auto clamped = runRenderer ({"--set", GetParam().outOfRange, "--demo", "{dir}/clamped.wav"});
    const auto atEnd = runRenderer ({"--set", GetParam().rangeEnd, "--demo", "{dir}/end.wav"});

    EXPECT_EQ (clamped.exitCode, 0) << clamped.output;
    EXPECT_TRUE (clamped.output.contains ("warning")) << clamped.output;
    EXPECT_TRUE (clamped.output.contains (GetParam().outOfRange)) << clamped.output;
    EXPECT_EQ (atEnd.exitCode, 0) << atEnd.output;
    EXPECT_FALSE (atEnd.output.contains ("warning")) << atEnd.output;
    EXPECT_TRUE (bytesOf (file ("clamped.wav")) == bytesOf (file ("end.wav")));
}

// The last case shows that a choice index is clamped as well: 9 is beyond the six modes and
// becomes the last one, Absolution.
INSTANTIATE_TEST_SUITE_P (Parameters, ClampedSetting,
                          ::testing::Values (ClampCase{"mix=150", "mix=100"},
                                             ClampCase{"memory=10", "memory=50"},
                                             ClampCase{"output_gain=-40", "output_gain=-24"},
                                             ClampCase{"mode=9", "mode=Absolution"}));

TEST_F (RendererTest, RendersTheSameBytesEveryTime)
{
    // The same settings are rendered by two separate processes. A random generator with a varying
    // seed, uninitialised memory or a time stamp in the file would make the bytes differ.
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
    // The reference run leaves the block size at the renderer's default, so the default is
    // compared too.
    expectRenders (joined (common, {"{dir}/default.wav"}));
    expectRenders (joined (common, {"--block-size", GetParam(), "{dir}/other.wav"}));

    EXPECT_TRUE (bytesOf (file ("default.wav")) == bytesOf (file ("other.wav")));
}

// The input has 44100 frames. Blocks of 64 leave 4 over, blocks of 500 leave 100 and blocks of
// 4096 leave 3140; blocks of 1 come out even.
INSTANTIATE_TEST_SUITE_P (Sizes, BlockSize, ::testing::Values ("1", "64", "500", "4096"));

TEST_F (RendererTest, BatchRendersEachFileAsASingleRenderWould)
{
    file ("more").createDirectory();
    // The second input is a copy of the mono file with another name in another folder. Its result
    // is expected directly under the output folder, named after the file alone.
    file ("mono.wav").copyFileTo (file ("more/second.wav"));
    // Two jobs run side by side here. Matching the single renders below shows that neither
    // influences the other. The output folder does not exist beforehand, so the renderer has to
    // create it.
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
    // The index follows the order of the factory presets, counted from zero as --list-presets
    // prints it. Reordering them means changing this number.
    expectRenders ({"--preset", "4", "--demo", "{dir}/by-index.wav"});

    EXPECT_TRUE (bytesOf (file ("by-name.wav")) == bytesOf (file ("by-index.wav")));
}

//==============================================================================
// Presets and state: order of application and round trips.

float savedParameter (const juce::File& stateFile, const juce::String& id)
{
    // The file is restored through a fresh processor, as a host would do it, rather than parsed. A
    // state the plug-in cannot restore shows up as default values.
    const auto state = bytesOf (stateFile);
    TharnMachineAudioProcessor processor;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return tharn::getParameterPlainValue (processor.parameters, id);
}

TEST_F (RendererTest, AppliesStateThenPresetThenEachSetInOrder)
{
    // The mix of 80 is there to be overridden: the preset used below sets 34, so the result tells
    // which of the two was applied last.
    expectRenders ({"--set", "output_gain=-6", "--set", "mix=80", "--save-state", "{dir}/first.state",
                    "--demo", "{dir}/first.wav"});
    // The options are deliberately out of order, with --state after --preset. If they were applied
    // as typed, the state's mix of 80 would replace the preset's 34. Memory is set on both sides
    // of the preset to show that the later assignment counts.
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
    // The state is saved by a run that combines a preset with a further setting, so it has to hold
    // the merged result and not just the preset's choice.
    expectRenders ({"--preset", "7", "--set", "mix=20", "--save-state", "{dir}/saved.state", "--demo",
                    "{dir}/saved.wav"});
    expectRenders ({"--state", "{dir}/saved.state", "--demo", "{dir}/restored.wav"});

    EXPECT_TRUE (bytesOf (file ("saved.wav")) == bytesOf (file ("restored.wav")));
}

TEST_F (RendererTest, UserPresetSetsItsParameters)
{
    // The values are plain ones, as in --set, and only three parameters are given. They are
    // checked through the saved state below, not through the audio.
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
// The tail: rendered until the output has been quiet for one second, at most the 20 s the effect reports.

constexpr int reportedTailSeconds = 20;     // the tail length the effect reports to hosts
// This is 10^(-90 / 20). Together with the 20 s above it mirrors the renderer's own rule, so both
// have to change together.
constexpr float quietLevel = 3.1622777e-5f; // -90 dBFS

// Each channel must stay below the limit: one sample in one channel that reaches it makes the
// stretch loud.
bool isQuiet (const juce::AudioBuffer<float>& audio, int start, int length)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        if (audio.getMagnitude (ch, start, length) >= quietLevel)
            return false;
    return true;
}

struct AutoTailCase
{
    const char* name;
    std::vector<const char*> settings;
    const char* input; // "--demo" or a file in the test folder
    int inputLength;
    // In frames at the input's rate; 0 means the file ends where its input ends.
    int expectedTail;
};

class AutoTail : public RendererTest, public ::testing::WithParamInterface<AutoTailCase>
{
};

// The tail length follows from the audio alone, sample by sample, so it is the same at every block size.
TEST_P (AutoTail, IsTheDefaultAndEndsAfterOneQuietSecond)
{
    juce::StringArray arguments;
    for (const auto* setting : GetParam().settings)
        arguments.add (setting);
    arguments.add (GetParam().input);
    expectRenders (joined (arguments, {"{dir}/default.wav"}));
    // Asks for the automatic tail by name and uses a block size that does not divide the input's
    // length. Equal files show that auto is the default and that the ending is not rounded to a
    // block.
    expectRenders (joined (arguments, {"--tail", "auto", "--block-size", "777", "{dir}/auto.wav"}));

    // Unpacks RenderedAudio by position, so the names here must follow the order of its fields.
    const auto [rendered, sampleRate, bits, isFloat] = readAudio (file ("default.wav"));
    const int length = rendered.getNumSamples();
    const int second = static_cast<int> (sampleRate);
    EXPECT_EQ (length, GetParam().inputLength + GetParam().expectedTail);
    EXPECT_TRUE (bytesOf (file ("default.wav")) == bytesOf (file ("auto.wav")));
    // The ending is examined only when the quiet rule decided it. With no tail at all, or one cut
    // at the 20 s limit, the file need not end in exactly one quiet second.
    if (GetParam().expectedTail > 0 && GetParam().expectedTail < reportedTailSeconds * second)
    {
        // For stereo.wav the render has 88200 frames: 44100 to 88199 must be quiet and frame 44099
        // must not be. Together the two checks pin the tail to its shortest allowed length.
        EXPECT_TRUE (isQuiet (rendered, length - second, second));
        EXPECT_FALSE (isQuiet (rendered, length - second - 1, 1)) << "the tail ran on past a quiet second";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Endings, AutoTail,
    ::testing::Values (
        // The effect's degradation stage keeps a noise floor near -50 dBFS: it never falls quiet.
        AutoTailCase{
            "NoisyEffectStopsAtTheReportedTail", {}, "--demo", demoLength, reportedTailSeconds * 48000},
        // The dry phrase ends in a second of silence, so nothing is added to it.
        AutoTailCase{"QuietEndingNeedsNoTail", {"--set", "mix=0"}, "--demo", demoLength, 0},
        // A loud ending is followed by exactly the one quiet second.
        AutoTailCase{"LoudEndingGetsOneQuietSecond",
                     {"--set", "mix=0"},
                     "{dir}/stereo.wav",
                     stereoArgLength,
                     static_cast<int> (inputRate)}),
    [] (const ::testing::TestParamInfo<AutoTailCase>& testCase)
    { return std::string (testCase.param.name); });

//==============================================================================
// Inputs: recognised by content, read as far as they go.

class InputByContent : public RendererTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (InputByContent, RendersAWavWhateverItsName)
{
    const auto renamed = file (GetParam());
    ASSERT_TRUE (file ("stereo.wav").copyFileTo (renamed));
    // Bypass and a tail of 0 reduce the render to the decoded input, so a difference can only come
    // from how the file was read.
    const juce::StringArray settings{"--set", "bypass=On", "--tail", "0"};
    expectRenders (joined (settings, {"{dir}/stereo.wav", "{dir}/by-name.wav"}));
    expectRenders (joined (settings, {renamed.getFullPathName(), "{dir}/by-content.wav"}));

    EXPECT_TRUE (bytesOf (file ("by-name.wav")) == bytesOf (file ("by-content.wav")));
}

// No extension, an unknown one, one that belongs to another format and one in capitals: in all
// four the content is still WAV.
INSTANTIATE_TEST_SUITE_P (Names, InputByContent,
                          ::testing::Values ("take 3", "take.audio", "take.aiff", "take.WAV"));

TEST_F (RendererTest, TruncatedWavRendersWhatItHoldsAndSaysSo)
{
    // Two seconds announced, 20000 bytes in all: 44 of header and 9978 16-bit frames, 0.21 s at 48 kHz.
    constexpr int rate = 48000;
    // The remaining 19956 bytes at 2 per frame make 9978 frames, and 9978 / 48000 = 0.2079 s,
    // which the warning rounds to 0.21.
    constexpr int framesHeld = (20000 - 44) / 2;
    const auto signal = makeTestSignal (1, 2 * rate);
    writeCutPcmWav (file ("cut.wav"), signal, rate, framesHeld);
    // Confirms the file's size before the renderer sees it, so a mistake in building the test file
    // is not blamed on the renderer.
    ASSERT_EQ (file ("cut.wav").getSize(), 20000);

    const auto result = runRenderer ({"--set", "bypass=On", "--tail", "0", "{dir}/cut.wav", "{dir}/out.wav"});

    EXPECT_EQ (result.exitCode, 0) << result.output;
    // Compared as a whole, so the warning must be the renderer's only output.
    EXPECT_EQ (result.output.trimEnd(), "tharn-render: warning: " + file ("cut.wav").getFullPathName() +
                                            ": input is truncated: header says 2.00 s, file holds 0.21 s");
    const auto original = readAudio (file ("cut.wav")).audio;
    const auto rendered = readAudio (file ("out.wav")).audio;
    ASSERT_EQ (rendered.getNumSamples(), framesHeld);
    for (int n = 0; n < framesHeld; ++n)
        ASSERT_EQ (rendered.getSample (0, n), original.getSample (0, n)) << "sample " << n;
}

class TruncatedInput : public RendererTest, public ::testing::WithParamInterface<const char*>
{
};

// Every input format notices a file cut in half: the render is as long as the audio that is left, and
// the warning gives both lengths.
TEST_P (TruncatedInput, RendersWhatIsLeftWhateverTheFormat)
{
    const auto whole = file (juce::String ("whole.") + GetParam());
    const auto cut = file (juce::String ("cut.") + GetParam());
    {
        // The inner scope matters: the writer completes the header and closes the file when it is
        // destroyed, which must happen before the bytes are read back below.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (GetParam());
        ASSERT_NE (format, nullptr);
        const auto signal = makeTestSignal (2, 2 * static_cast<int> (inputRate));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (new juce::FileOutputStream (whole), inputRate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }
    juce::MemoryBlock bytes = bytesOf (whole);
    // Cuts by bytes, not by frames, so the end may fall inside a frame or a compressed block. The
    // header at the start is kept and still announces two seconds.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    const auto result = runRenderer ({"--tail", "0", cut.getFullPathName(), "{dir}/out.wav"});

    EXPECT_EQ (result.exitCode, 0) << result.output;
    const auto rendered = readAudio (file ("out.wav")).audio;
    EXPECT_GT (rendered.getNumSamples(), 0);
    // The upper bound is one second. For WAV and AIFF, half the bytes hold slightly less than half
    // the audio, because the header takes up part of them. FLAC has no fixed number of bytes per
    // frame, so no exact length is expected.
    EXPECT_LT (rendered.getNumSamples(), static_cast<int> (inputRate));
    // The length in the warning is checked against the render itself, so the two have to agree
    // whatever number of frames could be decoded.
    const auto heldSeconds = juce::String::formatted ("%.2f", rendered.getNumSamples() / inputRate);
    EXPECT_TRUE (
        result.output.contains ("input is truncated: header says 2.00 s, file holds " + heldSeconds + " s"))
        << result.output;
}

INSTANTIATE_TEST_SUITE_P (Formats, TruncatedInput, ::testing::Values ("wav", "aiff", "flac"));

//==============================================================================
// Text as the user types it and the host shows it.

TEST_F (RendererTest, ReadsEveryArgumentAsUtf8)
{
    // The name contains a space as well as umlauts, so splitting at blanks would be noticed too.
    ASSERT_TRUE (file ("stereo.wav").copyFileTo (file (utf8 ("späce ünï.wav"))));
    const juce::StringArray settings{"--set", "bypass=On", "--tail", "0"};

    // Puts non-ASCII text in the state path, the input and the output; the next run does the same
    // for the output folder.
    expectRenders (joined (settings, {"--save-state", utf8 ("{dir}/zuständ.state"),
                                      utf8 ("{dir}/späce ünï.wav"), utf8 ("{dir}/ütf8 out.wav")}));
    expectRenders (
        joined (settings, {"--out-dir", utf8 ("{dir}/gerendert ü"), utf8 ("{dir}/späce ünï.wav")}));
    expectRenders (joined (settings, {"{dir}/stereo.wav", "{dir}/reference.wav"}));

    // The complete list of what the folder must contain, the new folder itself included. A name
    // decoded wrongly would appear as an extra entry and leave the proper one missing.
    const std::set<juce::String> expected{"mono.wav",
                                          "stereo.wav",
                                          "reference.wav",
                                          utf8 ("späce ünï.wav"),
                                          utf8 ("zuständ.state"),
                                          utf8 ("ütf8 out.wav"),
                                          utf8 ("gerendert ü"),
                                          utf8 ("gerendert ü/späce ünï.wav")};
    EXPECT_EQ (namesOf (filesBelow (folder)), expected);
    EXPECT_TRUE (bytesOf (file (utf8 ("ütf8 out.wav"))) == bytesOf (file ("reference.wav")));
    EXPECT_TRUE (bytesOf (file (utf8 ("gerendert ü/späce ünï.wav"))) == bytesOf (file ("reference.wav")));
    EXPECT_FLOAT_EQ (savedParameter (file (utf8 ("zuständ.state")), tharn::ParamID::bypass), 1.0f);
}

struct ValueTextCase
{
    const char* assignment; // as typed
    const char* id;
    // In the parameter's own unit: hertz for shame, seconds for decay, milliseconds for memory and
    // the index for a choice.
    float plainValue;
};

class HostValueText : public RendererTest, public ::testing::WithParamInterface<ValueTextCase>
{
};

TEST_P (HostValueText, SetsThePlainValueItShows)
{
    expectRenders ({"--set", GetParam().assignment, "--save-state", "{dir}/set.state", "--tail", "0",
                    "{dir}/mono.wav", "{dir}/out.wav"});

    // Read back from the saved state, which shows the stored value directly, without drawing
    // conclusions from the audio.
    EXPECT_FLOAT_EQ (savedParameter (file ("set.state"), GetParam().id), GetParam().plainValue);
}

// Units are converted to the parameter's own: "5.2k" becomes 5200 Hz and "800 ms" becomes 0.8 s.
// Choices accept a name in any of the cases shown or an index, and "4x" is the third oversampling
// choice, index 2.
INSTANTIATE_TEST_SUITE_P (
    Texts, HostValueText,
    ::testing::Values (
        ValueTextCase{"shame=5.2k", "shame", 5200.0f}, ValueTextCase{"shame=5.2 kHz", "shame", 5200.0f},
        ValueTextCase{"shame=999 Hz", "shame", 999.0f}, ValueTextCase{"mix=50%", "mix", 50.0f},
        ValueTextCase{"mix=12.5 %", "mix", 12.5f}, ValueTextCase{"output_gain=-3.0 dB", "output_gain", -3.0f},
        ValueTextCase{"memory=550 ms", "memory", 550.0f}, ValueTextCase{"decay=6.2 s", "decay", 6.2f},
        ValueTextCase{"decay=800 ms", "decay", 0.8f}, ValueTextCase{"mode=Relapse", "mode", 3.0f},
        ValueTextCase{"mode=the weight", "mode", 4.0f}, ValueTextCase{"mode=1", "mode", 1.0f},
        ValueTextCase{"oversample=4x", "oversample", 2.0f}, ValueTextCase{"bypass=on", "bypass", 1.0f},
        ValueTextCase{"sync=true", "sync", 1.0f}, ValueTextCase{"sync=no", "sync", 0.0f}));

//==============================================================================
// Interruptions: SIGINT, SIGTERM and SIGHUP leave no temporary file behind.

/** Waits, a minute at most, until the hidden temporary file of output has grown past a megabyte: its
    render is well under way. */
bool waitForPartialRender (const juce::File& output)
{
    // For out.wav this looks for names that begin with ".out_temp". It depends on how the renderer
    // names its temporary files, so a change there makes the wait run out.
    const auto pattern = "." + output.getFileNameWithoutExtension() + "_temp*";
    // 6000 attempts with a pause of 10 ms make the minute. Polling ends as soon as the file is
    // large enough, so a normal run takes far less.
    for (int attempt = 0; attempt < 6000; ++attempt)
    {
        for (const auto& file :
             output.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
            if (file.getSize() > 1000000)
                return true;
        juce::Thread::sleep (10);
    }
    return false;
}

struct SignalCase
{
    int signalNumber;
    const char* name;
    // The shell's convention of 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM
    // 15 gives 143 and SIGHUP 1 gives 129.
    int exitCode;
};

class InterruptedRender : public RendererTest, public ::testing::WithParamInterface<SignalCase>
{
protected:
    /** Sends the signal once the render of output has written a partial file; returns the exit code. */
    int interruptOnceUnderWay (pid_t renderer, const juce::File& output) const
    {
        // The result is kept and judged only after the child has been signalled and reaped.
        // Stopping here on a timeout would leave a renderer running behind the tests.
        const bool underWay = waitForPartialRender (output);
        ::kill (renderer, GetParam().signalNumber);
        const int exitCode = waitForExit (renderer);
        EXPECT_TRUE (underWay) << "no partial file appeared";
        return exitCode;
    }

    /** The renderer's one line about the interruption. */
    void expectOneLineNamingTheSignal() const
    {
        // Read only after the renderer has exited, when the log is complete. The whole text is
        // compared, so any further line fails the test.
        const auto words = logFile().loadFileAsString().trimEnd();
        EXPECT_EQ (words, "tharn-render: interrupted by " + juce::String (GetParam().name) +
                              "; unfinished files removed");
    }
};

TEST_P (InterruptedRender, RemovesThePartialFileAndKeepsTheOldOutput)
{
    file ("out.wav").replaceWithText ("previous render");
    // Taken before the renderer starts, so the temporary file is not part of the snapshot and must
    // be gone at the end.
    const auto before = filesBelow (folder);
    // An hour of tail makes the render about 173 million frames long, so it is still busy when the
    // signal arrives. The state file is requested too, to show that an interrupted run does not
    // leave one.
    const auto renderer =
        startRenderer ({"--demo", "--tail", "3600", "--save-state", "{dir}/saved.state", "{dir}/out.wav"});
    // This has to stop the test: kill with a pid of -1 addresses every process the user may
    // signal, not just one child.
    ASSERT_GT (renderer, 0);

    EXPECT_EQ (interruptOnceUnderWay (renderer, file ("out.wav")), GetParam().exitCode);
    expectUnchanged (before, folder);
    expectOneLineNamingTheSignal();
}

// With one job at a time the short file is finished before the long one starts: it stays, the long one's
// partial file goes.
TEST_P (InterruptedRender, KeepsTheBatchJobsThatFinished)
{
    // Four hours at 8 kHz are 115200000 frames, about 230 MB in name. The int64 factor makes the
    // whole product 64 bits wide.
    writeLongSilentWav (file ("long.wav"), 8000, juce::int64 (4) * 3600 * 8000);
    const auto renderer = startRenderer (
        {"--jobs", "1", "--tail", "0", "--out-dir", "{dir}/rendered", "{dir}/mono.wav", "{dir}/long.wav"});
    ASSERT_GT (renderer, 0);

    // Waiting for the long file's partial output also proves that the short one is finished, since
    // one job runs at a time and mono.wav comes first.
    EXPECT_EQ (interruptOnceUnderWay (renderer, file ("rendered/long.wav")), GetParam().exitCode);
    // The exact set shows both halves of the rule: the finished file is there, and neither
    // long.wav nor its temporary file is.
    EXPECT_EQ (namesOf (filesBelow (file ("rendered"))), std::set<juce::String>{"mono.wav"});
    EXPECT_EQ (readAudio (file ("rendered/mono.wav")).audio.getNumSamples(), monoInputLength);
    expectOneLineNamingTheSignal();
}

INSTANTIATE_TEST_SUITE_P (Signals, InterruptedRender,
                          ::testing::Values (SignalCase{SIGINT, "SIGINT", 130},
                                             SignalCase{SIGTERM, "SIGTERM", 143},
                                             SignalCase{SIGHUP, "SIGHUP", 129}),
                          [] (const ::testing::TestParamInfo<SignalCase>& testCase)
                          { return std::string (testCase.param.name); });

//==============================================================================
// The files it writes.

TEST_F (RendererTest, FloatWavOpensWithoutWarningsInLibsndfile)
{
    expectRenders ({"--demo", "--tail", "0", "{dir}/out.wav"});

    // libsndfile expects the format field to be zero when a file is opened for reading, so the
    // structure is cleared first.
    SF_INFO info = {};
    SNDFILE* sound = sf_open (file ("out.wav").getFullPathName().toRawUTF8(), SFM_READ, &info);
    ASSERT_NE (sound, nullptr) << sf_strerror (nullptr);
    char log[4096] = {};
    sf_command (sound, SFC_GET_LOG_INFO, log, sizeof (log));
    // libsndfile delivers interleaved samples, so the buffer needs frames times channels.
    std::vector<float> samples (static_cast<size_t> (info.frames * info.channels));
    const auto framesRead = sf_readf_float (sound, samples.data(), info.frames);
    // Closed before the checks, because a fatal assertion returns from the test at once and would
    // leave the file open.
    sf_close (sound);

    // libsndfile marks whatever it finds amiss in a header with asterisks in its log.
    EXPECT_FALSE (juce::String (log).containsChar ('*')) << log;
    EXPECT_EQ (info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ (info.channels, 2);
    EXPECT_EQ (info.samplerate, 48000);
    ASSERT_EQ (info.frames, demoLength);
    ASSERT_EQ (framesRead, demoLength);

    // Both readers see the same samples.
    const auto viaJuce = readAudio (file ("out.wav")).audio;
    // Left and right alternate in the buffer, so frame n of channel ch is at n * 2 + ch; frame 3
    // of the right channel is entry 7.
    for (int n = 0; n < demoLength; ++n)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (samples[static_cast<size_t> (n * 2 + ch)], viaJuce.getSample (ch, n))
                << "channel " << ch << " frame " << n;
}

//==============================================================================
// Listings and the progress bar.

juce::StringArray outputLines (const RunResult& result)
{
    // Trimmed first, so the final line break does not count as a further, empty line.
    return juce::StringArray::fromLines (result.output.trimEnd());
}

TEST_F (RendererTest, ListParamsPrintsEveryParameterInHostOrder)
{
    const auto result = runRenderer ({"--list-params"});
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto lines = outputLines (result);

    // A processor made here supplies the expected order, ids and names, so most of the check
    // follows along when a parameter is added.
    TharnMachineAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Fatal, because the loop reads one line for each parameter.
    ASSERT_EQ (lines.size(), parameters.size()) << result.output;
    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        // The columns are padded with blanks, which yields empty tokens. Once they are removed,
        // words 0 and 1 are the index and the id.
        auto words = juce::StringArray::fromTokens (lines[index], " ", "");
        words.removeEmptyStrings();
        EXPECT_EQ (words[0], juce::String (index)) << lines[index];
        EXPECT_EQ (words[1], parameter->getParameterID()) << lines[index];
        // A name may contain blanks, so it is searched for in the whole line. The two blanks on
        // either side make sure a complete column matches and not part of a longer text.
        EXPECT_TRUE (lines[index].contains ("  " + parameter->getName (64) + "  ")) << lines[index];
    }
    // These rows are fixed by number: 2 is memory, 10 is decay and 13 is mode. Inserting a
    // parameter ahead of them shifts the numbers. The mode's default of 2 stands for Aftermath.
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

TEST_F (RendererTest, VersionIsTheOneHostsShow)
{
    const auto result = runRenderer ({"--version"});

    EXPECT_EQ (result.exitCode, 0);
    TharnMachineAudioProcessor processor; // hosts show its name with the plug-in's version
    // The version macro is a string literal that the compiler joins with its neighbours. The text
    // is compared whole, so an extra line on either output stream would fail.
    EXPECT_EQ (result.output, "tharn-render (" + processor.getName() + ") " JucePlugin_VersionString "\n");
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
    // Quiet has to win when both options are given. Standard output and standard error are
    // captured together, so an empty result means that nothing was written to either.
    const auto silenced = runRenderer ({"--progress", "--quiet", "--demo", "{dir}/silenced.wav"});

    EXPECT_EQ (shown.exitCode, 0) << shown.output;
    EXPECT_TRUE (shown.output.contains ("100%")) << shown.output;
    EXPECT_EQ (silenced.exitCode, 0) << silenced.output;
    EXPECT_TRUE (silenced.output.isEmpty()) << silenced.output;
}
} // namespace
