#include "TestHelpers.h"

TEST (Parameters, HostOrderIsTheLayoutOrder)
{
    TharnMachineAudioProcessor processor;
    const juce::StringArray expected{"input_gain", "output_gain", "memory", "confession", "burden",
                                     "tharn",      "shame",       "spiral", "erase",      "punishment",
                                     "decay",      "collapse",    "mix",    "mode",       "oversample",
                                     "sync",       "bypass",      "theme",  "ui_size"};
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected[i]) << i;
        EXPECT_EQ (withId->getVersionHint(), 1);
    }
    EXPECT_EQ (params[5]->getName (64), "Tharn");
}
