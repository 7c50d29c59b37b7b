#include "ui/BitmapKnob.h"

#include <cmath>

namespace tharn
{
namespace
{
juce::uint8 alphaByte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 0xff;
    return (juce::uint8)juce::roundToInt (alpha * 255.0f);
}
} // namespace

float valueProportion (juce::Slider& slider)
{
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    if (!std::isfinite (minimum) || !std::isfinite (maximum) || juce::approximatelyEqual (minimum, maximum))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float)slider.valueToProportionOfLength (slider.getValue()));
}

BitmapKnob::~BitmapKnob() = default;

bool BitmapKnob::isFineDrag (juce::ModifierKeys modifiers) noexcept
{
    return modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isCommandDown();
}

void BitmapKnob::mouseDown (const juce::MouseEvent& event)
{
    // A click with the return-to-default modifier, or one that opens a menu, is not the start of a turn.
    dragging =
        isEnabled() && !event.mods.isPopupMenu() && !event.mods.isAltDown() && getMaximum() > getMinimum();
    lastDragPosition = event.position;
    dragProportion = valueToProportionOfLength (getValue());
    juce::Slider::mouseDown (event);
}

void BitmapKnob::mouseDrag (const juce::MouseEvent& event)
{
    if (!dragging)
        return;

    // Each step adds its own distance, so changing the modifiers mid-drag never makes the knob jump.
    const auto step = (event.position.x - lastDragPosition.x) + (lastDragPosition.y - event.position.y);
    lastDragPosition = event.position;
    const double scale = (isFineDrag (event.mods) ? fineDragFactor : 1.0f) / pixelsForFullTravel;
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + step * scale);
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void BitmapKnob::paint (juce::Graphics& g)
{
    if (themeManager == nullptr)
        return;

    const auto& knobs = themeManager->currentTheme().knobs;
    const auto entry = knobs.find (knobKey);
    if (entry == knobs.end())
        return;

    const auto& asset = entry->second;
    if (useBodyImage == 0 || !asset.body.isValid())
    {
        paintLegacyRotatingBitmap (g, asset);
        return;
    }

    const auto proportion = valueProportion (*this);
    const bool dark = themeManager->current == 0;
    // The whole face changes only with the value and the look, while what lies beneath may change on every
    // frame (the lava ring under the macro knob): kept as one picture, a repaint copies it once.
    faceLayer.draw (
        g, getLocalBounds(),
        CachedLayer::keyOf ({CachedLayer::identityOf (asset.body), CachedLayer::bitsOf (proportion),
                             dark ? 1u : 0u, isMacro ? 1u : 0u}),
        [&] (juce::Graphics& face) { paintFace (face, asset, proportion, dark); });
}

void BitmapKnob::paintFace (juce::Graphics& g, const BitmapKnobAsset& asset, float proportion, bool dark)
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    const auto radius = std::min (width, height) * 0.5f;
    const juce::Point<float> centre (width * 0.5f, height * 0.5f);

    if (isMacro && dark)
    {
        g.setColour (juce::Colour (0x8e211bu).withAlpha (alphaByte (0.28f * proportion + 0.12f)));
        g.fillEllipse (0.12f * radius, 0.12f * radius, std::max (width - 0.24f * radius, 0.0f),
                       std::max (height - 0.24f * radius, 0.0f));
    }

    // Images are drawn at the context's opacity, which the glow colour has just lowered. The cap looks the
    // same at every value, so it is scaled to the knob's size once and then copied.
    g.setOpacity (1.0f);
    bodyLayer.draw (g, getLocalBounds(), CachedLayer::identityOf (asset.body),
                    [&] (juce::Graphics& layer)
                    {
                        layer.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                        layer.drawImage (asset.body, {0.0f, 0.0f, width, height});
                    });

    paintPointer (g, centre, radius, proportion, isMacro, dark);
}

void BitmapKnob::paintLegacyRotatingBitmap (juce::Graphics& g, const BitmapKnobAsset& asset)
{
    if (!asset.strip.isValid())
        return;

    const auto lastFrame = std::max (asset.frames, 1) - 1;
    const auto frame =
        juce::jlimit (0, lastFrame, juce::roundToInt ((float)lastFrame * valueProportion (*this)));
    const auto frameWidth = asset.crop.getWidth();
    const auto frameHeight = asset.crop.getHeight();

    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (asset.strip, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, frameWidth, frameHeight);
}

void BitmapKnob::paintPointer (juce::Graphics& g, juce::Point<float> centre, float radius, float proportion,
                               bool macro, bool dark)
{
    // A 270 degree sweep: with y pointing down, the minimum points lower left, the middle straight up.
    const auto angle = proportion * 4.712389f - 2.3561945f - 1.5707964f;
    const juce::Point<float> direction (std::cos (angle), std::sin (angle));
    const auto inner = (macro ? 0.12f : 0.16f) * radius;
    const auto outer = (macro ? 0.58f : 0.62f) * radius;
    const juce::Line<float> pointer (centre + direction * inner, centre + direction * outer);
    const juce::Point<float> shadowOffset (1.0f, 1.0f);

    const juce::Colour base =
        !dark ? juce::Colour (0xff2b2118u) : juce::Colour (macro ? 0xffd94c3au : 0xffc74932u);

    g.setColour (base.withAlpha ((juce::uint8)0x4c));
    g.drawLine ({pointer.getStart() + shadowOffset, pointer.getEnd() + shadowOffset}, macro ? 5.0f : 3.6f);

    g.setColour (base);
    g.drawLine (pointer, macro ? 3.0f : 2.2f);

    g.setColour (juce::Colour (dark ? 0x9effd7bdu : 0x6b11100eu));
    g.drawLine (pointer, macro ? 1.0f : 0.8f);
}
} // namespace tharn
