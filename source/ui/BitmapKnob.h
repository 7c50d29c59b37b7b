#pragma once

#include "ui/CachedLayer.h"
#include "ui/ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tharn
{
/** A slider's value as a proportion of its travel, following the range's skew; 0 for a degenerate range. */
float valueProportion (juce::Slider& slider);

/** A rotary knob drawn from the current theme's pictures: the still cap with a drawn pointer, or the film
    strip frame for the value. A drag up or right turns it, 250 pixels for the whole travel; with shift,
    ctrl or command held it turns ten times finer, and pressing or releasing one of them mid-drag continues
    from where the knob is. Clicks, double-clicks, range and attachment are the slider's own. */
class BitmapKnob : public juce::Slider
{
public:
    BitmapKnob() = default;
    ~BitmapKnob() override;

    static constexpr float pixelsForFullTravel = 250.0f;
    static constexpr float fineDragFactor = 0.1f;

    /** Whether a drag with these modifiers is a fine one. */
    static bool isFineDrag (juce::ModifierKeys modifiers) noexcept;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    /** Draws the strip frame for the current value stretched over the whole knob. */
    void paintLegacyRotatingBitmap (juce::Graphics& g, const BitmapKnobAsset& asset);

    /** Draws the pointer for a value proportion over a cap of the given radius. The artwork generator
        paints the film strips with it, so strip and drawn pointer look the same. */
    static void paintPointer (juce::Graphics& g, juce::Point<float> centre, float radius, float proportion,
                              bool macro, bool dark);

    ThemeManager* themeManager = nullptr;
    juce::String knobKey;
    int useBodyImage = 1; // 0 selects the film strip
    bool isMacro = false; // the centre knob: shorter, bolder pointer and a glow in the dark theme

private:
    /** The glow, the cap and the pointer for a value. */
    void paintFace (juce::Graphics& g, const BitmapKnobAsset& asset, float proportion, bool dark);

    bool dragging = false;
    juce::Point<float> lastDragPosition;
    double dragProportion = 0.0;
    /** The cap picture at the knob's size on screen, and the whole face drawn with it. */
    CachedLayer bodyLayer, faceLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitmapKnob)
};
} // namespace tharn
