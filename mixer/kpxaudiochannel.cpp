#include "mixer/kpxaudiochannel.h"

#include "mixer/audiosystem/kpxdeck.h"

#include "mixer/kpxbuscollection.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/signal/kpxresample.h"

#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"

#include "audioformats/streams/iaudiosegment.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/queryface.h"
#include "storage/fmemorystream.h"
#include "storage/fpathplace.h"
#include "ui/app/uapplication.h"
#include "core/nativetext.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "transport/time/ttimedomain.h"
#include "transport/tgtransport.h"
#include "transport/tscrubclockprovider.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <system_error>

DEFINE_ABSTRACT_FCLASS (KPXAudioChannel, &KPXChannel::metaClass, 1);

//------------------------------------------------------------------------
/** The record side of an audio channel: the preload thread asks it for the
 * time buffer to fill while the channel streams. */
class KPXAudioChannel::Record : public KpxChannelRecord
{
public:
	Record (KPXAudioChannel& owner, KPXRecorder* recorder) : KpxChannelRecord (recorder), owner (owner) {}
	/** Preload thread. */
	KPXTimeBuffer* getPlaybackBuffer () override { return owner.isStreaming () ? &owner.timeBuffer : nullptr; }
	/** The channel's lines the pass reads next (isStreaming, the reload's
	 * question, the time buffer's shape and slot, the track's pointer), then
	 * the track's offset line; owner sits on the line right after the pass
	 * line, which prefetchPassLine fetched. */
	void prefetchPlayback (int32 step) const override
	{
		// The preload pass reads the track there too (getOffset).
		if (step != 0)
		{
			if (const KpxOpTrack* t = owner.track.get ())
				__builtin_prefetch (t->getPreloadOffsetLine ());
			return;
		}
		__builtin_prefetch (&owner.track);
		__builtin_prefetch (&owner.playMode);
		__builtin_prefetch (&owner.playOrderStamp);
		__builtin_prefetch (&owner.timeBuffer);
		__builtin_prefetch (reinterpret_cast<const char*> (&owner.timeBuffer) + 64);
		__builtin_prefetch (&owner.processChannel);
	}
	int32 getMonitorMode () override { return owner.getMonitorMode (); }
	bool setMonitorMode (int32 mode) override { return owner.setInputMonitoring (mode); }
	void disarmedByRecorder () override { owner.disarmRecordSwitch (); }
	/** The base's, plus the device input's latency and, when the settings
	 * count it, the input channel's processing. Main thread. */
	int32 getRecordLatency () override
	{
		int64 latency = KpxChannelRecord::getRecordLatency ();
		if (KPXInputChannel* input = owner.findRecordInputChannel ())
		{
			if (KpxOpBus* device = input->getInputBus ())
				latency += std::max (0, device->getDelay ());
			KPXRecorder* recorder = KPXRecorder::instance ();
			if (recorder && recorder->settings.includeChannelLatency && input->getProcessChannel ())
				latency += std::max (0, input->getProcessChannel ()->getLatency ());
		}
		return int32 (std::min<int64> (latency, 0x7FFFFFFF));
	}

private:
	KPXAudioChannel& owner;
};

//------------------------------------------------------------------------
KPXAudioChannel::KPXAudioChannel (const char16* displayName, FNode* parent, int32 index,
                                  const KPXChannelConfig& channelConfig)
: KPXChannel (nullptr, displayName, parent, index)
{
	setKind (kAudioChannel);
	record = std::make_unique<Record> (*this, KPXRecorder::instance ());
	engineRate.store (KpxEngineEnvironment::current ().getSampleRate (), std::memory_order_relaxed);
	setup (channelConfig);
	if (KPXRecorder* recorder = KPXRecorder::instance ())
		preloadSeconds = recorder->getPreloadSeconds ();
	playOrderStamp = TEternalToProjectTransformer::instance ().getChangeCount ();

	// The track source heads the chain: the process channel reads it as its
	// own source; what it monitors comes with the input bus.
	track = adoptPtr (new KpxOpTrack ("Track", this, nullptr));
	track->setName (getName ());
	setArrangement (ASpeakerArrangement (ASpeakerArrangement::kMonoType));
	updateInputValues ();
	registerWithRecorder (true);
}

KPXAudioChannel::KPXAudioChannel (const KPXAudioChannel& other)
: KPXChannel (other),
  IAudioPlaybackStream (),
  IAudioLoader (),
  IAudioChannel (),
  track (other.track),
  recordInput (other.recordInput),
  record (std::make_unique<Record> (*this, nullptr)),
  playMode (other.playMode.load ()),
  preloadSeconds (other.preloadSeconds),
  engineRate (other.engineRate.load ()),
  trackChannels (other.trackChannels.load ()),
  storedInputArrangement (other.storedInputArrangement)
{
	// The copy plays and records nothing: the original's track source keeps
	// reading the original.
	record->setRecordFolder (other.record->getRecordFolder ());
}

KPXAudioChannel::~KPXAudioChannel ()
{
	LoadingScope loading;
	releaseNativeMonitor ();
	registerWithRecorder (false);
	if (track && track->getPlaybackStream () == this)
	{
		// The track source may outlive this channel in a copy: it plays nothing now.
		KpxProcessRoot* root = getProcessRoot ();
		if (root)
			root->beginGraphEdit ();
		track->setPlaybackStream (nullptr);
		if (recordInput)
			if (auto* unit = FCast<KpxProcessRecorder> (recordInput->findProcessUnit ()); unit && processChannel)
				unit->removeReader (processChannel);
		track->setRecorder (nullptr);
		if (root)
			root->markGraphChanged ();
	}
	record->setInputBus (nullptr);
	setPlaylist (nullptr);
	FGuard guard (streamLock);
	closeSegment ();
}

tresult KPXAudioChannel::queryInterface (const TUID iid, void** obj)
{
	if (IAudioChannel::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioChannel*> (this);
		return kResultOk;
	}
	return KPXChannel::queryInterface (iid, obj);
}

void KPXAudioChannel::registerWithRecorder (bool on)
{
	KPXRecorder* recorder = KPXRecorder::instance ();
	if (!recorder || registered == on)
		return;
	if (on)
		recorder->addChannel (record.get ());
	else
		recorder->removeChannel (record.get ());
	registered = on;
}

//------------------------------------------------------------------------
// Routing and set-up

void KPXAudioChannel::replaceInputBus (KpxOpBus* bus)
{
	if (!track || bus == track.get ())
	{
		KPXChannel::replaceInputBus (bus);
		return;
	}
	if (bus == recordInput.get ())
		return;
	// A take whose input becomes a bus without a recorder's ring (no bus, a
	// group's output) ends at the change: its stop runs at the next idle
	// step (an arming hold), where every frame up to the change is written
	// from the ring it recorded from, which the record side keeps until
	// then (KpxChannelRecord::setInputBus); no graph edit is open meanwhile
	// and the other takes lose nothing. Run here, the stop waited inside
	// the pick for the device to deliver the change's frame: on a device the
	// main thread steps, the whole second of the wait's bound.
	if (record->isRecording () && !FCast<KpxOpRecorder> (bus) && recordEnable.getValue () != 0)
	{
		KPXRecorder::ArmingHold atTheIdleStep;
		recordEnable.setValue (0);
		recordEnableChanged ();
	}
	LoadingScope loading;
	KPXRecorder::lockRecording (true);
	KpxProcessRoot* root = beginEdit ();
	if (recordInput)
		if (auto* unit = FCast<KpxProcessRecorder> (recordInput->findProcessUnit ()); unit && processChannel)
			unit->removeReader (processChannel);
	recordInput = sharePtr (bus);
	track->setRecorder (bus);
	if (bus)
		if (auto* unit = FCast<KpxProcessRecorder> (bus->findProcessUnit ()); unit && processChannel)
			unit->addReader (processChannel);
	record->setInputBus (FCast<KpxOpRecorder> (bus));
	endEdit (root);
	KPXRecorder::lockRecording (false);
	// A prepared file takes the new input's shape.
	if (!record->isRecording () && record->getPreparedPath () != "")
		record->resetTakes ();
	updateInputValues ();
	takeInputMeters ();
	postChange (kInputBusChanged);
}

void KPXAudioChannel::takeInputMeters ()
{
	inputMeters.setChannelCount (0);
	auto* recorder = FCast<KpxOpRecorder> (recordInput.get ());
	KPXInputChannel* input = recorder ? findRecordInputChannel () : nullptr;
	const ASpeakerArrangement* speakers = recorder ? recorder->getOutputConnection (0) : nullptr;
	if (!input || !speakers)
		return;
	// A child recorder's speakers are metered where its parent has them.
	const ASpeakerArrangement* reference = nullptr;
	if (auto* child = FCast<KpxOpRecorderChild> (recorder))
		if (KpxOpRecorder* parent = child->getRecorder ())
			reference = parent->getOutputConnection (0);
	for (int32 j = 0; j < speakers->countSpeakers (); j++)
	{
		const int32 index = reference ? reference->indexOfSpeaker (speakers->getSpeakerType (j)) : j;
		if (index < 0)
			continue; // a speaker the parent does not meter
		String level, maximum;
		level.format ("meter%d", index);
		maximum.format ("meterMax%d", index);
		auto* levelValue = FCast<KpxMeterFloatValue> (input->getValueByPath (level.text8 ()));
		auto* maximumValue = FCast<KpxMeterFloatValue> (input->getValueByPath (maximum.text8 ()));
		if (levelValue && maximumValue)
			inputMeters.setAt (j, levelValue, maximumValue);
	}
}

bool KPXAudioChannel::explainUnavailable (UValue* value, String& text)
{
	if (!value || value->isEnabled () || recordInput)
		return false;
	if (value == &recordEnable)
		text.assign (getTranslatedLiteral ("No input for this track: choose one under Input to record"));
	else if (value == &monitor)
		text.assign (getTranslatedLiteral ("No input for this track: choose one under Input to monitor"));
	else
		return false;
	return true;
}

void KPXAudioChannel::updateInputValues ()
{
	const bool input = recordInput && FCast<KpxOpRecorder> (recordInput.get ());
	recordEnable.setEnabled (input);
	monitor.setEnabled (input);
	if (input)
	{
		monitorTakenByNoInput = false;
		return;
	}
	if (isInputMonitoring () || monitor.getValue () != 0)
	{
		// Noted where the monitoring was the user's: the automatic monitoring
		// that follows the arming or the takes (or the tape-machine style's
		// for an armed track) decides it again itself.
		const KpxDeck* deck = KpxDeck::getInstance ();
		const int32 automatic = deck ? deck->getAutoMonitoringMode () : KpxDeck::kManualMonitoring;
		monitorTakenByNoInput = automatic == KpxDeck::kManualMonitoring ||
		                        (automatic == KpxDeck::kTapemachineStyle && recordEnable.getValue () == 0);
		setInputMonitoring (0);
	}
	if (recordEnable.getValue () != 0)
	{
		recordEnable.setValue (0);
		recordEnableChanged ();
	}
}

bool KPXAudioChannel::setInputMonitoring (int32 mode)
{
	if (mode != 0)
		state.fetch_or (kInputMonitoring, std::memory_order_acq_rel);
	else
		state.fetch_and (~kInputMonitoring, std::memory_order_acq_rel);
	monitorMode.setValue (mode);
	monitor.setValue (mode != 0 ? 1 : 0);
	if (!track)
		return false;
	const bool direct = isMonitoringDirectly ();
	if (direct)
		switchDirectMonitoring (mode != 0 && !renderPlayback);
	else
	{
		// Without direct monitoring the track source fades between the disk
		// and the input itself.
		track->setDirectMonitoring (false);
		track->requestMonitor (mode != 0 && !renderPlayback);
	}
	// The engine plays no input through the channel's meters while the
	// device monitors: they show the input channel's.
	KPXMixerDevice* owner = mixer ();
	showInputMeters (mode != 0 && direct && owner && owner->metersInputWhileDirect ());
	return true;
}

void KPXAudioChannel::setRenderPlayback (bool on)
{
	renderPlayback = on;
	if (track)
		track->requestMonitor (!on && isInputMonitoring ());
}

void KPXAudioChannel::disarmRecordSwitch ()
{
	if (recordEnable.getValue () == 0)
		return;
	recordEnable.setValue (0);
	recordEnableChanged ();
}

void KPXAudioChannel::recordEnableChanged ()
{
	if (!recordEnable.isEnabled () && recordEnable.getValue () != 0)
		recordEnable.setValue (0);
	record->setRecordEnable (recordEnable.getValue ());
	KPXRecorder* recorder = registered ? KPXRecorder::instance () : nullptr;
	if (!recorder)
	{
		if (recordEnable.getValue () != 0)
		{
			recordEnable.setValue (0);
			record->setRecordEnable (0);
		}
		return;
	}
	if (!recorder->onRecordEnableChanged (record.get ()))
		recordEnable.setValue (0);
}

int32 KPXAudioChannel::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("SetupBuffers"))
	{
		const int64 channels = message->getInt ("Channels");
		setupTimeBuffer (int32 (std::clamp<int64> (channels, 1, KPXTimeBuffer::kMaxChannels)), -1);
		return 1;
	}
	if (message->hasId (kInputGoneMessage))
	{
		// Only while the input is still the destroyed one: its track source
		// let go of it, the channel not yet.
		if (recordInput && track && track->getRecorder () != recordInput.get ())
		{
			ProgramRoutingScope routing;
			getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
		}
		return 1;
	}
	if (message->hasId ("Connect Default Input"))
	{
		// A loaded channel looks for the input shape it was saved with.
		ASpeakerArrangement wanted;
		if (storedInputArrangement >= 0)
			connectDefaultInput (ASpeakerArrangement (storedInputArrangement));
		else if (getArrangement (wanted))
			connectDefaultInput (wanted);
		return 1;
	}
	if (message->hasId ("Set Record Folder"))
	{
		char8 text[1024] = {};
		auto* path = FCast<FNPath> (message->getCmObject ("Path"));
		record->setRecordFolder (path && path->isFolder () && path->getNativePath (text) ? std::string (text) : std::string ());
		return 1;
	}
	if (message->hasId ("Has Extern Record Folder"))
		return record->getRecordFolder ().empty () ? 0 : 1;
	return KPXChannel::handleMessage (message);
}

void KPXAudioChannel::updateFrom (CmObject* sender, int32 message)
{
	if (message == UValueFlags::kValueChanged && sender && !isLoading ())
	{
		if (sender == &recordEnable)
		{
			recordEnableChanged ();
			return;
		}
		if (sender == &monitor)
		{
			setInputMonitoring (monitor.getValue () != 0 ? 2 : 0);
			return;
		}
		if (sender == &getInputBusValue ())
		{
			// No Bus switched the user's monitoring off, not the user: an
			// input chosen again brings it back (arming stays off: it
			// prepares a take, the user's to ask for).
			const bool giveBack = monitorTakenByNoInput;
			KPXChannel::updateFrom (sender, message);
			if (giveBack && FCast<KpxOpRecorder> (recordInput.get ()) && monitor.getValue () == 0)
				setInputMonitoring (2); // as the user's Mon would
			return;
		}
	}
	KPXChannel::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Stored form
//------------------------------------------------------------------------

namespace {
constexpr const char8* kChannelRecordDirKey = "RecordDir";
constexpr const char8* kInputArrangementKey = "InputBusArrangementType";
/** 1 while the user's monitoring waits for the next input (No Bus switched
 * it off); written only then, so the form of a track that never met No Bus
 * keeps its bytes, and a reader that does not know the key passes it by. */
constexpr const char8* kMonitorTakenKey = "MonitorTakenByNoInput";

std::string nativeText (const FNPath& path)
{
	char8 text[FNPath::kNativePathSize] = {};
	return path.getNativePath (text) ? std::string (text) : std::string ();
}

/** Whether the existing folder lies in (or is) the existing base, with links
 * and ".." resolved. */
bool isWithin (const std::string& folder, const std::string& base)
{
	std::error_code error;
	std::filesystem::path relative;
	return std::filesystem::exists (folder, error) && std::filesystem::exists (base, error) &&
	       fpath::placeInside (folder, base, relative);
}
} // namespace

std::string KPXAudioChannel::trustedRecordFolder (const FNPath& stored)
{
	KpxDeck* deck = KpxDeck::getInstance ();
	MRoot* project = deck ? deck->getActiveProject () : nullptr;
	FNPath* base = project ? project->getWorkingDirectoryPath () : nullptr;
	if (stored.isAbsolute () && base)
	{
		const std::string folder = nativeText (stored);
		if (!folder.empty () && isWithin (folder, nativeText (*base)))
			return folder;
	}
	FNPath* fallback = deck ? deck->getRecordFolder () : nullptr;
	return fallback ? nativeText (*fallback) : std::string ();
}

bool KPXAudioChannel::storeAttributes (FAttributes& attributes)
{
	const bool result = KPXChannel::storeAttributes (attributes);
	if (const std::string& folder = record->getRecordFolder (); !folder.empty ())
	{
		auto path = adoptPtr (new FNPath (FPath::kFolder));
		path->setNativePath (folder.c_str ());
		attributes.storeObject (kChannelRecordDirKey, path.get ());
	}
	if (KpxConnectionArrangement* out = recordInput ? recordInput->getOutputBus (0) : nullptr)
		attributes.setInt (kInputArrangementKey, out->getArrangement ().getType ());
	if (monitorTakenByNoInput && !recordInput)
		attributes.setInt (kMonitorTakenKey, 1);
	return result;
}

bool KPXAudioChannel::loadAttributes (FAttributes& attributes)
{
	const bool result = KPXChannel::loadAttributes (attributes);
	if (attributes.getSubAttributes (kChannelRecordDirKey))
	{
		auto path = adoptPtr (new FNPath (FPath::kFolder));
		attributes.loadObject (kChannelRecordDirKey, path.get ());
		record->setRecordFolder (trustedRecordFolder (*path));
	}
	int32 type = kNoStoredArrangement;
	storedInputArrangement = attributes.getInt32 (kInputArrangementKey, type) ? type : kNoStoredArrangement;
	loadMonitorNote (attributes);
	return result;
}

void KPXAudioChannel::loadMonitorNote (FAttributes& attributes)
{
	// The note comes back whatever input the channel holds while it loads
	// (a fresh channel may hold its place's, the stored No Bus coming after);
	// an input it keeps forgets the note, as any input does.
	int32 taken = 0;
	monitorTakenByNoInput = attributes.getInt32 (kMonitorTakenKey, taken) && taken == 1;
}

bool KPXAudioChannel::connectDefaultInput (const ASpeakerArrangement& wanted)
{
	KPXMixerDevice* owner = mixer ();
	if (!owner)
		return false;
	auto shapeOf = [] (KpxOpBus* bus) -> const ASpeakerArrangement* {
		KpxConnectionArrangement* out = bus ? bus->getOutputBus (0) : nullptr;
		return out ? &out->getArrangement () : nullptr;
	};
	auto fits = [&] (KpxOpBus* bus) {
		const ASpeakerArrangement* shape = shapeOf (bus);
		return FCast<KpxOpRecorder> (bus) && shape && shape->equals (wanted);
	};
	if (fits (recordInput.get ()))
		return true;
	KpxOpBus* fallback = owner->getDefaultInputBus ();
	if (!FCast<KpxOpRecorder> (fallback))
		fallback = nullptr;
	KPXBusCollection& buses = owner->getBusCollection ();
	KpxOpBus* chosen = fits (fallback) ? fallback : nullptr;
	for (int32 i = 0; !chosen && i < buses.countAll (); i++)
		if (KpxOpBus* bus = buses.getBusAt (i); bus && bus->getBusType () == KpxBusType::kRecorderUnit && fits (bus))
			chosen = bus;
	// A stereo track records a mono default input rather than nothing.
	if (!chosen && fallback && shapeOf (fallback)->countSpeakers () == 1 && wanted.countSpeakers () == 2)
		chosen = fallback;
	auto fittingChild = [&] (KpxOpBus* bus) -> KpxOpBus* {
		for (int32 c = 0; bus && c < bus->getChildBusCount (); c++)
			if (KpxOpBus* child = bus->getChildBus (c); fits (child))
				return child;
		return nullptr;
	};
	if (!chosen)
		chosen = fittingChild (fallback);
	for (int32 i = 0; !chosen && i < buses.countAll (); i++)
		if (KpxOpBus* bus = buses.getBusAt (i); bus && bus->getBusType () == KpxBusType::kRecorderUnit)
			chosen = fittingChild (bus);
	// The program's choice for the track's shape, no change of the user's.
	ProgramRoutingScope routing;
	inputBus.setValueAndNotify (chosen ? chosen->getBusId () : 0);
	return chosen != nullptr;
}

KPXInputChannel* KPXAudioChannel::findRecordInputChannel () const
{
	KPXMixerDevice* owner = mixer ();
	if (!owner || !recordInput)
		return nullptr;
	// A recorder child stands for its parent's channel.
	KpxOpBus* wanted = recordInput.get ();
	if (auto* child = FCast<KpxOpRecorderChild> (wanted))
		if (KpxOpRecorder* parent = child->getRecorder ())
			wanted = parent;
	for (int32 i = 0; i < owner->getInputChannelCount (); i++)
		if (auto* input = FCast<KPXInputChannel> (owner->getInputChannel (i)); input && input->getRecorder () == wanted)
			return input;
	return nullptr;
}

void KPXAudioChannel::setArrangement (const ASpeakerArrangement& arrangement)
{
	if (!track)
		return;
	const int32 channels = std::clamp (arrangement.countSpeakers (), 1, KPXTimeBuffer::kMaxChannels);
	KpxProcessRoot* root = beginEdit ();
	track->applyArrangements (arrangement, arrangement);
	trackChannels.store (channels, std::memory_order_release);
	endEdit (root);
	// The process channel takes the track's new shape.
	KPXChannel::replaceInputBus (track.get ());
	setupTimeBuffer (channels, int32 (preloadSeconds * getEngineSampleRate ()));
}

bool KPXAudioChannel::readCreationData (FUnknown* object, ASpeakerArrangement& arrangement)
{
	auto* stream = FCast<FMemoryStream> (borrowFace<FObject> (object));
	if (!stream)
		return false;
	// Outside bytes: each field read on its own, one the stream no longer
	// holds is 0, nothing past its end is read.
	stream->seek (0, IBStream::kSeekSet, nullptr);
	int32 fields[2] = {0, 0};
	for (int32& field : fields)
	{
		int32 value = 0;
		if (stream->readInt32 (value))
			field = value;
	}
	const int32 type = fields[0];
	if (type == -2)
		arrangement.setGenericChannels (std::clamp (fields[1], 1, KPXTimeBuffer::kMaxChannels));
	else
		arrangement.setType (type);
	const int32 channels = arrangement.countSpeakers ();
	if (channels < 1 || channels > KPXTimeBuffer::kMaxChannels)
	{
		// A type this program does not know: mono, as the track's own first shape.
		arrangement.setType (ASpeakerArrangement::kMonoType);
		return true;
	}
	// The edition's bounds.
	if (KpxEditionFeatures::getValue ("SURROUND") != 0)
	{
		if (KpxEditionFeatures::getValue ("SURROUND_6CH_MAX") != 0 && channels > 6)
			arrangement.setType (arrangement.hasSpeaker (4) ? 15 : arrangement.hasSpeaker (3) ? 16 : 17);
	}
	else if (channels > 2)
		arrangement.setType (ASpeakerArrangement::kStereo);
	return true;
}

bool KPXAudioChannel::writeCreationData (FMemoryStream& stream, int32 type, int32 channelCount)
{
	return stream.writeInt32 (type) && stream.writeInt32 (channelCount);
}

void KPXAudioChannel::applyCreationData (FUnknown* object)
{
	ASpeakerArrangement arrangement;
	if (!readCreationData (object, arrangement))
		return;
	setArrangement (arrangement);
	connectDefaultInput (arrangement);
	announceConfiguration ();
}

void KPXAudioChannel::announceConfiguration ()
{
	UApplication* application = UApplication::getCurrent ();
	if (!application)
		return;
	auto message = adoptPtr (new FMessage ("ConfigureAudioChannel"));
	message->setObject ("channel", static_cast<CmObject*> (static_cast<KPXChannel*> (this)), false);
	application->handleMessage (message.get ());
}

void KPXAudioChannel::setupTimeBuffer (int32 channels, int32 frames)
{
	KPXRecorder::lockRecording (true);
	timeBuffer.setup (channels, frames);
	timeBuffer.setFadeFrames (int32 (0.01 * getEngineSampleRate ()));
	KPXRecorder::lockRecording (false);
}

void KPXAudioChannel::reserveTimeBuffers (int32 count)
{
	// The shape the constructor gives the buffer (setArrangement: mono, the
	// recorder's preload at the engine's rate).
	KPXRecorder* recorder = KPXRecorder::instance ();
	const double seconds = recorder ? recorder->getPreloadSeconds () : kDefaultPreloadSeconds;
	KPXTimeBuffer::reserveStorage (1, int32 (seconds * KpxEngineEnvironment::current ().getSampleRate ()), count);
}

void KPXAudioChannel::releaseReservedTimeBuffers ()
{
	KPXTimeBuffer::releaseReservedStorage ();
}

void KPXAudioChannel::setPreloadSeconds (double seconds)
{
	preloadSeconds = seconds;
	setupTimeBuffer (-1, int32 (getEngineSampleRate () * seconds));
}

void KPXAudioChannel::setEngineSampleRate (double rate)
{
	if (!(rate > 0) || rate == getEngineSampleRate ())
		return;
	KPXRecorder::lockRecording (true);
	engineRate.store (rate, std::memory_order_relaxed);
	invalidatePlayback (true, 0, 0);
	timeBuffer.invalidate ();
	KPXRecorder::lockRecording (false);
	setPreloadSeconds (preloadSeconds);
}

void KPXAudioChannel::setPlayMode (int32 mode)
{
	playMode.store (mode, std::memory_order_relaxed);
	if (track)
		track->setPlayMode (mode);
}

void KPXAudioChannel::setTrackLoop (ITrackLoop* loop)
{
	FGuard guard (streamLock);
	trackLoop.store (loop, std::memory_order_release);
}

bool KPXAudioChannel::isStreaming () const
{
	if (!segmentSource.load (std::memory_order_acquire) || !processChannel)
		return false;
	if (playMode.load (std::memory_order_relaxed) == kPlaySuspended && processChannel->isMuted ())
		return false;
	return processChannel->isEnabled ();
}

//------------------------------------------------------------------------
// IAudioChannel

void KPXAudioChannel::setPlaylist (IAudioPlaylist* playlist)
{
	if (segmentSource.load (std::memory_order_acquire) == playlist)
		return;
	{
		// A loader reads the playlist under the stream lock: once it is
		// ours, no read of the old playlist runs any more.
		FGuard guard (streamLock);
		closeSegment ();
		segmentSource.store (playlist, std::memory_order_release);
		dirtyStart = 0;
		dirtyEnd = kClean;
		state.fetch_or (kLoadPending, std::memory_order_acq_rel);
	}
	if (!playlist)
		timeBuffer.invalidate ();
}

bool KPXAudioChannel::isRecordStartPending ()
{
	return record->hasState (KpxChannelRecord::kStartRequested);
}

bool KPXAudioChannel::getArrangement (ASpeakerArrangement& arrangement)
{
	if (!track || !track->getOutputBus (0))
		return false;
	arrangement.assign (track->getOutputBus (0)->getArrangement ());
	return true;
}

int32 KPXAudioChannel::getTrackChannelCount () const
{
	const ASpeakerArrangement* input = track ? track->getInputConnection (0) : nullptr;
	return input ? input->countSpeakers () : 0;
}

void KPXAudioChannel::setTrackName (const char16* name)
{
	if (!name || !*name)
		return;
	setDisplayName (name);
	// The slots title their devices after it ("Track 001: Ins. 1"): the
	// track's settings may have restored its inserts under the channel's
	// first name.
	propagateName ();
	std::vector<char8> bytes;
	if (textToNativeBytes (ConstString (name), bytes))
		record->setRecordName (bytes.data ());
}

void KPXAudioChannel::updateFreeze ()
{
	invalidatePlayback (false, 0, 0);
	KPXChannel::updateFreeze ();
}

void KPXAudioChannel::invalidatePlayback (bool mark, double from, double to)
{
	FGuard guard (streamLock);
	closeSegment ();
	if (!mark)
		return;
	if (from != 0 || to != 0)
	{
		const double rate = getEngineSampleRate ();
		const int64 a = int64 (std::floor (std::min (from, to) * rate));
		const int64 b = int64 (std::ceil (std::max (from, to) * rate));
		dirtyStart = std::min (dirtyStart, a);
		dirtyEnd = std::max (dirtyEnd, b);
	}
	else
	{
		dirtyStart = 0;
		dirtyEnd = kClean;
	}
	state.fetch_or (kLoadPending, std::memory_order_acq_rel);
}

void KPXAudioChannel::getDirtyRange (int64& start, int64& end)
{
	FGuard guard (streamLock);
	start = dirtyStart;
	end = dirtyEnd;
}

//------------------------------------------------------------------------
// Playback

bool KPXAudioChannel::process (int64 start, int64 end, int32 channels, float* const* buffers)
{
	// Audio thread: reads the time buffer only (lock-free); no allocation,
	// no lock, no system call.
	if (!processChannel || end <= start || !buffers)
		return false;
	if (timeBuffer.getChannelCount () < channels)
	{
		clear (buffers, channels, 0, int32 (end - start));
		return false;
	}
	if (TScrubClockProvider* clock = TScrubClockProvider::getTransportClock ();
	    clock && clock->isVariableSpeed () && !processChannel->isMuted ())
		return playScrubbed (*clock, int32 (end - start), channels, buffers);
	if (playMode.load (std::memory_order_relaxed) != kPlayNormal)
		return false;
	if (timeBuffer.readBlock (start, end, buffers))
		return true;
	// The loaders had not brought this block in: it plays as silence. With
	// a playlist that is audio lost (the disk fell behind, or playback
	// started before the first load); every such frame is counted and told
	// to the engine (atomics only), and kept apart when the transport plays
	// (the frames the user was to hear).
	if (segmentSource.load (std::memory_order_acquire))
	{
		lostFrames.fetch_add (end - start, std::memory_order_relaxed);
		if (TGTransport::currentPlays ())
			lostPlayingFrames.fetch_add (end - start, std::memory_order_relaxed);
		KpxEngineEnvironment::current ().reportPlaybackLoss (start, end - start);
	}
	return false;
}

KPXTimeBuffer* KPXAudioChannel::getDirectBuffer (int32 channels)
{
	// Audio thread: atomics only, as process reads them.
	if (!processChannel || timeBuffer.getChannelCount () != channels ||
	    playMode.load (std::memory_order_relaxed) != kPlayNormal)
		return nullptr;
	if (TScrubClockProvider* clock = TScrubClockProvider::getTransportClock (); clock && clock->isVariableSpeed ())
		return nullptr;
	return &timeBuffer;
}

int32 KPXAudioChannel::getDirectLines (const void** lines, int32 max) const
{
	const void* const mine[] = {&processChannel, &playMode, timeBuffer.getReaderLine (), timeBuffer.getCursorLine ()};
	int32 count = 0;
	for (const void* line : mine)
		if (count < max)
			lines[count++] = line;
	return count;
}

int64 KPXAudioChannel::takeUntoldLostFrames ()
{
	const int64 lost = countLostPlayingFrames ();
	return lost - std::exchange (toldLostFrames, lost);
}

bool KPXAudioChannel::hasAudioToPlay () const
{
	IAudioPlaylist* playlist = segmentSource.load (std::memory_order_acquire);
	if (!playlist)
		return false;
	// The playlist only tries its lock: a loader holding it answers busy
	// for a moment, so ask again a few times.
	for (int32 attempt = 0; attempt < 64; attempt++)
	{
		AudioPlaylistCursor cursor;
		playlist->beginIteration (cursor);
		if (cursor.busy)
		{
			std::this_thread::yield ();
			continue;
		}
		auto segment = IPtr<IAudioSegment>::adopt (playlist->getSegmentAt (cursor, std::numeric_limits<double>::lowest ()));
		if (!cursor.busy)
			return segment != nullptr;
		std::this_thread::yield ();
	}
	return true;
}

bool KPXAudioChannel::playScrubbed (TScrubClockProvider& clock, int32 frames, int32 channels, float* const* buffers)
{
	// Audio thread: the clock's and the device's values are atomics; the
	// time buffer reads as process does. No allocation, no lock, no
	// system call.
	const double speed = clock.getSpeed ();
	const double from = clock.getPositionSamples ();
	const double to = clock.getPositionAfter (frames);
	const int32 phase = clock.getScrubPhase ();
	if ((to == 0 && speed <= 0) || phase == 0)
	{
		clear (buffers, channels, 0, frames);
		return false;
	}
	const KpxDeck* deck = KpxDeck::getInstance ();
	const float volume = deck ? deck->getScrubVolume () : 0.5f;
	const bool highQuality = deck ? deck->getHighQualityScrub () != 0 : true;

	KPXTimeBuffer::ScrubRead read;
	read.position = from;
	read.gain = volume;
	const int32 length = std::max (1, clock.getFadeLength ());
	const int32 counter = clock.getFadeCounter ();
	const float gainStep = volume / (float (frames) * float (length));
	if (phase == 1)
	{
		read.gain = (1.f - float (counter) / float (length)) * volume;
		read.gainStep = gainStep;
	}
	else if (phase == 3)
	{
		read.gain = float (counter) / float (length) * volume;
		read.gainStep = -gainStep;
	}
	// The walk of the clock's advance: a wind (a speed set by hand) plays
	// the whole block at its speed; a scrub moves in equal steps from the
	// last block's speed to its own, chunk by chunk.
	read.chunkFrames = frames;
	read.speed = speed;
	if (clock.rampsBlocks ())
	{
		double firstSpeed = speed;
		read.chunkFrames = clock.blockStep (frames, firstSpeed);
		read.speed = firstSpeed;
		if (read.chunkFrames < frames)
			read.speedStep = (speed - firstSpeed) / (std::ceil (double (frames) / read.chunkFrames) - 1);
	}
	const KpIResampleStrategy<float>& kernel =
	    KpResampler::get (highQuality ? KpResampler::kSpline : KpResampler::kQuadratic);
	if (!timeBuffer.readScrubbed (read, std::min (from, to), std::max (from, to), frames, channels, buffers, kernel))
	{
		clock.reportMissingData ();
		return false;
	}
	return true;
}

int64 KPXAudioChannel::getOffset ()
{
	// The copy the main thread publishes: the latency itself changes while
	// the passes run.
	return track ? track->getPreloadOffset () : 0;
}

void KPXAudioChannel::clear (float* const* channels, int32 channelCount, int32 from, int32 frames)
{
	if (frames <= 0)
		return;
	for (int32 c = 0; c < channelCount; c++)
		std::memset (channels[c] + from, 0, sizeof (float) * size_t (frames));
}

bool KPXAudioChannel::sliceRange (int64 a, int64 b)
{
	slices.removeAll ();
	const TTimeDomain samples (TTimeDomain::kSamples, getEngineSampleRate ());
	if (ITrackLoop* loop = trackLoop.load (std::memory_order_acquire); loop && loop->isActive ())
	{
		TrackLoopSlicer slicer;
		slicer.init (loop, samples);
		if (slicer.transformRange (slices, double (a), double (b)))
			return true;
		slices.removeAll ();
	}
	return TEternalToProjectTransformer::instance ().transformRange (samples, slices, double (a), double (b));
}

namespace {
/** The slices sliceRange left, in order, while they cover less than
 * frames: each's first project frame, its frames and the frames before
 * it (each answers a loader code or 0). The first negative answer, else
 * the frames the slices covered. Stream lock held. */
template <typename Each>
int32 walkSlices (TProjectSlices& slices, int32 frames, Each&& each)
{
	int32 done = 0;
	for (int32 i = 0; i < slices.count () && done < frames; i++)
	{
		const TProjectSlice& slice = slices.at (i);
		const int32 length = int32 (std::min<int64> (frames - done, int64 (slice.projectEnd - slice.projectStart + 0.5)));
		if (length <= 0)
			continue;
		if (const int32 result = each (slice, std::llround (slice.projectStart), length, done); result < 0)
			return result;
		done += length;
	}
	return done;
}
} // namespace

int32 KPXAudioChannel::readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels)
{
	// Loader and preload threads.
	if (!track || frames < 0 || channelCount != trackChannels.load (std::memory_order_acquire))
		return kLoaderFailed;
	FGuard guard (streamLock);
	if (!segmentSource.load (std::memory_order_acquire))
		return kLoaderFailed;
	if (!sliceRange (position, position + frames))
	{
		clear (channels, channelCount, 0, frames);
		return frames;
	}
	const int32 done =
	    walkSlices (slices, frames, [&] (const TProjectSlice& slice, int64 from, int32 length, int32 offset) {
		    int32 result = readSegments (from, from + length, channelCount, channels, offset);
		    if (result == kLoaderEnd && (slice.flags & TProjectSlice::kBeginsAtJumpTarget))
			    result = readSegments (from, from + length, channelCount, channels, offset);
		    return result < 0 ? result : 0;
	    });
	if (done < 0)
		return done;
	// A mapping that handed out less than asked for: silence after it.
	clear (channels, channelCount, done, frames - done);
	return frames;
}

bool KPXAudioChannel::isSilenceAt (int64 position, int32 frames, int32 channelCount)
{
	// readFrames's walk over the slices, reading nothing: true only where
	// every slice's range holds no segment. Loader and preload threads.
	if (!track || frames < 0 || channelCount != trackChannels.load (std::memory_order_acquire))
		return false;
	FGuard guard (streamLock);
	if (!segmentSource.load (std::memory_order_acquire))
		return false;
	if (!sliceRange (position, position + frames))
		return true;
	return walkSlices (slices, frames, [this] (const TProjectSlice&, int64 from, int32 length, int32) {
		       return segmentsAbsent (from, from + length) ? 0 : -1;
	       }) >= 0;
}

bool KPXAudioChannel::segmentsAbsent (int64 s, int64 e)
{
	// readSegments's walk up to the first segment with frames in the
	// range. Stream lock held.
	IAudioPlaylist* playlist = segmentSource.load (std::memory_order_acquire);
	if (!playlist)
		return false;
	const float rateF = float (getEngineSampleRate ());
	const double rate = getEngineSampleRate ();
	AudioPlaylistCursor cursor;
	playlist->beginIteration (cursor);
	if (cursor.busy)
		return false;
	IPtr<IAudioSegment> held;
	for (;;)
	{
		auto segment = IPtr<IAudioSegment>::adopt (playlist->getSegmentAt (cursor, double (s) / rate));
		if (cursor.busy)
			return false;
		if (!segment)
			return true;
		cursor.segment = segment.get ();
		held = segment;
		const int64 sigma = int64 (segment->getStart () * rateF + 0.5f);
		const int64 epsilon = int64 (segment->getEnd () * rateF + 0.5f);
		if (sigma >= e)
			return true;
		if (sigma >= epsilon || epsilon <= s)
			continue; // ends before the range: the next one
		return false;
	}
}

void KPXAudioChannel::closeSegment ()
{
	open.accessor = nullptr;
	open.stream = nullptr;
	open.segment = nullptr;
}

int32 KPXAudioChannel::readSegments (int64 s, int64 e, int32 channelCount, float* const* channels, int32 offset)
{
	IAudioPlaylist* playlist = segmentSource.load (std::memory_order_acquire);
	if (!playlist)
		return -1;
	const double rate = getEngineSampleRate ();
	const float rateF = float (rate);
	AudioPlaylistCursor cursor;
	playlist->beginIteration (cursor);
	if (cursor.busy)
		return kLoaderBusy;
	IPtr<IAudioSegment> held; // keeps the cursor's segment linked while we walk on
	int64 t = s;
	while (t < e)
	{
		auto segment = IPtr<IAudioSegment>::adopt (playlist->getSegmentAt (cursor, double (t) / rate));
		if (cursor.busy)
			return kLoaderBusy;
		if (!segment)
		{
			clear (channels, channelCount, offset + int32 (t - s), int32 (e - t));
			break;
		}
		cursor.segment = segment.get ();
		held = segment;
		const int64 sigma = int64 (segment->getStart () * rateF + 0.5f);
		const int64 epsilon = int64 (segment->getEnd () * rateF + 0.5f);
		if (sigma >= e)
		{
			clear (channels, channelCount, offset + int32 (t - s), int32 (e - t));
			break;
		}
		if (sigma >= epsilon || epsilon <= t)
			continue; // ends before the range: the next one
		if (t < sigma)
		{
			clear (channels, channelCount, offset + int32 (t - s), int32 (sigma - t));
			t = sigma;
		}
		int64 fileFrame = int64 (segment->getOffset () * rateF + 0.5f) + (t - sigma);
		const int32 count = int32 (std::min (e, epsilon) - t);
		if (open.segment != segment)
		{
			AudioStream* stream = segment->getStream ();
			if (stream != open.stream)
			{
				open.accessor = nullptr;
				open.stream = stream;
				if (stream)
				{
					auto accessor = adoptPtr (new AudioAccessor (stream, kAudioOpenStreaming, true));
					if (accessor->isOpen ())
					{
						accessor->setSampleRate (rateF);
						accessor->setBitsPerSample (32);
						accessor->setSampleFormat (2);
						accessor->setFrameFormat (2);
						open.accessor = accessor;
					}
				}
			}
			open.segment = segment;
		}
		if (open.accessor)
		{
			open.accessor->setScaleFactor (segment->getGain ());
			int32 result = readStream (fileFrame, count, channelCount, channels, offset + int32 (t - s));
			if (result == kLoaderEnd && t == sigma)
				result = readStream (fileFrame, count, channelCount, channels, offset + int32 (t - s));
			if (result != count)
				return result < 0 ? result : kLoaderFailed;
		}
		else
			clear (channels, channelCount, offset + int32 (t - s), count);
		t += count;
	}
	return int32 (e - s);
}

int32 KPXAudioChannel::readStream (int64 fileFrame, int32 frames, int32 channelCount, float* const* channels,
                                   int32 offset)
{
	AudioAccessor& accessor = *open.accessor;
	const int32 fileChannels = accessor.getChannelCount ();
	if (fileChannels < 1)
		return kLoaderFailed;
	accessor.setPosition (fileFrame);
	const bool direct = fileChannels == channelCount;
	// Straight into the destination when the layouts match, else through
	// the channel's scratch lines.
	scratchPointers.resize (size_t (std::max (fileChannels, channelCount)));
	if (direct)
	{
		for (int32 c = 0; c < channelCount; c++)
			scratchPointers[size_t (c)] = channels[c] + offset;
	}
	else
	{
		scratch.resize (size_t (fileChannels));
		for (int32 c = 0; c < fileChannels; c++)
		{
			if (scratch[size_t (c)].size () < size_t (frames))
				scratch[size_t (c)].resize (size_t (frames));
			scratchPointers[size_t (c)] = scratch[size_t (c)].data ();
		}
	}
	int32 done = 0;
	while (done < frames)
	{
		const int32 got = accessor.readFrames (frames - done, scratchPointers.data ());
		if (got <= 0)
			return done > 0 ? done : (got < 0 ? got : kLoaderEnd);
		done += got;
		for (int32 c = 0; c < fileChannels; c++)
			scratchPointers[size_t (c)] += got;
	}
	if (!direct)
	{
		// A mono file plays on every channel; otherwise channel by channel,
		// silence where the file has none.
		for (int32 c = 0; c < channelCount; c++)
		{
			float* out = channels[c] + offset;
			if (fileChannels == 1 || c < fileChannels)
				std::memcpy (out, scratch[size_t (fileChannels == 1 ? 0 : c)].data (), sizeof (float) * size_t (frames));
			else
				std::memset (out, 0, sizeof (float) * size_t (frames));
		}
	}
	return frames;
}

bool KPXAudioChannel::reloadIfChanged (int64 start, int64 end, bool backwards, bool crossfade, int32)
{
	// The preload pass's thread (its pass lock held; no time buffer lock).
	int64 r0 = 0;
	int64 r1 = 0;
	timeBuffer.getReadRange (r0, r1);
	// Every pass asks every track: with no load asked for and the play
	// order as last seen (or nothing read to reload), the answer below is
	// false, so the stream lock is left alone. The play order's stamp is
	// only written here, by the preload passes (one at a time, under the
	// pass lock).
	if (!(state.load (std::memory_order_acquire) & kLoadPending) &&
	    (!(r0 < r1) || TEternalToProjectTransformer::instance ().getChangeCount () == playOrderStamp))
		return false;
	bool reload = false;
	{
		FGuard guard (streamLock);
		if (r0 < r1)
		{
			if (TEternalToProjectTransformer::instance ().checkPlayOrderChanged (playOrderStamp))
			{
				state.fetch_or (kLoadPending, std::memory_order_acq_rel);
				reload = true;
			}
			else if (state.load (std::memory_order_acquire) & kLoadPending)
			{
				if (dirtyStart == 0 && dirtyEnd == kClean)
					reload = true;
				else if (dirtyStart < dirtyEnd && sliceRange (r0, r1))
					for (int32 i = 0; i < slices.count () && !reload; i++)
						reload = slices.at (i).projectStart <= double (dirtyEnd) && double (dirtyStart) <= slices.at (i).projectEnd;
			}
		}
		if (!(state.load (std::memory_order_acquire) & kLoadPending))
			return false;
		state.fetch_and (~kLoadPending, std::memory_order_acq_rel);
		dirtyStart = kClean;
		dirtyEnd = 0;
		loadCount.fetch_add (1, std::memory_order_acq_rel);
	}
	return reload && timeBuffer.reload (start, end, backwards, crossfade);
}
