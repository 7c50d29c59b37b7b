#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace tharn
{
/** A still part of a picture, painted once at the size and display scale it is shown at and then copied
    pixel for pixel on every repaint, instead of being drawn again through a scaling transform. It is painted
    again when its area, the display scale or its key changes. */
class CachedLayer
{
public:
    /** Draws the layer into `area` of the context at the context's opacity. When it is out of date,
        `paintLayer` first paints it onto a transparent picture, in the same coordinates as `g`. A layer that
        covers its area completely can be kept without alpha (`opaque`), which copies faster. */
    template <typename PaintFunction>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, std::uint64_t key, PaintFunction&& paintLayer,
               bool opaque = false)
    {
        if (area.isEmpty())
            return;

        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (needsPainting (area, scale, key, opaque))
        {
            juce::Graphics layer (beginPainting (area, scale, key, opaque));
            layer.addTransform (callerToPicture());
            paintLayer (layer);
        }
        drawPicture (g);
    }

    /** Forgets the picture; the next draw paints it again. */
    void clear();

    /** Whether a picture is held (for tests and benchmarks). */
    bool isPainted() const noexcept { return picture.isValid(); }

    /** A key from what a picture is drawn from: images by identity, numbers by value. */
    static std::uint64_t keyOf (std::initializer_list<std::uint64_t> parts) noexcept;
    /** A key that goes on from another over the bytes of some data, such as a trace's samples. */
    static std::uint64_t keyOf (std::uint64_t key, const void* data, std::size_t size) noexcept;
    static std::uint64_t identityOf (const juce::Image& image) noexcept;
    static std::uint64_t bitsOf (float value) noexcept;

private:
    bool needsPainting (juce::Rectangle<int> area, float scale, std::uint64_t key,
                        bool opaque) const noexcept;
    /** Makes a fresh, transparent picture for the area and returns it. */
    juce::Image& beginPainting (juce::Rectangle<int> area, float scale, std::uint64_t key, bool opaque);
    /** From the caller's coordinates to the picture's pixels, and back. */
    juce::AffineTransform callerToPicture() const noexcept;
    void drawPicture (juce::Graphics& g) const;

    juce::Image picture;
    juce::Rectangle<int> pictureArea;
    float pictureScale = 0.0f;
    std::uint64_t pictureKey = 0;
};
} // namespace tharn
