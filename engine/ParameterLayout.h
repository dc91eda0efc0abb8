#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The seven parameter IDs. They are saved in every project and published to
// hosts (hashed into VST3 parameter numbers), so they never change.
namespace ParameterIds
{
    inline constexpr const char* drive = "drive";
    inline constexpr const char* character = "character";
    inline constexpr const char* tubeType = "tubetype";
    inline constexpr const char* tapeSpeed = "tapespeed";
    inline constexpr const char* tone = "tone";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* output = "output";
}

/** The four character names, in character-index order: Tube, Tape, Iron, Sizzle. */
juce::StringArray makeCharacterChoices();

//==============================================================================
// Value texts. The maximum length is ignored: the texts are always short.

/** "30%": value x 100 rounded to the nearest integer, halves to even. */
juce::String percentText (float value, int maximumLength);

/** Reads any text as a percentage ("30%" and "30" both give 0.3). */
float percentValue (const juce::String& text);

/** Reads the leading number of a text as the plain value ("+3.0 dB" gives 3,
    "Bright +2.0 dB" gives 0): the framework's reading of a typed float, with
    0 for a text that holds no finite number. */
float plainValue (const juce::String& text);

/** "Flat", "Bright +2.0 dB" or "Dark -2.0 dB": the tilt's gain above its split. */
juce::String toneText (float value, int maximumLength);

/** "+3.1 dB", "0.0 dB", "-18.0 dB". */
juce::String outputText (float value, int maximumLength);

//==============================================================================
/** What the character parameters select: the model and its variant. */
struct CharacterSelection
{
    int characterIndex = 0; // 0 Tube, 1 Tape, 2 Iron, 3 Sizzle
    bool variant = false;   // Tube: Pentode; Tape: 30 ips; Iron and Sizzle: never
};

/** The raw "character" value truncated toward zero and limited to 0..3. */
int characterIndexFromRaw (float rawCharacter) noexcept;

/** The variant flag of a character: each character reads only its own switch. */
bool variantFlagFor (int characterIndex, float rawTubeType, float rawTapeSpeed) noexcept;

/** The one rule by which the audio thread and the editor read the character
    parameters' raw values. */
CharacterSelection selectCharacter (float rawCharacter, float rawTubeType, float rawTapeSpeed) noexcept;
