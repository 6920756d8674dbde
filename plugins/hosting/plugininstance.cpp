#include "plugins/hosting/plugininstance.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "components/interfacecontainer.h"
#include "core/fstring.h"
#include "engine/graph/kpxprocessnode.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "plugins/hosting/kpxguard.h"
#include "objects/cmdelegatingunknown.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "plugins/sdk/kpxclass.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<int32> knobModeSetting {0};

// Latencies and tails beyond this are broken answers (uint32 garbage or a
// negative int32 read unsigned): taken as none.
constexpr uint32 kMaxLatency = 1u << 28;

bool hasText (const String& text, const char16* word, bool ignoreCase)
{
	return text.find (0, ConstString (word), -1, ignoreCase ? 1 : 0) >= 0;
}

FComponentDescription* describe (const FUID& classId)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	return registry ? registry->findById (classId.toTUID ()) : nullptr;
}

} // namespace

//------------------------------------------------------------------------------------------------
// KpxPlugKind

KpxPlugKind KpxPlugKind::of (const FComponentDescription* description)
{
	KpxPlugKind kind;
	if (!description)
		return kind;
	String sub (description->subCategories);
	String version (description->sdkVersion);
	kind.effect = hasText (sub, u"Fx", true);
	kind.instrument = hasText (sub, u"Instrument", true);
	kind.spatial = sub.startsWith (ConstString (u"Spatial"), 1);
	kind.upDownMix = hasText (sub, u"Up-Downmix", true);
	kind.missing = hasText (sub, u"Missing", false);
	kind.dspBased = hasText (sub, u"DSPBased", false);
	kind.external = hasText (sub, u"External", false);
	kind.offlineOnly = hasText (sub, u"OnlyOfflineProcess", false);
	kind.generation3 = version.startsWith (ConstString (u"KPX 3."));
	kind.generation2 = version.startsWith (ConstString (u"KPX 2."));
	kind.generation1 = version.startsWith (ConstString (u"KPX 1."));
	for (const char16* tag : {u"(ppc)", u"(i386)", u"(win32)"})
		if (version.find (1, ConstString (tag)) > 0)
			kind.bridged = true;
	return kind;
}

//------------------------------------------------------------------------------------------------
// PlugInstance

DEFINE_ABSTRACT_FCLASS (PlugInstance, &CmObject::metaClass, 1);

PlugInstance::PlugInstance (FUnknown* object, FComponentDescription* description)
: description (description), plugObject (object)
{
	if (description)
		description->addRef ();
	if (plugObject)
		kpxGuard ([&] { plugObject->addRef (); }, "addRef");
}

PlugInstance::~PlugInstance ()
{
	if (plugObject)
	{
		if (IPluginBase* base = queryFace<IPluginBase> (plugObject))
		{
			kpxGuard ([&] { base->terminate (); }, "terminate");
			kpxGuard ([&] { base->release (); }, "release");
		}
		kpxGuard ([&] { plugObject->release (); }, "release");
	}
	if (description)
		description->release ();
}

void* PlugInstance::queryRaw (FUnknown* object, const FUID& iid)
{
	if (!object)
		return nullptr;
	void* face = nullptr;
	tresult result = kNoInterface;
	if (!kpxGuard ([&] { result = object->queryInterface (iid.toTUID (), &face); }, "queryInterface"))
		return nullptr;
	return result == kResultOk ? face : nullptr;
}

bool PlugInstance::initialize ()
{
	if (!isValid ())
		return false;
	if (initialized)
		return true;
	IPluginBase* base = queryFace<IPluginBase> (plugObject);
	if (!base)
	{
		initialized = true;
		return true;
	}
	tresult result = kResultFalse;
	kpxGuard ([&] { result = base->initialize (&InterfaceContainer::instance ()); }, "initialize");
	initialized = result == kResultOk;
	kpxGuard ([&] { base->release (); }, "release");
	return initialized;
}

const char16* PlugInstance::getPlugName () const
{
	const char16* name = description ? description->getName () : nullptr;
	return name ? name : u"";
}

FUID PlugInstance::getPlugClassId () const
{
	return description ? description->getClassId () : FUID ();
}

//------------------------------------------------------------------------------------------------
// KpxAudioComponent

DEFINE_ABSTRACT_FCLASS (KpxAudioComponent, &PlugInstance::metaClass, 1);

FUnknown* KpxAudioComponent::createFromDescription (const FUID& classId)
{
	FUnknown* object = nullptr;
	kpxGuard (
	    [&] {
		    if (FComponentDescription* description = describe (classId))
			    object = description->createInstance (nullptr, 1);
	    },
	    "create");
	return object;
}

FUnknown* KpxAudioComponent::createById (const FUID& classId)
{
	FUnknown* object = nullptr;
	kpxGuard (
	    [&] {
		    if (FComponentRegistry* registry = FComponentRegistry::instance ())
			    object = registry->createInstanceById (nullptr, classId.toTUID ());
	    },
	    "create");
	return object;
}

KpxAudioComponent* KpxAudioComponent::createFromClass (const FUID& classId)
{
	FUnknown* object = createFromDescription (classId);
	if (!object)
		object = createById (classId);
	if (!object)
		return nullptr;
	auto* wrapper = new KpxAudioComponent (object, describe (classId));
	kpxGuard ([&] { object->release (); }, "release");
	return wrapper;
}

KpxAudioComponent::KpxAudioComponent (FUnknown* object, FComponentDescription* description)
: PlugInstance (object, description)
{
	component = queryFace<Kpx::IComponent> (plugObject);
	connectionPoint = queryFace<Kpx::IConnectionPoint> (plugObject);
	processor = queryFace<Kpx::IAudioProcessor> (plugObject);
	programData = queryFace<Kpx::IProgramDataAccess> (plugObject);
	latencyReceiver = queryFace<Kpx::IOutputLatencyReceiver> (plugObject);
	settledProcess = queryFace<Kpx::ISettledProcess> (plugObject);
	processData.processContext = &defaultContext;
}

KpxAudioComponent::~KpxAudioComponent ()
{
	processData.unprepare ();
	for (FUnknown* face : {static_cast<FUnknown*> (programData), static_cast<FUnknown*> (connectionPoint),
	                       static_cast<FUnknown*> (processor), static_cast<FUnknown*> (component),
	                       static_cast<FUnknown*> (latencyReceiver), static_cast<FUnknown*> (settledProcess)})
		if (face)
			kpxGuard ([&] { face->release (); }, "release");
}

bool KpxAudioComponent::isValid () const
{
	return plugObject && description && component && processor;
}

bool KpxAudioComponent::initialize ()
{
	// The plug-in information manager records what a live instance of the
	// class reports, once per class.
	if (!PlugInstance::initialize ())
		return false;
	if (processor)
		if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ())
			manager->updateFromInstance (processor, getPlugClassId ());
	return true;
}

bool KpxAudioComponent::getSubCategories (String& text) const
{
	if (!description)
	{
		text.assign (u"");
		return false;
	}
	text.assign (description->subCategories);
	return true;
}

bool KpxAudioComponent::getControllerClassId (FUID& classId)
{
	if (!component)
		return false;
	TUID id = {};
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = component->getControllerClassId (id); }, "getControllerClassId") ||
	    result != kResultOk)
		return false;
	classId = FUID (id);
	return true;
}

int32 KpxAudioComponent::getBusCount (int32 mediaType, int32 direction)
{
	int32 count = 0;
	if (component)
		kpxGuard ([&] { count = component->getBusCount (mediaType, direction); }, "getBusCount");
	return std::max (count, 0);
}

bool KpxAudioComponent::getBusInfo (int32 mediaType, int32 direction, int32 index, Kpx::BusInfo& info)
{
	if (!component)
		return false;
	std::memset (&info, 0, sizeof (info));
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = component->getBusInfo (mediaType, direction, index, info); }, "getBusInfo"))
		return false;
	info.name[127] = 0; // a name the plug-in did not end stays inside its buffer
	return result == kResultOk;
}

bool KpxAudioComponent::activateBus (int32 mediaType, int32 direction, int32 index, bool state)
{
	tresult result = kResultFalse;
	if (component)
		kpxGuard ([&] { result = component->activateBus (mediaType, direction, index, state ? 1 : 0); },
		          "activateBus");
	return result == kResultOk;
}

bool KpxAudioComponent::setupProcessing (Kpx::ProcessSetup& setup)
{
	setUp = true;
	processData.processMode = setup.processMode;
	latency = -1;
	tresult result = kResultFalse;
	if (processor)
		kpxGuard ([&] { result = processor->setupProcessing (setup); }, "setupProcessing");
	return result == kResultOk;
}

void KpxAudioComponent::setProcessing (bool state)
{
	if (processor)
		kpxGuard ([&] { processor->setProcessing (state ? 1 : 0); }, "setProcessing");
}

void KpxAudioComponent::setActive (bool state)
{
	if (state != active)
	{
		active = state;
		if (component)
			kpxGuard ([&] { component->setActive (state ? 1 : 0); }, "setActive");
	}
	latency = -1;
}

int32 KpxAudioComponent::getLatency ()
{
	if (latency >= 0)
		return latency;
	uint32 samples = 0;
	if (processor)
		kpxGuard ([&] { samples = processor->getLatencySamples (); }, "getLatencySamples");
	latency = samples <= kMaxLatency ? (int32)samples : 0;
	return latency;
}

int32 KpxAudioComponent::getTail ()
{
	uint32 samples = 0;
	if (processor)
		kpxGuard ([&] { samples = processor->getTailSamples (); }, "getTailSamples");
	// The endless tail (all bits) passes as -1; other broken answers as 0.
	if (samples == 0xFFFFFFFFu)
		return -1;
	return samples <= kMaxLatency ? (int32)samples : 0;
}

namespace {
bool readArrangement (Kpx::IAudioProcessor* processor, int32 direction, int32 bus, ASpeakerArrangement& arrangement)
{
	if (!processor)
		return false;
	Kpx::SpeakerArrangement mask = 0;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = processor->getBusArrangement (direction, bus, mask); }, "getBusArrangement") ||
	    result != kResultOk)
		return false;
	arrangement.setSpeakerMask (mask);
	return true;
}
} // namespace

bool KpxAudioComponent::getInputArrangement (int32 bus, ASpeakerArrangement& arrangement)
{
	return readArrangement (processor, Kpx::kInput, bus, arrangement);
}

bool KpxAudioComponent::getOutputArrangement (int32 bus, ASpeakerArrangement& arrangement)
{
	return readArrangement (processor, Kpx::kOutput, bus, arrangement);
}

bool KpxAudioComponent::setBusArrangements (const std::vector<const ASpeakerArrangement*>& inputs,
                                            const std::vector<const ASpeakerArrangement*>& outputs)
{
	if (!processor)
		return false;
	std::vector<Kpx::SpeakerArrangement> in (inputs.size ()), out (outputs.size ());
	for (size_t i = 0; i < inputs.size (); i++)
		in[i] = inputs[i] ? inputs[i]->getSpeakerMask () : 0;
	for (size_t i = 0; i < outputs.size (); i++)
		out[i] = outputs[i] ? outputs[i]->getSpeakerMask () : 0;
	if (!setUp)
	{
		Kpx::ProcessSetup setup {Kpx::kRealtime, Kpx::kSample32, 1024, 0, 44100.0};
		setupProcessing (setup);
	}
	tresult result = kResultFalse;
	kpxGuard (
	    [&] {
		    result = processor->setBusArrangements (in.data (), (int32)in.size (), out.data (), (int32)out.size ());
	    },
	    "setBusArrangements");
	return result == kResultOk;
}

bool KpxAudioComponent::setBusArrangement (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	return setBusArrangements ({&input}, {&output});
}

bool KpxAudioComponent::bindBuffers (CmArray* inputConnections, float** const* inputTables,
                                     CmArray* outputConnections, float** const* outputTables, float* silentBuffer,
                                     float* scratchBuffer)
{
	if (!component)
		return false;
	if (!kpxGuard ([&] { processData.prepare (*component, 0, Kpx::kSample32); }, "getBusInfo"))
	{
		processData.unprepare ();
		return false;
	}
	for (int32 direction = Kpx::kInput; direction <= Kpx::kOutput; direction++)
	{
		Kpx::AudioBusBuffers* buses = direction == Kpx::kInput ? processData.inputs : processData.outputs;
		int32 busCount = direction == Kpx::kInput ? processData.numInputs : processData.numOutputs;
		float* fallback = direction == Kpx::kInput ? silentBuffer : scratchBuffer;
		for (int32 b = 0; b < busCount; b++)
			for (int32 c = 0; c < buses[b].numChannels; c++)
				buses[b].channelBuffers32[c] = fallback;
		CmArray* connections = direction == Kpx::kInput ? inputConnections : outputConnections;
		float** const* tables = direction == Kpx::kInput ? inputTables : outputTables;
		if (!connections)
			continue;
		for (int32 i = 0; i < connections->size () && i < busCount; i++)
		{
			auto* connection = FCast<KpxConnectionArrangement> (connections->at (i));
			if (!connection)
				continue;
			int32 channels = std::min (connection->countSpeakers (), buses[i].numChannels);
			for (int32 c = 0; c < channels; c++)
				buses[i].channelBuffers32[c] = tables && tables[i] ? tables[i][c] : nullptr;
		}
	}
	inputSilence = 0;
	for (int32 b = 0; b < processData.numInputs; b++)
		processData.inputs[b].silenceFlags = 0;
	forceSilenceWrite = true;
	return true;
}

void KpxAudioComponent::processBlock (KpxProcessBlock& block)
{
	takeBlockFields (block);
	if (block.inputSilence != inputSilence || forceSilenceWrite)
	{
		for (int32 i = 0; i < processData.numInputs; i++)
			processData.inputs[i].silenceFlags =
			    i < 32 && (block.inputSilence & (1u << i)) ? 0x00000000FFFFFFFFull : 0;
		inputSilence = block.inputSilence;
		forceSilenceWrite = false;
	}
	for (int32 i = 0; i < processData.numOutputs; i++)
		processData.outputs[i].silenceFlags = 0;
	if (processor)
		kpxGuard ([&] { processor->process (processData); }, "process");
	uint32 silent = 0;
	for (int32 i = 0; i < processData.numOutputs && i < 32; i++)
		if (processData.outputs[i].silenceFlags != 0)
			silent |= 1u << i;
	block.outputSilence = silent;
}

void KpxAudioComponent::flushParameters (KpxProcessBlock& block, bool withAll)
{
	processData.inputParameterChanges = block.inputChanges;
	processData.outputParameterChanges = withAll ? block.outputChanges : nullptr;
	processData.inputEvents = withAll ? block.inputEvents : nullptr;
	processData.outputEvents = withAll ? block.outputEvents : nullptr;
	processData.processContext = block.context ? block.context : &defaultContext;
	int32 samples = processData.numSamples;
	int32 ins = processData.numInputs;
	int32 outs = processData.numOutputs;
	processData.numSamples = processData.numInputs = processData.numOutputs = 0;
	if (processor)
		kpxGuard ([&] { processor->process (processData); }, "process");
	processData.numSamples = samples;
	processData.numInputs = ins;
	processData.numOutputs = outs;
	block.outputSilence = 0xFFFFFFFFu;
}

bool KpxAudioComponent::setState (IBStream* stream)
{
	if (!component || !stream)
		return true;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = component->setState (stream); }, "setState"))
		return false;
	return result == kResultOk || result == kNotImplemented;
}

bool KpxAudioComponent::getState (IBStream* stream)
{
	if (!component || !stream)
		return true;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = component->getState (stream); }, "getState"))
		return false;
	return result == kResultOk || result == kNotImplemented;
}

bool KpxAudioComponent::getProgramData (int32 listId, int32 programIndex, IBStream* stream)
{
	tresult result = kResultFalse;
	if (programData)
		kpxGuard ([&] { result = programData->getProgramData (listId, programIndex, stream); }, "getProgramData");
	return result == kResultOk;
}

bool KpxAudioComponent::setProgramData (int32 listId, int32 programIndex, IBStream* stream)
{
	tresult result = kResultFalse;
	if (programData)
		kpxGuard ([&] { result = programData->setProgramData (listId, programIndex, stream); }, "setProgramData");
	return result == kResultOk;
}

bool KpxAudioComponent::supportsSuspend ()
{
	Kpx::ISuspendable* face = queryFace<Kpx::ISuspendable> (plugObject);
	if (face)
		kpxGuard ([&] { face->release (); }, "release");
	return face != nullptr;
}

bool KpxAudioComponent::hasComponentExtension ()
{
	Kpx::IComponentExtension* face = queryFace<Kpx::IComponentExtension> (plugObject);
	if (face)
		kpxGuard ([&] { face->release (); }, "release");
	return face != nullptr;
}

bool KpxAudioComponent::invokeExtension (int32 code, void* argument)
{
	Kpx::IComponentExtension* face = queryFace<Kpx::IComponentExtension> (plugObject);
	if (!face)
		return false;
	tresult result = kResultFalse;
	kpxGuard ([&] { result = face->invoke (code, argument); }, "invoke");
	kpxGuard ([&] { face->release (); }, "release");
	return result == kResultOk;
}

tresult KpxAudioComponent::setupMissing (CmArray* inputNames, CmArray* outputNames)
{
	Kpx::IMissingSetup* face = queryFace<Kpx::IMissingSetup> (plugObject);
	if (!face)
		return kResultOk;
	struct Slot
	{
		Kpx::String128 text;
	};
	static_assert (sizeof (Slot) == 256);
	auto collect = [] (CmArray* names, std::vector<Slot>& slots) {
		if (!names)
			return;
		for (int32 i = 0; i < names->size (); i++)
			if (auto* text = FCast<CmString> (names->at (i)))
			{
				slots.emplace_back ();
				int32 n = text->copyTo16 (slots.back ().text, 0, 127);
				slots.back ().text[std::clamp (n, 0, 127)] = 0;
			}
	};
	std::vector<Slot> ins, outs;
	collect (inputNames, ins);
	collect (outputNames, outs);
	kpxGuard ([&] { face->setupMissing ((int32)ins.size (), reinterpret_cast<const Kpx::String128*> (ins.data ()),
		                                 (int32)outs.size (), reinterpret_cast<const Kpx::String128*> (outs.data ())); },
	          "setupMissing");
	kpxGuard ([&] { face->release (); }, "release");
	return kResultOk;
}

void KpxAudioComponent::setOutputLatency (int32 busIndex, int32 latencySamples)
{
	if (latencyReceiver)
		kpxGuard ([&] { latencyReceiver->setOutputLatency (Kpx::kOutput, busIndex, latencySamples); },
		          "setOutputLatency");
}

//------------------------------------------------------------------------------------------------
// KpxEditController

DEFINE_ABSTRACT_FCLASS (KpxEditController, &PlugInstance::metaClass, 1);

void KpxEditController::setKnobModeSetting (int32 mode)
{
	knobModeSetting.store (mode, std::memory_order_relaxed);
}

KpxEditController* KpxEditController::createFromClass (const FUID& classId)
{
	FUnknown* object = KpxAudioComponent::createById (classId);
	if (!object)
		return nullptr;
	auto* wrapper = new KpxEditController (object, describe (classId), nullptr);
	kpxGuard ([&] { object->release (); }, "release");
	return wrapper;
}

KpxEditController* KpxEditController::createFromComponent (KpxAudioComponent& component)
{
	auto* controller = queryFace<Kpx::IEditController> (component.getPlugObject ());
	if (!controller)
		return nullptr;
	auto* wrapper = new KpxEditController (nullptr, component.getDescription (), controller);
	wrapper->initialized = true;
	return wrapper;
}

KpxEditController::KpxEditController (FUnknown* object, FComponentDescription* description,
                                      Kpx::IEditController* shared)
: PlugInstance (object, description), controller (shared)
{
	if (!controller)
		controller = queryFace<Kpx::IEditController> (plugObject);
	queryControllerFaces (plugObject ? plugObject : controller);
}

void KpxEditController::queryControllerFaces (FUnknown* from)
{
	connectionPoint = queryFace<Kpx::IConnectionPoint> (from);
	unitInfo = queryFace<Kpx::IUnitInfo> (from);
	hostEdit = queryFace<Kpx::IHostEditNotification> (from);
	noteExpression = queryFace<Kpx::INoteExpressionController> (from);
	keyswitch = queryFace<Kpx::IKeyswitchController> (from);
	parameterText = queryFace<Kpx::IParameterText> (from);
}

KpxEditController::~KpxEditController ()
{
	for (FUnknown* face :
	     {static_cast<FUnknown*> (controller), static_cast<FUnknown*> (connectionPoint),
	      static_cast<FUnknown*> (unitInfo), static_cast<FUnknown*> (parameterText), static_cast<FUnknown*> (hostEdit),
	      static_cast<FUnknown*> (noteExpression), static_cast<FUnknown*> (keyswitch)})
		if (face)
			kpxGuard ([&] { face->release (); }, "release");
}

bool KpxEditController::isValid () const
{
	return (plugObject || controller) && description && controller;
}

bool KpxEditController::setComponentHandler (Kpx::IComponentHandler* handler)
{
	tresult result = kResultFalse;
	if (controller)
		kpxGuard ([&] { result = controller->setComponentHandler (handler); }, "setComponentHandler");
	return result == kResultOk;
}

int32 KpxEditController::getParameterCount ()
{
	if (parameterCount)
		return parameterCount;
	int32 count = 0;
	if (controller)
		kpxGuard ([&] { count = controller->getParameterCount (); }, "getParameterCount");
	parameterCount = std::max (count, 0);
	return parameterCount;
}

bool KpxEditController::getParameterInfo (int32 index, Kpx::ParameterInfo& info)
{
	std::memset (&info, 0, sizeof (info));
	if (!controller)
		return false;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = controller->getParameterInfo (index, info); }, "getParameterInfo"))
		return false;
	info.title[127] = info.shortTitle[127] = info.units[127] = 0;
	return result == kResultOk;
}

float KpxEditController::getParamNormalized (Kpx::ParamID id)
{
	double value = 0;
	if (controller)
		kpxGuard ([&] { value = controller->getParamNormalized (id); }, "getParamNormalized");
	return (float)value;
}

void KpxEditController::setParamNormalized (Kpx::ParamID id, double value)
{
	if (controller)
		kpxGuard ([&] { controller->setParamNormalized (id, value); }, "setParamNormalized");
}

bool KpxEditController::getParamStringByValue (Kpx::ParamID id, double value, String& text)
{
	if (!controller)
		return false;
	Kpx::String128 buffer = {};
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = controller->getParamStringByValue (id, value, buffer); }, "getParamStringByValue"))
		return false;
	buffer[127] = 0;
	text.assign (buffer);
	return result == kResultOk;
}

bool KpxEditController::getParamValueByString (Kpx::ParamID id, const char16* text, float& value)
{
	if (!controller || !text || !*text)
		return false;
	double normalized = 0;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = controller->getParamValueByString (id, text, normalized); },
	               "getParamValueByString"))
		return false;
	value = (float)std::clamp (normalized, 0., 1.);
	return result == kResultOk;
}

bool KpxEditController::getParameterText (Kpx::ParamID id, String& text)
{
	if (!parameterText)
		return false;
	Kpx::String128 buffer = {};
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = parameterText->getParameterText (id, buffer); }, "getParameterText"))
		return false;
	buffer[127] = 0;
	text.assign (buffer);
	return result == kResultOk;
}

bool KpxEditController::parseParameterText (Kpx::ParamID id, const char16* text, float& value)
{
	if (!parameterText || !text || !*text)
		return false;
	double parsed = 0;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = parameterText->getParameterValue (id, text, parsed); }, "getParameterValue"))
		return false;
	value = (float)parsed;
	return result == kResultOk;
}

bool KpxEditController::beginEditFromHost (Kpx::ParamID id)
{
	tresult result = kResultFalse;
	if (hostEdit)
		kpxGuard ([&] { result = hostEdit->beginEditFromHost (id); }, "beginEditFromHost");
	return result == kResultOk;
}

bool KpxEditController::endEditFromHost (Kpx::ParamID id)
{
	tresult result = kResultFalse;
	if (hostEdit)
		kpxGuard ([&] { result = hostEdit->endEditFromHost (id); }, "endEditFromHost");
	return result == kResultOk;
}

bool KpxEditController::setComponentState (IBStream* stream)
{
	if (!controller || !stream)
		return true;
	tresult result = kResultFalse;
	kpxGuard ([&] { result = controller->setComponentState (stream); }, "setComponentState");
	return result == kResultOk;
}

bool KpxEditController::setState (IBStream* stream)
{
	if (!controller || !stream)
		return true;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = controller->setState (stream); }, "setState"))
		return false;
	return result == kResultOk || result == kNotImplemented;
}

bool KpxEditController::getState (IBStream* stream)
{
	if (!controller || !stream)
		return true;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = controller->getState (stream); }, "getState"))
		return false;
	return result == kResultOk || result == kNotImplemented;
}

bool KpxEditController::programListOfBus (int32 busIndex, int32 channel, int32& unitId, int32& listId)
{
	unitId = listId = -1;
	if (!unitInfo)
		return false;
	int32 found = -1;
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = unitInfo->getUnitByBus (Kpx::kEvent, Kpx::kInput, busIndex, channel, found); },
	               "getUnitByBus") ||
	    result != kResultOk)
		return false;
	int32 count = 0;
	kpxGuard ([&] { count = unitInfo->getUnitCount (); }, "getUnitCount");
	for (int32 i = 0; i < count; i++)
	{
		Kpx::UnitInfo info {};
		tresult got = kResultFalse;
		if (!kpxGuard ([&] { got = unitInfo->getUnitInfo (i, info); }, "getUnitInfo"))
			return false;
		if (got == kResultOk && info.id == found)
		{
			unitId = found;
			listId = info.programListId;
			return listId != -1;
		}
	}
	return false;
}

bool KpxEditController::mapMidiController (int32 busIndex, int16 channel, int16 controllerNumber, Kpx::ParamID& id)
{
	auto* mapping = queryFace<Kpx::IMidiControllerMapping> (controller);
	if (!mapping)
		return false;
	tresult result = kResultFalse;
	bool returned = kpxGuard (
	    [&] { result = mapping->getMidiControllerAssignment (busIndex, channel, controllerNumber, id); },
	    "getMidiControllerAssignment");
	kpxGuard ([&] { mapping->release (); }, "release");
	return !returned || result == kResultOk || result == kResultFalse;
}

namespace {
template <class Call> bool callController2 (Kpx::IEditController* controller, Call call, const char8* operation)
{
	void* face = nullptr;
	tresult found = kNoInterface;
	if (!controller ||
	    !kpxGuard ([&] { found = controller->queryInterface (Kpx::IEditController2::iid.toTUID (), &face); }) ||
	    found != kResultOk || !face)
		return false;
	auto* second = static_cast<Kpx::IEditController2*> (face);
	tresult result = kResultFalse;
	kpxGuard ([&] { result = call (second); }, operation);
	kpxGuard ([&] { second->release (); }, "release");
	return result == kResultOk;
}
} // namespace

bool KpxEditController::openHelp (bool onlyCheck)
{
	return callController2 (
	    controller, [&] (Kpx::IEditController2* face) { return face->openHelp (onlyCheck ? 1 : 0); }, "openHelp");
}

bool KpxEditController::openAboutBox (bool onlyCheck)
{
	return callController2 (
	    controller, [&] (Kpx::IEditController2* face) { return face->openAboutBox (onlyCheck ? 1 : 0); },
	    "openAboutBox");
}

bool KpxEditController::applyKnobMode ()
{
	int32 mode = knobModeSetting.load (std::memory_order_relaxed);
	return callController2 (
	    controller, [&] (Kpx::IEditController2* face) { return face->setKnobMode (mode); }, "setKnobMode");
}

bool KpxEditController::hasControllerExtensionA ()
{
	auto* face = queryFace<Kpx::IControllerExtensionA> (controller);
	if (face)
		kpxGuard ([&] { face->release (); }, "release");
	return face != nullptr;
}

bool KpxEditController::hasControllerExtensionB ()
{
	auto* face = queryFace<Kpx::IControllerExtensionB> (controller);
	if (face)
		kpxGuard ([&] { face->release (); }, "release");
	return face != nullptr;
}

bool KpxEditController::hasProgramListQuery ()
{
	auto* face = queryFace<Kpx::IProgramListQuery> (controller);
	if (face)
		kpxGuard ([&] { face->release (); }, "release");
	return face != nullptr;
}

bool KpxEditController::queryProgramList (int32 listId, int32 second, int32 first)
{
	auto* face = queryFace<Kpx::IProgramListQuery> (controller);
	if (!face)
		return false;
	tresult result = kResultFalse;
	kpxGuard ([&] { result = face->queryProgramList (listId, second, first); }, "queryProgramList");
	kpxGuard ([&] { face->release (); }, "release");
	return result == kResultOk;
}

IPlugView* KpxEditController::createView (const char8* name)
{
	if (!controller || !initialized)
		return nullptr;
	applyKnobMode ();
	IPlugView* view = nullptr;
	kpxGuard ([&] { view = controller->createView (name); }, "createView");
	return view;
}

FUnknown* wrapPluginObject (FObject* object)
{
	if (!object)
		return nullptr;
	FUnknown* unknown = nullptr;
	if (object->queryInterface (FUnknown::iid.toTUID (), (void**)&unknown) != kResultOk || !unknown)
	{
		object->release ();
		return nullptr;
	}
	auto* wrapper = new CmDelegatingUnknown (unknown);
	unknown->release ();
	object->release ();
	return static_cast<CmObject*> (wrapper);
}
