// Slot folders of a mixer channel: the inserts, sends, outputs and foldbacks
// of a channel (and the mixer's instrument rack), each a device-tree node
// whose children are its numbered slots ("1", "2", ...). A slot is a device
// node too; the device it holds (a plug-in device, the channel panner) is
// its child node, reached through IKpxSlotDevice (ikpxslotdevice.h).
//
// A slot's switches are values in its parameter table: a plug-in slot's
// "on" (4098), "edit" (4101), "bypass" (4102) and "tempDisabled" (4104), a
// send slot's "on" (4096), "volume" (4097), "prePost" (4098) and "edit"
// (4101: the edit switch of what the send feeds, ASendSlot::getFedEditValue);
// "hasDevice" follows the held device. A user edit of them tells the
// folder (bypass and active states, one send at a time) and the dependents
// (the slot codes below); setOn, setBypassed and setLevel change them
// without telling anyone but the values' dependents. The edit switch opens
// and closes the held device's editor (the device's own "edit" value).
//
// The folder's values (parameter table): "bypass" 4096, "active" 4097,
// "edit" 4098, "reset" 4099, "resetWarn" 4100, "summingMode" 4101,
// "infoList" 4104; value paths "slot<n>:<path>" (n from 1), "preset" (the
// rack presets of "InsertsFolderPresets", made on first use) and "presets"
// (its menu, tag 4102, ending in "Reset Inserts" 4103); the slot and rack
// context menus and their Edit commands; the older binary form (read only).
//
// Slot kinds: plug-in slots (inserts, with an engine patcher), send slots
// (sends, outputs, foldbacks) and instrument slots (the mixer's instrument
// rack). A plug-in slot can be bypassed and temporarily disabled (the mark
// switches it off; lifting the mark switches it on again).
//
// Threads: main thread only.
#pragma once

#include "devices/mixer/islotfolder.h"
#include "engine/channel/ikpxchannelslots.h"
#include "devices/ports/pdevice.h"
#include "engine/channel/iautomationprocessor.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxpanmark.h"
#include "devices/ports/pdevicenode.h"
#include "ui/menus/upresetlistvalue.h"
#include "values/ufloatvalue.h"

#include "core/fstring.h"

#include <atomic>
#include <utility>
#include <vector>

class ASlotFolder;
class AudioStream;
class ASpeakerArrangement;
class KpxOpFreezePlayer;
class KpxProcessSynth;
class FAttributes;
class FMessage;
class FPath;
class IKpxChannelPanner;
class IKpxSlotDevice;
class KpxOpEffect;
class KpxOpPatcher;
class KPXBusValue;
class KPXChannel;
class KpxDirectMonitoringGainNode;
class KpxDirectMonitoringRoot;
class KpxOpBus;
class KpxProcessChannel;
class UMenu;
class UMenuValue;
class KPXArrangementValue;
class PPort;

/** What a slot tells its dependents (the sender is the slot). */
//------------------------------------------------------------------------
class ASlot : public PDeviceNode, public ISlot, public IKpxChannelSlot
{
public:
	DECLARE_CMCLASS (ASlot, PDeviceNode)

	/** Slot kinds (getKind). */
	enum Kinds : int32
	{
		kNoKind = 0,
		kSendKind = 1,
		kInsertKind = 2,
		kInstrumentKind = 8,
		kInstrumentKind2 = 32,
	};
	/** State flags (the subclasses keep further bits). */
	enum StateFlags : int32
	{
		kLoadingPreset = 0x1,
		kActiveFlag = 0x2,
		kDetaching = 0x4,
	};
	/** The node flag an inactive slot carries. */
	static constexpr int32 kInactiveNode = 0x4;

	/** The slot at the index of the folder, named by its number from 1; an
	 * insert slot owns an engine patcher ("slot patcher"). Active, empty. */
	ASlot (ASlotFolder* folder = nullptr, int32 index = 0, bool withPatcher = false);
	/** Empties the slot, destroying its device. */
	~ASlot () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PDeviceNode::addRef (); }
	uint32 release () override { return PDeviceNode::release (); }

	ASlotFolder* getFolder () const { return folder; }
	IKpxChannelSlotFolder* getChannelFolder () const override;
	/** The position in the folder, from 0. */
	int32 getIndex () const override { return index; }
	void setIndex (int32 value) { index = value; }
	int32 getKind () const { return kind; }
	int32 getStateFlags () const { return stateFlags; }
	/** The insert slot's patcher; null for other slots. */
	KpxOpPatcher* getPatcher () const override { return patcher; }

	//--- The held device
	/** Puts the device in (null: none). The device held before leaves: with
	 * destroyOld it is told, shut down, announced gone (3) and released,
	 * else it is only taken out of the children and the caller takes over
	 * its reference (it may move to another slot). The slot takes its own
	 * reference to the new device. The device held already changes nothing.
	 * An inactive slot switches the new device's automation reading and
	 * writing off. */
	virtual void setDevice (PDeviceNode* device, bool destroyOld);
	PDeviceNode* getSlotDevice () const { return device; }
	/** The user's change the project must save: the slot itself touched
	 * (its switch, bypass, level, pre/post or bus told, a plug-in put in or
	 * taken out) or, unless a send, its plug-in touched (its parameters).
	 * A send's panner counts only with its pans moved from where they were
	 * saved, opened, made or shaped (ASendSlot::deviceEdited): the
	 * program's routing touches it too. */
	bool isEdited () const;
	/** Whether the held device carries the user's edit; a touched device,
	 * unless the slot is a send. */
	virtual bool deviceEdited () const;
	/** The held device's operator; without a device the operator set by
	 * setEffectOperator (the engine's tests, slots without devices). */
	KpxOpEffect* getEffectOperator () const override;
	void setEffectOperator (KpxOpEffect* effect) { plugin = effect; }
	/** "fxdevice": the held device's controller face; null otherwise. */
	IController* findDeviceController (const char8* name);
	bool isEmpty () const { return device == nullptr && plugin == nullptr; }
	UValue& getHasDeviceValue () { return hasDevice; }

	//--- Switches
	float getLevel () override { return level.getFloat (); }
	void setLevel (float value) override { level.setFloat (value); }
	bool isOn () override { return on.getValue () != 0; }
	/** The "on" switch itself (a user's edit goes through it). */
	UValue& getOnValue () { return on; }
	void setOn (bool flag) override
	{
		on.setValue (flag ? 1 : 0);
		switchSet ();
	}
	/** The slot's "bypass" switch, set without telling the folder. */
	bool isBypassed () override { return bypass.getValue () != 0; }
	void setBypassed (bool flag) { bypass.setValue (flag ? 1 : 0); }
	/** Whether the rack bypass may switch this slot: a plug-in slot holding
	 * a plug-in. */
	virtual bool canBypass () { return false; }
	/** The user's bypass: sets it, then a plug-in slot has its folder
	 * recompute the rack's bypass and active states. */
	virtual void setBypass (bool flag) { setBypassed (flag); }
	/** Counts as switched on for the rack: a plug-in slot on and holding a
	 * plug-in, a send slot on; never in the base. */
	virtual bool isSwitchedOn () { return false; }
	/** Switched on and holding a plug-in operator (it processes). */
	bool isProcessing () { return isOn () && getEffectOperator () != nullptr; }
	/** The active flag (0x2); an inactive slot carries node flag 0x4, and a
	 * held channel panner switches with it. */
	virtual void setActive (bool on);
	bool isActive () const override { return (stateFlags & kActiveFlag) != 0; }
	/** Marking switches the slot off, lifting the mark switches it on again. */
	virtual void setTemporarilyDisabled (bool mark);
	virtual bool isTemporarilyDisabled () { return tempDisabled.getValue () != 0; }
	virtual void suspend (bool on) {}
	virtual bool isSuspended () { return false; }
	virtual void setPannerMode (int32 mode) {}
	/** Plug-in slots title their device "<owner>: Ins. <n>". */
	virtual void setOwnerTitle (const String& ownerName) {}
	virtual void unloadPlugin () {}
	virtual void reloadPlugin () {}
	/** Right before the channel links the held plug-in into its chain:
	 * hands the speakers the slot asks of it to the slot's patcher
	 * (KpxOpPatcher::setInsertArrangements); nothing in the base. Main
	 * thread, inside the channel's edit. */
	void applyRequestedArrangements () override {}
	/** Empties the slot: its device destroyed, off, not bypassed, no mark. */
	virtual void reset ();

	//--- ISlot
	bool isAssigned () override { return false; }
	bool isPreFader (FUnknown* folder) override { return false; }

	//--- IKpxChannelSlot (the rest above)
	bool isPreFaderSlot () override { return isPreFader (nullptr); }
	bool isPluginSlot () const override;
	void watchSlot (CmObject* watcher, bool on) override;
	IAutomationProcessor* getSendAutomation () override { return nullptr; }

	//--- Device node
	/** A child of that name, else the held device (whatever the name). */
	FNode* findNode (const char8* name) const;
	bool getParameterTitle (int32 tag, String& out) { return PDeviceNode::getParameterTitle (tag, out); }
	/** The short title, else the title. */
	bool getParameterShortTitle (int32 tag, String& out);
	/** The row's flag while active; false while inactive. */
	bool getParameterFlag (int32 tag) { return isActive () && PDeviceNode::getParameterFlag (tag); }
	bool hasSubDevice () const { return device != nullptr; }
	/** The held device for flag 0; null otherwise. */
	PDeviceNode* getSubDevice (int32 flag) const { return flag == 0 ? device : nullptr; }
	/** "hasDevice", else the device node's paths. */
	UValue* getValueByPath (const char8* path) override;
	/** "hasOperator" (a held device with an operator, not being taken
	 * out), "multiProgram" and "hasProgram" (the device's answers); every
	 * other name false. */
	bool queryFeature (const char8* name) override;
	/** "index" (the number from 1), "SlotRoutingView" and "InternalEditor"
	 * (not built here: null), else the device node's. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;
	/** User edits of the switches: see the class notes. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The device node's archive load while the preset flag is set. */
	bool loadAsPreset (FArchive& archive);

	//--- Stored forms
	/** The slot's own entries (a set of the folder's "Slot" list). */
	bool storeAttributes (FAttributes& set) override;
	/** The entries back; a missing entry leaves the current value. */
	/** Whether a reset and a restore of the set would leave every value of
	 * the slot as it is (then neither need run). False in the base. */
	virtual bool restoresUnchanged (FAttributes& set);
	virtual bool restoreAttributes (FAttributes& set, bool fromClipboard);
	bool loadAttributes (FAttributes& set) override { return restoreAttributes (set, false); }

	/** Dependents are told of changes in the order they came; each once. */
	void addDependent (CmObject* dependent);
	void removeDependent (CmObject* dependent);
	int32 countDependents () const { return static_cast<int32> (dependents.size ()); }
	/** Tells every dependent: updateFrom (this, code). */
	void changed (int32 code);

protected:
	int32 kind = kNoKind;
	int32 stateFlags = kActiveFlag;
	UValue hasDevice;
	UValue on;
	UValue bypass;
	UValue edit;
	UValue tempDisabled;
	UValue prePost;
	KPXSendLevelValue level;

	IKpxSlotDevice* slotDevice () const;
	/** The switch was set without notification (setOn). */
	virtual void switchSet () {}

private:
	ASlotFolder* folder;
	int32 index;
	KpxOpPatcher* patcher = nullptr;
	PDeviceNode* device = nullptr; ///< a child node (the children hold its reference)
	KpxOpEffect* plugin = nullptr;
	std::vector<CmObject*> dependents;
};

/** An insert slot: one place of a channel's insert chain holding one
 * plug-in device. It loads a plug-in class (asking before it discards a
 * touched plug-in), deactivates (optionally unloading the plug-in and
 * keeping its state), switches on, bypasses and is temporarily disabled;
 * while missing, deactivated, temporarily disabled or unloaded its on and
 * edit switches are disabled. Its state bits lie in the slot's state word.
 *
 * Stored forms: the attribute form ("Plugin isA" the device's class,
 * "Plugin" its own set, "Patcher", "WasEnableBeforeFreeze", the requested
 * arrangements, "State" 0 empty, 1 active, 2 deactivated, 3 deactivated and
 * unloaded; "On" and "Bypass" as projects have them). A restore makes a
 * new device only through the slot device maker (ikpxslotdevice.h), which
 * makes plug-in devices alone. The older binary
 * form is read only, every size inside its block. */
class APluginSlot : public ASlot
{
public:
	DECLARE_CMCLASS (APluginSlot, ASlot)
	enum Tags : int32
	{
		kOnTag = 4098,
		kEditTag = 4101,
		kBypassTag = 4102,
		kTempDisabledTag = 4104,
		/** The held device's input activity. */
		kInputSignalTag = 4103,
	};
	//--- State bits (beside the base's)
	static constexpr int32 kLegacyLoading = 0x10;
	static constexpr int32 kMissingFlag = 0x20;
	static constexpr int32 kDeactivatedFlag = 0x40;
	static constexpr int32 kTempDisabledFlag = 0x80;
	static constexpr int32 kUnloadedFlag = 0x100;
	static constexpr int32 kLegacyUnloadMark = 0x200;
	static constexpr int32 kWasOnFlag = 0x400;
	/** The stored "State". */
	enum StoredState : int32
	{
		kStoredEmpty = 0,
		kStoredActive = 1,
		kStoredDeactivated = 2,
		kStoredUnloaded = 3,
	};
	static constexpr int32 kEffectTypeTag = 4125;
	/** What the held device tells as its own on switch changes: before and
	 * after (the slot passes them on as 1009 and 1010). */
	static constexpr int32 kDeviceOnChanging = 1029;
	static constexpr int32 kDeviceOnChanged = 1030;

	APluginSlot (ASlotFolder* folder = nullptr, int32 index = 0);
	/** A copy makes effect-type and search values of its own. */
	APluginSlot (const APluginSlot& other);
	~APluginSlot () override;

	const PParameterTable* getParameterTable () const override;
	/** 4125 the effect-type value; the rest as the table. */
	UValue* getParameterValue (int32 tag) override;
	/** "effectType", "search" (made on first use), "inputArrangement" (the
	 * menu of speakers the plug-in runs on), "inputSignal" (the held
	 * device's input activity), then the slot's paths,
	 * then the held device's. */
	UValue* getValueByPath (const char8* path) override;
	/** "Presets" the held device's; "KpxFxPresetView" a slot view on the
	 * element's rectangle (a control element's "template" the skin template
	 * it shows); the rest as the base. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;
	/** Opens the routing editor of an insert slot (the input-arrangement
	 * menu's "Open Routing Editor..."): the editors' modal editor
	 * (editors/mixerstrip/kpxpatcherview.h), installed at start-up. */
	using RoutingEditorOpener = void (*) (APluginSlot* slot);
	/** Installs the opener and answers the one before (null: the entry
	 * opens nothing). Main thread. */
	static RoutingEditorOpener setRoutingEditorOpener (RoutingEditorOpener opener);
	/** Runs after the user chose a plug-in in the effect-type menu and it
	 * loaded: nothing for an insert. */
	virtual void afterPluginSelected () {}
	/** A held device with an input arrangement of its own follows the
	 * slot's "inputArrangement". */
	void bindInputArrangement ();
	/** Lifts the bypass before a newly made plug-in goes in (loadPluginClass,
	 * loadPlugin): the bypass was the plug-in's before it. A plug-in moved
	 * in from another slot or restored keeps its own. */
	void startUnbypassed ();
	/** Binds the slot to the held device's own values after every change
	 * of device: the slot's "edit" follows the device's edit switch (4101:
	 * an editor closed from its window clears the strip's edit button, told
	 * to the value's dependents only), "inputSignal" is the device's 4103
	 * (its input activity); both let go without a device. The slot's "on"
	 * and "bypass" stay its own values: the channel's engine reads them,
	 * and the device's own switch reaches the channel as 1009 and 1010. */
	void rebindProxies ();
	/** The held device's value the slot's edit follows (null: none). */
	UValue* getBoundEditValue () const { return boundEdit; }
	/** Tells the held device where the slot sits: the context code of the
	 * kind of its folder's channel (hostContextOfChannelKind) and
	 * whether the slot comes after the fader (its index at least the
	 * folder's separation position). Nothing without a device, a channel
	 * or a code. Runs whenever a device is put in. */
	virtual void setPluginContext ();
	/** 1 -> 3, 2 and 6 -> 4, 3 and 4 -> 6, 5 -> 5, 7 and 10 -> 1, 8 -> 2,
	 * 9 -> 10, 12 -> 12, 14 -> 9, 15 -> 11, 16 -> 13; -1 for the others. */
	static int32 hostContextOfChannelKind (int32 kind);
	/** The effect-type menu value (null without the plug-in library). */
	UMenuValue* getEffectTypeValue () const { return effectType; }
	bool canBypass () override { return getEffectOperator () != nullptr; }
	void setBypass (bool flag) override;
	bool isSwitchedOn () override { return isOn () && getEffectOperator () != nullptr; }
	bool isAssigned () override { return !isEmpty (); }
	bool isPreFader (FUnknown* folder) override;
	void setOwnerTitle (const String& ownerName) override;

	//--- Loading
	/** The device the slot plug-in factory makes for the identifier, put in
	 * (the old one destroyed; told with 1007 before and 1006 after); an
	 * empty identifier empties the slot. The new device or null; name: the
	 * plug-in's (the identifier without a factory). */
	PDeviceNode* loadPlugin (const char8* identifier, String& name);
	/** Loads the plug-in class (all zero: empties the slot). A touched
	 * plug-in held is discarded only after the question "Discard all
	 * changes to ..." (while "WarnDiscardEffect" is on; unless force); a
	 * deactivated slot refuses without asking. The device now held, or null
	 * (refused, unknown, unavailable or failed: the slot as it was, or empty
	 * after an accepted discard). switchOn switches the new plug-in on;
	 * openEditor opens its editor (with "OpenEditorAfterInstanciate", also
	 * when the old one's was open). */
	PDeviceNode* loadPluginClass (const FUID& classId, bool switchOn, bool openEditor, bool force);
	/** Empties the slot (1007, 1008), its bypass lifted (told as the user's
	 * switch); true. */
	bool removePlugin ();
	/** The base's reset, the plug-in taken out first as removePlugin does:
	 * the channel unlinks its operator before the device owning it goes. */
	void reset () override;
	/** Takes the held device out without shutting it down (1007, 1008), the
	 * bypass lifted as removePlugin does: the caller takes the slot's
	 * reference over (and the plug-in's bypass with it); null when empty. */
	PDeviceNode* detachDevice ();
	/** Puts an already made device in (one taken from another slot),
	 * titled and told (1006); the given arrangements (null: as they are)
	 * become the requested ones. The slot takes a reference of its own.
	 * False when the slot holds one. */
	bool installPlugin (PDeviceNode* device, const ASpeakerArrangement* input = nullptr, const ASpeakerArrangement* output = nullptr);
	/** The class of the last plug-in put in (invalid: none). */
	const FUID& getLastClassId () const { return lastClassId; }

	//--- Speakers asked of the plug-in
	/** The input and output arrangements the slot asks of its plug-in (empty:
	 * what the channel carries at the slot): the user's choice of the
	 * input-arrangement menu, or those stored with the slot. A new device
	 * and the reset empty them. */
	const ASpeakerArrangement& getRequestedInput () const { return *requestedInput; }
	const ASpeakerArrangement& getRequestedOutput () const { return *requestedOutput; }
	void setRequestedArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output);
	void applyRequestedArrangements () override;
	/** Asks the plug-in for these speakers: they become the requested
	 * arrangements, and a plug-in that runs in the channel on others is
	 * refitted (1012, then 1013 once it carries them; the speakers left out
	 * run around it). True when it was refitted. Main thread. */
	bool askSpeakers (const ASpeakerArrangement& input, const ASpeakerArrangement& output);
	/** A device other than the held one empties the requested arrangements. */
	void setDevice (PDeviceNode* device, bool destroyOld) override;

	//--- States
	/** Deactivate: off (remembering whether it was on unless keepOnMemory),
	 * the editor closed, the device disabled, unloaded with unload.
	 * Activate: reloaded when unloaded, the device enabled, on again when it
	 * was. Nothing when already in that state. */
	void setDeactivated (bool deactivate, bool unload, bool keepOnMemory);
	bool isDeactivated () const { return (stateFlags & kDeactivatedFlag) != 0; }
	bool isMissing () const { return (stateFlags & kMissingFlag) != 0; }
	bool isUnloaded () const { return (stateFlags & kUnloadedFlag) != 0; }
	/** The plug-in released, its state kept by the device. */
	void unloadPlugin () override;
	void reloadPlugin () override;
	/** The mark switches the slot off, lifting it switches it on. */
	void setTemporarilyDisabled (bool mark) override;
	bool isTemporarilyDisabled () override { return (stateFlags & kTempDisabledFlag) != 0; }
	/** The on, edit and bypass switches enabled as the state bits say; the
	 * "tempDisabled" value shows whether the slot is disabled. */
	void updateEnableState ();
	/** Untouched, activated, the arrangements and marks cleared; the
	 * plug-in stays. */
	void resetState ();
	/** The routing through the plug-in turned (KpxOpPatcher::rotatePatch:
	 * the channel's speakers into its inputs by inputSteps, its outputs
	 * onto the channel's speakers by outputSteps), or the automatic routing
	 * back; the channel rebuilds it (1014). False without a hosted plug-in
	 * or while the slot is locked (frozen, deactivated, temporarily
	 * disabled or unloaded). */
	bool rotateRouting (int32 inputSteps, int32 outputSteps);
	bool resetRouting ();

	//--- Preferences ("KPX")
	static std::atomic<bool>& warnDiscard ();
	static std::atomic<bool>& openEditorAfterLoading ();
	/** The program leaves it unset: the preference "KPX" sets the flag itself. */
	static void setWarnDiscard (bool flag) { warnDiscard () = flag; }
	static bool registerPreferences ();
	/** The discard question: answers 1 to discard, 2 to keep, and whether
	 * the box for not asking again was ticked. By default the program's
	 * alert with "Discard" and "Keep". Answers the question before.
	 * The program leaves it unset: without one the program's alert asks. */
	using DiscardQuestion = int32 (*) (const char16* text, bool& notAgain);
	static DiscardQuestion setDiscardQuestion (DiscardQuestion question);

	//--- Stored forms
	bool storeAttributes (FAttributes& set) override;
	/** An empty slot at rest (no device, off, not bypassed, no marks, no
	 * speakers asked) and a set of it stored empty: "State", "On" and
	 * "Bypass" all 0 and nothing else. */
	bool restoresUnchanged (FAttributes& set) override;
	/** The slot's half of restoresUnchanged: an empty plug-in slot at rest,
	 * which a set stored empty leaves as it is. */
	bool restsEmpty ();
	bool restoreAttributes (FAttributes& set, bool fromClipboard) override;
	/** The attribute form back with the device restored in the mode. */
	bool restoreWithMode (FAttributes& set, int32 mode);
	/** Hands the set to the held device's restore in mode 2. */
	bool restorePluginState (FAttributes& set);
	/** The older binary form (read only). */
	bool load (FArchive& archive) override;
	/** Nothing of the slot's own: whether the archive is good. */
	bool store (FArchive& archive) override;
	/** Whether a stored slot held a plug-in: its "State" is positive. */
	static bool storedSlotHasPlugin (FAttributes& set);
	static bool hasStoredPlugin (FAttributes& set) { return storedSlotHasPlugin (set); }

	void updateFrom (CmObject* sender, int32 message) override;

protected:
	/** A slot of the kind without a patcher, its effect-type menu that
	 * kind's (the instrument slot). */
	APluginSlot (ASlotFolder* folder, int32 index, int32 slotKind);

private:
	FUID lastClassId;
	UMenuValue* effectType = nullptr; ///< owned
	UValue* searchText = nullptr;     ///< owned, made on first use
	UValue* boundEdit = nullptr;   ///< the held device's edit switch (its dependent)
	UValue* boundSignal = nullptr; ///< the held device's input activity
	KPXArrangementValue* inputArrangement = nullptr; ///< owned, made on first use: the input-arrangement menu
	ASpeakerArrangement* requestedInput;             ///< owned
	ASpeakerArrangement* requestedOutput;            ///< owned

	/** The user chose an entry of the input-arrangement menu: the plug-in
	 * runs on those speakers of the channel (1012, then 1013). */
	void inputArrangementChosen ();

	void makeMenus ();
	/** The input-arrangement menu, made on its first use (null without a
	 * patcher). */
	KPXArrangementValue* inputArrangementValue ();
	/** The effect-type value shows the class (0: none). */
	void showEffectType (const FUID& classId);
	/** The user chose an entry of the effect-type menu. */
	void effectTypeChosen ();
	/** Puts a made device in (the old one destroyed), titles it, tells 1006. */
	void installDevice (PDeviceNode* device);
	/** After the device went (removePlugin, detachDevice): the marks and the
	 * bypass lifted, 1008, the effect type shown as none, the enable rule. */
	void leftEmpty ();
	/** After a plug-in made anew went in (loadPluginClass, loadPlugin): the
	 * rack recomputes its bypass. */
	void tellRackOfNewPlugin ();
	/** The text the discard question names: "<folder> - <device>". */
	String discardName () const;
	/** The load warning of a plug-in not installed, or (refusedToStart) one
	 * installed that would not start. */
	void addMissingMessage (const String& pluginName, bool refusedToStart = false);
	/** Tells the dependents (the channel) the on switch as it stands (1003
	 * or 1004): after a restore set it without notification. */
	void announceSwitch ();
	void bindSwitches ();
	IKpxSlotDevice* heldDevice () const { return slotDevice (); }
};

/** What a send reads of its automation in the engine's automation pass:
 * the tracks of its automation data, each the value of one parameter (tag
 * 4096 the switch, 4097 the level as a fader position) at a position.
 * Audio thread: no allocation, no lock, no system call. */
class IKpxSendAutomation
{
public:
	virtual ~IKpxSendAutomation () = default;
	virtual bool hasAutomationData () = 0;
	virtual int32 countTracks () = 0;
	/** The track's tag and its value at the position (seconds), read in
	 * mode 2, or 3 right after a stretch the send skipped (the value jumps
	 * there); false when the track yields none. */
	virtual bool readTrack (int32 track, double position, int32 mode, int32& tag, double& value) = 0;
};

/** A send, output or foldback slot. A send whose bus is the user's owns its
 * bus choice ("outputBus", 4099, the channel's send-target menu): a chosen
 * bus is routed through the channel, one that is a device bus, a recorder
 * or a loop back into the channel is refused (the choice goes back to no
 * bus), and losing the bus switches the send off. Other objects connect it
 * to a channel's input or a bus (connectTo, the device's IConnector).
 *
 * The engine's automation pass reads the send's switch, bypass mark and
 * resync bit as atomics (applyAutomation); the main thread keeps them in
 * step with the values. */
class ASendSlot : public ASlot, public IAutomationProcessor, public IConnector
{
public:
	DECLARE_CMCLASS (ASendSlot, ASlot)
	enum Tags : int32
	{
		kOnTag = 4096,
		kVolumeTag = 4097,
		kPrePostTag = 4098,
		kOutputBusTag = 4099,
		kEditTag = 4101,
	};
	//--- State bits (beside the base's)
	static constexpr int32 kOldOnFlag = 0x8;          ///< on when bypassed ("OldOn")
	static constexpr int32 kUserOutputBusFlag = 0x10; ///< the user chooses the bus
	static constexpr int32 kResyncFlag = 0x80;        ///< skipped automation: the next read jumps

	ASendSlot (ASlotFolder* folder = nullptr, int32 index = 0);
	/** A copy has a bus choice of its own (no channel, no node). */
	ASendSlot (const ASendSlot& other);
	/** Lets the direct-monitoring node go. */
	~ASendSlot () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return ASlot::addRef (); }
	uint32 release () override { return ASlot::release (); }

	const PParameterTable* getParameterTable () const override;
	/** 4099 the bus choice; the rest as the table. */
	UValue* getParameterValue (int32 tag) override;
	/** With an output-number offset, the on switch (4096) is titled
	 * "Enable Output <offset + the slot's number>"; the rest as the table. */
	const char16* getParameterTitleText (int32 tag) override;
	/** The number the send's outputs are counted from (0: none, the
	 * ordinary titles). */
	void setOutputNumberOffset (int32 offset) { outputNumberOffset = offset; }
	int32 getOutputNumberOffset () const { return outputNumberOffset; }
	bool isSwitchedOn () override { return isOn (); }
	bool isAssigned () override { return isOn (); }

	//--- The bus (sends of a channel)
	/** The owning channel: the bus choice becomes its send-target menu for
	 * this slot. Main thread. */
	void setChannel (KPXChannel* channel);
	KPXChannel* getChannel () const { return channel; }
	KPXBusValue* getOutputBusValue () const { return outputBus; }
	/** Re-evaluates the chosen bus (see the class notes) and routes it
	 * through the given channel (the owner when null): device buses,
	 * recorders and loops are refused, a choice that names no bus goes back
	 * to none. Tells 1000 and marks the mixer changed. */
	void updateOutputBus (KPXChannel* owner = nullptr);
	/** The bus the send is routed to (null: none). */
	KpxOpBus* getOutputBusOperator () const;
	/** The bus choice shows a bus routed from elsewhere (the channel's own
	 * routing), without routing again. Main thread. */
	void showOutputBus (KpxOpBus* bus);
	/** A user's bus only (3 otherwise): a channel by its input bus, a bus
	 * by its ID, when the menu offers it enabled: chosen, 0; else 1. */
	int32 connectTo (FUnknown* object);
	/** Whether the send feeds the channel's input bus or the bus. */
	bool isConnectedTo (FUnknown* object);
	//--- IKpxChannelSlot: the send's automation runs with its tap
	IAutomationProcessor* getSendAutomation () override { return this; }

	//--- IConnector (the same two)
	int32 connect (FUnknown* object) override { return connectTo (object); }
	bool isConnected (FUnknown* object) override { return isConnectedTo (object); }

	//--- Automation (the engine's automation pass)
	/** The data the send reads (borrowed; null: none). The program leaves
	 * it unset: no automation tracks are recorded yet, so the pass reads
	 * nothing. Main thread. */
	void setAutomation (IKpxSendAutomation* data) { automation.store (data, std::memory_order_release); }
	/** The process channel whose taps the automation drives (set while the
	 * send's channel has its processing). Main thread. */
	void setProcessChannel (KpxProcessChannel* channel) { processChannel.store (channel, std::memory_order_release); }
	/** At the block's position: nothing without data or process channel; a
	 * bypassed send only marks the resync bit; else every track's value at
	 * the position (mode 3 once after a skip) sets the tap's gain (4097,
	 * through the fader law) or switch (4096). Audio thread: atomics and
	 * the tap's stores only. */
	void applyAutomation (double position);
	void processAutomation (double startSeconds, double endSeconds) override { applyAutomation (startSeconds); }
	/** Whether the send's automation handler holds data to read (the
	 * engine's question through IAutomationProcessor). Any thread. */
	bool queryAutomation ();
	bool isAutomationActive () override { return queryAutomation (); }
	bool takeAutomationUpdate () override { return false; }
	/** The resync bit (0x80) as the engine keeps it. Any thread. */
	bool isResyncPending () const { return (engineState.load (std::memory_order_acquire) & kEngineResync) != 0; }

	//--- Direct monitoring
	/** A gain node of the send under the root, in step with on and level. */
	void addDirectMonitoringNode (KpxDirectMonitoringRoot* root);
	void removeDirectMonitoringNode ();
	KpxDirectMonitoringGainNode* getDirectMonitoringNode () const { return directMonitoringNode; }
	/** The node's gain: the level while on, else 0. */
	void updateDirectMonitoringGain ();
	/** Bypass on: a send that is on goes off and remembers it (bit 0x8);
	 * off: a send so bypassed comes on again. Nothing otherwise. */
	void setBypass (bool flag) override;
	/** Bypassed while off with the mark of having been on. */
	bool isBypassed () override { return (getStateFlags () & kOldOnFlag) != 0 && !isOn (); }
	/** The user chooses the output bus (sends; not outputs or foldbacks). */
	void setUserOutputBus (bool flag);
	bool hasUserOutputBus () const { return (getStateFlags () & kUserOutputBusFlag) != 0; }
	/** Whether the send feeds a bus: the channel sets it when it routes. */
	void setConnected (bool flag) { connectedValue.setValue (flag ? 1 : 0); }
	bool getConnected () { return connectedValue.getValue () != 0; }
	/** Before the fader while "prePost" is set. */
	bool isPreFader (FUnknown* folder) override { return prePost.getValue () != 0; }

	//--- The slot's panner
	/** The role of the panner the slot makes: a send's is a main panner
	 * (the default), an output or foldback slot's is not. Before the
	 * panner is made. */
	void setPannerRole (bool mainPanner, bool secondFlag);
	/** The panner device the slot holds (its child), made through the class
	 * registry on first need when make is set; null without the class (the
	 * engine's own tests) or when not made yet. */
	IKpxChannelPanner* getPanner (bool make);
	/** The panner's pan law. */
	void setPannerMode (int32 mode) override;
	/** Empties the slot's settings; the panner stays and takes its default
	 * pan positions (destroying it would pull it from under the channel,
	 * which has it in its chain). */
	void reset () override;
	/** "panner", one separator and a path ("panner:panX"): the panner's own
	 * value path (the panner made when needed); "isConnected"; then the
	 * slot's. A "panner" path without its separator names nothing. */
	UValue* getValueByPath (const char8* path) override;
	/** The panner's pans and stereo mode (KpxPanMark) become the ones the
	 * project holds as saved: at the panner's making, its restore or load
	 * (not a preset's: that is the user's), and the project's save. */
	void notePanSaved ();
	/** The program's shaping of the panner (its channel routes it): the pan
	 * it leaves is no edit, unless the user had moved the pan before. */
	template <class Shape> void shapePanner (Shape&& shape) { panMark.shapeKeeping (getSlotDevice (), shape); }
	/** The panner touched with a pan or its stereo mode away from the ones
	 * noted: the program's shaping touches the panner but keeps them (or
	 * is noted), the user's drag, typed value or choice moves them. */
	bool deviceEdited () const override;
	/** "hasUserOutputBus", "isConnected", the slot's features, then the
	 * panner's. */
	bool queryFeature (const char8* name) override;
	/** The binary form: int32 version 2, a sized block with on, level,
	 * pre/post, the bus (0: the channel keeps the bus), the panner's form
	 * when one is held, and the "OldOn" mark. */
	bool store (FArchive& archive) override;
	/** Version above 1000 fails; every read inside the block. A panner's
	 * form goes to the slot's panner (made when there is none), its pans
	 * noted as saved unless a preset loads, and the channel shapes it. */
	bool load (FArchive& archive) override;
	/** The edit switch belongs to what the send feeds: told, it sets the
	 * edit switch of getFedEditValue (none: nothing opens); it never opens
	 * the slot's panner. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The edit switch of what the send feeds: the first insert slot's of
	 * the group, effect-return or output channel whose input bus takes the
	 * send, while that slot holds a plug-in; null for an unconnected send,
	 * other channels and an empty first insert. */
	UValue* getFedEditValue () const;

	/** "On", "Pre", "Volume", "OldOn" and "Panner" (the panner's attribute
	 * form, when the slot holds one). The bus ("Output") is the channel's to
	 * store. */
	bool storeAttributes (FAttributes& set) override;
	/** A stored "Panner" goes to the panner (made when needed) in mode 0,
	 * and the channel is told to shape it again (kTapOperator); a set
	 * without one (older projects) leaves the panner as it is. */
	bool restoreAttributes (FAttributes& set, bool fromClipboard) override;
	/** Whether a stored send was on and routed: "On" set and an "Output"
	 * entry that is neither 0 nor empty. */
	static bool storedSlotIsAssigned (FAttributes& set);
	static bool isStoredActive (FAttributes& set) { return storedSlotIsAssigned (set); }
	/** The key of the panner's attribute form in a slot's set. */
	static constexpr const char8* kPannerKey = "Panner";

private:
	/** The engine's copy of the state: the switch, the bypass mark and the
	 * resync bit. */
	static constexpr uint32 kEngineOn = 0x1;
	static constexpr uint32 kEngineOldOn = 0x2;
	static constexpr uint32 kEngineResync = 0x4;

	bool pannerMain = true;
	bool pannerSecond = false;
	KpxPanMark panMark; ///< the panner's pans as the project holds them
	int32 outputNumberOffset = 0;
	String onTitle; ///< the formatted "Enable Output %d"
	UValue connectedValue;
	KPXBusValue* outputBus = nullptr; ///< owned
	KPXChannel* channel = nullptr;    ///< borrowed: the channel owns the folder
	bool updatingBus = false;
	std::atomic<uint32> engineState {0};
	std::atomic<IKpxSendAutomation*> automation {nullptr};
	std::atomic<KpxProcessChannel*> processChannel {nullptr};
	KpxDirectMonitoringGainNode* directMonitoringNode = nullptr;
	KpxDirectMonitoringRoot* directMonitoringRoot = nullptr;

	/** The engine's copy follows the switch and the bypass mark. Main thread. */
	void publishEngineState ();
	void switchSet () override { publishEngineState (); }
	/** The channel's input bus, or the bus, an object names; null otherwise. */
	static KpxOpBus* busOfObject (FUnknown* object);
};

/** A slot of the mixer's instrument rack: an insert slot (no patcher) whose
 * plug-in is an instrument. Putting one in makes its process unit
 * (KpxProcessSynth, owned; "isSynth"), and each output the user activates
 * becomes an instrument channel of the mixer (kind 3) fed by that output.
 * Frozen, one freeze player per output ("synth freeze player %d") plays
 * in place of the instrument, which is switched off (and unloaded when
 * chosen); the freeze command itself (options, render, alerts) is the
 * export library's, installed as the freeze handler.
 *
 * This edition's table gives the instrument rack no slots ("kNumSynthFx"
 * 0) and offers no MIDI or instrument track, so the running program makes
 * no instrument slot: racks built directly (tests, other editions) reach
 * it. Main thread throughout. */
class ASynthSlot : public APluginSlot
{
public:
	DECLARE_CMCLASS (ASynthSlot, APluginSlot)
	enum Tags : int32
	{
		kFreezeTag = 4128,
		kActivateOutputTag = 4129,
		kExtractSoundTag = 4130,
	};
	/** The most outputs an instrument's forms may name. */
	static constexpr int32 kMaxOutputs = 64;
	/** The node flag of a frozen instrument. */
	static constexpr int32 kFrozenNode = 0x40;
	/** Preset options of setFreeze (negative: ask). */
	enum FreezeOptions : int32
	{
		kKeepFreezeFiles = 1,
		kUnloadInFreeze = 2,
		kChannelFreeze = 4,
	};

	ASynthSlot (ASlotFolder* folder = nullptr, int32 index = 0);
	/** A copy holds no unit, no outputs and no players. */
	ASynthSlot (const ASynthSlot& other);
	~ASynthSlot () override;

	//--- The instrument and its outputs
	/** A unit of someone else's (borrowed; null: none): the slot freezes
	 * its outputs but routes none of them. Main thread. */
	void setProcessSynth (KpxProcessSynth* unit);
	KpxProcessSynth* getProcessSynth () const { return processSynth; }
	int32 countOutputs () const;
	/** The name of an instrument output: "Out 1", "Out 2", ... */
	String getOutputName (int32 index) const;
	/** The device changes: a frozen instrument is unfrozen, every output
	 * deactivated and the old unit released; an instrument (an effect
	 * operator) gets a new unit in the root and, unless the slot is
	 * loading, output 0 is activated. One graph edit. */
	void setDevice (PDeviceNode* device, bool destroyOld) override;
	/** A new instrument channel fed by the output; false without the mixer,
	 * a unit or such an output, or when it is active already. */
	virtual bool activateOutput (int32 index);
	virtual void deactivateOutput (int32 index);
	/** A new mixer channel of the instrument kind for the output, made by
	 * the mixer (null without a mixer); the caller sets it up. */
	virtual KPXChannel* createOutputChannel (int32 index);
	/** "CreateAutomation" with "DeviceNode" = the node to the application
	 * (its automation track); nothing without an application. */
	virtual void announceAutomation (FUnknown* node);
	/** An output channel's solo changed: "SoloOn" or "SoloOff" to every MIDI
	 * input of the plug-in (so the tracks playing it follow). Nothing while
	 * the solo manager is suspended; switching off only when no other
	 * output channel of the instrument is still soloed. */
	void propagateSolo (KPXChannel* channel, bool soloed);
	/** After the user chose a plug-in: offers a MIDI track playing it, as
	 * "AskCreateMidiTrack" says (0 always, 1 never, 2 ask); with the
	 * command modifier (4) without asking, with the option modifier (2)
	 * not at all. */
	void afterPluginSelected () override;
	/** How the MIDI track is offered (0 always, 1 never, 2 ask); the
	 * preference "AskCreateMidiTrack" writes it. */
	static std::atomic<int32>& askCreateMidiTrack ();
	/** The preference "AskCreateMidiTrack" under "KPX" (start-up hook). */
	static bool registerPreferences ();
	/** What creates the MIDI track (an "AddTrack" / "MIDI" action with
	 * "Output", "Name", "NoAutoMidiChannel" and "ConnectDefQuickControls"):
	 * the application by default; tests install their own. Answers the one
	 * before. The program leaves it unset: its default is the application's
	 * interpretation of the action. */
	using MidiTrackMaker = bool (*) (ASynthSlot& slot, PPort* midiInput, const String& name);
	static MidiTrackMaker setMidiTrackMaker (MidiTrackMaker maker);
	bool isOutputActive (int32 index) const { return getOutputChannel (index) != nullptr; }
	/** The instrument channel of an active output; null otherwise. */
	KPXChannel* getOutputChannel (int32 index) const;
	bool isOutputChannel (const KPXChannel* channel) const;
	/** The output-choice menu (4129): "Activate All Outputs" (-2) or
	 * "Deactivate All Outputs (except the first one)" (-1) first with more
	 * than two outputs, then one checked entry per active output. */
	UMenuValue* getActivateOutputValue () const { return activateOutput_; }
	UValue& getFreezeValue () { return freezeValue; }
	/** The sound-extraction command (4130, "extractSound"): at its maximum
	 * it runs extractSoundNow. */
	UValue& getExtractSoundValue () { return extractSound; }
	/** Runs the sound-extraction component (isoundextraction.h) once with
	 * the slot's text, "TrackTemplateHasKPXi", the title "Extract Sound" and
	 * the slot; false when no such component is registered (this program
	 * ships none) or its run fails. */
	bool extractSoundNow ();
	/** The text handed to the sound-extraction component. */
	void setExtractText (const String& text) { extractText.assign (text); }
	const String& getExtractText () const { return extractText; }
	UValue* getParameterValue (int32 tag) override;
	UValue* getValueByPath (const char8* path) override;
	bool queryFeature (const char8* name) override;

	//--- Freezing
	/** Freeze (with the preset options, or asking when negative; the tail
	 * in seconds, negative 5) or unfreeze through the installed handler;
	 * the freeze value then shows the frozen state; true when done. */
	bool setFreeze (bool freeze, int32 presetOptions, double tailSeconds);
	using FreezeHandler = bool (*) (ASynthSlot& slot, bool freeze, int32 presetOptions, double tailSeconds);
	/** Installs the process-wide handler (null: none); answers the old one. */
	static FreezeHandler setFreezeHandler (FreezeHandler handler);
	/** A freeze player on the stream for the output (the array sized to
	 * the outputs first); null outside. */
	KpxOpFreezePlayer* createFreezePlayer (int32 output, AudioStream* stream);
	/** Players on the streams (one per output, in order; a null stream
	 * leaves its output live), then the frozen state (unload as given);
	 * false without a unit or when no stream fits a routed output (the
	 * players made are gone again). */
	bool freezeOutputs (const std::vector<AudioStream*>& streams, bool unload = false);
	/** Frozen: the slot deactivated (unloaded with unload), the players in
	 * the unit; not frozen: the players gone, the slot active again. */
	void setFrozenState (bool frozen, bool unload, bool keepOnMemory);
	/** Every player out of the unit and released; not frozen. */
	void removeFreezePlayers ();
	/** The players go (their files deleted unless kept) and the instrument
	 * plays again. */
	void unfreeze (bool keepFiles);
	bool isFrozen () const { return frozen; }
	int32 countFreezePlayers () const;
	KpxOpFreezePlayer* getFreezePlayer (int32 output) const;
	/** After a restore: every player of an active output reopens its file
	 * in the application's freeze folder ("GetFreezeParams"); a missing
	 * file unfreezes the instrument and tells the load messages. */
	bool reattachFreeze ();
	/** Every player's reader closed / every cache file added to the list. */
	void closeFreezePlayers ();
	bool collectFreezeFiles (std::vector<FPath*>& paths) const;

	//--- Stored forms
	/** The insert slot's keys, "Output Channels" (per output: "Output
	 * Index" and "Output Channel", empty when inactive), "Freeze Players"
	 * (per entry: "Freeze Index" and "Freeze Player"). */
	bool storeAttributes (FAttributes& set) override;
	/** Outputs whose stored channel does not fit the instrument now are
	 * dropped and reported in the load messages. Counts are bounded by the
	 * instrument's outputs (at most kMaxOutputs). */
	bool restoreAttributes (FAttributes& set, bool fromClipboard) override;
	/** The older binary form (read only): the insert slot's record, then,
	 * when that held a plug-in, the speakers a missing plug-in's
	 * placeholder takes (int16 n; a sized block when n > 1; int32 count
	 * and per bus an int16 flag with an arrangement, for the inputs, then
	 * the outputs), then the output section (int16 n; a sized block when
	 * n > 1; int32 count of older channel records, read and dropped; int32
	 * count of outputs, each an int16 flag with a channel record). Each
	 * section is read once, in that order. Every count is bounded (at most
	 * kMaxLegacyBuses speakers lists, kMaxOutputs outputs and records) and
	 * every read stays inside its block; outputs that do not fit the
	 * instrument now are dropped and reported as by the attribute form.
	 * The whole read runs as a legacy load: no output is made for the
	 * plug-in put in, and no automation track announced. */
	bool load (FArchive& archive) override;
	/** The most bus arrangements the older form lists per direction. */
	static constexpr int32 kMaxLegacyBuses = 10;
	/** The speakers read for a missing plug-in's placeholder, waiting to be
	 * applied when it is put in (cleared then). */
	bool hasPendingLegacyArrangements () const { return arrangementsPending; }
	/** "FreezeInstrument" / "FreezeChannel" toggle the freeze ("keepFreezeFiles"
	 * 0, "unloadInFreeze" 1, "freezeChannel" 1, "maxTail" 5). */
	int32 handleMessage (FMessage* message) override;
	void reset () override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	KpxProcessSynth* processSynth = nullptr;
	bool ownsUnit = false;
	std::vector<KPXChannel*> outputChannels; ///< per output; counted, null when inactive
	std::vector<KpxOpFreezePlayer*> freezePlayers; ///< per output; counted, null allowed
	UValue freezeValue;
	UMenuValue* activateOutput_ = nullptr; ///< owned
	UValue extractSound;
	String extractText;
	bool frozen = false;
	bool restoring = false; ///< outputs come from the stored form
	std::vector<ASpeakerArrangement*> legacyInputs;  ///< owned: read from the older form
	std::vector<ASpeakerArrangement*> legacyOutputs; ///< owned: read from the older form
	bool arrangementsPending = false;

	void releaseUnit ();
	void rebuildOutputMenu (bool renaming);
	/** Tells the user, with the load messages, that the stored mixer
	 * configuration expected other outputs (the expected text) than the
	 * instrument has now, and that those channels will be removed. */
	void reportConfigurationMismatch (const String& expected);
	void outputChosen (int32 tag);
	void setupOutputChannel (int32 index, KPXChannel* channel);
	void enableValues ();
	void clearFreezePlayers ();
	void clearLegacyArrangements ();
	/** A restored output channel of the stored shape: connected to output
	 * index when that output exists with this shape and is not active, else
	 * removed again (answers true: a mismatch). Either way the expected
	 * text gains "Output <index + 1>: <shape>, ". */
	bool attachRestoredOutput (int64 index, KPXChannel* channel, const ASpeakerArrangement& stored, String& expected);
	/** The older form's speakers section; false when it does not read. */
	bool readLegacyArrangements (FArchive& archive, int64 end);
	/** The older form's output section; false when it does not read. */
	bool readLegacyOutputs (FArchive& archive, int64 end, bool& mismatch, String& expected);
};

//------------------------------------------------------------------------
class ASlotFolder : public PDeviceNode, public ISlotFolder, public IPresetStorage, public IKpxChannelSlotFolder
{
public:
	DECLARE_CMCLASS (ASlotFolder, PDeviceNode)

	enum SlotKind : int32
	{
		kSendSlots,
		kPluginSlots,
		kSynthSlots,
	};
	enum Tags : int32
	{
		kBypassTag = 4096,
		kActiveTag = 4097,
		kEditTag = 4098,
		kResetTag = 4099,
		kResetWarnTag = 4100,
		kSummingModeTag = 4101,
		kPresetsMenuTag = 4102,
		kResetInsertsTag = 4103,
		kInfoListTag = 4104,
	};

	/** count slots of the kind as child nodes; the first preFaderCount sit
	 * ahead of the fader. Plug-in slots own patchers. */
	ASlotFolder (const char* name = nullptr, int32 count = 0, int32 preFaderCount = 0, SlotKind kind = kSendSlots);
	~ASlotFolder () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PDeviceNode::addRef (); }
	uint32 release () override { return PDeviceNode::release (); }

	int32 count () const override { return static_cast<int32> (slots.size ()); }
	/** Null when out of range. */
	ASlot* getSlot (int32 index) const;
	IKpxChannelSlot* getChannelSlot (int32 index) const override { return getSlot (index); }
	/** The separation position: the number of slots ahead of the fader. */
	int32 getPreFaderCount () const override { return preFaderCount; }
	/** A negative count gives 0. */
	void setPreFaderCount (int32 value);
	/** Only in "Inserts": a slot of this folder below the separation. */
	bool isPreFaderSlot (const ASlot* slot) const;
	bool isPreFaderSlot (ASlot* slot) { return isPreFaderSlot (static_cast<const ASlot*> (slot)); }
	/** "inserts", "sends", "outputs", "foldbacks", "synths" or "unknown". */
	const char8* getKindName () override;
	const char8* getMediaType () override { return "audio"; }
	bool isPreFaderSlot (FUnknown* slot) override;
	int32 countSlots () override { return count (); }
	ISlot* getSlotInterface (int32 index) override;
	/** The name users see ("Ins."); the folder name when none was given. */
	String getShownName () const;
	void setShownName (const char16* text) { shownName.assign (text ? text : u""); }
	/** The name of the channel the folder belongs to (the load warning's). */
	const String& getChannelName () const { return channelName; }
	void setChannelName (const String& text) { channelName.assign (text); }
	/** The owner's name; every slot titles its device with it. */
	void setOwnerName (const String& text);
	const String& getOwnerName () const { return ownerName; }
	/** The channel the folder belongs to (borrowed: the channel owns the
	 * folder; a copy has none). */
	void setChannel (KPXChannel* owner) { channel = owner; }
	KPXChannel* getChannel () const { return channel; }
	/** The folder's "bypass" value, set without acting on the slots. */
	bool isBypassed () override { return bypassValue.getValue () != 0; }
	void setBypassed (bool flag) { bypassValue.setValue (flag ? 1 : 0); }
	/** Whether any slot holds a plug-in. */
	bool hasLoadedSlot () const;
	/** No slot holds a device. */
	bool isEmpty () const;
	/** Every slot holds a device. */
	bool isFull () const;

	//--- The rack
	/** The user switches the rack's bypass. On: remembers which slots were
	 * bypassed and bypasses the other bypassable ones. Off: every bypassed
	 * slot takes its remembered state (so slots bypassed before stay
	 * bypassed). While the rack switches its slots, their reports back
	 * (updateBypassState) are held off and the state is computed once at
	 * the end, so the memory survives the loop. Setting the state the rack
	 * already has changes nothing. */
	void setRackBypass (bool on);
	/** Whether the memory of the slots' own bypass states is held. */
	bool isBypassMemoryHeld () const { return bypassMemoryHeld; }
	/** Bypassed exactly when at least one bypassable slot is and none is
	 * not; falling back to off forgets the memory. */
	void updateBypassState ();
	/** Active when forced or any slot is switched on. */
	void updateActiveState (bool force);
	bool isActive () { return activeValue.getValue () != 0; }
	bool isInactive () { return !isActive (); }
	/** Sends of the rack may be on together (starts true). */
	bool isSummingMode () { return summingModeValue.getValue () != 0; }
	void setSummingMode (bool flag) { summingModeValue.setValue (flag ? 1 : 0); }
	/** A send switched on: without summing mode and unless Shift is held,
	 * every other switched-on slot gets value as its on switch (a user
	 * edit, inside one edit-time hold; told with kSwitchedOn or
	 * kSwitchedOff). */
	void setOtherSlotsOn (ASlot* except, bool value, bool shiftHeld);
	/** Every slot back to empty, the memory dropped; active, bypass, edit,
	 * reset and resetWarn off. */
	void reset ();
	/** Asks "Are you sure you want to reset this rack?"; "Reset" resets.
	 * True when it reset. */
	bool resetWithWarning ();
	void setPannerMode (int32 mode);
	/** The held devices' editor windows closed. */
	void closeSlotEditors ();
	/** Suspends the slots first to last; while on, the preset choice and
	 * the reset, resetWarn and edit values are disabled. */
	void suspendSlots (bool on, int32 first, int32 last);
	/** The class ID of the plug-in in the slot; false when none. */
	bool getPluginClassId (int32 index, FUID& out) const;
	/** How many slots before the device's hold a device of its name (for a
	 * device not here: how many devices have its name, less one). */
	int32 getPluginInstanceNumber (PDeviceNode* device) const;
	int32 countPluginsNamed (const String& name) const;
	/** Whether a reset and a restore of the set would leave the rack as it
	 * is: the set holds the rack's own switches and separation and one slot
	 * set per slot, each of which restores unchanged, and the rack holds no
	 * bypass memory and shows no activity, edit or reset. A project's racks
	 * are mostly empty: their load then tells no slot anything. */
	bool restoresUnchanged (FAttributes& set);
	/** restoresUnchanged of a rack stored in its own form (read straight
	 * from its bytes): "Bypass", "SeparationPosition" and "SummingMode" as
	 * stored, and that many slot sets, each stored empty. */
	bool restoresUnchangedAs (int64 bypass, int64 separation, int64 summing, int32 emptySlots);
	/** Whether a stored send of the set's "Slot" list is on and routed. */
	static bool hasAssignedSends (FAttributes& set);
	/** Loads the plug-in a stored identifier names into the plug-in slot at
	 * the index (APluginSlot::loadPlugin); the new device, or null (no such
	 * plug-in slot, no factory, an unknown class). name: the plug-in's. */
	PDeviceNode* loadPluginIntoSlot (const char8* identifier, int32 index, String& name);

	//--- Device node
	const PParameterTable* getParameterTable () const override;
	/** 4096 to 4098 rebind to the folder; the rest as the table. */
	UValue* getParameterValue (int32 tag) override;
	/** The device node's paths, then "slot<n>:<path>", "preset", "presets". */
	UValue* getValueByPath (const char8* path) override;
	/** "slot<n>": slot n's controller face (n from 1); null otherwise. */
	IController* findSubController (const char8* name);
	/** "slot<n>" itself, every other name by the slot queries
	 * (findSlotByName: "usedPreSlot2", "freeSlot", ...); borrowed. */
	FUnknown* getComponentByName (const char8* name) override;
	/** The slot queries ("hasUsedPreSlot1", the channel's fillers), then the
	 * node's features. */
	bool queryFeature (const char8* name) override;
	/** User edits of the folder's values (bypass, reset, reset with warning). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The presets menu, "Reset Inserts", the context menus, the Edit
	 * commands and a dropped rack. */
	int32 handleMessage (FMessage* message) override;
	/** The older binary form (read only); see the notes. */
	bool load (FArchive& archive) override;
	/** Nothing is written: whether the archive is good. */
	bool store (FArchive& archive) override;
	bool loadAsPreset (FArchive& archive);
	/** The rack presets' value (made on first use with its menu). */
	UPresetListValue* getPresetListValue ();
	/** Null before the preset value was made. */
	UMenuValue* getPresetsMenuValue () const { return presetsMenu; }
	/** Fills the presets menu: the presets, then "Reset Inserts" (4103). */
	void buildPresetMenu ();

	//--- Stored forms
	/** "Bypass", "SeparationPosition", the list "Slot" (one set a slot, in
	 * order), "SummingMode". */
	bool storeAttributes (FAttributes& set) override;
	/** The stored rack. A project (fromClipboard false) holding more used
	 * slots than the folder has reports the load warning for the surplus;
	 * clipboard contents and presets never warn. */
	bool restoreAttributes (FAttributes& set, bool fromClipboard);
	bool loadAttributes (FAttributes& set) override { return restoreAttributes (set, false); }
	/** A rack preset: the stored rack as owned copies (caller's reference). */
	FAttributes* storePreset ();
	/** Resets the rack, then restores the preset; false without a set. */
	bool restorePreset (FAttributes* set);
	//--- IPresetStorage (the object is the folder)
	FAttributes* createPresetAttributes (CmObject* object) override;
	bool restorePreset (CmObject* object, CmObject* data) override;
	/** Copies the rack to the mixer clipboard: kind 2 (rack) or 3 (slot
	 * section) for "Inserts", 4 or 5 for "Sends", 0 elsewhere (never
	 * pasted). False without a clipboard. */
	bool copyToClipboard (bool slotSection);
	/** Whether the clipboard's kind may be pasted here ("Paste" for a rack
	 * section, "Paste Slot" for a slot section). */
	bool canPaste (bool slotSection) const;
	/** Restores the clipboard's rack (as a clipboard paste); nothing with an
	 * empty clipboard. */
	bool paste ();
	/** Takes the source's rack over; moving resets the source. */
	bool takeOverFolder (ASlotFolder* source, bool move);

	//--- Slot drags ("ASlotDragging", posted by the slots' drag views)
	/** A slot, a plug-in class (its ID as text) dropped on the target slot
	 * of this folder: copied with its state, moved, the target's plug-in
	 * replaced (the caller asked), or put in before the target with the
	 * plug-ins between it and the nearest empty slot shifted one place
	 * (upward first). Only insert slots take part. True on success; a drop
	 * without room or whose target cannot be emptied changes nothing. */
	bool dropSlot (ASlotFolder* sourceFolder, ASlot* sourceSlot, ASlot* targetSlot, bool copy, bool replace,
	               const char8* classIdText);
	/** Moves the device of the first slot into the empty second one with
	 * its patch and on switch; false unless the first holds one and the
	 * second none. */
	bool movePlugin (ASlot* from, ASlot* to);
	/** The rack's memory of the slot's own bypass (what the slot comes back
	 * to when the rack's bypass is lifted), taken away from the slot; and
	 * given to a slot. A moved plug-in takes its memory with it. */
	bool takeBypassMemory (int32 index);
	void putBypassMemory (int32 index, bool remembered);
	/** The replace question ("Are you sure you want to replace the plugin
	 * ..."): true to replace. By default the program's alert with
	 * "Replace" and "Cancel". Answers the question before. The program
	 * leaves it unset: without one the program's alert asks. */
	using ReplaceQuestion = bool (*) (const char16* text);
	static ReplaceQuestion setReplaceQuestion (ReplaceQuestion question);

	/** The preset list of the rack presets. */
	static constexpr const char8* kPresetListName = "InsertsFolderPresets";

private:
	/** No bypass memory, activity, edit or reset, and the switches and the
	 * separation as stored (integers as the rack writes them). */
	bool restsAsStored (int64 bypass, int64 separation, int64 summing);
	UValue bypassValue;
	UValue activeValue;
	UValue editValue;
	UValue resetValue;
	UValue resetWarnValue;
	UValue infoListValue;
	UValue summingModeValue;
	UPresetListValue* presetList = nullptr;
	UMenuValue* presetsMenu = nullptr;
	String shownName;
	String channelName;
	String ownerName;
	KPXChannel* channel = nullptr;
	bool bypassMemoryHeld = false;
	bool switchingRack = false;
	bool hasBypassMemory = false;
	bool loadingPreset = false;
	std::vector<bool> bypassMemory;
	std::vector<ASlot*> slots; ///< the child nodes, in order (the children hold the references)
	int32 preFaderCount;

	void reportSurplusSlot ();
	/** "ASlotDragging" for this folder: the replace question, then dropSlot;
	 * false when the target belongs to another folder. */
	bool receiveSlotDrag (FMessage* message);
	void forgetBypassMemory ();
	/** The slot number of a "sectionID" (from 1) as an index; -1 the rack. */
	int32 sectionIndex (const char8* section) const;
	void fillContextMenu (UMenu& menu, int32 slotIndex);
	bool interpretEdit (const char8* name, int32 slotIndex, bool onlyCheck);
};
