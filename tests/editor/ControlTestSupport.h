#pragma once

#include "engine/CorvaneTesselProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the editor's control tests share: synthetic mouse events and a
// processor whose host-side traffic (gestures and value changes) is counted.
namespace controltest
{
    inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    /** A mouse event on the component at position, for a press made at pressPosition. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> pressPosition, juce::ModifierKeys mods = leftButton(),
                                        int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, pressPosition, now,
                 clicks, position != pressPosition };
    }

    inline juce::MouseEvent press (juce::Component& component, juce::Point<float> position,
                                   juce::ModifierKeys mods = leftButton(), int clicks = 1)
    {
        return mouseEvent (component, position, position, mods, clicks);
    }

    /** Counts what the host would hear from the processor. */
    struct HostTraffic : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++valueChanges; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

        void reset() { valueChanges = gestureBegins = gestureEnds = 0; }

        int valueChanges = 0, gestureBegins = 0, gestureEnds = 0;
    };

    /** A processor made in-process, as the editor sees it, with its host
        traffic counted. */
    struct ProcessorFixture
    {
        ProcessorFixture() { processor.addListener (&traffic); }
        ~ProcessorFixture() { processor.removeListener (&traffic); }

        juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

        /** Sets a parameter in real units, as host automation would. */
        void setFromHost (const char* id, float value)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        float valueOf (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

        CorvaneTesselProcessor processor;
        HostTraffic traffic;
    };
}
