// Slot folders of a mixer channel: the inserts, sends, outputs and foldbacks
// of a channel, each a folder of numbered slots.
//
// It holds only what the process channel uses until the channel strips
// arrive: a folder has a count and, for inserts, the number of slots ahead of
// the fader; a slot has a level, an on switch, the engine patcher of an insert
// slot, and dependents that it tells of its changes with the slot codes
// below. The strips' slots (plug-in slots with their devices, editors and
// stored forms) replace it; the names and codes stay.
//
// Slot kinds: plug-in slots (inserts, with an engine patcher), send slots
// (sends, outputs, foldbacks) and instrument slots (the mixer's instrument
// rack). A plug-in slot can be bypassed and temporarily disabled (the mark
// switches it off; lifting the mark switches it on again).
//
// Threads: main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <vector>

class ASlotFolder;
class FAttributes;
class KpxOpEffect;
class KpxOpPatcher;

/** What a slot tells its dependents (the sender is the slot). */
namespace ASlotChange {
constexpr int32 kTapTarget = 1000;         ///< the send's, output's or foldback's bus changed
constexpr int32 kTapOperator = 1001;       ///< the send's or output's operator (panner) changed
constexpr int32 kPrePost = 1002;           ///< a send moved before or behind the fader
constexpr int32 kSwitchedOn = 1003;        ///< a send, output or foldback was switched on
constexpr int32 kSwitchedOff = 1004;       ///< ... or off
constexpr int32 kLevel = 1005;             ///< a send's level changed
constexpr int32 kPluginAssigned = 1006;    ///< an insert slot got a plug-in
constexpr int32 kPluginRemoved = 1007;     ///< an insert slot lost its plug-in
constexpr int32 kSelection = 1008;         ///< (no engine meaning)
constexpr int32 kActiveChanging = 1009;    ///< the plug-in's active state is about to change
constexpr int32 kChangeDone = 1010;        ///< what 1009 announced is done, or a latency changed
constexpr int32 kEditorChanged = 1011;     ///< (no engine meaning)
constexpr int32 kBusesChanging = 1012;     ///< the plug-in's buses are about to change
constexpr int32 kArrangementChanged = 1013; ///< the plug-in's arrangement changed
constexpr int32 kRoutingChanged = 1014;    ///< the slot's routing changed
} // namespace ASlotChange

//------------------------------------------------------------------------
class ASlot : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (ASlot, CmObject)

	/** An insert slot owns an engine patcher ("slot patcher"). */
	ASlot (ASlotFolder* folder, int32 index, bool withPatcher);
	~ASlot () override;

	ASlotFolder* getFolder () const { return folder; }
	int32 getIndex () const { return index; }
	/** The insert slot's patcher; null for other slots. */
	KpxOpPatcher* getPatcher () const { return patcher; }
	/** The plug-in the slot holds (borrowed); null when empty. */
	KpxOpEffect* getPlugin () const { return plugin; }
	void setPlugin (KpxOpEffect* effect) { plugin = effect; }
	float getLevel () const { return level; }
	void setLevel (float value) { level = value; }
	bool isOn () const { return on; }
	void setOn (bool flag) { on = flag; }
	/** The slot's "bypass" switch, set without telling the folder. */
	bool isBypassed () const { return bypass; }
	void setBypassed (bool flag) { bypass = flag; }
	/** Whether the rack bypass may switch this slot: a plug-in slot holding
	 * a plug-in. */
	virtual bool canBypass () const { return false; }
	/** The user's bypass: sets it, then a plug-in slot has its folder
	 * recompute the rack's bypass and active states. */
	virtual void setBypass (bool flag) { bypass = flag; }
	/** Counts as switched on for the rack: a plug-in slot on and holding a
	 * plug-in, a send slot on; never in the base. */
	virtual bool isSwitchedOn () const { return false; }
	/** The slot's own entries (a set of the folder's "Slot" list). */
	bool storeAttributes (FAttributes& set) override;
	/** The entries back; a missing entry leaves the current value. */
	virtual bool restoreAttributes (FAttributes& set, bool fromClipboard);
	/** Switched on and holding a plug-in. */
	bool isActive () const { return on && plugin != nullptr; }
	/** Marking switches the slot off, lifting the mark switches it on again. */
	void setTemporarilyDisabled (bool mark);
	bool isTemporarilyDisabled () const { return tempDisabled; }
	/** Empties the slot: no plug-in, off, not bypassed, no mark. */
	void reset ();

	/** Dependents are told of changes in the order they came; each once. */
	void addDependent (CmObject* dependent);
	void removeDependent (CmObject* dependent);
	int32 countDependents () const { return static_cast<int32> (dependents.size ()); }
	/** Tells every dependent: updateFrom (this, code). */
	void changed (int32 code);

private:
	ASlotFolder* folder;
	int32 index;
	KpxOpPatcher* patcher = nullptr;
	KpxOpEffect* plugin = nullptr;
	float level = 1.f;
	bool on = false;
	bool bypass = false;
	bool tempDisabled = false;
	std::vector<CmObject*> dependents;
};

/** An insert slot. */
class APluginSlot : public ASlot
{
public:
	DECLARE_ABSTRACT_CMCLASS (APluginSlot, ASlot)
	APluginSlot (ASlotFolder* folder, int32 index) : ASlot (folder, index, true) {}

	bool canBypass () const override { return getPlugin () != nullptr; }
	void setBypass (bool flag) override;
	bool isSwitchedOn () const override { return isOn () && getPlugin () != nullptr; }
	/** "State" (1 while a plug-in is held), "On", "Bypass". */
	bool storeAttributes (FAttributes& set) override;
	bool restoreAttributes (FAttributes& set, bool fromClipboard) override;
	/** Whether a stored slot held a plug-in: its "State" is positive. */
	static bool storedSlotHasPlugin (FAttributes& set);
};

/** A send, output or foldback slot. */
class ASendSlot : public ASlot
{
public:
	DECLARE_ABSTRACT_CMCLASS (ASendSlot, ASlot)
	ASendSlot (ASlotFolder* folder, int32 index) : ASlot (folder, index, false) {}

	bool isSwitchedOn () const override { return isOn (); }
	/** "On", "Volume". The bus ("Output") is the channel's to store. */
	bool storeAttributes (FAttributes& set) override;
	bool restoreAttributes (FAttributes& set, bool fromClipboard) override;
	/** Whether a stored send was on and routed: "On" set and an "Output"
	 * entry that is neither 0 nor empty. */
	static bool storedSlotIsAssigned (FAttributes& set);
};

/** A slot of the mixer's instrument rack. */
class ASynthSlot : public ASlot
{
public:
	DECLARE_ABSTRACT_CMCLASS (ASynthSlot, ASlot)
	ASynthSlot (ASlotFolder* folder, int32 index) : ASlot (folder, index, false) {}
};

//------------------------------------------------------------------------
class ASlotFolder : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (ASlotFolder, CmObject)

	enum SlotKind : int32
	{
		kSendSlots,
		kPluginSlots,
		kSynthSlots,
	};

	/** count slots of the kind; the first preFaderCount sit ahead of the
	 * fader. Plug-in slots own patchers. */
	ASlotFolder (const char* name = nullptr, int32 count = 0, int32 preFaderCount = 0, SlotKind kind = kSendSlots);
	~ASlotFolder () override;

	const String& getName () const { return name; }
	int32 count () const { return static_cast<int32> (slots.size ()); }
	/** Null when out of range. */
	ASlot* getSlot (int32 index) const;
	/** The separation position: the number of slots ahead of the fader. */
	int32 getPreFaderCount () const { return preFaderCount; }
	/** A negative count gives 0. */
	void setPreFaderCount (int32 value);
	/** Only in "Inserts": a slot of this folder below the separation. */
	bool isPreFaderSlot (const ASlot* slot) const;
	/** "inserts", "sends", "outputs", "foldbacks", "synths" or "unknown". */
	const char8* getKindName () const;
	/** The name users see ("Ins."); the folder name when none was given. */
	const String& getShownName () const { return shownName.isEmpty () ? name : shownName; }
	void setShownName (const char16* text) { shownName.assign (text ? text : u""); }
	/** The name of the channel the folder belongs to. */
	const String& getChannelName () const { return channelName; }
	void setChannelName (const String& text) { channelName.assign (text); }
	/** The folder's "bypass" value, set without acting on the slots. */
	bool isBypassed () const { return bypass; }
	void setBypassed (bool flag) { bypass = flag; }
	/** Whether any slot holds a plug-in. */
	bool hasLoadedSlot () const;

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
	bool isActive () const { return active; }
	bool isInactive () const { return !active; }
	/** Sends of the rack may be on together (starts true). */
	bool isSummingMode () const { return summingMode; }
	void setSummingMode (bool flag) { summingMode = flag; }
	/** A send switched on: without summing mode and unless Shift is held,
	 * every other switched-on slot gets value as its on switch (told with
	 * kSwitchedOn or kSwitchedOff). */
	void setOtherSlotsOn (ASlot* except, bool value, bool shiftHeld);
	/** Every slot back to empty, the memory dropped, active, bypass off. */
	void reset ();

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

private:
	String name;
	String shownName;
	String channelName;
	bool bypass = false;
	bool active = false;
	bool summingMode = true;
	bool bypassMemoryHeld = false;
	bool switchingRack = false;
	bool hasBypassMemory = false;
	std::vector<bool> bypassMemory;
	std::vector<ASlot*> slots;
	int32 preFaderCount;

	void reportSurplusSlot ();
};
