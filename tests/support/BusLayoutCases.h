#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The bus layouts a host may ask for, with the plug-in's answer: mono or
    stereo output, fed by the same or, for stereo output, by mono input. */
struct BusLayoutCase
{
    const char* what;
    juce::AudioChannelSet in, out;
    bool accepted;

    /** A VST3 host switches buses on and off apart from their arrangement,
        and the framework's wrapper always agrees to that (it feeds silence),
        so layouts with a missing bus are asked in-process only. */
    bool hasBothBuses() const { return ! in.isDisabled() && ! out.isDisabled(); }
};

inline std::vector<BusLayoutCase> busLayoutCases()
{
    using Set = juce::AudioChannelSet;
    return {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "no input to stereo", Set::disabled(), Set::stereo(), false },
        { "no input to mono", Set::disabled(), Set::mono(), false },
        { "stereo to nothing", Set::stereo(), Set::disabled(), false },
        { "quad to quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "stereo to LCR", Set::stereo(), Set::createLCR(), false },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
    };
}
