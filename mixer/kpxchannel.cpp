/*
 * Runs one mixer channel's life: it picks a configuration for the channel's kind, builds slot
 * folders and a process channel from it, and keeps the engine in step with the channel's values.
 * Control passes from construction to setup, which joins the process channel to the graph.
 * updateProcessing then routes stored bus choices once the buses exist, and updateFrom turns later
 * value changes into routing, gain, meter or listen settings. A copied channel shares the process
 * channel and folders with its original, so teardown asks who owns the processing before it
 * touches the graph. Changes to the graph are bracketed by an edit begun and ended on the same
 * root.
 */
#include "mixer/kpxchannel.h"

#include "mixer/ikpxchannelstage.h"
#include "mixer/kpxchannelmeterfeed.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/signal/volumehelper.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fmessenger.h"
#include "core/fvariant.h"
#include "core/systhread.h"
#include "devices/ports/pstudiolink.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "transport/solo/psolomanager.h"
#include "objects/cmstring.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "values/ivalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (KPXChannel, &PMixerChannel::metaClass, 1);
DEFINE_UVALUE_CLASS (KpxSpeakerArrStringValue, &UStringValue::metaClass, 1);

// The process channel reads the meter selection by the core's tag.
static_assert (KPXChannel::kVuSelectTag == IKpxProcessChannelOwner::kVuSelectTag);

// Goes from the engine's channel back to the mixer's through the stored owner. The dynamic cast
// answers null when the owner is some other kind of object, and a null channel or a cleared owner
// gives null too.
KPXChannel* KPXChannel::ownerOf (const KpxProcessChannel* channel)
{
	return channel ? dynamic_cast<KPXChannel*> (channel->getOwner ()) : nullptr;
}

// Answers a borrowed pointer. The reference queryInterface added is given back at once, so the
// result holds only as long as the caller keeps its own reference to the unknown. A null unknown,
// or one that does not offer FObject, gives null.
FObject* objectOfUnknown (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&object)) != kResultOk ||
	    !object)
		return nullptr;
	object->release (); // the caller's reference keeps it
	return object;
}

//------------------------------------------------------------------------
// Edition features and configuration records
//------------------------------------------------------------------------

namespace {

// One feature of the table below. Counts and positions are held as floats, the form the
// application's feature list is given, and become integers when they are read.
struct EditionValue
{
	const char8* name;
	float value;
};

// The recording edition's feature values for the mixer's channel records.
constexpr EditionValue kRecordingEdition[] = {
    {"kNumInsertsFx", 8},       {"kNumPreInsertsFx", 6},       {"kEqPosition", 6},        {"kNumMasterInsertsFx", 8},
    {"kNumMasterPreInsertsFx", 6}, {"kMasterEqPosition", 6},   {"kNumSendsSlotFx", 8},    {"KPX_USE_CONTROLROOM", 0},
    {"TRACKMIXER_INPUTS", 0},   {"kMaxGroupChannels", 0},      {"kMaxFxChannels", 0},     {"kNumSynthFx", 0},
    {"kMaxTiroxInputPins", 256}, {"kMaxTiroxOutputPins", 256},
};

/** Installed records of the audio, input, output and talkback kinds (main thread). */
struct InstalledRecords
{
	// Whether a record is installed at the index. This flag decides and not the record's content,
	// so an installed record that equals the default still replaces the one forKind would build.
	bool set[4] = {};
	KPXChannelConfig records[4];
};

// A static inside the function is constructed at the first call, so the records can be used
// whatever the order in which the program's static objects are initialised.
InstalledRecords& installed ()
{
	static InstalledRecords records;
	return records;
}

// Maps a channel kind to its place in InstalledRecords. Every other kind gives -1, so callers must
// test the result before they index with it.
int32 installedIndex (int32 kind)
{
	switch (kind)
	{
		case KPXChannel::kAudioChannel: return 0;
		case KPXChannel::kInputChannel: return 1;
		case KPXChannel::kOutputChannel: return 2;
		case KPXChannel::kTalkbackChannel: return 3;
		default: return -1;
	}
}

// One flag for all channels, not one per channel. While it is set, updateFrom skips its reactions
// to changed values and passes the message straight to the base class.
bool channelsLoading = false;
bool channelsRoutedByProgram = false; ///< inside a KPXChannel::ProgramRoutingScope

} // namespace

// Reads a feature as an integer. While an application exists it alone answers: a feature it does
// not know is 0, even if the built-in table has a row for it. A null name is 0 as well.
int32 KpxEditionFeatures::getValue (const char8* name)
{
	if (!name)
		return 0;
	if (UApplication* application = UApplication::getCurrent ())
	{
		FVariant value;
		if (application->getFeature (name, value) != kResultOk)
			return 0;
		if (value.kind () == FVariant::kFloat)
		{
			// Truncated towards zero, and kept within the integers.
			const double x = std::clamp<double> (value.floatValue, INT32_MIN, INT32_MAX);
			return static_cast<int32> (x);
		}
		// Clamped before it is narrowed from 64 bits: 5000000000 becomes 2147483647 instead of
		// wrapping to an unrelated number.
		if (value.kind () == FVariant::kInteger)
			return static_cast<int32> (std::clamp<int64> (value.intValue, INT32_MIN, INT32_MAX));
		return 0;
	}
	// Without an application the built-in table answers, for example 8 for "kNumInsertsFx". An
	// unknown name gives 0, which callers cannot tell from a feature that is present with the
	// value 0.
	for (const EditionValue& entry : kRecordingEdition)
		if (std::strcmp (entry.name, name) == 0)
			return static_cast<int32> (entry.value);
	return 0;
}

int32 KpxEditionFeatures::getCount (const char8* name)
{
	// A negative count means "no limit", which is the bound here: a table
	// cannot make a channel build more slots than that.
	const int32 value = getValue (name);
	// The result lies between 0 and kMaxSlots: -1 gives kMaxSlots, 0 stays 0, and a count above
	// the bound is cut to it.
	return value < 0 ? KPXChannelConfig::kMaxSlots : std::min (value, KPXChannelConfig::kMaxSlots);
}

// Follows the rule of getCount with the bound for device pins: a negative value means no limit and
// becomes kMaxDevicePins, and a larger value is cut to it.
int32 KpxEditionFeatures::getPinLimit (const char8* name)
{
	const int32 value = getValue (name);
	return value < 0 ? kMaxDevicePins : std::min (value, kMaxDevicePins);
}

// Works in two separate steps. The features go to the application if there is one; without one
// getValue reads the same table anyway. The records for audio, input and output channels are then
// installed, and from there on they take the place of what forKind would derive from the features
// for these kinds.
void KpxEditionFeatures::installRecordingEdition (UApplication* application)
{
	if (application)
	{
		UFeature table[std::size (kRecordingEdition)];
		for (size_t i = 0; i < std::size (kRecordingEdition); i++)
			table[i] = {kRecordingEdition[i].name, kRecordingEdition[i].value};
		application->setFeatures (table, static_cast<int32> (std::size (table)));
	}
	KPXChannelConfig audio;
	audio.sendCount = 1;
	KPXChannelConfig bare;
	KPXChannelConfig::install (KPXChannel::kAudioChannel, &audio);
	KPXChannelConfig::install (KPXChannel::kInputChannel, &bare);
	KPXChannelConfig::install (KPXChannel::kOutputChannel, &bare);
}

// Takes back the three records only, after which forKind derives these kinds from the features
// again. Features already handed to an application stay set.
void KpxEditionFeatures::removeRecordingEdition ()
{
	for (int32 kind : {KPXChannel::kAudioChannel, KPXChannel::kInputChannel, KPXChannel::kOutputChannel})
		KPXChannelConfig::install (kind, nullptr);
}

// A null config removes the kind's record and puts a default one in its place. The record is
// copied, so the caller's may end after the call. Kinds without a place in the table are refused
// with false.
bool KPXChannelConfig::install (int32 kind, const KPXChannelConfig* config)
{
	const int32 index = installedIndex (kind);
	if (index < 0)
		return false;
	installed ().set[index] = config != nullptr;
	installed ().records[index] = config ? *config : KPXChannelConfig ();
	return true;
}

// The pointer leads into the static table. A later install for the same kind overwrites the record
// in place, so copy it if it has to outlast that, as forKind does.
const KPXChannelConfig* KPXChannelConfig::getInstalled (int32 kind)
{
	const int32 index = installedIndex (kind);
	return index >= 0 && installed ().set[index] ? &installed ().records[index] : nullptr;
}

// Answers a corrected copy and leaves the record itself alone. The order matters, because the two
// positions are limited by the insert count after that has been clamped.
KPXChannelConfig KPXChannelConfig::bounded () const
{
	KPXChannelConfig r (*this);
	for (int32* count : {&r.insertCount, &r.sendCount, &r.outputCount, &r.studioSendCount})
		*count = std::clamp (*count, 0, kMaxSlots);
	// With 8 inserts a pre-insert count of 12 becomes 8 and an equaliser position of -1 becomes 0.
	// Without inserts both become 0.
	r.preInsertCount = std::clamp (r.preInsertCount, 0, r.insertCount);
	r.eqPosition = std::clamp (r.eqPosition, 0, r.insertCount);
	return r;
}

// An installed record wins as a whole; nothing from the edition features is mixed into it. The
// result is not bounded here, which setup does before it uses the record.
KPXChannelConfig KPXChannelConfig::forKind (int32 kind)
{
	if (const KPXChannelConfig* record = getInstalled (kind))
		return *record;
	namespace E = KpxEditionFeatures;
	KPXChannelConfig r;
	r.hasInputFilter = kind != KPXChannel::kInstrumentChannel && kind != KPXChannel::kTetherChannel;
	auto inserts = [&r] (bool master) {
		r.insertCount = E::getCount (master ? "kNumMasterInsertsFx" : "kNumInsertsFx");
		r.preInsertCount = E::getCount (master ? "kNumMasterPreInsertsFx" : "kNumPreInsertsFx");
	};
	// The equaliser position is read as a plain value, not as a count, so it may lie outside the
	// insert slots at this point. bounded() later brings it into the range from 0 to the insert
	// count.
	auto strip = [&r] (bool master) {
		r.eqPosition = E::getValue (master ? "kMasterEqPosition" : "kEqPosition");
		r.hasEQ = r.hasCompressor = r.hasListen = true;
	};
	switch (kind)
	{
		case KPXChannel::kAudioChannel:
		case KPXChannel::kSynthChannel:
		case KPXChannel::kGroupChannel:
			inserts (false);
			strip (false);
			r.sendCount = E::getCount ("kNumSendsSlotFx");
			r.hasRecorderTap = kind == KPXChannel::kGroupChannel;
			break;
		case KPXChannel::kInputChannel:
		case KPXChannel::kEffectChannel:
			inserts (false);
			strip (false);
			r.hasRecorderTap = kind == KPXChannel::kEffectChannel;
			break;
		case KPXChannel::kOutputChannel:
			inserts (true);
			strip (true);
			r.hasRecorderTap = true;
			// An output channel gets its one output slot only when the feature is not 0. The table
			// above holds 0 for it, so with that table there is none.
			r.outputCount = E::getValue ("KPX_USE_CONTROLROOM") != 0 ? 1 : 0;
			break;
		// The monitoring kinds: no sends, studio sends, equaliser or
		// compressor; an input filter and the equaliser position.
		case KPXChannel::kTalkbackChannel:
		case KPXChannel::kControlRoomChannel:
		case KPXChannel::kHeadphoneChannel:
		case KPXChannel::kStudioChannel:
			inserts (false);
			r.eqPosition = E::getValue ("kEqPosition");
			// Makes setup build a KpxProcessControlChannel for these kinds. The talkback channel
			// shares the other settings but keeps the ordinary process channel.
			r.controlChannel = kind != KPXChannel::kTalkbackChannel;
			r.outputCount = kind == KPXChannel::kStudioChannel ? 1 : 0;
			break;
		case KPXChannel::kExternalReturnChannel:
		case KPXChannel::kFoldbackChannel:
		case KPXChannel::kListenChannel:
		case KPXChannel::kExternalXorChannel:
		case KPXChannel::kStemSumChannel:
		case KPXChannel::kSpeakerChannel:
			r.eqPosition = E::getValue ("kEqPosition");
			r.outputCount = kind == KPXChannel::kListenChannel           ? 2
			                : kind == KPXChannel::kExternalReturnChannel ? 1
			                : kind == KPXChannel::kFoldbackChannel       ? 1
			                                                             : 0;
			break;
		default: break;
	}
	return r;
}

//------------------------------------------------------------------------
// KpxSpeakerArrStringValue
//------------------------------------------------------------------------

void KpxSpeakerArrStringValue::setArrangementType (int32 type)
{
	arrangementType = type;
	const char16* name = speakerArrangementName (type, false);
	// A type without a name gives an empty text, so the string is never built from a null pointer.
	setText (ConstString (name ? name : u""));
}

//------------------------------------------------------------------------
// Construction and destruction
//------------------------------------------------------------------------

uint64 KPXChannel::takeSerial ()
{
	// Hands out 1, 2, 3 and so on over all channels. Relaxed order is enough, because the atomic
	// add alone makes each number unique and nothing else is published with it.
	static std::atomic<uint64> next {1};
	return next.fetch_add (1, std::memory_order_relaxed);
}

KPXChannel::KPXChannel (const char8* name, const char16* displayName, FNode* parent, int32 index)
: PMixerChannel (name, displayName, parent, index)
{
	construct ();
}

KPXChannel::KPXChannel (const char8* name, int32 channelKind) : PMixerChannel (name)
{
	construct ();
	// construct() has already initialised the bus values, but for the kind the member starts with.
	// setKind initialises them again with the codes that belong to this kind.
	setKind (channelKind);
}

// Copies the values and shares the engine side. The copy is not the process channel's owner, and
// that difference is what the destructor and removeProcessing test before they change the graph.
KPXChannel::KPXChannel (const KPXChannel& other)
: PMixerChannel (other.getName (), nullptr, nullptr, other.order),
  IAutomationProcessor (),
  Kpx::IControllerHandler (),
  Kpx::IChannel (),
  IConnector (),
  kind (other.kind),
  config (other.config),
  streamCount (other.streamCount),
  resetValue (other.resetValue),
  bypassAll (other.bypassAll),
  ioChanged (other.ioChanged),
  editSetting (other.editSetting),
  editInsert (other.editInsert),
  automationMeter (other.automationMeter),
  recordEnable (other.recordEnable),
  monitorMode (other.monitorMode),
  monitor (other.monitor),
  mute (other.mute),
  solo (other.solo),
  soloDefeat (other.soloDefeat),
  volume (other.volume),
  outputBus (other.outputBus),
  inputBus (other.inputBus),
  directRoutingEnable (other.directRoutingEnable),
  linkedPanner (other.linkedPanner),
  freezeValue (other.freezeValue),
  compressorPreEq (other.compressorPreEq),
  vuSelect (other.vuSelect),
  vuRange (other.vuRange),
  listen (other.listen),
  listenPos (other.listenPos),
  click (other.click),
  clickVolume (other.clickVolume),
  clickPan (other.clickPan),
  processChannel (other.processChannel),
  inputBusOp (other.inputBusOp),
  outputBusOp (other.outputBusOp),
  ownInputBus (other.ownInputBus),
  insertFolder (other.insertFolder),
  sendFolder (other.sendFolder),
  outputFolder (other.outputFolder),
  foldbackFolder (other.foldbackFolder),
  directRoutingFolder (other.directRoutingFolder),
  insertBypassMask (other.insertBypassMask),
  tagText (other.tagText)
{
	// The engine objects are shared: the copy holds its own references, and
	// only the channel that set the processing up takes it out of the graph.
	if (processChannel)
		processChannel->addRef ();
	// The initialiser list copied bare pointers. Each folder needs a reference for the copy,
	// because the destructor of either channel releases every folder it holds.
	for (ASlotFolder* folder : {insertFolder, sendFolder, outputFolder, foldbackFolder, directRoutingFolder})
		if (folder)
			folder->addRef ();
	freezePlayer = other.freezePlayer;
	unbindCopiedValues (other);
	// Must follow the unbinding: the copied level, peak and click values now get this channel as
	// their target, and the display values read this channel's levels.
	bindMembers ();
	// The bus values choose for the copy; the choices stay.
	for (KPXBusValue* value : {&inputBus, &outputBus})
	{
		// init takes the default of the code, which would lose the copied choice. The ID is
		// therefore read first and set again once the value belongs to the copy.
		const int32 id = value->getValue ();
		value->init (value->getCode (), this);
		value->setValue (id);
	}
	getParameterValue (kVolumeTag);
}

// Ties the display values to the level values they read and names this channel, with a tag, as the
// target. It runs in the copy constructor too, since those ties belong to one object and cannot be
// taken over from another.
void KPXChannel::bindMembers ()
{
	meterLevels.setTarget (this, kMeterTag, false);
	peakValue.setTarget (this, kPeakTag, false);
	clipValue.setTarget (this, kClipTag, false);
	meter.setSource (&meterLevels);
	allMeter.setSource (&allLevel);
	allMeterMax.setSource (&allLevelMax);
	peak.setSource (&peakValue);
	clip.setSource (&clipValue);
	vuCount.setSource (&meterCount);
	click.setTarget (this, kClickTag, false);
	clickPan.setTarget (this, kClickPanTag, false);
	clickVolume.setTarget (this, kClickVolumeTag, false);
	allLevel.setFloatMax (4.0f);
	allLevelMax.setFloatMax (4.0f);
	peakValue.setFloatMax (100000.0f);
}

// The start both ordinary constructors share. There is no process channel and no slot folder yet,
// so only values are set here; setup builds the rest from a configuration.
void KPXChannel::construct ()
{
	bindMembers ();
	linkedPanner.setValue (0);
	monitorMode.setMax (2);
	clickVolume.setGainSilently (1.0f);
	clickPan.setFloat (KPXPanValue::kCentre);
	click.setEnabled (false);
	directRoutingEnable.setValue (1);
	int32 inputCode = 0;
	int32 outputCode = 0;
	busCodesOf (kind, inputCode, outputCode);
	inputBus.init (inputCode, this);
	outputBus.init (outputCode, this);
	getParameterValue (kVolumeTag);
}

// The bus that belongs to this channel, as opposed to one it merely reads. The destructor clears
// away whatever still sends into it before it lets go.
void KPXChannel::setOwnInputBus (KpxOpBus* bus)
{
	ownInputBus = sharePtr (bus);
}

// Takes the channel apart from the inside out. Stages, freeze player, panners and sends leave the
// process channel while it still stands, then it leaves the graph, and only then do the buses, the
// folders and this channel's references go. Steps that change the shared engine run only for the
// channel that owns the processing.
KPXChannel::~KPXChannel ()
{
	// Values change during the teardown. The scope keeps updateFrom from taking those changes for
	// the user's and routing a channel that is half gone.
	LoadingScope loading;
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	// Only the channel that set the processing up takes the routings into
	// its bus away entirely (a copy shares the bus).
	const bool ownsProcessing = processChannel && processChannel->getOwner () == this;
	// The stages' processors leave the chain while it still stands.
	releaseStages ();
	// The player leaves the chain before the chain goes (a copy may keep it).
	if (freezeApplied && processChannel && processChannel->getOwner () == this)
	{
		KpxProcessRoot* root = beginEdit ();
		processChannel->setFreezePlayer (nullptr);
		endEdit (root);
	}
	freezeApplied = false;
	if (processChannel && processChannel->getOwner () == this && processChannel->getMainOutputOperator ())
	{
		// The panner's operator is the device's: it leaves the chain first.
		KpxProcessRoot* root = beginEdit ();
		processChannel->setMainOutputOperator (nullptr);
		endEdit (root);
	}
	if (processChannel && processChannel->getOwner () == this)
	{
		// So do the taps' panners.
		KpxProcessRoot* root = beginEdit ();
		for (int32 k = 0; k < 3; k++)
			for (size_t i = 0; i < tapPanners[k].size (); i++)
				processChannel->setTapPanner (k, int32 (i), nullptr);
		endEdit (root);
	}
	// The sends let go of the channel and its taps.
	for (int32 i = 0; ownsProcessing && sendFolder && i < sendFolder->count (); i++)
		if (auto* send = FCast<ASendSlot> (static_cast<FObject*> (sendFolder->getSlot (i))))
		{
			send->setProcessChannel (nullptr);
			if (send->getChannel () == this)
				send->setChannel (nullptr);
		}
	// Clears processChannel, so from here on ownership can no longer be asked of it. That is why
	// ownsProcessing was taken at the start; the step for the own input bus still needs it.
	removeProcessing ();
	// The sends' panners stay their slots' (a copy may share the folders).
	if (panner)
		panner->clearLinks ();
	if (pannerDevice)
		std::exchange (pannerDevice, nullptr)->release ();
	panner = nullptr;
	for (auto& list : tapPanners)
		list.clear ();
	replaceInputBus (nullptr);
	setOutputBus (nullptr);
	setListenBus (nullptr);
	if (insertFolder)
		insertFolder->reset ();
	if (ownInputBus)
	{
		// Nothing may keep sending into the bus this channel owned: neither
		// routings nor the taps (sends, output slots, studio sends) of other
		// channels, whose patchers would hold the bus once freed.
		if (ownsProcessing)
			KpxOpBus::dropSendersToBus (ownInputBus.get ());
		else
			KpxOpBus::detachRoutingToBus (ownInputBus.get ());
		ownInputBus = nullptr;
	}
	if (speakerNameValue)
		speakerNameValue->release ();
	speakerNameValue = nullptr;
	detachDirectMonitoring ();
	for (ASlotFolder* folder : {insertFolder, sendFolder, outputFolder, foldbackFolder, directRoutingFolder})
		if (folder)
		{
			// A shared folder may by now belong to another channel, and its link must stay. Only a
			// link that leads to this channel is cut, since it would outlive the object.
			if (folder->getChannel () == this)
				folder->setChannel (nullptr);
			folder->release ();
		}
	insertFolder = sendFolder = outputFolder = foldbackFolder = directRoutingFolder = nullptr;
	// With a null channel the bus values hold no way back to this object while the remaining
	// members are destroyed.
	inputBus.init (KPXBusValue::kFixedRouting, nullptr);
	outputBus.init (KPXBusValue::kFixedRouting, nullptr);
}

// The constructor only prepares values; setup builds folders, process channel and stages. A
// channel made with the constructor alone therefore has no processing until setup is called.
KPXChannel* KPXChannel::create (int32 kind, const char8* name, const KPXChannelConfig& config)
{
	auto* channel = new KPXChannel (name, kind);
	channel->setup (config);
	return channel;
}

// The class has several interface bases, each at its own address within the object, so every
// branch casts to exactly the interface asked for before it stores the pointer. The reference
// added is the caller's to release.
tresult KPXChannel::queryInterface (const TUID _iid, void** obj)
{
	if (Kpx::IChannel::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<Kpx::IChannel*> (this);
		return kResultOk;
	}
	if (Kpx::IControllerHandler::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<Kpx::IControllerHandler*> (this);
		return kResultOk;
	}
	if (IConnector::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IConnector*> (this);
		return kResultOk;
	}
	return PMixerChannel::queryInterface (_iid, obj);
}

// Both codes start as the fixed routing and a case replaces only what its kind may choose. A synth
// channel, for example, keeps 10000 for its input and gets 10005 for its output.
void KPXChannel::busCodesOf (int32 kind, int32& inputCode, int32& outputCode)
{
	inputCode = outputCode = KPXBusValue::kFixedRouting;
	switch (kind)
	{
		case kAudioChannel:
			inputCode = KPXBusValue::kTrackInput;
			outputCode = KPXBusValue::kTrackOutput;
			break;
		case kGroupChannel:
			inputCode = KPXBusValue::kGroupInput;
			outputCode = KPXBusValue::kGroupOutput;
			break;
		case kSynthChannel: outputCode = KPXBusValue::kSynthOutput; break;
		case kEffectChannel:
			inputCode = KPXBusValue::kEffectInput;
			outputCode = KPXBusValue::kEffectOutput;
			break;
		case kStudioChannel:
		case kControlRoomChannel:
		case kHeadphoneChannel: inputCode = KPXBusValue::kGroupInput; break;
		default: break;
	}
}

// Initialising the bus values takes the defaults of the new codes, so an earlier choice of input
// or output is lost. Set the kind before restoring a stored choice.
void KPXChannel::setKind (int32 newKind)
{
	kind = newKind;
	int32 inputCode = 0;
	int32 outputCode = 0;
	busCodesOf (kind, inputCode, outputCode);
	inputBus.init (inputCode, this);
	outputBus.init (outputCode, this);
}

KPXMixerDevice* KPXChannel::mixer ()
{
	return KPXMixerDevice::getInstance ();
}

KpxProcessRoot* KPXChannel::getProcessRoot ()
{
	return KPXMixerDevice::currentProcessRoot ();
}

// Prefers the root the process channel is actually in and falls back to the mixer's current one,
// for instance before the process channel has joined a graph. Null when there is neither.
KpxProcessRoot* KPXChannel::editRoot () const
{
	KpxProcessRoot* root = processChannel ? processChannel->getRoot () : nullptr;
	return root ? root : getProcessRoot ();
}

// Answers the root it opened, and the caller must give that pointer to endEdit. Asking editRoot
// again at the end could find a different root and leave the first one open. Null means there was
// nothing to edit, which endEdit accepts.
KpxProcessRoot* KPXChannel::beginEdit ()
{
	KpxProcessRoot* root = editRoot ();
	if (root)
		root->beginGraphEdit ();
	return root;
}

void KPXChannel::endEdit (KpxProcessRoot* root)
{
	if (root)
		root->markGraphChanged ();
}

bool KPXChannel::isLoading ()
{
	return channelsLoading;
}

// Answers the state before the call, so that nested users can put back what they found instead of
// simply switching the flag off.
bool KPXChannel::setLoading (bool on)
{
	return std::exchange (channelsLoading, on);
}

bool KPXChannel::isRoutingByProgram ()
{
	return channelsRoutedByProgram;
}

// Keeps the earlier state for the destructor. When scopes are nested, the end of the inner one
// leaves the flag set and only the outermost clears it.
KPXChannel::ProgramRoutingScope::ProgramRoutingScope () : before (std::exchange (channelsRoutedByProgram, true)) {}

KPXChannel::ProgramRoutingScope::~ProgramRoutingScope ()
{
	channelsRoutedByProgram = before;
}

//------------------------------------------------------------------------
// Set-up and processing
//------------------------------------------------------------------------

void KPXChannel::setup (const KPXChannelConfig& record)
{
	// Values change while folders and process channel are only partly built. Marked as loading,
	// these changes do not run the routing and parameter reactions of updateFrom.
	LoadingScope loading;
	// Everything below reads the bounded copy in config. The record that was passed in may hold
	// counts or positions out of range.
	config = record.bounded ();
	streamCount.setMax (100);
	meterCount.setMax (100);
	// The built-in devices (input filter, panner, equaliser, compressor) come
	// with their own classes; until then the chain is built without them.
	if (config.insertCount > 0)
	{
		insertFolder = new ASlotFolder ("Inserts", config.insertCount, config.preInsertCount, ASlotFolder::kPluginSlots);
		insertFolder->setShownName (getTranslatedLiteral ("Ins."));
	}
	editInsert.setEnabled (config.insertCount > 0);
	if (config.sendCount > 0)
	{
		sendFolder = new ASlotFolder ("Sends", config.sendCount);
		const float level = static_cast<float> (KpxEditionFeatures::getValue ("kDefaultSendLevel"));
		for (int32 i = 0; i < sendFolder->count (); i++)
		{
			if (level > 0)
				sendFolder->getSlot (i)->setLevel (level);
			// A send's bus is the user's choice: its menu is this channel's.
			if (auto* send = FCast<ASendSlot> (static_cast<FObject*> (sendFolder->getSlot (i))))
			{
				send->setUserOutputBus (true);
				send->setChannel (this);
			}
		}
	}
	if (config.outputCount > 0)
		outputFolder = new ASlotFolder ("Outputs", config.outputCount);
	if (config.studioSendCount > 0)
	{
		foldbackFolder = new ASlotFolder ("Foldbacks", config.studioSendCount);
		foldbackFolder->setShownName (getTranslatedLiteral ("Studio Sends"));
	}
	for (ASlotFolder* folder : {insertFolder, sendFolder, outputFolder, foldbackFolder})
		if (folder)
			folder->setChannel (this);
	// Output and foldback slots pan with panners of their own role: no
	// surround panner, stereo by balance.
	for (ASlotFolder* folder : {outputFolder, foldbackFolder})
		for (int32 i = 0; folder && i < folder->count (); i++)
			if (auto* slot = FCast<ASendSlot> (folder->getSlot (i)))
				slot->setPannerRole (false, false);
	compressorPreEq.setValue (0);
	// The folders are passed in at construction, so they must all exist by now. A control
	// channel's processing is given neither the sends nor a compressor order.
	if (config.controlChannel)
		processChannel = new KpxProcessControlChannel (this, insertFolder, nullptr, nullptr, outputFolder, foldbackFolder);
	else
	{
		processChannel = new KpxProcessChannel (this, insertFolder, sendFolder, nullptr, nullptr, nullptr, nullptr,
		                                        config.hasListen, config.hasRecorderTap, outputFolder, foldbackFolder);
		processChannel->setCompressorFirst (compressorPreEq.getValue () != 0);
	}
	// One graph edit for the whole set-up: the new process channel joins the
	// root and takes its start settings before the one deferred end.
	KpxProcessRoot* root = getProcessRoot ();
	if (root)
	{
		root->beginGraphEdit ();
		root->addChild (processChannel);
	}
	processChannel->setEqPosition (config.eqPosition);
	// The sends' automation drives this channel's taps.
	for (int32 i = 0; sendFolder && i < sendFolder->count (); i++)
		if (auto* send = FCast<ASendSlot> (static_cast<FObject*> (sendFolder->getSlot (i))))
			send->setProcessChannel (processChannel);
	getParameterValue (kVuSelectTag);
	if (processChannel->hasListen ())
	{
		// Position 0 listens before the fader, any other value after it. The same reading is used
		// wherever the listen position reaches the process channel.
		processChannel->setListenPreFader (listenPos.getValue () == 0);
		processChannel->setListenEnabled (listen.getValue () != 0);
	}
	if (root)
		root->markGraphChanged ();
	// Needs the process channel, because applyMeterSelect, which is called from there, does
	// nothing without one. The volume is reset silently, so applyParameterBlock below is what
	// carries the gain to the engine.
	resetChannel (false);
	bindParameterValues ();
	propagateName ();
	applyParameterBlock ();
	updatePanner ();
	// Comes last, since the stages are created for this channel and then shaped for its input
	// arrangement, and buildStages returns at once while there is no process channel.
	buildStages ();
}

//------------------------------------------------------------------------
// The built-in stages
//------------------------------------------------------------------------

namespace
{
// Null until a maker is set. Channels set up before then run without stages and keep any loaded
// stage settings for later.
KpxChannelStageMaker gKpxChannelStageMaker = nullptr;
// The keys of the stages' settings in the attribute form, and those that
// channels wrote before (still read).
constexpr const char8* kStageKeys[IKpxChannelStage::kKindCount] = {"InputFilter", "EQ", "Compressor"};
// Indexed by stage kind like the table above. Both must keep the order input filter, equaliser,
// compressor that buildStages uses for its array of wanted stages.
constexpr const char8* kOlderStageKeys[IKpxChannelStage::kKindCount] = {"InputFilterStage", "EqualizerStage",
                                                                       "CompressorStage"};
} // namespace

KpxChannelStageMaker setKpxChannelStageMaker (KpxChannelStageMaker maker)
{
	return std::exchange (gKpxChannelStageMaker, maker);
}

KpxChannelStageMaker getKpxChannelStageMaker ()
{
	return gKpxChannelStageMaker;
}

// Can be called again later, for example once a maker is set: a stage that already exists is left
// alone. Settings loaded before a stage existed are applied to its new device. Control channels
// get no stages.
void KPXChannel::buildStages ()
{
	if (!gKpxChannelStageMaker || !processChannel || config.controlChannel || hasOwnStages ())
		return;
	const bool wanted[IKpxChannelStage::kKindCount] = {config.hasInputFilter, config.hasEQ, config.hasCompressor};
	for (int32 kind = 0; kind < IKpxChannelStage::kKindCount; kind++)
		if (wanted[kind] && !stages[kind])
		{
			// The maker may answer null, or a stage without a device. The kept settings then stay
			// in storedStages, and storeStage goes on writing them, so saving the channel does not
			// lose them.
			stages[kind] = gKpxChannelStageMaker (*this, kind);
			PDeviceNode* device = stages[kind] ? stages[kind]->getStageDevice () : nullptr;
			if (device && storedStages[kind])
				device->loadAttributes (*storedStages[kind]);
			if (device)
				storedStages[kind] = nullptr;
		}
	reshapeStages ();
}

// With a device, the device's own settings are written, or nothing if it reports that it did not
// store. Without one, a copy of the kept settings is written, so they survive a load and a save
// with no stage ever built.
void KPXChannel::storeStage (FAttributes& attributes, int32 kind)
{
	if (PDeviceNode* device = getStageDevice (kind))
	{
		auto settings = adoptPtr (new FAttributes);
		if (device->storeAttributes (*settings))
			attributes.setObject (kStageKeys[kind], settings.detach (), true);
	}
	else if (storedStages[kind])
		attributes.setObject (kStageKeys[kind], new FAttributes (*storedStages[kind]), true);
}

bool KPXChannel::hasStoredStage (FAttributes& attributes, int32 kind)
{
	return attributes.getSubAttributes (kStageKeys[kind]) || attributes.getSubAttributes (kOlderStageKeys[kind]);
}

void KPXChannel::writeStage (FAttributeWriter& writer, int32 kind)
{
	// As storeStage: the device's set (nothing when it does not store), or
	// a copy of the settings kept.
	if (PDeviceNode* device = getStageDevice (kind))
	{
		// Straight where the device writes its own set, else through it.
		if (!stages[kind]->writeSettings (writer, kStageKeys[kind]))
			writer.putObject (kStageKeys[kind], *device);
	}
	else if (storedStages[kind])
	{
		FAttributes copy (*storedStages[kind]);
		writer.putSet (kStageKeys[kind], copy);
	}
}

// The present key wins when a set holds both. If neither is there, the stage keeps the settings it
// has.
void KPXChannel::loadStage (FAttributes& attributes, int32 kind)
{
	FAttributes* settings = attributes.getSubAttributes (kStageKeys[kind]);
	if (!settings)
		settings = attributes.getSubAttributes (kOlderStageKeys[kind]);
	if (settings)
		loadStageSettings (*settings, kind);
}

// Without a device the settings are copied, since the caller's set may end before buildStages
// picks them up. A second load replaces the copy from the first.
void KPXChannel::loadStageSettings (FAttributes& settings, int32 kind)
{
	if (PDeviceNode* device = getStageDevice (kind))
		device->loadAttributes (settings);
	else
		storedStages[kind] = adoptPtr (new FAttributes (settings));
}

PDeviceNode* KPXChannel::getStageDevice (int32 kind) const
{
	return kind >= 0 && kind < IKpxChannelStage::kKindCount && stages[kind] ? stages[kind]->getStageDevice () : nullptr;
}

// Reads the input arrangement once and gives it to every stage there is. Stages learn of a changed
// channel shape only through a call like this one.
void KPXChannel::reshapeStages ()
{
	ASpeakerArrangement input;
	getInputArrangement (input);
	for (IKpxChannelStage* stage : stages)
		if (stage)
			stage->reshape (*this, input);
}

// Each member is cleared before its stage is detached, so getStage no longer finds a stage that is
// on its way out. Detaching comes before releasing, because the stage must leave this channel's
// chain while it still exists.
void KPXChannel::releaseStages ()
{
	for (IKpxChannelStage*& stage : stages)
		if (IKpxChannelStage* held = std::exchange (stage, nullptr))
		{
			held->detach (*this);
			held->release ();
		}
}

IKpxChannelStage* KPXChannel::getStage (int32 kind) const
{
	return kind >= 0 && kind < IKpxChannelStage::kKindCount ? stages[kind] : nullptr;
}


// Puts volume, monitoring, meters, listening and the panner link back to their start. The full
// reset also clears the selection. Without a mixer the meter selection and the listen position
// stay as they are.
void KPXChannel::resetChannel (bool full)
{
	volume.setGainSilently (1.0f);
	monitorMode.setValue (0);
	monitor.setValue (0);
	if (KPXMixerDevice* owner = mixer ())
	{
		// The mixer's range is taken over before its value, so that the value is set against the
		// range it belongs to.
		vuSelect.setMax (owner->getMeterPositionValue ().getMax ());
		vuSelect.setValue (owner->getMeterPositionValue ().getValue ());
		listenPos.setValue (owner->getListenPositionValue ().getValue ());
		// The meter point moves with the selection: a reset meter shows what it says.
		applyMeterSelect ();
	}
	resetMeters (true, true);
	listen.setValue (0);
	setLinkedPanner (false);
	if (full)
		selected.setValue (0);
}

// Takes the process channel out of the graph, but only for its owner; a copy just gives its
// reference back. The member is cleared first, so whatever runs during the removal already finds a
// channel without processing.
void KPXChannel::removeProcessing ()
{
	if (!processChannel)
		return;
	KpxProcessChannel* held = std::exchange (processChannel, nullptr);
	if (held->getOwner () != this)
	{
		// A copy: the channel that set the processing up keeps it running.
		held->release ();
		return;
	}
	// Read before the removal, because a process channel that has left the graph may no longer
	// know its root. The same pointer then closes the edit.
	KpxProcessRoot* root = held->getRoot ();
	if (root)
		root->beginGraphEdit ();
	if (root)
		root->removeChild (held);
	// Others may still hold the process channel after this release. With the owner cleared,
	// ownerOf gives them null instead of a pointer to a channel that is being destroyed.
	held->clearOwner ();
	held->release ();
	if (root)
		root->markGraphChanged ();
}

// Decides in order. The channel's own mute always silences it. A channel the solo manager knows
// needs no further test. Only a channel unknown to the manager works out here whether a solo
// elsewhere silences it.
bool KPXChannel::isEffectivelyMuted ()
{
	if (mute.getValue () != 0)
		return true;
	if (PSoloManager::instance ()->isKnown (this))
		return false; // the manager's solo mutes arrive in the mute value
	PStudioLink* studio = PStudioLink::current ();
	UValue* anySolo = studio ? studio->getSoloDisplayValue () : nullptr;
	// With the studio's solo display at 1, a channel with solo 0 and solo defeat 0 is muted, while
	// either of them at 1 keeps it audible. Without a studio link nothing is muted by solo.
	return anySolo && anySolo->getValue () >= 1 && solo.getValue () == 0 && soloDefeat.getValue () == 0;
}

// The kinds the solo manager does not handle as ordinary members. Input channels are among them,
// but registerSolo enters those separately through addInput.
bool KPXChannel::isSoloKind (int32 kind)
{
	switch (kind)
	{
		case kExportChannel:
		case kInputChannel:
		case kTalkbackChannel:
		case kControlRoomChannel:
		case kHeadphoneChannel:
		case kSpeakerChannel: return false;
		default: return true;
	}
}

// Does nothing for a channel that is already known, so it can be called again. Kinds without solo
// that are not inputs are left out, and isEffectivelyMuted then works out their state by itself.
void KPXChannel::registerSolo (PSoloManager& manager)
{
	if (manager.isKnown (this))
		return;
	if (kind == kInputChannel)
	{
		setMutedFlag (mute.getValue () != 0);
		manager.addInput (this);
		return;
	}
	if (!isSoloKind (kind))
		return;
	// The values hold what was stored or set before the channel joined;
	// addHandler applies a soloed or muted state anew from these bits.
	int32 bits = 0;
	// A mute found here counts as the channel's own and sets two bits. A channel that is soloed
	// and muted therefore joins with kSoloed, kMuted and kOwnMute together.
	if (solo.getValue () != 0)
		bits |= kSoloed;
	if (mute.getValue () != 0)
		bits |= kMuted | kOwnMute;
	if (soloDefeat.getValue () != 0)
		bits |= kSoloDefeat;
	// The state must be in place before the channel is added, because addHandler reads it to apply
	// a solo or mute that already holds.
	setSoloState (bits);
	manager.addHandler (this);
}

void KPXChannel::unregisterSolo (PSoloManager& manager)
{
	if (kind == kInputChannel)
		manager.removeInput (this);
	else
		manager.removeHandler (this);
}

// The value is set first, since both the parameter block and the direct monitoring gains are
// worked out from it.
bool KPXChannel::applyMute (bool on)
{
	mute.setValue (on ? 1 : 0);
	applyParameterBlock ();
	updateDirectMonitoring ();
	return PMixerChannel::applyMute (on);
}

bool KPXChannel::applySolo (bool on)
{
	solo.setValue (on ? 1 : 0);
	tellSoloPartner ();
	return on;
}

// Tells the partner only of real changes, by comparing with the state it last heard. That state is
// noted before the call, so a call that leads back here finds nothing new to tell.
void KPXChannel::tellSoloPartner ()
{
	const bool soloed = solo.getValue () != 0;
	if (!soloPartner || soloed == partnerHeardSolo)
		return;
	partnerHeardSolo = soloed;
	soloPartner->propagateSolo (this, soloed);
}

// Turns a change of one of the three switches into a request to the manager, then writes the
// manager's verdict back into all three, because one request can change more than the switch that
// was clicked.
void KPXChannel::soloValueChanged (UValue* sender, PSoloManager& manager)
{
	// Read before the manager is asked. The manager may set the mute and solo values itself
	// through applyMute and applySolo.
	const bool on = sender->getValue () != 0;
	if (sender == &mute)
		manager.setMute (this, on);
	else if (sender == &solo)
		manager.setSolo (this, on);
	else if (sender == &soloDefeat)
		manager.setSoloDefeat (this, on);
	// A mute click during a solo acts on the solo, and a solo the manager
	// refused stays off: the values show what holds.
	mute.setValue (isMuted () ? 1 : 0);
	solo.setValue (isSoloed () ? 1 : 0);
	soloDefeat.setValue (isSoloDefeated () ? 1 : 0);
	tellSoloPartner ();
}

// The one place that sends gain, effective mute and the rule for sends before the fader to the
// engine, always together. Anything that changes one of them calls this afterwards. Without a
// mixer the rule is taken as true.
void KPXChannel::applyParameterBlock ()
{
	if (!processChannel)
		return;
	KPXMixerDevice* owner = mixer ();
	processChannel->setParameters (getProcessGain (), isEffectivelyMuted (), owner ? owner->isMutePreSendInMute () : true);
}

void KPXChannel::setSendMuteFlag ()
{
	applyParameterBlock ();
}

// Brings the engine in line with the stored values once the buses can be found: old routing first,
// then output, input, sends, parameters, listening and a loaded freeze player. The loading scope
// keeps corrections to the bus values from counting as picks of the user.
void KPXChannel::updateProcessing ()
{
	LoadingScope loading;
	// The first update after an older record routes what it named, now that
	// every bus exists.
	if (std::exchange (legacyConversionPending, false))
		restoreLegacyRouting ();
	// Relies on the order of the kind constants: all kinds from kExportChannel to kEffectChannel
	// choose their output here. A new constant placed between them would be included.
	if (kind >= kExportChannel && kind <= kEffectChannel)
	{
		KpxOpBus* bus = outputBus.getBus ();
		if (!canConnectTo (bus))
		{
			outputBus.resetToDefault ();
			bus = outputBus.getBus ();
			if (!bus && outputBus.getValue () != 0)
			{
				outputBus.resetToDefault ();
				bus = outputBus.getBus ();
			}
		}
		setOutputBus (bus);
	}
	if (kind == kAudioChannel)
	{
		// An audio channel records only what a recorder gives, and never what
		// it feeds itself.
		KpxOpBus* bus = inputBus.getBus ();
		KpxProcessUnit* unit = bus ? bus->findProcessUnit () : nullptr;
		const bool recorder = bus && bus->isTypeOf ("KpxOpRecorder");
		// A missing bus ends up here as well, because recorder is then false. So an ID that finds
		// no bus is reduced to 0, just like a bus that would record what this channel feeds.
		if (!recorder || (unit && processChannel && unit->dependsOn (processChannel)))
		{
			inputBus.setValue (0);
			bus = nullptr;
		}
		replaceInputBus (bus);
	}
	// The sends' stored choices are routed now that every bus exists.
	for (int32 i = 0; sendFolder && i < sendFolder->count (); i++)
		if (auto* send = FCast<ASendSlot> (static_cast<FObject*> (sendFolder->getSlot (i))))
			if (send->getChannel () == this && send->getOutputBusValue ()->getValue () != 0 &&
			    !send->getOutputBusOperator ())
				send->updateOutputBus (this);
	applyParameterBlock ();
	if (processChannel)
	{
		processChannel->setListenPreFader (listenPos.getValue () == 0);
		processChannel->setListenEnabled (listen.getValue () != 0);
		// enableAfterLoad works once. It is cleared below whether or not it was used, so a later
		// update does not switch on a channel that was disabled in the meantime.
		if (!processChannel->isEnabled () && enableAfterLoad)
			processChannel->setEnabled (true);
	}
	enableAfterLoad = false;
	// A loaded freeze player plays once its file is found again.
	if (freezePlayer && !freezeApplied)
		reloadFreeze ();
}

//------------------------------------------------------------------------
// Folders and meters
//------------------------------------------------------------------------


FUnknown* KPXChannel::getSlotFolder (const char8* folderName)
{
	// Answers the folder without adding a reference, so the channel stays its holder. An unknown
	// name, or a folder the configuration left out, gives null.
	if (!folderName)
		return nullptr;
	if (std::strcmp (folderName, "insert-slots") == 0)
		return insertFolder ? static_cast<FObject*> (insertFolder) : nullptr;
	if (std::strcmp (folderName, "send-slots") == 0)
		return sendFolder ? static_cast<FObject*> (sendFolder) : nullptr;
	if (std::strcmp (folderName, "foldback-slots") == 0)
		return foldbackFolder ? static_cast<FObject*> (foldbackFolder) : nullptr;
	return nullptr;
}


// Looks at the inserts alone: a channel whose only loaded slots are sends still counts as empty,
// and so does one without an insert folder.
bool KPXChannel::hasEmptySlotRacks () const
{
	return !insertFolder || !insertFolder->hasLoadedSlot ();
}

// Sizes the meters for the shape measured at the current meter point, or for none without a
// process channel. The feed's queues are fitted last, so that they follow the new count.
void KPXChannel::updateMeterArrays ()
{
	int32 count = 0;
	if (processChannel)
	{
		if (const ASpeakerArrangement* shape = processChannel->getMeterArrangement ())
			count = shape->countSpeakers ();
	}
	meterLevels.setChannelCount (count);
	meterCount.setValue (count);
	if (meterFeed)
		meterFeed->fitQueues ();
}

// Made at the first request. Code that merely resets meters tests the member instead of calling
// this, so that no feed is created just to be emptied.
KpxChannelMeterFeed& KPXChannel::getMeterFeed ()
{
	if (!meterFeed)
		meterFeed = std::make_unique<KpxChannelMeterFeed> (this);
	return *meterFeed;
}

bool KPXChannel::updateMeters (bool hold, int64 passMs)
{
	KpxChannelMeterFeed& feed = getMeterFeed ();
	feed.setFallbackRate (meterFalloff);
	return feed.updateMeters (hold, passMs);
}

// The order matters: the position decides which arrangement is metered, the arrays are sized from
// that arrangement, and the reset then clears levels that came from the old point.
void KPXChannel::applyMeterSelect ()
{
	if (!processChannel)
		return;
	processChannel->setMeterPosition (KpxProcessChannel::meterPositionOfSelect (vuSelect.getValue ()));
	updateMeterArrays ();
	resetMeters (true, true);
}

// The held maxima are cleared on every call, the running levels and the peak with its clip light
// only on request. A feed that exists drops its pending values too, so they do not bring the old
// readings back.
void KPXChannel::resetMeters (bool resetLevels, bool resetPeak)
{
	for (int32 i = 0; i < meterLevels.countMeters (); i++)
	{
		if (KpxMeterFloatValue* maximum = meterLevels.getMaximum (i); maximum && maximum->getFloat () > 0)
			maximum->setFloat (0);
		if (KpxMeterFloatValue* level = meterLevels.getLevel (i); level && resetLevels)
			level->setFloat (0);
	}
	if (allLevelMax.getFloat () > 0)
		allLevelMax.setFloat (0);
	if (resetLevels)
	{
		allLevel.setFloat (0);
		if (meterFeed)
			meterFeed->dropLevels ();
	}
	if (resetPeak)
	{
		peakValue.setFloat (0);
		clipValue.setValue (0);
		// In nanoseconds, so the time lies 250 milliseconds ahead. The clock is monotonic, and a
		// change of the system time does not move it.
		peakHoldUntil = SysThread::monotonicNanoseconds () + 250000000;
		if (meterFeed)
			meterFeed->resetPeak ();
	}
}

//------------------------------------------------------------------------
// The node
//------------------------------------------------------------------------

const PParameterTable* KPXChannel::getParameterTable () const
{
	// Built at the first call and shared by all channels. The rows name members rather than
	// addresses, so a row finds its value only together with a channel, as ownValue does.
	static const PParameterRow rows[] = {
	    parameterRow<&KPXChannel::writeEnable> (kWriteEnableTag, "writeEnable", "Write Enable", nullptr, false, true),
	    parameterRow<&KPXChannel::readEnable> (kReadEnableTag, "readEnable", "Read Enable", nullptr, false, true),
	    parameterRow<&KPXChannel::displayName> (kNameTag, "name", "Name"),
	    parameterRow<&KPXChannel::editSetting> (kEditSettingTag, "editSetting", "Edit Setting"),
	    parameterRow<&KPXChannel::editInsert> (kEditInsertTag, "editInsert", "Edit Inserts"),
	    parameterRow<&KPXChannel::selected> (kSelectedTag, "selected", "Selected"),
	    parameterRow<&KPXChannel::remoted> (kRemotedTag, "remoted", "Remoted"),
	    parameterRow<&KPXChannel::volume> (kVolumeTag, "volume", "Volume", nullptr, true, true),
	    parameterRow<&KPXChannel::mute> (kMuteTag, "mute", "Mute", nullptr, true, true),
	    parameterRow<&KPXChannel::solo> (kSoloTag, "solo", "Solo", nullptr, false, true),
	    parameterRow<&KPXChannel::soloDefeat> (kSoloDefeatTag, "soloDefeat", "Solo Defeat"),
	    parameterRow<&KPXChannel::inputBus> (kInputBusTag, "inputBus", "Input", nullptr, false, true),
	    parameterRow<&KPXChannel::outputBus> (kOutputBusTag, "outputBus", "Output", nullptr, false, true),
	    parameterRow<&KPXChannel::bypassAll> (kBypassAllTag, "bypassAll", "Pre Fader Listen", nullptr, false, true),
	    parameterRow<&KPXChannel::automationMeter> (kAutomationMeterTag, "automationMeter", "Automation Meter"),
	    parameterRow<&KPXChannel::clip> (kClipTag, "clip", "Clip", nullptr, false, true),
	    parameterRow<&KPXChannel::peak> (kPeakTag, "peak", "Peak"),
	    parameterRow<&KPXChannel::vuSelect> (kVuSelectTag, "vuSelect", "Meter Select", nullptr, false, true),
	    parameterRow<&KPXChannel::vuRange> (kVuRangeTag, "vuRange", "Meter Range", nullptr, false, true),
	    parameterRow<&KPXChannel::allMeter> (kAllMeterTag, "allMeter", "Meter All"),
	    parameterRow<&KPXChannel::allMeterMax> (kAllMeterMaxTag, "allMeterMax", "Meter Max"),
	    parameterRow<&KPXChannel::meter> (kMeterTag, "meter", "Meter"),
	    parameterRow<&KPXChannel::vuCount> (kVuCountTag, "vuCount", "Meter Count"),
	    parameterRow<&KPXChannel::streamCount> (kStreamCountTag, "streamCount", "Streams"),
	    parameterRow<&KPXChannel::recordEnable> (kRecordEnableTag, "recordEnable", "Record Enable", nullptr, false, true),
	    parameterRow<&KPXChannel::monitorMode> (kMonitorModeTag, "monitorMode", "Monitor", nullptr, false, true),
	    parameterRow<&KPXChannel::monitor> (kMonitorTag, "monitor", "Monitor", nullptr, false, true),
	    parameterRow<&KPXChannel::ioChanged> (kIoChangedTag, "ioChanged"),
	    parameterRow<&KPXChannel::freezeValue> (kFreezeTag, "freeze"),
	    parameterRow<&KPXChannel::listen> (kListenTag, "listen", nullptr, nullptr, false, true),
	    parameterRow<&KPXChannel::listenPos> (kListenPosTag, "listenPos", nullptr, nullptr, false, true),
	    parameterRow<&KPXChannel::resetValue> (kResetTag, "reset"),
	    parameterRow<&KPXChannel::click> (kClickTag, "click", nullptr, nullptr, false, true),
	    parameterRow<&KPXChannel::clickVolume> (kClickVolumeTag, "clickVolume", nullptr, nullptr, false, true),
	    parameterRow<&KPXChannel::clickPan> (kClickPanTag, "clickPan", nullptr, nullptr, false, true),
	    parameterRow<&KPXChannel::compressorPreEq> (kCompressorPreEqTag, "compressorPreEq", nullptr, nullptr, false, true),
	};
	static const PParameterTable table {rows, static_cast<int32> (std::size (rows))};
	return &table;
}

// Answers true for every tag. One the base class has no title for gets an empty text, so an empty
// title and not the result marks it.
bool KPXChannel::getParameterTitle (int32 tag, String& out)
{
	if (!PDeviceNode::getParameterTitle (tag, out))
		out.assign ("");
	return true;
}

const char8* KPXChannel::getParameterCategory (int32 tag) const
{
	switch (tag)
	{
		case kInputBusTag:
		case kOutputBusTag:
		case 4119: return "routing";
		case kListenTag: return "mute";
		default: return nullptr;
	}
}

// Only the volume is converted, from gain to fader position by the volume's own law.
// fromNormalized reverses it with the same law. For other tags, and without a helper, the value
// passes through unchanged.
float KPXChannel::toNormalized (int32 tag, float value)
{
	if (tag != kVolumeTag)
		return value;
	const VolumeHelper* helper = VolumeHelper::getInstance ();
	return helper ? static_cast<float> (helper->gainToFader (volume.getLaw (), true, value)) : value;
}

float KPXChannel::fromNormalized (int32 tag, float value)
{
	if (tag != kVolumeTag)
		return value;
	const VolumeHelper* helper = VolumeHelper::getInstance ();
	return helper ? static_cast<float> (helper->faderToGain (volume.getLaw (), value)) : value;
}

// The value is made at the first request, stays the channel's and is released in the destructor.
// Its text is worked out anew on each call, so it shows the input arrangement of that moment.
KpxSpeakerArrStringValue* KPXChannel::getSpeakerArrangementValue ()
{
	if (!speakerNameValue)
		speakerNameValue = new KpxSpeakerArrStringValue;
	updateArrangementText (*speakerNameValue);
	return speakerNameValue;
}

void KPXChannel::updateArrangementText (KpxSpeakerArrStringValue& text)
{
	ASpeakerArrangement input;
	getInputArrangement (input);
	text.setArrangementType (input.getType ());
}

void KPXChannel::setMixerIndex (int32 index)
{
	if (kind != kTetherChannel)
		mixerIndex.setValue (index);
}

// Finds a value through the parameter table alone. A tag without a row gives null, which callers
// have to expect.
UValue* KPXChannel::ownValue (int32 tag)
{
	const PParameterRow* row = getParameterTable ()->findTag (tag);
	return row ? row->value (*this) : nullptr;
}

// Stops at the first edited slot in any of the five folders, then compares the channel's own
// panner with the mark of its last saved state. clearTouchedSlots must cover the same folders and
// the same panner, or a channel would still look changed after saving.
bool KPXChannel::hasTouchedSlots () const
{
	for (const ASlotFolder* folder : {insertFolder, sendFolder, outputFolder, foldbackFolder, directRoutingFolder})
		for (int32 i = 0; folder && i < folder->count (); i++)
			if (const ASlot* slot = folder->getSlot (i); slot && slot->isEdited ())
				return true;
	// The channel's own panner (the strip's pan without a first send).
	return ownPanMark.moved (FCast<PDeviceNode> (pannerDevice));
}

void KPXChannel::clearTouchedSlots ()
{
	for (ASlotFolder* folder : {insertFolder, sendFolder, outputFolder, foldbackFolder, directRoutingFolder})
		if (folder)
		{
			folder->clearTouched ();
			// A send's pan counts against the one saved.
			for (int32 i = 0; i < folder->count (); i++)
				if (auto* send = dynamic_cast<ASendSlot*> (folder->getSlot (i)))
					send->notePanSaved ();
		}
	if (auto* own = FCast<PDeviceNode> (pannerDevice))
	{
		// The mark is taken after the panner's own flag is cleared. From here on the present
		// position is the saved one that hasTouchedSlots compares with.
		own->clearTouched ();
		ownPanMark.note (own);
	}
}

void KPXChannel::markMixerStateChanged ()
{
	// The mixer stores its input and output channels alone (a track's
	// channel travels with its track): the routing the program gives a new
	// track's channel, or a change of one, leaves the mixer's state as saved.
	if (kind != kInputChannel && kind != kOutputChannel)
		return;
	if (KPXMixerDevice* owner = mixer ())
		owner->markChanged ();
}

// Keeps state between calls, so it should be asked just once for each volume message. If an edit
// begins at 0.5, the first call notes that and answers false, and a move to 0.7 answers true. The
// call after the edit compares once more and closes it: false if the fader is back at 0.5.
bool KPXChannel::volumeEditMoved ()
{
	// An edit of the fader or its dB box tells the value as it begins and
	// as it ends: what counts is whether it moved in between (Return in
	// the dB box with nothing typed is no change). A change outside an
	// edit always counts.
	const float now = volume.getFloat ();
	if (volume.isEditing ())
	{
		if (!volumeEditOpen)
		{
			volumeEditOpen = true;
			volumeAtEditBegin = now;
			return false;
		}
		return now != volumeAtEditBegin;
	}
	if (!volumeEditOpen)
		return true;
	volumeEditOpen = false;
	return now != volumeAtEditBegin;
}

// The channel's reactions to changed values. Marking the change comes first, then one branch for
// each value does the engine's part, and most of them return without asking the base class.
void KPXChannel::updateFrom (CmObject* sender, int32 message)
{
	// The routing and the parameter block follow the user's changes here;
	// the other reactions come with the channel's parameter reactions.
	if (message == UValueFlags::kValueChanged && sender && !isLoading ())
	{
		// A value of the channel changed: the mixer may hold a change its
		// project has not saved (it compares its stored state).
		markMixerStateChanged ();
		// A track's channel travels with its track, outside the mixer's
		// state: its fader, mute or solo moved (the header's switches, the
		// strip) is a change of the project, and so are the input and the
		// output the user picks (the inspector's or the strip's menus); the
		// routing the program gives as the track comes, changes shape or the
		// project opens is not.
		if (kind != kInputChannel && kind != kOutputChannel &&
		    (sender == &mute || sender == &solo || sender == &soloDefeat ||
		     (sender == &volume && volumeEditMoved ())))
			setTouched ();
		// The input or output the user picks is kept as the user's pick.
		if (kind != kInputChannel && kind != kOutputChannel && (sender == &outputBus || sender == &inputBus) &&
		    !isRoutingByProgram ())
		{
			setTouched ();
			noteBusPick (sender == &inputBus);
		}
		if (sender == &outputBus)
		{
			// The user's reroute (the mixer's output menu) ends its stop of
			// processing at once when nothing else edits the graph, rather
			// than at the next idle step: frames the device delivers while
			// processing stands still are a gap in every take recording
			// (told), so the stop lasts only the reroute's own work, not
			// whatever the main thread does before its idle step. Inside
			// another edit the end stays that edit's.
			KpxProcessRoot* root = editRoot ();
			// Must be asked before setOutputBus, which edits the graph itself and would change
			// both numbers.
			const bool alone = root && root->getEditDepth () == 0 && root->getPendingEnds () == 0;
			KpxOpBus* bus = outputBus.getBus ();
			setOutputBus (canConnectTo (bus) ? bus : nullptr);
			// Comes after this channel's own routing, because the step to the next bus starts from
			// the operator that setOutputBus has just put in place.
			propagateBusChoice (false);
			if (alone)
				root->resumeAllPending ();
			return;
		}
		if (sender == &inputBus)
		{
			// As for the output, this channel is routed first; propagateBusChoice looks for the
			// next input from the bus that is now in use.
			replaceInputBus (inputBus.getBus ());
			propagateBusChoice (true);
			return;
		}
		if (sender == &volume || sender == &mute || sender == &solo || sender == &soloDefeat)
		{
			PSoloManager* manager = PSoloManager::instance ();
			if (sender == &solo && solo.getValue () != 0 && manager->isKnown (this) &&
			    (manager->getSoloMode () == kSoloDefeatMode || isSoloDefeated ()))
			{
				// In the solo-defeat mode a solo click toggles the channel's
				// solo defeat; a defeated channel does not solo: either way
				// solo stays off.
				solo.setValue (0);
				if (manager->getSoloMode () == kSoloDefeatMode)
				{
					manager->setSoloDefeat (this, !isSoloDefeated ());
					soloDefeat.setValue (isSoloDefeated () ? 1 : 0);
				}
				applyParameterBlock ();
				return;
			}
			// Volume does not concern the manager. For a channel the manager does not know the
			// switches stay as clicked, and isEffectivelyMuted accounts for solo by itself.
			if (sender != &volume && manager->isKnown (this))
				soloValueChanged (static_cast<UValue*> (sender), *manager);
			applyParameterBlock ();
			updateDirectMonitoring ();
			return;
		}
		if (sender == &vuSelect)
		{
			// The meter point (the mixer's "Meters:" commands, the strip).
			applyMeterSelect ();
			return;
		}
		if (sender == &freezeValue)
		{
			// The user's switch runs the command; the switch then shows what holds.
			static bool running = false;
			// While freeze() runs, a change of the switch must not start another freeze from
			// within the first. The flag is static, so it is one guard for all channels.
			if (!running)
			{
				running = true;
				freeze (freezeValue.getValue () > 0, -1, -1.0);
				running = false;
			}
			return;
		}
		if (sender == &listen || sender == &listenPos)
		{
			if (processChannel)
			{
				processChannel->setListenPreFader (listenPos.getValue () == 0);
				processChannel->setListenEnabled (listen.getValue () != 0);
			}
			updateDirectMonitoring ();
			if (KPXMixerDevice* owner = mixer ())
				owner->updateListenDisplay ();
			return;
		}
	}
	// Reached by everything no branch above finished: messages that are not value changes, values
	// without a reaction here, and all messages while channels are loading.
	PMixerChannel::updateFrom (sender, message);
}


// Searches in a fixed order and the first hit wins: slot paths, the mixer's listen values, the
// base class, the speaker name, the meter names and last the sub-values of the two buses. A slot
// path ends the search even when nothing is found.
UValue* KPXChannel::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	if (std::strcmp (path, "source") == 0)
		path = "inputBus";
	else if (std::strcmp (path, "target") == 0)
		path = "outputBus";
	// The strip's slots: "inserts:slot<n>:<path>", "sends:slot<n>:<path>".
	if (std::strncmp (path, "inserts:", 8) == 0)
		return insertFolder ? insertFolder->getValueByPath (path + 8) : nullptr;
	if (std::strncmp (path, "sends:", 6) == 0)
		return sendFolder ? sendFolder->getValueByPath (path + 6) : nullptr;
	UValue* found = nullptr;
	// The mixer is asked before the channel, so for these two names its shared value hides the
	// channel's own of the same name. The channel's answers only when the mixer has none.
	if (std::strcmp (path, "listenPos") == 0 || std::strcmp (path, "listenDefeat") == 0)
		if (KPXMixerDevice* owner = mixer ())
			found = owner->getValueByPath (path);
	if (!found)
		found = PMixerChannel::getValueByPath (path);
	if (!found && std::strcmp (path, "speakerName") == 0)
		found = getSpeakerArrangementValue ();
	if (!found)
	{
		// The longer prefix is tested first, because "meterMax" begins with "meter" too. From
		// "meterMaxL" the rest is "L" with the maximum wanted, from "meter2" it is "2" with the
		// level wanted.
		const bool isMax = std::strncmp (path, "meterMax", 8) == 0;
		if (isMax || std::strncmp (path, "meter", 5) == 0)
		{
			const char8* rest = path + (isMax ? 8 : 5);
			auto pick = [this, isMax] (int32 index) -> UValue* {
				return isMax ? meterLevels.getMaximumValue (index) : meterLevels.getLevelValue (index);
			};
			int32 index = -1;
			ASpeakerArrangement shape;
			if (const ASpeakerArrangement* metered = processChannel ? processChannel->getMeterArrangement () : nullptr)
				shape.assign (*metered);
			else
				getOutputArrangement (shape);
			// A bare "meter" means the first channel. A number is used directly as an index from
			// 0, while a word has to be turned into a speaker and then into its place in the
			// arrangement.
			if (*rest == 0)
				index = 0;
			else if (rest[0] >= '0' && rest[0] <= '9')
				String (rest).scanInt32 (index, 0, false);
			else
			{
				struct Word
				{
					const char8* text;
					int32 speaker;
				} const words[] = {{"L", 1}, {"R", 2}, {"C", 3}, {"Lfe", 4}, {"Ls", 5}, {"Rs", 6}};
				int32 speaker = -1;
				for (const Word& word : words)
					if (std::strcmp (rest, word.text) == 0)
						speaker = word.speaker;
				// One name serves two speaker layouts: "Lx" is speaker 7 where the arrangement has
				// it, otherwise 10. "Rx" chooses between 8 and 11 in the same way.
				if (std::strcmp (rest, "Lx") == 0)
					speaker = shape.hasSpeaker (7) ? 7 : 10;
				else if (std::strcmp (rest, "Rx") == 0)
					speaker = shape.hasSpeaker (8) ? 8 : 11;
				else if (std::strcmp (rest, "Lt") == 0 || std::strcmp (rest, "Rt") == 0)
				{
					// From three speakers on both names give the overall meter. With fewer they
					// mean plain left and right, so "meterRt" on a stereo channel ends at speaker
					// 2.
					if (shape.countSpeakers () >= 3)
						found = isMax ? static_cast<UValue*> (&allMeterMax) : &allMeter;
					else
						speaker = rest[0] == 'L' ? 1 : 2;
				}
				// The meters lie in the order of the arrangement, not by speaker number, hence the
				// translation. An unknown word leaves the speaker at -1 and finds no meter.
				if (!found && speaker >= 0)
					index = shape.indexOfSpeaker (speaker);
			}
			if (!found && index >= 0)
				found = pick (index);
		}
	}
	// Asked last, as a bus value may create its sub-values on request. For "inputBusFlat" it makes
	// a new proxy that belongs to the caller, unlike the channel's own values found above.
	if (!found)
		found = outputBus.findSubValue (path);
	if (!found)
		found = inputBus.findSubValue (path);
	// The switch has a meaning only with a direct routing folder, so without one the name answers
	// null even though a value was found.
	if (found && !directRoutingFolder && std::strcmp (path, "outputBusEnable") == 0)
		return nullptr;
	return found;
}

//------------------------------------------------------------------------
// Direct monitoring
//------------------------------------------------------------------------

void KPXChannel::attachDirectMonitoring ()
{
	// monitorNode doubles as the mark that the channel is attached, so a second call does nothing.
	// Without a mixer or its monitoring root nothing is created.
	KPXMixerDevice* owner = mixer ();
	KpxDirectMonitoringRoot* manager = owner ? owner->getDirectMonitoringRoot () : nullptr;
	if (!manager || monitorNode)
		return;
	// A reference of the channel's own keeps the root alive until detachDirectMonitoring has taken
	// the nodes out of it.
	manager->addRef ();
	monitoringRoot = manager;
	// The reference from creating the node stays with the channel, and detachDirectMonitoring
	// releases it after taking the node out of the root.
	auto attach = [manager] (KpxDirectMonitoringGainNode*& node) {
		node = new KpxDirectMonitoringGainNode;
		manager->addNode (node);
	};
	attach (monitorNode);
	if (directRoutingFolder)
		attach (directRoutingMonitorNode);
	// The two listen nodes exist together or not at all, which is why updateDirectMonitoring tests
	// both before it sets either.
	if (processChannel && processChannel->getListenBus ())
	{
		attach (listenPreMonitorNode);
		attach (listenPostMonitorNode);
	}
	// The panners (the channel's and its slots') keep nodes of their own.
	forEachPanner ([manager] (IKpxChannelPanner& face) { face.attachDirectMonitoringNode (manager); });
	// So do the sends, output slots and studio sends, in step with their
	// switches and levels.
	for (ASlotFolder* folder : {sendFolder, outputFolder, foldbackFolder})
		for (int32 i = 0; folder && i < folder->count (); i++)
			if (auto* send = FCast<ASendSlot> (static_cast<FObject*> (folder->getSlot (i))))
				send->addDirectMonitoringNode (manager);
	updateDirectMonitoring ();
}

// Visits the channel's own panner and those of the sends, output slots and studio sends, passing
// over slots that have none. Attaching and detaching both go through here, so they reach the same
// set of panners.
template <class F> void KPXChannel::forEachPanner (F&& visit)
{
	if (panner)
		visit (*panner);
	for (ASlotFolder* folder : {sendFolder, outputFolder, foldbackFolder})
		for (int32 i = 0; folder && i < folder->count (); i++)
			if (auto* slot = FCast<ASendSlot> (folder->getSlot (i)))
				if (IKpxChannelPanner* face = slot->getPanner (false))
					visit (*face);
}

void KPXChannel::detachDirectMonitoring ()
{
	// Only a channel that attached lets the panners' nodes go (a copy shares
	// its original's slot folders and attached nothing).
	if (monitorNode)
	{
		// Has to run before monitorNode is released below, since that member is what shows that
		// this channel attached anything.
		forEachPanner ([] (IKpxChannelPanner& face) { face.detachDirectMonitoringNode (); });
		for (ASlotFolder* folder : {sendFolder, outputFolder, foldbackFolder})
			for (int32 i = 0; folder && i < folder->count (); i++)
				if (auto* send = FCast<ASendSlot> (static_cast<FObject*> (folder->getSlot (i))))
					send->removeDirectMonitoringNode ();
	}
	// The root the nodes joined, whether or not the mixer still has it.
	KpxDirectMonitoringRoot* manager = std::exchange (monitoringRoot, nullptr);
	for (KpxDirectMonitoringGainNode** node :
	     {&monitorNode, &directRoutingMonitorNode, &listenPreMonitorNode, &listenPostMonitorNode})
	{
		if (!*node)
			continue;
		if (manager)
			manager->removeNode (*node);
		(*node)->release ();
		*node = nullptr;
	}
	if (manager)
		manager->release ();
}

// Works out the gain of each node from the current values, so it can be called after any change.
// The nodes are tested one by one, because a channel has only those its configuration called for.
void KPXChannel::updateDirectMonitoring ()
{
	const bool muted = mute.getValue () != 0;
	if (monitorNode)
		monitorNode->setGain (muted ? 0.0f : volume.getGain ());
	if (directRoutingMonitorNode)
		directRoutingMonitorNode->setGain (directRoutingEnable.getValue () != 0 ? 1.0f : 0.0f);
	if (listenPreMonitorNode && listenPostMonitorNode)
	{
		const bool on = listen.getValue () != 0;
		const bool afterFader = listenPos.getValue () != 0;
		// On an audio channel listening before the fader also needs a monitor mode other than 0.
		// Other kinds have no such condition.
		const bool preAllowed = kind != kAudioChannel || monitorMode.getValue () != 0;
		// At most one of the two nodes is open. With listening on and position 1, the one before
		// the fader gets 0 and the one after it gets 1; with listening off both get 0.
		listenPreMonitorNode->setGain (on && !afterFader && preAllowed ? 1.0f : 0.0f);
		listenPostMonitorNode->setGain (on && afterFader ? 1.0f : 0.0f);
	}
	if (monitorNode)
		applyDirectMonitoring ();
}

void KPXChannel::resetDirectMonitoring ()
{
	// Sets every node there is to unity, whatever the fader, mute and listen switches say. The
	// next updateDirectMonitoring brings the gains of the values back.
	for (KpxDirectMonitoringGainNode* node :
	     {monitorNode, directRoutingMonitorNode, listenPreMonitorNode, listenPostMonitorNode})
		if (node)
			node->setGain (1.0f);
}

//------------------------------------------------------------------------
// Automation
//------------------------------------------------------------------------

void KPXChannel::processAutomation (double startSeconds, double endSeconds)
{
	// The time range is stored before the counter goes up. A thread that reads the new count with
	// acquire order therefore also sees a range at least as recent as that run.
	lastStart.store (startSeconds, std::memory_order_release);
	lastEnd.store (endSeconds, std::memory_order_release);
	automationRuns.fetch_add (1, std::memory_order_acq_rel);
}

// Adds to a running total instead of setting a flag, so requests made before earlier ones are
// taken are not lost. takeAutomationUpdate works the total off.
void KPXChannel::requestAutomationUpdate (int32 count)
{
	requestedUpdates.fetch_add (count, std::memory_order_acq_rel);
	noteAutomationChange ();
}

void KPXChannel::setAutomationActive (bool on)
{
	// The exchange answers the earlier state, so the graph hears only of a real change and not of
	// a repeated call.
	if (automationActive.exchange (on, std::memory_order_acq_rel) != on)
		noteAutomationChange ();
}

void KPXChannel::noteAutomationChange () const
{
	if (KpxProcessRoot* root = processChannel ? processChannel->getRoot () : nullptr)
		root->noteStepChange (processChannel);
}

// Takes one request for each call and answers true only for the last one outstanding. After a
// request for 3 the calls answer false, false, true, and then false until more are requested.
bool KPXChannel::takeAutomationUpdate ()
{
	const int32 requested = requestedUpdates.load (std::memory_order_acquire);
	const int32 applied = appliedUpdates.load (std::memory_order_relaxed);
	if (applied == requested)
		return false;
	// The count moves on by a separate load and store, not by one atomic step, so only one thread
	// at a time may take updates. Requests may still come from other threads.
	appliedUpdates.store (applied + 1, std::memory_order_release);
	return applied + 1 == requested;
}

//------------------------------------------------------------------------
// Bus choices spread to the selected channels
//------------------------------------------------------------------------

void KPXChannel::propagateBusChoice (bool input)
{
	UController* controller = UController::instance ();
	KPXMixerDevice* owner = mixer ();
	if (!controller || !owner)
		return;
	// Only the low four modifier bits count. Shift alone deals out successive buses, Shift with
	// Option gives every selected channel this channel's own choice, and anything else leaves the
	// others alone.
	const int32 bits = controller->getModifiers () & 0xF;
	const bool stepping = bits == kShiftModifier;
	if (!stepping && bits != (kShiftModifier | kOptionModifier))
		return;
	// The changes made here must not spread again.
	controller->setModifiers (0);

	const int32 ownKind = input ? kInputChannel : kOutputChannel;
	const int32 count = owner->getChannelCountOfKind (ownKind);
	// The bus this channel is routed to now, which is why the caller does its own routing before
	// it spreads the choice.
	KpxOpBus* mine = input ? inputBusOp.get () : outputBusOp.get ();
	int32 k = -1;    ///< the channel of ownKind this channel's bus belongs to
	int32 sub = -1;  ///< with a sub-bus: its position among that bus's sub-buses
	// Finds where the stepping starts. A track reads an input channel's output bus and feeds an
	// output channel's input bus, so that side is compared. Without stepping the loop does not
	// run, k stays -1 and every channel takes the same ID.
	for (int32 i = 0; stepping && mine && i < count && k < 0; i++)
		if (KPXChannel* other = owner->getChannelOfKind (ownKind, i))
		{
			KpxOpBus* bus = input ? other->getOutputBus () : other->getInputBus ();
			if (bus == mine)
				k = i;
			// Only outputs are searched for sub-buses, and only if the bus itself did not match. A
			// hit makes the stepping stay among the sub-buses of that one bus.
			for (int32 c = 0; !input && bus && k < 0 && c < bus->getChildBusCount (); c++)
				if (static_cast<KpxOpBus*> (bus->getChildBus (c)) == mine)
				{
					k = i;
					sub = c;
				}
		}
	ASpeakerArrangement shape;
	getInputArrangement (shape);
	const int32 ownId = input ? inputBus.getValue () : outputBus.getValue ();
	for (int32 i = 0; i < owner->countAllChannels (); i++)
	{
		KPXChannel* other = owner->getChannel (i);
		if (!other || other == this || !other->isSelected () || other->kind == kInputChannel || other->kind == kOutputChannel)
			continue;
		if (input)
		{
			// Only channels of as many input channels take the input.
			ASpeakerArrangement theirs;
			other->getInputArrangement (theirs);
			// Tested before the step, so a channel that is passed over uses up no bus and the next
			// fitting one gets it.
			if (theirs.countSpeakers () != shape.countSpeakers ())
				continue;
		}
		int32 id = ownId;
		if (k >= 0 && count > 0)
		{
			KpxOpBus* next = nullptr;
			if (sub >= 0)
			{
				KPXChannel* holder = owner->getChannelOfKind (ownKind, k);
				KpxOpBus* bus = holder ? holder->getInputBus () : nullptr;
				const int32 subs = bus ? bus->getChildBusCount () : 0;
				if (subs > 0)
				{
					// Stays within the one bus and wraps around: with 2 sub-buses and this channel
					// on the first, the others get the second, the first, the second and so on.
					sub = (sub + 1) % subs;
					next = bus->getChildBus (sub);
				}
			}
			else
			{
				// Moves on once for each channel that takes a bus. With 3 output channels and this
				// one on index 1, the next selected channels get 2, 0 and 1.
				k = (k + 1) % count;
				KPXChannel* step = owner->getChannelOfKind (ownKind, k);
				next = step ? (input ? step->getOutputBus () : step->getInputBus ()) : nullptr;
			}
			// When the step finds no channel or no bus, the other channel gets this one's own
			// choice instead of no bus at all.
			id = next ? next->getBusId () : ownId;
		}
		// The other channel's bus value tests the ID for itself. A bus that would close a loop
		// there becomes 10000, so one channel may refuse what the rest accept.
		KPXBusValue& value = input ? other->inputBus : other->outputBus;
		value.setValueAndNotify (id);
	}
}

// Handles clicks on the listen and edit switches and answers the tag for a listen click, which the
// base class then does not see. All other clicks go on to the base class.
int32 KPXChannel::handleModifierClick (FUnknown* value, int32 modifiers)
{
	IValue2* face = nullptr;
	if (value && value->queryInterface (IValue2::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
	{
		const int32 tag = face->getTag ();
		// Only the tag is needed, so the reference from queryInterface is given back at once,
		// before either branch can return.
		face->release ();
		if (tag == kListenTag)
		{
			// Listening with Command is exclusive: the others stop listening.
			if (KPXMixerDevice* owner = mixer ())
				owner->setListenMode ((modifiers & kCommandModifier) != 0 ? 2 : 1);
			return tag;
		}
		// Selects this channel alone if the preference asks for it, then goes on to the base
		// class, so that the click still does its ordinary work.
		if (tag == kEditSettingTag && selectOnEditFlag ().load ())
			selectChannelAlone (this);
	}
	return PMixerChannel::handleModifierClick (value, modifiers);
}
