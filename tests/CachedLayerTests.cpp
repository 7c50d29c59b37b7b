/*
 * Checks that a scene drawn through a CachedLayer looks like the same scene drawn directly, and
 * that the layer calls its paint function again only when the area, display scale or key changes.
 * The parameterised tests render the scene into an off-screen window at several scales and areas,
 * then compare pixels, for full and for partial repaints. One layer kept across draws exercises
 * reuse, while a new layer starts unpainted. The remaining tests count paintings, check the
 * context's opacity and compare the helpers that build keys.
 */
#include "UiTestHelpers.h"
#include "ui/CachedLayer.h"

#include <gtest/gtest.h>

namespace
{
using tharn::CachedLayer;

constexpr int sceneWidth = 80;
constexpr int sceneHeight = 60;

/** A picture with detail in every pixel, so that any change of its scaling shows. */
juce::Image detailedPicture()
{
    juce::Image picture (juce::Image::ARGB, 53, 37, true);
    // The casts to uint8 wrap modulo 256, which makes neighbouring pixels jump. Alpha is 120 plus
    // at most 135, so it never wraps: pixel (10, 5) gets red 425 - 256 = 169 and alpha 120 + 50 =
    // 170.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) (x * 37 + y * 11), (juce::uint8) (y * 23 + x * 3),
                                              (juce::uint8) ((x ^ y) * 9),
                                              (juce::uint8) (120 + (x * y) % 136)));
    return picture;
}

/** A still scene of the kind the editor keeps in layers: a picture stretched by an odd factor in high
    quality, and a translucent circle over it. */
void paintScene (juce::Graphics& g)
{
    static const auto picture = detailedPicture();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The 53 by 37 picture is stretched by about 1.34 across and 1.43 down, so resampling has to
    // blend source pixels.
    g.drawImage (picture, {3.0f, 2.0f, 71.0f, 53.0f});
    // Set after the picture, because JUCE draws images at the current colour's opacity and would
    // otherwise draw the picture half transparent too.
    g.setColour (juce::Colour (0x80ff8000));
    g.fillEllipse (10.0f, 8.0f, 30.0f, 30.0f);
}

/** The scene as a window at a display scale shows it over an opaque ground, drawn directly or through a
    layer that covers `area`. */
juce::Image showScene (float scale, CachedLayer* layer, juce::Rectangle<int> area = {sceneWidth, sceneHeight})
{
    juce::Image window (juce::Image::ARGB, juce::roundToInt (sceneWidth * scale),
                        juce::roundToInt (sceneHeight * scale), true);
    juce::Graphics g (window);
    g.fillAll (juce::Colour (0xff202830));
    // From here on coordinates are logical: at scale 2 the area (10, 6, 50, 40) covers pixels 20
    // to 120 across and 12 to 92 down.
    g.addTransform (juce::AffineTransform::scale (scale));
    if (layer == nullptr)
    {
        // Confines the direct drawing to the part a layer would cover; without it the pixels
        // outside a smaller area would differ.
        g.reduceClipRegion (area);
        paintScene (g);
    }
    else
    {
        // The key is constant, so a second call with the same layer, scale and area can reuse what
        // the first one painted.
        layer->draw (g, area, 1, paintScene);
    }
    return window;
}

struct SceneCase
{
    float scale;
    juce::Rectangle<int> area;
};

class LayerAtScale : public ::testing::TestWithParam<SceneCase>
{
};
} // namespace

TEST_P (LayerAtScale, LooksLikeTheSceneDrawnDirectly)
{
    CachedLayer layer;
    const auto [scale, area] = GetParam();
    const auto direct = showScene (scale, nullptr, area);

    // The first draw paints the layer, the second only copies it; both show the same.
    EXPECT_LE (tharn::test::largestDifference (showScene (scale, &layer, area), direct), 1);
    EXPECT_LE (tharn::test::largestDifference (showScene (scale, &layer, area), direct), 1);
}

INSTANTIATE_TEST_SUITE_P (DisplayScales, LayerAtScale,
                          ::testing::Values (SceneCase{1.0f, {sceneWidth, sceneHeight}},
                                             SceneCase{2.0f, {sceneWidth, sceneHeight}},
                                             SceneCase{1.5f, {sceneWidth, sceneHeight}},
                                             SceneCase{1.0f, {10, 6, 50, 40}},
                                             SceneCase{2.0f, {10, 6, 50, 40}}));

TEST_P (LayerAtScale, APartialRepaintCopiesTheSamePixelsAndNoOthers)
{
    // As a window repaints only what changed: two pieces, one reaching past the layer's area. Their
    // corners land on whole pixels at every scale tested.
    const auto [scale, area] = GetParam();
    // At scale 1.5 the first piece becomes (9, 6, 27, 15) and the second (45, 39, 90, 21) in
    // pixels. The second also runs past the window's right edge.
    const juce::Rectangle<int> firstPiece (6, 4, 18, 10), secondPiece (30, 26, 60, 14);
    // C++17 does not let a lambda capture structured bindings, so scale and area are copied into
    // captures of their own.
    const auto partly = [&, scale = scale, area = area] (CachedLayer& layer)
    {
        juce::Image window (juce::Image::ARGB, juce::roundToInt (sceneWidth * scale),
                            juce::roundToInt (sceneHeight * scale), true);
        juce::Graphics g (window);
        g.fillAll (juce::Colour (0xff202830));
        g.addTransform (juce::AffineTransform::scale (scale));
        juce::RectangleList<int> repainted (firstPiece);
        repainted.add (secondPiece);
        g.reduceClipRegion (repainted);
        layer.draw (g, area, 1, paintScene);
        return window;
    };

    // Separate layers, so that the second is painted for the first time while the clip is already
    // in place.
    CachedLayer whole, part;
    const auto wholeDrawn = showScene (scale, &whole, area);
    const auto partDrawn = partly (part);

    const auto inPixels = [scale = scale] (juce::Rectangle<int> piece)
    { return (piece.toFloat() * scale).toNearestInt(); };
    juce::RectangleList<int> inside (inPixels (firstPiece));
    inside.add (inPixels (secondPiece));
    for (int y = 0; y < partDrawn.getHeight(); ++y)
        for (int x = 0; x < partDrawn.getWidth(); ++x)
        {
            // Inside a piece but outside the layer's area the whole drawing shows the ground as
            // well, so one rule covers both.
            const auto expected =
                inside.containsPoint ({x, y}) ? wholeDrawn.getPixelAt (x, y) : juce::Colour (0xff202830);
            ASSERT_EQ (partDrawn.getPixelAt (x, y).getARGB(), expected.getARGB()) << x << ", " << y;
        }
}

TEST (CachedLayer, PaintsAgainOnlyForANewAreaScaleOrKey)
{
    CachedLayer layer;
    int paintings = 0;
    juce::Image window (juce::Image::ARGB, 200, 200, true);
    // Each call makes a new Graphics, so scales do not multiply from one call to the next.
    const auto drawAt = [&] (float scale, juce::Rectangle<int> area, std::uint64_t key)
    {
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        layer.draw (g, area, key,
                    [&] (juce::Graphics& layerGraphics)
                    {
                        ++paintings;
                        paintScene (layerGraphics);
                    });
    };

    EXPECT_FALSE (layer.isPainted());
    drawAt (1.0f, {80, 60}, 7);
    drawAt (1.0f, {80, 60}, 7);
    EXPECT_EQ (paintings, 1);
    EXPECT_TRUE (layer.isPainted());

    // Each step from here changes one property and keeps the others, so a rise in the count has a
    // single cause.
    drawAt (1.0f, {80, 60}, 8);
    EXPECT_EQ (paintings, 2) << "new key";
    drawAt (1.0f, {81, 60}, 8);
    EXPECT_EQ (paintings, 3) << "new area";
    drawAt (2.0f, {81, 60}, 8);
    EXPECT_EQ (paintings, 4) << "new display scale";
    drawAt (2.0f, {81, 60}, 8);
    EXPECT_EQ (paintings, 4);

    layer.clear();
    drawAt (2.0f, {81, 60}, 8);
    EXPECT_EQ (paintings, 5) << "after clear";
}

TEST (CachedLayer, DrawsAtTheContextsOpacity)
{
    CachedLayer layer;
    juce::Image window (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (window);
    g.fillAll (juce::Colours::black);
    g.setOpacity (0.5f);
    // White at half opacity over black gives about 128, or 0x80. Opacity applied twice would give
    // about 64, and opacity ignored 255.
    layer.draw (
        g, {20, 20}, 1, [] (juce::Graphics& layerGraphics) { layerGraphics.fillAll (juce::Colours::white); },
        true);

    EXPECT_TRUE (tharn::test::coloursClose (window.getPixelAt (10, 10), juce::Colour (0xff808080), 1))
        << window.getPixelAt (10, 10).toDisplayString (true);
}

TEST (CachedLayer, KeysTellImagesAndNumbersApart)
{
    // Both images have the same size and cleared content, so only their identity can tell them
    // apart.
    const juce::Image first (juce::Image::RGB, 4, 4, true);
    const juce::Image second (juce::Image::RGB, 4, 4, true);
    // Copying a juce::Image shares its pixel data, so the copy must count as the same image.
    const auto sharing = first;

    EXPECT_EQ (CachedLayer::identityOf (sharing), CachedLayer::identityOf (first));
    EXPECT_NE (CachedLayer::identityOf (second), CachedLayer::identityOf (first));
    EXPECT_EQ (CachedLayer::identityOf (juce::Image()), 0u);

    EXPECT_NE (CachedLayer::keyOf ({1, 2}), CachedLayer::keyOf ({2, 1}));
    // Converted to whole numbers both values would be 0; taking their bits keeps them distinct.
    EXPECT_NE (CachedLayer::keyOf ({CachedLayer::bitsOf (0.5f)}),
               CachedLayer::keyOf ({CachedLayer::bitsOf (0.25f)}));
    EXPECT_EQ (CachedLayer::keyOf ({3, CachedLayer::bitsOf (1.5f)}),
               CachedLayer::keyOf ({3, CachedLayer::bitsOf (1.5f)}));
}
