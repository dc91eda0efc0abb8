/*
 * Implements a minimal VST3 host for the tests. Module opens the built library, runs its entry
 * function and takes its factory. Plugin asks that factory for the first audio effect class,
 * initialises the component and its edit controller with one HostContext, and connects the two.
 * ParameterChanges keeps 16 queues of 16 points in fixed arrays, so filling and reading changes
 * around a process call allocates nothing. A Module must outlive its Plugins, and prepare must
 * come before process or run.
 */
#include "host/DirectHost.h"

#include <public.sdk/source/common/memorystream.h>

#include <cmath>
#include <cstring>

namespace directhost
{
    using namespace Steinberg;

    namespace
    {
        // True for the interface's own iid or for FUnknown's. The pointer argument only selects
        // the type; its value is never read.
        template <typename Interface>
        bool answers (const TUID requested, Interface*)
        {
            return FUnknownPrivate::iidEqual (requested, Interface::iid) || FUnknownPrivate::iidEqual (requested, FUnknown::iid);
        }

        // Reads a null-terminated UTF-16 String128 into a juce::String.
        juce::String fromString128 (const Vst::String128 text)
        {
            return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
        }
    }

    //==============================================================================
    Module::Module()
    {
        // If the library does not open, the factory stays null and entered stays false. Every
        // Plugin made on this module is then left empty, and the destructor calls no exit
        // function.
        if (! library.open (juce::File (CORVANE_VST3_MODULE).getFullPathName()))
            return;

        // A host calls the module's entry function before anything else and
        // its exit function last; Windows gives them other names.
       #if JUCE_WINDOWS
        using Enter = bool (PLUGIN_API*)();
        auto enter = reinterpret_cast<Enter> (library.getFunction ("InitDll"));
        // A missing entry function counts as entered. A present one that returns false leaves
        // entered false, which blocks both fetching the factory and calling exit.
        entered = enter == nullptr || enter();
       #else
        using Enter = bool (PLUGIN_API*) (void*);
        auto enter = reinterpret_cast<Enter> (library.getFunction ("ModuleEntry"));
        entered = enter == nullptr || enter (library.getNativeHandle());
       #endif

        using GetFactory = IPluginFactory* (PLUGIN_API*)();
        // The factory is fetched only after a successful entry.
        if (auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory")); entered && getFactory != nullptr)
            pluginFactory = getFactory();
    }

    Module::~Module()
    {
        // The factory reference is given back before the exit function runs.
        if (pluginFactory != nullptr)
            pluginFactory->release();

        // The exit function is called only when the entry counted as done.
        if (! entered)
            return;

        using Exit = bool (PLUGIN_API*)();
       #if JUCE_WINDOWS
        auto exit = reinterpret_cast<Exit> (library.getFunction ("ExitDll"));
       #else
        auto exit = reinterpret_cast<Exit> (library.getFunction ("ModuleExit"));
       #endif
        if (exit != nullptr)
            exit();
    }

    //==============================================================================
    void ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, double value)
    {
        // The same index is used twice: first it receives the queue slot, then the point slot.
        int32 index = 0;
        // When all 16 queue slots hold other ids, no queue comes back and the point is dropped.
        // addPoint drops a seventeenth point in the same way.
        if (auto* queue = addParameterData (id, index))
            queue->addPoint (sampleOffset, value, index);
    }

    Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
    {
        // Any index outside the used queues gives null.
        return index >= 0 && index < numQueues ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
    {
        // Searches the used queues linearly, so repeated adds for one id go into one queue.
        for (index = 0; index < numQueues; ++index)
            if (queues[(size_t) index].id == id)
                return &queues[(size_t) index];

        // When full, returns null with index left at numQueues.
        if (numQueues == (int32) queues.size())
            return nullptr;

        index = numQueues++;
        auto& queue = queues[(size_t) index];
        queue.id = id;
        // clear only resets numQueues, so a reused slot still holds its old points until they are
        // reset here.
        queue.numPoints = 0;
        return &queue;
    }

    // Answers for IParameterChanges and FUnknown. addRef and release always return 1, so the
    // holder of the object owns it.
    tresult PLUGIN_API ParameterChanges::queryInterface (const TUID requested, void** object)
    {
        *object = answers (requested, static_cast<Vst::IParameterChanges*> (this)) ? this : nullptr;
        return *object != nullptr ? kResultOk : kNoInterface;
    }

    tresult PLUGIN_API ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
    {
        // An out-of-range index leaves the outputs untouched.
        if (index < 0 || index >= numPoints)
            return kResultFalse;
        sampleOffset = offsets[(size_t) index];
        value = values[(size_t) index];
        return kResultTrue;
    }

    tresult PLUGIN_API ParameterChanges::Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
    {
        // Each queue holds at most 16 points.
        if (numPoints == (int32) offsets.size())
            return kResultFalse;
        index = numPoints++;
        offsets[(size_t) index] = sampleOffset;
        values[(size_t) index] = value;
        return kResultTrue;
    }

    tresult PLUGIN_API ParameterChanges::Queue::queryInterface (const TUID requested, void** object)
    {
        *object = answers (requested, static_cast<Vst::IParamValueQueue*> (this)) ? this : nullptr;
        return *object != nullptr ? kResultOk : kNoInterface;
    }

    //==============================================================================
    tresult PLUGIN_API Plugin::HostContext::getName (Vst::String128 name)
    {
        // The buffer is zeroed first, which leaves the terminator after the copied characters.
        const juce::String ownName ("Corvane direct test host");
        std::memset (name, 0, sizeof (Vst::String128));
        for (int i = 0; i < ownName.length(); ++i)
            name[i] = (Vst::TChar) ownName[i];
        return kResultOk;
    }

    // No host objects are made for the plug-in: the out pointer is cleared and kNotImplemented
    // returned.
    tresult PLUGIN_API Plugin::HostContext::createInstance (TUID, TUID, void** object)
    {
        *object = nullptr;
        return kNotImplemented;
    }

    // Counts the call and opens a gesture, so that later performEdit calls count as inside it.
    tresult PLUGIN_API Plugin::HostContext::beginEdit (Vst::ParamID)
    {
        ++edits.begun;
        ++openGestures;
        return kResultOk;
    }

    tresult PLUGIN_API Plugin::HostContext::performEdit (Vst::ParamID, Vst::ParamValue)
    {
        ++edits.performed;
        // Edits sent while no gesture is open are counted separately, so tests can spot them.
        if (openGestures == 0)
            ++edits.performedOutsideGesture;
        return kResultOk;
    }

    tresult PLUGIN_API Plugin::HostContext::endEdit (Vst::ParamID)
    {
        ++edits.ended;
        // Clamped at zero, so an unmatched endEdit cannot hide a gesture. For end, begin, perform:
        // the count goes 0, then 1, and the perform is inside. Without the clamp it would go -1,
        // then 0, and the perform would count as outside.
        openGestures = juce::jmax (0, openGestures - 1);
        return kResultOk;
    }

    // Restart requests are accepted and otherwise ignored.
    tresult PLUGIN_API Plugin::HostContext::restartComponent (int32) { return kResultOk; }

    // IComponentHandler is matched by its exact iid. FUnknown is answered through the
    // IHostApplication base, because the two bases give two FUnknown subobjects and the cast picks
    // one.
    tresult PLUGIN_API Plugin::HostContext::queryInterface (const TUID requested, void** object)
    {
        if (FUnknownPrivate::iidEqual (requested, Vst::IComponentHandler::iid))
            *object = static_cast<Vst::IComponentHandler*> (this);
        else if (answers (requested, static_cast<Vst::IHostApplication*> (this)))
            *object = static_cast<Vst::IHostApplication*> (this);
        else
            *object = nullptr;
        return *object != nullptr ? kResultOk : kNoInterface;
    }

    //==============================================================================
    Plugin::Plugin (Module& module)
    {
        // With no factory, every interface pointer stays null.
        auto* factory = module.factory();
        if (factory == nullptr)
            return;

        // Takes the first class in the audio effect category. If its createInstance fails, the
        // search goes on to later classes.
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        if (component == nullptr)
            return;

        // One HostContext serves as host application for both initialize calls and as the
        // component handler.
        auto* hostContext = static_cast<Vst::IHostApplication*> (&host);
        component->initialize (hostContext);
        // Stays null if the component offers no audio processor.
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

        TUID controllerClass;
        // With no controller class id, no controller is made and the Plugin keeps only its
        // component.
        if (component->getControllerClassId (controllerClass) == kResultOk)
            factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));

        // The component stays initialised even when no controller could be made.
        if (controller == nullptr)
            return;

        controller->initialize (hostContext);
        controller->setComponentHandler (&host);

        // The component and controller are connected only if both offer a connection point, and
        // then in both directions.
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        // The edit controller starts from the component's state, as in a host.
        loadState (saveState());
    }

    // releaseComponentAndController nulls every pointer and clears active, so running it again
    // here after an explicit call does nothing.
    Plugin::~Plugin()
    {
        releaseComponentAndController();
    }

    // Follows the VST3 order: buses are activated, then setupProcessing, then setActive, then
    // setProcessing. The active flag tells teardown to undo the last two.
    void Plugin::prepare (double sampleRate, int maxBlockSize)
    {
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        // The fields in order are process mode, sample size, largest block and rate.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        active = true;

        // A reset context makes projectTimeSamples start again at 0.
        context = {};
        context.sampleRate = sampleRate;
    }

    // Returns the id of the first parameter whose title matches, or kNoParamId when none does.
    Vst::ParamID Plugin::parameterId (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            if (controller->getParameterInfo (i, info) == kResultOk && fromString128 (info.title) == title)
                return info.id;
        }
        return Vst::kNoParamId;
    }

    // Returns the first parameter flagged kIsBypass, or kNoParamId.
    Vst::ParamID Plugin::bypassId() const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                return info.id;
        }
        return Vst::kNoParamId;
    }

    // Goes to the edit controller only; the audio side hears nothing unless a queue carries the
    // value too.
    void Plugin::setControllerValue (Vst::ParamID id, double normalised)
    {
        controller->setParamNormalized (id, normalised);
    }

    double Plugin::controllerValue (Vst::ParamID id) const
    {
        return controller->getParamNormalized (id);
    }

    // Both buses are always declared stereo. The const_cast is needed because AudioBusBuffers
    // takes non-const channel pointers.
    void Plugin::process (const float* const* input, float* const* output, int numSamples,
                          Vst::IParameterChanges* changes, bool playing)
    {
        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = const_cast<float**> (input);
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = const_cast<float**> (output);

        // Cleared on every call, so outputChanges holds only this call's changes.
        outputChanges.clear();
        // The context flags are kPlaying when the transport runs, otherwise none.
        context.state = playing ? Vst::ProcessContext::kPlaying : 0;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = changes;
        data.outputParameterChanges = &outputChanges;
        data.processContext = &context;

        processor->process (data);
        // Advanced after the call, so blocks of 256 see positions 0, 256, 512 and so on.
        context.projectTimeSamples += numSamples;
    }

    // Input must have at least two channels, and blockSize must be above zero for the loop to
    // advance.
    juce::AudioBuffer<float> Plugin::run (const juce::AudioBuffer<float>& input, int blockSize,
                                          Vst::IParameterChanges* firstChanges, bool playing)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();

        for (int pos = 0; pos < input.getNumSamples(); pos += blockSize)
        {
            // The last block is shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and
            // 232.
            const int length = juce::jmin (blockSize, input.getNumSamples() - pos);
            const float* in[] { input.getReadPointer (0, pos), input.getReadPointer (1, pos) };
            float* out[] { output.getWritePointer (0, pos), output.getWritePointer (1, pos) };
            // Only the first block carries the given changes; later blocks get null.
            process (in, out, length, pos == 0 ? firstChanges : nullptr, playing);
        }
        return output;
    }

    juce::MemoryBlock Plugin::saveState()
    {
        MemoryStream stream;
        component->getState (&stream);
        // Copies the stream's bytes out into the returned block.
        return { stream.getData(), (size_t) stream.getSize() };
    }

    void Plugin::loadState (const juce::MemoryBlock& state)
    {
        // The copy gives MemoryStream a writable buffer while the argument stays const.
        juce::MemoryBlock copy (state);
        MemoryStream stream (copy.getData(), (TSize) copy.getSize());
        component->setState (&stream);
        // Rewinds, so the controller reads the same bytes from the start rather than from where
        // the component stopped.
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
    }

    // Returns the component's answer only; the controller's result is not returned.
    tresult Plugin::loadStateThrough (IBStream& stream)
    {
        const auto answer = component->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
        return answer;
    }

    IPlugView* Plugin::createView()
    {
        // The caller owns the returned view.
        return controller->createView (Vst::ViewType::kEditor);
    }

    void Plugin::releaseComponentAndController()
    {
        // Processing stops before deactivation, the reverse of prepare.
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
            active = false;
        }

        // Disconnected in both directions before the references are released.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        for (auto* connection : { componentConnection, controllerConnection })
            if (connection != nullptr)
                connection->release();
        componentConnection = controllerConnection = nullptr;

        // Released on its own, since queryInterface gave it a reference of its own.
        if (processor != nullptr)
            processor->release();
        processor = nullptr;

        // The component is terminated before it is released.
        if (component != nullptr)
        {
            component->terminate();
            component->release();
            component = nullptr;
        }

        if (controller != nullptr)
        {
            // The controller is terminated after the component.
            controller->terminate();
            controller->release();
            controller = nullptr;
        }
    }
}
