/*
 * Tests how the plug-in saves and restores its state. It covers the framework's binary XML blob,
 * round trips between instances, and many damaged or hostile blobs and component states, which
 * must be ignored quickly with every parameter kept. HostedState loads a fresh instance through a
 * JUCE host for each test. Its helpers wrap a processor blob as a host state, time each load under
 * a Watchdog that ends the process after 10 s, and compare all parameter values before and after.
 * The StreamedState test instead uses the direct host and one module, feeding the saved state
 * through StateStream shapes.
 */
#include "host/DirectHost.h"
#include "host/HostedPlugin.h"
#include "host/StateStream.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#if JUCE_LINUX
 #include <sys/resource.h>
#endif

namespace
{
    using stateblobs::makeBlob;
    using stateblobs::makeRawBlob;

    // Builds the long texts for the hostile cases, reserving once so that up to 100000 parts do
    // not make the string grow step by step.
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
            // The thread waits up to the limit for done. The predicate also covers a release that
            // comes before the wait begins, and spurious wakeups.
            thread = std::thread ([this, limit]
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (! released.wait_for (lock, limit, [this] { return done; }))
                {
                    std::fprintf (stderr, "no return within %d ms: %s\n", (int) limit.count(), what.c_str());
                    // _Exit ends the process at once without running destructors, so a call hung
                    // on another thread cannot hold up the exit. The message is written to stderr
                    // first, which is unbuffered.
                    std::_Exit (3);
                }
            });
        }

        ~Watchdog()
        {
            {
                // done is set under the lock, so the waiting thread cannot miss it between its
                // check and its wait.
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }
            released.notify_one();
            // The join is needed because destroying a joinable std::thread calls std::terminate.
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

    // Values in the parameters' own units. Character 3.0 is the fourth choice (normalised 1.0),
    // output 6.0 dB is (6 + 18) / 30 = 0.8, and drive and mix are already 0..1.
    const juce::String changedParams = "<PARAM id=\"drive\" value=\"0.9\"/><PARAM id=\"character\" value=\"3.0\"/>"
                                       "<PARAM id=\"tubetype\" value=\"1.0\"/><PARAM id=\"tapespeed\" value=\"1.0\"/>"
                                       "<PARAM id=\"tone\" value=\"-0.5\"/><PARAM id=\"mix\" value=\"0.25\"/>"
                                       "<PARAM id=\"output\" value=\"6.0\"/>";

    // Collects every parameter in host order, Bypass included, so comparing two results checks all
    // of them at once.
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
            // Messages are pumped before the test reads any value, so values that arrive through
            // the message loop are already in place.
            testhost::pumpMessages();
        }

        float value (const juce::String& name) { return testhost::findParameter (*plugin, name)->getValue(); }

        /** Loads the blob as a host does and returns how long the module took;
            a module that has not returned after 10 s ends the run. */
        double loadTimed (const std::string& what, const juce::MemoryBlock& blob)
        {
            const auto hostState = testhost::wrapComponentState (blob);
            // The watchdog is armed before the clock starts and stops only when it goes out of
            // scope, after the time is taken, so joining its thread is not counted.
            const Watchdog watchdog (what, std::chrono::seconds (10));
            const auto start = std::chrono::steady_clock::now();
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
            return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        }

        /** Loads the state as a host does and expects it back within the
            limit, with every parameter as it was. */
        void expectIgnoredWithin (double limitMilliseconds, const std::string& what, const juce::MemoryBlock& state)
        {
            const auto before = valuesOf (*plugin);
            const double milliseconds = loadTimed (what, state);
            // Messages are pumped before comparing, so a change that arrives late still fails the
            // comparison.
            testhost::pumpMessages (10);
            EXPECT_LT (milliseconds, limitMilliseconds) << what;
            EXPECT_EQ (valuesOf (*plugin), before) << what;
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

    // The blob holds 4 magic bytes, a 4-byte little-endian text length, the UTF-8 text and then a
    // zero byte. So the length is the size minus 9, and the text starts at offset 8.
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
    // Values are stored in the parameters' own units: output as 0 dB, drive as its 0.3.
    EXPECT_EQ (xml->getChildByAttribute ("id", "output")->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ ((float) xml->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 0.3f);
}

TEST_F (HostedState, RoundTripRestoresAnotherInstanceExactly)
{
    // One value per parameter in host order: drive 0.83, Character 2/3 (Iron), both two-way
    // choices at their second, tone 0.1, mix 0.42 and output 0.25.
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
    // The second instance is moved off its defaults first, so only the loaded state can bring
    // Drive back.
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
    // The header takes 8 bytes, so none of these sizes holds any text.
    for (size_t size = 1; size <= 8; ++size)
        cases.push_back ({ "8 bytes or fewer", juce::MemoryBlock (good.getData(), size) });

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    cases.push_back ({ "wrong magic", wrongMagic });
    cases.push_back ({ "length 0", makeBlob (goodText, 0) });
    cases.push_back ({ "negative length", makeBlob (goodText, -5) });
    cases.push_back ({ "root of another name", makeBlob (documentWithRoot ("OtherPlugin", changedParams)) });
    cases.push_back ({ "XML cut short", makeBlob (goodText.substring (0, goodText.length() - 40)) });
    // The declared length ends 20 characters before the text does, so the closing tag is lost.
    cases.push_back ({ "length cuts the text", makeBlob (goodText, goodText.length() - 20) });
    cases.push_back ({ "not XML", makeBlob ("this is not a document") });

    for (const auto& c : cases)
    {
        // Values are taken for each case, so a case that slipped through cannot hide a later one.
        const auto before = valuesOf (*plugin);
        loadProcessorBlob (c.blob);
        EXPECT_EQ (valuesOf (*plugin), before) << c.what;
    }
}

TEST_F (HostedState, RootNameIgnoresLetterCase)
{
    for (auto root : { "CORVANETESSEL", "corvanetessel", "CorvaneTessel" })
    {
        // A fresh instance is loaded for each spelling, so values left by an earlier round cannot
        // make a later one pass.
        auto fresh = testhost::loadPlugin (0.0);
        plugin = std::move (fresh);
        loadProcessorBlob (makeBlob (documentWithRoot (root, changedParams)));
        EXPECT_NEAR (value ("Drive"), 0.9f, 1.0e-6f) << root;
        EXPECT_NEAR (value ("Character"), 1.0f, 1.0e-6f) << root;
        // Output 6.0 dB in the blob is (6 + 18) / 30 = 0.8.
        EXPECT_NEAR (value ("Output"), 0.8f, 1.0e-6f) << root;
    }
}

TEST_F (HostedState, LengthLargerThanTheDataIsCutToTheData)
{
    const auto text = documentWithRoot ("CorvaneTessel", changedParams);
    // The blob declares 1000 bytes more than it carries, and the load uses what is there.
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
    // Mix is absent and keeps 0.6, and the unknown id is passed over. -18 dB is the bottom of
    // Output's range, 0.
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
        // Drive and Mix are set away from the blob's values each round, so a rejected drive still
        // reads 0.6 and a loaded mix reads 0.5.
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
    // Normalised Output values: 3 dB is 0.7 and -6 is 0.4. 1e-400 underflows to 0 dB, which is
    // 0.6. "0x10" reads as 0 with the rest ignored, again 0.6. 1e45 and -1e45 clamp to the ends.
    const Case cases[] { { "1e45", 1.0f }, { "-1e45", 0.0f }, { "3.0 dB", 0.7f }, { " +3", 0.7f }, { "1e-400", 0.6f },
                         { "-6.000000000000000000000000001", 0.4f }, { "0x10", 0.6f } };

    for (const auto& c : cases)
    {
        // Output is moved to 0.1 before each case, so every expected value proves a load took
        // place.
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
    // Each entity repeats the one before it ten times, and a is 10 characters, so g would expand
    // to 10^7 characters.
    const std::string laughs = "<!DOCTYPE CorvaneTessel [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>";

    std::string manyAttributes;
    for (int i = 0; i < 5000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";

    struct Case { std::string what; juce::MemoryBlock blob; };
    // The two size cases sit on either side of the limit. 1639 copies of the 61-byte params make
    // 99 979 bytes, while 2600 unknown children of 21 bytes make 54 600.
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

    // Drive and Mix differ from the 0.9 and 0.25 that the cases carry, so any case that loaded
    // them would show.
    testhost::findParameter (*plugin, "Drive")->setValueNotifyingHost (0.6f);
    testhost::findParameter (*plugin, "Mix")->setValueNotifyingHost (0.7f);
    testhost::pumpMessages();

    for (const auto& c : cases)
    {
        expectIgnoredWithin (1000.0, c.what, c.blob);
        // Even a state that is rejected must not leave a value outside 0..1.
        expectFiniteValues (c.what);
    }

    // The instance is still whole: a good state loads after all of them, the
    // processing instructions in it passed over and what follows the root unread.
    EXPECT_LT (loadTimed ("processing instructions", makeRawBlob ("<CorvaneTessel><?a?>" + params + "<?b c?></CorvaneTessel>x")),
               1000.0);
    // The last state loads: its processing instructions are skipped and the x after the root is
    // never read.
    testhost::pumpMessages (10);
    EXPECT_NEAR (value ("Drive"), 0.9f, 1.0e-6f);
    EXPECT_NEAR (value ("Mix"), 0.25f, 1.0e-6f);
}

namespace
{
    using stateblobs::componentState;
    using stateblobs::privateData;
    using stateblobs::privateDataName;

    // Joins the parts end to end, with nothing between them.
    juce::MemoryBlock bytes (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryOutputStream out;
        for (const auto& part : parts)
            out << part;
        return out.getMemoryBlock();
    }

    // No terminator is added; where a zero is needed, it is part of s.
    juce::MemoryBlock text (const std::string& s) { return { s.data(), s.size() }; }
    // Uses JUCE's writeCompressedInt encoding, as the counts in the private data are read.
    juce::MemoryBlock compressedInt (int value) { juce::MemoryOutputStream out; out.writeCompressedInt (value); return out.getMemoryBlock(); }

    /** The largest memory this process has held so far, where the system tells. */
    std::optional<long> peakKilobytes()
    {
       #if JUCE_LINUX
        // On Linux ru_maxrss is in kilobytes. On other systems there is no figure, and the memory
        // check below is skipped.
        rusage usage {};
        if (getrusage (RUSAGE_SELF, &usage) == 0)
            return usage.ru_maxrss;
       #endif
        return std::nullopt;
    }
}

TEST_F (HostedState, DamagedComponentStatesReturnAtOnceAndChangeNothing)
{
    // Whole component states, as a host reads them from a damaged project:
    // they reach the framework's own readers before the plug-in's. Each
    // returns within 100 ms, holds no memory beyond its size and changes no
    // parameter, Bypass included.
    const auto changed = makeBlob (documentWithRoot ("CorvaneTessel", changedParams));
    const auto offTree = privateData (false);
    // The tree's name with its terminating zero; the cases follow it with counts made by
    // compressedInt.
    const auto nameOfTree = text (std::string (privateDataName) + '\0');
    // A property named Bypass, built from its name, a compressed 1 and one further byte.
    const auto bypassProperty = bytes ({ text (std::string ("Bypass") + '\0'), compressedInt (1), text ("\x03") });
    const auto binary = [] (const std::string& value)
    {
        return makeRawBlob ("<CorvaneTessel><Data base64:blob=\"" + value + "\"/></CorvaneTessel>");
    };

    // 20000 records of 5 bytes, 100 000 bytes in all.
    std::string deepChildren;
    for (int i = 0; i < 20000; ++i)
        deepChildren += std::string ("x\0\0\x01\x01", 5);

    struct Case { std::string what; juce::MemoryBlock state; };
    // The trailer cases go just past, far past and wrapping below zero, to 2^63, and to zero. Each
    // one's declared size is set through componentState's third argument.
    const Case cases[] {
        { "binary attribute declaring 300 MB", binary ("300000000.a") },
        { "binary attribute declaring 2 GB, three times",
          makeRawBlob ("<CorvaneTessel><D base64:a=\"2147483647.a\" base64:b=\"2147483647.b\" base64:c=\"2147483647.c\"/></CorvaneTessel>") },
        { "binary attribute of negative size", binary ("-5.aGVsbG8") },
        { "binary attribute larger than its text", binary ("4096.aGVsbG8") },
        { "trailer size beyond the state", componentState (changed, offTree, 0x80000010) },
        { "trailer size one beyond the state", componentState (changed, offTree, changed.getSize() + offTree.getSize() + 1) },
        { "trailer size that wraps below zero", componentState (changed, offTree, ~(juce::uint64) 0 - 15) },
        { "trailer size of half the range", componentState (changed, offTree, (juce::uint64) 1 << 63) },
        { "trailer size zero", componentState (changed, offTree, 0) },
        { "trailer size the state's length", componentState (changed, offTree, changed.getSize() + offTree.getSize() + 31) },
        { "trailer without room for its zero bytes", componentState (changed, offTree, changed.getSize() + offTree.getSize() + 8) },
        { "trailer whose zero bytes are not zero", componentState (changed, offTree, {}, 1) },
        { "trailer alone, its size beyond it", bytes ({ text ("\x40\0\0\0\0\0\0\0"), text (privateDataName) }) },
        { "private data cut short", componentState (changed, juce::MemoryBlock (offTree.getData(), offTree.getSize() - 3)) },
        { "private data counting 2^31 properties", componentState (changed, bytes ({ nameOfTree, compressedInt (0x7fffffff) })) },
        { "private data counting 2^31 children",
          componentState (changed, bytes ({ nameOfTree, compressedInt (1), bypassProperty, compressedInt (0x7fffffff) })) },
        { "private data with 20000 levels of children",
          componentState (changed, bytes ({ nameOfTree, compressedInt (0), compressedInt (1), text (deepChildren) })) },
        { "private data with a property beside Bypass",
          componentState (changed, bytes ({ nameOfTree, compressedInt (2), bypassProperty, bypassProperty, compressedInt (0) })) },
        { "private data with Bypass as a number", componentState (changed, privateData (0)) },
        { "private data of another tree", componentState (changed, privateData (false, "Other")) },
    };

    testhost::findParameter (*plugin, "Drive")->setValueNotifyingHost (0.6f);
    // Bypass is on and Drive is at 0.6 beforehand. A case that applied the client's trailer
    // (Bypass off) or the blob (Drive 0.9) would therefore change them.
    testhost::findParameter (*plugin, "Bypass")->setValueNotifyingHost (1.0f);
    testhost::pumpMessages();
    const auto peakBefore = peakKilobytes();

    for (const auto& c : cases)
        expectIgnoredWithin (1000.0, c.what, c.state);

    // 32 * 1024 kilobytes is 32 MiB, well below the 300 MB and 2 GB that the binary attributes
    // declare.
    if (peakBefore.has_value())
        EXPECT_LT (*peakKilobytes() - *peakBefore, 32 * 1024) << "kilobytes held at the peak beyond those before";

    // The instance is whole, and the trailer as the client writes it still
    // restores Bypass with the processor's state.
    loadTimed ("the client's own trailer", componentState (changed, offTree));
    // The good trailer carries Bypass off, so Bypass 0 and Drive 0.9 show that both parts were
    // loaded.
    testhost::pumpMessages (10);
    EXPECT_EQ (value ("Bypass"), 0.0f);
    EXPECT_NEAR (value ("Drive"), 0.9f, 1.0e-6f);
}

TEST_F (HostedState, SavedStateRestoresBypassWithTheSettings)
{
    // Bypass on and Mix 0.4 go into the saved state. The second instance starts at its defaults,
    // so both values can only come from the state.
    testhost::findParameter (*plugin, "Bypass")->setValueNotifyingHost (1.0f);
    testhost::findParameter (*plugin, "Mix")->setValueNotifyingHost (0.4f);
    testhost::pumpMessages();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    auto other = testhost::loadPlugin (0.0);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    testhost::pumpMessages();

    EXPECT_EQ (testhost::findParameter (*other, "Bypass")->getValue(), 1.0f);
    EXPECT_NEAR (testhost::findParameter (*other, "Mix")->getValue(), 0.4f, 1.0e-6f);
}

namespace
{
    // Display names in host order. controllerValues looks each one up, so this order sets the
    // order of its result.
    const char* const parameterTitles[] { "Drive", "Character", "Tube Type", "Tape Speed", "Tone", "Mix", "Output" };

    /** What the edit controller holds of every parameter, Bypass last. */
    std::vector<double> controllerValues (directhost::Plugin& plugin)
    {
        std::vector<double> values;
        for (const auto* title : parameterTitles)
            values.push_back (plugin.controllerValue (plugin.parameterId (title)));
        // Bypass goes last, so back() of the result is Bypass and front() is Drive.
        values.push_back (plugin.controllerValue (plugin.bypassId()));
        return values;
    }
}

TEST (StreamedState, ComesBackWholeWhateverSizesTheStreamReadsIn)
{
    // A host's stream may hand a project's state over in parts (a file or a
    // chunked stream does), with or without telling its size, and may tell a
    // size other than that of the bytes it holds. Every setting, Bypass
    // included, must come back each way, as from the ordinary whole read;
    // a stream that holds nothing must not pass for a loaded state.
    directhost::Module module;
    // fresh is saved before any change and saved after the settings. A stream that loads nothing
    // must leave an instance that saves as fresh.
    juce::MemoryBlock saved, fresh;
    {
        directhost::Plugin source (module);
        fresh = source.saveState();
        // Normalised controller values in parameterTitles order.
        const double settings[] { 0.77, 1.0, 1.0, 1.0, 0.2, 0.35, 0.8 };  // Sizzle, Pentode, 30 ips, +6 dB
        for (size_t i = 0; i < std::size (parameterTitles); ++i)
            source.setControllerValue (source.parameterId (parameterTitles[i]), settings[i]);
        source.setControllerValue (source.bypassId(), 1.0);
        saved = source.saveState();
    }

    directhost::Plugin reference (module);
    reference.loadState (saved);
    const auto expected = controllerValues (reference);
    // These checks confirm the reference really loaded the changed settings, so an expected vector
    // of defaults cannot make every case pass.
    ASSERT_NEAR (expected.front(), 0.77, 1.0e-6);
    ASSERT_EQ (expected.back(), 1.0);

    using Shape = directhost::StateStream::Shape;
    const auto size = (Steinberg::int64) saved.getSize();
    struct Case { std::string what; Shape shape; };
    std::vector<Case> cases;
    // 2 × 4 shapes: sizeable or plain, and whole, 4096, 100 or 1 byte a read. Two sizeable streams
    // that tell a wrong size follow, making 10 cases.
    for (const bool sizeable : { true, false })
        for (const int bytesPerRead : { 0, 4096, 100, 1 })
            cases.push_back ({ std::string (sizeable ? "sizeable" : "plain") + " stream, "
                                   + (bytesPerRead == 0 ? std::string ("whole") : std::to_string (bytesPerRead) + " bytes a read"),
                               { sizeable, bytesPerRead, {} } });
    cases.push_back ({ "sizeable stream telling 1000 bytes more than it holds", { true, 100, size + 1000 } });
    cases.push_back ({ "sizeable stream telling half the bytes it holds", { true, 100, size / 2 } });

    for (const auto& c : cases)
    {
        // A new instance for each case, so nothing carries over from an earlier load.
        directhost::Plugin plugin (module);
        directhost::StateStream stream (saved, c.shape);
        EXPECT_EQ (plugin.loadStateThrough (stream), Steinberg::kResultOk) << c.what;
        EXPECT_EQ (controllerValues (plugin), expected) << c.what;
        // Saving again must give the same bytes, so the load lost or added nothing.
        EXPECT_TRUE (plugin.saveState() == saved) << c.what;
    }

    const Case empty[] {
        { "empty sizeable stream", { true, 0, {} } },
        { "empty plain stream", { false, 0, {} } },
        { "empty sizeable stream telling a size", { true, 100, size } },
    };

    for (const auto& c : empty)
    {
        directhost::Plugin plugin (module);
        directhost::StateStream stream ({}, c.shape);
        // With no bytes to read, the load must report failure and leave the instance saving as a
        // fresh one does, even when the stream tells the full size.
        EXPECT_NE (plugin.loadStateThrough (stream), Steinberg::kResultOk) << c.what;
        EXPECT_TRUE (plugin.saveState() == fresh) << c.what;
    }
}
