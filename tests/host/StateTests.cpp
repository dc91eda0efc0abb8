#include "host/HostedPlugin.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
    using stateblobs::makeBlob;
    using stateblobs::makeRawBlob;

    std::string repeated (const std::string& part, size_t count)
    {
        std::string text;
        text.reserve (part.size() * count);
        for (size_t i = 0; i < count; ++i)
            text += part;
        return text;
    }

    /** Ends the test process when a call does not return in time, so that a
        hang fails with its name instead of stalling the run. */
    class Watchdog
    {
    public:
        Watchdog (std::string whatIn, std::chrono::milliseconds limit) : what (std::move (whatIn))
        {
            thread = std::thread ([this, limit]
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (! released.wait_for (lock, limit, [this] { return done; }))
                {
                    std::fprintf (stderr, "no return within %d ms: %s\n", (int) limit.count(), what.c_str());
                    std::_Exit (3);
                }
            });
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }
            released.notify_one();
            thread.join();
        }

    private:
        std::string what;
        std::mutex mutex;
        std::condition_variable released;
        bool done = false;
        std::thread thread;
    };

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

        /** Loads the blob as a host does and returns how long the module took;
            a module that has not returned after 10 s ends the run. */
        double loadTimed (const std::string& what, const juce::MemoryBlock& blob)
        {
            const auto hostState = testhost::wrapComponentState (blob);
            const Watchdog watchdog (what, std::chrono::seconds (10));
            const auto start = std::chrono::steady_clock::now();
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
            return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        }

        void expectFiniteValues (const std::string& what)
        {
            for (auto* parameter : plugin->getParameters())
                EXPECT_TRUE (std::isfinite (parameter->getValue()) && parameter->getValue() >= 0.0f
                             && parameter->getValue() <= 1.0f) << what << ": " << parameter->getName (64);
        }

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

TEST_F (HostedState, ParamWithoutAFiniteNumberKeepsItsCurrentValue)
{
    // Each case names drive with a value that is no finite number, beside a
    // mix that loads; the value may also be left out.
    const char* values[] { nullptr, "", "abc", "nan", "-nan", "inf", "-inf", "1e400", "-1e400", "5e09999099900",
                           "1e99999999999999999999" };

    for (const auto* text : values)
    {
        const std::string what = text == nullptr ? "no value" : std::string ("value '") + text + "'";
        testhost::findParameter (*plugin, "Drive")->setValueNotifyingHost (0.6f);
        testhost::findParameter (*plugin, "Mix")->setValueNotifyingHost (0.2f);
        testhost::pumpMessages (10);

        const juce::String drive = text == nullptr ? juce::String ("<PARAM id=\"drive\"/>")
                                                   : "<PARAM id=\"drive\" value=\"" + juce::String (text) + "\"/>";
        loadProcessorBlob (makeBlob (documentWithRoot ("CorvaneTessel", drive + "<PARAM id=\"mix\" value=\"0.5\"/>")));
        EXPECT_NEAR (value ("Drive"), 0.6f, 1.0e-6f) << what;
        EXPECT_NEAR (value ("Mix"), 0.5f, 1.0e-6f) << what;
    }
}

TEST_F (HostedState, NumbersLoadAsTheyAlwaysHave)
{
    // Finite numbers of any size are limited to the range; text after a
    // number is ignored, as it always was.
    struct Case { const char* value; float normalisedOutput; };
    const Case cases[] { { "1e45", 1.0f }, { "-1e45", 0.0f }, { "3.0 dB", 0.7f }, { " +3", 0.7f }, { "1e-400", 0.6f },
                         { "-6.000000000000000000000000001", 0.4f }, { "0x10", 0.6f } };

    for (const auto& c : cases)
    {
        testhost::findParameter (*plugin, "Output")->setValueNotifyingHost (0.1f);
        testhost::pumpMessages (10);
        loadProcessorBlob (makeBlob (documentWithRoot ("CorvaneTessel",
                                                       "<PARAM id=\"output\" value=\"" + juce::String (c.value) + "\"/>")));
        EXPECT_NEAR (value ("Output"), c.normalisedOutput, 1.0e-6f) << c.value;
    }
}

TEST_F (HostedState, HostileStatesReturnAtOnceAndChangeNothing)
{
    // Damaged and hostile states of every kind: structure, size, encoding,
    // entities and numbers. Each returns within a second (a few milliseconds
    // in a Release build) and leaves every parameter as it was.
    const std::string params = "<PARAM id=\"drive\" value=\"0.9\"/><PARAM id=\"mix\" value=\"0.25\"/>";
    const std::string laughs = "<!DOCTYPE CorvaneTessel [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>";

    std::string manyAttributes;
    for (int i = 0; i < 5000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";

    struct Case { std::string what; juce::MemoryBlock blob; };
    std::vector<Case> cases {
        { "processing instruction inside the root", makeRawBlob ("<CorvaneTessel><?pi?>x</CorvaneTessel>") },
        { "character reference cut off at the end", makeRawBlob ("<CorvaneTessel>&#x") },
        { "entity cut off at the end", makeRawBlob ("<CorvaneTessel>" + params + "&am") },
        { "comment never closed", makeRawBlob ("<CorvaneTessel>" + params + "<!-- ") },
        { "CDATA never closed", makeRawBlob ("<CorvaneTessel>" + params + "<![CDATA[") },
        { "attribute never closed", makeRawBlob ("<CorvaneTessel><PARAM id=\"drive\" value=\"0.9") },
        { "lone byte 0xFF after an element", makeRawBlob ("<l>\xff") },
        { "lone byte 0xFF in the root", makeRawBlob ("<CorvaneTessel>" + params + "\xff</CorvaneTessel>") },
        { "overlong UTF-8", makeRawBlob ("<CorvaneTessel a=\"\xc0\xaf\">" + params + "</CorvaneTessel>") },
        { "UTF-8 of a surrogate", makeRawBlob ("<CorvaneTessel a=\"\xed\xa0\x80\">" + params + "</CorvaneTessel>") },
        { "UTF-8 cut short", makeRawBlob ("<CorvaneTessel>" + params + "\xe2\x82") },
        { "UTF-16 text", makeRawBlob (std::string ("\xff\xfe<\0C\0/\0>\0", 10)) },
        { "reference to character 0", makeRawBlob ("<CorvaneTessel a=\"&#0;\">" + params + "</CorvaneTessel>") },
        { "unknown entity", makeRawBlob ("<CorvaneTessel a=\"&drive;\">" + params + "</CorvaneTessel>") },
        { "billion laughs", makeRawBlob (laughs + "<CorvaneTessel a=\"&g;\">" + params + "</CorvaneTessel>") },
        { "external entity", makeRawBlob ("<!DOCTYPE CorvaneTessel [<!ENTITY x SYSTEM \"/dev/zero\">]><CorvaneTessel>&x;"
                                          + params + "</CorvaneTessel>") },
        { "external document type", makeRawBlob ("<!DOCTYPE CorvaneTessel SYSTEM \"/dev/urandom\"><CorvaneTessel>"
                                                 + params + "</CorvaneTessel>") },
        { "exponent that overflows the framework's reader",
          makeRawBlob ("<CorvaneTessel><PARAM id=\"drive\" value=\"5e09999099900\"/></CorvaneTessel>") },
        { "60000 digits", makeRawBlob ("<CorvaneTessel><PARAM id=\"drive\" value=\"" + repeated ("9", 60000)
                                                + "\"/></CorvaneTessel>") },
        { "100000 levels deep", makeRawBlob ("<CorvaneTessel>" + repeated ("<a>", 100000) + params) },
        { "5000 attributes", makeRawBlob ("<CorvaneTessel" + manyAttributes + ">" + params + "</CorvaneTessel>") },
        { "100 KiB of parameters, beyond the limit", makeRawBlob ("<CorvaneTessel>" + repeated (params, 100000 / params.size())
                                              + "</CorvaneTessel>") },
        { "64 KiB of unknown children, within the limit",
          makeRawBlob ("<CorvaneTessel>" + repeated ("<x id=\"x\" value=\"1\"/>", 2600) + "</CorvaneTessel>") },
    };

    testhost::findParameter (*plugin, "Drive")->setValueNotifyingHost (0.6f);
    testhost::findParameter (*plugin, "Mix")->setValueNotifyingHost (0.7f);
    testhost::pumpMessages();

    for (const auto& c : cases)
    {
        const auto before = valuesOf (*plugin);
        const double milliseconds = loadTimed (c.what, c.blob);
        testhost::pumpMessages (10);
        EXPECT_LT (milliseconds, 1000.0) << c.what;
        EXPECT_EQ (valuesOf (*plugin), before) << c.what;
        expectFiniteValues (c.what);
    }

    // The instance is still whole: a good state loads after all of them, the
    // processing instructions in it passed over and what follows the root unread.
    EXPECT_LT (loadTimed ("processing instructions", makeRawBlob ("<CorvaneTessel><?a?>" + params + "<?b c?></CorvaneTessel>x")),
               1000.0);
    testhost::pumpMessages (10);
    EXPECT_NEAR (value ("Drive"), 0.9f, 1.0e-6f);
    EXPECT_NEAR (value ("Mix"), 0.25f, 1.0e-6f);
}
