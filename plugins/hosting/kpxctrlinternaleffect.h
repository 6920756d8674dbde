// The hosted processor: the device that stands in an insert or instrument
// slot and hosts one plug-in. It owns the plug-in's two halves (wrappers of
// plugininstance.h), their connection proxies, the parameter values that
// mirror the controller's parameters, and the relay between the user
// interface, the controller, the processing half and automation; the
// engine's KpxOpEffect calls it once per block (IKpxEffectClient).
//
// The relay between threads is lock-free:
// - Host edits to the audio thread: the main thread stores a parameter's
//   latest normalized value in that parameter's atomic slot and, unless the
//   parameter is queued already, puts its index into a single-producer,
//   single-consumer ring (indices written by one side each, published with
//   release, read with acquire). The audio thread pops an index, clears its
//   queued mark first and then loads the slot, so the last edit before a
//   block always reaches the plug-in and a parameter is queued at most once.
//   Queues carry copies: the audio thread never reads a value object.
// - Edits not yet taken when the state is read: every reader of the
//   plug-in's state for storing, presets or copies first calls
//   flushHostEdits, and so does every writer of a state (a restore, a
//   preset, a paste), so an edit made before the load cannot land after it
//   and undo it. While blocks run it waits (bounded) for a block that
//   takes them; when none comes it takes the relay itself (relayOwner:
//   the audio thread claims it with one compare-exchange per block and
//   skips the block it finds claimed, so the two never run the plug-in at
//   once) and hands the edits over in a parameter flush of no samples.
// - Plug-in output back to the main thread: the timed SChangeRing; the main
//   thread drains the due changes on "Idle" and announces them there.
// - Automation is read on the audio thread through IKpxAutomationReader into
//   the block's parameter changes; a parameter with automation points in a
//   block takes those points only.
// Nothing on the audio path allocates, locks or calls the system: every
// queue is sized at set-up.
//
// The device is an idle client of the program's controller from its
// construction to its destruction: every idle step runs onIdle, which sends
// the plug-in's MIDI output on through its ports, tells what went wrong on
// the audio thread and drains the plug-in's reported changes.
//
// Threads: construction, set-up, unload, state, handler calls and onIdle on
// the main thread; processEffect on the audio thread.
#pragma once

#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "engine/operators/kpxopeffect.h"
#include "values/ufloatvalue.h"
#include "values/uvalueproxy.h"
#include "ui/views/iplugviewvaluelookup.h"

#include "core/iptr.h"

#include <atomic>
#include <string>
#include <memory>
#include <vector>

class FAttributes;
class FAttributeReader;
class FAttributeWriter;
class FComponentDescription;
class KPX3ConnectionProxy;
class KpxAudioComponent;
class KpxCtrlInternalEffect;
class KpxComponentHandlerProxy;
class KpxEditController;
class IQuickControls;
class KpxMidiInput;
class UWindow;
class KpxMidiOutput;
class KpxUnitNode;
class KpxUnitState;
class PPort;
class RepresentationRoot;
struct RepresentationIdentity;
class UMenuValue;

/** One plug-in parameter as a value of the user interface: range 0..32767
 * (continuous) or 0..steps, texts from the controller. */
class KpxParamValue : public UFloatDefValue
{
public:
	DECLARE_CMCLASS (KpxParamValue, UFloatDefValue)

	enum State : int32
	{
		kEditBegun = 0x2,
		kObserving = 0x4,
	};

	KpxParamValue ();
	KpxParamValue (KpxCtrlInternalEffect* processor, const Kpx::ParameterInfo& info, int32 tagBase, int32 index);
	KpxParamValue (const KpxParamValue& other);
	~KpxParamValue () override;

	void setRangeFromInfo (const Kpx::ParameterInfo& info);
	void applyFlags (const Kpx::ParameterInfo& info);
	void setNamesFromInfo (const Kpx::ParameterInfo& info);
	/** Names, range and flags from the information (as at construction),
	 * unless they are those the value took last: true when it took them. */
	bool takeInfo (const Kpx::ParameterInfo& info);
	/** No target, no processor; change 1 announced. */
	void detach ();
	/** 0 switch, 2 continuous, 1 stepped. */
	int32 controlKind ();

	void toString (String& text) override;
	void formatNormalized (float position, String& text) override;
	void fromString (const char16* text) override;
	void beginEdit () override;

	int32 getParameterFlags () const { return parameterFlags; }
	int32 getParameterTag () const { return parameterTag; }
	Kpx::ParamID getParameterId () const { return (Kpx::ParamID)(parameterTag - KpxCtrlEffect::kFirstPluginTag); }
	int32 getIndex () const { return index; }
	int32 getUnitId () const { return unitId; }
	const String& getTitle () const { return title; }
	const String& getUnits () const { return units; }
	bool isAutomatable () const { return (parameterFlags & 0x1) != 0; }
	/** The normalized value the relay compares against (main thread). */
	double getNormalizedCopy () const { return normalizedCopy; }
	/** Sets value and copy when it differs; true when it changed. */
	bool setNormalizedCopy (double normalized);
	bool hasRelayBit () const { return relayBit; }
	void setRelayBit (bool on) { relayBit = on; }
	bool isInEdit () const { return editState || (state & kEditBegun); }
	void setEditState (bool on) { editState = on; }

private:
	int32 parameterFlags = 0;
	KpxCtrlInternalEffect* processor = nullptr;
	String title;
	String units;
	int32 parameterTag = 0;
	int32 index = 0;
	int32 unitId = 0;
	int32 state = 0;
	double normalizedCopy = -1;
	bool relayBit = false;
	bool editState = false;
	/** What the value took its names, range and flags from last: the title's
	 * and the units' texts as the plug-in gave them (each up to its end,
	 * with it), the step count, the default and the flags. */
	std::u16string takenTexts;
	int32 takenSteps = 0;
	int32 takenFlags = 0;
	double takenDefault = 0;
	void rememberInfo (const Kpx::ParameterInfo& info);
	bool tookInfo (const Kpx::ParameterInfo& info) const;
};

/** One automation point of a block: time in seconds. */
struct KpxAutomationPoint
{
	double time;
	double value; ///< normalized
	int32 kind;   ///< 2: not handed to the plug-in
};

/** The device node's automation as the audio thread reads it. Every call
 * runs on the audio thread: no allocation, no lock, no system call. */
class IKpxAutomationReader
{
public:
	virtual int32 countAutomatedTags () = 0;
	virtual int32 getAutomatedTag (int32 index) = 0;
	/** Up to max points in [start, end) into points; the count, or -1 when
	 * the tag has no automation. */
	virtual int32 readPoints (int32 tag, double start, double end, KpxAutomationPoint* points, int32 max) = 0;

protected:
	~IKpxAutomationReader () = default;
};

class KpxCtrlInternalEffect : public KpxCtrlEffect,
                              public Kpx::IComponentHandler,
                              public Kpx::IComponentHandler2,
                              public Kpx::IUnitHandler,
                              public Kpx::IComponentPortHandler,
                              public IPlugViewValueLookup,
                              public IOpenPluginEditor,
                              public Kpx::IUndoProvider,
                              public Kpx::IPluginParameterList,
                              public IKpxEffectClient,
                              public IKpxEffectPreparer
{
public:
	DECLARE_CMCLASS (KpxCtrlInternalEffect, KpxCtrlEffect)

	enum Flags : uint32
	{
		kNoEditForwarding = 0x1,
		kMissing = 0x2,
		kMidiActivity = 0x4,
		kNoMidiParamChanges = 0x8,
		kUnloaded = 0x20,
		kHasMidiInputs = 0x40,
		kInputChangesFree = 0x80,
		kAutomationReadPending = 0x100,
		kReloadPending = 0x200,
		/** A MIDI port was made (addMidiPort, the only maker of this
		 * device's MIDI ports); cleared once removeMidiPorts took them
		 * all. Without it the idle step walks no ports. */
		kHasMidiPorts = 0x400,
		/** The settings may have changed where no edit of ours came by (a
		 * state or program loaded, values refreshed, a restart the plug-in
		 * told, an automation reader set): the next idle step looks at the
		 * pass-through once (updatePassingThrough). */
		kPassCheckDue = 0x800,
		/** With kUnloaded: the stored plug-in refused to start when its
		 * state was read (its instance could not be made or set up). The set
		 * as read is kept and written back as it was, so the next load tries
		 * again and nothing of the plug-in's state is lost. */
		kStartFailed = 0x1000,
	};
	enum Changes : int32
	{
		kPluginUnloaded = 1007,
		kBeforeBusRebuild = 1027,
		kAfterBusRebuild = 1028,
		kStateLoaded = 1034,
	};
	static constexpr int32 kMaxAutomationPoints = 128;
	static constexpr int32 kSelectedUnitTag = 4112;

	KpxCtrlInternalEffect ();
	/** Adopts the caller's reference to an instance (not yet set up). */
	explicit KpxCtrlInternalEffect (KpxAudioComponent* instance);
	/** Copies the settings only: the copy hosts no plug-in and shares
	 * nothing it would release (the design copied the instance, controller
	 * and operator without references). */
	KpxCtrlInternalEffect (const KpxCtrlInternalEffect& other);
	~KpxCtrlInternalEffect () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return KpxCtrlEffect::addRef (); }
	uint32 release () override { return KpxCtrlEffect::release (); }
	/** Further interfaces the plug-in finds on its component handler (a
	 * reference added). Here a new undo package for the device
	 * (Kpx::IUndoPackage, main thread, while the device records undo).
	 * A device that answers more gets calls from the plug-in on whatever
	 * thread the plug-in makes them. */
	virtual bool queryHandlerInterface (const TUID iid, void** obj);

	// ---- set-up ----
	/** The set-up from a class ID to a running component with a connected
	 * controller. Asked for the class already hosted, it answers true and
	 * changes nothing; only a reload (`given` is the loaded instance, a new
	 * I/O mode) goes through the whole set-up again with the same class. */
	bool setUpPlugin (const FUID& classId, const char8* nodeIdText, KpxAudioComponent* given, int32 ioMode);
	bool loadPlugin (const FUID& classId, const char8* nodeIdText) override;
	bool reloadPlugin (int32 ioMode) override;
	bool unloadPlugin () override;
	bool isPluginLoaded () override { return instance != nullptr; }
	bool queryPluginFlag1 () override { return (flags & kMissing) != 0; }
	bool queryPluginFlag5 () override { return (flags & kUnloaded) != 0; }
	bool queryPluginStartFailed () override { return (flags & (kUnloaded | kStartFailed)) == (kUnloaded | kStartFailed); }
	/** Kept while a plug-in is hosted (false without one): the context code
	 * of the channel kind its slot sits in (-1: none) and whether the slot
	 * comes after the fader. */
	bool setHostContext (int32 code, bool postFader) override;
	int32 getHostContextCode () const { return hostContextCode; }
	bool isHostContextPostFader () const { return hostContextPostFader; }
	/** Whether the plug-in is refused processing ahead of time. */
	bool queryPluginUsable ();
	/** IOpenPluginEditor: "edit" on, which opens the editor window. */
	tresult openEditor () override;
	bool createProcessOperator ();
	KpxOpEffect* getProcessOperator () override { return op.get (); }
	/** Sets the plug-in up for processing blocks of at most maxBlock samples
	 * at the rate and activates it; the operator then runs it. Main thread,
	 * while the operator does not process. */
	bool prepareProcessing (int32 maxBlock, double sampleRate);
	/** What prepareEffect runs: prepareProcessing, or a device's own set-up
	 * that remembers the figures for its reloads. Main thread. */
	virtual bool prepareForBlocks (int32 maxBlock, double sampleRate);
	/** Deactivates the plug-in; the operator passes audio through again. */
	void stopProcessing ();
	/** The plug-in changed its buses: announces 1027, switches the operator
	 * off, shapes it to the plug-in's first buses (no input in instrument
	 * slots) inside a graph edit of its root, sets the plug-in up again when
	 * it ran, switches the operator back on, announces 1028; the node is
	 * touched. Main thread. */
	void rebuildOperatorBuses ();
	/** IKpxEffectPreparer: the operator learnt the engine's block size and
	 * rate; sets the plug-in up for them unless it already runs so. Main
	 * thread, inside the chain's edit. */
	void prepareEffect (KpxOpEffect& effect, int32 maxBlock, double sampleRate) override;

	KpxAudioComponent* getInstance () const { return instance; }
	KpxEditController* getController () const { return controller; }
	uint32 getFlags () const { return flags; }
	const String& getNodeId () const { return nodeId; }
	int32 countParameterValues () const { return (int32)values.size (); }
	/** The generic editor lays out every parameter value, titled as the
	 * plug-in titles it. */
	int32 countEditorParameters () override { return countParameterValues (); }
	UValue* getEditorParameter (int32 index, String& title) override;
	void getEditorParameterUnits (int32 index, String& units) override;
	/** The plug-in's own editor for "editor", "embeddedEditor" or
	 * "embeddedEditor2" (the caller's reference): the controller's view in
	 * the host view that shows it (createPlugViewHost); a plug view gets
	 * this device as its owner, so a fault of the editor names the
	 * plug-in. Null when the plug-in has no such view. Main thread. */
	UView* createPlugView (const char8* name) override;
	KpxParamValue* getParameterValueAt (int32 index) const;
	/** Whether the plug-in's present settings leave every sample as it is
	 * (a channel stage bypassed or neutral); none does by default. Main
	 * thread. */
	virtual bool settingsPassThrough () { return false; }
	KpxParamValue* findParameterValue (int32 tag) const;
	bool isPluginParameterTag (int32 tag) override;

	// ---- the relay ----
	UValue* getParameterValue (int32 tag) override;
	/** A change made in the host (control, remote, preset value): to the
	 * controller, automation and the processor. */
	void hostChange (KpxParamValue* value);
	void updateFrom (CmObject* sender, int32 message) override;
	/** Automation (when the device node has it and the value is
	 * automatable), then onValueEdited. */
	void recordEdit (KpxParamValue* value);
	/** Queues the value for the processor when its relay bit is set. */
	virtual void onValueEdited (KpxParamValue* value);
	/** The program leaves it unset for now: the device node's automation
	 * object that would read here is not built yet, so automation plays
	 * back nowhere; the tests read through readers of their own. */
	void setAutomationReader (IKpxAutomationReader* reader)
	{
		automationReader = reader;
		flags |= kPassCheckDue;
		noteSettledChange ();
	}
	/** Automation is read while the transport plays: while the engine's
	 * process context says so (KpxProcessContext::engineRecord), or while
	 * this is set (a caller that runs the device without the engine's
	 * context). Any thread. */
	void setTransportPlaying (bool playing)
	{
		transportPlaying.store (playing, std::memory_order_release);
		noteSettledChange ();
	}
	/** One automation read in the next block (an automation refresh). */
	void requestAutomationRead ()
	{
		automationReadRequest.store (true, std::memory_order_release);
		noteSettledChange ();
	}
	/** The "Idle" step: the operator's process request, the changes the
	 * plug-in reported that are due, a reload the plug-in asked for, and
	 * updatePassingThrough once something may have changed the settings
	 * (kPassCheckDue, the plug-in's reported changes). A step with nothing
	 * to do reads the flags and two flags of the audio thread's alone. */
	void onIdle ();
	/** Tells the operator whether its block leaves every sample as it is
	 * (KpxOpEffect::setPassingThrough), so a channel's lean pass may go
	 * past it: the plug-in runs, no automation reader is attached and the
	 * device's settings pass through (settingsPassThrough). Run after
	 * every edit, a state load and the processing's set-up. Main thread. */
	void updatePassingThrough ();
	/** The controller's normalized value of the parameter of that name
	 * (through its Kpx::IParameterNameLookup); NaN when it has none, so
	 * every comparison with it fails. The name's id is looked up once and
	 * kept while the plug-in stays loaded with the same controller and
	 * tells no restart (its parameters may then have changed: a reload,
	 * titles, buses, an id mapping), so the pass-through look of every
	 * device every 150 ms asks the plug-in no look-up by name. Main
	 * thread. */
	double findNamedParameter (const char8* name);
	/** Look-ups by name findNamedParameter made since the device was made
	 * (tests). Main thread. */
	int64 countNameLookups () const { return nameLookups; }
	/** Looks at the settings' pass-through updatePassingThrough made since
	 * the device was made (tests). Main thread. */
	int64 countPassChecks () const { return passChecks; }

	// ---- IKpxEffectPreparer: the plug-in's side-chain inputs (main thread) ----
	int32 countSideChainInputs (KpxOpEffect& op) override;
	bool getSideChainArrangement (KpxOpEffect& op, int32 index, ASpeakerArrangement& arrangement) override;
	bool activateSideChainInput (KpxOpEffect& op, int32 index, bool on) override;
	/** The plug-in's audio buses and arrangements (-1 and false without
	 * one); the plug-in asked to take new ones, its processing stopped
	 * while it is asked and set up again afterwards. */
	int32 countPluginBuses (KpxOpEffect& op, bool input) override;
	bool getPluginArrangement (KpxOpEffect& op, bool input, int32 bus, ASpeakerArrangement& arrangement) override;
	bool setPluginArrangements (KpxOpEffect& op, const std::vector<const ASpeakerArrangement*>& inputs,
	                            const std::vector<const ASpeakerArrangement*>& outputs) override;
	void pluginArrangementsChanging (KpxOpEffect& op, bool done) override;
	/** The operator's side-chain buses made for the plug-in's side-chain
	 * inputs (kept while their count stays) and switched as the
	 * "activateSidechain" value stands; inside a graph edit of the
	 * operator's root when it has one. Main thread. */
	void syncSideChains ();

	// ---- IKpxEffectClient (audio thread) ----
	void processEffect (KpxOpEffect& op) override;
	/** The settled block of a mono-to-stereo panner passed over (see
	 * IKpxEffectClient): the gate, relay and counts of processSettledBuffers,
	 * the plug-in asked for its gains only. Audio thread: no allocation, no
	 * lock, no system call. */
	bool passSettledMonoBlock (KpxOpEffect& op, float inputPeak, float gains[2]) override;
	/** With no automation reader and settled blocks on: every other change
	 * the gate reads moves the operator's settled changes on (a queued
	 * edit, the relay taken from the main thread, processing stopped or
	 * started, a reader set, the settled blocks switched). Audio thread. */
	bool holdsSettledMonoGains (KpxOpEffect& op) override { return !automationReader && hasSettledBlocks (); }
	/** The settled block of a stereo panner at a balance of unity on both
	 * sides passed over (see IKpxEffectClient): the gate, relay and counts
	 * of processSettledBuffers, the plug-in asked for its gains only (the
	 * caller's block is finite, so the block's clearing would find
	 * nothing). Audio thread: no allocation, no lock, no system call. */
	bool passSettledIdentityBlock (KpxOpEffect& op) override;
	/** One block on the given channels of bus 0 (what processEffect hands
	 * over from the operator); answers whether the output came out silent.
	 * Audio thread: no allocation, no lock, no system call. */
	bool processBuffers (int32 samples, float* const* in, int32 inChannels, float* const* out, int32 outChannels,
	                     bool inputSilent);
	/** The settled block of a processor that offers one (Kpx::ISettledProcess,
	 * our panner): while nothing is handed to the plug-in this block (no
	 * host edit queued, no automated parameter while the transport plays or
	 * a read is asked for, no MIDI port, no side chain,
	 * the input not silent) its constant gains run straight over the
	 * buffers, without the parameter lists, the process data or the output
	 * changes; the block's times, counters and the clearing of infinities
	 * and NaN are kept as processBuffers keeps them. False (nothing done)
	 * when the plug-in must run its full block. Audio thread: no allocation,
	 * no lock, no system call. */
	bool processSettledBuffers (int32 samples, float* const* in, int32 inChannels, float* const* out,
	                            int32 outChannels, bool inputSilent);
	/** Blocks processSettledBuffers ran since the device was made. Any thread. */
	int64 countSettledBlocks () const
	{
		// With the blocks a mix record held and the device has not taken yet.
		return settledBlocks.load (std::memory_order_relaxed) + (op ? op->countHeldBlocks () : 0);
	}
	/** Whether devices run settled blocks (on by default; off, every block
	 * is the plug-in's full one: the tests' reference). Any thread. The
	 * program leaves it unset: settled blocks are on from the start. */
	static void setSettledBlocks (bool on)
	{
		settledBlocksOn.store (on, std::memory_order_relaxed);
		KpxOpEffect::noteAllSettledChanged ();
	}
	static bool hasSettledBlocks () { return settledBlocksOn.load (std::memory_order_relaxed); }
	/** The host time (nanoseconds) of the blocks processBuffers runs next,
	 * by which received MIDI lands at its sample (0: unknown, then at the
	 * next block's start). Audio thread, before the block. */
	void setBlockHostTime (int64 nanoseconds) { blockHostTime = nanoseconds; }
	/** Events lost on the MIDI ways (full queues, lists and rings) and
	 * blocks whose output held infinities or NaN (cleared), since the
	 * plug-in was made. Any thread. */
	int64 countLostMidiEvents () const;
	int64 countNonFiniteBlocks () const { return nonFiniteBlocks.load (std::memory_order_acquire); }
	/** What was told the user so far (tests): each is told once per
	 * plug-in. */
	bool wasMidiLossTold () const { return midiLossTold; }
	bool wasNonFiniteTold () const { return nonFiniteTold; }
	/** The plug-in refused its last set-up, and the user was told (once
	 * until a set-up it takes). */
	bool wasSetUpRefusalTold () const { return setUpRefusalTold; }

	// ---- Kpx::IComponentHandler ----
	tresult beginEdit (Kpx::ParamID id) override;
	tresult performEdit (Kpx::ParamID id, double normalized) override;
	tresult endEdit (Kpx::ParamID id) override;
	tresult restartComponent (int32 restartFlags) override;
	// ---- Kpx::IComponentHandler2 ----
	tresult setDirty (Kpx::TBool state) override;
	tresult requestOpenEditor (const char8* name) override;
	tresult startGroupEdit () override { return kResultOk; }
	tresult finishGroupEdit () override { return kResultOk; }
	// ---- Kpx::IUnitHandler ----
	tresult notifyUnitSelection (int32 unitId) override;
	tresult notifyProgramListChange (int32 listId, int32 programIndex) override;

	// ---- Kpx::IComponentPortHandler: no port request is taken ----
	tresult requestPortChange (int32 direction, int32 index) override { return answerPortHandlerA (); }
	tresult notifyPortLayoutChanged () override { return answerPortHandlerB (); }
	virtual tresult answerPortHandlerA () { return kResultFalse; }
	virtual tresult answerPortHandlerB () { return kResultFalse; }

	// ---- Kpx::IUndoProvider ----
	/** The first mode stays: 1 when one was set (0 or more), else 0. */
	tresult setUndoMode (int32 mode) override;
	/** Modes 1 and 2: a new undo package of this device (the caller's
	 * reference; null while it records no undo); else null. */
	Kpx::IUndoPackage* getUndoContext () override;
	int32 getUndoMode () const { return undoMode; }

	// ---- Kpx::IPluginParameterList ----
	/** The unit node of that display name (the root and its units, depth
	 * first); the name is read up to its terminator, at most
	 * kMaxUnitName characters, so an unterminated one is never overrun. */
	KpxUnitNode* findUnitNodeByName (const char16* unitName) const;
	int32 getUnitParameterCount (const char16* unitName) override;
	FUnknown* getUnitParameter (int32 index, const char16* unitName) override;

	// ---- IPlugViewValueLookup ----
	/** findParameterAtPoint; the name cut to nameSize - 1 units and ended.
	 * 0 when found, 1 otherwise. */
	tresult lookupPlugValue (IPlugView* view, Kpx::ViewPoint* where, Kpx::TBool interactiveOnly, FUnknown** value,
	                         char16* name, int32 nameSize) override;
	/** The plug-in parameter the plug-in's view shows at the point (the
	 * view's coordinates): the view's IViewParameterFinder names its ID, and
	 * the value of tag ID + 4201 (borrowed) and its title answer. False when
	 * the view offers no finder, finds nothing, names an ID this device has
	 * no value for, or throws (every call into the view is guarded). Main
	 * thread. */
	virtual bool findParameterAtPoint (IPlugView* view, const Kpx::ViewPoint& point, KpxParamValue*& value,
	                                   String& title);

	// ---- state ----
	/** The state set in its key order, or only "Unload Attributes" while
	 * unloaded. A class that stores or loads more does so in
	 * writeStoredEntries and readStoredEntries too and answers
	 * storesStraight. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Whether writeStoredEntries and readStoredEntries are what
	 * storeAttributes and loadAttributes do: this class's own forms only (a
	 * subclass storing or loading more says so itself). */
	virtual bool storesStraight () const { return getClassInfo () == &metaClass; }
	/** The entries of storeAttributes written straight into the binary form
	 * of the set open in the writer (the same bytes, no set made). */
	virtual bool writeStoredEntries (FAttributeWriter& writer);
	/** loadAttributes of the set at the reader's cursor, read straight from
	 * its bytes with no set made: the state of a plug-in this computer has,
	 * as writeStoredEntries writes it. False, with nothing changed (the
	 * reader's cursor anywhere), for anything else: malformed or unusual
	 * bytes, a device read back unloaded, a plug-in to be stood in for, the
	 * parts only kept as sets, a key twice. The caller then reads the set
	 * as a tree. */
	virtual bool readStoredEntries (FAttributeReader& reader);
	/** Where writeState puts the state's entries (a set, or a writer). */
	class StateSink;
	bool restoreNodeAttributes (FAttributes& attributes, int32 mode) override;
	/** The state reader. A stored plug-in that is installed but refuses to
	 * start keeps the set as read (kStartFailed), and storing writes it
	 * back unchanged. */
	bool readState (FAttributes& attributes, int32 mode);
	bool suspendPlugin () override;
	bool resumePlugin () override;
	bool storeComponentState (IBStream* stream) override;
	bool restoreComponentState (IBStream* stream) override;
	/** Loads a preset file into the plug-in (its own class only): the whole
	 * setting, else a file's program chunk through the component's program
	 * or unit data (list or unit listId, program programIndex). */
	bool loadPresetFile (IBStream* stream, const int32* listId = nullptr, const int32* programIndex = nullptr);
	/** Titles and values from the controller (after a state or program
	 * change). */
	void refreshParameterValues ();
	/** Hands the host edits the audio side has not taken yet to the plug-in,
	 * so its state holds the latest edit: a running engine's next block
	 * takes them (waited for, at most kFlushWaitLimitMs); when no block runs
	 * (or the lean pass skips the plug-in, so none will) the edits go in a
	 * parameter flush on this thread; a plug-in not yet
	 * set up for processing is set up for that flush alone. False when a
	 * block never ended and edits stay pending. Main thread. */
	bool flushHostEdits ();
	static constexpr int32 kFlushWaitLimitMs = 1000;
	static constexpr int32 kFlushSetupBlock = 1024;

	// ---- units and programs ----
	/** The root unit node (the first child), or null. */
	KpxUnitNode* getRootUnit () const;
	/** The unit tree from the controller's unit information (the caller's
	 * reference). */
	KpxUnitNode* buildUnitTree ();
	KpxUnitNode* createUnitNode (KpxUnitNode* root, KpxUnitNode* parent, const Kpx::UnitInfo& unit,
	                             const KpxUnitState& state, int32 depth);
	/** The unit-selection menu value (the caller's reference), or null. */
	UMenuValue* createUnitMenuValue ();
	UMenuValue* getUnitSelection () const { return unitSelection.get (); }
	/** Titles (names, ranges, flags, unit names; 1026 to the units) and
	 * values (through begin, perform and end edit) from the controller. */
	bool updateParameters (bool titles, bool values);
	/** Parameters whose title, units, range or flags a title refresh took
	 * anew since the device was made (unchanged ones are left as they are). */
	int64 countParameterInfoTaken () const { return infoTaken; }
	/** A number of this process's that no other plug-in set-up or unload
	 * has, taken anew at each (0 before the first): what a device worked
	 * out of its plug-in's parameters (tags by name) holds while it stays. */
	uint64 getPluginGeneration () const { return pluginGeneration; }
	bool savePresetToStream (IBStream* stream);
	bool loadPresetFromStream (IBStream* stream);
	bool getProgramChangeInfo (int32 index, int32& unitId, int32& parameterId, int32& stepCount) const;
	/** What the port's MIDI controllers and program changes drive, asked of
	 * the controller (its controller assignments of listed parameters, the
	 * only ones the block's changes have room for;
	 * per channel the program-change parameter of the channel's unit when
	 * that unit has a program list and the parameter at least one step);
	 * nothing without a controller or binding. Main thread. */
	void bindMidiControllers (KpxMidiInput& port);
	/** The root unit's value at a running index (the last one cached until
	 * the values are rebuilt). */
	KpxParamValue* getParameterByFlatIndex (int32 index);
	bool supportsSuspend ();

	// ---- messages and commands ----
	/** "Idle", "Interpret"/"CanInterpret", "ContextMenu", "MenuSelect",
	 * "BeginEdit", "EndEdit", "MapPlugValue"; the rest to the device. */
	int32 handleMessage (FMessage* message) override;
	/** The command of an action's category and name (run unless onlyCheck);
	 * false for one that is not ours. */
	bool interpretCommand (const char8* category, const char8* name, bool onlyCheck);
	/** The processor's part of a context menu (of one parameter, or the
	 * general part). */
	void fillContextMenu (class UMenu& menu, const Kpx::ParamID* parameterId);
	/** A menu item of the context menu was chosen. */
	bool selectMenuCommand (int32 tag, CmObject* item);
	/** Nudges the plug-in's automatable parameters at random, as host edits
	 * in one group edit: a continuous one by at most 0.05, a stepped one by
	 * at most one step; read-only, program-change and bypass parameters and
	 * those of units named "MIDI Controller" stay. False when there is
	 * nothing to randomize. */
	bool randomizeParameters (bool full = false);
	/** The edit items of the context menu: copy, paste (enabled for a
	 * setting of this class on the clipboard), reset, the A/B toggle and
	 * copy; false for no menu. */
	bool appendEditMenuItems (class UMenu* menu);
	/** The edit items' tags, from kFirstEditMenuTag in the order of
	 * kEditMenuCommands (their "Edit" command names). */
	static constexpr int32 kFirstEditMenuTag = 5101;
	static constexpr int32 kNumEditMenuCommands = 5;
	static constexpr const char8* kEditMenuCommands[kNumEditMenuCommands] = {
	    "Copy", "Paste", "Reset to Default", "Toggle A/B Setting", "Copy A<->B Setting"};
	/** Whether the edit item of the tag can be chosen now (Paste: only a
	 * setting of this class on the clipboard). */
	bool canChooseEditMenuItem (int32 tag) const;
	/** Exchanges the current setting with the held one (the first swap
	 * holds the current setting and changes nothing); false, the held one
	 * dropped, when the current setting cannot be written. */
	bool swapABSettings ();
	/** The file menu's entries for the plug-in (made at set-up). */
	void buildFileMenu ();
	/** The file menu's chosen entry; true when it was ours. */
	bool chooseFileMenuEntry ();
	/** The file menu's representation commands: asks for the remote's name,
	 * vendor and version (and, to create, the cells per page; a cancel ends
	 * it), then creates the representation from the unit tree and saves it,
	 * or loads it from the representation folders, and shows the preview
	 * window (answered; null when nothing was shown). */
	UWindow* runRepresentationCommand (bool create);
	static constexpr const char16* kCreateRepresentationEntry = u"Create Reedwick XML File from Factory";
	static constexpr const char16* kLoadRepresentationEntry = u"Load Reedwick XML File";
	/** The vendor the representation dialog offers: a neutral text of ours. */
	static constexpr const char16* kRepresentationDefaultVendor = u"Velora Dozu";
	/** A program or bank file of the older generation ("KXP"/"KXB") handed
	 * whole to the plug-in; with no path, nothing to import. */
	bool importProgramFile (const char* path);
	/** The plug-in's programs (source 0: the "KXPL" program list) written as
	 * preset files into the folder (the user preset folder of the class when
	 * none given); the number written. */
	int32 convertProgramsToPresets (int32 source, const char* folder);
	UValue& getABToggleValue () { return abToggleValue; }
	FAttributes* getABSettings () const { return abSettings.get (); }
	/** The user's "Default.kpxpreset", else the "reset" value; false when
	 * neither exists. */
	bool loadDefaultPreset () override;
	/** Loads a preset file from disk (its own class only). */
	bool loadPresetPath (const char* path);
	/** The controller's conversions of a plug-in parameter tag's values
	 * (the value unchanged without a controller). */
	double normalizedToPlain (int32 tag, double normalized);
	double plainToNormalized (int32 tag, double plain);
	/** The controller's texts of a plug-in parameter tag's values: false
	 * without a controller or when it gives none. Texts by value and values
	 * by text are clamped to 0..1; the plug-in's own parameter text and its
	 * parse are not. */
	bool getParamStringByValue (int32 tag, String& text, double normalized);
	bool getParamValueByString (int32 tag, const char16* text, float& normalized);
	bool getParameterText (int32 tag, String& text);
	bool parseParameterText (int32 tag, const char16* text, float& value);
	/** A channel section dropped here: the source's settings applied to this
	 * device (mode 1), the source switched off (its bypass at 1) unless the
	 * section is duplicated. False when the source cannot store them. */
	bool takeSettingsFrom (KpxCtrlInternalEffect& source, bool duplicate);

	// ---- MIDI ports, buses, categories ----
	/** One KpxMidiInput per event input bus (instrument mode for
	 * instrument classes), bound to the controller; while unloaded only the
	 * buses are activated. */
	void makeMidiInputs (bool instrument);
	void makeMidiOutputs ();
	/** One port of an event bus, named after the device and the bus. */
	void addMidiPort (bool input, int32 index, int32 count, const String& busName, int32 channels, bool instrument);
	/** Every MIDI port of the device goes. */
	void removeMidiPorts ();
	/** The prefix, the device name and the buses' names onto the ports. */
	void setTitle (const char16* prefix) override;
	/** Also the plug-in's values and the unit tree. */
	void setFreezeLock (bool locked) override;
	// ---- value paths and features ----
	/** The device's values, "param%d", "title%d", "unit%d", "bypass",
	 * "audioConnected", "inputArrangement", "selectedUnit", then the
	 * device's paths. */
	UValue* getValueByPath (const char8* path) override;
	/** The device node's views; then for the skin's edit element
	 * "programName" the program name field (createProgramNameEdit). */
	CmObject* createSubView (CmObject* element, CmObject* description) override;
	/** The skin builds its "edit" elements itself (the controller is asked
	 * for "control" and "view" elements only): an edit element the
	 * processor makes a view of (createSubView) takes the built one's
	 * place, with its skin attributes. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** A QuarrowProgramEdit on the program value ("quarrowProg" made
	 * first), a dependent of this processor; style 0x800 always. */
	class QuarrowProgramEdit* createProgramNameEdit (const URect& size, uint32 style);
	/** Points "inputArrangement" at the value of that path of the nearest
	 * slot above (an "ASlot"), or at nothing outside a slot; the slot code
	 * calls it after placing or moving the processor. */
	void bindInputArrangement ();
	void followSlotInputArrangement () override { bindInputArrangement (); }
	/** "automation", "hasProgram", "multiProgram", "hasParam"[N],
	 * "isReadOnly"N, "isToggle"N, "isDiscrete"N, "isList"N, "hasBypass",
	 * "isExternalEffect", "changeArrangement", "GUID_"..., then the device's. */
	bool queryFeature (const char8* name) override;
	const PParameterTable* getParameterTable () const override;
	/** Category bits of the class's sub-category text (0x1 Analyzer ...
	 * 0x20000 Surround; 0x80, 0x100, 0x200 for instruments). */
	int32 getPluginCategory () override;
	/** The title of the plug-in parameter of the tag (a shared buffer,
	 * valid until the next call); null for other tags. */
	const char16* getParameterUnitName (int32 tag) override;
	bool activateBus (bool output, int32 index, bool state);
	bool getBusName (bool output, int32 index, String& name);
	/** The unit node of an event bus's channel (from the controller). */
	KpxUnitNode* findUnitNode (bool output, int32 busIndex, int32 channel);

	// ---- remote representations (plugins/builtin/remoterepresentation.h) ----
	bool supportsRemoteRepresentation () const { return true; }
	/** The representation for the identity from the representation folders
	 * (the first one too with searchAll), else the one the controller writes
	 * itself (IXmlRepresentationController); the caller's reference, or null. */
	RepresentationRoot* queryProgramObject (const RepresentationIdentity& identity, bool searchAll) override;
	/** The representation for a remote of cells per page and layers per
	 * cell: the stored one resized, else a new one taking the layout of the
	 * stored "Generic %d Cells" or laid out from the parameters, saved. The
	 * caller's reference. */
	RepresentationRoot* buildRemoteRepresentation (const RepresentationIdentity& identity, int32 cells,
	                                               int32 layers) override;
	/** Assigns parameters to a channel's quick controls: from the page of the
	 * MIDI port's unit (else the first page) of the "Quick Controls 8 Cells"
	 * or "Generic %d Cells" representation, else the root unit's first
	 * parameters in order. False when a representation gave no page. */
	bool fillRemoteRepresentation (IQuickControls* controls, PPort* midiPort, int32 channel, bool search);
	void setAutomationEnabled (bool on) override;
	void onSetOn (bool on) override;

private:
	void initValues ();
	void makeMidiPorts (bool input, bool instrument);
	void buildParameterValues ();
	void clearParameterValues ();
	/** The value index of the tag, -1 when none (binary search; any thread
	 * while the values do not change). */
	int32 indexOfTag (int32 tag) const;
	/** Audio thread: MIDI controllers, automation, then the queued host
	 * edits into the input changes, which are empty between blocks. False
	 * when none of them had anything to look at (the list left alone): the
	 * block hands the plug-in KpxNoParameterChanges instead. */
	bool prepareInputChanges (double blockStart, int32 samples, double sampleRate);
	/** Audio thread: output changes into the change store; leaves the
	 * output containers empty every block. */
	void collectOutput (double blockStart, double sampleRate);
	/** The queued host edits into the input changes (in a block: not those
	 * automation has there); false when none was queued. Whoever holds the
	 * relay. */
	bool takeHostEdits (bool inBlock);
	/** Audio thread, holding the relay: infinities or NaN in the output's
	 * channels cleared channel by channel (counted, told on "Idle"). */
	void clearNonFinite (float* const* channels, int32 count, int32 samples);
	/** Audio thread: true when a few channels, none of them the scratch
	 * channel, were looked at in one pass and all found finite (false:
	 * clearNonFinite's to look at). No allocation, lock or system call. */
	bool outputsFinite (float* const* outputs, int32 channels, int32 samples) const;
	/** Audio thread, holding the relay in a settled block: a mono input
	 * whose samples are all one zero (+0 or -0) written to both outputs as
	 * the settled loop writes it (each output its gain times that zero),
	 * with no look for infinities; false (nothing written) for any other
	 * input, a plug-in with no mono gains or a gain that is not finite. No
	 * allocation, lock or system call. */
	bool passZeroMonoBlock (Kpx::ISettledProcess& settled, const float* input, float* const* outputs, int32 samples);
	/** Audio thread: whether prepareInputChanges has anything to look at
	 * this block (MIDI ports, automation to read, a queued host edit).
	 * Plain and acquire loads only: no allocation, lock, locked
	 * instruction or system call. */
	bool hasInputChanges () const;
	/** Whether automation reads as the transport plays (setTransportPlaying,
	 * or the engine's context). Audio thread. */
	bool transportPlays () const;
	/** The plug-in's context for the block: the engine's record of it (the
	 * transport's play state, position, tempo and signature) with the
	 * plug-in's own rate, its sample count as the continuous time; without
	 * the engine's record the sample count is the position. Audio thread:
	 * no allocation, no lock, no system call. */
	void takeBlockContext ();
	/** Audio thread, holding the relay: the block's end (samples done, the
	 * engine time, the blocks counted) and the relay given back. */
	void finishBlock (int32 samples);
	/** Audio thread, holding the relay: processBuffers' block for the plain
	 * shape (plainShape) with nothing to hand over (no queued edit, no
	 * automation to read, no event list, no side chain): bus 0's lists
	 * bound, the shared empty parameter list, the component's one-bus call,
	 * the whole-block check, then the block's end. The samples, counts,
	 * times and checks of processBuffers' full path, with none of the
	 * looks at what this block has not. No allocation, no lock, no system
	 * call. */
	bool processPlainBlock (int32 samples, float* const* in, int32 inChannels, float* const* out, int32 outChannels,
	                        bool inputSilent);
	/** Audio thread, holding the relay: processBuffers' block for every
	 * other shape or a block with something to hand over (out of line: the
	 * plain block's caller stays small). No allocation, no lock, no system
	 * call. */
	__attribute__ ((noinline)) bool processFullBlock (int32 samples, float* const* in, int32 inChannels,
	                                                  float* const* out, int32 outChannels, bool inputSilent);
	/** Audio thread: whether a settled block may run now (nothing to hand
	 * over), and if so the relay taken. */
	bool enterSettledBlock (int32 samples, bool inputSilent);
	/** Audio thread, holding the relay: a settled block's counts, then
	 * finishBlock. */
	void leaveSettledBlock (int32 samples);
	/** Audio thread, holding the relay: the blocks a mix record mixed with
	 * this device's held gains (KpxOpEffect::countHeldBlock) taken into its
	 * counts (serial, samples, engine time, blocks done, settled blocks), as
	 * if each had been its settled block. */
	void takeHeldBlocks ();
	/** The rate the block's times use, and their factor brought up to it.
	 * prepareProcessing, before processing is on: the rate changes only
	 * there, so the blocks read nanosecondsRate and its factor as they are. */
	double updateNanosecondsRate ();
	/** The operator's settled changes moved on (what a held settled block
	 * rests on changed). Any thread but the audio thread. */
	void noteSettledChange ()
	{
		if (KpxOpEffect* effect = op.get ())
			effect->noteSettledChange ();
	}
	/** A plug-in not set up for processing: set up for one parameter flush
	 * of the queued edits, then back at rest. Main thread. */
	bool flushUnpreparedEdits ();
	/** Parameter flushes until the queue of host edits is empty; the caller
	 * holds the relay or no block can run. */
	void flushQueuedEdits ();
	void writeStateSet (FAttributes& attributes);
	void writeState (StateSink& sink);
	struct StoredParts;
	/** The class a stored ID names here (an older ID as the class it became,
	 * id changed to it), or null. */
	static FComponentDescription* findStoredClass (FUID& id);
	/** The stored plug-in set up (or stood in for when missing). */
	void setUpStored (FUID id, const String& idText, const String& pluginName);
	void applyStoredParts (const StoredParts& parts);
	bool readUnloaded (FAttributes& unloaded);
	/** readState's steps (resumePlugin keeps its set itself on a failure). */
	bool readStoredState (FAttributes& a, int32 mode);
	/** The stored set of a plug-in that refused to start, kept as read. */
	void keepUnstarted (FAttributes& a, const FUID& id);
	/** Host edits still queued (the plug-in refused every set-up), stored
	 * beside its state, and queued again from a stored set. */
	void writeUnsentEdits (StateSink& a);
	void requeueUnsentEdits (FAttributes& a);
	/** The MIDI ports as a stored set names and counts them. */
	void makeStoredPorts (FAttributes& stored, bool instrument);
	/** Sends the plug-in's MIDI output on and tells the user, once per
	 * plug-in, of lost MIDI events and cleared output. Main thread (Idle). */
	void tellFaults ();
	/** The words, after the device's name, in the program's transient
	 * message (and on the error output). Main thread. */
	void tellUser (const char8* what);

	KpxEditController* controller = nullptr;
	int64 infoTaken = 0;
	uint64 pluginGeneration = 0;
	void newPluginGeneration ();
	IPtr<KpxOpEffect> op;
	IPtr<KpxComponentHandlerProxy> handlerProxy;
	KPX3ConnectionProxy* componentProxy = nullptr;
	KPX3ConnectionProxy* controllerProxy = nullptr;
	std::vector<IPtr<KpxParamValue>> values;
	IPtr<KpxParamValue> bypassValue;
	UValue midiSignal;     ///< 4103: MIDI reaches the plug-in
	UValue sideChain;      ///< 4107: side-chain input on
	UValue audioConnected; ///< "audioConnected"
	IPtr<UValueProxy> inputArrangementProxy; ///< "inputArrangement": the holding slot's, see bindInputArrangement
	std::vector<std::pair<std::string, IPtr<UValue>>> textValues; ///< "title%d", "unit%d"
	std::vector<std::pair<FUID, IPtr<FUnknown>>> extraInterfaces; ///< the manager's global delegates
	uint32 lastIndicatorUpdate = 0;
	/** What findNamedParameter found by name: a name, its id (found or not),
	 * valid for namedGeneration and namedFace alone. */
	struct NamedParameter
	{
		std::string name;
		Kpx::ParamID id = 0;
		bool found = false;
	};
	std::vector<NamedParameter> namedParameters;
	uint64 namedGeneration = 0;
	const void* namedFace = nullptr;
	int64 nameLookups = 0;
	int64 passChecks = 0;
	std::vector<KpxParamValue*> programChangeParams;
	IPtr<UMenuValue> unitSelection;
	int32 flatCacheIndex = -1;
	KpxParamValue* flatCacheValue = nullptr;

	/** Who runs the plug-in's processing now: kRelayFree, kRelayAudio (a
	 * block) or kRelayMain (flushHostEdits). */
	enum RelayOwner : uint8
	{
		kRelayFree = 0,
		kRelayAudio = 1,
		kRelayMain = 2,
	};
	// What every block reads and writes of the device, together on lines of
	// their own in the order the block takes them (spread over the object
	// they took eight lines, each a miss of its own per insert and block).
	// The host-edit relay (see the notes at the top): relayOwner, blocksDone
	// and ringRead here, the main thread's write index on the second line
	// (every block reads it), the rest the main thread writes on lines of
	// its own after.
	alignas (64) std::atomic<bool> processing {false};
	std::atomic<uint8> relayOwner {kRelayFree};
	std::atomic<bool> transportPlaying {false};
	std::atomic<bool> automationReadRequest {false};
	std::atomic<bool> midiActivity {false}; ///< set by the audio thread, taken on "Idle"
	bool sideSilent = true;
	/** What the settled and the plain blocks read, taken at
	 * prepareProcessing: the processor's settled block (null: none, or MIDI
	 * ports to serve, or buses it does not take) and, in the plain shape,
	 * bus 0's channels each way (0 otherwise). */
	int8 settledInputs = 0;
	int8 settledOutputs = 0;
	std::atomic<Kpx::ISettledProcess*> settledFace {nullptr};
	int32 preparedBlock = 0;
	uint32 blockSerial = 0;                 ///< audio thread only
	std::atomic<uint32> blocksDone {0};     ///< blocks the plug-in ran, counted by the audio thread
	std::atomic<uint32> ringRead {0};
	/** A block took host edits off the ring and has not ended yet: the edits
	 * are neither queued nor in the plug-in's state. Set by the audio thread
	 * before it moves ringRead on, cleared (release) once the plug-in ran
	 * the block, so flushHostEdits counts them as pending until then. */
	std::atomic<bool> editsInBlock {false};
	/** One audio bus each way of up to two channels (settledInputs and
	 * settledOutputs hold them), no MIDI port: the shape processPlainBlock
	 * serves. Taken at prepareProcessing, before processing is on. */
	bool plainShape = false;
	/** Set (release) by the audio thread when it had something to tell
	 * (invalid output samples silenced); the idle step looks at what went
	 * wrong only then, or always for a device with MIDI ports (their
	 * delivery and losses). Beside the flags, which the idle step reads
	 * anyway: no line of its own a plug-in and tick. */
	std::atomic<bool> faultsToTell {false};
	int32 sideChannels = 0;
	uint32 flags = kInputChangesFree;
	/** Set (release) where the idle step has something to pass on: changes
	 * the plug-in reported (audio thread), an edit queued for the processor
	 * (main thread); kept set while some wait. Beside the flags, like
	 * faultsToTell: a step with nothing to do reads this one line. */
	std::atomic<bool> idleWork {false};
	KpxAudioComponent* instance = nullptr;
	double nanosecondsRate = 0;             ///< the rate nanosecondsPerSample is for (audio thread)
	double nanosecondsPerSample = 0;
	int64 samplesDone = 0;                  ///< audio thread only
	std::atomic<double> engineTime {0};
	// The rest a settled block reads, on the second line: the automation
	// gate, the operator whose held blocks it takes, its count, the scratch
	// channel the check passes over and the host edits' write index (on
	// lines of their own they cost a miss each per insert and block; the
	// main thread writes the index only when it queues an edit).
	IKpxAutomationReader* automationReader = nullptr;
	/** The operator while the plug-in processes (set in prepareProcessing
	 * before processing is on): what the block takes held blocks from,
	 * read here rather than through op's line. */
	KpxOpEffect* blockOp = nullptr;
	std::atomic<int64> settledBlocks {0};   ///< raised by the audio thread
	float* scratch = nullptr;               ///< scratchBuffer's samples, set with it
	std::atomic<uint32> ringWrite {0};      ///< the main thread's, see the relay notes
	/** processInputs or processOutputs holds a port (set with them while
	 * the plug-in does not process): a block without walks neither. */
	bool midiPorts = false;
	int64 blockHostTime = 0;                ///< audio thread only
	float* const* sideInputs = nullptr;     ///< the operator's input bus 1 this block; audio thread only
	IPtr<KpxParameterChanges> inputChanges;
	IPtr<KpxParameterChanges> outputChanges;
	IPtr<KpxEventList> inputEvents;
	IPtr<KpxEventList> outputEvents;
	/** silentBuffer's samples, set with it: what a block hands the plug-in
	 * for a channel it has no buffer of. */
	float* silent = nullptr;
	/** The block's times, which every full block writes and the plug-in
	 * reads: on the line after the block's fields (behind the lists and
	 * the ring below they took two more lines a block). */
	alignas (64) Kpx::ProcessContext context {};
	std::vector<uint32> ring;
	/** The MIDI ports as the audio thread walks them: taken at
	 * prepareProcessing, dropped at stopProcessing (both while the plug-in
	 * does not process). */
	std::vector<IPtr<KpxMidiInput>> processInputs;
	std::vector<IPtr<KpxMidiOutput>> processOutputs;
	std::vector<float> silentBuffer;
	std::vector<float> scratchBuffer;
	std::atomic<int64> nonFiniteBlocks {0}; ///< raised by the audio thread
	static inline std::atomic<bool> settledBlocksOn {true};

	// What the main thread writes of the relay, on lines of its own.
	alignas (64) std::unique_ptr<std::atomic<double>[]> latest;
	std::unique_ptr<std::atomic<bool>[]> queued;
	std::vector<Kpx::ParamID> ids;
	std::vector<std::pair<int32, int32>> tagIndex; ///< (tag, value index) sorted by tag; read-only while processing
	std::vector<uint32> automatedInBlock;          ///< audio thread: the block serial that automated the value
	SChangeRing changeStore;
	KpxAutomationPoint automationPoints[kMaxAutomationPoints];
	int32 arrangementChanges = 0;     ///< nested pluginArrangementsChanging calls
	bool processingBeforeArrangements = false;
	bool midiLossTold = false;
	bool nonFiniteTold = false;
	bool setUpRefusalTold = false;
	bool idleClient = false; ///< registered with the controller's idle step

	IPtr<FAttributes> unloadedAttributes;
	IPtr<class UStringValue> programName; ///< "quarrowProg": the program or preset last loaded
	IPtr<FAttributes> quarrowConfig;      ///< the media browser's stored configuration, as read
	IPtr<FAttributes> abSettings;         ///< the held setting of the A/B comparison
	UValue abToggleValue;                 ///< 4113 "ABSettingsToggle": 1 while setting B is current
	UValue abCopyValue;                   ///< 4114 "ABSettingsCopy": a button
	UValue presetSaveBrowser;             ///< 4108: a button the views watch
	UValue presetLoadBrowser;             ///< 4110: set back to 1 on every change
	IPtr<class UStringListValue> fileMenu; ///< 4106 "KpxFileMenu"
	bool inLoadBrowserChange = false;
	String nodeId;
	int32 editorWidth = 0;
	int32 editorHeight = 0;
	int32 bypassTag = -1;
	int32 ioMode = -1;
	int32 undoMode = -1;
	int32 hostContextCode = -1;
	bool hostContextPostFader = false;
};
