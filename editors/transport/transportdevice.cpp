// The transport device: creation, its values and their table, the stored
// forms and the settings, the offsets and formats, and the faces it serves
// (display link, device link, metronome switches, the interface). The
// reactions are in transportdevicebehaviour.cpp, the commands in
// transportdevicecommands.cpp, the outside control in transportdevicesync.cpp.
#include "editors/transport/transportdevice.h"
#include "editors/transport/twindspeedpreference.h"

#include "editors/transport/tlocatemarkervalue.h"

#include "audio/clips/maudioeditmethods.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "devices/studio/pstudio.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/preferences/gpreference.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/tdevicetempocontroller.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "transport/tqbislave.h"
#include "transport/tscrubclockprovider.h"
#include "transport/time/tmusicalvalues.h"
#include "transport/time/ttimecomponents.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimelengthvalues.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/icontroller.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (TransportDevice, &PDevice::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UControllerDelegator, &CmObject::metaClass, 0);

namespace {

// The first device constructed while this is null; its destructor clears it again. No reference is
// held here.
TransportDevice* theDevice = nullptr;

// Serves as the create function of the two records below, but hands out the existing device with
// one more reference instead of making a new one. Null while there is no device.
FUnknown* transportDeviceFace ()
{
	TransportDevice* device = TransportDevice::instance ();
	if (!device)
		return nullptr;
	device->addRef ();
	return static_cast<ITransportDevice2*> (device);
}

// The device is reachable through the class registry by the IDs of its two
// faces (records without names).
MetaClass transportDeviceRecord (nullptr, transportDeviceFace, ITransportDevice::iid.toTUID (), nullptr, 0);
MetaClass transportDevice2Record (nullptr, transportDeviceFace, ITransportDevice2::iid.toTUID (), nullptr, 0);

// Used as the settings group, as the text of the preferences page and, through settings (), for
// every stored key of this device.
constexpr const char8* kTransportGroup = "Transport";

// The position in each list is the number written to settings and projects, so reordering the
// entries would change the meaning of what is already stored. Audio mode 2, for instance, is the
// third text.
const char8* const kAudioRecordModes[] = {"Keep History[RM]", "Cycle History + Replace[RM]", "Replace[RM]"};
const char8* const kMidiRecordModes[] = {"New[RM]", "Merge[RM]", "Replace[RM]"};
const char8* const kMidiCycleRecordModes[] = {"Mix[RM]", "Overwrite[RM]", "Keep Last[RM]"};

template <size_t N> void fillModes (UStringListValue* list, const char8* const (&texts)[N])
{
	list->removeAll ();
	for (const char8* text : texts)
		list->appendString (getTranslatedLiteral (text));
}

/** A stored record mode outside its list is taken into the list. */
int32 modeInRange (int64 stored, int32 count)
{
	// With three entries -2 gives 0, 1 stays 1 and 7 gives 2. The comparison runs on the 64-bit
	// number before it is narrowed, so a huge stored number cannot wrap round into the valid
	// range.
	return stored < 0 ? 0 : stored >= count ? count - 1 : int32 (stored);
}

} // namespace

//------------------------------------------------------------------------
// The value table
//------------------------------------------------------------------------

struct TransportDeviceTable
{
	// A table row holds a plain function, which cannot carry an index, so each marker button gets
	// its own instance of this template. The cast relies on the table being handed out for a
	// TransportDevice, as getParameterTable does.
	template <int N> static UValue* markerButton (PDeviceNode& node)
	{
		return static_cast<TransportDevice&> (node).markerButtons[N];
	}
	// Expands to fifteen rows: N = 0 pairs kMarkerButton1Tag with "markerButton1", N = 14 the tag
	// 14 higher with "markerButton15". The tags must therefore stay consecutive.
	template <int... N> static constexpr auto markerRows (std::integer_sequence<int, N...>)
	{
		return std::array<PParameterRow, sizeof...(N)> {
		    PParameterRow {TransportDevice::kMarkerButton1Tag + N, &markerButton<N>, markerKeys[N], nullptr, nullptr, false, false}...};
	}
	static constexpr const char8* markerKeys[15] = {
	    "markerButton1",  "markerButton2",  "markerButton3",  "markerButton4",  "markerButton5",
	    "markerButton6",  "markerButton7",  "markerButton8",  "markerButton9",  "markerButton10",
	    "markerButton11", "markerButton12", "markerButton13", "markerButton14", "markerButton15"};

	using T = TransportDevice;
	// Builds the table once, on the first call: the head rows, the fifteen marker buttons, then
	// the tail. Values with a tag but no row here, such as the locator pulses and the cycle
	// mirror, are reached by tag; jog, shuttle and prerolling have their own comparisons in
	// getValueByPath.
	static const PParameterTable& table ()
	{
		static const auto markers = markerRows (std::make_integer_sequence<int, 15> ());
		// The strings are the keys that getValueByPath matches exactly, so callers depend on their
		// spelling as it stands, "onButtonRecord" included.
		static const PParameterRow head[] = {
		    parameterRow<&T::startValue> (T::kStartTag, "start"),
		    parameterRow<&T::stopValue> (T::kStopTag, "stop"),
		    parameterRow<&T::forward> (T::kForwardTag, "forward"),
		    parameterRow<&T::rewind> (T::kRewindTag, "rewind"),
		    parameterRow<&T::fastForward> (T::kFastForwardTag, "fastForward"),
		    parameterRow<&T::fastRewind> (T::kFastRewindTag, "fastRewind"),
		    parameterRow<&T::returnToZero> (T::kReturnToZeroTag, "returnToZero"),
		    parameterRow<&T::gotoEnd> (T::kGotoEndTag, "gotoEnd"),
		    parameterRow<&T::gotoNextMarker> (T::kGotoNextMarkerTag, "gotoNextMarker"),
		    parameterRow<&T::gotoPrevMarker> (T::kGotoPrevMarkerTag, "gotoPrevMarker"),
		    parameterRow<&T::record> (T::kRecordTag, "record"),
		    parameterRow<&T::oneButtonRecordValue> (T::kOneButtonRecordTag, "onButtonRecord"),
		    parameterRow<&T::nudgeUp> (T::kNudgeUpTag, "nudgeUp"),
		    parameterRow<&T::nudgeDown> (T::kNudgeDownTag, "nudgeDown"),
		    parameterRow<&T::stepBar> (T::kStepBarTag, "stepBar"),
		    parameterRow<&T::stepBackBar> (T::kStepBackBarTag, "stepBackBar"),
		    parameterRow<&T::punchIn> (T::kPunchInTag, "punchIn"),
		    parameterRow<&T::punchOut> (T::kPunchOutTag, "punchOut"),
		    parameterRow<&T::cycle> (T::kCycleTag, "cycle"),
		    parameterRow<&T::position> (T::kTimeTag, "time"),
		    parameterRow<&T::position2> (T::kTime2Tag, "time2"),
		    parameterRow<&T::displayPosition> (T::kDisplayTimeTag, "displayTime"),
		    parameterRow<&T::punchInTime> (T::kPunchInTimeTag, "punchInTime"),
		    parameterRow<&T::punchOutTime> (T::kPunchOutTimeTag, "punchOutTime"),
		    parameterRow<&T::cycleLeft> (T::kCycleLeftTag, "cycleLeftTime"),
		    parameterRow<&T::cycleRight> (T::kCycleRightTag, "cycleRightTime"),
		    parameterRow<&T::preRoll> (T::kPreRollTag, "preRoll"),
		    parameterRow<&T::postRoll> (T::kPostRollTag, "postRoll"),
		    parameterRow<&T::timeFormat> (T::kTimeFormatTag, "timeFormat"),
		    parameterRow<&T::timeFormat2> (T::kTimeFormat2Tag, "timeFormat2"),
		    parameterRow<&T::timeDomain> (T::kTimeDomainTag, "timeDomain"),
		    parameterRow<&T::timeDomain2> (T::kTimeDomain2Tag, "timeDomain2"),
		    parameterRow<&T::swapTimeFormats> (T::kSwapTimeFormatsTag, "swapTimeFormats"),
		    parameterRow<&T::signature> (T::kSignatureTag, "signature"),
		    parameterRow<&T::syncActive> (T::kSyncActiveTag, "syncActive"),
		    parameterRow<&T::message> (T::kMessageTag, "message"),
		    parameterRow<&T::metronomeOn> (T::kMetronomeOnTag, "metronomeOn"),
		    parameterRow<&T::precountOn> (T::kPrecountOnTag, "precountOn"),
		    parameterRow<&T::editMode> (T::kEditModeTag, "editMode"),
		    parameterRow<&T::usePreRoll> (T::kUsePreRollTag, "usePreRoll"),
		    parameterRow<&T::usePostRoll> (T::kUsePostRollTag, "usePostRoll"),
		    parameterRow<&T::recordLock> (T::kRecordLockTag, "recordLock"),
		    parameterRow<&T::audioRecordMode> (T::kAudioRecordModeTag, "audioRecordMode"),
		    parameterRow<&T::midiRecordMode> (T::kMidiRecordModeTag, "midiRecordMode"),
		    parameterRow<&T::midiCycleRecordMode> (T::kMidiCycleRecordModeTag, "midiCycleRecordMode"),
		    parameterRow<&T::midiRecordModesCombined> (T::kMidiRecordModesCombinedTag, "midiRecordModesCombined"),
		    parameterRow<&T::recordFromLeftLocator> (T::kRecordFromLeftLocatorTag, "recordFromLeftLocator"),
		    parameterRow<&T::midiInActivity> (T::kMidiInActivityTag, "midiInActivity"),
		    parameterRow<&T::midiOutActivity> (T::kMidiOutActivityTag, "midiOutActivity"),
		    parameterRow<&T::markerButtonL> (T::kMarkerButtonLTag, "markerButtonL"),
		    parameterRow<&T::markerButtonR> (T::kMarkerButtonRTag, "markerButtonR"),
		};
		static const PParameterRow tail[] = {
		    parameterRow<&T::markerWindow> (T::kMarkerWindowTag, "markerWindow"),
		    parameterRow<&T::setCycleOnLocateMarker> (T::kSetCycleOnLocateMarkerTag, "setCycleOnLocateMarker"),
		};
		static const auto rows = [] {
			// The size is the sum of the three parts, with 15 for the marker rows. The loops below
			// fill it without a gap, so a change in the number of marker rows needs a change here
			// too.
			std::array<PParameterRow, std::size (head) + 15 + std::size (tail)> all {};
			size_t n = 0;
			for (const PParameterRow& row : head)
				all[n++] = row;
			for (const PParameterRow& row : markers)
				all[n++] = row;
			for (const PParameterRow& row : tail)
				all[n++] = row;
			return all;
		}();
		// Keeps a bare pointer to the rows; that holds because both are static and live equally
		// long.
		static const PParameterTable table {rows.data (), int32 (rows.size ())};
		return table;
	}
};

// The header states the flags on its own; the build stops here as soon as they differ from the
// studio's.
static_assert (TransportDevice::kStudioFlags == (PStudio::kHiddenDevice | PStudio::kFixed | PStudio::kStoredWithProject));

//------------------------------------------------------------------------
// Creation
//------------------------------------------------------------------------

ONE_TIME_STARTUP (transportDeviceHook, "TransportDevice", 50)
{
	if (PStudio* studio = PStudio::current ())
		if (!TransportDevice::instance ())
		{
			auto* device = new TransportDevice;
			// When the studio refuses the device, the reference made by new is given back here,
			// which also undoes the registrations made in the constructor.
			if (!studio->addDevice (device, TransportDevice::kStudioFlags))
				device->release ();
		}
	// Commands are registered even when no studio exists and so no device was made.
	TransportDevice::registerCommands (GCommandManager::instance ());
	// The audio edits count origins from the project's display time offset.
	MAudioEditMethods::displayTimeOffsetSource () = [] {
		// The device is looked up at each call, so the function stays valid when the device goes;
		// the offset is then 0.
		TransportDevice* device = TransportDevice::instance ();
		return device ? device->getDisplayTimeOffset ().seconds () : 0.;
	};
	if (GPreferenceManager* preferences = GPreferenceManager::instance ())
	{
		struct Row
		{
			const char8* title;
			const char8* key;
			int32 which;
		};
		// Title and key are separate on purpose of use: the title is translated for display, the
		// key names the stored setting in any language. The third row's key is spelled differently
		// from its title and must stay so for stored settings to be found.
		const Row rows[] = {
		    {"Return to Start Position on Stop", "Return to Start Position on Stop", TransportDevice::kReturnToStartOnStop},
		    {"Deactivate Punch In on Stop", "Deactivate Punch In on Stop", TransportDevice::kDeactivatePunchInOnStop},
		    {"Stop after Automatic Punch Out", "Stop after Automatic Punchout", TransportDevice::kStopAfterAutoPunchOut},
		    {"Stop playback while winding", "Stop playback while winding", TransportDevice::kStopPlaybackWhileWinding},
		};
		for (const Row& row : rows)
		{
			// The preference works directly on the atomic switch that preference () returns, so
			// code that asks there sees a change without any copying.
			auto preference = IPtr<GPrefBoolValue>::adopt (
			    new GPrefBoolValue (getTranslatedLiteral (row.title), &TransportDevice::preference (row.which)));
			preference->setKey (kTransportGroup, row.key);
			preferences->addPreference (preference.get (), {String (getTranslatedLiteral (kTransportGroup))});
		}
		registerWindspeedPreference ();
	}
	// Writes the default only when the key is missing; a choice already stored is kept.
	if (FDefaults* group = TransportDevice::settings ())
		group->setIntIfAbsent ("RecordFromLeftLoc", 0);
	return true;
}

ONE_TIME_SHUTDOWN (transportDeviceShutdown, "TransportDevice", 50)
{
	return true;
}

std::atomic<bool>& TransportDevice::preference (int32 which)
{
	// Start values by index: switches 1 and 3 are on, 0 and 2 off. An index outside 0 to 3 answers
	// switch 0, so the returned reference is valid for any argument. Being local and static, the
	// array exists as soon as somebody asks, even before the device.
	static std::atomic<bool> switches[4] = {false, true, false, true};
	return switches[which >= 0 && which < 4 ? which : 0];
}

FDefaults* TransportDevice::settings ()
{
	return FDefaultPool::instance ().findGroup (kTransportGroup, 0, true);
}

TransportDevice::TransportDevice () : PDevice ("Transport", getTranslatedLiteral ("Transport"))
{
	// Remembered so that a getter such as isRecordOn can choose between the value itself and its
	// atomic mirror.
	ownerThread = std::this_thread::get_id ();
	// Must come before the steps below: the settings, the cycle, the links and the mirrors all
	// work on the values made here.
	createValues ();
	commandTarget = TGTransport::current ();
	shuttleProvider = &DefaultShuttleClockProvider::instance ();
	modifierProvider = new UControllerDelegator;
	tempoController = new TDeviceTempoController ([this] { setTouched (); });
	readConstructionSettings ();
	readCycleFromTransport ();
	if (TGTransport* transport = TGTransport::current ())
		follow (transport);
	// Only the first device becomes the instance, the transport's device link and the source of
	// the metronome switches. A further one gets its values but leaves these links alone, and the
	// destructor makes the same distinction.
	if (!theDevice)
	{
		theDevice = this;
		TGTransport::setDeviceLink (this);
		TMetronome::setSwitches (this);
	}
	if (!TTimeValueBase::getDisplayLink ())
	{
		TTimeValueBase::setDisplayLink (this);
		// Made before the device was the link, its own time values followed
		// the transport: they follow its format value now, so an offset or
		// format change re-announces them and the transport's every notice
		// does not.
		for (TTimeValue* value : {position, displayPosition, punchInTime, punchOutTime, cycleLeft, cycleRight})
		{
			// Off and on again makes the value drop what it followed so far and look up the link
			// that was just set.
			value->setFollowTransportFormat (false);
			value->setFollowTransportFormat (true);
		}
	}
	// Gives the atomic mirrors their first contents, so that other threads find the state of the
	// new values and not the initial zeros.
	syncAtomics ();
}

// Makes every value of the device except the marker menu, which getValueByPath adds on demand.
// Each value keeps the reference from its creation in allValues until the destructor releases it;
// the named members are plain pointers to the same objects.
void TransportDevice::createValues ()
{
	TGTransport* transport = TGTransport::current ();
	const TTimeDomain display = transport ? transport->getDisplayDomain () : secondsDomain;
	// The tag is set before keepValue, which reads it to enter the value in the tag index.
	auto add = [this] (auto* value, int32 tag) {
		static_cast<UValue*> (value)->setTarget (this, tag, false);
		keepValue (value);
		return value;
	};
	startValue = add (new UValue, kStartTag);
	stopValue = add (new UValue, kStopTag);
	forward = add (new UValue, kForwardTag);
	rewind = add (new UValue, kRewindTag);
	fastForward = add (new UValue, kFastForwardTag);
	fastRewind = add (new UValue, kFastRewindTag);
	returnToZero = add (new UValue, kReturnToZeroTag);
	gotoEnd = add (new UValue, kGotoEndTag);
	gotoNextMarker = add (new UValue, kGotoNextMarkerTag);
	gotoPrevMarker = add (new UValue, kGotoPrevMarkerTag);
	record = add (new UValue, kRecordTag);
	oneButtonRecordValue = add (new UValue, kOneButtonRecordTag);
	nudgeUp = add (new UValue, kNudgeUpTag);
	nudgeDown = add (new UValue, kNudgeDownTag);
	stepBar = add (new UValue, kStepBarTag);
	stepBackBar = add (new UValue, kStepBackBarTag);
	punchIn = add (new UValue, kPunchInTag);
	punchOut = add (new UValue, kPunchOutTag);
	cycle = add (new UValue, kCycleTag);
	timeFormat = add (new TTimeFormatValue (display), kTimeFormatTag);
	timeFormat2 = add (new TTimeFormatValue (secondsDomain), kTimeFormat2Tag);
	timeDomain = add (new TTimeDomainValue (display), kTimeDomainTag);
	timeDomain2 = add (new TTimeDomainValue (secondsDomain), kTimeDomain2Tag);
	position = add (new TTimeValue (secondsDomain, false), kTimeTag);
	displayPosition = add (new TTimeValue (secondsDomain, false), kDisplayTimeTag);
	punchInTime = add (new TTimeValue (secondsDomain, false), kPunchInTimeTag);
	punchOutTime = add (new TTimeValue (secondsDomain, false), kPunchOutTimeTag);
	cycleLeft = add (new TTimeValue (secondsDomain, false), kCycleLeftTag);
	cycleRight = add (new TTimeValue (secondsDomain, false), kCycleRightTag);
	for (TTimeValue* value : {position, displayPosition, punchInTime, punchOutTime, cycleLeft, cycleRight})
		value->setFollowTransportFormat (true);
	// Thirty minutes, in seconds, until setMaximumTime gives another limit. Both positions carry
	// the same maximum.
	position->setMaximum (1800);
	displayPosition->setMaximum (1800);
	// Refers to the position made above, so it has to be created after it and, in the destructor,
	// let go of it before it is released.
	position2 = add (new TTimeProxyValue (position), kTime2Tag);
	preRoll = add (new TPrerollValue, kPreRollTag);
	postRoll = add (new TPrerollValue, kPostRollTag);
	swapTimeFormats = add (new UValue, kSwapTimeFormatsTag);
	signature = add (new TSignatureValue, kSignatureTag);
	syncActive = add (new UValue, kSyncActiveTag);
	message = add (new UStringValue (getTranslatedLiteral ("Offline")), kMessageTag);
	metronomeOn = add (new UValue, kMetronomeOnTag);
	precountOn = add (new UValue, kPrecountOnTag);
	editMode = add (new UValue, kEditModeTag);
	usePreRoll = add (new UValue, kUsePreRollTag);
	usePostRoll = add (new UValue, kUsePostRollTag);
	recordLock = add (new UValue, kRecordLockTag);
	audioRecordMode = add (new UStringListValue, kAudioRecordModeTag);
	midiRecordMode = add (new UStringListValue, kMidiRecordModeTag);
	midiCycleRecordMode = add (new UStringListValue, kMidiCycleRecordModeTag);
	midiRecordModesCombined = add (new UStringValue, kMidiRecordModesCombinedTag);
	recordFromLeftLocator = add (new UValue, kRecordFromLeftLocatorTag);
	midiInActivity = add (new UIntValue (0, 127), kMidiInActivityTag);
	midiOutActivity = add (new UIntValue (0, 127), kMidiOutActivityTag);
	markerButtonL = add (new UValue, kMarkerButtonLTag);
	markerButtonR = add (new UValue, kMarkerButtonRTag);
	// Consecutive tags, in step with the rows that markerRows builds.
	for (int32 i = 0; i < 15; i++)
		markerButtons[i] = add (new UValue, kMarkerButton1Tag + i);
	markerWindow = add (new UValue, kMarkerWindowTag);
	setCycleOnLocateMarker = add (new UValue, kSetCycleOnLocateMarkerTag);
	// Four more values with consecutive tags, starting at kToLeftLocatorTag.
	for (int32 i = 0; i < 4; i++)
		locatorPulses[i] = add (new UValue, kToLeftLocatorTag + i);
	cycleMirror = add (new UValue, kCycleMirrorTag);
	jog = add (new UAlphaValue, kJogTag);
	jog->setMax (1000);
	jog->setValue (500);
	jog->takeTurns ();
	// Like the jog, the shuttle starts at 500, the middle of its range from 0 to 1000.
	shuttle = add (new UIntValue (0, 1000), kShuttleTag);
	shuttle->setValue (500);
	prerolling = add (new UValue, kPrerollingTag);

	// A new device shows itself as stopped.
	stopValue->setValue (1);
	// The roll times stay disabled until their switches are on; readAttachSettings enables them to
	// match.
	preRoll->setEnabled (false);
	postRoll->setEnabled (false);
	fillModes (audioRecordMode, kAudioRecordModes);
	fillModes (midiRecordMode, kMidiRecordModes);
	fillModes (midiCycleRecordMode, kMidiCycleRecordModes);
	// Called with 0 because no single mode has changed; here it fills in the combined text for the
	// first time. The lists must have their entries by now.
	resolveRecordModes (0);
}

void TransportDevice::readConstructionSettings ()
{
	FDefaults* group = settings ();
	if (!group)
		return;
	// Stored times out of their ranges are clamped.
	if (group->getInt ("DropOutFrames", dropOutFrames))
		dropOutFrames = std::clamp (dropOutFrames, 3, 1000);
	// "LockFrames" stores frames; the device holds twice as many (8 frames
	// when nothing is stored).
	if (int32 frames = 0; group->getInt ("LockFrames", frames))
		lockFrames = std::clamp (frames, 0, 100) * 2;
	else
		lockFrames = 16;
	if (group->getInt ("InhibitMilliseconds", inhibitMilliseconds))
		inhibitMilliseconds = std::clamp (inhibitMilliseconds, 0, 2000);
	group->getInt ("TimecodeFlags", timecodeFlags);
	// Each key governs one bit of machineFlags.
	const std::pair<const char8*, int32> bits[] = {{"machfollowsmouse", kMachineFollowsMouse},
	                                               {"machfollowsjog", kMachineFollowsJog},
	                                               {"machsendshuttle", kMachineSendShuttle},
	                                               {"machsendstill", kMachineSendStill},
	                                               {"machallowcycle", kMachineAllowCycle}};
	// A stored value other than 0 sets the bit, a stored 0 clears it, and a missing key leaves the
	// bit at its default. The other bits are untouched in each case.
	for (const auto& [key, bit] : bits)
		if (int32 on = 0; group->getInt (key, on))
			machineFlags = on ? (machineFlags | bit) : (machineFlags & ~bit);
	// The order has to match the key list in getSyncSetting. Slot 1 holds the doubled number: with
	// 12 stored for "LockFrames" it is 24, and with nothing stored 16.
	syncSettings[0] = dropOutFrames;
	syncSettings[1] = lockFrames;
	syncSettings[2] = inhibitMilliseconds;
	syncSettings[3] = timecodeFlags;
}

TransportDevice::~TransportDevice ()
{
	// The slaves go first, while the values and links they may use still exist.
	dropSlaves ();
	if (followed)
		followed->removeDependent (this);
	// Each global link is cleared only if it still points here, so that the end of a second device
	// does not cut off the one in use.
	if (TTimeValueBase::getDisplayLink () == this)
		TTimeValueBase::setDisplayLink (nullptr);
	if (theDevice == this)
	{
		theDevice = nullptr;
		if (TGTransport::getDeviceLink () == static_cast<ITransportDeviceLink*> (this))
			TGTransport::setDeviceLink (nullptr);
		TMetronome::setSwitches (nullptr);
	}
	// Messages already posted to this device are withdrawn, otherwise they would be delivered to
	// an object that is gone.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (UController* controller = UController::instance ())
		controller->removeIdleClient (this);
	// The secondary position lets go of the position first.
	position2->setTarget (static_cast<TTimeValue*> (nullptr));
	// Followers of the values (time values following the format, the export
	// dialog's locators) leave them now, before they go.
	for (UValue* value : allValues)
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
		{
			// Deferred notices are dropped before the final one, so nothing about this value
			// arrives after its followers were told that it is destroyed.
			handler->cancelDeferred (static_cast<FObject*> (value));
			handler->triggerChange (static_cast<FObject*> (value), IDependent::kDestroyed);
		}
		value->setTarget (nullptr, value->getTag (), false);
	}
	// A loop of its own, because values refer to each other: the time values follow the time
	// format, for example. No value is released until each one has said goodbye to its followers.
	for (UValue* value : allValues)
		value->release ();
	if (installedMarkers)
		installedMarkers->release ();
	if (modifierProvider)
		modifierProvider->release ();
	// Needs no check: the constructor always makes the tempo controller.
	tempoController->release ();
	for (IController* controller : controllers)
		controller->release ();
}

TransportDevice* TransportDevice::instance ()
{
	return theDevice;
}

tresult TransportDevice::queryInterface (const TUID _iid, void** obj)
{
	// Both IDs get the same pointer. This works because ITransportDevice2 derives singly from
	// ITransportDevice, so its table of functions begins with those of the older interface.
	if (ITransportDevice::iid.equals (_iid) || ITransportDevice2::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ITransportDevice2*> (this);
		return kResultOk;
	}
	return PDevice::queryInterface (_iid, obj);
}

const PParameterTable* TransportDevice::getParameterTable () const
{
	return &TransportDeviceTable::table ();
}

namespace {

// Objects lie at least 16 bytes apart: the low bits tell nothing.
size_t valueSlotOf (const CmObject* value, size_t mask)
{
	// The multiplication spreads neighbouring addresses, and the shift by 40 keeps the upper 24
	// bits of the product, where the mixing is strongest. The mask then cuts them to a slot index,
	// which needs a table size that is a power of two.
	return size_t ((uint64 (reinterpret_cast<uintptr_t> (value)) >> 4) * 0x9E3779B97F4A7C15ull >> 40) & mask;
}

} // namespace

// Enters an address in a hash set with linear probing, which lets isValue answer without walking
// allValues. Entries are not removed one by one, so an empty slot reliably ends a search.
void TransportDevice::addValueSlot (const CmObject* value)
{
	// Grows before the table would be more than half full. The first value makes 128 slots; the
	// 64th still fits (64 * 2 = 128), the 65th brings 256. Doubling keeps the size a power of two
	// for the mask.
	if ((valueCount + 1) * 2 > valueSlots.size ())
	{
		std::vector<const CmObject*> old = std::move (valueSlots);
		valueSlots.assign (std::max<size_t> (128, old.size () * 2), nullptr);
		valueCount = 0;
		// The slot of an address depends on the table size, so every entry is placed anew. The
		// nested calls cannot grow the table again, as the old entries fill at most a quarter of
		// the new one.
		for (const CmObject* kept : old)
			if (kept)
				addValueSlot (kept);
	}
	const size_t mask = valueSlots.size () - 1;
	// From its first slot the search moves on, wrapping at the end, until it meets the address or
	// a free slot. An address entered twice is thus counted once.
	size_t i = valueSlotOf (value, mask);
	while (valueSlots[i] && valueSlots[i] != value)
		i = (i + 1) & mask;
	if (!valueSlots[i])
	{
		valueSlots[i] = value;
		valueCount++;
	}
}

// Enters a value in all three registers: the list that owns it, the address set for isValue and
// the index by tag.
void TransportDevice::keepValue (UValue* value)
{
	allValues.push_back (value);
	addValueSlot (value);
	const int32 tag = value->getTag ();
	// The first value with a tag keeps the place; a later one with the same tag is still owned and
	// recognised, but not found by that tag here.
	if (tag >= 0 && tag < kMaxTag && !valuesByTag[size_t (tag)])
		valuesByTag[size_t (tag)] = value;
}

UValue* TransportDevice::getParameterValue (int32 tag)
{
	if (tag >= 0 && tag < kMaxTag)
		if (UValue* value = valuesByTag[size_t (tag)])
			return value;
	return PDevice::getParameterValue (tag);
}

// Finds a value by name. The order decides when a name occurs twice: the fixed names, the tempo
// controller, the table, the base class and last the added controllers in the order they came, so
// a controller cannot hide one of the device's own values.
UValue* TransportDevice::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	if (std::strcmp (path, "prerolling") == 0)
		return prerolling;
	if (std::strcmp (path, "locateMarkerMenu") == 0)
	{
		// Made on the first request and kept like the others, so later requests get the same menu
		// and the destructor releases it.
		if (!locateMarkerMenu)
		{
			locateMarkerMenu = new TLocacteMarkerValue;
			locateMarkerMenu->setTarget (this, kLocateMarkerMenuTag, false);
			keepValue (locateMarkerMenu);
		}
		return locateMarkerMenu;
	}
	if (std::strcmp (path, "jog") == 0)
		return jog;
	if (std::strcmp (path, "shuttle") == 0)
		return shuttle;
	if (UValue* value = tempoController->findValue (path))
		return value;
	if (const PParameterRow* row = TransportDeviceTable::table ().findKey (path))
		return row->value (*this);
	if (UValue* value = PDevice::getValueByPath (path))
		return value;
	for (IController* controller : controllers)
		if (UValue* value = controller->findValue (path))
			return value;
	return nullptr;
}

IValue2* TransportDevice::getValueInterfaceByPath (const char8* path)
{
	UValue* value = getValueByPath (path);
	if (!value)
		return nullptr;
	// This is the reference the caller receives along with the interface and has to give back.
	value->addRef ();
	return UValue::getValueInterface (value);
}

TTimeValue* TransportDevice::getCycleValue (int32 tag) const
{
	return tag == kCycleLeftTag ? cycleLeft : tag == kCycleRightTag ? cycleRight : nullptr;
}

// Compares addresses only and does not look into the sender, so it can tell the device's own
// values from any other sender of a notice.
bool TransportDevice::isValue (CmObject* sender) const
{
	if (!sender || valueSlots.empty ())
		return false;
	const size_t mask = valueSlots.size () - 1;
	// Follows the same probing path as addValueSlot. The loop ends because at least half of the
	// slots are empty.
	for (size_t i = valueSlotOf (sender, mask);; i = (i + 1) & mask)
	{
		if (valueSlots[i] == sender)
			return true;
		if (!valueSlots[i])
			return false;
	}
}

bool TransportDevice::valueOn (int32 tag)
{
	UValue* value = getParameterValue (tag);
	return value && value->getValue () != 0;
}

void TransportDevice::setOff (int32 tag)
{
	if (UValue* value = getParameterValue (tag))
		value->setValue (0);
}

void TransportDevice::setOnOff (int32 tag, bool on)
{
	if (UValue* value = getParameterValue (tag))
		value->setValue (on ? 1 : 0);
}

// Unlike setOnOff this notifies the target, which is the device itself, so the switch has the same
// effect as when the user presses it.
void TransportDevice::press (int32 tag, bool on)
{
	if (UValue* value = getParameterValue (tag))
		value->setValueAndNotify (on ? 1 : 0);
}

//------------------------------------------------------------------------
// Record modes
//------------------------------------------------------------------------

void TransportDevice::resolveRecordModes (int32 changedTag)
{
	// Merge with a cycle mode beyond the list's three is a conflict.
	if (midiRecordMode->getValue () == 1 && midiCycleRecordMode->getValue () >= 3)
	{
		// The mode that was just changed wins and the other falls back to its first entry. If the
		// change came from elsewhere, including the calls with 0, the cycle mode stays and the
		// record mode gives way.
		if (changedTag == kMidiRecordModeTag)
			midiCycleRecordMode->setValue (0);
		else
			midiRecordMode->setValue (0);
	}
	// The text shown for both modes at once: the record mode's, a slash, the cycle mode's. It has
	// to be rebuilt after every change of either.
	String combined;
	String part;
	midiRecordMode->toString (part);
	combined.append (part);
	combined.append (ConstString ("/"));
	midiCycleRecordMode->toString (part);
	combined.append (part);
	midiRecordModesCombined->setText (combined);
}

int32 TransportDevice::getAudioRecordMode () const
{
	return audioRecordMode->getValue ();
}

int32 TransportDevice::getMidiRecordMode () const
{
	return midiRecordMode->getValue ();
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------

bool TransportDevice::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// The version tells load how much follows. The order of the writes below is the format: load
	// reads the fields in the same sequence, without names.
	stream->writeInt32 (kVersion1);
	position->store (archive);
	cycle->store (archive);
	cycleLeft->store (archive);
	cycleRight->store (archive);
	punchIn->store (archive);
	punchOut->store (archive);
	preRoll->store (archive);
	postRoll->store (archive);
	metronomeOn->store (archive);
	syncActive->store (archive);
	precountOn->store (archive);
	usePreRoll->store (archive);
	usePostRoll->store (archive);
	stream->writeInt32 (midiRecordMode->getValue ());
	stream->writeInt32 (midiCycleRecordMode->getValue ());
	return archive.checkStatus () == 0;
}

bool TransportDevice::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 version = 0;
	// An unknown version is refused before any field is read, since the length and order of its
	// data are not known.
	if (!stream->readInt32 (version) || (version != kVersion0 && version != kVersion1))
		return false;
	// Everything is read into scratch values first: a short or broken
	// stream leaves the device as it was.
	auto scratchTime = [&archive] (TTime& out) {
		// Reads a time value of the stream into a temporary one in seconds and passes on its time.
		TTimeValue scratch (secondsDomain, true);
		const bool ok = scratch.load (archive);
		out = scratch.getTime ();
		return ok;
	};
	auto readSwitch = [stream] (int32& out) { return stream->readInt32 (out); };
	TTime dropped, left, right, pre, post;
	int32 cycleOn = 0, inOn = 0, outOn = 0, click = 0, sync = 0;
	// Preset with the present state: a stream of kVersion0 ends before these five fields, and they
	// then keep what the device has.
	int32 precount = precountOn->getValue (), usePre = usePreRoll->getValue (), usePost = usePostRoll->getValue ();
	int32 midiMode = midiRecordMode->getValue (), midiCycleMode = midiCycleRecordMode->getValue ();
	// The chain stops at the first read that fails. The position comes first and is read only to
	// move on to the next field; the device's position is not set from it.
	bool ok = scratchTime (dropped) && readSwitch (cycleOn) && scratchTime (left) && scratchTime (right) &&
	          readSwitch (inOn) && readSwitch (outOn) && scratchTime (pre) && scratchTime (post) &&
	          readSwitch (click) && readSwitch (sync);
	if (ok && version == kVersion1)
		ok = readSwitch (precount) && readSwitch (usePre) && readSwitch (usePost) && readSwitch (midiMode) &&
		     readSwitch (midiCycleMode);
	if (!ok || archive.checkStatus () != 0)
		return false;
	// From here on nothing can fail, so the device takes either the whole stored state or none of
	// it.
	cycle->setValue (cycleOn ? 1 : 0);
	cycleLeft->setTime (left);
	cycleRight->setTime (right);
	punchIn->setValue (inOn ? 1 : 0);
	punchOut->setValue (outOn ? 1 : 0);
	preRoll->setTime (pre);
	postRoll->setTime (post);
	metronomeOn->setValue (click ? 1 : 0);
	syncActive->setValue (sync ? 1 : 0);
	precountOn->setValue (precount ? 1 : 0);
	usePreRoll->setValue (usePre ? 1 : 0);
	usePostRoll->setValue (usePost ? 1 : 0);
	midiRecordMode->setValue (modeInRange (midiMode, midiRecordMode->count ()));
	midiCycleRecordMode->setValue (modeInRange (midiCycleMode, midiCycleRecordMode->count ()));
	resolveRecordModes (0);
	// Runs last, when all values have their loaded state. initDefaults and loadAttributes end with
	// it as well.
	restoreAfterLoad ();
	return true;
}

// Resets the cycle, the punch switches, the rolls and the position. The metronome, precount, sync
// and record modes keep their present state.
void TransportDevice::initDefaults ()
{
	const TTime zero (secondsDomain, 0.);
	cycle->setValue (0);
	cycleLeft->setTime (zero);
	cycleRight->setTime (zero);
	punchIn->setValue (0);
	punchOut->setValue (0);
	preRoll->setTime (zero);
	postRoll->setTime (zero);
	usePreRoll->setValue (0);
	usePostRoll->setValue (0);
	position->setTime (zero);
	startPosition = zero;
	restoreAfterLoad ();
}

bool TransportDevice::storeAttributes (FAttributes& attributes)
{
	// Switches are written only when on. That works because loadAttributes takes a missing switch
	// as off rather than leaving it as it is.
	if (cycle->getValue ())
		attributes.setInt ("CycleOn", 1);
	attributes.storeObject ("Cycle Left", cycleLeft);
	attributes.storeObject ("Cycle Right", cycleRight);
	// A roll of 0 is left out in the same way: the reader sets 0 when it finds none.
	if (preRoll->getSeconds () != 0)
		attributes.setFloat ("PreRollTime", preRoll->getSeconds ());
	if (usePreRoll->getValue ())
		attributes.setInt ("UsePreRoll", 1);
	if (postRoll->getSeconds () != 0)
		attributes.setFloat ("PostRollTime", postRoll->getSeconds ());
	// The keys must equal those in loadAttributes letter by letter, "AyncActive" included, or the
	// state of existing projects would be lost.
	const std::pair<const char8*, UValue*> switches[] = {
	    {"UsePostRoll", usePostRoll}, {"MetronomeOn", metronomeOn}, {"AyncActive", syncActive}, {"PrecountOn", precountOn}};
	for (const auto& [key, value] : switches)
		if (value->getValue ())
			attributes.setInt (key, 1);
	// The modes are written even when they are 0, because the reader keeps the present mode when
	// the attribute is missing. Leaving out a 0 would let the previous project's mode live on.
	attributes.setInt ("RecordMode", midiRecordMode->getValue ());
	attributes.setInt ("CycleRecordMode", midiCycleRecordMode->getValue ());
	attributes.setInt ("AudioRecordMode", audioRecordMode->getValue ());
	// The position the reader below takes back ("Time"), so a project
	// reopens where it was left. In seconds: a musical domain would need the
	// tempo track beside it.
	TTimeValue at (secondsDomain, true);
	at.setTime (position->getTime ());
	attributes.storeObject ("Time", &at);
	return true;
}

bool TransportDevice::loadAttributes (FAttributes& attributes)
{
	auto flag = [&attributes] (const char8* key) {
		// Missing, 0 and negative all count as off.
		int64 v = 0;
		return attributes.getInt64 (key, v) && v > 0;
	};
	cycle->setValue (flag ("CycleOn") ? 1 : 0);
	{
		// One temporary value serves both locators. A locator that is missing or unreadable leaves
		// the present one in place.
		TTimeValue scratch (secondsDomain, true);
		if (attributes.loadObject ("Cycle Left", &scratch))
			cycleLeft->setTime (scratch.getTime ());
		if (attributes.loadObject ("Cycle Right", &scratch))
			cycleRight->setTime (scratch.getTime ());
	}
	double seconds = 0;
	// getDouble tells whether the attribute was there; without it the roll becomes 0, matching
	// what storeAttributes leaves out.
	preRoll->setTime (TTime (secondsDomain, attributes.getDouble ("PreRollTime", seconds) ? seconds : 0.));
	seconds = 0;
	postRoll->setTime (TTime (secondsDomain, attributes.getDouble ("PostRollTime", seconds) ? seconds : 0.));
	usePreRoll->setValue (flag ("UsePreRoll"));
	usePostRoll->setValue (flag ("UsePostRoll"));
	metronomeOn->setValue (flag ("MetronomeOn"));
	syncActive->setValue (flag ("AyncActive"));
	precountOn->setValue (flag ("PrecountOn"));
	int64 mode = 0;
	// A mode beyond the list, say 9 with three entries, becomes the last one, 2.
	if (attributes.getInt64 ("RecordMode", mode))
		midiRecordMode->setValue (modeInRange (mode, midiRecordMode->count ()));
	if (attributes.getInt64 ("CycleRecordMode", mode))
		midiCycleRecordMode->setValue (modeInRange (mode, midiCycleRecordMode->count ()));
	if (attributes.getInt64 ("AudioRecordMode", mode))
		audioRecordMode->setValue (modeInRange (mode, audioRecordMode->count ()));
	{
		TTimeValue scratch (secondsDomain, true);
		if (attributes.loadObject ("Time", &scratch))
		{
			// The start position is set along with the position, as in initDefaults, so that both
			// agree after a project opens.
			position->setTime (scratch.getTime ());
			startPosition = position->getTime ();
		}
	}
	resolveRecordModes (0);
	restoreAfterLoad ();

	return true;
}

//------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------

void TransportDevice::readAttachSettings ()
{
	FDefaults* group = settings ();
	if (!group)
		return;
	// A missing key is expected to read as no more than 0 and then means off. The value is set
	// without a notice; what depends on it is adjusted by the lines below and by openPorts.
	auto readSwitch = [group] (const char8* key, UValue* value) { value->setValue (group->getIntValue (key) > 0 ? 1 : 0); };
	readSwitch ("MetronomeOn", metronomeOn);
	readSwitch ("PrecountOn", precountOn);
	readSwitch ("EditMode", editMode);
	readSwitch ("UsePreRoll", usePreRoll);
	readSwitch ("UsePostRoll", usePostRoll);
	// The reaction to the switches does not run here, so the roll times are enabled or disabled by
	// hand.
	preRoll->setEnabled (usePreRoll->getValue () != 0);
	postRoll->setEnabled (usePostRoll->getValue () != 0);
	midiRecordMode->setValue (modeInRange (group->getIntValue ("RecordMode"), midiRecordMode->count ()));
	midiCycleRecordMode->setValue (modeInRange (group->getIntValue ("CycleRecordMode"), midiCycleRecordMode->count ()));
	audioRecordMode->setValue (modeInRange (group->getIntValue ("AudioRecordMode"), audioRecordMode->count ()));
	resolveRecordModes (0);
	readSwitch ("RecordFromLeftLoc", recordFromLeftLocator);
	// Only a stored type changes the first display; otherwise it keeps the transport's display
	// domain, which openPorts has just set.
	if (int32 type = 0; group->getInt ("TimeType", type))
		setDisplayFormat (type);
	if (int32 type = 0; group->getInt ("TimeType2", type))
	{
		// The settings hold a domain type, while the value counts in list entries: a temporary
		// format value translates one into the other.
		timeFormat2->setValueAndNotify (TTimeFormatValue (TTimeDomain (type, 0)).getValue ());
	}
	else
		// Nothing chosen yet: the second display shows what the first does
		// not, the timecode at the project's frame rate (or the seconds when
		// the first shows timecode), never the same numbers twice.
		timeFormat2->setValueAndNotify (timeFormat->getValue () == 1 ? 0 : 1);
	// Only a stored setting is applied, and with a notice, so that whoever follows the switch
	// learns of it.
	if (int32 on = 0; group->getInt ("SetCycleOnLocateMarker", on))
		setCycleOnLocateMarker->setValueAndNotify (on ? 1 : 0);
}

void TransportDevice::saveSettings ()
{
	FDefaults* group = settings ();
	if (!group)
		return;
	group->setInt ("SyncActive", syncActive->getValue ());
	group->setInt ("MetronomeOn", metronomeOn->getValue ());
	group->setInt ("PrecountOn", precountOn->getValue ());
	group->setInt ("EditMode", editMode->getValue ());
	group->setInt ("UsePreRoll", usePreRoll->getValue ());
	group->setInt ("UsePostRoll", usePostRoll->getValue ());
	group->setInt ("RecordMode", midiRecordMode->getValue ());
	group->setInt ("CycleRecordMode", midiCycleRecordMode->getValue ());
	group->setInt ("AudioRecordMode", audioRecordMode->getValue ());
	group->setInt ("RecordFromLeftLoc", recordFromLeftLocator->getValue ());
	// The type of the domain is stored, not the entry's place in the format list;
	// readAttachSettings relies on this for both displays.
	group->setInt ("TimeType", timeFormat->getDomain ().getType ());
	group->setInt ("TimeType2", timeFormat2->getDomain ().getType ());
	group->setInt ("SetCycleOnLocateMarker", setCycleOnLocateMarker->getValue ());
}

//------------------------------------------------------------------------
// Attaching and detaching
//------------------------------------------------------------------------

bool TransportDevice::openPorts ()
{
	// -1 stands for no frame rate waiting to be confirmed, see setPendingFrameRate.
	pendingFrameRate = -1;
	TGTransport* transport = TGTransport::current ();
	if (transport)
	{
		// A clock that already runs is left alone, as closePorts does not stop it.
		if (!transport->getClock ())
			transport->startClock ();
		if (followed != transport)
			follow (transport);
	}
	if (UController* controller = UController::instance ())
		controller->addIdleClient (this);
	// The transport's scrub clock, which the engine advances block by block
	// and plays its audio channels with, moves the position while winding,
	// shuttling and scrubbing; without one the plain provider does. The
	// mixer's open step makes it (and tells this device, "Shuttle Clock").
	setShuttleClockProvider (TScrubClockProvider::getTransportClock ());
	portsOpen = true;
	GCommandManager::instance ().addHandler (this);
	if (transport)
	{
		// The transport's domain comes first and readAttachSettings after it, so a display format
		// stored in the settings has the last word.
		timeFormat->setDomain (transport->getDisplayDomain ());
		timeDomain->setDomain (transport->getDisplayDomain ());
	}
	commandTarget = transport;
	// Sync begins switched off, whatever the value held before, until something turns it on again.
	syncActive->setValue (0);
	syncAtomics ();
	reloadSyncDevices ();
	readAttachSettings ();
	tellMetronomeSwitches ();
	// Published a second time: the settings read in between have changed the metronome, precount
	// and roll switches that other threads read from the mirrors.
	syncAtomics ();
	return PDevice::openPorts ();
}

bool TransportDevice::closePorts ()
{
	// Sync ends while the device still follows the transport and its provider is still in place.
	setSyncActive (false);
	timecodeSource = nullptr;
	commandTarget = TGTransport::current ();
	// A scrub under way is stopped with the provider that runs it. After the exchange below, the
	// call would reach the wrong one.
	if (mouseScrubbing)
	{
		mouseScrubbing = false;
		shuttleProvider->stopScrub (true);
		leaveShuttleMode ();
	}
	// Null puts the default provider back, so the device does not hold on to the transport's scrub
	// clock while closed.
	setShuttleClockProvider (nullptr);
	portsOpen = false;
	GCommandManager::instance ().removeHandler (this);
	if (UController* controller = UController::instance ())
		controller->removeIdleClient (this);
	// Also forgets which transport was followed, so the next openPorts registers again even if it
	// is the same one.
	follow (nullptr);
	// The transport's clock belongs to the transport: the program stops it
	// when it shuts down.
	return PDevice::closePorts ();
}

//------------------------------------------------------------------------
// Offsets and formats
//------------------------------------------------------------------------

TTime TransportDevice::getDisplayTimeOffset () const
{
	// The offset that displays add: with a project start of 3600 s and a display offset of 600 s
	// it is 3000 s. A larger display offset than the start gives a negative result.
	return TTime (secondsDomain, projectStart.seconds () - displayOffset.seconds ());
}

void TransportDevice::setProjectStart (const TTime& start)
{
	// Compared before the start is overwritten. An unchanged start spares all the displays a
	// refresh.
	const bool moved = start.seconds () != projectStart.seconds ();
	projectStart = start;
	projectStartSeconds.store (start.seconds ());
	// The start is in the display offset: the positions, the locators and
	// the rulers show the new time code at once, not at their next move.
	if (moved)
		announceTimeValues ();
	// A running sync is taken down and set up again, so that it works with the new start and not
	// with the one it began with.
	if (syncActive->getValue ())
	{
		setSyncActive (false);
		setSyncActive (true);
	}
	postChange (kChanged);
}

void TransportDevice::setDisplayOffset (const TTime& offset)
{
	displayOffset = offset;
	announceTimeValues ();
}

void TransportDevice::setBarOffset (int32 bars)
{
	barOffset = bars;
	announceTimeValues ();
}

void TransportDevice::announceTimeValues ()
{
	// Every time value shown through this device follows its format value:
	// a change of it makes them announce themselves again.
	timeFormat->notifyChanged (UValueFlags::kValueChanged);
}

// Project time to time code: adds the project start. The sum is not wrapped at the end of a day;
// only removeTimeOffset does that.
TTime TransportDevice::addTimeOffset (const TTime& time) const
{
	TTime result (time);
	result.add (projectStart);
	return result;
}

TTime TransportDevice::removeTimeOffset (const TTime& time) const
{
	TTime result (time);
	// The start is converted into the domain of the given time first, so both numbers have the
	// same unit and the result keeps the caller's domain.
	result.assign (TTime (time.getDomain (), time.getValue () - TTime (projectStart).valueIn (time.getDomain ())));
	// Domains without a day length answer 0 or less here and are not wrapped. A result below 0 is
	// not wrapped either.
	const double day = TTimeComponents::dayLength (time.getDomain ().getType ());
	if (day > 0 && result.getValue () >= day)
	{
		// Whole days come off at once: a huge time must not loop day by day.
		const double wrapped = std::fmod (result.getValue (), day);
		// A result of two and a half days comes out as half a day. An infinite time makes fmod
		// answer no number, and 0 is taken in its place.
		result.assign (TTime (time.getDomain (), std::isfinite (wrapped) ? wrapped : 0.));
	}
	return result;
}

void TransportDevice::getDisplayOffset (TTime& offset)
{
	offset.assign (getDisplayTimeOffset ());
}

const TTimeDomain* TransportDevice::getDisplayDomain ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? &transport->getDisplayDomain () : nullptr;
}

FObject* TransportDevice::getTimeFormatObject ()
{
	return timeFormat;
}

int32 TransportDevice::getDisplayDomainType () const
{
	return timeFormat->getDomain ().getType ();
}

void TransportDevice::applyFrameRateToDomains (int32 type)
{
	// Changes only the displays whose type lies in 2 to 7 or 11 to 15. A display of another type
	// is left as it is, so a new frame rate does not switch what the user chose to see.
	for (TTimeDomainValue* value : {static_cast<TTimeDomainValue*> (timeFormat), static_cast<TTimeDomainValue*> (timeFormat2),
	                                timeDomain, timeDomain2})
		if (const int32 t = value->getDomain ().getType (); (t >= 2 && t <= 7) || (t >= 11 && t <= 15))
			value->setDomain (TTimeDomain (type, 0));
}

// Changes the project's frame rate at once: first the displays, then the transport, with sync off
// in between, and at the end the notices.
void TransportDevice::setFrameRate (int32 type)
{
	TGTransport* transport = TGTransport::current ();
	// The same rate again changes nothing, and above all does not interrupt a running sync.
	if (!transport || transport->getFrameRateType () == type)
		return;
	pendingFrameRate = -1;
	applyFrameRateToDomains (type);
	// Remembered before sync is switched off, because afterwards the value no longer tells whether
	// to switch it on again.
	const bool wasSync = syncActive->getValue () != 0;
	if (wasSync)
		setSyncActive (false);
	transport->setFrameRateType (type);
	if (wasSync)
		setSyncActive (true);
	onValueChanged (kTimeFormatTag);
	// All four announce themselves, even those whose domain stayed the same, so that everything
	// showing a time is drawn with the new rate.
	for (UValue* value : {static_cast<UValue*> (timeFormat), static_cast<UValue*> (timeFormat2),
	                      static_cast<UValue*> (timeDomain), static_cast<UValue*> (timeDomain2)})
		value->notifyChanged (UValueFlags::kValueChanged);
}

void TransportDevice::setDisplayFormat (int32 type)
{
	// The domain value follows in the reaction, which still finds the format
	// left there (the second display takes it on a clash).
	timeFormat->setDomain (TTimeDomain (type, 0));
	onValueChanged (kTimeFormatTag);
}

// Tells whether the same rate was asked for twice running: 3 gives false, 3 again true, then 4
// false. openPorts and setFrameRate put it back to -1, after which the next request counts as the
// first.
bool TransportDevice::setPendingFrameRate (int32 type)
{
	const bool same = type == pendingFrameRate;
	pendingFrameRate = type;
	return same;
}

void TransportDevice::refreshTimeFormats ()
{
	// Asked by the transport from any thread: the values are the main
	// thread's, so the refresh is posted.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (this), new FMessage ("RefreshTimeFormats"), true);
}

//------------------------------------------------------------------------
// Positions, rolls, punch and switches of the interface
//------------------------------------------------------------------------

double TransportDevice::getPositionSeconds ()
{
	return position->getSeconds ();
}

double TransportDevice::getDisplayPositionSeconds ()
{
	return displayPosition->getSeconds ();
}

double TransportDevice::getLeftLocatorSeconds ()
{
	return cycleLeft->getSeconds ();
}

double TransportDevice::getRightLocatorSeconds ()
{
	return cycleRight->getSeconds ();
}

TTime TransportDevice::getPositionTime () const
{
	return position->getTime ();
}

TTime TransportDevice::getRequestedPositionTime () const
{
	return displayPosition->getTime ();
}

TTime TransportDevice::getCycleLeftTime () const
{
	return cycleLeft->getTime ();
}

TTime TransportDevice::getCycleRightTime () const
{
	return cycleRight->getTime ();
}

TTime TransportDevice::getPreRollTime () const
{
	return preRoll->getTime ();
}

TTime TransportDevice::getPostRollTime () const
{
	return postRoll->getTime ();
}

TTime TransportDevice::getPunchInTime () const
{
	return punchInTime->getTime ();
}

TTime TransportDevice::getPunchOutTime () const
{
	return punchOutTime->getTime ();
}

double TransportDevice::getPositionMaximum () const
{
	return position->getMaximum ();
}

void TransportDevice::setMaximumTime (double seconds)
{
	// The position, the display position and the atomic mirror must agree on the limit, so all
	// three are set here; the mirror does not wait for the next publishAtomics.
	position->setMaximum (seconds);
	displayPosition->setMaximum (seconds);
	maximumSeconds.store (seconds);
}

bool TransportDevice::isEditModeOn () const
{
	return editMode->getValue () != 0;
}

bool TransportDevice::isPrerolling () const
{
	return prerolling->getValue () != 0;
}

void TransportDevice::setPrerolling (bool on)
{
	// Goes through lightPrerolling because a plain setValue would leave the mirror behind that
	// setLinkedValue checks.
	lightPrerolling (on);
}

double TransportDevice::getPreRollSeconds ()
{
	return preRoll->getSeconds ();
}

void TransportDevice::setPreRollSeconds (double seconds)
{
	// Set with a notice, so that the device reacts as it does to a time typed by the user.
	preRoll->setTimeAndNotify (TTime (secondsDomain, seconds));
}

bool TransportDevice::isUsePreRoll ()
{
	return usePreRoll->getValue () != 0;
}

void TransportDevice::setUsePreRoll (bool on)
{
	press (kUsePreRollTag, on);
}

double TransportDevice::getPostRollSeconds ()
{
	return postRoll->getSeconds ();
}

void TransportDevice::setPostRollSeconds (double seconds)
{
	postRoll->setTimeAndNotify (TTime (secondsDomain, seconds));
}

bool TransportDevice::isUsePostRoll ()
{
	return usePostRoll->getValue () != 0;
}

void TransportDevice::setUsePostRoll (bool on)
{
	press (kUsePostRollTag, on);
}

bool TransportDevice::isAutoPunchIn ()
{
	return punchIn->getValue () != 0;
}

void TransportDevice::setAutoPunchIn (bool on)
{
	press (kPunchInTag, on);
}

bool TransportDevice::isAutoPunchOut ()
{
	return punchOut->getValue () != 0;
}

void TransportDevice::setAutoPunchOut (bool on)
{
	press (kPunchOutTag, on);
}

bool TransportDevice::isSyncActive ()
{
	// Reads the mirror and not the value, so it may be called from any thread; within a reaction
	// it can lag until the reaction ends.
	return syncOn.load ();
}

bool TransportDevice::isRecordOn ()
{
	// On the device's own thread the value itself is read, which is up to date at any moment.
	// Other threads must not touch the value and get the mirror.
	return onOwnerThread () ? record->getValue () != 0 : recordOnAtomic.load ();
}

bool TransportDevice::isRecordLockOn ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	TransportDevice* device = instance ();
	// Locked if either the deck or the device says so; each may be missing. The device's part
	// comes from the mirror, which syncAtomics renews at once, even in the middle of a reaction.
	return (deck && deck->isRecordLocked ()) || (device && device->recordLockAtomic.load ());
}

bool TransportDevice::isRecordLocked ()
{
	return isRecordLockOn ();
}

void TransportDevice::releaseRecordLock ()
{
	// Both locks have to be opened, since isRecordLockOn stays true while one of them holds.
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && deck->isRecordLocked ())
		deck->setRecordLocked (false);
	if (recordLock->getValue () != 0)
		recordLock->setValueAndNotify (0);
	syncAtomics ();
}

// Moves the device from one transport to another; null only leaves the old one. At most one
// transport is followed at a time.
void TransportDevice::follow (TGTransport* transport)
{
	if (followed)
		followed->removeDependent (this);
	followed = transport;
	// Cleared before the null check, so that without a transport no sender can be mistaken for it.
	followedIdentity = nullptr;
	if (!transport)
		return;
	transport->addDependent (this);
	// The handler names a sender by the pointer it answers for the FUnknown
	// ID: the transport's notices are told apart from the values' by it.
	void* identity = nullptr;
	if (transport->queryInterface (FUnknown::iid, &identity) == kResultOk && identity)
	{
		// The pointer serves for comparison only. Its reference is given back at once, so that the
		// device does not keep the transport alive.
		followedIdentity = static_cast<FUnknown*> (identity);
		followedIdentity->release ();
	}
}

void TransportDevice::syncAtomics ()
{
	// Outside any reaction everything is published immediately. Inside one, several values may
	// still change, so most of the mirrors wait.
	if (reactionDepth == 0)
	{
		publishAtomics ();
		return;
	}
	// The record and its lock are asked on this thread within the reaction
	// (the transport's stop and punch-out, isRecordLockOn): they are
	// mirrored at once, the rest as the reaction ends.
	recordOnAtomic.store (isLit (record), std::memory_order_release);
	recordLockAtomic.store (isLit (recordLock), std::memory_order_release);
	atomicsDue = true;
}

// Runs the commands waiting in the transport. Mirrors still due are published first, so that the
// commands do not act on the state from before the reaction.
void TransportDevice::runQueuedCommands (TGTransport* t)
{
	if (t && t->hasPendingCommands ())
	{
		if (atomicsDue)
			publishAtomics ();
		t->runPendingCommands ();
	}
}

void TransportDevice::lightPrerolling (bool on)
{
	// Value and mirror are set together, as setLinkedValue may ask for the mirror from another
	// thread at any time.
	prerolling->setValue (on ? 1 : 0);
	prerollingLit.store (on, std::memory_order_release);
}

// Copies the present state of the values into the atomics that other threads read. Belongs on the
// main thread, as it reads the values themselves.
void TransportDevice::publishAtomics ()
{
	atomicsDue = false;
	// Each mirror stands alone (no reader needs two of them to agree), so
	// release stores suffice: the other threads see each new state whole.
	constexpr auto order = std::memory_order_release;
	recordOnAtomic.store (isLit (record), order);
	recordLockAtomic.store (isLit (recordLock), order);
	syncOn.store (isLit (syncActive), order);
	clickOn.store (isLit (metronomeOn), order);
	precountSwitch.store (isLit (precountOn), order);
	// The switch is worked into the number: a pre-roll of 2 s is published as 2 when in use and as
	// 0 when switched off. Readers need not ask for the switch as well; the post-roll works the
	// same way.
	preRollSeconds.store (isLit (usePreRoll) ? preRoll->getSeconds () : 0., order);
	postRollSeconds.store (isLit (usePostRoll) ? postRoll->getSeconds () : 0., order);
	requestedSeconds.store (displayPosition->getSeconds (), order);
	winding.store (windingForward || windingBackward, order);
	machineWinding.store (machineWind || windPending, order);
	maximumSeconds.store (position->getMaximum (), order);
	prerollingLit.store (isLit (prerolling), order);
}

void TransportDevice::getRequestedPosition (TTime& out)
{
	// Built from the mirror, so the answer is in seconds whatever domain the display position has.
	out.assign (TTime (secondsDomain, requestedSeconds.load ()));
}

// Only the value 0 has an effect, and only while the pre-roll is lit, which spares a message at
// each of the other calls.
void TransportDevice::setLinkedValue (double value)
{
	// The transport's punch-in ends the pre-roll (any thread: posted), when
	// one is lit: every punch-in asks.
	if (value == 0 && prerollingLit.load (std::memory_order_acquire) && FMessenger::instance ())
		FMessenger::instance ()->post (static_cast<CmObject*> (this), new FMessage ("PrerollDone"), true);
}

// Answers from the atomic copies made at construction, so no settings are read here. A null or
// unknown key gives the caller's default.
int32 TransportDevice::getSyncSetting (const char8* key, int32 defaultValue)
{
	const char8* const keys[] = {"DropOutFrames", "LockFrames", "InhibitMilliseconds", "TimecodeFlags"};
	for (int32 i = 0; i < 4; i++)
		if (key && std::strcmp (key, keys[i]) == 0)
			return syncSettings[i].load ();
	return defaultValue;
}

// Does not change the rate itself but posts it to the device, so the values are touched only when
// the message is handled.
void TransportDevice::setFrameRateType (int32 type)
{
	auto* posted = new FMessage ("PendingFrameRate");
	posted->setInt ("Type", type);
	// The messenger takes over the message; without one it has to be released here.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (this), posted);
	else
		posted->release ();
}

void TransportDevice::showDisplayMessage (const char16* text)
{
	postDisplayMessage (this, text);
}

void TransportDevice::tellUser (const char16* text, int32 durationMs)
{
	// Shown in two places: as the transport's message and as a pop-up. The pop-up needs the
	// controller, the message does not.
	postDisplayMessage (this, text);
	if (UController* controller = UController::instance ())
		UController::postPopupMessage (controller, text, durationMs);
}

void TransportDevice::postDisplayMessage (CmObject* target, const char16* text)
{
	FMessenger* messenger = FMessenger::instance ();
	// Checked before the message is made, so there is nothing to free on the way out.
	if (!messenger || !target)
		return;
	auto* posted = new FMessage ("DisplayMessage");
	posted->setObject ("Text", new UStringValue (text), true); // the message adopts it
	messenger->post (target, posted);
}

void TransportDevice::noteMidiIn (int32 level)
{
	// Any thread: only the atomic level; the idle step shows it.
	int32 old = midiInLevel.load ();
	// A lower or equal level leaves the meter alone, a higher one is added up to 127: 20 and then
	// 50 gives 70, a further 50 changes nothing, and 100 gives 127. If another thread changed the
	// level meanwhile, the exchange fails, loads the new number into old and the test runs again.
	while (old < level && !midiInLevel.compare_exchange_weak (old, std::min (127, old + level)))
	{
	}
}

void TransportDevice::noteMidiOut (int32 level)
{
	// The same rule as for the input, with a level of its own.
	int32 old = midiOutLevel.load ();
	while (old < level && !midiOutLevel.compare_exchange_weak (old, std::min (127, old + level)))
	{
	}
}

double TransportDevice::getProjectPosition ()
{
	// Asks the transport directly instead of the position value, so the answer does not depend on
	// when the display was last brought up to date.
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getPositionSeconds () : 0.;
}

double TransportDevice::getEternalTime ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getEternalTime () : 0.;
}

//------------------------------------------------------------------------
// Displays, controllers, references
//------------------------------------------------------------------------

void TransportDevice::addTransportDisplay (ITransportDisplay* display)
{
	displays.add (display);
}

void TransportDevice::removeTransportDisplay (ITransportDisplay* display)
{
	displays.remove (display);
}

void TransportDevice::addController (IController* controller)
{
	if (!controller)
		return;
	// The list holds a reference until removeController or the destructor gives it back. A
	// controller added twice is listed twice and needs two removals.
	controller->addRef ();
	controllers.push_back (controller);
}

void TransportDevice::removeController (IController* controller)
{
	auto it = std::find (controllers.begin (), controllers.end (), controller);
	if (it == controllers.end ())
		return;
	// Taken out of the list before the release, which may destroy the controller.
	controllers.erase (it);
	controller->release ();
}

IController* TransportDevice::getControllerAt (int32 index) const
{
	return index >= 0 && index < (int32)controllers.size () ? controllers[size_t (index)] : nullptr;
}

void TransportDevice::setMarkerProvider (IMarkerTrack* markers)
{
	if (markers == installedMarkers)
		return;
	// The new track is counted before the old one is released, so the member never points to a
	// track without a reference. Null returns to the active project's track.
	if (markers)
		markers->addRef ();
	if (installedMarkers)
		installedMarkers->release ();
	installedMarkers = markers;
}

IMarkerTrack* TransportDevice::getMarkerProvider () const
{
	// An installed track goes before the project's. In both cases the pointer is borrowed, and it
	// is null when there is no project either.
	if (installedMarkers)
		return installedMarkers;
	// The active project's marker track.
	MProject* projects = MProject::instance ();
	MRoot* root = projects ? projects->getRoot () : nullptr;
	return root ? dynamic_cast<IMarkerTrack*> (root->getMarkerTrack ()) : nullptr;
}

void TransportDevice::setTransportInterface (ITransport* target)
{
	// Null sends the commands to the program's own transport again.
	commandTarget = target ? target : TGTransport::current ();
}

void TransportDevice::setMachineControl (IMachineControlClient* client)
{
	// No reference is taken: the client has to be replaced or cleared before it goes.
	machineClient = client;
}

void TransportDevice::setMetronome (TMetronome* newMetronome)
{
	// The metronome is borrowed too. It is told the present switches at once and need not wait for
	// the next change.
	metronome = newMetronome;
	tellMetronomeSwitches ();
}

void TransportDevice::setShuttleClockProvider (IShuttleClockProvider* provider)
{
	// Null stands for the default provider, so the pointer can be used elsewhere without a check.
	IShuttleClockProvider* next = provider ? provider : &DefaultShuttleClockProvider::instance ();
	if (next == shuttleProvider)
		return;
	// The old provider is signed off before the new one is entered, so the two do not run side by
	// side. The new one then gets the jog value to work with.
	if (shuttleProvider)
		shuttleProvider->unregister ();
	shuttleProvider = next;
	shuttleProvider->registerIdle ();
	shuttleProvider->setJogValue (jog);
}

void TransportDevice::setModifierProvider (IKeyboardModifierProvider* provider)
{
	// Counted before the old one is released, so passing in the provider already installed does no
	// harm. Null is allowed: the questions below then answer that no key is held.
	if (provider)
		provider->addRef ();
	if (modifierProvider)
		modifierProvider->release ();
	modifierProvider = provider;
}

void TransportDevice::setZoomSpeed (double zoom)
{
	zoomSpeed = zoom;
	// In mode 1 the winding speed follows the zoom: 0.1 gives 25, while 0.01 would give 2.5 and is
	// raised to 4. In other modes the zoom is only remembered.
	if (windSpeedMode == 1)
		windSpeed = std::max (4., zoom * 250.);
}

bool TransportDevice::commandKeyHeld () const
{
	// Tests the one bit, so the answer is also true when other modifier keys are held together
	// with it.
	return modifierProvider && (modifierProvider->getModifiers () & kCommandModifier) != 0;
}

bool TransportDevice::anyModifierHeld () const
{
	return modifierProvider && modifierProvider->getModifiers () != 0;
}

bool TransportDevice::shiftHeld () const
{
	return modifierProvider && (modifierProvider->getModifiers () & kShiftModifier) != 0;
}

void TransportDevice::clearModifierState ()
{
	// Sets the recorded state to no keys; the keys themselves are not asked.
	if (modifierProvider)
		modifierProvider->setModifiers (0);
}

//------------------------------------------------------------------------
// UControllerDelegator
//------------------------------------------------------------------------

tresult UControllerDelegator::queryInterface (const TUID _iid, void** obj)
{
	// Only the modifier interface is answered here, other IDs go to the base class. The caller
	// receives a reference.
	if (IKeyboardModifierProvider::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IKeyboardModifierProvider*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

int32 UControllerDelegator::getModifiers ()
{
	// The controller is looked up at each call, so this object may be made before the controller
	// exists and may outlive it. Without one no modifier counts as held.
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

void UControllerDelegator::setModifiers (int32 modifiers)
{
	if (UController* controller = UController::instance ())
		controller->setModifiers (modifiers);
}
