// Rewrites the scale points of an LV2 bundle's dsp.ttl in plain units.
//
// JUCE 7.0.5's LV2 wrapper writes each choice parameter's scale points as normalised values (0, 0.2 ... 1)
// while it declares the port's range in plain units (0 ... 5), so hosts label the choices wrongly and map
// their values to the wrong entries. Each scale point value v of a port with range [min, max] becomes
// min + v × (max − min). Ports whose range is 0 ... 1 are unchanged by that, so running it twice is harmless
// only for them; the build runs it once, right after the wrapper has written the file.
//
// Usage: tharn-lv2-scale-points <dsp.ttl>

#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace
{
std::optional<double> valueAfter (const std::string& line, const std::string& prefix)
{
    if (line.rfind (prefix, 0) != 0)
        return std::nullopt;
    try
    {
        return std::stod (line.substr (prefix.size()));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::string plainText (double value)
{
    std::ostringstream text;
    const double whole = std::round (value);
    if (std::abs (value - whole) < 1e-6)
        text << static_cast<long long> (whole);
    else
        text << value;
    return text.str();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tharn-lv2-scale-points <dsp.ttl>\n";
        return 2;
    }

    std::ifstream in (argv[1]);
    if (!in)
    {
        std::cerr << "tharn-lv2-scale-points: cannot read " << argv[1] << "\n";
        return 3;
    }

    std::ostringstream out;
    std::optional<double> minimum, maximum;
    for (std::string line; std::getline (in, line);)
    {
        if (line.rfind ("plug:", 0) == 0)
            minimum = maximum = std::nullopt;
        else if (auto low = valueAfter (line, "\tlv2:minimum "))
            minimum = low;
        else if (auto high = valueAfter (line, "\tlv2:maximum "))
            maximum = high;
        else if (auto point = valueAfter (line, "\t\trdf:value "); point && minimum && maximum)
            line = "\t\trdf:value " + plainText (*minimum + *point * (*maximum - *minimum)) + " ;";
        out << line << '\n';
    }
    in.close();

    std::ofstream rewritten (argv[1], std::ios::trunc);
    rewritten << out.str();
    if (!rewritten)
    {
        std::cerr << "tharn-lv2-scale-points: cannot write " << argv[1] << "\n";
        return 4;
    }
    return 0;
}
