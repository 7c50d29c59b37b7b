/*
 * Checks the resources embedded through BinaryData against what the interface expects.
 * listedPictures is the shared list: it supplies the parameters of the picture tests and, with the
 * layout and two font files added, the exact set of embedded names. A picture that is added,
 * renamed or resized needs its entry changed there. The remaining tests load the text face in both
 * weights and look up sections of the layout JSON.
 */
#include "BinaryData.h"
#include "ui/ThemeLookAndFeel.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// PNG colour types in the header chunk.
constexpr int rgb = 2;
constexpr int rgba = 6;

struct PictureCase
{
    std::string resource;
    int width, height, colourType;
};

// GoogleTest finds this by argument-dependent lookup and prints the resource name for a failing
// parameter instead of its raw bytes.
std::ostream& operator<< (std::ostream& stream, const PictureCase& picture)
{
    return stream << picture.resource;
}

std::vector<PictureCase> listedPictures()
{
    std::vector<PictureCase> pictures{
        {"dark_v2_background_no_knob_caps_png", 1196, 476, rgb},
        {"light_v2_background_no_knob_caps_png", 1536, 538, rgb},
        {"varnel_logo_dark_png", 1774, 1446, rgba},
        {"varnel_logo_light_png", 1774, 887, rgba},
    };

    struct KnobSizes
    {
        int darkStrip, darkBody, lightStrip, lightBody;
    };
    for (const std::string key : tharn::ThemeManager::knobKeys)
    {
        // A key that none of the comparisons names gets the last sizes. Strips are 101 times as
        // tall as wide, so "tharn" expects a dark strip of 126 × 12726.
        const auto sizes = key == "tharn" ? KnobSizes{126, 126, 134, 86}
                           : (key == "punishment" || key == "decay" || key == "collapse" || key == "mix")
                               ? KnobSizes{68, 68, 68, 42}
                               : KnobSizes{82, 82, 86, 64};
        pictures.push_back ({"dark_" + key + "_strip_101_png", sizes.darkStrip, 101 * sizes.darkStrip, rgba});
        pictures.push_back ({"dark_v2_" + key + "_body_png", sizes.darkBody, sizes.darkBody, rgba});
        pictures.push_back (
            {"light_" + key + "_strip_101_png", sizes.lightStrip, 101 * sizes.lightStrip, rgba});
        pictures.push_back ({"light_v2_" + key + "_body_png", sizes.lightBody, sizes.lightBody, rgba});
    }
    return pictures;
}

// PNG stores integers with the high byte first: 0, 0, 4, 172 gives 4 × 256 + 172 = 1196. Casting
// before the shift keeps a high byte of 128 or more from overflowing a signed int.
juce::uint32 bigEndian (const unsigned char* bytes)
{
    return ((juce::uint32)bytes[0] << 24) | ((juce::uint32)bytes[1] << 16) | ((juce::uint32)bytes[2] << 8) |
           (juce::uint32)bytes[3];
}

class EmbeddedPicture : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P (EmbeddedPicture, HasItsListedSizeAndColourType)
{
    const auto& picture = GetParam();
    int size = 0;
    const auto* data = BinaryData::getNamedResource (picture.resource.c_str(), size);
    ASSERT_NE (data, nullptr);
    // The signature (8 bytes) and the header chunk (25) make 33, so the reads up to bytes[25] stay
    // inside the data.
    ASSERT_GT (size, 33);

    // Signature, then the header chunk: width, height, bit depth, colour type.
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    EXPECT_EQ (std::string (data + 1, 3), "PNG");
    EXPECT_EQ (std::string (data + 12, 4), "IHDR");
    EXPECT_EQ (bigEndian (bytes + 16), (juce::uint32)picture.width);
    EXPECT_EQ (bigEndian (bytes + 20), (juce::uint32)picture.height);
    EXPECT_EQ (bytes[24], 8);
    EXPECT_EQ (bytes[25], picture.colourType);

    // Decoding exercises the pixel data too; a failed decode yields a null image of width 0.
    const auto image = juce::ImageCache::getFromMemory (data, size);
    EXPECT_EQ (image.getWidth(), picture.width);
    EXPECT_EQ (image.getHeight(), picture.height);
    EXPECT_EQ (image.hasAlphaChannel(), picture.colourType == rgba);
}

INSTANTIATE_TEST_SUITE_P (EveryPicture, EmbeddedPicture, ::testing::ValuesIn (listedPictures()));

TEST (EmbeddedResources, HoldExactlyTheListedPicturesTheLayoutAndTheTextFace)
{
    std::set<std::string> expected{"layout_json", "LinBiolinum_R_otf", "LinBiolinum_RB_otf"};
    for (const auto& picture : listedPictures())
        expected.insert (picture.resource);

    std::set<std::string> embedded;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        embedded.insert (BinaryData::namedResourceList[i]);

    EXPECT_EQ (embedded, expected);
}

TEST (EmbeddedResources, TextFaceLoadsInBothWeights)
{
    for (const bool bold : {false, true})
    {
        const auto font = tharn::themeFont (14.0f, bold);
        EXPECT_EQ (font.getTypefaceName(), "Linux Biolinum O") << bold;
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), bold ? "Bold" : "Regular");
        EXPECT_GT (font.getStringWidthFloat ("DELETE"), 0.0f);
    }
}

TEST (EmbeddedResources, LayoutDescriptionHasBothThemes)
{
    // Text that does not parse gives a void var, and indexing that gives void again, so broken
    // JSON fails here as well.
    const auto layout =
        juce::JSON::parse (juce::String::fromUTF8 (BinaryData::layout_json, BinaryData::layout_jsonSize));
    for (const auto* theme : {"Dark", "Light"})
        for (const auto* section : {"size", "knobs", "panels", "components"})
            EXPECT_FALSE (layout[theme][section].isVoid()) << theme << " " << section;
}
} // namespace
