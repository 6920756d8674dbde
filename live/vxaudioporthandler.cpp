#include "live/vxaudioporthandler.h"

#include "app/project/parrangement.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/paliasport.h"
#include "devices/ports/portsorting.h"
#include "devices/ports/pportdescriptor.h"
#include "devices/ports/pportquery.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "editors/tracklist/ptracklist.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "components/applicationservices.h"
#include "core/istring.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include "model/tracks/mtrackautocolor.h"

DEFINE_ABSTRACT_FCLASS (VXAudioPortHandler, &CmObject::metaClass, 0);

/** The order of the audio ports in the port handler's lists: by the index
 * on their device alone; ports of other devices compare equal and keep the
 * registry's order. */
class PVXSetupPortSorterComparer
{
public:
	static int32 compare (PPort* first, PPort* second)
	{
		static const PPortIndexComparer index;
		return index.compare (first, second);
	}
};

namespace {

VXAudioPortHandler* gPortHandler = nullptr;
bool gPortHandlerReleased = false;

constexpr const char8* kUpdateBusses = "UpdateBusses";
constexpr const char8* kTellUnconnectedTracks = "TellUnconnectedTracks";
constexpr const char8* kTellLostBusPicks = "TellLostBusPicks";
constexpr const char8* kTellTracksPastInputs = "TellTracksPastInputs";
constexpr const char8* kTellLostInputs = "TellLostInputs";
constexpr const char8* kTellSilentTracks = "TellSilentTracks";
constexpr int32 kSilentTracksToldMilliseconds = 8000; ///< as long as the playback-loss message
constexpr int32 kSilentTracksWaitPasses = 4;  ///< the messenger's passes between looks for the info line
constexpr int32 kSilentTracksMaxWaits = 60;   ///< looks before the note shows without it
constexpr const char8* kStereoModeText = "StereoMode";
constexpr const char8* kMultiTrackModeText = "MultiTrackMode";

// The class-registry record by the interface's ID: hands out the
// process-wide handler's output setting.
MetaClass portHandlerOutputSetting (
    nullptr,
    [] () -> FUnknown* {
	    VXAudioPortHandler* handler = gPortHandlerReleased ? nullptr : VXAudioPortHandler::instance ();
	    if (!handler)
		    return nullptr;
	    handler->addRef ();
	    return static_cast<IOutputSetting*> (handler);
    },
    IOutputSetting::iid, nullptr, 0);

/** The device-layer bus at the hardware side of an input or output channel. */
KpxOpTiroxBus* vxDeviceBusOf (KPXChannel* channel, bool input)
{
	if (!channel)
		return nullptr;
	return FCast<KpxOpTiroxBus> (input ? channel->getInputBus () : channel->getOutputBus ());
}

PPort* vxFirstPin (KpxOpTiroxBus* bus)
{
	return bus && bus->getPinCount () > 0 ? bus->getPin (0) : nullptr;
}

/** Joins the pin to the port alone: a pin joined to a new port first lets go
 * of every other one, so a channel never records or plays two ports. */
void vxJoinOnly (PPort* pin, PPort* port)
{
	if (!pin || !port)
		return;
	for (int32 c = pin->countConnections () - 1; c >= 0; c--)
		if (PPort* other = pin->getConnection (c); other != port)
			pin->disconnectFrom (other);
	if (!PPort::isConnectedTo (pin, port))
		pin->connectTo (port);
}

/** The number of speakers a track's channel carries: the channel's stream
 * count, else the layout the track asks for before it has a channel; 2 when
 * neither is known (such a track never counts as mono). */
int32 vxTrackStreamCount (MAudioTrackEvent* track)
{
	MAudioTrack* record = track ? track->getAudioTrack () : nullptr;
	if (!record)
		return 2;
	if (KPXChannel* channel = VXAudioPortHandler::channelOfTrack (track))
		return channel->getStreamCountValue ().getValue ();
	if (FAttributes* state = record->getDeviceAttributes ())
	{
		int32 type = -1;
		if (state->getInt32 ("speakerArr", type))
			return type == ASpeakerArrangement::kMonoType ? 1 : 2;
		if (IPtr<CmObject> object = IPtr<CmObject>::adopt (state->getObject ("speakerArr")))
			if (auto* arrangement = FCast<ASpeakerArrangement> (object.get ()))
				return arrangement->countSpeakers ();
	}
	return 2;
}

/** Every audio track of the project, folders included, in project order. */
void vxCollectAudioTracks (MDataNode* node, std::vector<MAudioTrackEvent*>& tracks)
{
	for (int32 i = 0; node && i < node->countChildren (); i++)
	{
		MEvent* child = node->childAt (i);
		if (auto* track = FCast<MAudioTrackEvent> (child))
			tracks.push_back (track);
		else if (auto* event = FCast<MTrackEvent> (child))
			vxCollectAudioTracks (event->getChildNode (), tracks);
	}
}

/** The mixer's audio channels in the order of their tracks in the active
 * project (what the user sees in the track list), then those of no track in
 * the mixer's order. A channel made again for a track in the middle (an
 * undone removal, an unmuted track) joins the mixer's list at its end: the
 * routing by position follows the tracks, not that list. */
std::vector<KPXChannel*> vxChannelsInTrackOrder (KPXMixerDevice& mixer)
{
	std::vector<KPXChannel*> inMixer, ordered;
	for (int32 i = 0; i < mixer.getAudioChannelCount (); i++)
		inMixer.push_back (mixer.getAudioChannel (i));
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	std::vector<MAudioTrackEvent*> tracks;
	if (root)
		vxCollectAudioTracks (root->getTrackList (), tracks);
	ordered.reserve (inMixer.size ());
	for (MAudioTrackEvent* track : tracks)
	{
		KPXChannel* channel = VXAudioPortHandler::channelOfTrack (track);
		auto at = std::find (inMixer.begin (), inMixer.end (), channel);
		if (channel && at != inMixer.end ())
		{
			ordered.push_back (channel);
			*at = nullptr;
		}
	}
	for (KPXChannel* channel : inMixer)
		if (channel)
			ordered.push_back (channel);
	return ordered;
}

/** Shows the wait cursor for a scope when it is not shown already. */
struct VXWaitCursor
{
	UController* controller = UController::instance ();
	bool shown = false;
	VXWaitCursor ()
	{
		if (controller && !controller->isWaitCursorShown ())
		{
			controller->setWaitCursor (true);
			shown = true;
		}
	}
	~VXWaitCursor ()
	{
		if (shown)
			controller->setWaitCursor (false);
	}
	VXWaitCursor (const VXWaitCursor&) = delete;
	VXWaitCursor& operator= (const VXWaitCursor&) = delete;
};

void vxPopup (const char16* text, int32 durationMs)
{
	if (UController* controller = UController::instance ())
		UController::postPopupMessage (controller, text, durationMs);
}

/** The project window's info line on the screen (the row under the status
 * line, "No Object Selected" at its left while nothing is chosen), or an
 * empty rectangle where no shown window has one; coming is set where a
 * shown window holds one not shown yet (a project view being built), holder
 * to the window of the line found (null without). */
Rect vxInfoLineOnScreen (bool& coming, UWindow*& holder)
{
	coming = false;
	holder = nullptr;
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return Rect ();
	CmArray views;
	desktop->collectViewsOfClass ("PSelectionInfoView", views, true);
	for (int32 i = 0; i < views.size (); i++)
	{
		auto* view = static_cast<UView*> (views.at (i));
		UWindow* window = view->getWindow ();
		if (!window || !window->isShown ())
			continue;
		if (!view->isVisible ())
		{
			coming = true;
			continue;
		}
		UPoint corner;
		view->frameToScreen (corner);
		holder = window;
		return Rect (corner.x, corner.y, corner.x + view->getFrame ().getWidth (), corner.y + view->getFrame ().getHeight ());
	}
	return Rect ();
}

} // namespace

//------------------------------------------------------------------------
// VXBusNameRepresentation
//------------------------------------------------------------------------

tresult VXBusNameRepresentation::queryInterface (const TUID iid, void** obj)
{
	if (IStringRepresentation::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IStringRepresentation*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

tresult VXBusNameRepresentation::format (IValue* value, IStringResult* result)
{
	if (!value || !result || value->getIntValue () != 0)
		return 3;
	IString* wide = nullptr;
	if (result->queryInterface (IString::iid, reinterpret_cast<void**> (&wide)) == kResultOk && wide)
	{
		wide->assignText16 (getTranslatedLiteral ("Not Connected"));
		wide->release ();
	}
	else
		result->assignText ("Not Connected");
	return kResultOk;
}

//------------------------------------------------------------------------
// VXAudioPortHandler
//------------------------------------------------------------------------

VXAudioPortHandler::VXAudioPortHandler () = default;

VXAudioPortHandler::VXAudioPortHandler (const VXAudioPortHandler& other)
: CmObject (other),
  mode (other.mode),
  stereoOutStartIndex (other.stereoOutStartIndex),
  listening (other.listening),
  busNameRepresentation (other.busNameRepresentation)
{
}

VXAudioPortHandler::~VXAudioPortHandler ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (gPortHandler == this)
	{
		setListening (false);
		gPortHandler = nullptr;
	}
}

VXAudioPortHandler* VXAudioPortHandler::instance ()
{
	if (!gPortHandler && !gPortHandlerReleased)
		gPortHandler = new VXAudioPortHandler;
	return gPortHandler;
}

void VXAudioPortHandler::releaseInstance ()
{
	gPortHandlerReleased = true;
	if (VXAudioPortHandler* handler = gPortHandler)
	{
		handler->setListening (false);
		gPortHandler = nullptr;
		handler->release ();
	}
}

void VXAudioPortHandler::allowNewInstance ()
{
	if (!gPortHandler)
		gPortHandlerReleased = false;
}

tresult VXAudioPortHandler::queryInterface (const TUID iid, void** obj)
{
	if (IOutputSetting::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IOutputSetting*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

bool VXAudioPortHandler::storeAttributes (FAttributes& attributes)
{
	attributes.setText8 ("mode", mode == kStereoMode ? kStereoModeText : kMultiTrackModeText);
	attributes.setInt ("stereoOutStartIndex", stereoOutStartIndex);
	return true;
}

bool VXAudioPortHandler::loadAttributes (FAttributes& attributes)
{
	const char8* text = attributes.getValueText8 ("mode");
	mode = text && ConstString (text).compare (ConstString (kStereoModeText)) == 0 ? kStereoMode : kMultiTrackMode;
	int32 index = 0;
	if (attributes.getInt32 ("stereoOutStartIndex", index))
		stereoOutStartIndex = index;
	return true;
}

int32 VXAudioPortHandler::handleMessage (FMessage* message)
{
	if (message && message->hasId (kUpdateBusses))
	{
		updateBusesAndTell ();
		return 1;
	}
	if (message && message->hasId (kTellLostInputs))
	{
		if (const String text = std::exchange (lostInputsText, String ()); !text.isEmpty ())
			runAlert (text.text16 (), 0, getTranslatedLiteral ("OK")); // the program's alert window, a warning
		return 1;
	}
	if (message && message->hasId (kTellTracksPastInputs))
	{
		tellTracksPastInputs ();
		return 1;
	}
	if (message && message->hasId (kTellUnconnectedTracks))
	{
		tellUnconnectedTracks (countConnectedTracks (), tellUpTo);
		return 1;
	}
	if (message && message->hasId (kTellLostBusPicks))
	{
		tellLostBusPicks ();
		return 1;
	}
	if (message && message->hasId (kTellSilentTracks))
	{
		// The program's transient message, never a modal alert: the stage
		// can be set up (or a take run) with a track past the outputs, and
		// an alert would take the keys the engineer works with. It shows
		// at the right end of the project window's info line, empty on a
		// new project, not over the tracks in the screen's middle (centred
		// where no info line shows).
		// A project opened builds its view after its tracks are routed: the
		// note waits for the info line a while (a few passes at a time),
		// then shows centred (an info line the user hid).
		// Tracks still being made: the note names them once all are there.
		if (silentTracksHeld > 0)
		{
			silentTracksDue = true;
			return 1;
		}
		String text;
		if (!describeSilentTracks (text))
			return 1;
		bool coming = false;
		UWindow* projectWindow = nullptr;
		const Rect infoLine = vxInfoLineOnScreen (coming, projectWindow);
		FMessenger* messenger = FMessenger::instance ();
		if (coming && messenger && silentTracksWaits < kSilentTracksMaxWaits)
		{
			silentTracksWaits++;
			messenger->post (static_cast<CmObject*> (this), new FMessage (kTellSilentTracks), true,
			                 kSilentTracksWaitPasses);
			return 1;
		}
		silentTracksWaits = 0;
		// Opened in the info line, never shown centred first and moved; the
		// project window's own, above it alone (never over the mixer or a
		// dialog the user works in).
		UMessageBandScope inInfoLine (infoLine, projectWindow);
		UController::showPopupMessageNow (text.text16 (), kSilentTracksToldMilliseconds);
		return 1;
	}
	return CmObject::handleMessage (message);
}

void VXAudioPortHandler::updateBusesAndTell ()
{
	// A take runs: the rebuild waits for its end (updateBuses).
	if (deferWhileRecording ())
		return;
	// Tracks the interface's changed inputs no longer reach are told
	// of; those not connected before were told when they became so.
	// While the interface is away (its ports stay, their pins let go)
	// and as it returns (its new ports beside the old ones for a
	// moment) the inputs counted are not the interface's: the tracks
	// connected before it went are weighed against those connected
	// once it is back, so a return with the inputs it had tells nothing.
	const bool wasAway = connectedBeforeAway >= 0;
	const int32 before = wasAway ? connectedBeforeAway : countConnectedTracks ();
	const String pastInputs = tracksPastInputs;
	const std::vector<uint64> hadInput = tracksWithInput;
	// The interface back is a fresh device: its ports take the inputs
	// by position.
	keepInputPlaces = !wasAway;
	updateBuses (false);
	keepInputPlaces = true;
	if (hasInputsAway ())
	{
		connectedBeforeAway = before;
		tracksPastInputs = pastInputs; // the device moved them, not the track order
		return;
	}
	connectedBeforeAway = -1;
	if (wasAway)
		tracksPastInputs = pastInputs;
	const int32 after = countConnectedTracks ();
	// The tracks whose port went before inputs that stayed keep their
	// places (placeInputPorts), those past the inputs left go: both
	// are told, in one alert.
	std::vector<TrackInput> lost = wasAway ? std::vector<TrackInput> () : findTracksThatLostAPort (hadInput, after);
	if (after < before)
	{
		// The inputs went: told as such, the routing's own note left out.
		tracksPastInputs = String ();
		for (int32 i = after; i < before; i++)
			lost.push_back ({i, i});
	}
	String text;
	if (!describeTracksWithoutInput (lost, text))
		return;
	// Inside a graph edit (the port matrix's click rebuilds in its own) the
	// alert waits for the engine to run again: its modal loop would hold
	// the engine still, the monitoring silent, the armed tracks' input lost
	// past the hold.
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (KpxProcessRoot* root = mixer ? mixer->getProcessRoot () : nullptr; root && root->getEditDepth () > 0)
	{
		lostInputsText = text;
		postOnce (kTellLostInputs);
		return;
	}
	runAlert (text.text16 (), 0, getTranslatedLiteral ("OK")); // the program's alert window, a warning
}

tresult VXAudioPortHandler::getOutputMode (IStringResult* result)
{
	if (!result)
		return 2;
	result->assignText (mode == kStereoMode ? kStereoModeText : kMultiTrackModeText);
	return kResultOk;
}

tresult VXAudioPortHandler::setOutputMode (const char8* text)
{
	if (!text)
		return 2;
	int32 newMode = -1;
	if (ConstString (text).compare (ConstString (kStereoModeText)) == 0)
		newMode = kStereoMode;
	else if (ConstString (text).compare (ConstString (kMultiTrackModeText)) == 0)
		newMode = kMultiTrackMode;
	if (newMode < 0)
		return 2;
	setMode (newMode);
	return kResultOk;
}

void VXAudioPortHandler::setMode (int32 newMode)
{
	if (newMode == mode)
		return;
	mode = newMode;
	updateBuses (true);
	notifyChanged ();
}

void VXAudioPortHandler::setListening (bool on)
{
	if (on == listening)
		return;
	listening = on;
	if (on)
		PPortRegistry::instance ()->addListener (this);
	else
		PPortRegistry::instance ()->removeListener (this);
}

void VXAudioPortHandler::portChanged (IPort* port, int32 code)
{
	if (code != PPortRegistry::kPortsChanged || !port)
		return;
	// An alias port comes for a missing input and goes when its connection
	// moved (mapped, or the port came back): the tracks are routed again.
	if (port->isType ("audio") && (port->isKind ("system") || port->isKind ("alias")))
		postUpdateBuses ();
}

void VXAudioPortHandler::postOnce (const char8* id)
{
	FMessenger* messenger = FMessenger::instance ();
	CmObject* self = this;
	if (messenger && !messenger->hasPending (self, id))
		messenger->post (self, new FMessage (id), true);
}

void VXAudioPortHandler::postUpdateBuses ()
{
	postOnce (kUpdateBusses);
}

void VXAudioPortHandler::tellInputsGoneMidTake ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	if (!mixer || !recorder)
		return;
	// A track taking a take whose input channel's port went (its pin holds
	// the hidden alias port alone) records silence to the take's end: told
	// now, once a track, not only by the rebuild after the take.
	std::string named;
	for (int32 i = 0; i < mixer->getAudioChannelCount (); i++)
	{
		auto* track = dynamic_cast<KPXAudioChannel*> (mixer->getAudioChannel (i));
		KpxOpBus* input = track ? track->getRecordInput () : nullptr;
		if (!input)
			continue;
		KpxChannelRecord& record = track->getRecord ();
		if (!record.isRecording () && record.getRecordEnable () <= 0)
			continue;
		if (std::find (inputsGoneTold.begin (), inputsGoneTold.end (), track->getSerial ()) != inputsGoneTold.end ())
			continue;
		for (int32 k = 0; k < mixer->getInputChannelCount (); k++)
		{
			auto* channel = dynamic_cast<KPXInputChannel*> (mixer->getInputChannel (k));
			if (!channel || channel->getRecorder () != input || !recordsFromMissingPort (channel))
				continue;
			inputsGoneTold.push_back (track->getSerial ());
			String line;
			line.append (u"\u201C");
			line.append (track->getDisplayName ().text16 ());
			line.append (u"\u201D (");
			line.append (channel->getDisplayName ().text16 ());
			line.append (u")");
			line.toMultiByte (65001);
			named += (named.empty () ? "" : ", ") + std::string (line.text8 () ? line.text8 () : "");
			break;
		}
	}
	recorder->reportInputsGone (named);
}

bool VXAudioPortHandler::deferWhileRecording ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!deck || !deck->isRecording ())
	{
		inputsGoneTold.clear (); // the next take's tracks are told anew
		return false;
	}
	tellInputsGoneMidTake ();
	// Rebuilt mid-take, the input channels past a port that went (or
	// before one that came, or of ports put in another order) would be
	// joined to the next ports along: their tracks, whose routing stays
	// while recording, would go on recording another port's audio, told
	// nowhere. Each channel keeps its port (a port the device dropped left
	// its connection on an alias port: silence, never another's audio) and
	// the rebuild is asked again shortly, until the take has ended; then
	// it tells the tracks that lost their input.
	FMessenger* messenger = FMessenger::instance ();
	CmObject* self = this;
	if (messenger && !messenger->hasPending (self, kUpdateBusses))
		messenger->post (self, new FMessage (kUpdateBusses), true, kRecordingRetryPasses);
	return true;
}

void VXAudioPortHandler::postTellUnconnectedTracks (int32 upTo)
{
	tellUpTo = upTo;
	postOnce (kTellUnconnectedTracks);
}

int32 VXAudioPortHandler::countMonoInputs () const
{
	std::vector<KpxOpBus*> inputs;
	collectMonoInputBuses (inputs);
	return static_cast<int32> (inputs.size ());
}

bool VXAudioPortHandler::hasInputsAway ()
{
	std::vector<IPtr<PPort>> inputs, outputs;
	collectSystemPorts (inputs, outputs, true, false);
	for (const IPtr<PPort>& port : inputs)
		if (auto* devicePort = FCast<PTiroxDevicePort> (port.get ()); devicePort && !devicePort->getPin ())
			return true;
	return false;
}

int32 VXAudioPortHandler::countConnectedTracks () const
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer ? std::min (mixer->getAudioChannelCount (), countMonoInputs ()) : 0;
}

bool VXAudioPortHandler::describeUnconnectedTracks (int32 from, int32 to, String& text) const
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return false;
	to = std::min (to, mixer->getAudioChannelCount ());
	if (from < 0 || from >= to)
		return false;
	std::vector<TrackInput> positions;
	for (int32 i = from; i < to; i++)
		positions.push_back ({i, i});
	return describeTracksWithoutInput (positions, text);
}

std::vector<VXAudioPortHandler::TrackInput> VXAudioPortHandler::findTracksThatLostAPort (
    const std::vector<uint64>& hadInput, int32 upTo) const
{
	std::vector<TrackInput> lost;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return lost;
	const std::vector<KPXChannel*> channels = vxChannelsInTrackOrder (*mixer);
	std::vector<KPXChannel*> inputs; // the mono input channels, as collectMonoInputBuses counts them
	for (int32 i = 0; i < mixer->getInputChannelCount (); i++)
	{
		KPXChannel* channel = mixer->getInputChannel (i);
		ASpeakerArrangement arrangement;
		channel->getInputArrangement (arrangement);
		if (arrangement.countSpeakers () == 1 && channel->getOutputBus ())
			inputs.push_back (channel);
	}
	const int32 end = std::min ({upTo, int32 (channels.size ()), int32 (inputs.size ())});
	for (int32 i = 0; i < end; i++)
	{
		KPXChannel* track = channels[size_t (i)];
		if (track->getInputBusValue ().getIntValue () != 0 ||
		    !std::binary_search (hadInput.begin (), hadInput.end (), track->getSerial ()))
			continue;
		// By its place, or by its own pick of an input (kept for the port's
		// return): the input it records from has no port now.
		const KPXChannel::PickedBus pick = track->resolveBusPick (true);
		int32 input = i;
		if (pick.state == KPXChannel::BusPickState::kFound)
		{
			input = -1;
			for (size_t k = 0; k < inputs.size (); k++)
				if (pick.busId != 0 && inputs[k]->getOutputBus ()->getBusId () == pick.busId)
					input = int32 (k);
		}
		if (input >= 0 && recordsFromMissingPort (inputs[size_t (input)]))
			lost.push_back ({i, input});
	}
	return lost;
}

bool VXAudioPortHandler::describeTracksWithoutInput (const std::vector<TrackInput>& tracks, String& text) const
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return false;
	const std::vector<KPXChannel*> channels = vxChannelsInTrackOrder (*mixer);
	String lines;
	int32 named = 0;
	for (const TrackInput& at : tracks)
		if (at.track >= 0 && size_t (at.track) < channels.size ())
		{
			appendTrackInputLine (lines, *channels[size_t (at.track)], at.input);
			named++;
		}
	if (named == 0)
		return false;
	// One track is told of in the singular.
	const bool one = named == 1;
	text.assign (getTranslatedLiteral (one ? "This track records from an input the audio interface does not have:"
	                                       : "These tracks record from inputs the audio interface does not have:"));
	text.append (lines.text16 ());
	text.append (u"\n\n");
	text.append (getTranslatedLiteral (one ? "It is Not Connected: it cannot be armed and records nothing until the "
	                                         "interface has this input again."
	                                       : "They are Not Connected: they cannot be armed and record nothing until "
	                                         "the interface has these inputs again."));
	return true;
}

void VXAudioPortHandler::appendTrackInputLine (String& text, KPXChannel& track, int32 position)
{
	// "\nBass (Input 3)": track i records from input i (counted from 1 for
	// the user).
	char number[32];
	std::snprintf (number, sizeof number, " %d)", int (position + 1));
	text.append (u"\n");
	text.append (track.getDisplayName ().text16 ());
	text.append (u" (");
	text.append (getTranslatedLiteral ("Input"));
	text.append (number);
}

void VXAudioPortHandler::tellTracksPastInputs ()
{
	if (tracksPastInputs.isEmpty ())
		return;
	// A line each: one track is told of in the singular.
	const std::u16string lines (tracksPastInputs.text16 ());
	const bool one = std::count (lines.begin (), lines.end (), u'\n') == 1;
	String text (getTranslatedLiteral (one ? "Inputs follow the track order. This track moved past the audio "
	                                         "interface's inputs:"
	                                       : "Inputs follow the track order. These tracks moved past the audio "
	                                         "interface's inputs:"));
	text.append (tracksPastInputs.text16 ());
	text.append (u"\n\n");
	text.append (getTranslatedLiteral (one ? "It is Not Connected: it cannot be armed and records nothing until it "
	                                         "is moved up the track list or the interface has this input."
	                                       : "They are Not Connected: they cannot be armed and record nothing until "
	                                         "they are moved up the track list or the interface has these inputs."));
	tracksPastInputs = String ();
	runAlert (text.text16 (), 0, getTranslatedLiteral ("OK")); // the program's alert window, a warning
}

void VXAudioPortHandler::tellUnconnectedTracks (int32 from, int32 to)
{
	String text;
	if (describeUnconnectedTracks (from, to, text))
		runAlert (text.text16 (), 0, getTranslatedLiteral ("OK")); // the program's alert window, a warning
}

VXBusNameRepresentation* VXAudioPortHandler::getBusNameRepresentation ()
{
	if (!busNameRepresentation)
		busNameRepresentation = adoptPtr (new VXBusNameRepresentation);
	return busNameRepresentation.get ();
}

void VXAudioPortHandler::collectSystemPorts (std::vector<IPtr<PPort>>& inputs, std::vector<IPtr<PPort>>& outputs,
                                             bool visibleOnly, bool sorted)
{
	inputs.clear ();
	outputs.clear ();
	PPortQuery query (PPortQuery::kBothDirections, "audio");
	query.requireKinds ("system");
	query.visibility = visibleOnly ? PPortQuery::kVisibleOnly : PPortQuery::kAnyVisibility;
	std::vector<PPort*> found;
	PPortRegistry::instance ()->collectMatchingPorts (query, found);
	PSortedPortList<PVXSetupPortSorterComparer> sortedIn, sortedOut;
	for (PPort* port : found)
	{
		// A port whose direction is output brings the interface's input
		// signal into the program: a recording input.
		if (sorted)
			(port->isOutput () ? sortedIn : sortedOut).add (port);
		else
			(port->isOutput () ? inputs : outputs).push_back (IPtr<PPort>::share (port));
	}
	if (!sorted)
		return;
	for (int32 i = 0; i < sortedIn.count (); i++)
		inputs.push_back (IPtr<PPort>::share (sortedIn.at (i)));
	for (int32 i = 0; i < sortedOut.count (); i++)
		outputs.push_back (IPtr<PPort>::share (sortedOut.at (i)));
}

//------------------------------------------------------------------------
// The inputs a project recorded from
//------------------------------------------------------------------------

namespace {

/** The stored name of a port: tabs and line breaks would end its field. */
void vxAppendField (String& text, const char16* field)
{
	for (const char16* c = field; c && *c; c++)
	{
		const char16 unit = *c == u'\t' || *c == u'\n' || *c == u'\r' ? u' ' : *c;
		text.append (&unit, 1);
	}
}

} // namespace

void VXAudioPortHandler::describeProjectInputs (int32 count, String& text) const
{
	text.assign (u"");
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	int32 written = 0;
	for (int32 i = 0; mixer && i < mixer->getInputChannelCount () && written < std::min (count, kMaxProjectInputs); i++)
	{
		KPXChannel* channel = mixer->getInputChannel (i);
		ASpeakerArrangement arrangement;
		channel->getInputArrangement (arrangement);
		if (arrangement.countSpeakers () != 1 || !channel->getOutputBus ())
			continue; // not one of the mono inputs the tracks record from
		if (written++ > 0)
			text.append (u"\n");
		PPort* pin = vxFirstPin (vxDeviceBusOf (channel, true));
		PPort* port = pin && pin->countConnections () > 0 ? pin->getConnection (0) : nullptr;
		String id;
		if (!port || !port->getPortPath (id) || !isInputPortPath (id))
			continue;
		id.toWideString ();
		vxAppendField (text, id.text16 ());
		if (!port->getUserName ().isEmpty ())
		{
			String user (port->getUserName ());
			user.toWideString ();
			text.append (u"\t");
			vxAppendField (text, user.text16 ());
		}
	}
}

void VXAudioPortHandler::readProjectInputs (const char16* text, std::vector<IPtr<PPortDescriptor>>& inputs)
{
	inputs.clear ();
	if (!text)
		return;
	const char16* line = text;
	while (static_cast<int32> (inputs.size ()) < kMaxProjectInputs)
	{
		const char16* end = line;
		while (*end && *end != u'\n')
			end++;
		const char16* tab = line;
		while (tab < end && *tab != u'\t')
			tab++;
		String id;
		id.append (line, static_cast<int32> (tab - line));
		IPtr<PPortDescriptor> descriptor;
		// Only a recording input of the interface (a port that brings its
		// signal into the program) stands for one.
		if (isInputPortPath (id))
		{
			descriptor = adoptPtr (new PPortDescriptor);
			descriptor->id.assign (id);
			descriptor->type.assign ("audio");
			descriptor->subtype.assign ("system");
			if (tab < end)
			{
				String user;
				user.append (tab + 1, static_cast<int32> (end - tab - 1));
				descriptor->userName.assign (user);
			}
		}
		inputs.push_back (descriptor);
		if (!*end)
			break;
		line = end + 1;
	}
	// Positions without an input at the end say nothing.
	while (!inputs.empty () && !inputs.back ())
		inputs.pop_back ();
}

void VXAudioPortHandler::setProjectInputs (const std::vector<IPtr<PPortDescriptor>>& inputs)
{
	projectInputs = inputs;
	if (static_cast<int32> (projectInputs.size ()) > kMaxProjectInputs)
		projectInputs.resize (size_t (kMaxProjectInputs));
	placeStoredInputs = !projectInputs.empty ();
}

KPXChannel* VXAudioPortHandler::channelOfTrack (MAudioTrackEvent* track)
{
	MAudioTrack* record = track ? track->getAudioTrack () : nullptr;
	if (!record)
		return nullptr;
	// The channel a mixer lent the track is its device; a channel the
	// audio device made for it is its channel.
	const auto asChannel = [] (FUnknown* face) -> KPXChannel* {
		FObject* object = nullptr;
		if (!face || face->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
			return nullptr;
		object->release ();
		return FCast<KPXChannel> (object);
	};
	if (KPXChannel* lent = asChannel (record->getDevice ()))
		return lent;
	return asChannel (record->getChannel ());
}

bool VXAudioPortHandler::recordsFromMissingPort (KPXChannel* channel)
{
	PPort* pin = vxFirstPin (vxDeviceBusOf (channel, true));
	if (!pin)
		return false;
	for (int32 c = 0; c < pin->countConnections (); c++)
		if (!FCast<PAliasPort> (pin->getConnection (c)))
			return false;
	return true;
}

//------------------------------------------------------------------------
// Rebuilding the buses
//------------------------------------------------------------------------

void VXAudioPortHandler::updateBuses (bool force)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxProcessRoot* root = mixer ? mixer->getProcessRoot () : nullptr;
	if (!mixer || !root || deferWhileRecording ())
		return;
	std::vector<IPtr<PPort>> inPorts, outPorts;
	collectSystemPorts (inPorts, outPorts, true, true);

	const bool editWasOpen = root->getEditDepth () > 0;
	std::optional<VXWaitCursor> cursor;
	if (!editWasOpen)
		cursor.emplace ();

	// The rings of the inputs the rebuild makes are made ready first, with
	// the engine running: every page of them zeroed (256 inputs with their
	// pre-record, 0.4 GB) stood the engine still 0.9 to 1.1 s at the
	// program's start, inside the edit.
	const std::vector<PPort*> places = placeInputPorts (*mixer, inPorts);
	mixer->reserveInputRings (countInputChannelsToMake (*mixer, static_cast<int32> (places.size ())),
	                          ASpeakerArrangement::kMonoType);
	const std::vector<IPtr<KPXChannel>> madeAhead = makeInputChannelsAhead (*mixer, places);
	root->beginGraphEdit ();
	std::vector<IPtr<KPXChannel>> gone;
	rebuildInputChannels (*mixer, places, gone);
	placeStoredInputs = false; // the project's inputs are placed
	// The channels made ahead, joined to their ports just now, start as
	// those the rebuild makes do: on the block after its edit, with their
	// ports' input. Their rings had begun on the blocks after their own
	// edits, apart by the stops the root ended between them (up to 0.26 s
	// at the program's start under load; 128 inputs switched on in the
	// sanitizer build: pre-records of 43,206 to 161,222 frames in one
	// punch-in), and a take's head held silence where its ring began
	// before the others, told nowhere. Each ring begins its history anew
	// here, and each unit resolves its buffers at this edit's end, from
	// the pins bound now (its device bus resolved before its port was
	// joined: it found no device buffer then).
	for (const IPtr<KPXChannel>& channel : madeAhead)
	{
		for (KpxOpBus* bus : {channel->getInputBus (), channel->getOutputBus ()})
			if (KpxProcessUnit* unit = bus ? bus->findProcessUnit () : nullptr)
				unit->refreshBuffers ();
		if (auto* input = FCast<KPXInputChannel> (channel.get ()))
			if (KpxOpRecorder* recorder = input->getRecorder ())
				recorder->beginHistoryAnew ();
	}
	rebuildOutputChannels (*mixer, outPorts);
	mixer->refreshBusDisplays ();
	assignTrackBuses (force);
	root->markGraphChanged ();
	// The input channels the rebuild removed are destroyed last, each in an
	// edit of its own, none held open around them: the root may end a long
	// stop between two of them and feed the input it kept. Destroyed in the
	// rebuild's edit, every input switched off at once (128 channels) stood
	// the engine still 0.5 to 0.7 s in the sanitizer build, and at load the
	// engine, catching up, fell past the input hold. No track reads them
	// any more: the tracks were routed above.
	for (IPtr<KPXChannel>& channel : gone)
	{
		root->beginGraphEdit ();
		channel = nullptr;
		root->markGraphChanged ();
	}
	if (!editWasOpen)
		root->resumeAllPending ();
	postChange ();
}

namespace {

/** Whether a track holds the input channel at that place: the track of
 * that place routed by position (to it, or to none while its port is
 * missing), or one routed to it, recording from it or that picked it. */
bool vxPlaceHeld (KPXMixerDevice& mixer, int32 place, KPXChannel& input)
{
	const std::vector<KPXChannel*> tracks = vxChannelsInTrackOrder (mixer);
	if (size_t (place) < tracks.size () &&
	    tracks[size_t (place)]->resolveBusPick (true).state != KPXChannel::BusPickState::kFound)
		return true;
	KpxOpBus* bus = input.getOutputBus ();
	if (!bus)
		return false;
	for (int32 i = 0; i < mixer.getAudioChannelCount (); i++)
	{
		KPXChannel* track = mixer.getAudioChannel (i);
		auto* audio = FCast<KPXAudioChannel> (track);
		if (track->getInputBusValue ().getIntValue () == bus->getBusId () || (audio && audio->getRecordInput () == bus))
			return true;
		const KPXChannel::PickedBus pick = track->resolveBusPick (true);
		if (pick.state == KPXChannel::BusPickState::kFound && pick.busId == bus->getBusId ())
			return true;
	}
	return false;
}

/** The port of ports (not taken yet) the input channel's pin had: the one
 * it is connected to, by the port itself or its ID; else the one of the
 * name of its connection (its channel's name without one); -1 for none. */
int32 vxPortTheChannelHad (KpxOpTiroxBus& bus, KPXChannel& channel, const std::vector<IPtr<PPort>>& ports,
                           const std::vector<bool>& taken)
{
	PPort* pin = bus.getPin (0);
	const int32 connections = pin ? pin->countConnections () : 0;
	// The port itself first: a rebuild that changes nothing compares no
	// IDs (256 inputs: 65,536 of them).
	for (int32 c = 0; c < connections; c++)
		for (size_t k = 0; k < ports.size (); k++)
			if (!taken[k] && ports[k].get () == pin->getConnection (c))
				return int32 (k);
	String id, other;
	for (int32 c = 0; c < connections; c++)
		if (pin->getConnection (c)->getPortPath (id))
			for (size_t k = 0; k < ports.size (); k++)
				if (!taken[k] && ports[k]->getPortPath (other) && other.compare (id) == 0)
					return int32 (k);
	String name;
	if (pin && pin->countConnections () > 0)
		pin->getConnection (0)->getDisplayName (name);
	else
		name.assign (channel.getDisplayName ());
	for (size_t k = 0; k < ports.size () && !name.isEmpty (); k++)
		if (!taken[k] && (ports[k]->getDisplayName (other), other.compare (name) == 0))
			return int32 (k);
	return -1;
}

/** The places up to lastKept: each the port it had (had: its index in
 * ports, -1 none; taken: the ports some place had), null where lost (j)
 * says the place lost its port, else the next port no place had; then the
 * ports left. byPosition where no place was lost. */
template <class Lost>
std::vector<PPort*> vxPlacesKeepingPorts (const std::vector<IPtr<PPort>>& ports, const std::vector<bool>& taken,
                                          const std::vector<int32>& had, int32 lastKept, const Lost& lost,
                                          const std::vector<PPort*>& byPosition)
{
	std::vector<PPort*> places;
	bool placeLost = false;
	size_t next = 0; // the next port no place had
	auto nextNew = [&] () -> PPort* {
		while (next < ports.size () && taken[next])
			next++;
		return next < ports.size () ? ports[next++].get () : nullptr;
	};
	for (int32 j = 0; j <= lastKept; j++)
	{
		if (had[size_t (j)] >= 0)
			places.push_back (ports[size_t (had[size_t (j)])].get ());
		else if (lost (j))
		{
			places.push_back (nullptr);
			placeLost = true;
		}
		else
			places.push_back (nextNew ());
	}
	if (!placeLost)
		return byPosition;
	while (PPort* port = nextNew ())
		places.push_back (port);
	return places;
}

} // namespace

std::vector<PPort*> VXAudioPortHandler::placeInputPorts (KPXMixerDevice& mixer,
                                                        const std::vector<IPtr<PPort>>& inPorts) const
{
	std::vector<PPort*> byPosition;
	for (const IPtr<PPort>& port : inPorts)
		byPosition.push_back (port.get ());
	if (!keepInputPlaces)
		return byPosition;
	if (placeStoredInputs)
		return placeStoredInputPorts (inPorts, byPosition);
	// After a port went from under an input channel a track records from,
	// the channels after it would take the next ports along by position
	// (the third input In 4, the fourth gone): their tracks would record
	// another port's audio at the next take, told nowhere, and the track
	// told of as having lost its input would be the wrong one. Each channel
	// keeps the port it had (by the port's ID, then its name); the place
	// whose port went stays, without a port (its track records from no
	// input and is told), while a track records from it and a channel
	// after it keeps its port. Places no track holds take the ports no
	// channel had (a port new to the program), in order, then the places
	// past the last kept channel. Without such a lost place the ports take
	// the channels by position: a new project, a fresh device (no channel
	// keeps its port) and a port gone at the end are routed as ever.
	const int32 count = mixer.getInputChannelCount ();
	std::vector<bool> taken (inPorts.size (), false);
	std::vector<int32> had (size_t (count), -1);
	int32 lastKept = -1;
	for (int32 j = 0; j < count; j++)
	{
		KPXChannel* channel = mixer.getInputChannel (j);
		KpxOpTiroxBus* bus = vxDeviceBusOf (channel, true);
		if (!bus || bus->getPinCount () != 1 || !channel->getOutputBus ())
			return byPosition; // a channel not of one mono input: by position, as the rebuild always did
		had[size_t (j)] = vxPortTheChannelHad (*bus, *channel, inPorts, taken);
		if (had[size_t (j)] >= 0)
		{
			taken[size_t (had[size_t (j)])] = true;
			lastKept = j;
		}
	}
	return vxPlacesKeepingPorts (
	    inPorts, taken, had, lastKept, [&] (int32 j) { return vxPlaceHeld (mixer, j, *mixer.getInputChannel (j)); },
	    byPosition);
}

std::vector<PPort*> VXAudioPortHandler::placeStoredInputPorts (const std::vector<IPtr<PPort>>& inPorts,
                                                              const std::vector<PPort*>& byPosition) const
{
	// A project opened with a stored input missing before inputs there (In
	// 3 of In 1 to In 4): filled by position, Bass took In 4 and Vocal
	// In 4 again (its stored port, beyond the interface's three), so Bass
	// recorded another port's audio, told nowhere. Each stored input keeps
	// its port, found by its ID, then by its name.
	std::vector<bool> taken (inPorts.size (), false);
	auto find = [&] (const PPortDescriptor& input) {
		String path;
		for (size_t k = 0; k < inPorts.size (); k++)
			if (!taken[k] && inPorts[k]->getPortPath (path) && path.compare (String (input.id)) == 0)
				return int32 (k);
		String name;
		for (const FString* stored : {&input.userName, &input.systemName})
			if (!stored->isEmpty ())
				for (size_t k = 0; k < inPorts.size (); k++)
					if (!taken[k] && (inPorts[k]->getDisplayName (name), name.compare (String (*stored)) == 0))
						return int32 (k);
		return -1;
	};
	const int32 stored = countProjectInputs ();
	std::vector<int32> had (size_t (stored), -1);
	int32 lastKept = -1;
	for (int32 j = 0; j < stored; j++)
		if (const PPortDescriptor* input = projectInputs[size_t (j)].get ())
			if ((had[size_t (j)] = find (*input)) >= 0)
			{
				taken[size_t (had[size_t (j)])] = true;
				lastKept = j;
			}
	// A stored input whose port is missing lost its place; a position
	// stored without a port takes the next port no stored input names.
	return vxPlacesKeepingPorts (
	    inPorts, taken, had, lastKept, [&] (int32 j) { return projectInputs[size_t (j)] != nullptr; }, byPosition);
}

bool VXAudioPortHandler::goesInRebuild (KPXChannel* channel, int32 index, int32 keptCount)
{
	// Channels whose device bus is not mono, and those beyond the kept
	// count, go; channels without a device bus stay.
	KpxOpTiroxBus* bus = vxDeviceBusOf (channel, true);
	return bus && (bus->getPinCount () != 1 || index >= keptCount);
}

std::vector<IPtr<KPXChannel>> VXAudioPortHandler::makeInputChannelsAhead (KPXMixerDevice& mixer,
                                                                        const std::vector<PPort*>& inPorts)
{
	// The channels the rebuild would make after those there, made first,
	// each in an edit of its own with none of ours held open around it: the
	// root may end a long stop between two of them (every input switched on
	// at once: made in the rebuild's edit, 128 input channels stood the
	// engine still 0.8 to 0.9 s in the sanitizer build, 0.6 of the input
	// hold). A new channel is connected to nothing until the rebuild joins
	// its port: nothing reads it before, and the rebuild begins its ring's
	// history anew (updateBuses). Only where the rebuild leaves every
	// channel there as it is (none goes, each bears its port's name): one it
	// renamed after a new one was made would have left that one its name.
	std::vector<IPtr<KPXChannel>> made;
	KpxProcessRoot* root = mixer.getProcessRoot ();
	const int32 portCount = static_cast<int32> (inPorts.size ());
	const int32 count = mixer.getInputChannelCount ();
	if (!root || count >= portCount)
		return made;
	const int32 keptCount = std::max (portCount, countProjectInputs ());
	String name;
	for (int32 j = 0; j < count; j++)
	{
		KPXChannel* channel = mixer.getInputChannel (j);
		if (!inPorts[size_t (j)])
			return made; // a place whose port went
		inPorts[size_t (j)]->getDisplayName (name);
		if (goesInRebuild (channel, j, keptCount) || channel->getDisplayName ().compare (name) != 0)
			return made;
	}
	for (int32 k = count; k < portCount; k++)
	{
		inPorts[size_t (k)]->getDisplayName (name);
		root->beginGraphEdit ();
		mixer.createInputBusOfType (name.text16 (), ASpeakerArrangement::kMonoType, false);
		root->markGraphChanged ();
		if (mixer.getInputChannelCount () == k + 1)
			made.push_back (IPtr<KPXChannel>::share (mixer.getInputChannel (k)));
	}
	return made;
}

int32 VXAudioPortHandler::countInputChannelsToMake (KPXMixerDevice& mixer, int32 portCount) const
{
	const int32 keptCount = std::max (portCount, countProjectInputs ());
	int32 staying = 0;
	for (int32 j = 0; j < mixer.getInputChannelCount (); j++)
		if (!goesInRebuild (mixer.getInputChannel (j), j, keptCount))
			staying++;
	return std::max (keptCount - staying, 0);
}

void VXAudioPortHandler::rebuildInputChannels (KPXMixerDevice& mixer, const std::vector<PPort*>& inPorts,
                                               std::vector<IPtr<KPXChannel>>& gone)
{
	const int32 portCount = static_cast<int32> (inPorts.size ());
	// The active project's inputs beyond the interface's keep their
	// channels (tracks are routed by position).
	const int32 keptCount = std::max (portCount, countProjectInputs ());
	// From the end: the indices of those before stay as they were. Their
	// rings were made ready before the edit (updateBuses).
	// Each leaves the mixer and its buses the bus collection now (no
	// track's pick finds them any more); the caller destroys them.
	for (int32 j = mixer.getInputChannelCount () - 1; j >= 0; j--)
		if (KPXChannel* channel = mixer.getInputChannel (j); goesInRebuild (channel, j, keptCount))
		{
			gone.push_back (IPtr<KPXChannel>::share (channel));
			KPXBusCollection& collection = mixer.getBusCollection ();
			for (KpxOpBus* bus : {channel->getOwnInputBus (), channel->getOutputBus ()})
				if (bus)
					collection.removeBus (bus);
			mixer.removeChannel (channel);
		}
	for (int32 k = 0; k < portCount; k++)
	{
		// A place whose port went keeps its channel as it is: its alias
		// port (silence; the port's return moves the connection back) or
		// nothing, and its track records from no input.
		PPort* port = inPorts[size_t (k)];
		if (!port)
		{
			// At a project's first rebuild, the place of a stored input the
			// interface lacks: its alias port, listed by the missing-ports
			// dialog, whatever port the channel had before the project.
			if (placeStoredInputs && k < countProjectInputs ())
				keepProjectInput (mixer, k, true);
			continue;
		}
		String name;
		port->getDisplayName (name);
		KpxOpTiroxBus* bus = nullptr;
		if (k < mixer.getInputChannelCount ())
		{
			KPXChannel* channel = mixer.getInputChannel (k);
			channel->setDisplayName (name.text16 ());
			bus = vxDeviceBusOf (channel, true);
		}
		else
			bus = mixer.createInputBusOfType (name.text16 (), ASpeakerArrangement::kMonoType, false);
		PPort* pin = vxFirstPin (bus);
		if (!pin)
			continue;
		vxJoinOnly (pin, port);
	}
	for (int32 k = portCount; k < keptCount; k++)
		keepProjectInput (mixer, k);
}

void VXAudioPortHandler::keepProjectInput (KPXMixerDevice& mixer, int32 k, bool anew)
{
	PPortDescriptor* descriptor = projectInputs[size_t (k)].get ();
	KPXChannel* channel = k < mixer.getInputChannelCount () ? mixer.getInputChannel (k) : nullptr;
	KpxOpTiroxBus* bus = vxDeviceBusOf (channel, true);
	if (!channel)
		bus = mixer.createInputBusOfType (getTranslatedLiteral ("Not Connected"), ASpeakerArrangement::kMonoType, false);
	PPort* pin = vxFirstPin (bus);
	if (!pin)
		return;
	// The port the channel had before the project (another place's now)
	// goes; the stored input's own (its alias port, the port it is mapped
	// to) stays.
	if (anew && descriptor)
	{
		PPort* mapped = PPortRegistry::instance ()->findMappedPort (descriptor->id);
		String path;
		for (int32 c = pin->countConnections () - 1; c >= 0; c--)
			if (PPort* other = pin->getConnection (c);
			    other != mapped && !(other->getPortPath (path) && path.compare (String (descriptor->id)) == 0))
				pin->disconnectFrom (other);
	}
	// A pin that holds a port keeps it: the alias port of the missing input,
	// the port the missing-ports dialog moved it to, or the interface's port
	// that went (the device layer put an alias port in its place).
	if (pin->countConnections () == 0 && descriptor)
	{
		PPortRegistry* registry = PPortRegistry::instance ();
		if (PPort* port = registry->findMappedPort (descriptor->id))
			vxJoinOnly (pin, port);
		else if (PPort* present = registry->findPortByID (descriptor->id))
			vxJoinOnly (pin, present);
		else
			registry->connectByDescription (pin, descriptor);
	}
	String name;
	if (pin->countConnections () > 0)
		pin->getConnection (0)->getDisplayName (name);
	else
		name.assign (getTranslatedLiteral ("Not Connected"));
	name.toWideString ();
	if (!channel)
		channel = k < mixer.getInputChannelCount () ? mixer.getInputChannel (k) : nullptr;
	if (channel)
		channel->setDisplayName (name.text16 ());
}

void VXAudioPortHandler::rebuildOutputChannels (KPXMixerDevice& mixer, const std::vector<IPtr<PPort>>& outPorts)
{
	const int32 portCount = static_cast<int32> (outPorts.size ());
	KpxOpBus* mainBus = mixer.getDefaultOutputOperator ();
	std::vector<KPXChannel*> kept;
	KPXChannel* stereo = nullptr;
	// The first mono channels stay, in their order, and those past the
	// ports go: a device that returns (its new ports beside the old ones
	// for a moment, then the old ones gone) leaves the channels the project
	// stored where they were, not new ones after the main bus in their
	// place (a change of the mixer's state the user never made).
	int32 mono = 0;
	for (int32 j = 0; j < mixer.getOutputChannelCount (); j++)
		if (KpxOpTiroxBus* bus = vxDeviceBusOf (mixer.getOutputChannel (j), false); bus && bus->getPinCount () == 1)
			mono++;
	for (int32 j = mixer.getOutputChannelCount () - 1; j >= 0; j--)
	{
		KPXChannel* channel = mixer.getOutputChannel (j);
		KpxOpTiroxBus* bus = vxDeviceBusOf (channel, false);
		if (!bus)
			continue;
		if (bus->getPinCount () == 1)
		{
			mono--;
			if (mono < portCount)
				kept.insert (kept.begin (), channel);
			else
				mixer.removeChannel (channel);
		}
		else if (bus == mainBus && bus->getPinCount () == 2 && !stereo)
			stereo = channel;
		else
			mixer.removeChannel (channel);
	}
	for (int32 k = 0; k < portCount; k++)
	{
		PPort* port = outPorts[k].get ();
		String name;
		port->getDisplayName (name);
		KpxOpTiroxBus* bus = nullptr;
		if (k < static_cast<int32> (kept.size ()))
		{
			kept[k]->setDisplayName (name.text16 ());
			bus = vxDeviceBusOf (kept[k], false);
		}
		else
			bus = mixer.createOutputBusOfType (name.text16 (), ASpeakerArrangement::kMonoType, false);
		PPort* pin = vxFirstPin (bus);
		if (!pin)
			continue;
		if (mode == kMultiTrackMode)
		{
			vxJoinOnly (pin, port);
		}
		else
		{
			pin->disconnectAll ();
			// The stereo pair may use any port but the first two: it drops
			// their other links below; ports 0 and 1 keep theirs.
			if (k >= 2)
				port->disconnectAll ();
		}
	}
	rebuildStereoBus (mixer, stereo);
}

void VXAudioPortHandler::rebuildStereoBus (KPXMixerDevice& mixer, void* keptStereo)
{
	auto* stereo = static_cast<KPXChannel*> (keptStereo);
	KpxOpTiroxBus* bus = vxDeviceBusOf (stereo, false);
	if (!bus)
		bus = mixer.createOutputBusOfType (u"Stereo", ASpeakerArrangement::kStereo, false);
	if (!bus)
		return;
	if (mixer.getDefaultOutputOperator () != bus)
		mixer.setDefaultOutputByOutputOperator (bus);
	if (mode == kStereoMode)
	{
		std::vector<IPtr<PPort>> unusedInputs, all;
		collectSystemPorts (unusedInputs, all, false, false);
		const int32 count = static_cast<int32> (all.size ());
		// The pair ends at the last port at the latest, and never starts
		// before the first: with one port its first pin plays there (an
		// index of -1 would leave the main left channel unheard), with none
		// nothing is connected.
		const int32 start = std::max (0, std::min (stereoOutStartIndex, count - 2));
		for (int32 c = 0; c < bus->getPinCount (); c++)
		{
			const int32 at = start + c;
			if (at < 0 || at >= count)
				continue;
			vxJoinOnly (bus->getPin (c), all[at].get ());
		}
	}
	else
		for (int32 c = 0; c < bus->getPinCount (); c++)
			bus->getPin (c)->disconnectAll ();
}

//------------------------------------------------------------------------
// Routing the tracks
//------------------------------------------------------------------------

void VXAudioPortHandler::collectMonoInputBuses (std::vector<KpxOpBus*>& buses) const
{
	buses.clear ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	for (int32 i = 0; mixer && i < mixer->getInputChannelCount (); i++)
	{
		KPXChannel* channel = mixer->getInputChannel (i);
		ASpeakerArrangement arrangement;
		channel->getInputArrangement (arrangement);
		if (arrangement.countSpeakers () == 1 && channel->getOutputBus ())
			buses.push_back (channel->getOutputBus ());
	}
}

void VXAudioPortHandler::assignTrackBuses (bool force)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxProcessRoot* root = mixer ? mixer->getProcessRoot () : nullptr;
	if (!mixer || !root || mixer->getAudioChannelCount () == 0)
		return;
	// Routing never changes during a recording.
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && deck->isRecording ())
		return;
	mixer->sortChannels (false);
	root->beginGraphEdit ();
	// The program's routing by position: the tracks' output choices made
	// here are no changes of the user's to save.
	KPXChannel::ProgramRoutingScope routing;

	std::vector<KpxOpBus*> monoIn, monoOut;
	collectMonoInputBuses (monoIn);
	// A track whose input is missing (an alias port alone) records from no
	// input: it cannot be armed until the port returns or is mapped. So
	// does a track that picked such an input (the pick stays for then).
	std::vector<int32> missing;
	{
		std::vector<KpxOpBus*> routed;
		for (int32 i = 0, m = 0; i < mixer->getInputChannelCount (); i++)
		{
			KPXChannel* channel = mixer->getInputChannel (i);
			if (channel->getOutputBus () && recordsFromMissingPort (channel))
				missing.push_back (channel->getOutputBus ()->getBusId ());
			ASpeakerArrangement arrangement;
			channel->getInputArrangement (arrangement);
			if (arrangement.countSpeakers () != 1 || !channel->getOutputBus ())
				continue;
			routed.push_back (recordsFromMissingPort (channel) ? nullptr : monoIn[size_t (m)]);
			m++;
		}
		monoIn.swap (routed);
	}
	for (int32 i = 0; i < mixer->getOutputChannelCount (); i++)
	{
		KPXChannel* channel = mixer->getOutputChannel (i);
		ASpeakerArrangement arrangement;
		channel->getInputArrangement (arrangement);
		if (arrangement.countSpeakers () == 1 && channel->getInputBus ())
			monoOut.push_back (channel->getInputBus ());
	}

	KPXChannel* main = mixer->getDefaultOutputChannel ();
	KpxOpBus* stereo = main ? main->getInputBus () : nullptr;

	VXBusNameRepresentation* names = getBusNameRepresentation ();
	bool inputPickLost = false; // the track's picked input went (told as such)
	auto route = [&] (KPXChannel& track, bool input, const std::vector<KpxOpBus*>& buses, size_t i) {
		KPXBusValue& value = input ? track.getInputBusValue () : track.getOutputBusValue ();
		if (!value.getStringRepresentation ())
			value.setStringRepresentation (names);
		int32 id = i < buses.size () && buses[i] ? buses[i]->getBusId () : 0;
		// The user's pick stays while its bus is there; where it went, the
		// track takes its own place's bus again, and the user hears of it.
		const KPXChannel::PickedBus pick = track.resolveBusPick (input);
		if (pick.state == KPXChannel::BusPickState::kFound)
			id = input && std::find (missing.begin (), missing.end (), pick.busId) != missing.end () ? 0 : pick.busId;
		else if (pick.state == KPXChannel::BusPickState::kGone)
		{
			track.dropBusPick (input);
			noteLostBusPick (track, input, pick.name, id);
			inputPickLost = inputPickLost || input;
		}
		// A new channel's value may already name the default input (the
		// first one) while nothing is connected: it is applied again.
		auto* audio = input ? FCast<KPXAudioChannel> (&track) : nullptr;
		const KpxOpBus* recording = audio ? audio->getRecordInput () : nullptr;
		const bool unapplied = audio && id != 0 && (!recording || recording->getBusId () != id);
		if (force || unapplied || value.getIntValue () != id)
			value.setValueAndNotify (id);
	};
	// Track i of the track list (not channel i of the mixer) takes input i.
	const std::vector<KPXChannel*> channels = vxChannelsInTrackOrder (*mixer);
	// A track that had an input and is past the inputs now (tracks put
	// before it: a duplicate, an insertion, a move) is told of once; a new
	// track past them, or one the user set to no input, is not. The
	// channels of the last routing are known by their serials: a track
	// deleted since may have left its memory to a new one.
	std::vector<uint64> withInput;
	for (int32 i = 0; i < static_cast<int32> (channels.size ()); i++)
	{
		KPXChannel* track = channels[size_t (i)];
		inputPickLost = false;
		route (*track, true, monoIn, size_t (i));
		route (*track, false, monoOut, size_t (i));
		if (track->getInputBusValue ().getIntValue () != 0)
			withInput.push_back (track->getSerial ());
		else if (size_t (i) >= monoIn.size () && !inputPickLost &&
		         track->resolveBusPick (true).state != KPXChannel::BusPickState::kFound &&
		         std::binary_search (tracksWithInput.begin (), tracksWithInput.end (), track->getSerial ()))
			appendTrackInputLine (tracksPastInputs, *track, i);
		ASlotFolder* sends = track->getSendFolder ();
		if (auto* send = FCast<ASendSlot> (sends && sends->count () > 0 ? sends->getSlot (0) : nullptr))
		{
			// The first send carries the track into the stereo mix.
			if (force || track->getSendTarget (0) != stereo)
				track->setSendTarget (0, stereo);
			if (!send->isOn ())
			{
				send->setOn (true);
				send->changed (ASlotChange::kSwitchedOn);
			}
		}
	}
	root->markGraphChanged ();
	std::sort (withInput.begin (), withInput.end ());
	tracksWithInput.swap (withInput);
	if (!tracksPastInputs.isEmpty ())
		postOnce (kTellTracksPastInputs); // one pending message tells them all
	if (!lostBusPicks.isEmpty ())
		postTellLostBusPicks (); // one pending message tells them all
	// In multitrack mode the stereo bus has no ports: a track beyond the
	// interface's outputs plays nowhere. Told once; again only after every
	// track was heard in between (stereo mode, or outputs enough).
	if (countSilentTracks () == 0)
		silentTracksTold = false;
	else if (!silentTracksTold)
	{
		silentTracksTold = true;
		postOnce (kTellSilentTracks);
	}
}

std::vector<bool> VXAudioPortHandler::findSilentTracks () const
{
	std::vector<bool> silent;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer || mode != kMultiTrackMode)
		return silent;
	// A track the user set to no output ("No Bus") is left out: the user
	// silenced it, no output is missing for it.
	for (KPXChannel* channel : vxChannelsInTrackOrder (*mixer))
		silent.push_back (channel && channel->getOutputBusValue ().getIntValue () == 0 &&
		                  channel->resolveBusPick (false).state != KPXChannel::BusPickState::kFound);
	return silent;
}

int32 VXAudioPortHandler::countSilentTracks () const
{
	const std::vector<bool> silent = findSilentTracks ();
	return (int32)std::count (silent.begin (), silent.end (), true);
}

bool VXAudioPortHandler::describeSilentTracks (String& text) const
{
	// The silent tracks by number (track i plays to output i, counted from
	// 1 for the user), runs of them shortly: "3–8" or "3, 5–8".
	const std::vector<bool> silent = findSilentTracks ();
	if (std::find (silent.begin (), silent.end (), true) == silent.end ())
		return false;
	String numbers;
	int32 count = 0;
	for (size_t i = 0; i < silent.size (); i++)
	{
		if (!silent[i])
			continue;
		size_t last = i;
		while (last + 1 < silent.size () && silent[last + 1])
			last++;
		char first[24];
		char end[24];
		std::snprintf (first, sizeof first, "%s%d", count ? ", " : "", int (i + 1));
		std::snprintf (end, sizeof end, "%d", int (last + 1));
		numbers.append (String (first).text16 ());
		if (last != i)
		{
			numbers.append (u"\u2013"); // an en dash between a run's ends
			numbers.append (String (end).text16 ());
		}
		count += int32 (last - i + 1);
		i = last;
	}
	text.assign (getTranslatedLiteral (count == 1 ? "Track" : "Tracks"));
	text.append (u" ");
	text.append (numbers.text16 ());
	text.append (u" ");
	text.append (getTranslatedLiteral (count == 1 ? "has no output in Multi track mode: choose Stereo or more outputs"
	                                              : "have no output in Multi track mode: choose Stereo or more outputs"));
	return true;
}

void VXAudioPortHandler::noteLostBusPick (KPXChannel& track, bool input, const String& was, int32 now)
{
	// "Kick: output Out 5 is not there, now Out 1" (the place's bus, or Not
	// Connected beyond the ports).
	String bus;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (now == 0 || !mixer || !mixer->getBusCollection ().getBusName (now, bus))
		bus.assign (getTranslatedLiteral ("Not Connected"));
	String line;
	const char16* form = input ? getTranslatedLiteral ("%s: input %s is not there, now %s")
	                           : getTranslatedLiteral ("%s: output %s is not there, now %s");
	line.formatWide (form, track.getDisplayName ().text16 (), was.text16 (), bus.text16 ());
	if (!lostBusPicks.isEmpty ())
		lostBusPicks.append (u"\n");
	lostBusPicks.append (line.text16 ());
}

void VXAudioPortHandler::postTellLostBusPicks ()
{
	postOnce (kTellLostBusPicks);
}

void VXAudioPortHandler::tellLostBusPicks ()
{
	if (lostBusPicks.isEmpty ())
		return;
	String text (getTranslatedLiteral ("The inputs or outputs picked for these tracks are not there any more. Each "
	                                   "track is routed by its place in the track list again:"));
	text.append (u"\n\n");
	text.append (lostBusPicks.text16 ());
	lostBusPicks = String ();
	runAlert (text.text16 (), 0, getTranslatedLiteral ("OK")); // the program's alert window, a warning
}

void VXAudioPortHandler::orderChannelsByTracks ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return;
	// A channel's order is its place in the mixer's folder; track channels
	// number from 0, below the input and output channels' ranges.
	const std::vector<KPXChannel*> channels = vxChannelsInTrackOrder (*mixer);
	for (size_t i = 0; i < channels.size (); i++)
		channels[i]->setOrder (int32 (i));
	mixer->sortChannels (false); // tells the mixer's dependents only when an order changed
}

//------------------------------------------------------------------------
// Record files and the port matrix
//------------------------------------------------------------------------

void VXAudioPortHandler::prepareRecordFiles ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return;
	UController* controller = UController::instance ();
	const int64 started = controller ? int64 (UController::getTickCount ()) : 0;
	const int32 count = mixer->getAudioChannelCount ();
	IPtr<UProgressDialog> dialog;
	for (int32 i = 0; i < count; i++)
	{
		// Only an armed track's next take is made ready: a disarmed one
		// gets its file when it is armed (the recorder prepares it then),
		// and a file made for it would be left in the folder by a kill as
		// a take that never was.
		if (auto* channel = FCast<KPXAudioChannel> (mixer->getAudioChannel (i));
		    channel && channel->getRecord ().getRecordEnable () > 0)
			channel->getRecord ().prepareRecordFile ();
		if (!controller)
			continue;
		if (!dialog)
		{
			if (i < count / 2 && int64 (UController::getTickCount ()) - started > 250)
			{
				dialog = adoptPtr (new UProgressDialog (getTranslatedLiteral ("Preparing Record Files"), nullptr, 0));
				dialog->setText (getTranslatedLiteral ("Preparing Record Files"));
				controller->beginProgressWindow (static_cast<FObject*> (dialog.get ()));
			}
		}
		else
			controller->flushEvents ();
	}
	if (dialog)
		controller->endProgress ();
}

void VXAudioPortHandler::setPortUsed (PPort* port, bool use)
{
	if (!port)
		return;
	if (mode == kStereoMode && port->isInput ())
	{
		std::vector<IPtr<PPort>> unusedInputs, all;
		collectSystemPorts (unusedInputs, all, false, false);
		const int32 count = static_cast<int32> (all.size ());
		int32 index = -1;
		for (int32 i = 0; i < count; i++)
			if (all[i].get () == port)
				index = i;
		// The last port ends the pair: it starts one before.
		if (index > 0 && index == count - 1)
			index--;
		if (index != stereoOutStartIndex)
		{
			stereoOutStartIndex = index;
			postChange ();
		}
		return;
	}
	if (!use)
		port->disconnectAll ();
	port->setVisible (use);
	postChange ();
}

//------------------------------------------------------------------------
// Tracks
//------------------------------------------------------------------------

int32 VXAudioPortHandler::createTracks (MRoot& root, int32 count, int32 start, MMacroCommand* macro,
                                        UProgressDialog* progress, int32 arrangement, const char16* baseName)
{
	const bool named = baseName && *baseName;
	MTrackList* list = root.getTrackList ();
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!list || !registry)
		return 0;
	if (start < 0)
	{
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		start = mixer ? mixer->getAudioChannelCount () : 0;
	}
	UController* controller = UController::instance ();
	int32 made = 0;
	// A progress window passes events per track, the routing's and the
	// note's among them: the note of the tracks past the outputs waits for
	// the last track, so that it names the whole run.
	struct HoldSilentTracks
	{
		VXAudioPortHandler& ports;
		explicit HoldSilentTracks (VXAudioPortHandler& ports) : ports (ports) { ports.silentTracksHeld++; }
		~HoldSilentTracks ()
		{
			if (--ports.silentTracksHeld == 0 && ports.silentTracksDue)
			{
				ports.silentTracksDue = false;
				ports.postOnce (kTellSilentTracks);
			}
		}
	} holdSilentTracks (*this);
	// One operation: the room for each new track is asked, the tracks that
	// do not fit are left out and the user hears of them once, at the end.
	PTrackCountLimits limits (&root);
	for (int32 i = 0; i < count; i++)
	{
		if (!limits.checkRoom ("audio", 1))
			break;
		limits.addPending ("audio", 1);
		FUnknown* created =
		    registry->createInstance (static_cast<IProject2*> (&root), "Track Class", "Audio");
		FObject* object = nullptr;
		if (created && created->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
			object->release ();
		auto* track = FCast<MAudioTrackEvent> (object);
		if (track)
		{
			if (MAudioTrack* record = track->getAudioTrack ())
			{
				auto* state = new FAttributes;
				state->setObject ("speakerArr", new ASpeakerArrangement (arrangement), true);
				record->setDeviceAttributes (state);
			}
			String name;
			if (named && count == 1)
				name = String (baseName);
			else if (named)
			{
				char8 number[16];
				std::snprintf (number, sizeof number, " %d", i + 1);
				name = String (baseName);
				name.append (String (number).text16 ());
			}
			else
			{
				char8 text[32];
				std::snprintf (text, sizeof text, "Track %03d", start + 1 + i);
				name = String (text);
			}
			track->setNodeName (name.text16 ());
			// The command takes over the registry's reference on the track.
			created = nullptr;
			auto command = adoptPtr (new MInsertTrackCommand (track, list, -1));
			command->setCommandFlag (2, false);
			MTrackAutoColor::markInsertedTracks (command.get ());
			if (macro)
				macro->addCommand (command.detach ());
			else
				command->execute ();
			made++;
		}
		if (created)
			created->release ();
		if (progress && controller)
			controller->flushEvents ();
	}
	limits.reportLimits ();
	return made;
}

//------------------------------------------------------------------------
// The tracks given back to the routing by position
//------------------------------------------------------------------------

/** Clears the inputs and outputs the user picked for tracks, so that the
 * program routes them by position again (the default setup's mapping);
 * undo gives each track's picks back and routes it so again. The picks
 * live in the tracks' mixer channels: the command names the tracks and
 * finds their channels each time (a channel may be made anew). The step is
 * the project's change (its history): the channels are not marked. */
class VXClearBusPicksCommand : public MCommand
{
	DECLARE_CMCLASS (VXClearBusPicksCommand, MCommand)
public:
	VXClearBusPicksCommand () = default;
	VXClearBusPicksCommand (const VXClearBusPicksCommand& other) = default;
	/** The track's picks as they are now; false (nothing kept) when it has none. */
	bool addTrack (MAudioTrackEvent* track)
	{
		KPXChannel* channel = VXAudioPortHandler::channelOfTrack (track);
		if (!channel)
			return false;
		auto picks = adoptPtr (new FAttributes);
		channel->storeBusPicks (*picks);
		if (picks->countAttributes () == 0)
			return false;
		entries.push_back ({IPtr<MAudioTrackEvent>::share (track), std::move (picks)});
		return true;
	}
	bool doIt () override { return apply (false); }
	bool undoIt () override { return apply (true); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override
	{
		for (const Entry& entry : entries)
			addAffected (nodes, events, entry.track->getParentNode (), entry.track.get ());
	}
	bool keepsEventTimes () const override { return true; }
	bool addedAny () const { return !entries.empty (); }

private:
	struct Entry
	{
		IPtr<MAudioTrackEvent> track;
		IPtr<FAttributes> picks;
	};
	std::vector<Entry> entries;

	bool apply (bool picked)
	{
		if (entries.empty ())
			return false;
		auto none = adoptPtr (new FAttributes);
		for (const Entry& entry : entries)
			if (KPXChannel* channel = VXAudioPortHandler::channelOfTrack (entry.track.get ()))
				channel->loadBusPicks (picked ? *entry.picks : *none);
		// The tracks take the routing at once: by position, or their picks.
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		{
			ports->assignTrackBuses (false);
			if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
				if (KpxProcessRoot* processRoot = mixer->getProcessRoot (); processRoot && processRoot->getEditDepth () > 0)
					processRoot->resumeAllPending ();
		}
		return true;
	}
};

DEFINE_COMMAND_CLASS (VXClearBusPicksCommand, &MCommand::metaClass, 0);

int32 VXAudioPortHandler::countMonoAudioTracks (MRoot& root) const
{
	std::vector<MAudioTrackEvent*> tracks;
	vxCollectAudioTracks (root.getTrackList (), tracks);
	return static_cast<int32> (
	    std::count_if (tracks.begin (), tracks.end (), [] (MAudioTrackEvent* t) { return vxTrackStreamCount (t) == 1; }));
}

bool VXAudioPortHandler::isDefaultSetup (MRoot& root) const
{
	std::vector<KpxOpBus*> buses;
	collectMonoInputBuses (buses);
	if (static_cast<int32> (buses.size ()) != countMonoAudioTracks (root))
		return false;
	// The default mapping too: no track keeps an input or output the user picked.
	std::vector<MAudioTrackEvent*> tracks;
	vxCollectAudioTracks (root.getTrackList (), tracks);
	return std::none_of (tracks.begin (), tracks.end (), [] (MAudioTrackEvent* track) {
		return VXClearBusPicksCommand ().addTrack (track);
	});
}

void VXAudioPortHandler::createDefaultTracks (MRoot& root)
{
	VXWaitCursor cursor;
	std::vector<KpxOpBus*> buses;
	collectMonoInputBuses (buses);
	const int32 count = static_cast<int32> (buses.size ());
	UController* controller = UController::instance ();
	IPtr<UProgressDialog> dialog;
	if (count > kProgressTrackCount && controller)
	{
		dialog = adoptPtr (new UProgressDialog (getTranslatedLiteral ("Creating Tracks..."), nullptr, 16));
		dialog->setText (getTranslatedLiteral ("Creating Tracks..."));
		controller->beginProgressWindow (static_cast<FObject*> (dialog.get ()));
	}
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxProcessRoot* processRoot = mixer ? mixer->getProcessRoot () : nullptr;
	const bool blocked = controller ? controller->setModalBlocked (true) : false;
	// The tracks are made while the engine runs on: the project's changes
	// wait meanwhile, so the progress window's passes per track neither
	// lend a channel (each pass lent the tracks made so far theirs, in a
	// stop of its own) nor rebuild the track list. Made in one stop, the
	// tracks, their rows and the window's drawing stood the engine still
	// for seconds (2.3 s for 128 tracks, past the input kept meanwhile).
	const bool live = (root.getRootFlags () & MRoot::kLiveUpdatesSuspended) == 0;
	root.setLiveUpdates (false);
	createTracks (root, count, 0, nullptr, dialog.get ());
	if (dialog)
	{
		dialog->setText (getTranslatedLiteral ("Updating Audio Engine..."));
		controller->flushEvents ();
	}
	{
		// One stop, begun at the first channel lent: the change of the track
		// list, told once, lends every new track its channel (the main
		// window's controller does) and they take their inputs and outputs
		// by position. Its end is paid as the batch closes: an edit left to
		// the idle step stood the engine still through the window's work
		// on the new rows that follows.
		KPXChannelBatch batch (true);
		if (live)
		{
			root.setLiveUpdates (true);
			root.applyPendingUpdates ();
		}
		assignTrackBuses (false);
	}
	// No channel lent (no main window): the routing's own edit ends here.
	if (processRoot && processRoot->getEditDepth () > 0)
		processRoot->resumeAllPending ();
	if (controller)
		controller->setModalBlocked (blocked);
	if (auto* document = dynamic_cast<PArrangement*> (root.getDocument ()))
		document->clearModified ();
	if (dialog)
		controller->endProgress ();
}

bool VXAudioPortHandler::restoreDefaultSetup (MRoot& root)
{
	std::vector<KpxOpBus*> buses;
	collectMonoInputBuses (buses);
	const int32 b = static_cast<int32> (buses.size ());
	std::vector<MAudioTrackEvent*> tracks;
	vxCollectAudioTracks (root.getTrackList (), tracks);
	auto macro = adoptPtr (new MMacroCommand);
	// Tracks that are not mono go first (from the end). One that holds
	// takes is asked about as a surplus mono track is: its takes go too.
	bool removesData = false;
	for (int32 i = static_cast<int32> (tracks.size ()) - 1; i >= 0; i--)
	{
		MAudioTrackEvent* track = tracks[i];
		if (vxTrackStreamCount (track) == 1)
			continue;
		if (auto* parent = FCast<MTrackList> (track->getParentNode ()))
		{
			if (MDataNode* children = track->getChildNode (); children && children->countChildren () > 0)
				removesData = true;
			macro->addCommand (new MRemoveTrackCommand (track, parent));
		}
		tracks.erase (tracks.begin () + i);
	}
	const int32 r = static_cast<int32> (tracks.size ());
	const int32 d = b - r;
	if (d != 0)
	{
		VXWaitCursor cursor;
		if (d < 0)
		{
			for (int32 i = b; i < r; i++)
			{
				MAudioTrackEvent* track = tracks[i];
				auto* parent = FCast<MTrackList> (track->getParentNode ());
				if (!parent)
					continue;
				if (MDataNode* children = track->getChildNode (); children && children->countChildren () > 0)
					removesData = true;
				macro->addCommand (new MRemoveTrackCommand (track, parent));
			}
		}
		else
			createTracks (root, d, r, macro.get (), nullptr);
	}
	// The default mapping: the tracks that stay give up the inputs and
	// outputs the user picked (last, so the step routes every track after
	// the tracks changed, and undo gives the picks back first).
	auto unpick = adoptPtr (new VXClearBusPicksCommand);
	for (int32 i = 0; i < std::min (b, r); i++)
		unpick->addTrack (tracks[i]);
	if (unpick->addedAny ())
		macro->addCommand (unpick.detach ());
	if (macro->countCommands () == 0)
	{
		vxPopup (getTranslatedLiteral (
		             "Track-to-port mapping and track number already correspond to the default settings."),
		         5000);
		return false;
	}
	if (removesData && runAlert (getTranslatedLiteral ("This will remove tracks that contain data!\nDo you want to continue?"),
	                             getTranslatedLiteral ("Remove"), getTranslatedLiteral ("Cancel")) != 1)
		return false;
	if (!macro->submit (getTranslatedLiteral ("Restore Default Setup"), &root))
		return false;
	assignTrackBuses (false);
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		if (KpxProcessRoot* processRoot = mixer->getProcessRoot (); processRoot && processRoot->getEditDepth () > 0)
			processRoot->resumeAllPending ();
	// The count is the change in mono tracks: a step that only gave the
	// picks up (d = 0) says "0 Tracks Removed", as every other step without
	// tracks added does.
	String text;
	text.formatWide (getTranslatedLiteral (d > 0 ? "%d Tracks Added" : "%d Tracks Removed"), d > 0 ? d : -d);
	vxPopup (text.text16 (), 2000);
	return true;
}

ONE_TIME_SHUTDOWN (releaseVXAudioPortHandler, "VXAudioPortHandler", 50)
{
	VXAudioPortHandler::releaseInstance ();
	return true;
}
