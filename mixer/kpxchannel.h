// The mixer channel: the base of every channel of the mixer (audio, group,
// instrument, effect, input, output, export and the control room's). A
// channel is a device node of the mixer's "Channels" folder holding the
// user's state of the channel as values skins bind by name (volume, mute,
// solo, listen, meters, input and output bus choice, click), its slot
// folders (inserts, sends, outputs, studio sends) and one process channel in
// the engine's graph through which its audio flows.
//
// Kinds are numbers, stored as "Type": 0 export, 1 audio track, 2 group,
// 3 instrument ("synth"), 4 and 5 reserved, 6 effect return, 7 input,
// 8 output, 9 talkback, 10 external return, 11 external dispatcher,
// 12 studio, 13 foldback, 14 control room, 15 headphone, 16 speaker, 17
// listen, 18 stem sum.
//
// Life: construction, then set-up with the configuration record of the kind
// (folders, the process channel in the root, values to their start);
// updateProcessing applies the state again after routing or loading;
// destruction takes the process channel out of the graph inside a graph
// edit. A copy (clone) shares its original's engine objects and takes its
// own references to them; only the channel that set the process channel up
// takes it out of the graph.
//
// Graph edits: every change of the processing, the buses or the routing
// begins a graph edit of the root and counts one deferred end; the root's
// resumeAllPending (the idle step) rebuilds once.
//
// Threads: everything on the main thread except the IAutomationProcessor
// calls, which the process channel makes on its real-time thread (they
// allocate nothing and take no lock). The parameter block the audio thread
// reads (gain, mute, send mute) is atomics of the process channel.
#pragma once

#include "devices/mixer/pmixerchannel.h"
#include "devices/ports/pdevice.h"
#include "engine/channel/ikpxchannelslots.h"
#include "engine/channel/iautomationprocessor.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxpanmark.h"

#include "core/iptr.h"

#include <atomic>
#include <memory>
#include <vector>

class ASlot;
class ASlotFolder;
class ASynthSlot;
class FArchive;
class ASpeakerArrangement;
class IKpxChannelPanner;
class AudioStream;
class FPath;
class KpxOpFreezePlayer;
class FAttributes;
class FAttributeReader;
class FAttributeWriter;
class KPXMixerDevice;
class KpxDirectMonitoringGainNode;
class KpxDirectMonitoringNode;
class KpxDirectMonitoringRoot;
class KpxDirectMonitoringStream;
class KpxChannelMeterFeed;
struct KpxDirectMonitoringTarget;
using KpxDirectMonitoringTargets = std::vector<KpxDirectMonitoringTarget>;
using KpxDirectMonitoringStreams = std::vector<IPtr<KpxDirectMonitoringStream>>;
class KpxOpBus;
class KpxProcessChannel;
class KpxProcessRoot;
class KpxProcessUnit;
class PSoloManager;
class UApplication;
class UColor;
class URect;

/** The object behind an interface (borrowed: the caller's reference keeps
 * it); null for null or a foreign implementation. */
FObject* objectOfUnknown (FUnknown* unknown);

namespace Kpx {

/** What bus set-up code asks of a channel. */
class IChannel : public FUnknown
{
public:
	/** Fills a bus descriptor with the channel's input; 0, or 2 for none. */
	virtual tresult fillBusDescriptor (FUnknown* descriptor) = 0;

	static constexpr FUID iid{0x94B2E0C7, 0x1D5A4F83, 0xA6C9037E, 0x52F8B14D};

protected:
	~IChannel () = default;
};

/** The most input and output bus kinds a controller may offer. */
class IControllerHandler : public FUnknown
{
public:
	virtual int32 getMaxInputKind () = 0;
	virtual int32 getMaxOutputKind () = 0;
	virtual int32 getControllerQuery () = 0;

	static constexpr FUID iid{0x2AF06C1B, 0x7E934D52, 0x8C15B9A0, 0xE3D7466F};

protected:
	~IControllerHandler () = default;
};

} // namespace Kpx

//------------------------------------------------------------------------
/** What set-up builds for a channel. */
struct KPXChannelConfig
{
	/** Slot counts are bounded by this. */
	static constexpr int32 kMaxSlots = 64;

	int32 insertCount = 0;    ///< 0: no insert folder
	int32 sendCount = 0;      ///< 0: no send folder
	int32 preInsertCount = 0; ///< inserts ahead of the fader
	int32 outputCount = 0;
	int32 studioSendCount = 0;
	int32 reserved = 0;
	int32 eqPosition = 0;
	bool hasEQ = false;
	bool hasListen = false;      ///< listen taps
	bool hasRecorderTap = false; ///< a recorder (direct-output) tap
	bool controlChannel = false; ///< the reduced process channel
	bool hasCompressor = false;
	bool hasInputFilter = false;

	/** The counts within 0 and kMaxSlots, the pre-fader inserts within the
	 * inserts, the equaliser position within 0 and the inserts. */
	KPXChannelConfig bounded () const;
	/** The record a kind builds from the edition's feature values, or the
	 * installed record of the audio, input and output kinds. */
	static KPXChannelConfig forKind (int32 kind);
	/** Installs (or with null removes) the record of kind 1, 7, 8 or 9 (the
	 * talkback: its output slots feed the studios' mergers, one per studio,
	 * and its own record has none); other kinds are refused with false.
	 * Main thread. */
	static bool install (int32 kind, const KPXChannelConfig* config);
	static const KPXChannelConfig* getInstalled (int32 kind);
};

/** The edition's feature values as the channel records read them: the
 * running application's feature table, or this edition's own values when
 * no application runs. A name the application does not know reads 0. */
namespace KpxEditionFeatures {
/** The value, truncated towards zero. */
int32 getValue (const char8* name);
/** A slot count: a negative value means "no limit" and reads as the
 * bound; every count is bounded by KPXChannelConfig::kMaxSlots. */
int32 getCount (const char8* name);
/** The most device pins the bus channels of one direction may use. */
constexpr int32 kMaxDevicePins = 4096;
/** A pin limit ("kMaxTiroxInputPins", "kMaxTiroxOutputPins"): a negative
 * value means "no limit" and reads as kMaxDevicePins, which also bounds
 * every other value. */
int32 getPinLimit (const char8* name);
/** The recording edition's table: puts its feature values into the
 * application (when given) and installs the records of the audio (one
 * send, nothing else), input and output kinds (nothing). Main thread. */
void installRecordingEdition (UApplication* application);
/** Removes the three records again. */
void removeRecordingEdition ();
} // namespace KpxEditionFeatures

//------------------------------------------------------------------------
/** The name of a channel's input arrangement, with its type. */
class KpxSpeakerArrStringValue : public UStringValue
{
public:
	DECLARE_CMCLASS (KpxSpeakerArrStringValue, UStringValue)
	KpxSpeakerArrStringValue () = default;
	KpxSpeakerArrStringValue (const KpxSpeakerArrStringValue& other) = default;

	int32 getMin () override { return -1; }
	int32 getMax () override { return 29; }
	void setArrangementType (int32 type);
	int32 getArrangementType () const { return arrangementType; }

private:
	int32 arrangementType = -1;
};

//------------------------------------------------------------------------
class KPXChannel : public PMixerChannel,
                   public IAutomationProcessor,
                   public Kpx::IControllerHandler,
                   public Kpx::IChannel,
                   public IConnector,
                   public IKpxProcessChannelOwner
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXChannel, PMixerChannel)

	/** Channel kinds (stored as "Type"). */
	enum Kind : int32
	{
		kExportChannel = 0,
		kAudioChannel = 1,
		kGroupChannel = 2,
		kSynthChannel = 3,
		kInstrumentChannel = 4,
		kTetherChannel = 5,
		kEffectChannel = 6,
		kInputChannel = 7,
		kOutputChannel = 8,
		kTalkbackChannel = 9,
		kExternalReturnChannel = 10,
		kExternalXorChannel = 11,
		kStudioChannel = 12,
		kFoldbackChannel = 13,
		kControlRoomChannel = 14,
		kHeadphoneChannel = 15,
		kSpeakerChannel = 16,
		kListenChannel = 17,
		kStemSumChannel = 18,
	};
	/** Parameter tags of the channel's table (besides those of the node). */
	enum Tags : int32
	{
		kMonitorTag = 4001,
		kRecordEnableTag = 4002,
		kStreamCountTag = 4003,
		kAllMeterTag = 4009,
		kAllMeterMaxTag = 4010,
		kClipTag = 4011,
		kPeakTag = 4012,
		kMeterTag = 4019,
		kBypassAllTag = 4039,
		kEditSettingTag = 4040,
		kMonitorModeTag = 4048,
		kEditInsertTag = 4096,
		kInputBusTag = 4101,
		kOutputBusTag = 4102,
		kVuSelectTag = 4103,
		kVuRangeTag = 4104,
		kAutomationMeterTag = 4105,
		kIoChangedTag = 4106,
		kPanLinkTag = 4109, ///< the parameter path's panner link (no value of its own)
		kListenTag = 4111,
		kListenPosTag = 4112,
		kFreezeTag = 4113,
		kVuCountTag = 4114,
		kResetTag = 4115,
		kClickTag = 4116,
		kClickVolumeTag = 4117,
		kClickPanTag = 4118,
		kCompressorPreEqTag = 4120,
		kSoloDefeatTag = 1033,
	};
	/** Changes the channel posts. */
	enum Changes : int32
	{
		kOutputBusChanged = 1015,
		kInputBusChanged = 1016,
	};
	/** Flags of collectConnectedChannels. */
	enum ConnectedFlags : int32
	{
		kSources = 1,
		kDestinations = 2,
		kWithSends = 4,
	};

	/** Kind 0; the display name, parent and index go to the mixer channel. */
	explicit KPXChannel (const char8* name = nullptr, const char16* displayName = nullptr, FNode* parent = nullptr,
	                     int32 index = 0);
	/** A channel of the kind; the kind's bus choice codes. */
	KPXChannel (const char8* name, int32 kind);
	/** The values; the engine objects are shared with the original (each
	 * with a reference of the copy). */
	KPXChannel (const KPXChannel& other);
	/** See the file comment. */
	~KPXChannel () override;
	PDeviceNode* clone () const override { return new KPXChannel (*this); }

	/** A channel of the kind, set up with the record. */
	static KPXChannel* create (int32 kind, const char8* name, const KPXChannelConfig& config);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return PMixerChannel::addRef (); }
	uint32 release () override { return PMixerChannel::release (); }

	int32 getKind () const { return kind; }
	/** The channel's own number, given at construction (a copy gets one of
	 * its own) and never given again in the process: an identity to
	 * remember a channel by where its address may be a later channel's. */
	uint64 getSerial () const { return serial; }
	/** The kind's bus choice codes with it; before set-up. */
	void setKind (int32 newKind);

	//--- Set-up and processing
	/** Builds the folders and the process channel (in the root) and brings
	 * the values to their start. Once, right after construction. */
	void setup (const KPXChannelConfig& config);
	/** Applies the state to the processing again (buses checked, routing,
	 * the parameter block, the solo mute). */
	void updateProcessing ();

	//--- Older binary records (kpxchannellegacy.cpp)
	/** Records up to this version are older records. */
	static constexpr int32 kLegacyRecordLimit = 0x5FFFFFFF;
	/** A stored channel record: its version, then an older record is read
	 * by readLegacyRecord and the channel marked for restoreLegacyRouting;
	 * a current record is not read here (false). */
	bool loadChannelRecord (FArchive& archive);
	/** The older record after its version; true when the archive reports no
	 * error. An input bus without speakers is made mono and installed again
	 * first. Send records past eight are read and dropped, an insert's slot
	 * number outside the folder and its state size are bounded. */
	bool readLegacyRecord (FArchive& archive, int32 version);
	/** The speaker arrangement of a stored current channel record's input
	 * bus: the name, the version, then in the record's sized block the group
	 * name and a flag; with the flag set a temporary bus reads the stored
	 * bus and its arrangement is copied. False (the arrangement unchanged)
	 * for an older record (version up to kLegacyRecordLimit) or a stream
	 * that ends before the version; else true, the stream at the block's
	 * end (capped to the stream). */
	bool readStoredBusArrangement (FArchive& archive, ASpeakerArrangement& arrangement);
	/** The older record's bus references into the bus values and the sends'
	 * destinations into the sends (a send whose bus is gone is switched
	 * off); run by the first updateProcessing after an older record. */
	void restoreLegacyRouting ();
	bool isLegacyRoutingPending () const { return legacyConversionPending; }
	/** The input and output bus references of an older mixer record (-1: none). */
	void setLegacyBusReferences (int32 input, int32 output);
	/** Send i's kept destination reference; -1 for none. */
	int32 getLegacySendReference (int32 index) const;
	/** 1 solo, 4 mode bit 0, 8 solo defeat, as the older record gave them. */
	int32 getLegacyStateFlags () const { return legacyStateFlags; }
	/** The older record's two compressor settings (the channel keeps them:
	 * it has no compressor device of its own). */
	int32 getLegacyCompressorSetting (int32 index) const { return index == 0 || index == 1 ? legacyCompressor[index] : 0; }
	/** Takes the process channel out of the graph inside a graph edit
	 * (kinds with units of their own take those out first). */
	virtual void removeProcessing ();
	KpxProcessChannel* getProcessChannel () const { return processChannel; }
	const KPXChannelConfig& getConfig () const { return config; }
	/** The root the channel's processing lives in: the mixer's, else the
	 * program's; null without either. */
	static KpxProcessRoot* getProcessRoot ();
	/** Stores the gain, the effective mute and the mixer's send-mute setting
	 * into the process channel's parameter block. */
	void applyParameterBlock ();
	/** The gain the parameter block carries: the fader's; kinds that dim
	 * their output (the control room) give their own. */
	virtual float getProcessGain () { return volume.getGain (); }
	/** The mixer's "MutePreSendInMute" into the parameter block. */
	void setSendMuteFlag ();
	/** Mute, or muted by another channel's solo. A channel the solo
	 * manager knows holds the manager's decision in its mute value; one it
	 * does not know is muted while any solo is active and it is neither
	 * soloed nor solo-defeated. */
	bool isEffectivelyMuted ();

	//--- Solo and mute: the solo manager decides, the channel applies
	/** Whether a channel of the kind takes part in solo and mute as a
	 * handler (not the input channels, which only take part in "Unmute
	 * All", nor the export, talkback and monitoring kinds). */
	static bool isSoloKind (int32 kind);
	/** Registers with the manager: inputs as inputs, solo kinds as
	 * handlers, with the state bits taken from the mute, solo and
	 * solo-defeat values first (a restored solo or mute is applied anew).
	 * Nothing for the other kinds or a channel already known. Main thread. */
	void registerSolo (PSoloManager& manager);
	/** Releases the channel's solo and unregisters it. Main thread. */
	void unregisterSolo (PSoloManager& manager);
	/** The manager's decision into the mute value and the parameter block
	 * (the value's target is not told again). Main thread. */
	bool applyMute (bool on) override;
	/** The manager's decision into the solo value. Main thread. */
	bool applySolo (bool on) override;
	/** The instrument slot whose output this channel is (null: none); it
	 * hears each change of the channel's solo (ASynthSlot::propagateSolo).
	 * Borrowed: the slot sets it when it activates the output and clears it
	 * when it deactivates it. Main thread. */
	void setSoloPartner (ASynthSlot* slot)
	{
		soloPartner = slot;
		partnerHeardSolo = false;
	}
	ASynthSlot* getSoloPartner () const { return soloPartner; }
	/** Back to the start: unity, monitoring off, the mixer's meter point and
	 * listen position, meters and listening reset, the selection cleared. */
	void resetToDefaults () { resetChannel (true); }
	/** Switched on again by the next updateProcessing (a load switched the
	 * processing off). */
	void setEnableAfterLoad (bool on) { enableAfterLoad = on; }

	//--- The process-wide loading flag (set while channels set up, load,
	// update their processing or go; reactions that must not run then test it)
	static bool isLoading ();

	static bool setLoading (bool on);
	struct LoadingScope
	{
		LoadingScope () : before (setLoading (true)) {}
		~LoadingScope () { setLoading (before); }
		LoadingScope (const LoadingScope&) = delete;
		bool before;
	};
	//--- The program's own routing (the tracks routed by position as a
	// project opens or gets tracks, a new channel's default output, a
	// track's default input for its shape, the routings into a bus that
	// goes): an input or output bus chosen inside is not the user's choice,
	// so it leaves the track's channel untouched (no change to save) and
	// its pick (below) as it was. Main thread.
	static bool isRoutingByProgram ();
	struct ProgramRoutingScope
	{
		ProgramRoutingScope ();
		~ProgramRoutingScope ();
		ProgramRoutingScope (const ProgramRoutingScope&) = delete;
		bool before;
	};
	//--- The user's own pick of a track's input or output bus (an input or
	// output menu, a remote control: a choice outside a ProgramRoutingScope).
	// The project keeps it by the port the bus records from or plays to,
	// and by the bus's kind and name ("InputBusPick", "OutputBusPick"; bus
	// numbers are this session's), so the program's routing by position
	// leaves a pick whose bus there is (renamed, its missing port mapped,
	// one of two of a name) and gives the track its own place again only
	// where the bus went. Main thread.
	enum class BusPickState
	{
		kNone,  ///< never picked: the program routes the track
		kFound, ///< the picked bus is there (busId; 0 for "No Bus")
		kGone   ///< the picked bus is not there any more (name: what it was)
	};
	struct PickedBus
	{
		BusPickState state = BusPickState::kNone;
		int32 busId = 0;
		String name;
	};
	/** The user's pick of the direction, looked up among the buses there
	 * are now: by its port (or the port the user mapped it to), else by its
	 * kind and name; a found pick is noted afresh as the bus is now. */
	PickedBus resolveBusPick (bool input);
	/** The pick given up (its bus went): the program routes the track again. */
	void dropBusPick (bool input);
	/** The picks into a set, as the project keeps them ("InputBusPick",
	 * "OutputBusPick"), and back; a set without them has none (an undoable
	 * return to the routing by position keeps and gives them back so). */
	void storeBusPicks (FAttributes& attributes) const;
	void loadBusPicks (FAttributes& attributes);

	//--- Folders and buses
	ASlotFolder* getInsertFolder () const { return insertFolder; }
	ASlotFolder* getSendFolder () const { return sendFolder; }
	ASlotFolder* getOutputFolder () const { return outputFolder; }
	ASlotFolder* getFoldbackFolder () const { return foldbackFolder; }
	ASlotFolder* getDirectRoutingFolder () const { return directRoutingFolder; }
	/** Whether the user edited a slot of the channel's folders
	 * (ASlot::isEdited) or moved the pan of the channel's own panner (the
	 * strip's pan without a first send; KpxPanMark): neither is a node
	 * below the channel, so the channel's own touch leaves them out. */
	bool hasTouchedSlots () const;
	/** Clears the touches of the folders' slots, their devices and the own
	 * panner, and notes the panners' pans as saved. */
	void clearTouchedSlots ();
	/** "insert-slots" the inserts, "send-slots" the sends; null otherwise. */
	FUnknown* getSlotFolder (const char8* folderName) override;
	/** Strip types of the mixer windows and the strip sections
	 * (kpxchannelviews.cpp). */
	enum StripTypes : int32
	{
		kNoStripType = 100,
		kSmallStrip = 4096,  ///< KPXChannelStrip::kSmallStripKind
		kNormalStrip = 4097, ///< PChannelStrip::kNormalStripKind
		kEmptySection = 4225,
		kInsertSection = 4226,
		kEqSection = 4227,
		kEqCurveSection = 4228,
		kSendSection = 4229,
		kSends14Section = 4230,
		kSends58Section = 4231,
		kPannerSection = 4232,
		kMeterSection = 4233,
		kOverviewSection = 4234,
		kUserPanelSection = 4235,
		kStudioSendSection = 4236,
		kHardwareSection = 4237,
		kDirectRoutingSection = 4238,
		kSectionCount = 14, ///< 4225 to 4238
	};
	/** The skin view of a strip section: `<view name="ChannelStripSection"
	 * type="4226"/>` is the template the channel's strip type names. */
	static constexpr const char8* kStripSectionView = "ChannelStripSection";
	/** The templates of the normal and the small strip. */
	static constexpr const char8* kNormalStripTemplate = "KPXChannelStripNormal";
	static constexpr const char8* kSmallStripTemplate = "KPXChannelStripSmall";
	/** The template that serves the strip type on this channel (by its
	 * folders, equaliser, remote component and kind); null for none. */
	const char8* getStripTemplateName (int32 type);
	/** 4097 (normal) and 4096 (small): a new channel strip on this channel,
	 * made by the installed strip maker (none: no strip); the sections and
	 * the other types: the skin's template on the channel's controller;
	 * null for none or a template the skin lacks. */
	CmObject* createStrip (int32 type);
	/** Makes a channel strip (the view of types 4097 and 4096) that shows
	 * the channel through the template: the editors' KPXChannelStrip
	 * (editors/mixerstrip/kpxchannelstrip.h), installed at start-up (hook
	 * "KPXChannelStrip"). The caller owns the view. */
	using StripMaker = CmObject* (*) (KPXChannel* channel, const char8* templateName);
	/** Installs the maker and answers the one before. Main thread. */
	static StripMaker setStripMaker (StripMaker maker);
	CmObject* createView (int32 kind) override;
	using PMixerChannel::createView;
	/** List 0 the widths ("Narrow", "Wide"), list 1 one entry per section
	 * type 4225 to 4238 (empty where the channel cannot show it); a new
	 * value owned by the caller, null for other lists. */
	class UStringListValue* getStripSectionNames (int32 list);
	/** No plug-in in any insert slot. */
	bool hasEmptySlotRacks () const;
	KpxOpBus* getInputBus () const { return inputBusOp.get (); }
	KpxOpBus* getOutputBus () const { return outputBusOp.get (); }
	KpxOpBus* getOwnInputBus () const { return ownInputBus.get (); }
	KpxOpBus* getListenBus () const;
	/** Kinds with a bus of their own build it here; none in the base. */
	virtual KpxOpBus* createOwnInputBus () { return nullptr; }

	//--- Routing
	/** Inside a graph edit the process channel reads the bus (null: none);
	 * then meters, stream count and speaker name follow (change 1016). A
	 * bus the channel owns hands the routings into it over to the new one. */
	virtual void replaceInputBus (KpxOpBus* bus);
	/** Inside a graph edit the main output feeds the bus; solo links follow
	 * group, effect and output buses (change 1015). */
	virtual void setOutputBus (KpxOpBus* bus);
	/** The listen taps (only a channel with listen taps). */
	virtual void setListenBus (KpxOpBus* bus);
	/** The recorder tap (only a channel with one). */
	virtual void setRecorderBus (KpxOpBus* recorder);
	/** Sizes the recorder's buffer; input channels do. */
	virtual void prepareRecorder () {}
	/** Reshapes the input bus to the arrangement type (only with one). */
	virtual void setInputArrangementType (int32 type);
	/** The input bus's arrangement; empty (type -1) without one. */
	void getInputArrangement (ASpeakerArrangement& out) const;
	/** The output bus's arrangement, else the input's. */
	void getOutputArrangement (ASpeakerArrangement& out) const;
	/** An audio channel: the first input channel whose output bus contains
	 * its input bus. */
	KPXChannel* getInputChannel () const;
	/** Null is acceptable; device buses and recorders are not; nor a bus
	 * whose unit this channel already feeds (a loop). */
	virtual bool canConnectTo (KpxOpBus* bus) const;
	/** 0 connected, 1 not possible, 2 the channel itself. */
	int32 connectInputFrom (FUnknown* object);
	bool connectOutputTo (FUnknown* object);
	/** The translated text of a kind ("Audio", "Group Channel", ...,
	 * "Unknown" for the rest); kind 0 means the channel's own. */
	void getKindName (String& text, int32 kindOrZero) const;
	static void getKindNameOf (String& text, int32 kind);
	/** The colour of the channel's kind: one shared object that the next
	 * call overwrites (callers copy it). Main thread. */
	static const UColor& getKindColour (const KPXChannel* channel);
	/** The mixer's channels feeding this one (with sends: through sends as
	 * well); answers how many were appended. */
	int32 collectSources (std::vector<KPXChannel*>& list, bool includeSends)
	{
		return collectConnectedChannels (list, kSources | (includeSends ? kWithSends : 0));
	}
	int32 collectDestinations (std::vector<KPXChannel*>& list, bool includeSends)
	{
		return collectConnectedChannels (list, kDestinations | (includeSends ? kWithSends : 0));
	}
	/** Every mixer channel whose input bus is or contains the bus; false
	 * only without a bus. */
	static bool collectChannelsFedBy (const KpxOpBus* bus, std::vector<KPXChannel*>& list);
	/** The output-bus value takes the mixer's first output bus (its target
	 * told); false when the mixer has none. */
	bool assignDefaultOutputBus ();
	/** The output bus installed once more (after the input bus changed). */
	void reapplyOutputBus ();
	/** No insert, send or foldback slot is active. */
	bool isProcessingInactive () const;
	/** The channel's name to its folders. */
	void propagateName ();
	/** Every channel feeding (kSources) or fed by (kDestinations) this one,
	 * with kWithSends through sends as well; answers the number added. */
	int32 collectConnectedChannels (std::vector<KPXChannel*>& list, int32 flags);
	/** "InputBus" and "Slot%d SideChain%d": the routings into the input bus
	 * and into the side-chain buses of the insert effects; null when
	 * nothing routes into them (the caller's reference otherwise). */
	FAttributes* getSideChainState ();
	/** Reconnects what the state names; false for anything but an
	 * attribute set. */
	bool setSideChainState (CmObject* state);
	/** On: remembers the bypassed inserts and bypasses the folder; off:
	 * gives them back (or clears the folder's bypass). */
	void saveInsertBypass (bool on);
	/** On: active inserts whose effect delays by more than the threshold are
	 * disabled for now; off: only those are switched on again. */
	virtual void connectPlugins (bool on, int32 thresholdSamples);
	/** Whether the value's bus menu offers the bus as an enabled entry;
	 * false without a value or for the ID 0. */
	static bool isBusSelectable (KPXBusValue* value, int32 busId);
	/** The send targets of the process channel (null where none). */
	KpxOpBus* getSendTarget (int32 index) const;
	/** Send i feeds the bus (null: none); false without the send, or for a
	 * bus the channel may not feed (a device bus, a loop). Inside a graph edit. */
	bool setSendTarget (int32 index, KpxOpBus* bus);
	/** Studio send i (foldback slot i) feeds the bus (null: none), before or
	 * after the fader as its "prePost" says; false as for a send. Inside a
	 * graph edit. */
	bool setFoldbackTarget (int32 index, KpxOpBus* bus);
	KpxOpBus* getFoldbackTarget (int32 index) const;
	/** The mixer's pan law (0 to 4), which the sends and the panner pan with. */
	void setPanLawMode (int32 mode);

	//--- The panner device
	/** Places the panner device at the panner position while the main
	 * output feeds two or more speakers (made at the first need through the
	 * class registry; without that class the chain stays as it is) and
	 * shapes it to what reaches and leaves it; takes it out otherwise.
	 * Called after every change of the buses and the chain's shape. */
	void updatePanner ();
	/** Whether the kind pans at all; a kind without a panner (the control
	 * room, whose downmix stage sits there) leaves the position to itself. */
	virtual bool hasPannerPosition () const { return true; }
	/** The panner device (an object of the plug-in library), or null. */
	FObject* getPannerDevice () const { return pannerDevice; }
	IKpxChannelPanner* getPanner () const { return panner; }
	/** The same for every connected send and output slot: a panner device
	 * of its own at the panner position of its tap (the insert of the tap's
	 * output patcher) while the tap feeds two or more speakers, shaped to
	 * the tap's source and bus and panning with the mixer's law; taken out
	 * for a narrower bus or no bus. Called after every change of the taps'
	 * buses and the chain's shape. */
	void updateTapPanners () override;
	/** A send's bus or switch changed: its solo links follow. */
	void sendRouteChanged (int32 index) override;
	/** The channel's panner takes the sends' panners into its group of
	 * linked panners, switched by linkedPanner. */
	void linkSendPanners ();
	/** The panner device of send, output or studio-send slot i (kind as
	 * KpxProcessChannel::TapPannerKind), or null. The slot holds it (its
	 * child node). */
	FObject* getTapPannerDevice (int32 kind, int32 index) const;
	/** A slot's panner changed from outside (a restored set): it is shaped
	 * again. */
	void tapPannerChanged (IKpxChannelSlot* slot) override;
	/** Linked panners: while on, a pan edit of the channel's panner moves
	 * the pans of its sends' panners too (stored as "LinkedPanner"). */
	void setLinkedPanner (bool on);
	bool isLinkedPanner () { return linkedPanner.getValue () != 0; }

	//--- Direct monitoring (nodes under the mixer's direct-monitoring root).
	// Kinds that take no part (the control room's inputs) or keep nodes of
	// their own (studios) override the four; the destructor detaches only
	// the base's nodes, so a kind with nodes of its own lets them go in its
	// own destructor.
	virtual void attachDirectMonitoring ();
	virtual void detachDirectMonitoring ();
	virtual void updateDirectMonitoring ();
	virtual void resetDirectMonitoring ();
	/** The streams a bus inside this channel's own chain reaches (a merger
	 * bus that other channels send into: the control room's); the base has
	 * none. collectTargets asks the channel whose unit holds the bus. */
	virtual void routeDirectMonitoring (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth) {}
	/** Routing the device bus's monitoring stream comes with direct
	 * monitoring in the device layer. */
	void connectDirectMonitoring (KpxOpBus* deviceBus) {}
	/** The streams downstream of a bus: a device output bus's speakers whose
	 * ports monitor directly; the input bus of another channel, that
	 * channel's fader targets (depth bounds the walk: a loop ends). */
	void collectTargets (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth = 0);
	/** A device output bus's speakers whose first port monitors directly. */
	static void collectOutputTargets (KpxOpBus* bus, KpxDirectMonitoringTargets& list);
	/** A recorder's targets: the fader targets of the channels reading it. */
	void collectRecorderTargets (KpxOpBus* recorder, KpxDirectMonitoringTargets& list, int32 depth = 0);
	/** A send's (or output or studio-send slot's) targets: the
	 * destination's, through the channel's speakers, at the slot's level
	 * while it is on (silence while off). Nothing without a destination. */
	void routeSend (ASlot& slot, KpxOpBus* destination, KpxDirectMonitoringTargets& list, int32 depth = 0);
	/** The targets of the bus through the panner's direct-monitoring node
	 * when it has one (each speaker reaching the panner to the speakers it
	 * feeds, at the node's gains: the main panner's arrangements with tap
	 * kind -1, else the send or output slot tap's), else by the channel's
	 * speakers: a mono channel
	 * reaches every target speaker, another only its own speakers. The main
	 * output goes through the channel's panner, a send through its own. */
	void routeThroughPanner (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth = 0,
	                         IKpxChannelPanner* through = nullptr, int32 tapKind = -1, int32 tapIndex = 0);
	/** Through the direct-routing node when the channel has one, the main
	 * output's targets; then every output slot's (routeSend). */
	void collectChannelOutputs (KpxDirectMonitoringTargets& list, int32 depth = 0);
	void collectPannedOutputs (KpxDirectMonitoringTargets& list, int32 depth = 0) { collectChannelOutputs (list, depth); }
	/** The panned outputs and the studio sends after the fader through the
	 * main (fader) node; the studio sends before the fader beside it. */
	void collectFaderTargets (KpxDirectMonitoringTargets& list, int32 depth = 0);
	/** The fader targets' gains handed to their ports. */
	void applyDirectMonitoring ();
	/** The two listen path nodes: off both 0; direct: the first 1 (audio
	 * channels only while monitoring) and the second 0; else the second 1. */
	void setMonitorPathGains (bool on, bool direct);
	/** The direct-monitoring gain (the control room's), and the main node's
	 * while not muted. */
	void setDirectMonitorGain (float gain);
	float getDirectMonitorGain () const { return directMonitorGain; }
	KpxDirectMonitoringGainNode* getMonitorNode () const { return monitorNode; }
	KpxDirectMonitoringGainNode* getDirectRoutingMonitorNode () const { return directRoutingMonitorNode; }
	KpxDirectMonitoringGainNode* getListenPreMonitorNode () const { return listenPreMonitorNode; }
	KpxDirectMonitoringGainNode* getListenPostMonitorNode () const { return listenPostMonitorNode; }

	//--- The device's monitoring matrix (kpxchannelmonitoringmatrix.cpp)
	/** Builds the paths through the channel's stages to the device output
	 * ports it reaches (a device output bus, or through the channels reading
	 * a bus or recorder) and appends the streams entering it, one per speaker
	 * of its input, through its monitoring switch (throughMonitorSwitch).
	 * After the fader's node: the main output through the panner's node and
	 * the direct-routing node, the output slots, the sends and studio sends
	 * after the fader (each through its panner and its level's node) and the
	 * listen path after the fader; ahead of the fader the sends and studio
	 * sends before it and the listen path before it. Nothing without a fader
	 * node (depth bounds the walk). */
	void buildMonitoringStreams (KpxDirectMonitoringStreams& upstream, int32 depth = 0);
	/** The streams of a bus inside the channel's own chain that another
	 * channel feeds (the control room's merger input); the base has none. */
	virtual void monitoringStreamsInto (KpxOpBus* bus, KpxDirectMonitoringStreams& list, int32 depth) {}
	/** What enters the channel ahead of its fader through one stage of its
	 * own (the control room's listen level, a studio's talkback level): the
	 * walk's targets and the matrix's streams. Nothing without the stage. */
	void routeThroughStage (KpxDirectMonitoringGainNode* stage, KpxDirectMonitoringTargets& list, int32 depth);
	void monitoringStreamsThroughStage (KpxDirectMonitoringGainNode* stage, KpxDirectMonitoringStreams& list,
	                                    int32 depth);
	/** An input channel on a device input bus: every connection of the
	 * streams gets the port of the bus's pin of its speaker. */
	void assignMonitoringInputs (const KpxDirectMonitoringStreams& streams);
	/** The stage ahead of the fader that switches the channel's monitoring;
	 * the base has none and passes the streams on. */
	virtual void throughMonitorSwitch (const ASpeakerArrangement& arrangement, const KpxDirectMonitoringStreams& downstream,
	                                   KpxDirectMonitoringStreams& upstream);
	/** The device matrix was built anew or went: the channel applies its
	 * monitoring again (the audio channel switches between the engine and
	 * the device). */
	virtual void applyDirectMonitoringLevels () {}
	/** The streams of the matrix that a bus leads to. */
	void monitoringStreamsOf (KpxOpBus* bus, KpxDirectMonitoringStreams& list, int32 depth);
	/** The streams entering a tap of the channel towards the bus, one per
	 * input speaker: through the panner's node (tapKind -1: the channel's
	 * panner; else that tap panner's arrangements), else by the channel's
	 * speakers (a mono channel reaches every speaker). */
	void monitoringStreamsThrough (KpxOpBus* bus, IKpxChannelPanner* through, int32 tapKind, int32 tapIndex,
	                               const ASpeakerArrangement& own, KpxDirectMonitoringStreams& list, int32 depth);
	/** A slot's paths (an output slot, a send or a studio send) through its
	 * panner and its level's node. */
	void monitoringStreamsOfSlot (ASlot& slot, KpxOpBus* destination, const ASpeakerArrangement& own,
	                              KpxDirectMonitoringStreams& list, int32 depth);

	//--- Meters
	/** The meter arrays follow the arrangement at the meter point. */
	void updateMeterArrays ();
	/** The processing channel meters where "vuSelect" says (0 the input,
	 * 2 post-fader, else the output); the meter arrays follow. */
	void applyMeterSelect ();
	/** Levels reset to 0 (with resetLevels; what the feed had waiting goes
	 * too), held maxima to 0; with resetPeak "peak" and "clip" too, and
	 * still for 250 ms. */
	void resetMeters (bool resetLevels, bool resetPeak);
	int64 getPeakHoldUntil () const { return peakHoldUntil; }
	/** The channel's meter feed (made on first use): the levels its
	 * processing metered, published on the user interface's clock. */
	KpxChannelMeterFeed& getMeterFeed ();
	/** The feed's update at the channel's fall-back rate: levels, held
	 * maxima with hold (without, they read 0), the summed "allMeter" and
	 * its maximum; false when skipped (too soon, no meters). passMs as the
	 * feed's (KpxChannelMeterFeed::updateMeters). Main thread. */
	bool updateMeters (bool hold, int64 passMs = -1);
	/** The fall-back rate of the levels, per second (2.0 at first). */
	void setMeterFalloff (float rate) { meterFalloff = rate; }
	float getMeterFalloff () const { return meterFalloff; }

	//--- The node
	const PParameterTable* getParameterTable () const override;
	/** The channel's own values (routing, parameter block, listen); the
	 * rest goes to the mixer channel. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "source"/"target", "mixerIndex", the mixer's "listenPos" and
	 * "listenDefeat", the node's paths, "inserts"/"sends"/"outputs"/
	 * "foldbacks"/"directRouting" (none here), "speakerName", "meter" and
	 * "meterMax" (an index or a speaker), the bus values' sub-values;
	 * "outputBusEnable" only with direct routing. The meter feed keeps what
	 * "peak", "clip", "allMeter" and "allMeterMax" answer while
	 * PMixerChannel::getPathGeneration stands: no channel class answers or
	 * hides them by its state (a channel that shows another's meters points
	 * its proxies there, showInputMeters). */
	UValue* getValueByPath (const char8* path) override;
	/** The mixer channel's words, then the kind words ("disk", "synth",
	 * "submixer", "fxmixer", "input", "output", ...), the devices and
	 * folders ("hasInputFilter", "hasEQs", "hasInserts", "hasSends",
	 * "hasStudioSends", "hasDirectRouting"), counts ("hasInsert8",
	 * "hasSend2", "hasFoldback1", "hasUsedPreFoldback1"), "hasTarget",
	 * "hasSourceInputChannel", "showsAudioInputHardware", "listenButton"
	 * (only with a control room), the panner's words, and always
	 * "kpxchannel", "hasInputGain", "showsRemote", "useLogaVuMeter",
	 * "hasListen". */
	bool queryFeature (const char8* name) override;
	/** The title when there is one (true even for unknown tags). */
	bool getParameterTitle (int32 tag, String& out);
	/** "routing" for 4101, 4102 and 4119, "mute" for 4111; null otherwise. */
	const char8* getParameterCategory (int32 tag) const;
	/** Tag 1025 through the fader law; others unchanged. */
	float toNormalized (int32 tag, float value) override;
	float fromNormalized (int32 tag, float value) override;
	/** The speaker name value, made on first use and set from the input
	 * (updateArrangementText). */
	KpxSpeakerArrStringValue* getSpeakerArrangementValue ();
	/** The text of the channel's arrangement: the input's name; kinds that
	 * convert their signal show more. */
	virtual void updateArrangementText (KpxSpeakerArrStringValue& text);
	/** A kind-5 channel keeps its mixer index. */
	void setMixerIndex (int32 index);

	//--- The values (tests and kinds)
	KPXVolumeValue& getVolumeValue () { return volume; }
	KPXBusValue& getInputBusValue () { return inputBus; }
	KPXBusValue& getOutputBusValue () { return outputBus; }
	UValue& getMuteValue () { return mute; }
	UValue& getSoloValue () { return solo; }
	UValue& getListenValue () { return listen; }
	UValue& getListenPosValue () override { return listenPos; }
	/** IKpxProcessChannelOwner: the parameter table's value of the tag. */
	UValue* getOwnerParameter (int32 tag) override { return getParameterValue (tag); }
	UIntValue& getStreamCountValue () { return streamCount; }
	UIntValue& getMeterCountValue () { return meterCount; }
	UIntValue& getMonitorModeValue () { return monitorMode; }
	UValue& getDirectRoutingEnableValue () { return directRoutingEnable; }
	KpxChannelMeterValue& getMeterLevels () { return meterLevels; }
	KpxMeterFloatValue& getPeakValue () { return peakValue; }
	UValue& getClipValue () { return clipValue; }
	uint32 getInsertBypassMask () const { return insertBypassMask; }
	/** The track channel count for the input menus: audio channels with a
	 * track answer its channel count; 0 here. */
	virtual int32 getTrackChannelCount () const { return 0; }
	/** The preview channel lists every recorder bus. */
	virtual bool isPreviewChannel () const { return false; }

	//--- Freezing
	/** The freeze command: freezes (on) or unfreezes the channel through the
	 * installed freeze handler (the export library's); false without one.
	 * The value "freeze" (tag 4113) and the message "FreezeChannel" reach it;
	 * the value then shows whether the channel is frozen. Answers whether
	 * the channel is frozen afterwards. */
	bool freeze (bool on, int32 unfreezeChoice, double maxTailSeconds);
	using FreezeHandler = bool (*) (KPXChannel& channel, bool on, int32 unfreezeChoice, double maxTailSeconds);
	/** Installs the process-wide freeze handler (null: none); answers the old one. */
	static FreezeHandler setFreezeHandler (FreezeHandler handler);
	/** Frozen: the process channel plays the freeze player in place of the
	 * chain up to the freeze point; unfrozen: the player goes (its file is
	 * deleted with it unless it is kept) and the chain runs again. Inside a
	 * graph edit. */
	void setFrozen (bool frozen, int32 reserved = 0, int32 reloading = 0);
	bool isFrozen () const { return freezePlayer.get () != nullptr; }
	/** The freeze player, when there is one, lets go of the file it holds
	 * open; its next read opens it again. The audio-system device calls it
	 * for every channel when it is suspended, once its loads are held (so
	 * no load reads the file meanwhile). Main thread. */
	virtual void updateFreeze ();
	/** Lock kinds of setLockState. */
	enum LockKinds : int32
	{
		kOtherLock = 0,
		kFreezeLock = 1,
	};
	/** A click on listen (tag 4111) sets the mixer's listen mode: 2
	 * (exclusive) with Command held, else 1; other values as the mixer
	 * channel's (solo and selection clicks). */
	int32 handleModifierClick (FUnknown* value, int32 modifiers) override;
	/** The solo manager's mode in which a solo click toggles solo defeat. */
	static constexpr int32 kSoloDefeatMode = 3;
	/** The insert folder's "reset". */
	static constexpr int32 kInsertResetTag = 4099;
	/** Freezing (kind 1) locks and unlocks with the frozen state: nothing
	 * while that already differs. Another unlock of a frozen channel only
	 * disables the freeze switch. Otherwise the freeze switch shows the
	 * frozen state (kind 1) or is enabled while unlocked (kind 0); locking
	 * switches record and monitoring off (as user changes); record,
	 * monitoring, the insert editor switch, the input bus, the inserts'
	 * reset and the effect type of the inserts before the fader are enabled
	 * only while unlocked; then the node's lock. Main thread. */
	void setLockState (bool locked, int32 lockKind);
	/** A channel that holds a freeze player looks for its file (the
	 * application's freeze folder, "GetFreezeParams"); found, it is frozen
	 * again, else unfrozen with a load warning naming it. True when frozen. */
	bool reloadFreeze ();
	/** Sends "GetFreezeParams" (with "Device" = the channel when given) to
	 * the freeze parameters' source: the object set, else the running
	 * application. True when it answered 1; the message then holds "Path"
	 * (the folder), "Start" and "End" (seconds). */
	static bool askFreezeParams (KPXChannel* device, FMessage& message);
	/** The object asked instead of the application (null: the application);
	 * answers the old one. Main thread.
	 * The program leaves it unset: without one the running application answers. */
	static CmObject* setFreezeParamsSource (CmObject* source);
	/** Keep (or delete, when the player goes) the freeze files. */
	void setKeepFreezeFiles (bool keep);
	/** A new freeze player on the finished freeze stream (replacing one held). */
	void createFreezePlayer (AudioStream* stream);
	KpxOpFreezePlayer* getFreezePlayer () const { return freezePlayer.get (); }
	UValue& getFreezeValue () { return freezeValue; }
	/** "FreezeChannel" ("keepFreezeFiles", default 0; "maxTail", default
	 * 5.0 s) toggles the frozen state; the rest goes to the mixer channel. */
	int32 handleMessage (FMessage* message) override;
	/** "SlotDragView": the drag view of the slot the element names
	 * (folder "insert-slots" or "send-slots", slot from 1), made by the
	 * installed maker (none: no view); the rest as the mixer channel. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;
	/** Makes the drag view of a slot on the frame: the editors'
	 * ASlotDragView (editors/mixerstrip/aslotdragview.h), installed at
	 * start-up. Borrows folder and slot. */
	using SlotDragViewMaker = CmObject* (*) (const URect& frame, ASlotFolder* folder, ASlot* slot);
	/** Installs the maker and answers the one before. Main thread. */
	static SlotDragViewMaker setSlotDragViewMaker (SlotDragViewMaker maker);
	/** The attribute form (kpxchannelattributes.cpp): the node's keys,
	 * then "Name", "GroupName", "Type", the input filter ("InputFilter",
	 * "InputGain", "InputPhase"), "Volume", the inserts, the equaliser
	 * ("EQPosition", "EQ"), the compressor, "SendFolder", "Panner", "Solo"
	 * and "SoloFlag", the meter point and range, "Monitor", the buses
	 * ("OwnInputBus", "InputBusValue", "OutputBusValue", "OutputBus"),
	 * "FreezePosition", "ChannelFreezePlayer", "Listen Mode",
	 * "LinkedPanner", "IDString", "Tag", "foldbackSendFolder" and the click
	 * ("clickEnable", "clickVolume", "clickPan"). Always true. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Whether writeStoredEntries can write the channel: an input or an
	 * output channel holding nothing that only the set form writes (no
	 * child nodes, stage device, loaded insert, send or foldback rack,
	 * freeze player). */
	bool canWriteStoredEntries ();
	/** The entries of storeAttributes written straight into the binary
	 * attribute form, byte for byte what its set writes, with no set of
	 * entries made but the buses' (a project's save of many channels). */
	void writeStoredEntries (FAttributeWriter& writer);
	/** "SoloFlag" as stored: bit 0 the user's own mute, bit 3 solo defeat;
	 * with the channel soloed, where its solo came from (below; neither in
	 * older files). */
	int32 storedSoloFlag ();
	static constexpr int32 kStoredUsersSolo = 0x10;  ///< the user switched the solo on here
	static constexpr int32 kStoredSpreadSolo = 0x20; ///< the solo spread here from elsewhere
	/** What readStoredEntries made of a stored set. */
	enum StoredRead : int32
	{
		kReadStraight, ///< read into the record: applyStoredEntries
		kNeedsSet,     ///< the set holds what only the tree reads (or the channel does)
		kReadFailed,   ///< malformed bytes
	};
	/** What a device restore takes of the channel's stored set, read straight
	 * from the binary attribute form by readStoredEntries (mixer/kpxchannelstored.h). */
	struct StoredRestore;
	/** A device restore of the set at the reader's cursor, read straight
	 * into the record (no set of entries made but the stages' and the
	 * panner's settings, which their devices read as trees); the cursor
	 * past the set. A channel or a set that needs more than the record
	 * holds (a freeze player, sends, a rack not restored to what it holds,
	 * values in another form) answers kNeedsSet: its owner reads the set as
	 * a tree for loadAttributesMode. */
	StoredRead readStoredEntries (FAttributeReader& reader, StoredRestore& record);
	/** loadAttributesMode (kDeviceRestore) of the set the record was read
	 * from, in its order. */
	void applyStoredEntries (const StoredRestore& record);
	/** A stage's stored settings of the record (under its key, else under
	 * the older key) loaded, when it holds some. */
	void loadStoredStage (const StoredRestore& record, int32 kind);
	/** loadAttributesMode in mode 0. */
	bool loadAttributes (FAttributes& attributes) override { return loadAttributesMode (attributes, kFullRestore); }
	/** Reader modes of the attribute form. */
	enum LoadMode : int32
	{
		kFullRestore = 0,   ///< everything: name, solo, identity, buses
		kDeviceRestore = 1, ///< inserts reset first; no name, solo, identity or output bus
		kDeviceBuses = 2,   ///< no name, solo or identity; the buses are read
		kTrackSettings = 3, ///< a track's settings onto its channel: no name, solo, identity or buses
	};
	/** Bits of the load-option word. */
	enum LoadOptions : int32
	{
		kLoadProcessingOnly = 1 << 4, ///< only the processing part of a track preset
		kLoadKeepIdentity = 1 << 8,   ///< the target keeps its identity
	};
	/** The process-wide load-option word (main thread); answers the old one.
	 * Whoever sets it puts the old word back when done. The program leaves
	 * it unset: its bits belong to applying a track preset's processing
	 * part and keeping a target's identity, which this edition does not
	 * offer; every read is then the full one. */
	static int32 setLoadOptions (int32 options);
	static int32 getLoadOptions ();
	/** Reads the attribute form in the mode; keys absent leave their values
	 * (but "Listen Mode" and "LinkedPanner" off). Keys channels wrote
	 * before ("DeviceNode Name", the stages' older keys) are read too. The
	 * processing stays switched off until the next updateProcessing.
	 * Always true. */
	bool loadAttributesMode (FAttributes& attributes, int32 mode);
	/** The binary channel record of project archives: the name, the
	 * version, then (for a current record) one sized block; an older
	 * record (version up to kLegacyRecordLimit) goes to readLegacyRecord in
	 * mode 0 and fails in the others. Counts and sizes are bounded by the
	 * block; a part that does not read stops the block there (what was read
	 * stays) and reading goes on at the block's end. True when the record
	 * was read and the archive reports no error. */
	bool loadBinary (FArchive& archive, int32 mode);
	/** Kinds 7, 8, 9, 10, 12, 15 and 16: an output bus of their own, stored
	 * with the channel. */
	static bool ownsOutputBusKind (int32 kind);
	/** Listening is offered while the edition has a control room: its listen
	 * path is where a channel's listen switch is heard. */
	static bool isListenOffered ();
	/** An audio channel asks itself (posted) to size its buffers for its
	 * input bus's channels ("SetupBuffers", "Channels"). */
	void postSetupBuffers ();
	/** "inputFilter", "eqs" ("eq") and "compressor" ("comp"): the stage
	 * devices; "inserts", "sends" (any case), "outputs", "foldbacks",
	 * "directRouting" (any case), with "/name" a lookup in the folder;
	 * "panner", "mixerdevice", "sourceInputChannel"; else the base's. */
	FUnknown* getComponentByName (const char8* name) override;
	/** Channels that host their own input filter (the monitoring channels)
	 * get no stages. */
	virtual bool hasOwnStages () const { return false; }
	/** The stage of a kind (IKpxChannelStage::Kind), borrowed; null without. */
	class IKpxChannelStage* getStage (int32 kind) const;

	// ---- remote control and automation targets (kpxchannelremote.cpp, main thread) ----
	/** The tag and device a remote parameter number names: the channel's
	 * volume and mute, the input filter's gain and phase, the panner's
	 * positions, the equaliser's switches and bands, the sends' switches,
	 * pre/post and levels, the insert slots' plug-in parameters. False with
	 * tag -1 for a number no row maps; false with tag -2 for the numbers
	 * known to stay unmapped. A row whose device or value is missing lets
	 * the search go on. */
	virtual bool mapRemoteParameter (int32 number, int32& tag, PDeviceNode*& target) const;
	/** The device that owns an automatable tag: the panner's positions on
	 * the panner, volume (1025) and mute (1027) on the channel; false for
	 * any other tag. */
	bool findAutomationTarget (int32 tag, PDeviceNode*& target) const;
	/** A change of a parameter performed through the device node (a remote
	 * control, automation), answered where the channel's values take it:
	 * "inputBus" (4101) is set as a user change unless the audio system
	 * records (then it is dropped, and the user is told why once a
	 * recording), "outputBus" (4102) is set as a user change; "name" (1024)
	 * goes to the folders (and the input bus of a group or an effect
	 * return); "volume" (1025) to the parameter block, the peak
	 * reset unless the fader is being dragged; "mute" (1027) and "solo"
	 * (1028, off for a defeated channel) through the solo manager;
	 * "monitor" (4001) and "monitorMode" (4048) switch the monitoring;
	 * "clip" (4011) resets the meters; "vuSelect" (4103) moves the meter
	 * point; 4109 links the panner to the sends' panners. The node is
	 * marked touched. A nested call (a reaction that changes a parameter
	 * again) answers true at once. False for tags not taken here. Main
	 * thread. */
	bool onParameterChanged (int32 tag, int32 value);
	/** The node's setter from a normalized number; an input-bus change
	 * while the audio system records is dropped (and told once) as on the
	 * parameter path, before the value moves. Main thread. */
	bool setParameterValueNotify (int32 tag, float normalized) override;
	/** Input monitoring on or off (nothing here; the audio track channel
	 * switches its track source). */
	virtual void setMonitoring (bool on) {}
	/** The words told when an input change is dropped while recording. */
	static std::u16string describeInputChangeRefused (const String& channel);
	/** How many such refusals were told (process-wide; tests). */
	static int32 countInputChangeRefusalsTold ();
	/** The key of the panner's settings in the channel's attribute form. */
	static constexpr const char8* kPannerSettingsKey = "Panner";
	/** Hands a stored "Panner" set (null: nothing) to the panner device in
	 * the reader mode, inside a graph edit, and shapes the panner again;
	 * without a device yet the set is kept for the one updatePanner makes. */
	void restorePannerSettings (FAttributes* settings, int32 mode);
	//--- Kpx::IControllerHandler
	int32 getMaxInputKind () override { return 3; }
	int32 getMaxOutputKind () override { return 3; }
	int32 getControllerQuery () override { return 0; }
	//--- Kpx::IChannel
	tresult fillBusDescriptor (FUnknown* descriptor) override;
	//--- IConnector
	int32 connect (FUnknown* object) override { return connectInputFrom (object); }
	bool isConnected (FUnknown* object) override { return connectOutputTo (object); }

	// ---- automation (main thread) ----
	/** Asks for more automation updates (one per block). Any thread. */
	void requestAutomationUpdate (int32 count = 1);
	/** Either ends the compact record step of the channel's blocks (the
	 * automation is read there). */
	void setAutomationActive (bool on);
	int32 countPendingUpdates () const
	{
		return requestedUpdates.load (std::memory_order_acquire) - appliedUpdates.load (std::memory_order_acquire);
	}
	/** The ranges applied so far and the last one (seconds). Any thread. */
	int64 countAutomationRuns () const { return automationRuns.load (std::memory_order_acquire); }
	double getLastAutomationStart () const { return lastStart.load (std::memory_order_acquire); }
	double getLastAutomationEnd () const { return lastEnd.load (std::memory_order_acquire); }
	IAutomationProcessor* getAutomationProcessor () override { return this; }
	/** The mixer channel that owns the process channel; null for none (or
	 * an owner that is no mixer channel). Main thread. */
	static KPXChannel* ownerOf (const KpxProcessChannel* channel);

	// ---- IAutomationProcessor ----
	void processAutomation (double startSeconds, double endSeconds) override;
	bool isAutomationActive () override { return automationActive.load (std::memory_order_acquire); }
	bool takeAutomationUpdate () override;
	bool hasPendingUpdate () override { return countPendingUpdates () != 0; }
	/** The update counts and the active flag, side by side. */
	const void* getBlockWords () const override { return &requestedUpdates; }
	/** The root's step epoch moves on (KpxProcessRoot::noteStepChange). */
	void noteAutomationChange () const;

protected:
	/** The owner of a bus that is a child bus; null otherwise. */
	static KPXMixerDevice* mixer ();
	/** Marks the mixer changed when it stores this channel (an input or an
	 * output channel). */
	void markMixerStateChanged ();
	void setOwnInputBus (KpxOpBus* bus);
	/** Resets the channel to its start (unity, monitoring off, meter point,
	 * meters, listening); full also forgets the selection. */
	void resetChannel (bool full);
	/** The bus choice codes of the kind. */
	static void busCodesOf (int32 kind, int32& inputCode, int32& outputCode);
	/** After the user's own bus choice: with Shift+Option every other
	 * selected channel (not an input or output channel; for the input, one
	 * of as many input channels) takes the same bus; with Shift they take
	 * the buses of the next input (output) channels in turn, wrapping
	 * around, or the next sub-buses of this channel's output bus when it is
	 * one. The controller's modifiers are cleared first. */
	void propagateBusChoice (bool input);
	/** A value of the table is one of the channel's own (by tag). */
	UValue* ownValue (int32 tag);
	/** Whether the output bus or a switched-on send reaches fed's input
	 * bus, a group, effect or output bus (both channels of kinds that take
	 * part in solo). */
	bool reachesForSolo (KPXChannel* fed);
	/** The buses a solo of this channel reaches: its output bus and the
	 * targets of its switched-on sends that are group, effect or output
	 * buses (none for a kind that takes no part in solo). */
	using SoloTargets = std::vector<const KpxOpBus*>;
	void soloTargets (SoloTargets& targets) const;
	/** Whether one of the targets reaches fed's input bus (the bus or one
	 * of its sub-buses), fed of a kind that takes part in solo. */
	static bool soloTargetsReach (const SoloTargets& targets, const KPXChannel* fed);
	/** Whether any channel's targets could reach this channel's input bus:
	 * it is a group, effect or output bus or holds one. */
	bool canBeReachedForSolo () const;
	/** The solo link with fed after the routes that hold now: made where
	 * this channel reaches it (a soloed feeder's new link solos what it
	 * feeds), taken away where it no longer does (what only this soloed
	 * channel fed releases its solo). */
	void syncSoloLink (KPXChannel* fed);
	/** syncSoloLink with every other channel of the mixer: as feeder
	 * (after its output bus or a send changed) or as fed (after its input
	 * bus changed). */
	void refreshSoloLinks (bool asFeeder);
	/** The user's mute, solo or solo-defeat change through the manager
	 * that knows the channel; the values then show what holds. */
	void soloValueChanged (UValue* sender, PSoloManager& manager);
	/** Takes the graph edit the channel's processing lives in (null without a root). */
	KpxProcessRoot* beginEdit ();
	static void endEdit (KpxProcessRoot* root);
	/** The root beginEdit edits: the process channel's, else the program's. */
	KpxProcessRoot* editRoot () const;
	static uint64 takeSerial ();

	const uint64 serial = takeSerial ();
	int32 kind = 0;
	KPXChannelConfig config;
	UIntValue streamCount {0, 1};
	UValue resetValue;
	UValue bypassAll;
	UValue ioChanged;
	UValue editSetting;
	UValue editInsert;
	UIntValue automationMeter {0, 1};
	UValue recordEnable;
	UIntValue monitorMode {0, 2};
	UValue monitor;
	UValue mute;
	UValue solo;
	UValue soloDefeat;
	KPXVolumeValue volume;
	KPXBusValue outputBus;
	KPXBusValue inputBus;
	UValue directRoutingEnable;
	UValue linkedPanner;
	UValue freezeValue;
	UValue compressorPreEq;
	int64 peakHoldUntil = 0;
	float meterFalloff = 2.0f;
	KpxMeterFloatValue peakValue;
	UValue clipValue;
	UIntValue vuSelect {0, 1};
	UIntValue vuRange {0, 1};
	UIntValue meterCount {0, 1};
	KpxChannelMeterValue meterLevels;
	KpxMeterFloatValue allLevel;
	KpxMeterFloatValue allLevelMax;
	UValueProxy meter;
	UValueProxy allMeter;
	UValueProxy allMeterMax;
	UValueProxy peak;
	UValueProxy clip;
	UValueProxy vuCount;
	std::unique_ptr<KpxChannelMeterFeed> meterFeed; ///< made on first use
	UValue listen;
	UValue listenPos;
	UValue click;
	KPXVolumeValue clickVolume;
	KPXPanValue clickPan;
	KpxDirectMonitoringGainNode* monitorNode = nullptr;
	float directMonitorGain = 1.0f;
	KpxDirectMonitoringGainNode* directRoutingMonitorNode = nullptr;
	KpxDirectMonitoringGainNode* listenPreMonitorNode = nullptr;
	KpxDirectMonitoringGainNode* listenPostMonitorNode = nullptr;
	/** Counted: the root the nodes above joined, held from attach to
	 * detach, so that a detach after the mixer went (or changed its root)
	 * still takes them out of it. */
	KpxDirectMonitoringRoot* monitoringRoot = nullptr;
	KpxProcessChannel* processChannel = nullptr; ///< counted
	FObject* pannerDevice = nullptr;              ///< counted; made by the first updatePanner that needs it
	KpxPanMark ownPanMark;                        ///< the own panner's pans as the project holds them
	IKpxChannelPanner* panner = nullptr;          ///< the device's face (no reference of its own)
	IPtr<FAttributes> storedPannerSettings;       ///< "Panner" read before the device existed; handed over when it is made
	struct BusPick
	{
		bool picked = false;     ///< the user chose this direction's bus
		IPtr<FAttributes> named; ///< the bus as the project names it (its port, kind and name)
		/** This session's number of the bus last found for the pick (0 after
		 * a load): of two buses on one port it is the one, and a missing port
		 * (an alias port alone) the user maps moves that bus onto another
		 * port, where it stays the pick. */
		int32 bus = 0;
		bool missing = false; ///< the bus's port was missing when it was found
	};
	BusPick busPicks[2]; ///< the output's, then the input's
	/** The user's choice of the bus value of the direction, noted as its pick. */
	void noteBusPick (bool input);
	int32 storedPannerMode = 0;                   ///< the reader mode of storedPannerSettings
	int32 pannerShape[4] {};                      ///< type and count of what the panner was shaped to, in and out
	struct TapPanner
	{
		int32 shape[4] {}; ///< as pannerShape; the device is the slot's
	};
	/** Slot i of the folder feeds the bus through the process channel's
	 * operation (connect), inside a graph edit; false as setSendTarget. */
	bool setSlotTarget (ASlotFolder* folder, int32 index, KpxOpBus* bus,
	                    void (KpxProcessChannel::*connect) (int32, KpxOpBus*));
	std::vector<TapPanner> tapPanners[3]; ///< what the sends', output slots' and studio sends' panners were shaped to, by slot index
	IPtr<KpxOpBus> inputBusOp;
	IPtr<KpxOpBus> outputBusOp;
	IPtr<KpxOpBus> ownInputBus;
	ASlotFolder* insertFolder = nullptr; ///< counted, like every folder
	ASlotFolder* sendFolder = nullptr;
	ASlotFolder* outputFolder = nullptr;
	ASlotFolder* foldbackFolder = nullptr;
	ASlotFolder* directRoutingFolder = nullptr;
	KpxSpeakerArrStringValue* speakerNameValue = nullptr;
	IPtr<KpxOpFreezePlayer> freezePlayer;
	bool freezeApplied = false; ///< the player plays in the process channel
	uint32 insertBypassMask = 0;
	String tagText;
	bool legacyConversionPending = false;
	int32 legacySends[8] {-1, -1, -1, -1, -1, -1, -1, -1};
	int32 legacyInputBus = -1;
	int32 legacyOutputBus = -1;
	int32 legacyStateFlags = 0;
	int32 legacyCompressor[2] {};
	/** The input filter, equaliser and compressor (counted); a copy has none. */
	class IKpxChannelStage* stages[3] {};
	/** Each stage's settings as read, kept while no stage takes them (its
	 * module missing), so a save writes them back unchanged. */
	IPtr<FAttributes> storedStages[3];
	void buildStages ();
	void reshapeStages ();
	void releaseStages ();
	/** A stage's settings under its key ("InputFilter", "EQ", "Compressor"):
	 * the device's attribute form, or the settings kept while it has none. */
	void storeStage (FAttributes& attributes, int32 stageKind);
	/** storeStage straight into the binary form. */
	void writeStage (FAttributeWriter& writer, int32 stageKind);
	/** Reads the stage's key, else the key channels wrote before
	 * ("InputFilterStage", "EqualizerStage", "CompressorStage"). */
	void loadStage (FAttributes& attributes, int32 stageKind);
	/** The settings read to the stage's device, or kept (a copy) while it
	 * has none. */
	void loadStageSettings (FAttributes& settings, int32 stageKind);
	/** The device of the stage, null when it has none. */
	PDeviceNode* getStageDevice (int32 stageKind) const;
	static bool hasStoredStage (FAttributes& attributes, int32 stageKind);
	float legacyPan[2] {};

	/** One insert record of an older record; false when the stream ran out. */
	bool readLegacyInsert (FArchive& archive);
	bool enableAfterLoad = false;
	std::atomic<int32> requestedUpdates {0};
	std::atomic<int32> appliedUpdates {0};
	std::atomic<bool> automationActive {false};
	std::atomic<int64> automationRuns {0};
	std::atomic<double> lastStart {0};
	std::atomic<double> lastEnd {0};

private:
	/** An input change dropped during the current recording was told. */
	bool inputRefusalTold = false;
	/** Whether a notification of the volume is a change to save: inside an
	 * edit bracket only when the fader moved since the bracket began. */
	bool volumeEditMoved ();
	bool volumeEditOpen = false;
	float volumeAtEditBegin = 0.f;
	/** True while the audio system records: an input change is dropped;
	 * the first drop of a recording is told. */
	bool refuseInputChange ();
	ASynthSlot* soloPartner = nullptr;
	bool partnerHeardSolo = false; ///< the solo state the partner last heard
	/** Tells the solo partner when the solo state differs from what it heard. */
	void tellSoloPartner ();
	/** The channel's panner, then every send, output and studio-send slot's
	 * panner that exists. */
	template <class F> void forEachPanner (F&& visit);
	void construct ();
	/** Proxies, targets and ranges of the members (every constructor). */
	void bindMembers ();
};
