#include "ParameterText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tharn::render
{
namespace
{
/** A finite decimal number at the start of text and whatever follows it. */
std::optional<std::pair<double, juce::String>> splitLeadingNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty() || std::isspace (static_cast<unsigned char> (utf8.front())))
        return std::nullopt;

    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || !std::isfinite (value))
        return std::nullopt;
    return std::make_pair (value, juce::String::fromUTF8 (end));
}

float proportionOf (int index, int numChoices)
{
    return numChoices > 1 ? static_cast<float> (index) / static_cast<float> (numChoices - 1) : 0.0f;
}

/** A number followed by the parameter's unit as hosts show it, optionally with a k (thousand) or m
    (thousandth) before it: "5.2 kHz", "5.2k", "50%", "-3 dB", "200 ms" for a unit of seconds. */
std::optional<double> parseNumberWithUnit (const juce::String& text, const juce::String& unit)
{
    const auto number = splitLeadingNumber (text);
    if (!number)
        return std::nullopt;

    const auto value = number->first;
    const auto suffix = number->second.trim();
    if (suffix.isEmpty() || (unit.isNotEmpty() && suffix.equalsIgnoreCase (unit)))
        return value;

    const auto prefix = suffix[0];
    const auto afterPrefix = suffix.substring (1);
    const bool namesUnit =
        afterPrefix.isEmpty() || (unit.isNotEmpty() && afterPrefix.equalsIgnoreCase (unit));
    if ((prefix == 'k' || prefix == 'K') && namesUnit)
        return value * 1000.0;
    if (prefix == 'm' && afterPrefix.isNotEmpty() && namesUnit) // a lone "m" could mean anything
        return value / 1000.0;
    return std::nullopt;
}
} // namespace

std::optional<double> parseNumber (const juce::String& text)
{
    const auto number = splitLeadingNumber (text);
    if (!number || number->second.isNotEmpty())
        return std::nullopt;
    return number->first;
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

juce::String describeChoices (const juce::RangedAudioParameter& parameter)
{
    juce::StringArray choices;
    const auto names = parameter.getAllValueStrings();
    for (int index = 0; index < names.size(); ++index)
        choices.add (formatPlainValue (parameter.convertFrom0to1 (proportionOf (index, names.size()))) + " " +
                     names[index]);
    return choices.joinIntoString (", ");
}

std::optional<double> parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto names = parameter.getAllValueStrings();
    if (names.isEmpty())
        return parseNumberWithUnit (text, parameter.getLabel());

    auto index = names.indexOf (text, true);
    if (index < 0 && parameter.isBoolean())
    {
        // The other words hosts take for a switch.
        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            index = 1;
        else if (text.equalsIgnoreCase ("false") || text.equalsIgnoreCase ("no"))
            index = 0;
    }
    if (index < 0)
        return parseNumber (text);
    return parameter.convertFrom0to1 (proportionOf (index, names.size()));
}
} // namespace tharn::render
