// The mixer device: the one device that owns every mixer channel (the audio
// channels of the tracks, the input and output channels at the hardware,
// group, effect and instrument channels). It keeps them in one list per
// kind (1 to 8) besides its "Channels" folder, gives them one global order
// (inputs, instruments, audio, synths, tethers, groups, effects, outputs),
// finds them by index, kind and bus, holds the bus collection and the
// default input and output buses, and answers the channel manager, listen
// mode, mixer volume and transport faces.
//
// One per process: the constructor registers it as the mixer (getInstance),
// the destructor clears that. The processing root it works on is the
// program's (KpxProcessRoot::instance) unless one is given.
//
// Graph edits: every change of the channel set goes through the root's
// graph edits (begin, change, one deferred end); the idle step's
// resumeAllPending rebuilds once.
//
// Main thread.
#pragma once

#include "devices/mixer/pmixerdevice.h"
#include "devices/ports/istreamedstate.h"
#include "engine/preview/ikpxpreviewchannels.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxplaybackloss.h"
#include "transport/itransport.h"

#include "core/iptr.h"

#include <atomic>
#include <vector>

class ASlot;
class ASlotFolder;
class CmObjectFilter;
class FAttributes;
class FAttributeReader;
class FAttributeWriter;
class KPXChannel;
class KPXDownmixExportChannel;
class KPXExportChannel;
class KPXPreviewAudioChannel;
class KPXVolumeValue;
class KpxDirectMonitoringRoot;
class KpxOpBus;
class KpxOpChildBus;
class KpxOpTiroxBus;
class KpxProcessRoot;
class PDefaultOutputController;
class PStudio;
class ASpeakerArrangement;
class FArchive;
class FMemoryStream;
class FFileType;
class FStream;
class String;
class TScrubClockProvider;
class UStringValue;

namespace Kpx {

/** What the bus set-up and the audio system ask of the mixer. */
class IChannelManager : public FUnknown
{
public:
	/** An input or output bus for a device's pins, named, shaped by the
	 * description; answers its channel's interface (no reference added). */
	virtual FUnknown* createIOBus (bool input, FUnknown* device, const char8* name, FUnknown* description) = 0;
	/** 0 after removing the channel; 2 for null or a foreign object. */
	virtual tresult removeChannelByInterface (FUnknown* channel) = 0;

	static constexpr FUID iid{0x8A31F6C2, 0x07D94E5B, 0x9C4E21B8, 0x3F6A0D17};

protected:
	~IChannelManager () = default;
};

} // namespace Kpx

/** The listen mode (2: listening is exclusive). */
class IListenModeHandler : public FUnknown
{
public:
	virtual void setListenMode (int32 mode) = 0;
	virtual int32 getListenMode () = 0;

	static constexpr FUID iid{0x5E0C2B97, 0xA4F84316, 0x8B7D19E2, 0xC6043AF5};

protected:
	~IListenModeHandler () = default;
};

/** The fader range of the mixer (4.0: +12 dB at the top). */
class IMixerVolume : public FUnknown
{
public:
	virtual double getMixerVolume () = 0;

	static constexpr FUID iid{0x31D7E5A0, 0x6C2B4F98, 0xB14E7A26, 0x9D0F83C1};

protected:
	~IMixerVolume () = default;
};

//------------------------------------------------------------------------
/** The mixer's channel folder: finds children by node name, retrying
 * "SynthChannel..." as "Synth..." and the other way round. */
class KPXChannelsNode : public PDeviceNode
{
public:
	DECLARE_CMCLASS (KPXChannelsNode, PDeviceNode)

	explicit KPXChannelsNode (FNode* parent = nullptr) : PDeviceNode ("Channels", nullptr, parent) {}
	KPXChannelsNode (const KPXChannelsNode& other) = default;

	FNode* findChild (const char8* name) const override;
};

//------------------------------------------------------------------------
/** The process-wide clipboard of channel, equaliser, plug-in and slot
 * settings: a kind (0 empty) and an attribute set it owns. */
class KpxMixerClipboard
{
public:
	~KpxMixerClipboard () { clear (); }

	/** Takes over the caller's reference (null leaves it empty). */
	void set (int32 kind, FAttributes* content);
	void clear ();
	int32 getKind () const { return kind; }
	FAttributes* getContent () const { return content; }

	/** Null without a mixer device. */
	static KpxMixerClipboard* instance ();

private:
	friend class KPXMixerDevice;
	int32 kind = 0;
	FAttributes* content = nullptr;
};

//------------------------------------------------------------------------
class KPXMixerDevice : public PMixerDevice,
                       public Kpx::IChannelManager,
                       public IListenModeHandler,
                       public ITransport,
                       public IMixerVolume,
                       public IKpxPreviewHost,
                       public IStreamedDeviceState
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXMixerDevice, PMixerDevice)

	/** Change codes the mixer posts. */
	enum Changes : int32
	{
		kKindChanged = 100,          ///< + the kind of a channel added or removed
		kInputBusesChanged = 107,
		kOutputBusesChanged = 108,
		kDefaultOutputChanged = 9999,
		kDefaultInputChanged = 10000,
	};
	static constexpr int32 kFirstKind = 1;
	static constexpr int32 kLastKind = 8;

	/** Builds the mixer on the root (the program's when null) and registers
	 * it as the process-wide mixer. */
	explicit KPXMixerDevice (KpxProcessRoot* root = nullptr);
	/** Removes every channel inside a graph edit and clears the process-wide
	 * mixer. */
	~KPXMixerDevice () override;
	KPXMixerDevice (const KPXMixerDevice&) = delete;
	/** The mixer is never copied: null. */
	KPXMixerDevice* clone () const override { return nullptr; }

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return PMixerDevice::addRef (); }
	uint32 release () override { return PMixerDevice::release (); }

	/** The process-wide mixer; null when none exists. */
	static KPXMixerDevice* getInstance ();
	/** The root of the mixer, else the program's; null when neither exists. */
	static KpxProcessRoot* currentProcessRoot ();
	KpxProcessRoot* getProcessRoot () const override { return processRoot; }

	//--- Channels
	/** The folder's add, and a KPXChannel of kind 1 to 8 joins its kind's list. */
	bool addChannel (PMixerChannel* channel, int32 flags = 0) override;
	/** Out of its kind's list and the folder (a graph edit around it). */
	bool removeChannel (PMixerChannel* channel) override;
	/** A new audio channel of that number for a track connected by channel,
	 * the track's settings applied as a track's are (no name, solo,
	 * identity or buses: the tracks' buses are the port handler's). */
	FUnknown* obtainTrackChannel (int32 number, FAttributes* settings) override;
	/** Channels made while a batch is open join one stop of the engine: the
	 * first begins a graph edit, and the edits are ended once, when the
	 * outermost batch closes (a stop that lasts past the root's slice is
	 * still ended in slices, so the input kept meanwhile stays bounded).
	 * Without it each channel stops and restarts the whole engine, whose
	 * restart walks every channel: hundreds of tracks at once cost the
	 * square of their count. Main thread; closes as often as it opens.
	 * atFirstLend: the engine stops only once a channel is lent (a step
	 * that may bring tracks back, Edit / Undo: one that brings none stops
	 * nothing, its playback heard on). */
	void beginChannelBatch (bool atFirstLend = false);
	void endChannelBatch ();
	/** Every channel in mixer order that the filter does not keep (all with
	 * none; then also the channels of kinds without a list), with the loading
	 * flag set; then the routing is refreshed. */
	void removeAllChannels (const CmObjectFilter* keep = nullptr);
	PDeviceNode* createChannelFolder () override { return new KPXChannelsNode; }

	/** The channel at a global index (mixer order); null outside. */
	KPXChannel* getChannel (int32 globalIndex) const;
	/** Inside a graph edit: the instrument rack emptied, every audio, group,
	 * effect and tether channel removed, the other channels (inputs,
	 * outputs, instruments) back to their defaults. */
	void resetMixer ();
	/** All channels of the kind lists. */
	int32 countAllChannels () const;
	int32 getChannelCountOfKind (int32 kind) const;
	KPXChannel* getChannelOfKind (int32 kind, int32 index) const;
	int32 getInputChannelCount () const { return getChannelCountOfKind (7); }
	KPXChannel* getInputChannel (int32 index) const { return getChannelOfKind (7, index); }
	int32 getAudioChannelCount () const { return getChannelCountOfKind (1); }
	KPXChannel* getAudioChannel (int32 index) const { return getChannelOfKind (1, index); }
	int32 getOutputChannelCount () const { return getChannelCountOfKind (8); }
	KPXChannel* getOutputChannel (int32 index) const { return getChannelOfKind (8, index); }
	int32 getSynthChannelCount () const { return getChannelCountOfKind (3); }
	KPXChannel* getSynthChannel (int32 index) const { return getChannelOfKind (3, index); }
	int32 getGroupChannelCount () const { return getChannelCountOfKind (2); }
	KPXChannel* getGroupChannel (int32 index) const { return getChannelOfKind (2, index); }
	int32 getFxChannelCount () const { return getChannelCountOfKind (6); }
	KPXChannel* getFxChannel (int32 index) const { return getChannelOfKind (6, index); }
	int32 getInstrumentChannelCount () const { return getChannelCountOfKind (4); }
	KPXChannel* getInstrumentChannel (int32 index) const { return getChannelOfKind (4, index); }
	int32 getTetherChannelCount () const { return getChannelCountOfKind (5); }
	KPXChannel* getTetherChannel (int32 index) const { return getChannelOfKind (5, index); }
	/** The channel whose input bus contains the bus; null when none. */
	KPXChannel* findChannelByInputBus (const KpxOpBus* bus) const { return findChannelByBus (bus, true); }
	/** The first channel in mixer order whose input (byInput) or output bus
	 * is the bus or holds it as a direct child bus; null when none. */
	KPXChannel* findChannelByBus (const KpxOpBus* bus, bool byInput) const;

	//--- Keeping routings and bus displays consistent
	/** The bus values of every channel whose input or output lies within the
	 * bus (every channel for null) show it again. */
	void refreshBusDisplays (KpxOpBus* bus = nullptr);
	/** A child bus goes: channels reading it or feeding it are set to no bus
	 * first, then its parent removes it (one graph edit). Nothing for a bus
	 * without a parent bus. */
	void removeChildBus (KpxOpBus* child);
	/** Whatever reads from's output bus reads to's, whatever feeds from's
	 * input bus feeds to's (a child bus becomes the first child of the same
	 * shape). False when a channel is missing or the kinds differ. */
	bool redirectRouting (KPXChannel* from, KPXChannel* to);
	/** The global index of a channel; -1 when it is in no list. */
	int32 getGlobalIndex (const KPXChannel* channel) const;

	//--- Creating channels (kpxmixerchannels.cpp)
	/** A channel of kind 1 ("Audio %d"), 2 ("Group %d"), 3 ("Synth") or 6
	 * ("FX %d"), numbered as given, set up with its kind's record and
	 * added inside a graph edit; null for any other kind. */
	KPXChannel* createChannel (int32 number, int32 kind);

	//--- Export channels (kpxmixerexport.cpp)
	/** A new export channel ("Export - name" after the source) numbered
	 * 55555 + the export list's size, owned by the export list; it joins
	 * the mixer's folder but no kind list. */
	KPXExportChannel* createExportChannel (KPXChannel* source);
	/** A new downmix export channel ("Downmix Export - name" after the
	 * downmix source) numbered 66666 + the downmix list's size, converting
	 * to the target arrangement; owned by the downmix list. */
	KPXDownmixExportChannel* createDownmixExportChannel (KPXChannel* source, KPXChannel* downmixSource,
	                                                     const ASpeakerArrangement& target);
	/** Empties both export lists: each channel leaves the folder and its
	 * routing, and the list's reference goes. */
	void clearExportChannels ();
	int32 countExportChannels () const { return static_cast<int32> (exportChannels.size ()); }
	int32 countDownmixExportChannels () const { return static_cast<int32> (downmixExportChannels.size ()); }

	//--- The older mixer state (kpxmixerlegacy.cpp), read only
	/** The first word of a stored mixer state below this marks the older form. */
	static constexpr int32 kLegacyStateLimit = 0x60000000;
	/** Rebuilds the effect returns with their plug-ins, the main output's
	 * inserts, the output levels and the buses (a stored driver switches
	 * through the driver switcher) from the older form after its first
	 * word; the instrument rack, the surround bus and the rest are read and
	 * passed over. True when all was read and the archive has no error; a
	 * failure stops, told once in the application's messages, keeping what
	 * was made so far. Counts beyond the limits are consumed, never trusted. */
	bool loadLegacyState (FArchive& archive, int32 versionWord);
	/** The binary form (the studio reads it from an older project's device
	 * setup): loadLegacy. The binary store stays the device node's. */
	bool load (FArchive& archive) override;
	/** Reads the first word: below kLegacyStateLimit, loadLegacyState inside
	 * one graph edit, the routing refreshed after; 0x60000000 and 0x60000001
	 * are refused; the later binary layout holds the device layer's own
	 * state, which this program has no reader of: refused and told once,
	 * the mixer as it was. Input and output channels stay (they follow the
	 * interface's ports in this edition). */
	bool loadLegacy (FArchive& archive);
	bool loadLegacyFxChannels (FArchive& archive, int32 version, int32 count);
	bool loadLegacyMasterInserts (FArchive& archive, int32 version, KPXChannel* target);
	bool loadLegacyInstrumentRack (FArchive& archive);
	/** The surround output block (an object archive holding one speaker
	 * arrangement): with three or more speakers an output channel named
	 * after the arrangement's type (stereo where the edition has no
	 * surround), its buses after the stored name, and the main output's
	 * inserts, read again from insertsAt, into it. False when the block
	 * cannot be read. */
	bool loadLegacySurroundOutput (FArchive& archive, FMemoryStream& block, int32 version, int64 insertsAt);
	/** The bus block: little-endian, at most kLegacyBusBlockLimit bytes. */
	void applyLegacyBusBlock (const uint8* block, int32 size);
	static constexpr int32 kLegacyBusBlockLimit = 100000;
	/** Switches to a stored driver name: only to an installed driver and
	 * never while recording (the program's switcher says so); true when it
	 * switched or the driver was current. */
	using LegacyDriverSwitcher = bool (*) (const char8* driverName);
	static LegacyDriverSwitcher setLegacyDriverSwitcher (LegacyDriverSwitcher switcher);

	//--- Bus configuration: input and output bus channels (kpxbusconfiguration.cpp)
	/** An input channel for a device input bus of the name and shape, with
	 * a recorder bus and, for two speakers or more, one child per speaker;
	 * connectDefault connects its pins to device 0 of the device layer.
	 * Answers the device bus; null past the edition's "kMaxTiroxInputPins". */
	KpxOpTiroxBus* createInputBus (const char16* name, const ASpeakerArrangement& arrangement, bool connectDefault);
	KpxOpTiroxBus* createInputBusOfType (const char16* name, int32 arrangementType, bool connectDefault);
	/** Makes the recorder rings of count input buses of the type ready
	 * before a job makes them (KpxOpRecorder::reserveRings): the engine
	 * then stands still for their edits without clearing megabytes of
	 * ring for each. Main thread, before the job's first edit. */
	void reserveInputRings (int32 count, int32 arrangementType);
	/** An output channel for a device output bus, one child per speaker;
	 * the first becomes the default output. Null past "kMaxTiroxOutputPins". */
	KpxOpTiroxBus* createOutputBus (const char16* name, const ASpeakerArrangement& arrangement, bool connectDefault);
	KpxOpTiroxBus* createOutputBusOfType (const char16* name, int32 arrangementType, bool connectDefault);
	/** "name", else "name 2", "name 3"... among the children of the parent,
	 * or the top-level buses of the kind (10 inputs, 11 outputs); false
	 * (name unchanged) when none is free below 1000000000. */
	bool makeUniqueBusName (String& name, int32 kindBit, KpxOpBus* parent);
	/** A child of the channel's bus (an output channel's device bus, else its
	 * input bus) under a unique name; null without channel, name or bus. */
	KpxOpChildBus* addChildBus (KPXChannel* channel, const char16* name, const ASpeakerArrangement& arrangement);
	/** The default input (a recorder): the first stereo input's, else the
	 * first input's; with createIfMissing a "Stereo In" is made. Posts 10000. */
	KpxOpBus* getDefaultInputBus (bool createIfMissing);
	/** The default output: the first stereo output's bus, else the first
	 * output's; with createIfMissing a "Stereo Out" is made. */
	KpxOpBus* getDefaultOutputBus (bool createIfMissing);
	/** The default output, else the first bus of kind 18; never creates. */
	KpxOpBus* getMainOutputBus () const;
	/** The output channel whose input bus is the main output bus; null without. */
	KPXChannel* getMainOutputChannel () const;
	/** "Busses" (name, arrangement, pin connections by port ID, child buses
	 * of two speakers or more) and "Default Bus Index" of one direction. */
	bool storeBusConfiguration (FAttributes& attributes, bool inputs);
	/** Rebuilds one direction from a stored configuration inside one graph
	 * edit: channels of an equal arrangement are reused (keepExisting), the
	 * others made, pins connected by port ID, children reconciled, the
	 * channels left over removed. Always true. */
	bool applyBusConfiguration (FAttributes& attributes, bool inputs, bool keepExisting);
	/** The mixer state's input (output) channel lists: a count, then each
	 * channel's binary form; false when one fails (those made so far stay). */
	bool loadInputBusChannels (FArchive& archive);
	bool loadOutputBusChannels (FArchive& archive);
	/** Told when the buses channels can route to changed. */
	UValue& getRoutingTargetValue () { return routingTarget; }

	//--- The idle step (kpxmixeridle.cpp)
	/** About every 16 ms on the main thread: chooses new defaults where a
	 * removal asked, ends every deferred graph edit, refreshes the routing
	 * the device buses' pins changed (the units whose device buffers moved
	 * resolve them again), moves the meters (reset once when the device
	 * stops delivering blocks: no meter stays lit while it is gone), shows
	 * the load and runs the
	 * overload countdown (one "CPU Overload" alert per rise). */
	void idle ();
	/** An overload seen by the processing callback: the countdown goes to
	 * 20. Audio thread: one atomic store, nothing else. */
	void signalCpuOverload () { overloadCountdown.store (20, std::memory_order_relaxed); }
	/** Clears the countdown: a render starts it afresh, so an overload told
	 * just before it is not read as the render's own. */
	void resetOverloadCountdown () { overloadCountdown.store (0, std::memory_order_relaxed); }
	/** The device layer reports an overload or asks to resync: 20 when below 10. */
	void reportLayerOverload ();
	UIntValue& getCpuLoadMeterValue () { return cpuLoadMeter; }
	/** "cpuLoadText": the processing load in words, "23 %" (the audio
	 * callback's time against the block's, averaged over 8 blocks), "Off"
	 * without a running engine; updated by the idle step. */
	UValue* getCpuLoadTextValue ();
	UValue& getCpuOverloadValue () { return cpuOverload; }
	/** "diskLoadMeter" (0 to 32767) and "diskOverload": the disk status of
	 * the recorder's preload thread, brought up to date by the idle step.
	 * The light is on while the last preload pass had to reload a buffer
	 * in a hurry, and for kDiskOverloadHoldSteps steps after any such
	 * reload since the step before (a pass lasts milliseconds: the flag
	 * alone was seen by hardly a step, so the engineer never saw the disk
	 * falling behind). */
	static constexpr int32 kDiskOverloadHoldSteps = 60;
	UIntValue& getDiskLoadMeterValue () { return diskLoadMeter; }
	UValue& getDiskOverloadValue () { return diskOverload; }
	/** The disk meter's next position (0 to 1) from its position now and the
	 * recorder's disk load: it follows a rise at once and falls back by a
	 * quarter a step once the load lies more than 0.1 below it (or below
	 * 0.1), so a short dip does not make it flicker. Pure. */
	static float nextDiskLoadPosition (float current, float diskLoad);
	/** Steps the disk meter and sets the overload light (idle step): the
	 * recorder's disk load, its overload flag and its count of hurried
	 * reloads so far. */
	void updateDiskStatus (float diskLoad, bool overloaded, int64 hurriedLoads);
	/** "listenDisplay": on while any channel listens (its dependents hear
	 * at once); updateListenDisplay recounts after a listen switch. */
	UValue& getListenDisplayValue () { return listenDisplay; }
	void updateListenDisplay ();
	int32 getOverloadCountdown () const { return overloadCountdown.load (std::memory_order_relaxed); }
	/** Whether an overload warns the user (the "OverloadWarnings"
	 * preference and a recording transport); null: always. */
	void setOverloadWarningQuery (bool (*query) ()) { overloadWarningQuery = query; }
	/** Frames the audio channels lost in playback, told once per run of
	 * the transport by the idle step. */
	const KpxPlaybackLossReport& getPlaybackLossReport () const { return playbackLoss; }
	// ---- the preview channel (mixer/kpxmixerpreview.cpp, main thread) ----
	/** Opens the player channel "Preview" for the owner, playing into the
	 * main output bus: null while the transport records, while a preview of
	 * the same owner is active, or without a main output bus. A preview of
	 * another owner is stopped first (and that owner told, change 1 from the
	 * mixer). Exclusive: the transport stops, and the main output channel's
	 * inserts and equaliser are bypassed until the preview stops (their
	 * exact states before are given back however it ends). */
	KPXPreviewAudioChannel* startPreview (CmObject* owner, bool exclusive);
	/** Ends the active preview (nothing without one): the channel's feed is
	 * gone, the owner (when it is not the caller) told, the bypasses given
	 * back. */
	void stopPreview (CmObject* owner) override;
	bool isPreviewActive () const override { return previewActive; }
	/** The active preview ends when the transport starts (seen by the idle
	 * step: the owner is told as when another preview takes the channel). */
	void setPreviewStopsOnTransportStart (bool on) override { previewStopsOnStart = on; }
	bool getPreviewStopsOnTransportStart () const { return previewStopsOnStart; }
	CmObject* getPreviewOwner () const override { return previewOwner; }
	/** The player channel, made on first use; null while the mixer goes. */
	KPXPreviewAudioChannel* getPreviewChannel ();
	/** The player channel when it was made; null otherwise (makes none). */
	KPXPreviewAudioChannel* findPreviewChannel () const { return previewChannel.get (); }
	//--- IKpxPreviewHost (the previews of the engine's core ask these)
	CmObject* getPreviewSender () override { return this; }
	IKpxPreviewChannel* openPreview (CmObject* owner, bool exclusive) override;
	IKpxPreviewChannel* getPreviewPlayer () override;
	/** "CPU Overload": the alert, never two at once. */
	int32 handleMessage (FMessage* message) override;
	/** A command of the category "Mixer": "File: Save Selected Channels",
	 * "File: Load Selected Channels", "File: Save All Mixer Settings" and
	 * "File: Load All Mixer Settings" (runSettingsFileCommand), "Meters:
	 * Reset" (every channel's meters), "Meters: Hold Peaks" (toggles
	 * "Meter Hold"), "Meters: Hold Forever" (toggles "Meter Hold Mode"),
	 * "Meters: Fast Release" (toggles "Meter Fast") and the meter points "Meters: Input", "Meters: Post Panner",
	 * "Meters: Post Fader", "Meters: Pre Fader" (positions 0 to 3,
	 * the mixer's and every channel's "vuSelect", which keeps to its own
	 * range); 1 when it is one of them (carried out with perform), -1 for
	 * the selected channels' two while no channel is selected, else 0. */
	int32 interpretCommand (const char8* name, bool perform);
	/** Whether a channel a settings file walks is selected. */
	bool hasSelectedSettingsChannel () const;
	/** The alerts shown so far (tests). */
	int32 countOverloadAlerts () const { return overloadAlerts; }

	//--- Default input and output
	/** The input channel whose output (recorder) bus is the default input. */
	KPXChannel* getDefaultInputChannel () const;
	/** That channel's device input bus. */
	KpxOpBus* getDefaultInputDeviceBus () const;
	/** The first input channel with that device bus becomes the default
	 * (change 10000 always); answers it or null. */
	KPXChannel* setDefaultInputByDeviceBus (KpxOpBus* deviceBus);
	/** The output channel whose input bus is the default output. */
	KPXChannel* getDefaultOutputChannel () const;
	/** That channel's device output bus. */
	KpxOpBus* getDefaultOutputOperator () const;
	/** The first output channel with that device bus becomes the default
	 * (change 9999 when it changed); answers it or null. */
	KPXChannel* setDefaultOutputByOutputOperator (KpxOpBus* deviceBus);
	/** Stores the bus (a reference) and posts 10000. */
	void setDefaultInputBus (KpxOpBus* bus);
	/** Stores the bus and posts 9999 when it differs. */
	void setDefaultOutputBus (KpxOpBus* bus);
	KpxOpBus* getDefaultInputBus () const { return defaultInputBus.get (); }
	KpxOpBus* getDefaultOutputBus () const { return defaultOutputBus.get (); }

	//--- Other sources, pins, instrument slots
	void addRoutedSource (CmObject* source);
	void removeRoutedSource (CmObject* source);
	int32 getRoutedSourceCount () const { return static_cast<int32> (routedSources.size ()); }
	/** Null for an element that is no channel. */
	KPXChannel* getRoutedSourceChannel (int32 index) const;
	/** The pins of the input channels' device input buses. */
	int32 countInputDevicePins () const;
	int32 countOutputDevicePins () const;
	/** Empties the list; with flag 8 adds every instrument slot of the rack. */
	void collectSynthSlots (std::vector<ASlot*>& list, int32 flags) const;
	ASlotFolder* getInstrumentRack () const { return instrumentRack; }

	//--- Windows (main thread)
	/** The performance window ("KPX Performance"). */
	static constexpr int32 kPerformanceWindowKind = 1000;
	/** The instrument rack's window ("KPX Instruments"). */
	static constexpr int32 kInstrumentsWindowKind = 1001;
	/** The window the installed maker makes for the kind, else as the
	 * device. The program's maker (editors/mixer/kpxmixerwindows.cpp):
	 * kind 1000 a new performance window on the mixer's controller face,
	 * shown, while none is open; kind 1001 a new window of the instrument
	 * rack, shown, while the edition gives the rack slots ("kNumSynthFx")
	 * and no window of that title is open. A made window is open and holds
	 * itself: its one reference is the one closing gives up (a studio panel
	 * keeps it as its creator's). */
	CmObject* createView (int32 kind) override;
	using PMixerDevice::createView;
	/** Makes the window of a kind for the mixer (null: none). */
	using WindowMaker = CmObject* (*) (KPXMixerDevice* mixer, int32 kind);
	/** Installs the maker (the editors' start-up hook "KPXMixerWindows")
	 * and answers the one before (null: the mixer makes no window). Main
	 * thread. */
	static WindowMaker setWindowMaker (WindowMaker maker);
	/** The studio panels asking for those kinds: "KPX Performance", and
	 * "KPX Instruments" while the rack has slots. An edition that offers no
	 * device panels registers none: its commands open the windows (a panel
	 * of the same name would take the command and refuse it). */
	void registerPanels (PStudio* studio);

	//--- Studio sends: the foldback slots of every channel that has them
	// (and, with selectedOnly, is selected); studio index -1 means every
	// send, else send index + 1 alone.
	/** Switches the sends on or off; answers the sends changed. */
	int32 enableStudioSends (int32 studioIndex, bool selectedOnly, bool on);
	/** Bits of what: 1 level, 2 pan (the send's "panner:panX"), 4 pre/post
	 * (the send's "prePost", told to its target). A negative level is the
	 * channel's own fader gain, a negative pan the channel's own
	 * "panner:panX" (the centre without a panner). Answers the sends changed. */
	int32 assignStudioSends (int32 studioIndex, bool selectedOnly, int32 what, int32 prePost, float level, float pan);
	int32 assignStudioSendPans (int32 studioIndex, bool selectedOnly)
	{
		return assignStudioSends (studioIndex, selectedOnly, 2, 0, -1.f, -1.f);
	}
	int32 assignStudioSendLevels (int32 studioIndex, bool selectedOnly, int32 prePost)
	{
		return assignStudioSends (studioIndex, selectedOnly, 5, prePost, -1.f, -1.f);
	}

	//--- Names, features, sub-controllers
	/** "outputChannel<N>" and "fxReturnChannel<N>" (1-based): that channel's
	 * controller face; "defaultOutputChannel": the default-output
	 * controller; null otherwise. */
	IController* getSubController (const char8* name);
	/** The controller standing for the first output channel (made on the
	 * first request; the mixer owns it and switches its values before an
	 * output channel goes). */
	PDefaultOutputController* getDefaultOutputController ();
	/** "hasInputChannel<N>". */
	bool queryFeature (const char8* name) override;
	/** "listenPos": the mixer's listen position; "cpuLoad" and
	 * "cpuOverload": the processing load (0 to 32767; "cpuLoadText" the
	 * same as a percentage in words) and its overload
	 * light; "diskLoadMeter" and "diskOverload" the same of the disk;
	 * "allRecordEnable" and
	 * "recordEnableCount" (made on the first request, the record summary
	 * brought up to date); else the mixer device's. */
	UValue* getValueByPath (const char8* path) override;
	/** kMeterHoldTag: "Meter Hold" (on or off), kMeterHoldModeTag: "Meter
	 * Hold Mode" (on: held peaks stay until a reset; off: for the peak-hold
	 * time), kMeterFastTag: "Meter Fast" (the levels fall back at the fast
	 * rate); else the mixer device's. */
	UValue* getParameterValue (int32 tag) override;
	enum MeterTags : int32
	{
		kMeterFastTag = 4108,
		kMeterHoldTag = 4109,
		kMeterHoldModeTag = 4110,
	};
	/** The fall-back rates per second of "Meter Fast" on and off; the
	 * channels take their whole part (4 and 2). */
	static constexpr float kFastFallbackRate = 4.6f;
	static constexpr float kSlowFallbackRate = 2.3f;
	/** How long a held peak stands while the hold mode is off. */
	static constexpr int64 kPeakHoldMs = 3000;
	/** The meters' clock in milliseconds (the idle step's peak-hold
	 * deadline); the steady clock unless a test gives one. */
	void setMeterClock (int64 (*tickMs) ()) { meterClock = tickMs; }
	/** "Meter Hold" turned off: every channel's meters reset fully (the
	 * held peaks go at once); the rest is the mixer device's. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Whether the meter settings are kept in the defaults: never in this
	 * program, so a meter click with hold on resets the held peaks. */
	bool persistsMeterSettings () const { return false; }

	//--- Arming every track (kpxmixerrecord.cpp)
	/** While "allRecordEnable" or "recordEnableCount" exists: a channel is
	 * recordable while it reads a recording input
	 * (its "recordEnable" is enabled); "allRecordEnable" is on exactly
	 * when one is and none of them is unarmed, and enabled only when one
	 * exists; "recordEnableCount" counts the armed recordable ones. The idle
	 * step runs it. */
	void updateRecordSummary ();
	/** Every audio channel's "recordEnable" set to the state (notified),
	 * then the summary. */
	void setAllRecordEnable (bool on);
	/** All to the opposite of "allRecordEnable". */
	void toggleAllRecordEnable ();
	/** Every metered channel's meters (the preview's and the other mixer
	 * devices' too): peak holds; with levels the levels; with maximum the
	 * held maxima and overloads (no new maximum for 250 ms). */
	void resetMeters (bool levels, bool maximum);
	/** Every metered channel's levels and held maxima to silence at once,
	 * and what its splitter collected since the last idle step dropped:
	 * they meter again from the next block the engine runs. "peak" and
	 * "clip" stay (they tell what was reached). For audio no one hears
	 * any more (a device gone, an offline render ended). Main thread. */
	void silenceMeters ();
	/** Another mixer device (the control room) whose channels the idle step
	 * meters like this mixer's: the same feed, hold, fall-back rate and reset
	 * when the device is lost. Borrowed: the device removes itself before it
	 * closes. Main thread. */
	void addMeteredDevice (PMixerDevice* device);
	void removeMeteredDevice (PMixerDevice* device);
	bool isMeteredDevice (const PMixerDevice* device) const;
	/** Nothing to reopen: true. */
	bool reopenPorts () override { return true; }
	/** The open step: the transport's scrub clock (jog, shuttle and mouse
	 * scrubbing, advanced by the engine block by block) is made once and
	 * becomes the process-wide one, and the studio's transport device is
	 * told to play with it ("Shuttle Clock"). */
	bool openPorts () override;
	/** The clock before the open step comes back and the transport device
	 * is told; the clock itself stays until the mixer goes (an audio block
	 * under way may still read it). */
	bool closePorts () override;
	/** The scrub clock the open step made (null before). */
	TScrubClockProvider* getScrubClock () const { return scrubClock; }
	/** The message the transport device takes the process-wide clock on. */
	static constexpr const char8* kShuttleClockMessage = "Shuttle Clock";

	//--- Settings the channels read
	KPXBusCollection& getBusCollection () { return busCollection; }
	/** 1 -3 dB, 2 0 dB, 3 -4.5 dB, 4 -3 dB (pan values 0 dB), 0 -6 dB; any
	 * other mode is stored as 0. Every channel of the mixer gets it (its
	 * sends pan with it); channels added later get it as they join. */
	void setPanLawMode (int32 mode);
	int32 getPanLawMode () const { return panLawMode; }
	double getPanLawGain () const override { return panLawGainOf (panLawMode, false); }
	double getPanValueLawGain () const { return panLawGainOf (panLawMode, true); }
	static double panLawGainOf (int32 mode, bool forPanValues);
	/** The pan law gain of the process-wide mixer; mode 1 without one. */
	static double currentPanValueLawGain ();
	/** The fader range: 2.0 the +6 dB fader top, any other the +12 dB one
	 * (default 4.0). A change re-maps every channel's "volume" to the new
	 * curve with the same gain (told to its target) and tells the value and
	 * the sends' volumes with 1018, the fader range changed. */
	void setMixerVolume (double volume);
	/** The fader's top as a gain: the mixer volume (2.0 or 4.0). */
	double getMaximumFaderGain () const { return mixerVolume; }
	/** The change a volume value announces when the fader range changed. */
	static constexpr int32 kFaderRangeChanged = 1018;
	KPXVolumeValue* getMixerVolumeValue () const { return mixerVolumeValue; }
	/** Whether muting also mutes the pre-fader sends ("MutePreSendInMute"). */
	bool isMutePreSendInMute () const { return mutePreSendInMute; }
	void setMutePreSendInMute (bool on) { mutePreSendInMute = on; }

	//--- Preferences (mixer/kpxmixerpreferences.cpp, main thread)
	/** The converters' ids. */
	enum PreferenceIds : int32
	{
		kDelayThresholdPreference = 0,
		kMutePreSendPreference = 3,
	};
	/** In section "KPX" under the category "KPX": "Mute Pre-Send when Mute",
	 * "Group Channels: Mute Sources as well", "Delay Compensation Threshold
	 * (for Recording)" (0 to 500 ms) and "Warn on Processing Overloads"
	 * (category "Warnings"). Nothing without a preference manager. */
	static void installPreferences ();
	/** "Activate Silence Flags" (section "KPX", category "KPX" / "Plug-ins"),
	 * mirroring KpxProcessChannel::silenceFlags; false without a preference
	 * manager. The start-up hook "KpxProcessChannel" calls it. */
	static bool registerSilencePreference ();
	/** Pass 1 sets the device from the value, else the value shows the
	 * device; ids other than the two above are ignored. */
	static void convertPreference (UValue* value, int32 pass);
	/** The preferences' flag and threshold (chosen before any mixer existed)
	 * into this mixer; its constructor does so. */
	void takePreferredSettings ();
	/** The flag; a change reaches every channel and the preview channel. */
	void applyMutePreSendInMute (bool on);
	/** The record delay constraint and its threshold in seconds (at least
	 * 0). */
	void setDelayCompensationConstraint (bool constrained, double seconds);
	bool isDelayCompensationConstrained () const { return delayConstrained; }
	double getDelayCompensationThreshold () const { return delayThreshold; }
	/** "Warn on Processing Overloads" (off unless chosen). */
	static std::atomic<bool>& overloadWarnings ();
	/** The overload query the program installs: the preference is on and
	 * the transport records. */
	static bool warnsOfOverloads ();
	bool isLoading () const { return loading; }
	void setLoading (bool on) { loading = on; }
	/** The meter point (0..3) and the listen position the channels reset to. */
	UIntValue& getMeterPositionValue () { return meterPosition; }
	UValue& getListenPositionValue () { return listenPosition; }
	/** The output surround channel of a legacy reference (identity after loading). */
	int32 getSurroundChannel (int32 index) const { return index >= 0 && index < 8 ? surroundChannels[index] : index; }
	int32 getLocateCount () const { return locateCount; }
	/** The hardware monitoring manager; null while the device layer offers
	 * none. The mixer keeps a reference. */
	void setDirectMonitoringRoot (KpxDirectMonitoringRoot* root);
	KpxDirectMonitoringRoot* getDirectMonitoringRoot () const { return directMonitoringRoot; }
	/** Every channel's routing again, unless loading (or forced). */
	void refreshRouting (bool force = false);
	/** Every channel's direct-monitoring gains. */
	void updateDirectMonitoring ();
	/** The device layer's ability decides: while the device monitors in
	 * hardware (the dummy driver's matrix; JACK offers none) the mixer keeps
	 * a direct-monitoring root with its manager over the device layer,
	 * stepped by the transport's timer (made when missing, with a refresh at
	 * the next idle step); otherwise every channel lets go of its nodes and
	 * the root goes. */
	void updateDirectMonitoringRoot ();
	/** With a root: every channel's nodes made again, its input connected,
	 * reset, and its gains set in one update bracket. */
	void refreshDirectMonitoring ();
	/** The matrix's paths anew. While the device's direct monitoring is on
	 * and the matrix has the device's ports, in place: the old paths
	 * withdrawn and every input channel's paths added in one batch, only the
	 * cells that change sent, the monitoring switches as they were (no gap).
	 * Otherwise reset (the device silenced) and, while on, a new matrix with
	 * the paths and their gains, sent together. Then every channel applies
	 * its monitoring (the audio channels hand over between the engine and
	 * the device). */
	void rebuildDirectMonitoringMatrix ();
	bool isDirectMonitoringRefreshDue () const { return directMonitoringDue; }
	/** A channel's input or output bus moved: the matrix's paths are rebuilt
	 * in place at the next idle step (nothing without a root). */
	void noteMonitoringPathsChanged ();
	bool areMonitoringPathsDue () const { return directMonitoringPathsDue; }
	/** Whether a channel monitoring through the device shows its input
	 * channel's meters (on by default). */
	bool metersInputWhileDirect () const { return inputMetersWhileDirect; }
	void setMetersInputWhileDirect (bool on) { inputMetersWhileDirect = on; }
	/** Marks the mixer changed. */
	void markChanged () { setTouched (); }
	/** Touched since its project was saved and its stored state (the bytes
	 * of storeAttributes) differs from the one saved then: a change taken
	 * back, or one the state does not hold (a selection), asks nothing. The
	 * verdict is kept while no device node is touched anew. */
	bool hasUnsavedState () override;
	/** Clears the marks and keeps the stored state as the one saved. */
	void markStateSaved () override;
	//--- The state stored with a project (kpxmixerstorage.cpp)
	/** "Input Channels" (each input channel's attribute set, in list order),
	 * "Default Input" (the index of the default input's channel, 0 without),
	 * "Output Channels", "Default Output", "Synth Rack" (the instrument
	 * rack) and "MutePreSendInMute" (1, only while on). False as soon as a
	 * channel or the rack fails to store. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Whether writeStoredEntries can write the state: every input and
	 * output channel can (KPXChannel::canWriteStoredEntries). */
	bool canWriteStoredEntries ();
	/** The entries of storeAttributes straight into the binary attribute
	 * form, byte for byte what its set writes; false as soon as the rack
	 * fails to store. */
	bool writeStoredEntries (FAttributeWriter& writer);
	/** IStreamedDeviceState: a set that writes the state through
	 * writeStoredEntries when the project's archive writes it (its
	 * storeAttributes the mixer's), while canWriteStoredEntries. */
	CmObject* createStreamedState () override;
	/** Inside one graph edit: "MutePreSendInMute" when present; the n-th
	 * stored input (output) channel's settings into the n-th input
	 * (output) channel there is (kDeviceRestore: name, solo and buses stay
	 * the port set-up's; stored channels past those there are are read
	 * past); the defaults by index, only where a channel of that index
	 * exists; the rack. The channels read run their processing again. A
	 * project without these keys changes nothing. */
	bool loadAttributes (FAttributes& attributes) override;
	/** IStreamedDeviceState: loadAttributes of the set at the reader's
	 * cursor, read straight from its bytes: each channel reads its own
	 * (KPXChannel::readStoredEntries), those that cannot through a tree of
	 * their set alone, and the graph is rebuilt once when all are read. A
	 * state of another form reads whole as a tree. False for malformed
	 * bytes (nothing changed then). */
	bool readStreamedState (FAttributeReader& reader) override;

	//--- Mixer-settings files (kpxmixersettingsfile.cpp)
	/** Modes of runSettingsFileCommand. */
	enum SettingsFileMode : int32
	{
		kSaveSelectedChannels = 5101,
		kLoadSelectedChannels = 5102,
		kSaveInstruments = 5103,
		kLoadInstruments = 5104,
		kSaveAllMixerSettings = 5105,
		kLoadAllMixerSettings = 5106,
	};
	/** "KPX Mixer Settings" ("KPMQ", ".kpq"). */
	static const FFileType& settingsFileType ();
	/** The dialog, then: saving writes the file whole beside its place and
	 * renames it over it ("No selected Channel!" when nothing was there to
	 * write, the old file kept when the write fails); loading reads the
	 * chosen file (readSettingsFile) and tells a refusal in an alert, else
	 * the messages the channels collected. The instrument modes only run
	 * their dialog. Main thread. */
	void runSettingsFileCommand (int32 mode);
	/** Whether a take records now: the deck records, a channel of the
	 * recorder writes, or the transport records. What refuses the
	 * project's New, Open and Mixdown (and a settings load) while it
	 * holds. Main thread. */
	static bool isRecordingNow ();
	/** Tells the user what a running recording refused (a settings load):
	 * the program installs its refusals' notice at start-up, so the load's
	 * refusal is told as a refused Open or Quit is, in a notice that takes
	 * no keys (the stop key keeps stopping the take). Without one (a host
	 * that installs none) a warning alert tells it. Answers the one
	 * before. Main thread. */
	using RefusalTeller = void (*) (const char16* text);
	static RefusalTeller setRecordingRefusalTeller (RefusalTeller teller);
	/** A "KPMQ" form on the stream (big-endian): per channel in mixer
	 * order (the selected ones only, or all) a "CHA2" chunk holding the
	 * kind and the channel's attribute set. The chunks written; -1 when a
	 * write failed. */
	int32 writeSettingsFile (FStream& stream, bool selectedOnly);
	/** Reads a settings file whole before anything changes: the chunks
	 * ("CHA2", or the older "CHAN" binary record) go to the n-th selected
	 * channel (selectedOnly) or the n-th channel in mixer order, until an
	 * unknown chunk, a short or unreadable chunk (none reaches past the
	 * file) or no channel is left. A wrong form, or a stored kind (other
	 * than -1) that differs from its target's, refuses the whole file:
	 * -1 with the alert's text, and no channel changed. Else the chunks'
	 * settings go into their channels in one graph edit (kDeviceRestore:
	 * names, solo and buses stay) and the count applied is answered. */
	int32 readSettingsFile (FStream& stream, bool selectedOnly, String& refusal);

	/** The node the studio finds by a device path (the top of the mixer's tree). */
	FNode* findDeviceNode (const char8* path) const;

	//--- Kpx::IChannelManager
	/** Device buses come with the bus configuration: null until then. */
	FUnknown* createIOBus (bool input, FUnknown* device, const char8* name, FUnknown* description) override;
	tresult removeChannelByInterface (FUnknown* channel) override;
	//--- IListenModeHandler
	void setListenMode (int32 mode) override { listenMode = mode; }
	int32 getListenMode () override { return listenMode; }
	//--- IMixerVolume
	double getMixerVolume () override { return mixerVolume; }
	//--- ITransport: start and stop do nothing; a locate asks the channels
	// that read automation for updates (spread over five blocks) and renews
	// the direct-monitoring gains.
	bool start () override { return true; }
	bool stop () override { return true; }
	bool locate (const TTime& position) override;
	bool setCycle (const TTime& left, const TTime& right) override { return true; }
	/** The mixer's own transport reactions: started and stopped answer true,
	 * located is a locate, a cycle set changes nothing. */
	virtual bool transportStarted () { return true; }
	virtual bool transportStopped () { return true; }
	virtual bool transportLocated (const TTime& position) { return locate (position); }
	virtual void transportCycleSet () {}

private:
	KpxProcessRoot* processRoot = nullptr;
	KPXBusCollection busCollection;
	ASlotFolder* instrumentRack = nullptr;
	FAttributes* copiedSettings = nullptr;
	KPXVolumeValue* mixerVolumeValue = nullptr;
	KpxDirectMonitoringRoot* directMonitoringRoot = nullptr;
	bool directMonitoringDue = false;
	bool directMonitoringPathsDue = false;
	bool inputMetersWhileDirect = true;
	IPtr<KpxOpBus> defaultInputBus;
	IPtr<KpxOpBus> defaultOutputBus;
	std::vector<KPXChannel*> kindLists[kLastKind];
	std::vector<KPXExportChannel*> exportChannels;                ///< a reference each
	std::vector<KPXDownmixExportChannel*> downmixExportChannels;  ///< a reference each
	std::vector<CmObject*> routedSources;
	UIntValue meterPosition {0, 3};
	UValue listenPosition;
	int32 surroundChannels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
	UValue routingTarget;
	UValue* allRecordEnable = nullptr; ///< owned, made on request
	UIntValue* recordEnableCount = nullptr; ///< owned, made on request
	UIntValue cpuLoadMeter {0, 32767};
	UStringValue* cpuLoadText = nullptr; ///< owned, made on request
	int32 shownLoadPercent = -2;         ///< the percentage cpuLoadText holds (-1: no engine)
	UValue cpuOverload;
	UIntValue diskLoadMeter {0, 32767};
	UValue diskOverload;
	const void* diskStatusSource = nullptr; ///< the recorder the counts below are of (compared only)
	int64 seenHurriedLoads = 0;
	int32 diskOverloadHold = 0; ///< idle steps the light stays on
	UValue listenDisplay;
	UValue meterHold; ///< "Meter Hold": 0 off, 1 on
	UValue meterHoldMode; ///< "Meter Hold Mode": 1 held peaks stay until a reset
	UValue meterFast; ///< "Meter Fast": 1 the levels fall back fast
	int64 peakHoldDeadline = 0; ///< ms of the meter clock; the held peaks' next light reset
	/** The load's percentage into cpuLoadText (load below 0: no engine). */
	void updateCpuLoadText (double load);
	int64 (*meterClock) () = nullptr;
	int64 meterTickMs () const;
	/** Step 7 of the idle step: the held peaks' deadline, then every
	 * channel's meter feed (with the hold state, at the fall-back rate of
	 * "Meter Fast"); the preview channel's too. */
	void updateMeters ();
	/** Every channel the idle step meters: the mixer's, the preview channel
	 * and the channels of the metered devices (kpxmixeridle.cpp). */
	template <typename Visit>
	void forEachMeteredChannel (Visit visit);
	std::vector<PMixerDevice*> meteredDevices; ///< borrowed
	std::atomic<int32> overloadCountdown {0};
	bool (*overloadWarningQuery) () = nullptr;
	bool overloadAlertOpen = false;
	int32 overloadAlerts = 0;
	int32 seenOverloadReports = 0;
	/** The device delivered blocks at the last idle step (its loss resets the meters). */
	bool deviceWasRunning = false;
	KpxPlaybackLossReport playbackLoss;
	/** The preview channel leaves the graph and goes (the mixer's end). */
	void closePreviewChannel ();
	/** The main output channel's bypasses as they were before the preview. */
	void restorePreviewBypass ();
	IPtr<KPXPreviewAudioChannel> previewChannel;
	CmObject* previewOwner = nullptr; ///< borrowed; told when another preview ends it
	KPXChannel* previewBypassed = nullptr; ///< the output channel whose bypasses a preview switched
	bool previewActive = false;
	bool previewStopsOnStart = false;
	bool previewInsertsWereBypassed = true;
	bool previewEqWasBypassed = true;
	bool chooseDefaultInput = false;
	bool chooseDefaultOutput = false;
	int32 panLawMode = 1;
	double mixerVolume = 4.0;
	int32 listenMode = 0;
	int32 locateCount = 0;
	bool mutePreSendInMute = true;
	bool delayConstrained = false;
	double delayThreshold = 0.010;
	bool loading = true;
	int32 channelBatches = 0; ///< open batches (beginChannelBatch)
	bool channelBatchStop = false; ///< the open batches' graph edit is begun (ended as they close)
	KpxMixerClipboard* ownClipboard = nullptr;
	PDefaultOutputController* defaultOutputController = nullptr; ///< owned, made on request
	/** The default-output controller's values onto the first output channel. */
	void refreshDefaultOutputProxies ();
	KPXMixerDevice* previousMixer = nullptr;
	TScrubClockProvider* scrubClock = nullptr;         ///< one reference, made by the open step
	TScrubClockProvider* replacedScrubClock = nullptr; ///< borrowed: the clock before the open step
	bool scrubClockInstalled = false;
	/** The studio's transport device takes the process-wide clock. */
	static void tellTransportDevice ();
	/** The clock before the open step back (the transport device told when asked). */
	void uninstallScrubClock (bool tell);

	std::vector<KPXChannel*>* listOf (int32 kind);
	/** Adds a new bus channel to the folder and its kind's list. */
	void joinBusChannel (KPXChannel* channel);
	KpxOpTiroxBus* createBusChannel (bool input, const char16* name, const ASpeakerArrangement& arrangement,
	                                 bool connectDefault);
	bool loadBusChannels (FArchive& archive, bool inputs);
	bool storeChannelList (FAttributes& attributes, int32 kind, const char8* key, KPXChannel* chosen,
	                       int32& chosenIndex);
	/** The stored state's bytes (as the project's archive writes them);
	 * false when it does not store. */
	bool encodeStoredState (std::vector<uint8>& out);
	std::vector<uint8> savedState;
	bool savedStateKnown = false;
	/** The last verdict of hasUnsavedState and the touch count it held at. */
	uint32 checkedTouches = 0;
	bool checkedKnown = false;
	bool checkedUnsaved = false;
	/** The channels a settings file walks, in mixer order. */
	void collectSettingsChannels (std::vector<KPXChannel*>& channels) const;
	/** The channels read (appended); -1 when one failed. */
	int32 loadChannelList (FAttributes& attributes, int32 kind, const char8* key, std::vector<KPXChannel*>& loaded);
	/** The end of both loads: the defaults (stored indexes, null when not
	 * stored) and the rack while ok, the channels read run their processing
	 * again, the routing follows, the graph edit ends. */
	bool finishLoad (bool ok, const int64* defaultInput, const int64* defaultOutput, FAttributes* rack,
	                 const std::vector<KPXChannel*>& loaded, bool wasLoading);
	const std::vector<KPXChannel*>* listOf (int32 kind) const;
};

/** A channel batch (KPXMixerDevice::beginChannelBatch) for a scope, on the
 * process-wide mixer when there is one (held while the scope lasts):
 * around a project's activation, whose tracks each lend a channel;
 * atFirstLend as the mixer's. */
class KPXChannelBatch
{
public:
	explicit KPXChannelBatch (bool atFirstLend = false);
	~KPXChannelBatch ();
	KPXChannelBatch (const KPXChannelBatch&) = delete;
	KPXChannelBatch& operator= (const KPXChannelBatch&) = delete;

private:
	KPXMixerDevice* mixer = nullptr;
};
