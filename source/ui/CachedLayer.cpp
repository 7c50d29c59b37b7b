/*
 * Keeps one painted picture and copies it out until something it depends on changes. A draw
 * compares the stored area, scale, key and pixel format with the wanted ones; on a mismatch it
 * makes a new picture and lets the caller paint into it through callerToPicture. drawPicture then
 * copies it out through the inverse of that same transform. The key functions fold a picture's
 * inputs into one number, so an input left out of the key does not cause a repaint.
 */
#include "ui/CachedLayer.h"

#include <cstring>

namespace tharn
{
void CachedLayer::clear()
{
    picture = {};
}

namespace
{
constexpr std::uint64_t fnvPrime = 1099511628211ull;
}

std::uint64_t CachedLayer::keyOf (std::initializer_list<std::uint64_t> parts) noexcept
{
    // FNV-1a over the parts' bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (auto part : parts)
        for (int byte = 0; byte < 8; ++byte)
            hash = (hash ^ ((part >> (8 * byte)) & 0xffu)) * fnvPrime;
    return hash;
}

std::uint64_t CachedLayer::keyOf (std::uint64_t key, const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t index = 0; index < size; ++index)
        key = (key ^ bytes[index]) * fnvPrime;
    return key;
}

std::uint64_t CachedLayer::identityOf (const juce::Image& image) noexcept
{
    // Copies of a juce::Image share their pixel data and so get the same identity; painting into
    // the image does not change it.
    return static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (image.getPixelData()));
}

std::uint64_t CachedLayer::bitsOf (float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

bool CachedLayer::needsPainting (juce::Rectangle<int> area, float scale, std::uint64_t key,
                                 bool opaque) const noexcept
{
    return !picture.isValid() || area != pictureArea || scale != pictureScale || key != pictureKey ||
           opaque != (picture.getFormat() == juce::Image::RGB);
}

juce::Image& CachedLayer::beginPainting (juce::Rectangle<int> area, float scale, std::uint64_t key,
                                         bool opaque)
{
    const auto pixels = (area.toFloat() * scale).getSmallestIntegerContainer();
    // An area of 101 by 50 at the origin, at scale 1.5, needs 151.5 by 75 pixels and gets 152 by
    // 75.
    picture = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, std::max (pixels.getWidth(), 1),
                           std::max (pixels.getHeight(), 1), true);
    pictureArea = area;
    pictureScale = scale;
    pictureKey = key;
    return picture;
}

juce::AffineTransform CachedLayer::callerToPicture() const noexcept
{
    // Uses the rounded size, 152 / 101 in that example instead of 1.5, so the picture's edges meet
    // the area's edges. The area must not be empty, which draw checks first.
    return juce::AffineTransform::translation ((float)-pictureArea.getX(), (float)-pictureArea.getY())
        .scaled ((float)picture.getWidth() / (float)pictureArea.getWidth(),
                 (float)picture.getHeight() / (float)pictureArea.getHeight());
}

void CachedLayer::drawPicture (juce::Graphics& g) const
{
    // Only the part inside the clip is handed on: the renderer would otherwise cut everything else away
    // from the whole picture, one uncovered rectangle at a time, on every repaint.
    const auto toPicture = callerToPicture();
    const auto visible =
        g.getClipBounds().toFloat().transformedBy (toPicture).getSmallestIntegerContainer().getIntersection (
            picture.getBounds());
    if (visible.isEmpty())
        return;

    // At the scale it was painted for, the picture lands on whole pixels and is copied, not resampled.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The clipped image starts at its own origin, so it is first moved back to its place in the
    // picture.
    g.drawImageTransformed (picture.getClippedImage (visible),
                            juce::AffineTransform::translation ((float)visible.getX(), (float)visible.getY())
                                .followedBy (toPicture.inverted()));
}
} // namespace tharn
