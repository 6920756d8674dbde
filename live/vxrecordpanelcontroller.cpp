/*
 * Runs a recording panel as a set of tagged values that mirror the audio deck, the transport, the
 * mixer and the project's record data. Changes flow in through updateFrom: deck and record data
 * changes refresh the values at once, while record state changes only set a flag that the next
 * "Idle" message works off. User changes arrive by the same updateFrom as value notifications, and
 * valueChanged turns them into transport, lock or record data actions. Menu and key commands come
 * through handleControllerMessage and mostly toggle the same values, so both routes end in the
 * same code. The lock value ties it together: while it is on, recording cannot be switched off
 * here and the window refuses to close.
 */
#include "live/vxrecordpanelcontroller.h"

#include "live/pveloraliveapplication.h"
#include "live/vxmaincontroller.h"
#include "live/vxprojectcommands.h"
#include "live/vxrecorddata.h"
#include "live/vxrecordnamehandler.h"

#include "app/window/parrangecontroller.h"
#include "audioformats/files/broadcastchunk.h"
#include "core/fmessage.h"
#include "editors/markers/pmarkerpanelcontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/transport/transportdevice.h"
#include "editors/transport/transportwindowcontroller.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/gdocument.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "objects/cmdate.h"
#include "objects/cmstring.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucontrol.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"

#include <cstdio>
#include <cstring>
#include <ctime>

MetaClass VXRecordPanelController::metaClass (
    "VXRecordPanelController",
    [] () -> FUnknown* { return static_cast<CmObject*> (new VXRecordPanelController); }, nullptr,
    &FController::metaClass, 0);

namespace {

// The default clock. localtime_r fills the caller's own struct, so no static buffer is shared with
// other users of the time functions.
void recordPanelSystemClock (CmDate& date, int32& hour, int32& minute, int32& second)
{
	date.setToday ();
	const std::time_t now = std::time (nullptr);
	std::tm local {};
	localtime_r (&now, &local);
	hour = local.tm_hour;
	minute = local.tm_min;
	second = local.tm_sec;
}

// One clock source for all panels; null means the system clock is used.
VXRecordPanelController::ClockSource recordPanelClock = nullptr;

// The transport and the deck are asked separately because the two can disagree for a while when
// recording starts or stops. A missing transport counts as not recording.
bool recordPanelTransportRecording ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->isRecording ();
}

bool recordPanelDeckRecording ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	return deck && deck->isRecording ();
}

} // namespace

// Takes effect at the next refreshDateTime; passing null returns to the system clock.
void VXRecordPanelController::setClockSource (ClockSource source)
{
	recordPanelClock = source;
}

// The record data may be null; the metadata refresh and setters then do nothing. All values are
// added before the first refresh, because the refresh methods address them by tag. The panel
// registers as a dependent only after that, so the first notification finds a filled container.
VXRecordPanelController::VXRecordPanelController (VXRecordData* data) : values (new UValueContainer), recordData (data)
{
	if (recordData)
		recordData->addRef ();
	values->addBoolValue (this, kCloseTag, "close");
	values->addBoolValue (this, kRecordTag, "record");
	values->addBoolValue (this, kRemainingWarningTag, "remainingRecordTimeWarning");
	values->addIntValue (0, 2147483647, this, kRecordingTracksTag, "recordingTracks");
	values->addStringValue (this, kRecordFolderTag, "recordFolder");
	values->addBoolValue (this, kGotoEndTag, "gotoEnd");
	values->addStringValue (this, kDateTimeTag, "dateTime");
	values->addStringValue (this, kProductionTag, "production");
	values->addStringValue (this, kArtistTag, "artist");
	values->addStringValue (this, kEngineerTag, "engineer");
	values->addStringValue (this, kDirectorTag, "director");
	values->addBoolValue (this, kProductionInFileNameTag, "productionInFileName");
	values->addBoolValue (this, kArtistInFileNameTag, "artistInFileName");
	values->addBoolValue (this, kArtistInSubFolderTag, "artistInSubFolder");
	values->addBoolValue (this, kLockTag, "lock");
	values->addStringValue (this, kRemainingTimeTag, "remainingRecordTime");
	values->addStringValue (this, kRecordStateTag, "recordState");
	values->addStringValue (this, kRecordDataNoteTag, "recordDataNote");

	refreshAudioSystemValues ();
	refreshRecordState ();
	refreshDateTime ();
	refreshMetadata ();

	if (KpxDeck* deck = KpxDeck::getInstance ())
		deck->addDependent (this);
	if (TGTransport* transport = TGTransport::current ())
		transport->addDependent (this);
	// The idle messages drive the clock and the deferred record state refresh; without them both
	// would stay as the constructor left them.
	if (UController* controller = UController::instance ())
		controller->addIdleClient (this);
	if (recordData)
		recordData->addDependent (this);
}

// The copy gets its own value container but shares the record data and the marker controller. It
// takes a reference on each of them, since the destructor releases both for every instance.
VXRecordPanelController::VXRecordPanelController (const VXRecordPanelController& other)
: FController (other),
  values (new UValueContainer (*other.values)),
  recordData (other.recordData),
  markerController (other.markerController),
  flags (other.flags)
{
	if (recordData)
		recordData->addRef ();
	if (markerController)
		markerController->addRef ();
}

VXRecordPanelController::~VXRecordPanelController ()
{
	// A copy was never registered anywhere; removing is harmless for it.
	if (KpxDeck* deck = KpxDeck::getInstance ())
		deck->removeDependent (this);
	if (TGTransport* transport = TGTransport::current ())
		transport->removeDependent (this);
	// Must come before the release further down, which may drop the last reference to the record
	// data.
	if (recordData)
		recordData->removeDependent (this);
	if (UController* controller = UController::instance ())
		controller->removeIdleClient (this);
	// The switch belongs to the mixer and outlives the panel. refreshRecordState may have left it
	// disabled, so it is enabled again here.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		if (UValue* all = mixer->getValueByPath ("allRecordEnable"))
			all->setEnabled (true);
	if (markerController)
		markerController->release ();
	if (recordData)
		recordData->release ();
	values->release ();
}

//------------------------------------------------------------------------
// Values and objects

UValue* VXRecordPanelController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (UValue* own = values->findValue (name))
		return own;
	TransportDevice* transportDevice = TransportDevice::instance ();
	// An alias for the transport's "time". The search ends here even without a transport device,
	// so the deck and mixer are not asked for this name.
	if (std::strcmp (name, "projectTime") == 0)
		return transportDevice ? transportDevice->getValueByPath ("time") : nullptr;
	if (KpxDeck* deck = KpxDeck::getInstance ())
		if (UValue* value = deck->getValueByPath (name))
			return value;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		if (UValue* value = mixer->getValueByPath (name))
			return value;
	return transportDevice ? transportDevice->getValueByPath (name) : nullptr;
}

FUnknown* VXRecordPanelController::getObject (const char8* name)
{
	// The marker panel stands on the project's marker track and the time
	// editor of the main window's project view; until both exist there is
	// none, and every request asks again.
	if (name && std::strcmp (name, "marker") == 0)
	{
		// Built once and then kept. A failed attempt leaves the member null, which is what makes
		// the next request try again.
		if (!markerController)
			markerController = makeMarkerController ();
		return markerController;
	}
	return FController::getObject (name);
}

// Collects the marker track from the open project and the time scale from the project view. Each
// step tolerates a missing predecessor, so a start-up or closing state simply yields null.
IController* VXRecordPanelController::makeMarkerController ()
{
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	MEvent* markers = root ? root->getMarkerTrack () : nullptr;
	PVeloraLiveApplication* application = PVeloraLiveApplication::current ();
	VXMainController* main = application ? application->getMainController () : nullptr;
	IController* project = main ? main->getSubControllers ().findController ("project") : nullptr;
	auto* editor = dynamic_cast<MTimeEditController*> (project);
	// The editor must show the same root the markers come from; otherwise the marker panel would
	// combine one project's markers with another project's time scale.
	if (!markers || !editor || editor->getRoot () != root)
		return nullptr;
	// The member keeps the new controller's reference.
	return static_cast<IController*> (new PMarkerPanelController (markers, editor->getTimeScale ()));
}

//------------------------------------------------------------------------
// Refreshing

void VXRecordPanelController::refreshAudioSystemValues ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	bool warning = false;
	int32 minutes = KpxRecordTime::kUnknown;
	int32 tracks = 0;
	String folderText;
	if (deck)
	{
		minutes = deck->getRecordTime ().getRemainingMinutes ();
		// Zero minutes still warns, while unknown or negative figures do not. With a limit of 6,
		// the figures 0 to 5 light the lamp and 6 leaves it dark.
		warning = minutes != KpxRecordTime::kUnknown && minutes >= 0 && minutes < kWarningMinutes;
		tracks = deck->countRecordTracks ();
		if (FNPath* folder = deck->getRecordFolder ())
			folder->getFullPath (folderText);
	}
	values->setIntValue (kRemainingWarningTag, warning ? 1 : 0);
	values->setString (kRemainingTimeTag, remainingTimeText (minutes).text16 ());
	values->setIntValue (kRecordingTracksTag, tracks);
	values->setString (kRecordFolderTag, folderText.text16 ());
}

// Brings the switches in line with the real state of transport and deck. The record switch follows
// the transport alone, the lock is dropped on the deck's state alone, and the date is disabled
// only when both are recording.
void VXRecordPanelController::refreshRecordState ()
{
	const bool recording = recordPanelTransportRecording ();
	const bool deckRecording = recordPanelDeckRecording ();
	const bool active = recording && deckRecording;
	values->setIntValue (kRecordTag, recording ? 1 : 0);
	values->setEnabled (kDateTimeTag, !active);
	values->setEnabled (kGotoEndTag, !recording);
	values->setEnabled (kLockTag, recording);
	// A lock must not outlast the deck's recording. The notifying setter is used so that the
	// change reaches applyLock, which also frees the window and the deck. This test stands before
	// the pending lock below, so a lock set there survives this pass even if the deck has not
	// started yet.
	if (values->getIntValue (kLockTag) > 0 && !deckRecording)
		values->setIntValueAndNotify (kLockTag, 0);
	// Completes a "Lock Record" command given while stopped. The flag is cleared before the lock
	// is set, so one command locks once; if recording has not begun, it stays set for a later
	// refresh.
	if (recording && (flags & kLockWhenRecording))
	{
		flags &= ~kLockWhenRecording;
		values->setIntValueAndNotify (kLockTag, 1);
	}
	// Disabled only while the deck records with every track armed, since toggling would then
	// disarm them all. With some tracks unarmed (a value other than 1) it stays usable.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		if (UValue* all = mixer->getValueByPath ("allRecordEnable"))
			all->setEnabled (!(deckRecording && all->getValue () == 1));
	refreshStateText ();
}

// Derives the text from the record and lock values, not from the devices, so both must be up to
// date before the call. A lock value without recording still reads "Stopped".
void VXRecordPanelController::refreshStateText ()
{
	const char8* state = "Stopped";
	if (values->getIntValue (kRecordTag) > 0)
		state = values->getIntValue (kLockTag) > 0 ? "Recording Locked" : "Recording";
	values->setString (kRecordStateTag, getTranslatedLiteral (state));
}

// The "--" for unknown or negative minutes is also what warningTipText compares against; the two
// must stay the same.
String VXRecordPanelController::remainingTimeText (int32 minutes)
{
	// The audio system's short words ("17 h  12 m"), as the panel's large
	// figure gives them; the info line spells them out in its own line.
	if (minutes == KpxRecordTime::kUnknown || minutes < 0)
		return String (u"--");
	String text;
	KpxRecordTime::formatRemaining (minutes, text);
	return text;
}

// For example, unlit with "17 h  12 m" gives "17 h  12 m of record time left; the lamp lights
// below 6 minutes", and lit gives "Less than 6 minutes left: " followed by the time. The 6 is part
// of the translated texts, so a change of kWarningMinutes does not reach them.
String VXRecordPanelController::warningTipText (bool lit, const String& remaining)
{
	String tip;
	if (lit)
	{
		tip.assign (getTranslatedLiteral ("Less than 6 minutes left"));
		tip.append (u": ");
		tip.append (remaining);
		return tip;
	}
	if (remaining.isEmpty () || remaining == u"--")
		tip.assign (getTranslatedLiteral ("The record time left is not known"));
	else
	{
		tip.assign (remaining);
		tip.append (u" ");
		tip.append (getTranslatedLiteral ("of record time left"));
	}
	tip.append (u"; ");
	tip.append (getTranslatedLiteral ("the lamp lights below 6 minutes"));
	return tip;
}

void VXRecordPanelController::refreshDateTime ()
{
	CmDate date;
	int32 hour = 0;
	int32 minute = 0;
	int32 second = 0;
	(recordPanelClock ? recordPanelClock : recordPanelSystemClock) (date, hour, minute, second);
	String text;
	date.formatLocalized (text, 0);
	char8 clock[32];
	// The hour is padded with a blank, minute and second with a zero: 9:05:07 becomes "  /
	// 9.05.07". Times of two digits per part need 13 characters, well within the buffer, and
	// snprintf cuts anything longer.
	std::snprintf (clock, sizeof clock, "  /  %2u.%02u.%02u", unsigned (hour), unsigned (minute), unsigned (second));
	text.append (clock);
	values->setString (kDateTimeTag, text.text16 ());
}

// Copies the record data into the values, and recomputes the note because it depends on the same
// texts.
void VXRecordPanelController::refreshMetadata ()
{
	if (!recordData)
		return;
	values->setString (kProductionTag, recordData->getProduction ().text16 ());
	values->setString (kArtistTag, recordData->getArtist ().text16 ());
	values->setString (kEngineerTag, recordData->getEngineer ().text16 ());
	values->setString (kDirectorTag, recordData->getDirector ().text16 ());
	values->setIntValue (kProductionInFileNameTag, recordData->hasFlag (VXRecordData::kProductionForFile) ? 1 : 0);
	values->setIntValue (kArtistInFileNameTag, recordData->hasFlag (VXRecordData::kArtistForFile) ? 1 : 0);
	values->setIntValue (kArtistInSubFolderTag, recordData->hasFlag (VXRecordData::kArtistForFolder) ? 1 : 0);
	values->setString (kRecordDataNoteTag, recordDataNoteText (*recordData).text16 ());
}

// Tells the user beforehand which texts the broadcast-wave header will shorten. The description,
// joined from several fields, is measured as a whole, so texts that fit one by one can still be
// too long together. Returns an empty string when everything fits.
String VXRecordPanelController::recordDataNoteText (VXRecordData& data)
{
	// The texts as the take files get them (VXRecordNameHandler's change
	// handling): an empty engineer is the application's name, which fits.
	String description;
	VXRecordNameHandler::makeDescription (data, description);
	// Both limits count bytes, not characters.
	const bool descriptionCut = !fitsBroadcastField (description, BroadcastFields::kDescriptionBytes);
	const bool engineerCut = !fitsBroadcastField (data.getEngineer (), BroadcastFields::kOriginatorBytes);
	const char8* note =
	    descriptionCut && engineerCut
	        ? "The takes' broadcast-wave header cuts the record data to 256 bytes, the engineer to 32 (iXML keeps all)."
	    : descriptionCut
	        ? "The takes' broadcast-wave header cuts production, artist and director to 256 bytes (iXML keeps all)."
	    : engineerCut ? "The takes' broadcast-wave header cuts the engineer to 32 bytes (iXML keeps all)."
	                  : nullptr;
	return String (note ? getTranslatedLiteral (note) : u"");
}

//------------------------------------------------------------------------
// Changes

void VXRecordPanelController::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && sender == static_cast<CmObject*> (deck))
	{
		if (message == KpxDeck::kRemainingRecordTimeChanged || message == KpxDeck::kRecordFolderChanged ||
		    message == KpxDeck::kSampleRateChanged)
			refreshAudioSystemValues ();
		else if (message == KpxDeck::kRecordStateChanged)
			flags |= kRefreshRecordState;
		return;
	}
	if (TGTransport* transport = TGTransport::current (); transport && sender == static_cast<CmObject*> (transport))
	{
		if (message == kChanged)
			flags |= kRefreshRecordState;
		return;
	}
	if (recordData && sender == static_cast<CmObject*> (recordData))
	{
		refreshMetadata ();
		return;
	}
	// What remains can only be one of the panel's values, found by comparing pointers; its tag
	// then selects the action.
	if (message != UValueFlags::kValueChanged)
		return;
	for (int32 i = 0; i < values->getCount (); i++)
		if (UValue* value = values->getValueAt (i); sender == static_cast<CmObject*> (value))
		{
			valueChanged (value->getTag ());
			return;
		}
}

// Carries out what a changed value asks for. Close and go to end act as push buttons: they react
// to a value above zero and reset it, so the next press is a change again.
void VXRecordPanelController::valueChanged (int32 tag)
{
	switch (tag)
	{
	case kCloseTag:
		if (values->getIntValue (kCloseTag) > 0)
		{
			values->setIntValue (kCloseTag, 0);
			if (UDesktop* desktop = UDesktop::instance ())
				if (UWindow* window = desktop->findWindowByController (static_cast<IController*> (this)))
					UWindow::postClose (window);
		}
		break;
	case kRecordTag:
	{
		const bool on = values->getIntValue (kRecordTag) > 0;
		if (!on && values->getIntValue (kLockTag) > 0)
		{
			// Locked: the switch returns to on and nothing stops.
			refreshRecordState ();
			break;
		}
		TransportDevice* transportDevice = TransportDevice::instance ();
		if (!transportDevice)
			break;
		// Switching on only sets record; switching off also stops the transport, so playback does
		// not run on after the recording.
		transportDevice->setRecord (on);
		if (!on)
			transportDevice->stop ();
		break;
	}
	case kGotoEndTag:
		if (values->getIntValue (kGotoEndTag) > 0)
		{
			values->setIntValue (kGotoEndTag, 0);
			performCommand ("Transport", "Locate End");
		}
		break;
	case kProductionTag:
	case kArtistTag:
	case kEngineerTag:
	case kDirectorTag: setMetadataText (tag); break;
	case kProductionInFileNameTag:
	case kArtistInFileNameTag:
	case kArtistInSubFolderTag: setMetadataFlag (tag); break;
	case kLockTag: applyLock (); break;
	default: break;
	}
}

namespace {

// The record data are the project's: a change the user makes in the panel
// marks the active project changed, so that Save (menu and key) writes it
// and closing asks for it.
void markRecordDataChanged ()
{
	// Without a GApplication or an active document there is nothing to mark, and the change stays
	// in the record data alone.
	if (auto* application = dynamic_cast<GApplication*> (UApplication::getCurrent ()))
		if (GDocument* document = application->getActiveDocument ())
			document->setModified ();
}

} // namespace

// Writes one edited text back to the record data. The change message comes back through updateFrom
// to refreshMetadata, which also renews the note about shortened texts.
void VXRecordPanelController::setMetadataText (int32 tag)
{
	if (!recordData)
		return;
	String text;
	values->getText (tag, text);
	const String& old = tag == kProductionTag ? recordData->getProduction ()
	                    : tag == kArtistTag   ? recordData->getArtist ()
	                    : tag == kEngineerTag ? recordData->getEngineer ()
	                                          : recordData->getDirector ();
	// An unchanged text ends here, so leaving a field without an edit neither notifies dependents
	// nor marks the project changed.
	if (old == text)
		return;
	switch (tag)
	{
	case kProductionTag: recordData->setProduction (text); break;
	case kArtistTag: recordData->setArtist (text); break;
	case kEngineerTag: recordData->setEngineer (text); break;
	default: recordData->setDirector (text); break;
	}
	recordData->postChange (kChanged);
	markRecordDataChanged ();
}

// The counterpart of setMetadataText for the three file and folder name switches. The tag picks
// the flag, and a flag that already has the wanted state is left alone.
void VXRecordPanelController::setMetadataFlag (int32 tag)
{
	if (!recordData)
		return;
	const uint8 flag = tag == kProductionInFileNameTag ? VXRecordData::kProductionForFile
	                   : tag == kArtistInFileNameTag   ? VXRecordData::kArtistForFile
	                                                   : VXRecordData::kArtistForFolder;
	const bool on = values->getIntValue (tag) > 0;
	if (recordData->hasFlag (flag) == on)
		return;
	recordData->setFlag (flag, on);
	recordData->postChange (kChanged);
	markRecordDataChanged ();
}

// Spreads the lock value to everything that depends on it: the window's modal session, the close
// button, the deck and the state text. It runs for both locking and unlocking.
void VXRecordPanelController::applyLock ()
{
	const bool locked = values->getIntValue (kLockTag) >= 1;
	if (UDesktop* desktop = UDesktop::instance ())
		if (UWindow* window = desktop->findWindowByController (static_cast<IController*> (this)))
			if (window->isInModalSession () != locked)
				window->setModalSession (locked);
	values->setEnabled (kCloseTag, !locked);
	if (KpxDeck* deck = KpxDeck::getInstance ())
		deck->setRecordLocked (locked);
	refreshStateText ();
}

//------------------------------------------------------------------------
// Messages

void VXRecordPanelController::performCommand (const char8* category, const char8* name)
{
	// adoptPtr takes over the reference from new, so the action is released when this method
	// returns.
	auto action = adoptPtr (new GAction (category, name));
	action->interpret (true);
}

bool VXRecordPanelController::commandNames (FMessage* message, String& category, String& name)
{
	return TransportWindowController::commandNames (message, category, name);
}

// Returns 1 for the two commands it knows, even when the present state makes them do nothing, and
// 0 for others so that the caller passes them on.
int32 VXRecordPanelController::interpretTransportCommand (const String& name)
{
	if (name == "Record")
	{
		// While locked the command is swallowed: it counts as handled, but recording goes on.
		if (values->getIntValue (kLockTag) <= 0)
			values->toggleValue (kRecordTag);
		return 1;
	}
	if (name == "Lock Record")
	{
		// From a standstill the command arms all tracks, goes to the end and starts recording. The
		// lock cannot be set yet, because the lock switch is enabled only while recording. The
		// flag leaves that to refreshRecordState. During a recording the command just toggles the
		// lock.
		if (values->getIntValue (kRecordTag) <= 0)
		{
			if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
				mixer->setAllRecordEnable (true);
			performCommand ("Transport", "Locate End");
			values->toggleValue (kRecordTag);
			flags |= kLockWhenRecording;
		}
		else if (values->isEnabled (kLockTag))
			values->toggleValue (kLockTag);
		return 1;
	}
	return 0;
}

// Handles tool tips, idle time, commands, close requests and clicks on the record folder; the rest
// goes to the base class.
int32 VXRecordPanelController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return FController::handleControllerMessage (message);
	// The warning lamp's tip tells what the lamp shows now: the skin's
	// one wording ("Less than 6 minutes left") read as a lie beside a dark
	// lamp with hours left.
	if (message->hasId ("GetToolTip"))
	{
		auto* control = FCast<UControl> (message->getCmObject ("control"));
		auto* result = FCast<CmString> (message->getCmObject ("result"));
		// The check for a non-null value comes first, so a control without a value cannot match by
		// comparing null with null.
		if (result && control && control->getValue () &&
		    control->getValue () == values->findValueByTag (kRemainingWarningTag))
		{
			String remaining;
			// Time and lamp are read back from the panel's values instead of the deck, so the tip
			// agrees with what is on display.
			values->getText (kRemainingTimeTag, remaining);
			result->assign (warningTipText (values->getIntValue (kRemainingWarningTag) > 0, remaining));
			return 1;
		}
		return FController::handleControllerMessage (message);
	}
	if (message->hasId ("Idle"))
	{
		if (flags & kRefreshRecordState)
		{
			// Cleared before the refresh, so a state change reported during it sets the flag again
			// and is handled at the next idle message.
			flags &= ~kRefreshRecordState;
			refreshRecordState ();
		}
		// The clock stands still while a recording runs.
		if (!(recordPanelTransportRecording () && recordPanelDeckRecording ()))
			refreshDateTime ();
		return FController::handleControllerMessage (message);
	}
	if (message->hasId ("Interpret"))
	{
		String category;
		String name;
		if (commandNames (message, category, name))
		{
			if (category == "Transport")
			{
				if (name == "Insert Marker")
				{
					// The marker controller exists only after getObject was asked for "marker";
					// until then the transport device gets the command.
					if (markerController)
						return markerController->handleMessage (message);
					TransportDevice* transportDevice = TransportDevice::instance ();
					return transportDevice ? transportDevice->handleMessage (message) : 0;
				}
				// An answer of 0 means the name is not one of the panel's own, and control falls
				// through to the base class.
				if (const int32 answer = interpretTransportCommand (name))
					return answer;
			}
			else if (category == "Edit" && name == "Record Enable All Tracks")
			{
				// While the audio system records with every track armed the
				// switch is disabled (refreshRecordState); the mixer's own
				// summary may enable it again between two refreshes, so the
				// condition is checked here as well: a running recording never
				// loses all its tracks at once.
				if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
					if (UValue* all = mixer->getValueByPath ("allRecordEnable"); all && all->isEnabled ())
						if (!(recordPanelDeckRecording () && all->getValue () == 1))
							mixer->toggleAllRecordEnable ();
				// Answered as handled even when the toggle was refused, so the command is not
				// passed on to the base class.
				return 1;
			}
		}
		return FController::handleControllerMessage (message);
	}
	if (message->hasId ("MsgCloseRequest"))
	{
		// While locked, -1 is returned and the base class does not see the request. This
		// complements the close button, which applyLock disables.
		if (values->getIntValue (kLockTag) > 0)
			return -1;
		return FController::handleControllerMessage (message);
	}
	if (message->hasId ("TD Mouse Down"))
	{
		// Clicks on other controls are answered with 0 here and do not reach the base class.
		if (message->getInt ("Tag") != kRecordFolderTag)
			return 0;
		VXProjectCommands::openRecordFolder ();
		return 1;
	}
	return FController::handleControllerMessage (message);
}
