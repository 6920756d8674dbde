// The host-side wrappers of a hosted plug-in's two halves. PlugInstance
// holds the plug-in object and its class description; KpxAudioComponent
// wraps the processing half (component and processor) and keeps the process
// data it receives with every block; KpxEditController wraps the controller
// half. Each wrapper queries its half's interfaces once, keeps counted
// references, turns result codes into booleans and checks every count, size
// and index the plug-in answers before using it. Every call into the plug-in
// is guarded: a plug-in that throws is reported and answered as failing.
//
// Threads: creation, initialisation, controller calls, state and queries on
// the main thread; arrangements, binding, set-up and activation on the main
// thread inside a graph edit; processBlock and flushParameters on the thread
// that processes the operator (audio thread or real-time worker): they touch
// only the process data and the block record, allocate nothing, take no lock
// and make no system call.
#pragma once

#include "plugins/hosting/kpxguard.h"
#include "plugins/sdk/kpxhostbuffers.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "core/iptr.h"
#include "objects/cmobject.h"

#include <vector>

class ASpeakerArrangement;
class CmArray;
class FComponentDescription;
class String;

/** A plug-in object made by code (a built-in processor or placeholder) as
 * the registry hands plug-ins out: its FUnknown inside a new
 * CmDelegatingUnknown, which holds the only reference (the caller's
 * reference to object is taken over); null when it answers no FUnknown. */
FUnknown* wrapPluginObject (class FObject* object);

/** The engine operator's per-block record for the processing half. */
struct KpxProcessBlock
{
	int32 sampleCount = 0;
	Kpx::ProcessContext* context = nullptr;
	Kpx::IParameterChanges* inputChanges = nullptr;
	Kpx::IParameterChanges* outputChanges = nullptr;
	Kpx::IEventList* inputEvents = nullptr;
	Kpx::IEventList* outputEvents = nullptr;
	uint32 inputSilence = 0;  ///< bit i: audio input bus i is silent
	uint32 outputSilence = 0; ///< written back: bit i set when output bus i came out silent
};

/** What a class is, read from its description. */
struct KpxPlugKind
{
	bool effect = false;
	bool instrument = false;
	bool spatial = false;
	bool upDownMix = false;
	bool missing = false;
	bool dspBased = false;
	bool external = false;
	bool offlineOnly = false;
	bool generation3 = false;
	bool generation2 = false;
	bool generation1 = false;
	bool bridged = false;

	static KpxPlugKind of (const FComponentDescription* description);
};

class PlugInstance : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PlugInstance, CmObject)

	/** Terminates (when the object has a plug-in base) and releases the
	 * object, then the description. */
	~PlugInstance () override;

	/** Initialises the plug-in object with the process-wide interface
	 * container; an object without a plug-in base counts as initialised. */
	virtual bool initialize ();
	virtual bool isValid () const { return plugObject != nullptr; }

	bool isInitialized () const { return initialized; }
	/** The description's name, empty without one. */
	const char16* getPlugName () const;
	/** The description's class ID, all zero without one. */
	FUID getPlugClassId () const;
	FComponentDescription* getDescription () const { return description; }
	FUnknown* getPlugObject () const { return plugObject; }

protected:
	PlugInstance (FUnknown* object, FComponentDescription* description);

	/** The interface of the object (a reference for the caller), or null;
	 * a query that throws counts as absent. */
	template <class Face> static Face* queryFace (FUnknown* object)
	{
		return static_cast<Face*> (queryRaw (object, Face::iid));
	}
	static void* queryRaw (FUnknown* object, const FUID& iid);

	FComponentDescription* description = nullptr;
	FUnknown* plugObject = nullptr;
	bool initialized = false;
};

class KpxAudioComponent : public PlugInstance
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxAudioComponent, PlugInstance)

	/** Through the class's description (create flag 1), else the registry;
	 * null when nothing is created. */
	static KpxAudioComponent* createFromClass (const FUID& classId);
	/** The object the class's description makes (create flag 1), or null. */
	static FUnknown* createFromDescription (const FUID& classId);
	/** The object the registry makes by class ID (no context), or null. */
	static FUnknown* createById (const FUID& classId);
	/** Wraps an object made already (the wrapper adds its own references). */
	KpxAudioComponent (FUnknown* object, FComponentDescription* description);
	~KpxAudioComponent () override;

	bool initialize () override;
	bool isValid () const override;

	bool getSubCategories (String& text) const;
	bool getControllerClassId (FUID& classId);
	/** The component's count, 0 when it answers a negative one. */
	int32 getBusCount (int32 mediaType, int32 direction);
	bool getBusInfo (int32 mediaType, int32 direction, int32 index, Kpx::BusInfo& info);
	bool activateBus (int32 mediaType, int32 direction, int32 index, bool state);
	bool setupProcessing (Kpx::ProcessSetup& setup);
	void setProcessing (bool state);
	void setActive (bool state);
	bool isActive () const { return active; }
	int32 getLatency ();
	int32 getTail ();
	bool getInputArrangement (int32 bus, ASpeakerArrangement& arrangement);
	bool getOutputArrangement (int32 bus, ASpeakerArrangement& arrangement);
	/** Lists of ASpeakerArrangement (other elements count as 0). */
	bool setBusArrangements (const std::vector<const ASpeakerArrangement*>& inputs,
	                         const std::vector<const ASpeakerArrangement*>& outputs);
	bool setBusArrangement (const ASpeakerArrangement& input, const ASpeakerArrangement& output);
	/** Points the process data's channels at the engine's buffers: the
	 * connections (KpxConnectionArrangement elements) with one channel table
	 * each; channels without a connection get the silent (inputs) or scratch
	 * (outputs) buffer. Main thread, not while processing. */
	bool bindBuffers (CmArray* inputConnections, float** const* inputTables, CmArray* outputConnections,
	                  float** const* outputTables, float* silentBuffer, float* scratchBuffer);
	/** One block. Audio thread. */
	void processBlock (KpxProcessBlock& block);
	/** processBlock for a component of one audio bus each way (the caller
	 * knows its shape): the process record as processBlock leaves it, bus
	 * 0's silence alone looked at. Audio thread: no allocation, no lock, no
	 * system call. */
	void processPlainBlock (KpxProcessBlock& block)
	{
		takeBlockFields (block);
		if (block.inputSilence != inputSilence || forceSilenceWrite)
		{
			processData.inputs[0].silenceFlags = (block.inputSilence & 1u) ? 0x00000000FFFFFFFFull : 0;
			inputSilence = block.inputSilence;
			forceSilenceWrite = false;
		}
		processData.outputs[0].silenceFlags = 0;
		if (processor)
			kpxGuard ([this] { processor->process (processData); }, "process");
		block.outputSilence = processData.outputs[0].silenceFlags != 0 ? 1u : 0u;
	}
	/** A process call with control data only. Audio thread. */
	void flushParameters (KpxProcessBlock& block, bool withAll);
	bool setState (IBStream* stream);
	bool getState (IBStream* stream);
	bool getProgramData (int32 listId, int32 programIndex, IBStream* stream);
	bool setProgramData (int32 listId, int32 programIndex, IBStream* stream);
	bool supportsSuspend ();
	bool hasComponentExtension ();
	bool invokeExtension (int32 code, void* argument);
	/** Lists of CmString names handed to a missing plug-in's placeholder. */
	tresult setupMissing (CmArray* inputNames, CmArray* outputNames);
	/** Tells the latency receiver (when there is one) an output bus's latency. */
	void setOutputLatency (int32 busIndex, int32 latency);

	Kpx::IComponent* getComponent () const { return component; }
	Kpx::IAudioProcessor* getProcessor () const { return processor; }
	/** The processor's settled block (Kpx::ISettledProcess), or null. */
	Kpx::ISettledProcess* getSettledProcess () const { return settledProcess; }
	Kpx::IConnectionPoint* getConnectionPoint () const { return connectionPoint; }
	Kpx::HostProcessBuffers& getProcessData () { return processData; }
	/** Asks the cache for the lines a block reads and writes of the
	 * component (the processor, the input silence and the process record
	 * with its bus records and channel lists), for writing, so they come
	 * while the host's block does its own work first. Audio thread: no
	 * allocation, no lock, no system call. */
	void prefetchBlockLines () const
	{
		const char* first = reinterpret_cast<const char*> (&processor);
		const char* end = reinterpret_cast<const char*> (&defaultContext);
		for (const char* line = first; line < end; line += 64)
			__builtin_prefetch (line, 1);
	}

private:
	/** The block record's lists, samples and context into the process
	 * record (processBlock and processPlainBlock). Audio thread. */
	void takeBlockFields (const KpxProcessBlock& block)
	{
		processData.inputParameterChanges = block.inputChanges;
		processData.outputParameterChanges = block.outputChanges;
		processData.inputEvents = block.inputEvents;
		processData.outputEvents = block.outputEvents;
		processData.numSamples = block.sampleCount;
		processData.processContext = block.context ? block.context : &defaultContext;
	}

	// What a block reads and writes of the component, together on lines of
	// their own: the processor, the input silence last written, then the
	// process record with the bus records and channel lists it keeps inside
	// for a one-bus direction of up to two channels. Three lines a block
	// (spread over the object, with the context between, they took five).
	alignas (64) Kpx::IAudioProcessor* processor = nullptr;
	uint32 inputSilence = 0;
	bool forceSilenceWrite = true; ///< the next block writes the input silence flags
	Kpx::HostProcessBuffers processData;
	Kpx::ProcessContext defaultContext {};
	Kpx::IComponent* component = nullptr;
	Kpx::IConnectionPoint* connectionPoint = nullptr;
	Kpx::IProgramDataAccess* programData = nullptr;
	Kpx::IOutputLatencyReceiver* latencyReceiver = nullptr;
	Kpx::ISettledProcess* settledProcess = nullptr;
	int32 latency = -1;
	bool setUp = false;
	bool active = false;
};

class KpxEditController : public PlugInstance
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxEditController, PlugInstance)

	/** A separate controller class, made through the registry (not yet
	 * initialised); null when nothing is created. */
	static KpxEditController* createFromClass (const FUID& classId);
	/** The controller of a processing object that is its own controller:
	 * no object of its own, already initialised; null without one. */
	static KpxEditController* createFromComponent (KpxAudioComponent& component);
	~KpxEditController () override;

	bool isValid () const override;

	bool setComponentHandler (Kpx::IComponentHandler* handler);
	/** Cached once nonzero; a negative answer counts as 0. */
	int32 getParameterCount ();
	/** info cleared first (also when false), then filled by the plug-in. */
	bool getParameterInfo (int32 index, Kpx::ParameterInfo& info);
	float getParamNormalized (Kpx::ParamID id);
	void setParamNormalized (Kpx::ParamID id, double value);
	bool getParamStringByValue (Kpx::ParamID id, double value, String& text);
	/** Clamped to 0..1; false for an empty text. */
	bool getParamValueByString (Kpx::ParamID id, const char16* text, float& value);
	bool getParameterText (Kpx::ParamID id, String& text);
	/** Not clamped; false for an empty text. */
	bool parseParameterText (Kpx::ParamID id, const char16* text, float& value);
	bool beginEditFromHost (Kpx::ParamID id);
	bool endEditFromHost (Kpx::ParamID id);
	bool setComponentState (IBStream* stream);
	bool setState (IBStream* stream);
	bool getState (IBStream* stream);
	bool programListOfBus (int32 busIndex, int32 channel, int32& unitId, int32& listId);
	bool mapMidiController (int32 busIndex, int16 channel, int16 controller, Kpx::ParamID& id);
	bool openHelp (bool onlyCheck);
	bool openAboutBox (bool onlyCheck);
	bool applyKnobMode ();
	bool hasControllerExtensionA ();
	bool hasControllerExtensionB ();
	/** Whether the controller answers the further program interface. */
	bool hasProgramListQuery ();
	/** That interface's first operation with (list ID, second, first):
	 * true when it answers 0; false without the interface. */
	bool queryProgramList (int32 listId, int32 second, int32 first);
	/** The plug-in's editor view (a reference for the caller), or null; the
	 * host view that embeds it belongs to the editor window. */
	IPlugView* createView (const char8* name);

	Kpx::IEditController* getController () const { return controller; }
	Kpx::IConnectionPoint* getConnectionPoint () const { return connectionPoint; }
	Kpx::IUnitInfo* getUnitInfo () const { return unitInfo; }
	/** The controller's note-expression and key-switch faces (null: none). */
	Kpx::INoteExpressionController* getNoteExpressionController () const { return noteExpression; }
	Kpx::IKeyswitchController* getKeyswitchController () const { return keyswitch; }

	/** The knob mode handed to plug-ins before a view is made.
	 * The program leaves it unset: plug-ins get the default knob mode. */
	static void setKnobModeSetting (int32 mode);

private:
	KpxEditController (FUnknown* object, FComponentDescription* description, Kpx::IEditController* controller);
	void queryControllerFaces (FUnknown* from);

	Kpx::IEditController* controller = nullptr;
	Kpx::IParameterText* parameterText = nullptr;
	Kpx::IConnectionPoint* connectionPoint = nullptr;
	Kpx::IHostEditNotification* hostEdit = nullptr;
	Kpx::INoteExpressionController* noteExpression = nullptr;
	Kpx::IKeyswitchController* keyswitch = nullptr;
	Kpx::IUnitInfo* unitInfo = nullptr;
	int32 parameterCount = 0;
};
