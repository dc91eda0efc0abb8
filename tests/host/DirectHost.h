#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>

/** A small VST3 host of the project's own, on the SDK's interfaces alone:
    it calls the built module the way other DAWs do, in orders and with values
    that JUCE's own hosting never uses (a view released after its plug-in, a
    value sent to both the edit controller and the audio queue, blocks longer
    than announced), and nothing of its own allocates inside a process call. */
namespace directhost
{
    /** The built module, opened through its own entry points and closed again
        (its exit function called) when this goes. */
    class Module
    {
    public:
        Module();
        ~Module();

        Steinberg::IPluginFactory* factory() const noexcept { return pluginFactory; }

    private:
        juce::DynamicLibrary library;
        Steinberg::IPluginFactory* pluginFactory = nullptr;
        bool entered = false;

        JUCE_DECLARE_NON_COPYABLE (Module)
    };

    //==============================================================================
    /** The parameter changes of one process call, in storage fixed in advance. */
    class ParameterChanges : public Steinberg::Vst::IParameterChanges
    {
    public:
        /** Adds a point to the parameter's queue (made on first use). */
        void add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value);
        void clear() noexcept { numQueues = 0; }

        Steinberg::int32 PLUGIN_API getParameterCount() override { return numQueues; }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                      Steinberg::int32& index) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        struct Queue : Steinberg::Vst::IParamValueQueue
        {
            Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            Steinberg::int32 PLUGIN_API getPointCount() override { return numPoints; }
            Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                    Steinberg::Vst::ParamValue& value) override;
            Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                    Steinberg::int32& index) override;

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override;
            Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
            Steinberg::uint32 PLUGIN_API release() override { return 1; }

            Steinberg::Vst::ParamID id = 0;
            Steinberg::int32 numPoints = 0;
            std::array<Steinberg::int32, 16> offsets {};
            std::array<double, 16> values {};
        };

        std::array<Queue, 16> queues;
        Steinberg::int32 numQueues = 0;
    };

    //==============================================================================
    /** What the plug-in told the host through its component handler. */
    struct HostEdits
    {
        int begun = 0, performed = 0, ended = 0;
        int performedOutsideGesture = 0;
    };

    /** One instance of the plug-in: its component and edit controller,
        connected to each other directly, stereo in and out. */
    class Plugin
    {
    public:
        explicit Plugin (Module&);
        ~Plugin();

        /** Announces the rate and the largest block, then activates. */
        void prepare (double sampleRate, int maxBlockSize);

        /** The VST3 number of the parameter with this title. */
        Steinberg::Vst::ParamID parameterId (const juce::String& title) const;
        Steinberg::Vst::ParamID bypassId() const;

        /** The edit controller's side: a host sets and reads values here. */
        void setControllerValue (Steinberg::Vst::ParamID, double normalised);
        double controllerValue (Steinberg::Vst::ParamID) const;

        /** One process call on the caller's thread, the channels given as
            they are (separate input and output), with the transport playing or
            stopped. Allocates nothing itself. */
        void process (const float* const* input, float* const* output, int numSamples,
                      Steinberg::Vst::IParameterChanges* changes, bool playing);

        /** Runs a whole buffer through in blocks of the given size; changes
            go with the first block. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize,
                                      Steinberg::Vst::IParameterChanges* firstChanges = nullptr, bool playing = false);

        /** The component's state, as the host saves it with a project. */
        juce::MemoryBlock saveState();

        /** Loads a saved state as a host does on opening a project: into the
            component, then the same bytes into the edit controller. */
        void loadState (const juce::MemoryBlock&);

        /** Loads a state from a stream of the host's own, as loadState does,
            and returns the component's answer to it. */
        Steinberg::tresult loadStateThrough (Steinberg::IBStream&);

        /** The component's audio processor, for calls that no member here makes
            (bus arrangements, with arguments of any kind). */
        Steinberg::Vst::IAudioProcessor& audioProcessor() const noexcept { return *processor; }

        /** A new editor view (the caller releases it), or null. */
        Steinberg::IPlugView* createView();

        /** Deactivates, disconnects, terminates and releases the component and
            the edit controller, as a host does on removing the plug-in. */
        void releaseComponentAndController();

        const HostEdits& edits() const noexcept { return host.edits; }

    private:
        struct HostContext : Steinberg::Vst::IHostApplication,
                             Steinberg::Vst::IComponentHandler
        {
            Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
            Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override;

            Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
            Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override;
            Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
            Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override;

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override;
            Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
            Steinberg::uint32 PLUGIN_API release() override { return 1; }

            HostEdits edits;
            int openGestures = 0;
        };

        HostContext host;
        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;
        Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
        Steinberg::Vst::ProcessContext context {};
        ParameterChanges outputChanges;
        bool active = false;

        JUCE_DECLARE_NON_COPYABLE (Plugin)
    };
}
