// The built LV2 bundle's description, read with lilv as LV2 hosts read it: the plug-in's class and maker, and
// each parameter's value type, unit, range and named values.
#include "PluginContract.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <map>
#include <memory>

using namespace tharn::hosttest;

namespace
{
// Each prefix keeps its closing "#" or "/", because full URIs are formed by simply appending the
// term.
const juce::String lv2Core = "http://lv2plug.in/ns/lv2core#";
const juce::String atomNs = "http://lv2plug.in/ns/ext/atom#";
const juce::String unitsNs = "http://lv2plug.in/ns/extensions/units#";
const juce::String rdfsNs = "http://www.w3.org/2000/01/rdf-schema#";
const juce::String rdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const juce::String foafNs = "http://xmlns.com/foaf/0.1/";
const juce::String doapNs = "http://usefulinc.com/ns/doap#";

// lilv hands query results to the caller to free. These deleters tie that to scope, and unique_ptr
// skips them for null.
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct NodesDeleter
{
    void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); }
};
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

/** The bundle loaded into a lilv world, with the plug-in's own data read. */
class Description
{
public:
    Description()
    {
        // lilv expects a bundle URI to end with a slash, which getFullPathName leaves out. Only
        // this bundle is loaded, so plug-ins installed on the machine cannot affect the result.
        const auto bundlePath = juce::File (THARN_LV2_BUNDLE).getFullPathName() + "/";
        const Node bundle (lilv_new_file_uri (world, nullptr, bundlePath.toRawUTF8()));
        lilv_world_load_bundle (world, bundle.get());
        // The plug-in belongs to the world and is not freed separately. It is null when the bundle
        // does not declare the URI.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (THARN_LV2_URI).get());
        if (plugin != nullptr)
            lilv_plugin_get_class (plugin); // reads the plug-in's data files
    }

    // Nodes made from this world must be released before it, so a Description has to outlive each
    // Node and Nodes taken from it.
    ~Description() { lilv_world_free (world); }

    // A copy would free the same world twice.
    Description (const Description&) = delete;
    Description& operator= (const Description&) = delete;

    const LilvPlugin* getPlugin() const { return plugin; }

    Node uri (const juce::String& text) const { return Node (lilv_new_uri (world, text.toRawUTF8())); }

    /** The one value of a subject's property, or null. */
    Node get (const LilvNode* subject, const juce::String& property) const
    {
        // The null object is a wildcard: lilv returns a value that completes the statement.
        return Node (lilv_world_get (world, subject, uri (property).get(), nullptr));
    }

    Nodes findAll (const LilvNode* subject, const juce::String& property) const
    {
        return Nodes (lilv_world_find_nodes (world, subject, uri (property).get(), nullptr));
    }

    bool has (const LilvNode* subject, const juce::String& property, const juce::String& object) const
    {
        // Asks for one exact statement, which suits properties with several values, such as a
        // plug-in's types.
        return lilv_world_ask (world, subject, uri (property).get(), uri (object).get());
    }

    /** The plug-in's parameter of the given ID, as it names it in its description. */
    Node parameter (const juce::String& id) const { return uri (juce::String (THARN_LV2_URI) + ":" + id); }

private:
    // Declared first so that the world exists before the constructor body uses it.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

juce::String text (const LilvNode* node)
{
    // A missing property becomes an empty string, so a comparison fails with a readable message
    // instead of reading a null node.
    return node == nullptr ? juce::String() : juce::String::fromUTF8 (lilv_node_as_string (node));
}

/** Part of the parameter table that only the LV2 description shows: value types and units. */
const std::map<juce::String, juce::String>& valueTypes()
{
    // Parameters not listed here are expected to be "Float".
    static const std::map<juce::String, juce::String> types{
        {"mode", "Int"}, {"oversample", "Int"}, {"theme", "Int"}, {"sync", "Bool"}, {"bypass", "Bool"}};
    return types;
}

juce::String expectedUnit (const juce::String& label)
{
    static const std::map<juce::String, juce::String> units{
        {"dB", "db"}, {"ms", "ms"}, {"s", "s"}, {"Hz", "hz"}, {"%", "pc"}};
    const auto found = units.find (label);
    // "%" gives the units prefix followed by "pc". A label outside the table gives an empty
    // string, which matches what text returns when no unit is declared.
    return found != units.end() ? unitsNs + found->second : juce::String();
}

class Lv2Description : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so pluginUri can rely on a
    // plug-in being there.
    void SetUp() override { ASSERT_NE (description.getPlugin(), nullptr) << "no plug-in " << THARN_LV2_URI; }

    const LilvNode* pluginUri() const { return lilv_plugin_get_uri (description.getPlugin()); }

    Description description;
};
} // namespace

TEST_F (Lv2Description, ClassesThePluginAsADelayAndAReverb)
{
    EXPECT_TRUE (description.has (pluginUri(), rdfNs + "type", lv2Core + "DelayPlugin"));
    EXPECT_TRUE (description.has (pluginUri(), rdfNs + "type", lv2Core + "ReverbPlugin"));
}

TEST_F (Lv2Description, NamesTheMakerWithAHomepageAndAMailAddress)
{
    const auto maintainer = description.get (pluginUri(), doapNs + "maintainer");
    // The maintainer node is the subject of the lookups below, so the test stops here without it.
    ASSERT_NE (maintainer, nullptr);
    EXPECT_EQ (text (description.get (maintainer.get(), foafNs + "name").get()), manufacturerName);
    EXPECT_EQ (text (description.get (maintainer.get(), foafNs + "homepage").get()),
               "https://varnellabs.com");
    // All addresses are fetched, not just one, so that an extra address fails the test as well.
    const auto addresses = description.findAll (maintainer.get(), foafNs + "mbox");
    ASSERT_EQ (lilv_nodes_size (addresses.get()), 1u);
    EXPECT_EQ (text (lilv_nodes_get_first (addresses.get())), "mailto:support@varnellabs.com");
}

namespace
{
// Each case builds its own world and receives a pointer into the contract table, so cases share no
// lilv state.
class Lv2DescribedParameter : public ::testing::TestWithParam<const ParameterContract*>
{
protected:
    const ParameterContract& contract = *GetParam();
    Description description;
    // Declared after description because it is made from that world. Members are destroyed in
    // reverse order, so the node is freed first.
    Node parameter = description.parameter (contract.id);
};

std::string describedParameterLabel (const ::testing::TestParamInfo<const ParameterContract*>& info)
{
    // GoogleTest accepts only letters, digits and underscores in these names and needs them
    // unique, which the parameter IDs must therefore satisfy.
    return info.param->id.toStdString();
}

std::vector<const ParameterContract*> everyContract()
{
    std::vector<const ParameterContract*> contracts;
    // The loop takes references so that the addresses point at the table's entries and not at
    // copies. The table must stay in place while the tests run.
    for (const auto& contract : parameterContracts())
        contracts.push_back (&contract);
    return contracts;
}
} // namespace

TEST_P (Lv2DescribedParameter, DeclaresItsValueTypeUnitAndPlainRange)
{
    // For "mode" this expects the atom prefix followed by "Int".
    const auto type = valueTypes().count (contract.id) != 0 ? valueTypes().at (contract.id) : "Float";
    EXPECT_EQ (text (description.get (parameter.get(), rdfsNs + "range").get()), atomNs + type);
    EXPECT_EQ (text (description.get (parameter.get(), unitsNs + "unit").get()),
               expectedUnit (contract.label));
    EXPECT_FLOAT_EQ (lilv_node_as_float (description.get (parameter.get(), lv2Core + "minimum").get()),
                     contract.range.start);
    EXPECT_FLOAT_EQ (lilv_node_as_float (description.get (parameter.get(), lv2Core + "maximum").get()),
                     contract.range.end);
    EXPECT_FLOAT_EQ (lilv_node_as_float (description.get (parameter.get(), lv2Core + "default").get()),
                     contract.defaultValue);
    // Port properties describe ports; a parameter carries none.
    EXPECT_EQ (lilv_nodes_size (description.findAll (parameter.get(), lv2Core + "portProperty").get()), 0u);
}

TEST_P (Lv2DescribedParameter, NamesEachOfItsValuesAtItsPlainValue)
{
    const auto points = description.findAll (parameter.get(), lv2Core + "scalePoint");
    // Keying the labels by value makes the comparison independent of the order in which lilv
    // returns the points.
    std::map<int, juce::String> labelsByValue;
    LILV_FOREACH (nodes, iterator, points.get())
    {
        // The point is borrowed from the collection, which therefore has to stay alive through the
        // loop.
        const auto* point = lilv_nodes_get (points.get(), iterator);
        labelsByValue[lilv_node_as_int (description.get (point, rdfNs + "value").get())] =
            text (description.get (point, rdfsNs + "label").get());
    }

    // A choice's plain value is its index, so choices A and B expect 0 for A and 1 for B. A
    // parameter without choices expects an empty map and so must declare no scale points.
    std::map<int, juce::String> expected;
    for (int index = 0; index < contract.choices.size(); ++index)
        expected[index] = contract.choices[index];
    EXPECT_EQ (labelsByValue, expected);
}

// Runs both parameterised tests once for each contract, with the parameter's ID as the last part
// of the test name.
INSTANTIATE_TEST_SUITE_P (Parameters, Lv2DescribedParameter, ::testing::ValuesIn (everyContract()),
                          describedParameterLabel);
