#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace tharn
{
/** True when the bytes, up to the first zero byte, are well-formed UTF-8 with no sequence running past the
    end. JUCE's string readers step past the end of a buffer that stops inside a multi-byte sequence, so
    state blobs and preset files are checked with this before they are turned into text. */
inline bool isWellFormedUtf8 (const void* data, size_t numBytes)
{
    return numBytes == 0 || juce::CharPointer_UTF8::isValidString (
                                static_cast<const char*> (data),
                                static_cast<int> (std::min<size_t> (
                                    numBytes, static_cast<size_t> (std::numeric_limits<int>::max()))));
}

/** True unless the text holds a processing instruction anywhere but at its very start. Neither the plug-in's
    state nor its preset files ever do, and JUCE's XML reader can loop forever on one inside an element, so
    such text is refused before it is parsed. */
inline bool hasNoInnerProcessingInstruction (const juce::String& text)
{
    const auto first = text.indexOf ("<?");
    if (first < 0)
        return true;
    return text.substring (0, first).trim().isEmpty() && text.indexOf (first + 2, "<?") < 0;
}

/** True when no tree of the document gives the same property twice. XML forbids a repeated attribute, but
    JUCE's reader keeps both copies and so does a value tree made from them: the tree reads the first while
    its saved XML keeps the last, so a state restored from such a document would not restore to itself. */
inline bool hasUniquePropertyNames (const juce::ValueTree& tree)
{
    if (tree.getNumProperties() > 1)
    {
        std::vector<juce::String> names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.push_back (tree.getPropertyName (i).toString());
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return false;
    }
    for (const auto& child : tree)
        if (!hasUniquePropertyNames (child))
            return false;
    return true;
}
} // namespace tharn
