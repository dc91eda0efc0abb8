/*
 * Checks the built module from two sides: its own VST3 factory, read through the module's entry
 * points, and what JUCE's host sees after scanning and loading it. The factory must have three
 * exported entry points, an effect class and a controller class with fixed names, vendor, version,
 * sub-categories and class identifiers. The hosted instance must report no MIDI, a 0.3 second
 * tail, an editor and one stereo bus each way.
 */
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
    // Packs four characters big-endian, first character in the highest byte, the same order
    // wordsOf gives the last two words of a class identifier.
    constexpr juce::uint32 fourCharCode (const char (&code)[5])
    {
        return (juce::uint32 (code[0]) << 24) | (juce::uint32 (code[1]) << 16)
             | (juce::uint32 (code[2]) << 8) | juce::uint32 (code[3]);
    }

    // Returns the first entry whose category matches exactly, or null. The pointer points into
    // info.classes, so it is valid only while info lives.
    const testhost::FactoryClass* findClass (const testhost::FactoryInfo& info, const juce::String& category)
    {
        for (auto& entry : info.classes)
            if (entry.category == category)
                return &entry;
        return nullptr;
    }
}

TEST (Factory, ExportsTheModuleEntryPoints)
{
    const auto info = testhost::readFactory();
    // All three names of the current platform's entry point list must resolve, so a module missing
    // either its entry or exit function fails here.
    EXPECT_EQ (info.exportedEntryPoints.size(), 3u);
}

TEST (Factory, DescribesOneEffectAndItsController)
{
    const auto info = testhost::readFactory();
    EXPECT_EQ (info.vendor, "Kestwold Audio");
    // ASSERT rather than EXPECT, because the lookups below assume both classes exist.
    ASSERT_EQ (info.classes.size(), 2u);

    const auto* effect = findClass (info, "Audio Module Class");
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->name, "Corvane Tessel");
    EXPECT_EQ (effect->vendor, "Kestwold Audio");
    EXPECT_EQ (effect->version, "0.3.3");
    EXPECT_EQ (effect->subCategories, "Fx|Distortion");

    const auto* controller = findClass (info, "Component Controller Class");
    ASSERT_NE (controller, nullptr);
    EXPECT_EQ (controller->name, "Corvane Tessel");
}

TEST (Factory, ClassIdentifiersAreStable)
{
    // Saved projects find the plug-in by these identifiers: they must never change.
    const auto info = testhost::readFactory();
    const auto* effect = findClass (info, "Audio Module Class");
    const auto* controller = findClass (info, "Component Controller Class");
    ASSERT_NE (effect, nullptr);
    ASSERT_NE (controller, nullptr);

    // wordsOf turns the Windows GUID byte layout into this same word order, so one pair of
    // expected arrays holds on every platform.
    const std::array<juce::uint32, 4> effectId { 0xABCDEF01, 0x9182FAEB, fourCharCode ("Tmsl"), fourCharCode ("Ctsl") };
    const std::array<juce::uint32, 4> controllerId { 0xABCDEF01, 0x1234ABCD, fourCharCode ("Tmsl"), fourCharCode ("Ctsl") };
    EXPECT_EQ (effect->classId, effectId);
    EXPECT_EQ (controller->classId, controllerId);
}

TEST (Factory, HostSeesNameVendorVersionAndFixedAnswers)
{
    const auto description = testhost::describePlugin();
    EXPECT_EQ (description.name, "Corvane Tessel");
    EXPECT_EQ (description.manufacturerName, "Kestwold Audio");
    EXPECT_EQ (description.version, "0.3.3");
    EXPECT_FALSE (description.isInstrument);

    // A rate of 0 skips preparation in loadPlugin. Only fixed answers are read here, so an
    // unprepared instance is enough.
    auto plugin = testhost::loadPlugin (0.0);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Corvane Tessel");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 0.3, 1.0e-4) << "the ring after the input stops";
    EXPECT_TRUE (plugin->hasEditor());

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}
