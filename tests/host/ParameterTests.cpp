/*
 * Checks the plug-in's parameters as a JUCE host sees them once the module is loaded: their order
 * and count, names, VST3 numbers, defaults, the texts shown for values, and the values read back
 * from typed text. Each test gets a fresh instance from the HostedParameters fixture, and
 * parameter() looks one up by its display name. The expected tables fix the scales. Output runs
 * from -18 dB at 0 to +12 dB at 1, so 0.6 is 0 dB. A choice of n names takes the values 0, 1/(n-1)
 * and so on up to 1, so Character's four names sit at 0, 1/3, 2/3 and 1.
 */
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
    /** The VST3 parameter number a host sees for a parameter ID: the string
        hash (h = 31 h + c, wrapping at 32 bits) with the top bit cleared. */
    juce::uint32 parameterNumber (const char* id)
    {
        // Example: "ab" gives 97, then 31 × 97 + 98 = 3105, which the mask leaves as it is. A
        // longer ID whose hash reaches 2^31 keeps only its low 31 bits, since unsigned arithmetic
        // wraps instead of overflowing.
        juce::uint32 h = 0;
        for (auto* c = id; *c != 0; ++c)
            h = 31u * h + (juce::uint32) (unsigned char) *c;
        return h & 0x7fffffffu;
    }

    // One row per parameter. defaultNormalised is the 0..1 value a fresh instance reports, and
    // defaultText is what getText shows for that value.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        float defaultNormalised;
        const char* defaultText;
    };

    // Rows follow the host's parameter order, which the first test checks index by index, so a
    // parameter added or moved in the plug-in needs its row moved here too.
    const ExpectedParameter expectedParameters[] {
        { "drive", "Drive", 0.3f, "30%" },
        { "character", "Character", 0.0f, "Tube" },
        { "tubetype", "Tube Type", 0.0f, "Triode" },
        { "tapespeed", "Tape Speed", 0.0f, "15 ips" },
        { "tone", "Tone", 0.5f, "Flat" },
        { "mix", "Mix", 1.0f, "100%" },
        { "output", "Output", 0.6f, "0.0 dB" },
    };

    class HostedParameters : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            plugin = testhost::loadPlugin (0.0);
            ASSERT_NE (plugin, nullptr);
        }

        // The EXPECT records a missing parameter against its name, so a renamed parameter names
        // itself in the failure.
        juce::AudioProcessorParameter& parameter (const juce::String& name)
        {
            auto* p = testhost::findParameter (*plugin, name);
            EXPECT_NE (p, nullptr) << name;
            return *p;
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_F (HostedParameters, SevenParametersThenTheFrameworkBypass)
{
    const auto& parameters = plugin->getParameters();
    // Eight parameters: the seven of the table, then the bypass the framework adds, which is
    // expected at index 7.
    ASSERT_EQ (parameters.size(), 8);

    for (int i = 0; i < 7; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);

        SCOPED_TRACE (expected.id);
        EXPECT_EQ (hosted->getName (1024), expected.name);
        // The host's parameter ID is the decimal text of parameterNumber of the string ID, so
        // renaming an ID changes the number hosts see.
        EXPECT_EQ (hosted->getParameterID(), juce::String (parameterNumber (expected.id)));
        EXPECT_NEAR (hosted->getDefaultValue(), expected.defaultNormalised, 1.0e-6f);
        // Both the default and the current value are checked, because a fresh instance must start
        // at its defaults.
        EXPECT_NEAR (hosted->getValue(), expected.defaultNormalised, 1.0e-6f);
        EXPECT_EQ (hosted->getText (hosted->getValue(), 1024), expected.defaultText);
        EXPECT_TRUE (hosted->isAutomatable());
    }

    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[7]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    // The bypass is checked against a fixed constant, not against parameterNumber of a string.
    EXPECT_EQ (bypass->getParameterID(), juce::String (0x62797073));
    // It must also be the parameter the instance reports as its bypass, so that the host's own
    // bypass switch drives it.
    EXPECT_EQ (plugin->getBypassParameter(), bypass);
}

TEST_F (HostedParameters, LabelsAndChoiceCounts)
{
    EXPECT_EQ (parameter ("Output").getLabel(), "dB");
    EXPECT_EQ (parameter ("Drive").getLabel(), "");
    // getNumSteps counts the choices: Character has four names, and Tube Type and Tape Speed two
    // each.
    EXPECT_EQ (parameter ("Character").getNumSteps(), 4);
    EXPECT_EQ (parameter ("Tube Type").getNumSteps(), 2);
    EXPECT_EQ (parameter ("Tape Speed").getNumSteps(), 2);
}

TEST_F (HostedParameters, ValueTextsReachTheHost)
{
    struct Case { const char* name; float normalised; const char* text; };
    // Percent texts round to whole numbers, so 0.375 is 37.5% and shows as 38%. Tone shows +2.0 dB
    // at 0.75 and -4.0 dB at 0, and Output's ends are -18.0 and +12.0 dB.
    const Case cases[] {
        { "Drive", 0.125f, "12%" },
        { "Mix", 0.375f, "38%" },
        { "Character", 1.0f / 3.0f, "Tape" },
        { "Character", 1.0f, "Sizzle" },
        { "Tube Type", 1.0f, "Pentode" },
        { "Tape Speed", 1.0f, "30 ips" },
        { "Tone", 0.75f, "Bright +2.0 dB" },
        { "Tone", 0.0f, "Dark -4.0 dB" },
        { "Output", 1.0f, "+12.0 dB" },
        { "Output", 0.0f, "-18.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameter (c.name).getText (c.normalised, 1024), c.text) << c.name << " " << c.normalised;
}

TEST_F (HostedParameters, TypedTextsAreReadBack)
{
    struct Case { const char* name; const char* text; float normalised; };
    // Drive and Mix read a number as a percent with or without the sign, so "0.3" is 0.3% = 0.003.
    // Text with no finite number reads 0, and 150% clamps to 1. Output reads dB: +3 gives (3 + 18)
    // / 30 = 0.7. Tone reads a bare number as its plain value centred on 0.5, so "0.5" gives 0.75,
    // while "Bright +2.0 dB" starts with no number and gives the middle. Choices match their
    // names.
    const Case cases[] {
        { "Drive", "30%", 0.3f },
        { "Mix", "  45 %", 0.45f },
        { "Drive", "0.3", 0.003f },
        { "Drive", "abc", 0.0f },
        { "Mix", "150%", 1.0f },
        { "Drive", "nan%", 0.0f },
        { "Mix", "inf", 0.0f },
        { "Output", "+3.0 dB", 0.7f },
        { "Output", "-6", 0.4f },
        { "Tone", "0.5", 0.75f },
        { "Tone", "Bright +2.0 dB", 0.5f },
        { "Character", "Iron", 2.0f / 3.0f },
        { "Tape Speed", "30 ips", 1.0f },
    };

    for (const auto& c : cases)
    {
        const float value = parameter (c.name).getValueForText (c.text);
        EXPECT_NEAR (value, c.normalised, 1.0e-6f) << c.name << " '" << c.text << "'";
    }
}

TEST_F (HostedParameters, HostAutomationChangesTheValue)
{
    auto& drive = parameter ("Drive");
    drive.setValueNotifyingHost (0.75f);
    // Messages are pumped before reading back, so a change that travels through the message loop
    // has arrived. 0.75 then shows as 75%.
    testhost::pumpMessages();
    EXPECT_NEAR (drive.getValue(), 0.75f, 1.0e-6f);
    EXPECT_EQ (drive.getText (drive.getValue(), 1024), "75%");
}

TEST_F (HostedParameters, EveryTypedTextGivesAFiniteValueInRange)
{
    // What a host may send for any parameter: words for non-numbers, numbers
    // beyond every range, blanks, and text from bytes that were no valid
    // UTF-8: taken for Latin-1, replaced by U+FFFD, or as lone UTF-16
    // surrogates, which the host's text then carries to the module.
    const auto surrogates = [] (std::initializer_list<juce::juce_wchar> codePoints)
    {
        // The code points go in as UTF-32 with a terminating zero, which lets a lone surrogate be
        // placed in the String as a code point.
        std::vector<juce::juce_wchar> text (codePoints);
        text.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (text.data()));
    };
    const juce::String texts[] {
        "nan", "NaN", "-nan", "nan%", "inf", "-inf", "Infinity", "1e45", "-1e45", "1e400", "-1e400", "5e09999099900",
        juce::String::repeatedString ("9", 400), "", " ", "   \t  ", "\xc3\x28", "\xff\xfe\xfd",
        juce::String::charToString (0xfffd) + "5", surrogates ({ 0xd800 }), surrogates ({ 0xdc00, '4', '2' }),
    };

    // A float parameter reads no finite number (beyond 64-bit floats too) as
    // the plain value 0, and a huge finite one as the end of its range; a
    // choice finds no name and takes its first.
    const auto expectedFor = [] (const juce::String& name, const juce::String& text) -> std::optional<float>
    {
        // Only "1e45" is finite and beyond every range. zeroAt is where plain 0 lies: the middle
        // for Tone, 0 dB at 0.6 for Output, and the bottom for Drive and Mix.
        const bool huge = text == "1e45";
        const float zeroAt = name == "Tone" ? 0.5f : name == "Output" ? 0.6f : 0.0f;
        // Bypass gets only the range check below.
        if (name == "Bypass")
            return std::nullopt;
        if (name == "Drive" || name == "Mix" || name == "Tone" || name == "Output")
            return huge ? 1.0f : text == "-1e45" ? 0.0f : zeroAt;
        // A choice finds no name and falls to its first, 0.
        return 0.0f;
    };

    for (auto* parameter : plugin->getParameters())
    {
        const auto name = parameter->getName (1024);
        for (const auto& text : texts)
        {
            const float value = parameter->getValueForText (text);
            // Every parameter, Bypass included, must give a finite value in 0..1, whatever the
            // text.
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << name << " '" << text << "' " << value;
            if (const auto expected = expectedFor (name, text))
                EXPECT_NEAR (value, *expected, 1.0e-6f) << name << " '" << text << "'";
        }
    }
}
