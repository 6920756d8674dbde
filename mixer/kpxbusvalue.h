// Bus choice values: which bus a channel reads (its input), sends its main
// output to, or a send feeds. A KPXBusValue holds the chosen bus's ID (0 no
// bus, 10000 "Disabled": a choice refused because it would close a loop),
// shows the bus's name and builds, just before its menu pops up, the menu of
// the buses its channel may use: by bus kind, channel count and
// availability, never offering a bus that would close a loop (shown, but
// disabled). Its choice code decides the menu, the default and the loop test.
//
// KPXBusFilteredValue shows one section of the same choice (only groups,
// only outputs, ...); KPXBusProxyValue is an index over the flattened menu.
// Both follow their parent through dependency notifications.
//
// The loop test: for the input of an audio channel (code 10001) a bus
// closes a loop when its unit depends on the channel's process channel (the
// channel would record what it feeds); for every other code when the
// channel's process channel already depends on the bus's unit (the bus
// feeds the channel).
//
// Main thread, like every value; buses are read through the mixer's bus
// collection.
#pragma once

#include "ui/menus/umenuvalue.h"

#include <atomic>
#include <vector>

class CmArray;
class KPXBusCollection;
class KPXBusFilteredValue;
class KPXChannel;
class KpxOpBus;
class KpxProcessUnit;
class UMenu;
class UMenuItem;

class KPXBusValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (KPXBusValue, UMenuValue)

	/** Reserved IDs. */
	static constexpr int32 kNoBus = 0;
	static constexpr int32 kDisabled = 10000;

	/** Choice codes (init). */
	enum Code : int32
	{
		kFixedRouting = 10000, ///< input and output channels, export, the control room's outputs
		kTrackInput = 10001,   ///< the input of an audio channel
		kSendTarget = 10003,   ///< the destination of a send (with its index)
		kTrackOutput = 10004,
		kSynthOutput = 10005,
		kGroupOutput6 = 10006,
		kGroupOutput = 10007,
		kEffectOutput = 10008, ///< output buses only
		kGroupInput = 14,
		kEffectInput = 17,
	};

	/** Tag mode, no bus, code -1, the mixer's bus collection. */
	KPXBusValue ();
	/** Channel, collection, code and send index; sub-values of its own. */
	KPXBusValue (const KPXBusValue& other);
	~KPXBusValue () override;

	/** Stores the code and the channel and takes the default. */
	void init (int32 code, KPXChannel* channel);
	void setSendIndex (int32 index) { sendIndex = index; }
	int32 getSendIndex () const { return sendIndex; }
	int32 getCode () const { return code; }
	KPXChannel* getChannel () const { return channel; }
	/** The collection the value reads (the mixer's unless set). */
	void setBusCollection (KPXBusCollection* collection) { busCollection = collection; }
	KPXBusCollection* getBusCollection () const;

	/** A bus that would close a loop becomes 10000 and the target is told
	 * (nothing at all while the studio holds the edit time); an ID not known
	 * is kept as it is. Dependents hear a change. */
	void setValue (int32 id) override;
	/** As setValue, the target told once. */
	void setValueAndNotify (int32 id) override;
	/** The default of the code (see the notes); true. */
	bool resetToDefault () override;
	/** The formatter's text, else the bus name (and " - " and the parent
	 * bus's name for a child bus), else "No Bus". */
	void toString (String& text) override;
	/** Rebuilds the menu (all sections, paged) and the range. */
	void beforePopup () override;
	/** The chosen bus; null for 0, 10000, an unknown ID or without a mixer. */
	KpxOpBus* getBus () const;
	void clear () { setValue (kNoBus); }
	/** "inputBusFlat" (a new proxy, the caller's), "inputMixBus",
	 * "inputGroupBus", "inputFxBus", "inputOutputBus" (code 10001),
	 * "outputMixBus", "outputGroupBus", "outputFxBus", "outputSideChainBus"
	 * (other codes; made once); null otherwise. */
	UValue* findSubValue (const char8* key);
	/** Selects the bus an older packed reference names (low 24 bits an
	 * index, high 8 bits a category), else takes the default. */
	void selectLegacyReference (int32 packed);
	/** Whether the menu offers the ID as an enabled entry. */
	bool isEnabledChoice (int32 id);
	/** Whether the bus closes a loop for this value's channel. */
	bool closesLoop (KpxOpBus* bus) const;

	/** One int32; loading stores it without the loop test or notification. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** The number storeAttributes writes. */
	int32 getStoredValue () const { return value; }
	/** "Value". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	//--- Menus
	/** The menu of the code; filterKind -1 all sections, else one kind. */
	void buildMenu (UMenu* menu, int32 filterKind, bool paged);
	/** The buses of the mask as prepared entries, distributed into the menu. */
	int32 appendBusList (UMenu* menu, int32 kindMask, bool paged);
	int32 appendInputMenu (UMenu* menu, bool paged);
	int32 collectInputBuses (UMenu* menu, int32 channelCount, bool paged);
	int32 collectChannelTaps (UMenu* menu, int32 channelKind, int32 channelCount, const char8* label, bool paged);
	/** Appends the entries, paged in groups of 32 (submenus "From %d to %d");
	 * takes over the entries; answers their number. */
	static int32 distributeEntries (UMenu* menu, std::vector<UMenuItem*>& entries, const char8* label, bool paged);
	/** A submenu of one item is dissolved into the menu ("Title - item"). */
	static void appendSubmenu (UMenu* menu, UMenu* submenu);
	/** The track channel count of the value's channel (0 without one). */
	int32 getTrackChannelCount () const;

	//--- The preference "Connect Sends automatically for each newly created Channel"
	static std::atomic<bool>& autoConnectedSend ();
	/** Registers it with the preference manager when one is installed. */
	static bool registerPreference ();

private:
	KPXChannel* channel = nullptr;
	KPXBusCollection* busCollection = nullptr;
	/** While a menu is built: the units the channel's process channel
	 * depends on, sorted (one walk of the graph instead of one per bus). */
	std::vector<const KpxProcessUnit*> upstream;
	bool upstreamKnown = false;
	struct UpstreamScope;
	std::vector<KPXBusFilteredValue*> subValues;
	int32 code = -1;
	int32 sendIndex = 0;
	bool targetTold = false;

	/** setValue's work with the ID's bus found (null: none or unknown). */
	void takeBus (int32 id, KpxOpBus* bus);
	UMenuItem* makeEntry (KpxOpBus* bus, bool enabled) const;
	void appendNoBus (UMenu* menu);
	KPXBusFilteredValue* filteredValue (int32 type);
};

//------------------------------------------------------------------------
/** One section of a bus choice: reads, sets and shows its parent. */
class KPXBusFilteredValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (KPXBusFilteredValue, UMenuValue)

	/** Types: 0 inputs, 1 group taps, 2 effect taps, 3 output taps (of an
	 * audio channel's input); 4 output buses, 5 groups, 6 effect returns,
	 * 7 side chains. */
	explicit KPXBusFilteredValue (KPXBusValue* parent = nullptr, int32 filterType = 0);
	KPXBusFilteredValue (const KPXBusFilteredValue& other);
	~KPXBusFilteredValue () override;

	int32 getFilterType () const { return filterType; }
	KPXBusValue* getParent () const { return parent; }

	void setValue (int32 id) override;
	int32 getValue () override;
	void setValueAndNotify (int32 id) override;
	void notifyTarget () override;
	void toString (String& text) override;
	/** The minimum stays 0. */
	void setMin (int32) override;
	/** Fills the menu with the section (unpaged) and updates the range. */
	void beforePopup () override;
	/** Empties the menu. */
	void afterPopup () override;
	/** The parent's changes go on to the dependents; its end is forgotten. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	KPXBusValue* parent;
	int32 filterType;
};

//------------------------------------------------------------------------
/** An index over the parent's flattened menu (built once when made). */
class KPXBusProxyValue : public UIntValue
{
public:
	DECLARE_CMCLASS (KPXBusProxyValue, UIntValue)

	explicit KPXBusProxyValue (KPXBusValue* parent = nullptr);
	KPXBusProxyValue (const KPXBusProxyValue& other);
	~KPXBusProxyValue () override;

	/** The tags of the menu's entries in order (submenus at their place,
	 * separators skipped). */
	void collectBusIds (UMenu* menu);
	int32 countIds () const { return static_cast<int32> (idTable.size ()); }
	int32 getIdAt (int32 index) const;
	KPXBusValue* getSource () const { return parent; }

	/** Stores the index and sets the parent to its ID. */
	void setValue (int32 index) override;
	void setValueAndNotify (int32 index) override;
	void notifyTarget () override;
	/** "[Disabled]" for 10000; the parent's text; while edited, the bus at
	 * the index. */
	void toString (String& text) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	KPXBusValue* parent;
	std::vector<int32> idTable;
	void follow ();
};
