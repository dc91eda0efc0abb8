/*
 * Loads the built VST3 module the way a host does, through JUCE's VST3 format, and reaches past
 * JUCE to the module's own VST3 interfaces where a test needs the module's answer directly. One
 * shared format manager creates the instances. Component state is wrapped and unwrapped in the XML
 * layout JUCE's host uses. readFactory opens the binary itself and follows the module order of
 * entry call, factory queries, then exit call.
 */
#include "host/HostedPlugin.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

namespace testhost
{
    namespace
    {
        constexpr const char* privateDataIdentifier = "JUCEPrivateData";

        // A function-local static, so the manager and its VST3 format are built on first use and
        // shared by every loadPlugin call.
        juce::AudioPluginFormatManager& formatManager()
        {
            struct Vst3FormatManager : juce::AudioPluginFormatManager
            {
                Vst3FormatManager() { addFormat (new juce::VST3PluginFormat()); }
            };
            static Vst3FormatManager manager;
            return manager;
        }

        // The module's entry points go by other names on Windows.
       #if JUCE_WINDOWS
        constexpr std::array<const char*, 3> entryPoints { "GetPluginFactory", "InitDll", "ExitDll" };
       #else
        constexpr std::array<const char*, 3> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
       #endif

        /** What the host is asked to scan. JUCE's Windows host opens the
            module binary itself and rejects the bundle folder around it. */
        juce::File scannedFile()
        {
           #if JUCE_WINDOWS
            return juce::File (CORVANE_VST3_MODULE);
           #else
            return bundle();
           #endif
        }

        /** Runs a call on the module's audio processor interface. */
        template <typename Call>
        void withAudioProcessor (juce::AudioPluginInstance& instance, Call&& call)
        {
            struct ComponentOf : juce::ExtensionsVisitor
            {
                // Only a VST3 instance calls this visitor method. For any other format, component
                // stays null and withAudioProcessor does nothing.
                void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
                Steinberg::Vst::IComponent* component = nullptr;
            } visitor;
            instance.getExtensions (visitor);

            auto* component = visitor.component;
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            // A successful queryInterface adds a reference, which the release after the call
            // returns. When the interface cannot be reached, the call never runs and callers keep
            // their defaults.
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != Steinberg::kResultOk
                || processor == nullptr)
                return;

            call (*processor);
            processor->release();
        }

        /** The four 32-bit words of a class identifier. Windows stores a TUID
            in GUID layout (the first word and the two halves of the second
            little-endian), everything else in plain big-endian order. */
        std::array<juce::uint32, 4> wordsOf (const Steinberg::TUID tuid)
        {
            const auto* b = reinterpret_cast<const juce::uint8*> (tuid);
            auto be = [b] (int i) { return (juce::uint32 (b[i]) << 24) | (juce::uint32 (b[i + 1]) << 16)
                                         | (juce::uint32 (b[i + 2]) << 8) | juce::uint32 (b[i + 3]); };
           #if JUCE_WINDOWS
            // For example, bytes 01 EF CD AB give first word 0xABCDEF01, and bytes 82 91 EB FA
            // give second word 0x9182FAEB.
            const auto first = (juce::uint32 (b[3]) << 24) | (juce::uint32 (b[2]) << 16) | (juce::uint32 (b[1]) << 8) | b[0];
            const auto second = (juce::uint32 (b[5]) << 24) | (juce::uint32 (b[4]) << 16) | (juce::uint32 (b[7]) << 8) | b[6];
            return { first, second, be (8), be (12) };
           #else
            return { be (0), be (4), be (8), be (12) };
           #endif
        }
    }

    // Three steps up from the binary: its platform folder, then Contents, then the bundle.
    juce::File bundle()
    {
        // The build names the module binary: <bundle>/Contents/<platform>/<binary>.
        return juce::File (CORVANE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    juce::PluginDescription describePlugin()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, scannedFile().getFullPathName());

        // An empty description is returned when the scan finds no type. Otherwise the first type
        // found is used.
        if (types.isEmpty())
            return {};
        return *types.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
    {
        juce::String error;
        // Creation needs a positive rate, so 44100 is passed when the caller gives 0 or less. In
        // that case the instance is left unprepared.
        auto instance = formatManager().createPluginInstance (describePlugin(),
                                                              sampleRate > 0.0 ? sampleRate : 44100.0,
                                                              blockSize, error);
        if (instance != nullptr && sampleRate > 0.0)
        {
            instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
            instance->prepareToPlay (sampleRate, blockSize);
            // Messages are pumped after prepareToPlay, so notifications the module posts while
            // preparing have arrived before the instance is returned.
            pumpMessages();
        }
        return instance;
    }

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // Compares the full name, up to 1024 characters, exactly. The first match wins.
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (1024) == name)
                return parameter;
        return nullptr;
    }

    void setProcessing (juce::AudioPluginInstance& instance, bool processing)
    {
        withAudioProcessor (instance, [processing] (Steinberg::Vst::IAudioProcessor& processor)
                            { processor.setProcessing (processing ? 1 : 0); });
    }

    int moduleLatency (juce::AudioPluginInstance& instance)
    {
        // -1 is returned when the module's audio processor interface cannot be reached.
        int latency = -1;
        withAudioProcessor (instance, [&latency] (Steinberg::Vst::IAudioProcessor& processor)
                            { latency = (int) processor.getLatencySamples(); });
        return latency;
    }

    //==============================================================================
    juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& processorBlob)
    {
        // The root is VST3PluginState with an IComponent child holding the blob as base64.
        // copyXmlToBinary adds JUCE's binary header, which getXmlFromBinary in
        // extractProcessorBlob reads back.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (processorBlob.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        return hostState;
    }

    juce::MemoryBlock extractProcessorBlob (const juce::MemoryBlock& hostState)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        // Unparseable state and state without an IComponent element both give an empty block.
        if (xml == nullptr)
            return {};

        const auto* component = xml->getChildByName ("IComponent");
        if (component == nullptr)
            return {};

        juce::MemoryBlock block;
        block.fromBase64Encoding (component->getAllSubText());

        // The wrapper appends eight zero bytes, its tree, the tree's size
        // (64-bit) and the identifier.
        const auto idLength = std::strlen (privateDataIdentifier);
        const auto* bytes = static_cast<const char*> (block.getData());

        // The size check guarantees the 64-bit size field before the identifier can be read. For
        // example, a 100-byte blob with a 40-byte tree ends at 100 + 8 + 40 + 8 + 15 = 171 bytes,
        // and setSize cuts it back to 100.
        if (block.getSize() >= idLength + 8
            && std::memcmp (bytes + block.getSize() - idLength, privateDataIdentifier, idLength) == 0)
        {
            juce::uint64 privateSize = 0;
            std::memcpy (&privateSize, bytes + block.getSize() - idLength - 8, 8);
            // The size field is stored little-endian, so it is swapped only on big-endian
            // machines.
            privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
            block.setSize (block.getSize() - idLength - 8 - (size_t) privateSize - 8);
        }
        return block;
    }

    //==============================================================================
    FactoryInfo readFactory()
    {
        FactoryInfo info;

        const juce::File binary (CORVANE_VST3_MODULE);
        juce::DynamicLibrary library;
        // The binary is opened directly, so JUCE's host plays no part. If the open fails, the info
        // stays empty.
        if (! library.open (binary.getFullPathName()))
            return info;

        // Records which names of this platform's entry point list resolve, in list order.
        for (auto* name : entryPoints)
            if (library.getFunction (name) != nullptr)
                info.exportedEntryPoints.push_back (name);

        // A host calls the module's entry function before anything else and
        // its exit function last.
       #if JUCE_WINDOWS
        using ModuleInit = bool (PLUGIN_API*)();
        auto init = reinterpret_cast<ModuleInit> (library.getFunction ("InitDll"));
        auto exit = reinterpret_cast<ModuleInit> (library.getFunction ("ExitDll"));
        // A missing entry function counts as success, and a missing exit function is simply not
        // called.
        auto enter = [init] { return init == nullptr || init(); };
        auto leave = [exit] { if (exit != nullptr) exit(); };
       #else
        using ModuleEnter = bool (PLUGIN_API*) (void*);
        using ModuleExit = bool (PLUGIN_API*)();
        auto init = reinterpret_cast<ModuleEnter> (library.getFunction ("ModuleEntry"));
        auto exit = reinterpret_cast<ModuleExit> (library.getFunction ("ModuleExit"));
        // Off Windows, the entry function receives the library's native handle.
        auto enter = [init, &library] { return init == nullptr || init (library.getNativeHandle()); };
        auto leave = [exit] { if (exit != nullptr) exit(); };
       #endif
        if (! enter())
            return info;
        // Declared after a successful entry, so the exit function runs on every later return,
        // after the factory has been released.
        const juce::ScopeGuard exitModule { leave };

        using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*)();
        auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));
        if (getFactory == nullptr)
            return info;

        auto* factory = getFactory();
        if (factory == nullptr)
            return info;

        Steinberg::PFactoryInfo factoryInfo;
        if (factory->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
            info.vendor = factoryInfo.vendor;

        // IPluginFactory2 is optional. When present, it adds sub-categories, vendor and version.
        // Without it, only name, category and identifier are filled.
        Steinberg::IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            FactoryClass entry;

            if (factory2 != nullptr)
            {
                Steinberg::PClassInfo2 classInfo;
                // A class whose info cannot be read is skipped, so classes may hold fewer entries
                // than countClasses reports.
                if (factory2->getClassInfo2 (i, &classInfo) != Steinberg::kResultOk)
                    continue;
                entry.name = classInfo.name;
                entry.category = classInfo.category;
                entry.subCategories = classInfo.subCategories;
                entry.vendor = classInfo.vendor;
                entry.version = classInfo.version;
                entry.classId = wordsOf (classInfo.cid);
            }
            else
            {
                Steinberg::PClassInfo classInfo;
                if (factory->getClassInfo (i, &classInfo) != Steinberg::kResultOk)
                    continue;
                entry.name = classInfo.name;
                entry.category = classInfo.category;
                entry.classId = wordsOf (classInfo.cid);
            }
            info.classes.push_back (entry);
        }

        if (factory2 != nullptr)
            factory2->release();
        factory->release();
        return info;
    }
}
