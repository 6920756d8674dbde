// The track mixer: the project's mixer as the user sees it. One studio
// device named "Mixer" (fixed, hidden, stored with the project) gathers the
// channels of the mixers it watches (the engine's mixer) into one list in
// position order, input channels left out, and keeps what the track mixer
// windows need across project switches and saves: one attribute set per
// window (per-window and per-channel layout attributes keyed by the channel,
// kept as ID paths while a project switches and resolved once the load is
// finished), the mixer presets and the automation switches "readAll",
// "writeAll" and "initAll". It makes the windows (createView), hands the
// "Mixer" commands to the front window and keeps the command-target mode.
//
// Threads: the main thread.
#pragma once

#include "devices/mixer/pmixerdevice.h"
#include "editors/mixer/pmixerwindow.h"
#include "ui/menus/upresetlistvalue.h"

#include "core/iptr.h"

#include <vector>

class FAttributes;
class FPresetList;
class PTrackMixerDevice;

/** A window's layout: per-window attributes (keyed by the device) and
 * per-channel attributes (keyed by the channel, or by its ID path while
 * unresolved). Copies share the entries by reference count. */
class PTrackMixerAttributesSet : public CmObject
{
public:
	DECLARE_CMCLASS (PTrackMixerAttributesSet, CmObject)

	/** Attribute ids of the device entry and of channel entries. */
	enum Attributes : uint32
	{
		kOutputsShown = 0x6D737472,  // 'mstr'
		kInputsShown = 0x696E7075,   // 'inpu'
		kDisplayFilter = 0x64466C74, // 'dFlt'
		kExtendedMode = 0x78746E64,  // 'xtnd'
		kScrollPos = 0x68506F73,     // 'hPos'
		kInputsWidth = 0x69576964,   // 'iWid'
		kInputsPos = 0x69506F73,     // 'iPos'
		kOutputsWidth = 0x6F576964,  // 'oWid'
		kOutputsPos = 0x6F506F73,    // 'oPos'
		kViewType = 0x76696577,      // 'view'
		kStripSize = 0x73697A65,     // 'size'
		kCanHide = 0x68696465,       // 'hide'
	};
	static constexpr int32 kConfigTag = 0x76636667; // 'vcfg'
	static constexpr int32 kEndTag = 0x76656E64;    // 'vend'
	/** Told by the device before a preset is taken: the windows store. */
	static constexpr int32 kStoreLayout = 1021;

	/** Without device (the class registry's). */
	PTrackMixerAttributesSet ();
	/** A set of the device, with a preset value over its presets. */
	explicit PTrackMixerAttributesSet (PTrackMixerDevice* device);
	/** Shares the other's entries and preset value. */
	PTrackMixerAttributesSet (const PTrackMixerAttributesSet& other);
	~PTrackMixerAttributesSet () override;

	PTrackMixerDevice* getDevice () const { return device; }
	UPresetListValue* getPresetValue () const { return presetValue; }

	/** The list of the key (the device or a channel): resolves path keys
	 * first (null while they stay unresolved); a missing entry is made
	 * with create. */
	FIntIDAttributeList* find (CmObject* key, bool create);
	/** Shorthand: the value of the key's attribute, or the default. */
	int64 getInt (CmObject* key, uint32 id, int64 fallback);
	bool hasInt (CmObject* key, uint32 id);
	void setInt (CmObject* key, uint32 id, int64 value);

	/** Path keys become nodes (not while loading); unfound paths go. */
	void resolveKeys ();
	/** Every key becomes its node's ID path (a binary store and load). */
	void convertKeysToPaths ();
	bool areKeysPaths () const;
	void setLoading (bool on);
	bool isLoading () const;
	int32 countEntries () const;

	//--- CmObject: version 2, ('vcfg', path, list)*, 'vend'.
	bool store (FArchive& archive) override;
	/** Pairs are read while the next int32 is 'vcfg'; stops at the stream's
	 * end or at the first pair that fails. */
	bool load (FArchive& archive) override;
	/** "DataQueue": sets of "IDPath" and "Attributes". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	struct Entries;

private:
	PTrackMixerDevice* device = nullptr;
	Entries* entries = nullptr;
	UPresetListValue* presetValue = nullptr;

	/** The keys to store, each with its path: those held as paths, else
	 * the device and its channels that have a list. */
	void collectStored (std::vector<std::pair<String, FIntIDAttributeList*>>& out);
};

/** The channels a track mixer window shows, by kind and the can-hide flag. */
class PTrackMixerChannelFilter : public PMixerChannelFilter
{
public:
	enum Bits : int32
	{
		kAudio = 0x1,
		kGroup = 0x2,
		kInstrument = 0x4,
		kTether = 0x8,
		kMidi = 0x10,
		kEffectReturn = 0x20,
		kRevealHidden = 0x40,
		kAll = 0x7FFFFFFF,
	};
	PTrackMixerChannelFilter (PTrackMixerAttributesSet* set, int32 flags) : set (set), flags (flags) {}
	/** The channel's bit by its kind; 0 (never shown) for input, output and
	 * other channels. */
	static int32 bitOf (PMixerChannel* channel);
	bool accepts (PMixerChannel* channel) override;
	void setFlags (int32 value) { flags = value; }
	int32 getFlags () const { return flags; }

private:
	PTrackMixerAttributesSet* set;
	int32 flags;
};

class PTrackMixerDevice : public PMixerDevice, public IPresetStorage, public IMixerSelectionList
{
public:
	DECLARE_CMCLASS (PTrackMixerDevice, PMixerDevice)

	enum Tags : int32
	{
		kReadAllTag = 8195,
		kWriteAllTag = 8196,
		kInitAllTag = 8197,
	};
	/** Command-target mode bits. */
	enum TargetBits : int32
	{
		kTargetOwn = 1,
		kTargetInputs = 2,
		kTargetOutputs = 4,
		kTargetSelected = 8,
		kTargetAll = 7,
	};
	/** The mixer's change of its fader range (passed on to the dependents). */
	static constexpr int32 kFaderRangeChanged = 1018;

	/** Named "Mixer"; the process-wide track mixer and selection list while
	 * it lives. */
	PTrackMixerDevice ();
	/** Shares the channel and mixer lists, window sets and presets. */
	PTrackMixerDevice (const PTrackMixerDevice& other);
	~PTrackMixerDevice () override;

	static PTrackMixerDevice* current ();
	/** The feature "kSupportedMixerWindows" of the application (0 when
	 * missing or not a number), read once. */
	static int32 getSupportedMixerWindowCount ();
	/** Forgets the count read (tests). */
	static void resetSupportedMixerWindowCount ();
	/** The command-target mode (7 at start), process-wide. */
	static int32 getCommandTargetMode ();
	static void setCommandTargetMode (int32 mode, bool store);
	static bool isSelectOnSoloEnabled ();
	static bool isSelectOnEditEnabled ();
	static int32 getScrollToSelectedMode ();
	/** The three preferences under "Editing" / "Project & Mixer". */
	static void registerTrackMixerPreferences ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return PMixerDevice::addRef (); }
	uint32 release () override { return PMixerDevice::release (); }

	//--- The combined channel list
	int32 countListedChannels () const override;
	PMixerChannel* getListedChannel (int32 index) const override;
	int32 indexOfListedChannel (PMixerChannel* channel) const override;
	/** Mode bit 0: before the first channel of a greater position. */
	bool addChannel (PMixerChannel* channel, int32 mode = 0) override;
	bool removeChannel (PMixerChannel* channel) override;
	PMixerChannel* getChannelAt (int32 index) override { return getChannel (index); }
	/** The channels again from the watched mixers (not while suspended);
	 * posts 1 when the list changed. */
	void rebuildChannels ();
	bool watchMixer (PMixerDevice* mixer);
	bool unwatchMixer (PMixerDevice* mixer);
	int32 countMixers () const;
	PMixerDevice* getMixer (int32 index) const;
	/** The watched mixers' named component (the first that has one). */
	FUnknown* getComponentByName (const char8* name) override;

	//--- Window sets and presets
	PTrackMixerAttributesSet* getWindowSet (int32 index) const;
	int32 countWindowSets () const;
	FPresetList* getPresets () const;
	bool isSuspended () const { return suspended; }

	//--- The device
	bool openPorts () override;
	bool closePorts () override;
	bool resetDevice () override { return true; }
	void beginProjectSwitch () override;
	void endProjectSwitch () override;
	void afterProjectLoaded () override;
	/** Type 0: the window over set 0; 1 .. 3 the further windows (their
	 * sets must exist); else null. */
	CmObject* createView (int32 type) override;
	using PMixerDevice::createView;
	UValue* getParameterValue (int32 tag) override;
	UValue* getValueByPath (const char8* path) override;
	bool queryFeature (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;

	//--- Stored forms: window set 0, int32 count - 1, sets 1 .. , presets.
	bool store (FArchive& archive) override;
	/** Reads at most the sets the stream holds: a count beyond the stream's
	 * end or a set that fails ends the reading. */
	bool load (FArchive& archive) override;
	/** "ChannelAttributes" (one set per window) and "Presets". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	//--- IPresetStorage: a preset of a window set is its attribute form.
	FAttributes* createPresetAttributes (CmObject* object) override;
	bool restorePreset (CmObject* object, CmObject* data) override;

	/** The readAll and writeAll switches from the mixers' state. */
	void updateAutomationState ();

	struct Shared;

private:
	Shared* shared = nullptr;
	UValue initAllValue;
	UValue writeAllValue;
	UValue readAllValue;
	bool suspended = false;
	bool automationDirty = true;

	void makeWindowSets ();
	void releaseWindowSets ();
	void forwardCommand (int32 tag, UValue* value);
};
