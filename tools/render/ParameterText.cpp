#include "ParameterText.h"

#include <cmath>

namespace tharn::render
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty() || std::isspace (static_cast<unsigned char> (utf8.front())))
        return std::nullopt;

    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || !std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String formatPlainValue (float value)
{
    // Six significant digits show every value of the parameter ranges exactly and hide float noise
    // such as 6.19999981 for 6.2.
    return juce::String::formatted ("%g", static_cast<double> (value));
}

juce::String describeRange (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    auto text = formatPlainValue (range.start) + " .. " + formatPlainValue (range.end);

    if (const auto unit = parameter.getLabel(); unit.isNotEmpty())
        text << " " << unit;
    if (const auto names = parameter.getAllValueStrings(); !names.isEmpty())
        text << " (" << names.joinIntoString (", ") << ")";
    return text;
}

std::optional<double> parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    if (const auto number = parseNumber (text))
        return number;

    const auto names = parameter.getAllValueStrings();
    const int index = names.indexOf (text, true);
    if (index < 0)
        return std::nullopt;
    const auto proportion =
        names.size() > 1 ? static_cast<float> (index) / static_cast<float> (names.size() - 1) : 0.0f;
    return parameter.getNormalisableRange().convertFrom0to1 (proportion);
}
} // namespace tharn::render
