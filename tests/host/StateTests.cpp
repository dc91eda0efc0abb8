#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    /** A blob in the framework's binary XML form: magic, length, text, NUL. */
    juce::MemoryBlock makeBlob (const juce::String& xmlText, std::optional<int> lengthField = {})
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (lengthField.value_or ((int) xmlText.getNumBytesAsUTF8()));
        out << xmlText;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::String documentWithRoot (const juce::String& root, const juce::String& params)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + ">" + params + "</" + root + ">";
    }

    const juce::String changedParams = "<PARAM id=\"drive\" value=\"0.9\"/><PARAM id=\"character\" value=\"3.0\"/>"
                                       "<PARAM id=\"tubetype\" value=\"1.0\"/><PARAM id=\"tapespeed\" value=\"1.0\"/>"
                                       "<PARAM id=\"tone\" value=\"-0.5\"/><PARAM id=\"mix\" value=\"0.25\"/>"
                                       "<PARAM id=\"output\" value=\"6.0\"/>";

    std::vector<float> valuesOf (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (auto* p : plugin.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    class HostedState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            plugin = testhost::loadPlugin (0.0);
            ASSERT_NE (plugin, nullptr);
        }

        void loadProcessorBlob (const juce::MemoryBlock& blob)
        {
            const auto hostState = testhost::wrapComponentState (blob);
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
            testhost::pumpMessages();
        }

        float value (const juce::String& name) { return testhost::findParameter (*plugin, name)->getValue(); }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_F (HostedState, BlobIsTheFrameworksBinaryXml)
{
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto blob = testhost::extractProcessorBlob (hostState);

    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (blob.getSize() - 9));
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) blob.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CorvaneTessel");
    EXPECT_EQ (xml->getNumChildElements(), 7);
    for (auto* param : xml->getChildIterator())
        EXPECT_EQ (param->getTagName(), "PARAM");
    EXPECT_EQ (xml->getChildByAttribute ("id", "output")->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ ((float) xml->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 0.3f);
}

TEST_F (HostedState, RoundTripRestoresAnotherInstanceExactly)
{
    const float changed[] { 0.83f, 2.0f / 3.0f, 1.0f, 1.0f, 0.1f, 0.42f, 0.25f };
    const auto& parameters = plugin->getParameters();
    for (int i = 0; i < 7; ++i)
        parameters[i]->setValueNotifyingHost (changed[i]);
    testhost::pumpMessages();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    auto other = testhost::loadPlugin (0.0);
    ASSERT_NE (other, nullptr);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    testhost::pumpMessages();

    const auto restored = valuesOf (*other);
    const auto original = valuesOf (*plugin);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ (restored[(size_t) i], original[(size_t) i]) << parameters[i]->getName (64);
}

TEST_F (HostedState, FreshStateRestoresDefaults)
{
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    auto other = testhost::loadPlugin (0.0);
    other->getParameters()[0]->setValueNotifyingHost (0.9f);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    testhost::pumpMessages();
    EXPECT_EQ (valuesOf (*other), valuesOf (*plugin));
}

TEST_F (HostedState, ForeignOrDamagedBlobsAreIgnored)
{
    const auto goodText = documentWithRoot ("CorvaneTessel", changedParams);
    const auto good = makeBlob (goodText);

    struct Case { const char* what; juce::MemoryBlock blob; };
    std::vector<Case> cases;
    for (size_t size = 1; size <= 8; ++size)
        cases.push_back ({ "8 bytes or fewer", juce::MemoryBlock (good.getData(), size) });

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    cases.push_back ({ "wrong magic", wrongMagic });
    cases.push_back ({ "length 0", makeBlob (goodText, 0) });
    cases.push_back ({ "negative length", makeBlob (goodText, -5) });
    cases.push_back ({ "root of another name", makeBlob (documentWithRoot ("OtherPlugin", changedParams)) });
    cases.push_back ({ "XML cut short", makeBlob (goodText.substring (0, goodText.length() - 40)) });
    cases.push_back ({ "length cuts the text", makeBlob (goodText, goodText.length() - 20) });
    cases.push_back ({ "not XML", makeBlob ("this is not a document") });

    for (const auto& c : cases)
    {
        const auto before = valuesOf (*plugin);
        loadProcessorBlob (c.blob);
        EXPECT_EQ (valuesOf (*plugin), before) << c.what;
    }
}

TEST_F (HostedState, RootNameIgnoresLetterCase)
{
    for (auto root : { "CORVANETESSEL", "corvanetessel", "CorvaneTessel" })
    {
        auto fresh = testhost::loadPlugin (0.0);
        plugin = std::move (fresh);
        loadProcessorBlob (makeBlob (documentWithRoot (root, changedParams)));
        EXPECT_NEAR (value ("Drive"), 0.9f, 1.0e-6f) << root;
        EXPECT_NEAR (value ("Character"), 1.0f, 1.0e-6f) << root;
        EXPECT_NEAR (value ("Output"), 0.8f, 1.0e-6f) << root;
    }
}

TEST_F (HostedState, LengthLargerThanTheDataIsCutToTheData)
{
    const auto text = documentWithRoot ("CorvaneTessel", changedParams);
    loadProcessorBlob (makeBlob (text, text.length() + 1000));
    EXPECT_NEAR (value ("Drive"), 0.9f, 1.0e-6f);
}

TEST_F (HostedState, MissingParameterKeepsItsCurrentValue)
{
    testhost::findParameter (*plugin, "Mix")->setValueNotifyingHost (0.6f);
    testhost::pumpMessages();

    loadProcessorBlob (makeBlob (documentWithRoot ("CorvaneTessel",
                                                   "<PARAM id=\"drive\" value=\"0.9\"/><PARAM id=\"output\" value=\"-18.0\"/>"
                                                   "<PARAM id=\"unknown\" value=\"5\"/>")));
    EXPECT_NEAR (value ("Mix"), 0.6f, 1.0e-6f);
    EXPECT_NEAR (value ("Drive"), 0.9f, 1.0e-6f);
    EXPECT_NEAR (value ("Output"), 0.0f, 1.0e-6f);
}

TEST_F (HostedState, NonNumericValueNeverBecomesNaN)
{
    testhost::findParameter (*plugin, "Drive")->setValueNotifyingHost (0.6f);
    testhost::pumpMessages();

    loadProcessorBlob (makeBlob (documentWithRoot ("CorvaneTessel",
                                                   "<PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"mix\" value=\"0.5\"/>")));
    EXPECT_NEAR (value ("Drive"), 0.6f, 1.0e-6f);
    EXPECT_NEAR (value ("Mix"), 0.5f, 1.0e-6f);
}
