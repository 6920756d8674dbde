#include "editors/transport/transportdevice.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "model/data/mdatanode.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "midi/midi_testsupport.h"
#include "midi/sync/tmtcreader.h"
#include "model/data/mdatanode.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mtempotrack.h"
#include "platform/headless/headlesskeys.h"
#include "storage/fnewarchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "transport/tqbislave.h"
#include "transport/tscrubclockprovider.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/transport_testsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/iplatform.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/platform/iplatformeventhandler.h"
#include "transport/time/ttimevalue.h"
#include "ui/base/ukeycode.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/menus/umenuvalue.h"
#include "values/iapplicationeventhook.h"
#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/umodaldialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

/** Markers by ID (seconds) and cycle markers by ID (start, end). */
class BehaviourMarkers : public IMarkerTrack
{
public:
	std::map<int32, double> markers;
	std::map<int32, std::pair<double, double>> cycles;
	int32 refs = 1;

	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return ++refs; }
	uint32 release () override { return --refs; }
	int32 countPositionMarkers () override { return int32 (markers.size ()); }
	int32 setPositionMarker (int32 id, double seconds) override
	{
		if (id <= 0)
			for (id = 1; markers.count (id); id++)
			{
			}
		markers[id] = seconds;
		return 1;
	}
	bool getPositionMarkerTime (int32 id, double& seconds) override
	{
		auto it = markers.find (id);
		if (it == markers.end ())
			return false;
		seconds = it->second;
		return true;
	}
	bool findAdjacentMarkerTime (bool backwards, double& seconds) override
	{
		bool found = false;
		double best = 0;
		for (const auto& [id, at] : markers)
			if (backwards ? at < seconds - 1e-4 && (!found || at > best) : at > seconds + 1e-4 && (!found || at < best))
			{
				best = at;
				found = true;
			}
		if (found)
			seconds = best;
		return found;
	}
	int32 countCycleMarkers () override { return int32 (cycles.size ()); }
	void reserved () override {}
	bool getCycleMarkerRange (int32 id, double& start, double& end) override
	{
		auto it = cycles.find (id);
		if (it == cycles.end ())
			return false;
		start = it->second.first;
		end = it->second.second;
		return true;
	}
	FUnknown* findCycleMarker (double, double) override { return nullptr; }
	void showMarkerWindow () override {}
};

/** A studio device standing for time-code or machine-control hardware: it
 * logs the messages it hears and can refuse sync. */
class BehaviourSyncDevice : public PDevice
{
public:
	explicit BehaviourSyncDevice (const char8* name) : PDevice (name) {}
	std::vector<std::string> heard;
	int32 refuse = 0;
	int32 handleMessage (FMessage* message) override
	{
		heard.push_back (message->getId ());
		if (refuse && message->hasId ("SyncActivate"))
			message->setInt ("SyncNotPossible", refuse);
		return 1;
	}
};

/** Orders that reach the transport interface. */
class BehaviourOrders : public ITransport
{
public:
	std::vector<std::string> orders;
	bool start () override { return note ("start"); }
	bool stop () override { return note ("stop"); }
	bool locate (const TTime& p) override { return note ("locate " + transporttest::EventLog::text (p.seconds ())); }
	bool setCycle (const TTime&, const TTime&) override { return true; }

private:
	bool note (const std::string& s)
	{
		orders.push_back (s);
		return true;
	}
};

class BehaviourMachine : public IMachineControlClient
{
public:
	std::vector<double> winds;
	int32 refreshes = 0;
	bool accept = false;
	bool wind (double speed) override
	{
		winds.push_back (speed);
		return accept;
	}
	void refresh () override { refreshes++; }
};

class BehaviourClient : public ITransportSlaveClient
{
public:
	double period = 0;
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	void start () override {}
	void stop () override {}
	void locate (double) override {}
	void wake (double, double, double) override {}
	void positionChanged () override {}
	double getWakeupPeriod () override { return period; }
};

/** A transport on a virtual clock, the device on it and the main loop's
 * delivery of notices. */
struct DeviceRig
{
	IPtr<UpdateHandler> own;
	transporttest::Rig rig;
	IPtr<TransportDevice> device;
	/** A scrub provider the run walks as the engine's blocks do (null: the
	 * device's plain one). */
	TScrubClockProvider* player = nullptr;

	DeviceRig ()
	{
		if (!UpdateHandler::current ())
			own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		device = IPtr<TransportDevice>::adopt (new TransportDevice);
		device->setMaximumTime (3600);
	}
	~DeviceRig ()
	{
		rig.transport->stop ();
		run (0.5);
		device = nullptr;
	}
	/** Virtual time passes; notices are delivered and the device idles
	 * every 20 ms, as the main loop does. */
	void run (double seconds)
	{
		const double end = rig.now () + seconds;
		while (rig.now () < end - 1e-9)
		{
			const double step = std::min (end, rig.now () + 0.02) - rig.now ();
			rig.runUntil (rig.now () + step);
			if (player)
				player->advance (int32 (std::lround (step * rig.transport->getSampleRate ())));
			idleNow ();
		}
	}
	/** Notices delivered and one idle step, no time passing: the timer's
	 * tick has not carried out what was asked of the transport. */
	void idleNow ()
	{
		UpdateHandler::instance ()->flushDeferred (nullptr);
		auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
		if (device)
			device->handleMessage (idle.get ());
	}
	int32 command (const char8* name, bool perform = true)
	{
		auto action = IPtr<GAction>::adopt (new GAction ("Transport", name));
		auto message = IPtr<FMessage>::adopt (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		const int32 answer = device->handleMessage (message.get ());
		return answer;
	}
	UValue* value (const char8* key) { return device->getValueByPath (key); }
	double position () { return rig.transport->getPositionSeconds (); }
	bool running () { return rig.transport->getPlayState () >= TGTransport::kStarted; }
	void locate (double seconds)
	{
		device->locate (TTime (secondsDomain, seconds), TransportDevice::kLocateCommand);
		run (0.1);
	}
};

/** Keys reach the rig's device as the command manager sends them: an
 * action that carries the key, of the command the key's virtual key names
 * (else of the one command set). */
struct RigKeys : IKeyboardHook
{
	DeviceRig* rig = nullptr;
	const char8* command = nullptr;
	std::map<uint8, const char8*> byKey;
	bool onKeyDown (const UKeyCode& key) override
	{
		const auto named = byKey.find (key.virtualKey);
		auto action = IPtr<GAction>::adopt (new GAction ("Transport", named != byKey.end () ? named->second : command));
		action->setKeyCommand (int32 (key.toInt ()));
		auto message = IPtr<FMessage>::adopt (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		rig->device->handleMessage (message.get ());
		return true;
	}
	bool onKeyUp (const UKeyCode&) override { return true; }
};

} // namespace

// Every name of the category answers "CanInterpret" (those the device has
// no handler for too), but "Insert Cycle Marker", which is never available
// (greyed); no other name or category does.
TEST (TransportDeviceCommands, EveryCommandOfTheCategoryIsEnabled)
{
	DeviceRig r;
	const GCommandRecord* records = TransportDevice::commandRecords ();
	for (int32 i = 0; i < TransportDevice::kCommandCount; i++)
		EXPECT_EQ (r.command (records[i].name, false), std::string (records[i].name) == "Insert Cycle Marker" ? GCommand::kNeverAvailable : 1)
		    << records[i].name;
	EXPECT_EQ (r.command ("Edit Mode", false), 1);
	EXPECT_EQ (r.command ("No Such Command", false), 0);
	EXPECT_EQ (r.command ("No Such Command", true), 0);
	EXPECT_EQ (std::string (records[3].name), "StartStop Preview");
	EXPECT_EQ (r.command ("StartStop Preview", true), 0) << "enabled, performed elsewhere";
}

// A command message that names no command of the category is not handled
// and changes nothing: no "Action", one that is no action, an action
// without a name or of another category.
TEST (TransportDeviceCommands, BadCommandMessagesAreNotHandled)
{
	DeviceRig r;
	auto notAnAction = IPtr<UStringValue>::adopt (new UStringValue (u"Start"));
	auto nameless = IPtr<GAction>::adopt (new GAction ("Transport", nullptr));
	auto empty = IPtr<GAction>::adopt (new GAction ());
	auto elsewhere = IPtr<GAction>::adopt (new GAction ("Edit", "Start"));
	CmObject* actions[] = {nullptr, notAnAction.get (), nameless.get (), empty.get (), elsewhere.get ()};
	for (const char8* id : {"Interpret", "CanInterpret"})
		for (CmObject* action : actions)
		{
			SCOPED_TRACE (std::string (id) + (action ? " " + std::string (action->getClassName ()) : " without an action"));
			auto message = IPtr<FMessage>::adopt (new FMessage (id));
			if (action)
				message->setObject ("Action", action, false);
			EXPECT_EQ (r.device->handleMessage (message.get ()), 0);
			r.run (0.05);
			EXPECT_FALSE (r.running ());
		}
}

namespace {

/** A synchronisation dialog that counts its runs instead of running. */
struct CountedSyncDialog : UModalDialog
{
	static inline int32 runs = 0;
	static inline FUnknown* context = nullptr;
	void runModal () override { runs++; }
};

FUnknown* makeCountedSyncDialog (FUnknown* context, FComponentDescription*, int64)
{
	CountedSyncDialog::context = context;
	return static_cast<FObject*> (new CountedSyncDialog);
}

FUnknown* makeNoDialog (FUnknown* context, FComponentDescription*, int64)
{
	CountedSyncDialog::context = context;
	return static_cast<FObject*> (new CmObject);
}

} // namespace

// "Project Synchronization Setup" runs the view component "SyncDialog" of
// the category "TransportDevice", made with the device as its context; with
// none registered, or one that is no dialog, nothing is opened.
TEST (TransportDeviceCommands, TheSyncSetupRunsTheRegisteredDialog)
{
	DeviceRig r;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	EXPECT_FALSE (r.device->openSyncDialog ()) << "none registered";
	const struct
	{
		FComponentDescription::CreateFunction make;
		bool opens;
	} cases[] = {{makeNoDialog, false}, {makeCountedSyncDialog, true}};
	for (const auto& c : cases)
	{
		const FUID id (0x53594E43, 0, 0, c.opens ? 1 : 0);
		ASSERT_TRUE (registry->registerClass ("TransportDevice", "SyncDialog", 1, c.make, id));
		CountedSyncDialog::runs = 0;
		CountedSyncDialog::context = nullptr;
		EXPECT_EQ (r.device->openSyncDialog (), c.opens);
		EXPECT_EQ (CountedSyncDialog::runs, c.opens ? 1 : 0);
		EXPECT_EQ (CountedSyncDialog::context, static_cast<FUnknown*> (static_cast<CmObject*> (r.device.get ())));
		EXPECT_EQ (r.command ("Project Synchronization Setup", true), 1);
		EXPECT_EQ (CountedSyncDialog::runs, c.opens ? 2 : 0) << "and through its command";
		registry->removeById (id);
	}
	EXPECT_FALSE (r.device->openSyncDialog ());
}

namespace {
/** A headless controller (the host texts are told through) and the
 * popup messages it shows, kept; the popup hook put back after. */
struct ToldRig
{
	uitest::HeadlessScope scope;
	UController controller {1};
	std::vector<std::u16string> shown;
	std::function<void (const char16*, int32)> popupBefore = std::exchange (
	    uiServices ().showPopupMessage, [this] (const char16* text, int32) { shown.push_back (text ? text : u""); });
	~ToldRig () { uiServices ().showPopupMessage = std::move (popupBefore); }
};
} // namespace

// "Insert Cycle Marker" (a key the user gave it) makes no marker, as the
// marker track takes none from a command: the menus grey it, and the key
// tells the user so once, in a popup message, and changes nothing.
TEST (TransportDeviceCommands, InsertCycleMarkerIsGreyedAndTellsWhyWhenPressed)
{
	ToldRig told;
	DeviceRig r;
	std::vector<std::u16string>& shown = told.shown;
	EXPECT_EQ (r.command ("Insert Cycle Marker", false), GCommand::kNeverAvailable) << "greyed";
	EXPECT_EQ (r.command ("Insert Cycle Marker", true), GCommand::kNeverAvailable);
	r.run (0.1);
	FMessenger::instance ()->dispatchPending ();
	ASSERT_EQ (shown.size (), 1u) << "told once";
	EXPECT_NE (shown[0].find (u"not available"), std::u16string::npos);
	EXPECT_FALSE (r.running ());
}

// A transport key held down presses once: the key's repeats leave record
// (and the other presses and switches) as the first press made them, and
// still nudge.
TEST (TransportDeviceCommands, AHeldKeyPressesOnceAndStillNudges)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	DeviceRig r;
	RigKeys keys;
	keys.rig = &r;
	controller.addKeyboardHook (&keys);
	const UKeyCode multiply (0, kVKeyMultiply, 0), plus (0, kVKeyAdd, kCommandModifier);
	struct Row
	{
		const char8* command;
		UKeyCode key;
		int32 downs;
		bool recording;
	};
	r.locate (2.0);
	const Row rows[] = {
	    // Even counts: toggled by every repeat each would end where it began.
	    {"Record", multiply, 4, true},  // held: one press, it records
	    {"Record", multiply, 4, false}, // pressed again and held: it stops
	    {"Metronome On", UKeyCode ('c', 0, 0), 4, false},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.command);
		keys.command = row.command;
		for (int32 i = 0; i < row.downs; i++)
		{
			controller.dispatchKeyDown (row.key);
			r.run (0.1);
		}
		controller.dispatchKeyUp (row.key);
		r.run (0.3);
		EXPECT_EQ (r.rig.transport->isRecording (), row.recording);
	}
	EXPECT_EQ (r.value ("metronomeOn")->getValue (), 1) << "switched once, not four times";
	r.run (0.5);
	const double before = r.device->getDisplayPositionSeconds ();
	keys.command = "Nudge +1 Frame";
	for (int32 i = 0; i < 3; i++)
	{
		controller.dispatchKeyDown (plus);
		r.run (0.1);
	}
	controller.dispatchKeyUp (plus);
	r.run (0.1);
	EXPECT_NEAR (r.device->getDisplayPositionSeconds (), before + 3.0 / 25, 1e-6) << "every repeat nudges";
	controller.removeKeyboardHook (&keys);
}

// Start, stop, winds, locates and nudges from the commands, on the virtual
// clock: each row starts where the one before left the transport.
TEST (TransportDeviceCommands, PlayStopWindAndNudge)
{
	DeviceRig r;
	struct Row
	{
		const char8* what;
		double before;  ///< locate here first (< 0: stay)
		const char8* command;
		double wait;
		double position; ///< expected transport position (< 0: not checked)
		bool running;
	};
	const Row rows[] = {
	    {"start from 2 s", 2.0, "Start", 1.0, -1, true},
	    {"stop", -1, "Stop", 0.2, -1, false},
	    {"stop twice: back to the start", -1, "Stop", 0.2, 2.0, false},
	    {"return to zero", 7.0, "Return to Zero", 0.2, 0.0, false},
	    {"to left locator", -1, "To Left Locator", 0.2, 1.0, false},
	    {"to right locator", -1, "To Right Locator", 0.2, 9.0, false},
	    {"frame nudge from 1.03 s: frame 26 + 1", 1.03, "Nudge +1 Frame", 0.2, 27.0 / 25, false},
	    {"frame nudge from 1.02 s: frame 25 + 1", 1.02, "Nudge +1 Frame", 0.2, 26.0 / 25, false},
	    {"frame nudge back", 1.0, "Nudge -1 Frame", 0.2, 24.0 / 25, false},
	    {"bar step from a bar start", 2.0, "Step Bar", 0.2, 4.0, false},
	    {"bar step a hair short of a bar start", 3.9995, "Step Bar", 0.2, 6.0, false},
	    {"bar step back from a bar start", 4.0, "Step Back Bar", 0.2, 2.0, false},
	    {"bar step back inside a bar", 5.0, "Step Back Bar", 0.2, 4.0, false},
	    {"return to start position", -1, "Return to Start Position", 0.2, 2.0, false},
	};
	r.device->setCycleSeconds (1.0, 9.0);
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.what);
		if (row.before >= 0)
			r.locate (row.before);
		EXPECT_EQ (r.command (row.command), 1);
		r.run (row.wait);
		if (row.position >= 0)
		{
			EXPECT_NEAR (r.position (), row.position, 1e-6);
		}
		EXPECT_EQ (r.running (), row.running);
		EXPECT_EQ (r.device->isPlaying (), row.running);
		EXPECT_EQ (r.value ("stop")->getValue (), row.running ? 0 : 1);
	}
}

// A wind ended by Stop sets the start where the wind ended: a further Stop
// while standing stays there, never going back to where an earlier wind
// ended (the wind's closing locate is still queued when Stop is taken).
TEST (TransportDeviceCommands, AStopAfterAWindKeepsTheWindsEnd)
{
	DeviceRig r;
	r.locate (2.0);
	for (const char8* wind : {"Forward", "Rewind", "Forward"})
	{
		SCOPED_TRACE (wind);
		EXPECT_EQ (r.command (wind), 1);
		r.run (0.5);
		EXPECT_EQ (r.command ("Stop"), 1) << "ends the wind";
		r.run (0.2);
		ASSERT_FALSE (r.device->isWindingForward () || r.device->isWindingBackward ());
		const double ended = r.position ();
		EXPECT_NEAR (r.device->getStartPosition ().seconds (), ended, 1e-6);
		EXPECT_EQ (r.command ("Stop"), 1);
		r.run (0.2);
		EXPECT_NEAR (r.position (), ended, 1e-6) << "a second Stop stays at the wind's end";
		EXPECT_NEAR (r.device->getDisplayPositionSeconds (), ended, 1e-6);
	}
}

// Stop (keypad 0) pressed while keypad + is held ends the wind where it got
// to, as Stop during a wind does. The key ends the wait for the wind key's
// release and is dispatched after it, the wind already over: taken as a
// Stop while standing, it went back to where playback had last started (a
// new project's zero).
TEST (TransportDeviceCommands, StopPressedWhileAWindKeyIsHeldStaysAtTheWindsEnd)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	DeviceRig r;
	RigKeys keys;
	keys.rig = &r;
	keys.byKey = {{kVKeyAdd, "Forward"}, {kVKeyNumpad0, "Stop"}};
	controller.addKeyboardHook (&keys);
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	// The main loop's steps go on while the wind waits for the key.
	const int32 steps = platform.addTimer (20, [&r] { r.run (0.02); });
	r.locate (2.0);
	EXPECT_EQ (r.command ("Start"), 1);
	r.run (1.0);
	EXPECT_EQ (r.command ("Stop"), 1);
	r.run (0.2);
	const double stopped = r.position ();
	ASSERT_GT (stopped, 2.5) << "played on from the start at 2 s";

	HeadlessKeyEvent plus, stop;
	plus.keysym = 0xFFAB; // keypad +
	stop.keysym = 0xFFB0; // keypad 0
	platform.postKey (plus, true, 300); // the held key's repeat
	platform.postKey (stop, true, 600);
	platform.postKey (stop, false, 650);
	platform.postKey (plus, false, 700);
	controller.dispatchKeyDown (HeadlessKeys::translateKeyEvent (plus));
	platform.advance (800); // the keys the wait left are dispatched
	platform.removeTimer (steps);
	controller.removeKeyboardHook (&keys);
	r.run (0.3);
	ASSERT_FALSE (r.device->isWindingForward ());
	const double ended = r.position ();
	EXPECT_GT (ended, stopped + 0.1) << "the wind moved on while the key was held";
	EXPECT_NEAR (r.device->getDisplayPositionSeconds (), ended, 1e-6);
	EXPECT_NEAR (r.device->getStartPosition ().seconds (), ended, 1e-6);
	EXPECT_EQ (r.command ("Stop"), 1);
	r.run (0.2);
	EXPECT_NEAR (r.position (), ended, 1e-6) << "a further Stop stays there too";
}

// Winds from menus toggle; rewinding stops by itself at zero; a fast wind
// runs at the wind speed times the fast-wind factor.
TEST (TransportDeviceCommands, WindsToggledAndStoppedAtZero)
{
	DeviceRig r;
	r.locate (10.0);
	r.device->setWindSpeed (4);
	r.device->setFastWindFactor (4);
	EXPECT_EQ (r.command ("Fast Forward"), 1);
	EXPECT_TRUE (r.device->isWindingForward ());
	r.run (0.5);
	EXPECT_NEAR (r.device->getDisplayPositionSeconds (), 18.0, 0.2) << "16 x real time";
	EXPECT_EQ (r.command ("Fast Forward"), 1) << "toggled off";
	r.run (0.1);
	EXPECT_FALSE (r.device->isWindingForward ());
	EXPECT_NEAR (r.position (), r.device->getDisplayPositionSeconds (), 0.05);
	EXPECT_EQ (r.command ("Rewind"), 1);
	r.run (6.0);
	EXPECT_FALSE (r.device->isWindingBackward ()) << "stopped at zero";
	EXPECT_EQ (r.value ("rewind")->getValue (), 0);
	EXPECT_NEAR (r.position (), 0.0, 1e-9);
}

/** Shift held, as a keyboard would report it. */
struct HeldShift : IKeyboardModifierProvider
{
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	int32 getModifiers () override { return kShiftModifier; }
	void setModifiers (int32) override {}
};

// A wind moves the position wherever the transport was left: fresh, after
// a locate and after an earlier wind (the transport still holds the locate
// that ended it), playing or stopped, up to the project's end and down to
// zero; the plain provider and the engine's scrub clock (walked by the
// blocks) alike. Neither reports itself at rest while it winds.
TEST (TransportDeviceCommands, WindsMoveFromWhereverTheTransportWasLeft)
{
	struct Row
	{
		const char8* what;
		double before;        ///< locate here first (< 0: never located)
		bool earlierWind;     ///< a 0.5 s forward wind first
		bool playing;         ///< started before the wind
		bool shift;           ///< Shift held
		const char8* command; ///< toggled on, 1 s, toggled off
		double expected;      ///< where the display and the transport end
	};
	// Wind speed 4, fast-wind factor 4, a project of 3600 s.
	const Row rows[] = {
	    {"a new project, never located", -1, false, false, false, "Forward", 4.0},
	    {"after a locate", 10.0, false, false, false, "Forward", 14.0},
	    {"a second wind after a first", 10.0, true, false, false, "Forward", 16.0},
	    {"a fast wind after a first", 10.0, true, false, false, "Fast Forward", 28.0},
	    {"Shift held: the plain wind runs fast", 10.0, true, false, true, "Forward", 34.0},
	    {"rewind after a wind", 10.0, true, false, false, "Rewind", 8.0},
	    {"fast rewind after a wind", 20.0, true, false, false, "Fast Rewind", 6.0},
	    {"rewind at zero stays at zero", 0.0, false, false, false, "Rewind", 0.0},
	    {"rewind stops at zero", 2.0, true, false, false, "Rewind", 0.0},
	    {"forward stops at the project's end", 3590.0, false, false, false, "Fast Forward", 3600.0},
	    {"playing: the wind stops playback and moves on", 10.0, false, true, false, "Forward", 14.0},
	    {"playing, after a wind", 10.0, true, true, false, "Forward", 16.0},
	};
	for (const bool scrubbing : {false, true})
		for (const Row& row : rows)
		{
			SCOPED_TRACE (std::string (row.what) + (scrubbing ? " (scrub clock)" : " (plain provider)"));
			DeviceRig r;
			HeldShift shift;
			auto scrub = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
			// The device lets go of both before they go, however the row ends.
			struct LetGo
			{
				DeviceRig& r;
				~LetGo ()
				{
					r.player = nullptr;
					r.device->setShuttleClockProvider (nullptr);
					r.device->setModifierProvider (nullptr);
				}
			} letGo {r};
			if (scrubbing)
			{
				r.device->setShuttleClockProvider (scrub.get ());
				r.player = scrub.get ();
			}
			if (row.shift)
				r.device->setModifierProvider (&shift);
			r.device->setWindSpeed (4);
			r.device->setFastWindFactor (4);
			if (row.before >= 0)
				r.locate (row.before);
			double from = std::max (0., row.before);
			if (row.earlierWind)
			{
				// Under Shift the earlier wind runs fast as well.
				EXPECT_EQ (r.command ("Forward"), 1);
				r.run (0.5);
				EXPECT_EQ (r.command ("Forward"), 1);
				r.run (0.1);
				from += row.shift ? 8.0 : 2.0;
				ASSERT_NEAR (r.device->getDisplayPositionSeconds (), from, 0.1) << "the earlier wind";
			}
			if (row.playing)
			{
				EXPECT_EQ (r.command ("Start"), 1);
				r.run (0.2);
				ASSERT_TRUE (r.running ());
			}
			const double started = r.device->getDisplayPositionSeconds ();
			EXPECT_EQ (r.command (row.command), 1);
			r.run (1.0);
			if (row.expected != 0 && row.expected != 3600.0)
			{
				EXPECT_NE (r.device->getDisplayPositionSeconds (), started) << "moving while held";
				EXPECT_FALSE (r.device->getShuttleClockProvider ()->isStopped ()) << "a wind is no rest";
			}
			if (r.device->isWindingForward () || r.device->isWindingBackward ())
			{
				EXPECT_EQ (r.command (row.command), 1) << "toggled off";
			}
			r.run (0.2);
			EXPECT_FALSE (r.device->isWindingForward ());
			EXPECT_FALSE (r.device->isWindingBackward ());
			EXPECT_TRUE (r.device->getShuttleClockProvider ()->isStopped ()) << "at rest once the wind ended";
			// Playing moved the start by up to 0.2 s before the wind.
			const double slack = row.playing ? 0.3 : 0.1;
			EXPECT_NEAR (r.device->getDisplayPositionSeconds (), row.expected, slack);
			EXPECT_NEAR (r.position (), r.device->getDisplayPositionSeconds (), 1e-6) << "the transport located there";
			EXPECT_NEAR (r.device->getPositionTime ().seconds (), r.device->getDisplayPositionSeconds (), 1e-6);
			EXPECT_FALSE (r.running ()) << "a wind stops playback and leaves it stopped";
		}
}

// Record: while stopped it starts where the display stands and punches in;
// pre-roll starts earlier and punches at the position; one-button record
// records the locator range; the record lock keeps a recording.
TEST (TransportDeviceCommands, RecordPreRollOneButtonAndLock)
{
	DeviceRig r;
	transporttest::EventLog log;
	r.rig.transport->addRecordListener (&log);
	r.locate (5.0);
	r.value ("preRoll")->setValue (0);
	r.device->setPreRollSeconds (1.0);
	r.device->setUsePreRoll (true);
	EXPECT_EQ (r.command ("Record"), 1);
	r.run (0.05);
	EXPECT_TRUE (r.running ());
	EXPECT_LT (r.position (), 5.0) << "pre-roll";
	EXPECT_FALSE (r.rig.transport->isRecording ());
	EXPECT_TRUE (r.device->isPrerolling ());
	r.run (1.5);
	EXPECT_TRUE (r.rig.transport->isRecording ());
	ASSERT_FALSE (log.events.empty ());
	EXPECT_EQ (log.events.front (), "punch in 5000");
	EXPECT_TRUE (r.device->isRecordOn ());
	// The punch-in ends the pre-roll's light (posted to this thread).
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (r.device->isPrerolling ());

	// The lock keeps the recording: record off, stop and the Record command
	// change nothing.
	r.value ("recordLock")->setValueAndNotify (1);
	r.device->setRecord (false);
	EXPECT_FALSE (r.device->stop ());
	EXPECT_EQ (r.command ("Record"), 1);
	EXPECT_EQ (r.command ("One Button Record"), 1);
	r.run (0.2);
	EXPECT_TRUE (r.rig.transport->isRecording ());
	EXPECT_TRUE (r.device->isRecordOn ());
	r.value ("recordLock")->setValueAndNotify (0);
	EXPECT_EQ (r.command ("Stop"), 1);
	r.run (0.3);
	EXPECT_FALSE (r.rig.transport->isRecording ());
	EXPECT_FALSE (r.device->isRecordOn ());
	EXPECT_FALSE (r.running ());

	// One-button record: cycle off, punch-out at the right locator, armed;
	// cycle cannot come on while armed; stop clears the arming.
	r.device->setUsePreRoll (false);
	r.device->setCycleSeconds (2.0, 3.0);
	r.device->setCycleOn (true);
	r.locate (2.0);
	EXPECT_EQ (r.command ("One Button Record"), 1);
	r.run (0.1);
	EXPECT_FALSE (r.device->isCycleOn ());
	EXPECT_TRUE (r.device->isAutoPunchOut ());
	EXPECT_DOUBLE_EQ (r.device->getPunchOutTime ().seconds (), 3.0);
	r.device->setCycleOn (true);
	EXPECT_FALSE (r.device->isCycleOn ()) << "refused while armed";
	EXPECT_TRUE (r.device->isRecordOn ());
	r.command ("Stop");
	r.run (0.3);
	EXPECT_FALSE (r.device->isAutoPunchOut ());
	r.device->setCycleOn (true);
	EXPECT_TRUE (r.device->isCycleOn ());
	r.rig.transport->removeRecordListener (&log);
}

// Record pressed right after Stop, before the transport's tick carried
// the stop out (the ticks stepped on meanwhile: the queue was held, as
// under load): a new take from where the stop cut the last one, with the
// pre-roll before it when in use. Taken for a press while recording, it
// did nothing and the stop put its light out (the press lost); started
// from the press's place, it would begin inside the takes just cut.
TEST (TransportDeviceCommands, RecordRightAfterStopBeginsWhereTheStopCut)
{
	for (const bool preRoll : {false, true})
	{
		SCOPED_TRACE (preRoll ? "with pre-roll" : "without pre-roll");
		DeviceRig r;
		transporttest::EventLog log;
		r.rig.transport->addRecordListener (&log);
		r.locate (5.0);
		r.device->setPreRollSeconds (1.0);
		r.device->setUsePreRoll (preRoll);
		r.command ("Record");
		r.run (3.0);
		ASSERT_TRUE (r.rig.transport->isRecording ());
		const double pressed = r.position ();
		r.command ("Stop");
		{
			std::atomic<bool> held {false};
			std::atomic<bool> release {false};
			std::thread holder ([&] {
				FGuard hold (r.rig.transport->getCommandLock ());
				held.store (true);
				while (!release.load ())
					std::this_thread::sleep_for (std::chrono::milliseconds (1));
			});
			while (!held.load ())
				std::this_thread::sleep_for (std::chrono::milliseconds (1));
			r.rig.runUntil (r.rig.now () + 0.05);
			release.store (true);
			holder.join ();
		}
		ASSERT_TRUE (r.rig.transport->isRecording ()) << "the stop still waits for a tick";
		const double cut = r.position ();
		ASSERT_GT (cut, pressed + 0.04);
		r.command ("Record");
		r.run (2.0);
		EXPECT_TRUE (r.rig.transport->isRecording ()) << "the press was kept";
		EXPECT_TRUE (r.device->isRecordOn ());
		std::vector<std::string> punches;
		for (const std::string& event : log.events)
			if (event.rfind ("punch", 0) == 0)
				punches.push_back (event);
		const std::string at = transporttest::EventLog::text (cut);
		EXPECT_EQ (punches, (std::vector<std::string> {"punch in 5000", "punch out " + at, "punch in " + at}));
		r.rig.transport->removeRecordListener (&log);
	}
}

// Count-in: with the precount switch (and a metronome) record aligns to a
// bar and counts in; Start cancels it. The precount and pre-roll switches
// exclude each other.
TEST (TransportDeviceCommands, CountInAndPrecountAgainstPreRoll)
{
	DeviceRig r;
	auto metronome = IPtr<TMetronome>::adopt (new TMetronome);
	r.device->setMetronome (metronome.get ());
	r.device->setUsePreRoll (true);
	r.value ("precountOn")->setValueAndNotify (1);
	EXPECT_FALSE (r.device->isUsePreRoll ()) << "precount switches pre-roll off";
	r.device->setUsePreRoll (true);
	EXPECT_EQ (r.value ("precountOn")->getValue (), 0) << "and the reverse";
	r.device->setUsePreRoll (false);
	r.value ("precountOn")->setValueAndNotify (1);
	r.locate (3.0);
	r.command ("Record");
	EXPECT_TRUE (r.device->isCountingIn ());
	// 120 bpm, 4/4: the bar of 3 s starts at 2 s, plus one beat.
	EXPECT_NEAR (r.device->getStartPosition ().seconds (), 2.5, 1e-9);
	r.command ("Start");
	EXPECT_FALSE (r.device->isCountingIn ());
	r.device->setMetronome (nullptr);
}

// Punch switches arm the transport's punch points; the cycle command and
// the locators reach the transport's cycle.
TEST (TransportDeviceCommands, PunchAndCycle)
{
	DeviceRig r;
	r.device->setCycleSeconds (4.0, 8.0);
	EXPECT_DOUBLE_EQ (r.rig.transport->getLeftLocator ().seconds (), 4.0);
	EXPECT_DOUBLE_EQ (r.device->getPunchInTime ().seconds (), 4.0);
	EXPECT_EQ (r.command ("Auto Punch In"), 1);
	EXPECT_TRUE (r.rig.transport->isPunchInEnabled ());
	EXPECT_DOUBLE_EQ (r.rig.transport->getPunchInTime (), 4.0);
	EXPECT_EQ (r.command ("Auto Punch Out"), 1);
	EXPECT_TRUE (r.rig.transport->isPunchOutEnabled ());
	EXPECT_EQ (r.command ("Cycle"), 1);
	EXPECT_TRUE (r.rig.transport->isCycleSwitchedOn ());
	EXPECT_TRUE (r.device->isCycleOn ());
	EXPECT_EQ (r.command ("Cycle"), 1);
	EXPECT_FALSE (r.rig.transport->isCycleSwitchedOn ());
	r.value ("cycleLeftTime")->setValueAndNotify (2);
	EXPECT_DOUBLE_EQ (r.rig.transport->getLeftLocator ().seconds (), 2.0);
	EXPECT_DOUBLE_EQ (r.device->getPunchInTime ().seconds (), 2.0) << "punch-in follows the left locator";
}

// Locators on one position (or nearer than the cycle stage's shortest
// cycle) make no cycle: switching Cycle on is refused, told once, and the
// switch stays unlit; apart (or inverted, a skip) it switches on untold.
// Cycle left on while the locators come together: Start plays straight
// through and says so once, the switch as the user left it.
TEST (TransportDeviceCommands, ACycleOfNoLengthIsRefusedOrToldOnce)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	uitest::PopupMessages popups;
	std::vector<std::u16string>& shown = popups.told;
	const struct
	{
		double left, right;
		bool switchesOn;
	} cases[] = {{2., 2., false}, {2., 2.03, false}, {0., 0., false}, {2., 6., true}, {6., 2., true}};
	for (const auto& c : cases)
	{
		const std::string what = std::to_string (c.left) + "-" + std::to_string (c.right);
		DeviceRig r;
		r.device->setCycleSeconds (c.left, c.right);
		shown.clear ();
		EXPECT_EQ (r.command ("Cycle"), 1) << what;
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (r.rig.transport->isCycleSwitchedOn (), c.switchesOn) << what;
		EXPECT_EQ (r.device->isCycleOn (), c.switchesOn) << what << ": the switch shows it";
		ASSERT_EQ (shown.size (), c.switchesOn ? 0u : 1u) << what;
		if (!shown.empty ())
		{
			EXPECT_NE (shown[0].find (u"one position"), std::u16string::npos) << what;
		}
	}
	DeviceRig r;
	r.device->setCycleSeconds (2., 6.);
	r.device->setCycleOn (true);
	r.device->setCycleSeconds (3., 3.);
	ASSERT_TRUE (r.device->isCycleOn ());
	shown.clear ();
	EXPECT_EQ (r.command ("Start"), 1);
	r.run (0.1);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_TRUE (r.running ());
	ASSERT_EQ (shown.size (), 1u) << "told once";
	EXPECT_NE (shown[0].find (u"straight through"), std::u16string::npos);
}

// Markers: locates by number, next and previous, cycle markers, setting;
// a number that parses as 0 is not handled, nor anything without markers.
TEST (TransportDeviceCommands, MarkerLocates)
{
	DeviceRig r;
	EXPECT_EQ (r.command ("To Marker 3"), 0) << "no marker track";
	BehaviourMarkers markers;
	markers.markers = {{1, 1.5}, {3, 6.0}, {4, 8.0}};
	markers.cycles = {{1, {10.0, 12.0}}};
	r.device->setMarkerProvider (&markers);
	r.device->setMarkerProvider (&markers);
	EXPECT_EQ (markers.refs, 2) << "the same one again changes nothing";
	struct Row
	{
		const char8* command;
		int32 answer;
		double position;
	};
	const Row rows[] = {
	    {"To Marker 3", 1, 6.0},       {"Locate Next Marker", 1, 8.0}, {"Locate Previous Marker", 1, 6.0},
	    {"To Marker 2", 1, 6.0},       {"To Marker 0", 0, 6.0},        {"To Cycle Marker 1", 1, 10.0},
	    {"To Marker 1", 1, 1.5},       {"Recall Cycle Marker 1", 1, 1.5},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.command);
		EXPECT_EQ (r.command (row.command), row.answer);
		r.run (0.1);
		EXPECT_NEAR (r.position (), row.position, 1e-9);
	}
	EXPECT_DOUBLE_EQ (r.rig.transport->getLeftLocator ().seconds (), 10.0) << "recalled into the locators";
	EXPECT_EQ (r.command ("Set Marker 5"), 1);
	EXPECT_DOUBLE_EQ (markers.markers[5], 1.5);
	r.device->setMarkerProvider (nullptr);
	EXPECT_EQ (markers.refs, 1);
}

// While a take records, every gesture that would move the position is
// refused: the take runs on untouched (no punch-out, no locate), and the
// status line tells why once a burst (the gesture's repeat is the same
// burst; a pause ends it).
TEST (TransportDeviceCommands, GesturesThatWouldMoveTheTakeAreRefusedAndToldOnce)
{
	ToldRig told;
	// The markers and the record log outlive the rig: a failed assertion
	// leaves the take recording, and the rig's end stops it, telling both.
	BehaviourMarkers markers;
	transporttest::EventLog log;
	DeviceRig r;
	std::vector<std::u16string>& shown = told.shown;
	markers.markers = {{1, 1.5}, {2, 9.0}};
	r.device->setMarkerProvider (&markers);
	r.device->setCycleSeconds (2.0, 4.0);
	r.rig.transport->addRecordListener (&log);
	r.locate (5.0);
	EXPECT_EQ (r.command ("Record"), 1);
	r.run (0.5);
	ASSERT_TRUE (r.rig.transport->isRecording ());
	auto* typed = static_cast<TTimeValue*> (r.device->getParameterValue (TransportDevice::kTimeTag));
	ASSERT_TRUE (typed);
	struct Row
	{
		const char8* gesture;
		std::function<void ()> act;
	};
	auto command = [&] (const char8* name) { return [&r, name] { r.command (name); }; };
	const Row rows[] = {
	    {"Home", command ("Return to Zero")},
	    {"End", command ("Goto End")},
	    {"left locator key", command ("To Left Locator")},
	    {"right locator key", command ("To Right Locator")},
	    {"a marker's locate", command ("To Marker 1")},
	    {"next marker", command ("Locate Next Marker")},
	    {"nudge", command ("Nudge Cursor Left")},
	    {"step back a bar", command ("Step Back Bar")},
	    {"a typed position", [&] { typed->setTimeAndNotify (TTime (secondsDomain, 1.0)); }},
	    {"a locate from an editor", [&] { r.device->locate (TTime (secondsDomain, 0.5), TransportDevice::kLocateInterface); }},
	    {"fast rewind", command ("Fast Rewind")},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.gesture);
		shown.clear ();
		const double before = r.position ();
		row.act ();
		row.act (); // its repeat: the same burst
		r.run (0.2);
		FMessenger::instance ()->dispatchPending ();
		EXPECT_TRUE (r.rig.transport->isRecording ());
		EXPECT_GT (r.position (), before) << "the take ran on where it was";
		EXPECT_NEAR (r.position (), before + 0.2, 0.05);
		ASSERT_EQ (shown.size (), 1u) << "told once a burst";
		EXPECT_EQ (shown[0], std::u16string (u"The position stays where the recording runs: stop the recording first."));
		PlatformClock::sleep (TransportDevice::kRefusalBurstMilliseconds); // the burst ends
	}
	EXPECT_EQ (log.events, std::vector<std::string> {"punch in 5000"}) << "no punch-out cut the take";

	// Once the take has stopped a locate acts again, told nothing.
	shown.clear ();
	r.device->setRecord (false);
	EXPECT_EQ (r.command ("Stop"), 1);
	r.run (0.3);
	ASSERT_FALSE (r.rig.transport->isRecording ());
	EXPECT_EQ (r.command ("To Marker 1"), 1);
	r.run (0.1);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_NEAR (r.position (), 1.5, 1e-9);
	EXPECT_TRUE (shown.empty ());
	r.rig.transport->removeRecordListener (&log);
	r.device->setMarkerProvider (nullptr);
}

// Sync with fake studio devices: activation messages, a refusal, and what
// deactivating does to a recording with and without time-code flag 4.
TEST (TransportDeviceSync, SourcesActivateRefuseAndKeepRecording)
{
	DeviceRig r;
	auto source = IPtr<BehaviourSyncDevice>::adopt (new BehaviourSyncDevice ("TC Source"));
	auto machine = IPtr<BehaviourSyncDevice>::adopt (new BehaviourSyncDevice ("Deck"));
	r.device->setTimecodeSource (source.get ());
	r.device->setMachineControlDevice (machine.get ());
	r.device->setSyncActive (true);
	EXPECT_TRUE (r.device->isSyncActive ());
	EXPECT_EQ (source->heard.back (), "SyncActivate");
	EXPECT_EQ (machine->heard.back (), "TransportActivate");
	r.device->setSyncActive (false);
	EXPECT_EQ (source->heard.back (), "SyncDeactivate");
	EXPECT_EQ (machine->heard.back (), "TransportDeactivate");
	source->refuse = 1;
	r.device->setSyncActive (true);
	EXPECT_FALSE (r.device->isSyncActive ()) << "SyncNotPossible";
	source->refuse = 0;

	for (const bool keep : {false, true})
	{
		SCOPED_TRACE (keep ? "flag 4" : "no flag");
		r.device->setTimecodeFlags (keep ? TransportDevice::kKeepRecordingWithoutSync : 0);
		r.device->setTimecodeSource (nullptr);
		r.device->setRecord (true);
		r.run (0.5);
		ASSERT_TRUE (r.rig.transport->isRecording ());
		r.device->setTimecodeSource (source.get ());
		r.device->setSyncActive (true);
		r.device->setSyncActive (false);
		r.run (0.3);
		EXPECT_EQ (r.rig.transport->isRecording (), keep);
		r.device->setRecord (false);
		r.command ("Stop");
		r.run (0.3);
	}
}

// The sync setup dialog closed (OK, Cancel, Esc: each reloads the sync
// devices) and a time-code source chosen while sync is off leave a running
// recording alone: no punch-out, still recording. Before, each switched
// sync off, which stopped the transport and ended the take, sync running
// or not.
TEST (TransportDeviceSync, ReloadingDevicesWithSyncOffKeepsARecording)
{
	DeviceRig r;
	transporttest::EventLog log;
	r.rig.transport->addRecordListener (&log);
	auto source = IPtr<BehaviourSyncDevice>::adopt (new BehaviourSyncDevice ("TC Source"));
	r.device->setRecord (true);
	r.run (0.5);
	ASSERT_TRUE (r.rig.transport->isRecording ());
	ASSERT_FALSE (r.device->isSyncActive ());
	r.device->reloadSyncDevices ();
	r.device->setTimecodeSource (source.get ());
	r.run (0.3);
	EXPECT_TRUE (r.rig.transport->isRecording ());
	EXPECT_TRUE (r.running ());
	EXPECT_EQ (std::count_if (log.events.begin (), log.events.end (),
	                          [] (const std::string& event) { return event.rfind ("punch out", 0) == 0; }),
	           0);
	EXPECT_TRUE (source->heard.empty ()) << "sync off: nothing switched";
	r.device->setTimecodeSource (nullptr);
	r.device->setRecord (false);
	r.command ("Stop");
	r.run (0.3);
	r.rig.transport->removeRecordListener (&log);
}

namespace {

/** The transport device with the time-code reader as its source, the
 * reader listening to the loopback source "Loop In" (chosen as the user
 * chooses it), sync active; quarter frames arrive through the loopback as
 * the clock runs. The status text is the device's "message" value; its
 * texts are kept in the order shown. */
struct ChaseRig
{
	IPtr<UpdateHandler> own;
	miditest::SystemRig midi {false};
	uint32 source = midi.loopback.addEndpoint (true, "Loop In", 11);
	IPtr<TMtcReader> reader = IPtr<TMtcReader>::adopt (new TMtcReader);
	IPtr<TransportDevice> device;
	std::vector<std::string> shown;

	ChaseRig ()
	{
		if (!UpdateHandler::current ())
			own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		device = IPtr<TransportDevice>::adopt (new TransportDevice);
		device->setMaximumTime (3600);
		midi.device->openPorts ();
		reader->openPorts ();
		reader->applyPortChoice (midi.source (11), nullptr);
		device->setTimecodeSource (reader.get ());
		device->setSyncActive (true);
	}
	~ChaseRig ()
	{
		device->setSyncActive (false);
		device->setTimecodeSource (nullptr);
		transport ().stop ();
		run (0.3);
		reader->closePorts ();
		FDefaultPool::instance ().removeGroup ("MTC Reader", 0);
		device = nullptr;
	}
	TGTransport& transport () { return *midi.transport.transport; }
	std::string message ()
	{
		return String (static_cast<UStringValue*> (device->getValueByPath ("message"))->getText ()).text8 ();
	}
	/** Virtual time passes; posted messages and notices are delivered and
	 * the device idles every 20 ms, as the main loop does. */
	void run (double seconds)
	{
		const double end = midi.transport.now () + seconds;
		while (midi.transport.now () < end - 1e-9)
		{
			midi.transport.runUntil (std::min (end, midi.transport.now () + 0.02));
			idle ();
		}
	}
	void idle ()
	{
		FMessenger::instance ()->dispatchPending ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
		auto message = IPtr<FMessage>::adopt (new FMessage ("Idle"));
		device->handleMessage (message.get ());
		if (shown.empty () || shown.back () != this->message ())
			shown.push_back (this->message ());
	}
	/** Time codes at 25 fps from a frame count, arriving as the clock runs. */
	void code (int32 startFrame, int32 count)
	{
		midi.sendTimeCode (source, startFrame, count, [this] (double seconds) { run (seconds); });
	}
	size_t timesShown (const std::string& text) { return (size_t)std::count (shown.begin (), shown.end (), text); }
	bool running () { return transport ().getPlayState () >= TGTransport::kStarted; }
	int32 command (const char8* name)
	{
		auto action = IPtr<GAction>::adopt (new GAction ("Transport", name));
		auto message = IPtr<FMessage>::adopt (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return device->handleMessage (message.get ());
	}
};

const std::string kWaitingOnLoop = "Waiting for MIDI time code on Loop In: none is arriving.";

} // namespace

// Record with sync active (the transport its own command target) waits for
// the time code to start it: the record light stays lit, the wait is told
// as Play's is, once, in the status text, and the lock takes it back and
// starts the take. Stop (Space, a click on the bar's lit Stop) during the
// wait gives it up: the record light goes out, the status text says "Idle"
// again, and code arriving after it plays and records nothing. Before, the
// record light went out at once and the press did nothing, told nowhere;
// Play's wait given up left its words.
TEST (TransportDeviceSync, RecordWaitingForTimeCodeIsToldAndStopGivesItUp)
{
	ChaseRig r;
	r.run (1.0);
	EXPECT_EQ (r.timesShown (kWaitingOnLoop), 0u) << "standing, nothing waits";

	// Play's wait, given up.
	r.command ("Start");
	r.run (1.5);
	EXPECT_EQ (r.message (), kWaitingOnLoop);
	r.command ("Stop");
	r.run (0.5);
	EXPECT_EQ (r.message (), "Idle") << "the wait's words go with it";

	// Record's wait, given up by Stop, by Start/Stop (Space), which would
	// otherwise play the internal clock into the armed take, by a click on
	// the bar's lit Stop (which turns its value off), by Record again and by
	// sync off.
	for (const char8* stop : {"Stop", "StartStop", "click", "Record", "sync off"})
	{
		SCOPED_TRACE (stop);
		r.shown.clear ();
		r.device->setRecord (true);
		r.run (1.5);
		EXPECT_FALSE (r.running ()) << "the record start waits for the code";
		EXPECT_TRUE (r.device->isRecordOn ()) << "armed, lit";
		EXPECT_EQ (r.message (), kWaitingOnLoop);
		r.run (2.0);
		EXPECT_EQ (r.timesShown (kWaitingOnLoop), 1u) << "told once";
		if (std::string (stop) == "click")
		{
			ASSERT_EQ (r.device->getValueByPath ("stop")->getValue (), 1);
			r.device->getValueByPath ("stop")->setValueAndNotify (0);
		}
		else if (std::string (stop) == "sync off")
		{
			r.device->getValueByPath ("syncActive")->setValueAndNotify (0);
		}
		else
		{
			EXPECT_EQ (r.command (stop), 1);
		}
		r.run (0.5);
		EXPECT_FALSE (r.device->isRecordOn ()) << "the wait is given up";
		EXPECT_EQ (r.device->getValueByPath ("stop")->getValue (), 1) << "Stop lit";
		EXPECT_FALSE (r.running ());
		EXPECT_FALSE (r.transport ().isRecording ());
		if (std::string (stop) == "sync off")
		{
			EXPECT_EQ (r.message (), "Offline") << "the source switched off";
			r.device->setSyncActive (true);
			r.run (0.5);
		}
		EXPECT_EQ (r.message (), "Idle");
	}
	r.code (250, 12);
	ASSERT_EQ (r.reader->getState (), TMtcReader::kLocked);
	r.run (0.1);
	EXPECT_TRUE (r.running ()) << "the code plays the chasing transport";
	EXPECT_FALSE (r.transport ().isRecording ()) << "and records nothing after the Stop";
	r.run (2.0); // the code stops: so does the transport
	EXPECT_FALSE (r.running ());

	// The lock ends the wait and starts the take.
	r.device->setRecord (true);
	r.run (1.0);
	r.shown.clear ();
	r.run (1.0);
	EXPECT_EQ (r.message (), kWaitingOnLoop);
	r.code (500, 12);
	ASSERT_EQ (r.reader->getState (), TMtcReader::kLocked);
	r.run (0.1);
	EXPECT_TRUE (r.transport ().isRecording ()) << "the lock starts the take";
	EXPECT_TRUE (r.device->isRecordOn ());
	EXPECT_EQ (r.message (), "Lock 25");
	const std::vector<std::string> shown {kWaitingOnLoop, "Lock 25"};
	EXPECT_EQ (r.shown, shown) << "the lock's rate replaces the wait (its words go to the transient message)";
	r.command ("Stop");
	r.run (0.5);
	EXPECT_FALSE (r.transport ().isRecording ());
}

// A machine control that runs the cycle: the four-state loop stops at the
// right locator, locates to the left one and starts again; the cycle value
// reads off to the interface meanwhile.
TEST (TransportDeviceSync, MachineControlledCycle)
{
	DeviceRig r;
	BehaviourOrders orders;
	BehaviourMachine machine;
	r.device->setCycleSeconds (1.0, 2.0);
	r.device->setMachineControl (&machine);
	r.device->setTransportInterface (&orders);
	r.value ("cycle")->setValueAndNotify (1);
	EXPECT_FALSE (r.device->isCycleOn ()) << "the machine runs it";
	EXPECT_FALSE (r.rig.transport->isCycleSwitchedOn ());
	r.rig.transport->locate (TTime (secondsDomain, 1.0));
	r.rig.transport->start ();
	r.run (0.6);
	EXPECT_EQ (r.device->getMachineCycleState (), 1);
	r.run (0.8);
	ASSERT_GE (orders.orders.size (), 3u);
	const std::vector<std::string> tail (orders.orders.end () - 3, orders.orders.end ());
	EXPECT_EQ (tail, (std::vector<std::string> {"stop", "locate 1000", "start"}));
	// A wind goes to the machine: taken, it is pending.
	machine.accept = true;
	r.rig.transport->stop ();
	r.run (0.1);
	r.command ("Forward");
	ASSERT_EQ (machine.winds.size (), 1u);
	EXPECT_GT (machine.winds[0], 0);
	EXPECT_TRUE (r.device->isRunning ());
	r.device->setMachineControl (nullptr);
	r.device->setTransportInterface (nullptr);
}

// Remote clients are wrapped in slaves; removing a client removes all its
// slaves (their wake-ups first) and answers the rest.
TEST (TransportDeviceSync, RemoteClientsComeAndGo)
{
	DeviceRig r;
	BehaviourClient a, b;
	a.period = 0.1;
	r.device->addQbiClient (&a);
	r.device->addQbiClient (&a);
	r.device->addQbiClient (&b);
	EXPECT_EQ (r.device->countQbiSlaves (), 3);
	EXPECT_EQ (r.device->removeQbiClient (&a), 1);
	EXPECT_EQ (r.device->removeQbiClient (&a), 1);
	r.run (0.3); // no wake-up reaches a removed client
	EXPECT_EQ (r.device->removeQbiClient (&b), 0);
}

// Displays are held uncounted, in order; the idle step tells each the
// position; one that leaves is not told again.
TEST (TransportDeviceSync, TransportDisplaysHearThePosition)
{
	DeviceRig r;
	struct Display : ITransportDisplay
	{
		std::vector<double> shown;
		void displayTime (double seconds) override { shown.push_back (seconds); }
	} first, second;
	r.device->addTransportDisplay (&first);
	r.device->addTransportDisplay (&second);
	r.device->addTransportDisplay (nullptr);
	EXPECT_EQ (r.device->countTransportDisplays (), 2);
	r.locate (4.0);
	ASSERT_FALSE (first.shown.empty ());
	EXPECT_DOUBLE_EQ (first.shown.back (), 4.0);
	r.device->removeTransportDisplay (&first);
	const size_t heard = first.shown.size ();
	r.locate (6.0);
	EXPECT_EQ (first.shown.size (), heard);
	EXPECT_DOUBLE_EQ (second.shown.back (), 6.0);
	r.device->removeTransportDisplay (&second);
	EXPECT_EQ (r.device->countTransportDisplays (), 0);

	// A display leaves the list as it goes: gone before the device, gone
	// while it is told, or outliving a device that went first.
	struct Leaving : Display
	{
		TransportDevice* device = nullptr;
		void displayTime (double seconds) override
		{
			Display::displayTime (seconds);
			device->removeTransportDisplay (this);
		}
	} leaving;
	leaving.device = r.device.get ();
	r.device->addTransportDisplay (&second);
	{
		Display gone;
		r.device->addTransportDisplay (&gone);
		r.device->addTransportDisplay (&gone);
		r.device->addTransportDisplay (&leaving);
		EXPECT_EQ (r.device->countTransportDisplays (), 4);
	}
	EXPECT_EQ (r.device->countTransportDisplays (), 2) << "the gone display left every place it had";
	r.device->addTransportDisplay (&first);
	r.locate (8.0);
	EXPECT_DOUBLE_EQ (leaving.shown.back (), 8.0);
	EXPECT_DOUBLE_EQ (first.shown.back (), 8.0) << "the one after a leaving display is told too";
	EXPECT_EQ (r.device->countTransportDisplays (), 2);
	{
		auto other = IPtr<TransportDevice>::adopt (new TransportDevice);
		other->addTransportDisplay (&first);
		EXPECT_EQ (r.device->countTransportDisplays (), 1) << "in one list at a time";
	}
	// first outlives the other device and goes at the end without touching it.

	// While told: a display dropping a later one keeps it from being told,
	// one it brings is told after the others; the count stays right.
	struct Host : Display
	{
		TransportDevice* device = nullptr;
		ITransportDisplay* drop = nullptr;
		ITransportDisplay* bring = nullptr;
		int32 seen = -1;
		void displayTime (double seconds) override
		{
			Display::displayTime (seconds);
			if (drop)
				device->removeTransportDisplay (std::exchange (drop, nullptr));
			if (bring)
				device->addTransportDisplay (std::exchange (bring, nullptr));
			if (seen < 0)
				seen = device->countTransportDisplays ();
		}
	} host;
	Display victim, newcomer;
	host.device = r.device.get ();
	host.drop = &victim;
	host.bring = &newcomer;
	r.device->addTransportDisplay (&host);
	r.device->addTransportDisplay (&victim);
	EXPECT_EQ (r.device->countTransportDisplays (), 3);
	r.locate (10.0);
	EXPECT_TRUE (victim.shown.empty ());
	ASSERT_FALSE (newcomer.shown.empty ());
	EXPECT_DOUBLE_EQ (newcomer.shown.back (), 10.0);
	EXPECT_EQ (host.seen, 3) << "second, host and the newcomer";
	EXPECT_EQ (r.device->countTransportDisplays (), 3);
	r.device->removeTransportDisplay (&newcomer);
	r.device->removeTransportDisplay (&host);
}

// A playing transport's idle step shows the tempo and the signature at the
// shown position: across a tempo change, and after an edit of either track
// made while playing (the step keeps what it read while the position stays
// in the stretch its track gave and the track's edit count stays).
TEST (TransportDeviceSync, ShownTempoAndSignatureFollowChangesAndEdits)
{
	DeviceRig r;
	auto tempo = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent);
	auto insertTempo = [&] (float bpm, double ticks) {
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (tempo->getTempoNode ()->newAccessor (MAccessor::kUnlocked));
		EXPECT_TRUE (accessor->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (bpm), 0., ticks, 0)));
	};
	insertTempo (120.f, 0);
	insertTempo (60.f, 1920); // at 2 s
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	r.rig.transport->setTracks (tempo.get (), signature.get ());
	auto* shownTempo = FCast<UFloatValue> (r.value ("tempo"));
	auto* shownSignature = FCast<URationalValue> (r.value ("signature"));
	ASSERT_TRUE (shownTempo && shownSignature);

	r.device->start ();
	r.run (1.0);
	ASSERT_TRUE (r.running ());
	EXPECT_FLOAT_EQ (shownTempo->getFloat (), 120.f);
	EXPECT_EQ (shownSignature->getNumerator (), 4);
	r.run (1.5);
	EXPECT_FLOAT_EQ (shownTempo->getFloat (), 60.f) << "across the change at 2 s";

	signature->setSignatureAt (0, 3, 4);
	r.run (0.1);
	EXPECT_EQ (shownSignature->getNumerator (), 3) << "an edit while playing";
	insertTempo (150.f, 1930);
	r.run (0.1);
	EXPECT_FLOAT_EQ (shownTempo->getFloat (), 150.f) << "an edit of the stretch shown";

	// Another track in its place, read afresh.
	auto fixed = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (75.f));
	r.rig.transport->setTracks (fixed.get (), signature.get ());
	r.run (0.1);
	EXPECT_FLOAT_EQ (shownTempo->getFloat (), 75.f);
	r.rig.transport->setTracks (nullptr, nullptr);
}

// The time offsets: removing the project start wraps time code into one
// day, at once even for a huge time.
TEST (TransportDeviceOffsets, RemoveTimeOffsetWrapsIntoADay)
{
	DeviceRig r;
	r.device->setProjectStart (TTime (secondsDomain, 3600.));
	struct Row
	{
		double seconds;
		double expected;
	};
	const Row rows[] = {{3600. + 25 * 3600., 3600.}, {7200., 3600.}, {3600. + 1e15, std::fmod (1e15, 86400.)}};
	for (const Row& row : rows)
		EXPECT_NEAR (r.device->removeTimeOffset (TTime (secondsDomain, row.seconds)).seconds (), row.expected, 1e-3);
	EXPECT_DOUBLE_EQ (r.device->addTimeOffset (TTime (secondsDomain, 1.)).seconds (), 3601.);
}

namespace {

std::string storedHex (TransportDevice& device)
{
	FMemoryStream stream;
	FNewArchive writer (&stream, true);
	EXPECT_TRUE (device.store (writer));
	std::string hex;
	const char* digits = "0123456789abcdef";
	for (int64 i = 0; i < stream.getSize (); i++)
	{
		const uint8 b = stream.getData ()[i];
		hex += digits[b >> 4];
		hex += digits[b & 15];
	}
	return hex;
}

/** A second device on the rig's transport. */
struct FreshDevice
{
	IPtr<TransportDevice> device = IPtr<TransportDevice>::adopt (new TransportDevice);
	UValue* value (const char8* key) { return device->getValueByPath (key); }
};

bool loadHex (TransportDevice& device, const std::string& hex)
{
	FMemoryStream stream;
	for (size_t i = 0; i + 1 < hex.size (); i += 2)
	{
		const uint8 b = uint8 (std::stoi (hex.substr (i, 2), nullptr, 16));
		stream.write (&b, 1, nullptr);
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	return device.load (reader);
}

} // namespace

// The binary form, bytes pinned: it reads back, the older version leaves
// precount, the "use" switches and the MIDI modes alone, an unknown version
// or a short stream changes nothing, and stored modes outside their lists
// are taken into them.
TEST (TransportDeviceStoredForms, BinaryFormRoundTripsWithPinnedBytes)
{
	DeviceRig r;
	r.device->setCycleSeconds (2.0, 6.0);
	r.device->setPreRollSeconds (1.5);
	r.device->setCycleOn (true);
	r.value ("metronomeOn")->setValue (1);
	r.value ("usePostRoll")->setValue (1);
	r.value ("midiRecordMode")->setValue (2);
	const std::string hex = storedHex (*r.device);
	EXPECT_EQ (hex.substr (0, 8), "01003254") << "version 0x54320001";
	EXPECT_EQ (hex.size (), 2u * (4 + 5 * 20 + 10 * 4)) << "five times, eight switches, two modes";
	// version; position 0 s (value, type 1, period 1); cycle on; locators 2
	// and 6 s; punch off, off; pre-roll 1.5 s; post-roll 0; click on, sync
	// off; precount off; use pre-roll off, use post-roll on; MIDI modes 2, 0.
	const std::string pinned =
	    "01003254" "0000000000000000" "01000000" "000000000000f03f" "01000000"
	    "0000000000000040" "01000000" "000000000000f03f" "0000000000001840" "01000000" "000000000000f03f"
	    "00000000" "00000000"
	    "000000000000f83f" "01000000" "000000000000f03f" "0000000000000000" "01000000" "000000000000f03f"
	    "01000000" "00000000" "00000000" "00000000" "01000000" "02000000" "00000000";
	EXPECT_EQ (hex, pinned);

	FreshDevice fresh;
	ASSERT_TRUE (loadHex (*fresh.device, pinned));
	EXPECT_EQ (storedHex (*fresh.device), pinned);
	EXPECT_DOUBLE_EQ (fresh.device->getLeftLocatorSeconds (), 2.0);
	EXPECT_DOUBLE_EQ (fresh.device->getPreRollSeconds (), 1.5);
	EXPECT_EQ (fresh.value ("midiRecordMode")->getValue (), 2);
	EXPECT_TRUE (fresh.device->isUsePostRoll ());

	// Version 0 stops after the sync switch.
	std::string older = pinned.substr (0, pinned.size () - 2 * 5 * 4);
	older.replace (0, 8, "00003254");
	fresh.value ("precountOn")->setValue (1);
	fresh.value ("usePostRoll")->setValue (0);
	ASSERT_TRUE (loadHex (*fresh.device, older));
	EXPECT_EQ (fresh.value ("precountOn")->getValue (), 1);
	EXPECT_FALSE (fresh.device->isUsePostRoll ());

	std::string unknown = pinned;
	unknown.replace (0, 8, "02003254");
	EXPECT_FALSE (loadHex (*fresh.device, unknown));
	EXPECT_FALSE (loadHex (*fresh.device, pinned.substr (0, 40))) << "short";
	EXPECT_EQ (fresh.value ("precountOn")->getValue (), 1) << "unchanged";

	std::string wild = pinned;
	wild.replace (wild.size () - 16, 8, "ffffff7f");
	ASSERT_TRUE (loadHex (*fresh.device, wild));
	EXPECT_EQ (fresh.value ("midiRecordMode")->getValue (), 2) << "taken into the list";
}

// The attribute form: switches written only when on, the times in seconds,
// the modes always; reading back restores them and a missing roll reads 0.
TEST (TransportDeviceStoredForms, AttributeFormRoundTrips)
{
	DeviceRig r;
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (r.device->storeAttributes (*attributes));
	for (const char8* absent : {"CycleOn", "PreRollTime", "UsePreRoll", "MetronomeOn", "AyncActive", "PrecountOn"})
		EXPECT_FALSE (attributes->hasAttribute (absent)) << absent;
	for (const char8* present : {"Cycle Left", "Cycle Right", "RecordMode", "CycleRecordMode", "AudioRecordMode", "Time"})
		EXPECT_TRUE (attributes->hasAttribute (present)) << present;

	r.device->setCycleSeconds (3.0, 7.0);
	r.device->setCycleOn (true);
	r.device->setPostRollSeconds (2.0);
	r.value ("precountOn")->setValue (1);
	r.value ("audioRecordMode")->setValue (1);
	attributes = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (r.device->storeAttributes (*attributes));
	FreshDevice fresh;
	fresh.device->setPreRollSeconds (4.0);
	ASSERT_TRUE (fresh.device->loadAttributes (*attributes));
	EXPECT_TRUE (fresh.device->isCycleOn ());
	EXPECT_DOUBLE_EQ (fresh.device->getRightLocatorSeconds (), 7.0);
	EXPECT_DOUBLE_EQ (fresh.device->getPostRollSeconds (), 2.0);
	EXPECT_DOUBLE_EQ (fresh.device->getPreRollSeconds (), 0.0) << "missing: 0";
	EXPECT_EQ (fresh.value ("precountOn")->getValue (), 1);
	EXPECT_EQ (fresh.device->getAudioRecordMode (), 1);
	attributes->setInt ("AudioRecordMode", 99);
	attributes->removeAttribute ("CycleOn");
	ASSERT_TRUE (fresh.device->loadAttributes (*attributes));
	EXPECT_EQ (fresh.device->getAudioRecordMode (), 2) << "taken into the list";
	EXPECT_FALSE (fresh.device->isCycleOn ());
}

// The position goes with the attribute form ("Time", seconds) and comes
// back as the position and the start position, within the length the
// project gave the reader; a set without it leaves the position alone.
TEST (TransportDeviceStoredForms, ThePositionComesBackWithinTheProjectsLength)
{
	const struct
	{
		const char* what;
		double stored, length, expected;
		bool keep;
	} cases[] = {
	    {"inside the project", 12.5, 60, 12.5, true},
	    {"at the start", 0, 60, 0, true},
	    {"beyond the project's end", 90, 60, 60, true},
	    {"no stored position", 12.5, 60, 3, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		DeviceRig r;
		r.device->locate (TTime (secondsDomain, c.stored), TransportDevice::kLocateSetup);
		r.run (0.1);
		ASSERT_DOUBLE_EQ (r.device->getPositionSeconds (), c.stored);
		auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
		ASSERT_TRUE (r.device->storeAttributes (*attributes));
		if (!c.keep)
			attributes->removeAttribute ("Time");
		FreshDevice fresh;
		fresh.device->setMaximumTime (c.length);
		fresh.device->locate (TTime (secondsDomain, 3), TransportDevice::kLocateSetup);
		ASSERT_TRUE (fresh.device->loadAttributes (*attributes));
		EXPECT_DOUBLE_EQ (fresh.device->getPositionSeconds (), c.expected);
		if (c.keep)
		{
			EXPECT_DOUBLE_EQ (fresh.device->getStartPosition ().seconds (), c.expected);
		}
	}
}

// A project that brings no transport settings (a new one, the studio's
// reset) starts as after a start: the last project's position, locators,
// cycle, punch switches and rolls do not carry over into it.
TEST (TransportDeviceStoredForms, DefaultsLeaveNothingOfTheLastProject)
{
	DeviceRig r;
	r.device->setCycleSeconds (3.0, 7.0);
	r.device->setCycleOn (true);
	r.device->setAutoPunchIn (true);
	r.device->setAutoPunchOut (true);
	r.device->setPreRollSeconds (2.0);
	r.device->setUsePreRoll (true);
	r.device->setPostRollSeconds (1.0);
	r.device->setUsePostRoll (true);
	r.device->locate (TTime (secondsDomain, 11.4), TransportDevice::kLocateSetup);
	r.run (0.1);
	ASSERT_DOUBLE_EQ (r.device->getPositionSeconds (), 11.4);
	ASSERT_TRUE (r.rig.transport->isPunchOutEnabled ());

	r.device->initDefaults ();
	// The new project hands its tracks to the transport before the timer's
	// tick carries the locate out: that notice, and an idle step after it,
	// find the transport still standing at the last project's place.
	r.rig.transport->setTracks (nullptr, nullptr);
	r.idleNow ();
	EXPECT_DOUBLE_EQ (r.device->getDisplayPositionSeconds (), 0.0) << "the notice before the locate";
	r.run (0.1);
	EXPECT_DOUBLE_EQ (r.device->getPositionSeconds (), 0.0);
	EXPECT_DOUBLE_EQ (r.device->getStartPosition ().seconds (), 0.0);
	EXPECT_DOUBLE_EQ (r.rig.transport->getPositionSeconds (), 0.0) << "the engine located too";
	EXPECT_FALSE (r.device->isCycleOn ());
	EXPECT_DOUBLE_EQ (r.device->getLeftLocatorSeconds (), 0.0);
	EXPECT_DOUBLE_EQ (r.device->getRightLocatorSeconds (), 0.0);
	EXPECT_FALSE (r.device->isAutoPunchIn ());
	EXPECT_FALSE (r.device->isAutoPunchOut ());
	EXPECT_FALSE (r.rig.transport->isPunchInEnabled () || r.rig.transport->isPunchOutEnabled ());
	EXPECT_DOUBLE_EQ (r.device->getPreRollSeconds (), 0.0);
	EXPECT_DOUBLE_EQ (r.device->getPostRollSeconds (), 0.0);
	EXPECT_FALSE (r.device->isUsePreRoll () || r.device->isUsePostRoll ());
}

// The locate-marker menu lists the position markers of the marker track
// (named, or "Marker n"), no cycle marker; choosing one locates there.
TEST (TransportDeviceMenus, TheLocateMarkerMenuListsPositionMarkersAndLocates)
{
	DeviceRig r;
	auto* menuValue = dynamic_cast<UMenuValue*> (r.value ("locateMarkerMenu"));
	ASSERT_TRUE (menuValue);
	EXPECT_EQ (r.value ("locateMarkerMenu"), menuValue) << "made once, kept";
	auto items = [&] {
		menuValue->beforePopup ();
		std::vector<std::string> out;
		for (int32 i = 0; i < menuValue->getMenu ()->countItems (); i++)
		{
			UMenuItem* item = menuValue->getMenu ()->getItem (i);
			out.push_back (std::string (String (item->getTitle ()).text8 ()) + "|" + std::to_string (item->getTag ()));
		}
		return out;
	};
	EXPECT_TRUE (items ().empty ()) << "no marker track";

	auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));
	r.device->setMarkerProvider (track.get ());
	track->getChildNode ()->insertChild (new MRangeMarkerEvent (1.0, 2.0, u"Chorus", 1));
	EXPECT_TRUE (items ().empty ()) << "only cycle markers";
	track->getChildNode ()->insertChild (new MMarkerEvent (2.0, u"Verse", 1));
	track->getChildNode ()->insertChild (new MMarkerEvent (5.0, u"", 3));
	EXPECT_EQ (items (), (std::vector<std::string>{"Verse|1", "Marker 3|3"}));
	EXPECT_EQ (menuValue->getValue (), -1) << "nothing chosen";

	menuValue->setValueAndNotify (3);
	r.run (0.1);
	EXPECT_NEAR (r.position (), 5.0, 1e-9);
	menuValue->setValueAndNotify (1);
	r.run (0.1);
	EXPECT_NEAR (r.position (), 2.0, 1e-9);
	r.device->setMarkerProvider (nullptr);
}

// The switch commands check the menu item that asks and the first item of
// the controller's menu bar that carries the switch's tag and runs no other
// command, as the switch stands.
TEST (TransportDeviceMenus, SwitchCommandsCheckTheirMenuItems)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	DeviceRig r;
	auto* bar = new UMenuBar; // the controller takes it over
	auto* menu = new UMenu (u"Transport");
	bar->appendMenu (menu);
	UCommandMenuItem* tagged = menu->appendItem (u"Metronome", TransportDevice::kMetronomeOnTag, nullptr);
	auto other = IPtr<GCommand>::adopt (new GCommand ("Transport", "Something Else"));
	UCommandMenuItem* foreign = menu->appendItem (u"Cycle elsewhere", TransportDevice::kCycleTag, other.get ());
	controller.setMenuBar (bar);
	auto asking = IPtr<UCommandMenuItem>::adopt (new UCommandMenuItem (u"Cycle"));
	auto ask = [&] (const char8* name, UMenuItem* item) {
		auto action = IPtr<GAction>::adopt (new GAction ("Transport", name));
		if (item)
			action->setObjectAttribute ("CommandMenuItem", item, false);
		auto message = IPtr<FMessage>::adopt (new FMessage ("CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return r.device->handleMessage (message.get ());
	};
	struct Row
	{
		const char8* command;
		bool on;
	};
	for (const Row& row : {Row {"Cycle", true}, Row {"Cycle", false}, Row {"Metronome On", true}, Row {"Metronome On", false}})
	{
		SCOPED_TRACE (std::string (row.command) + (row.on ? " on" : " off"));
		r.value (row.command == std::string ("Cycle") ? "cycle" : "metronomeOn")->setValue (row.on ? 1 : 0);
		EXPECT_EQ (ask (row.command, asking.get ()), 1);
		EXPECT_EQ (asking->isChecked (), row.on);
		if (row.command == std::string ("Metronome On"))
		{
			EXPECT_EQ (tagged->isChecked (), row.on);
		}
	}
	EXPECT_FALSE (foreign->isChecked ()) << "it runs another command";
	controller.setMenuBar (nullptr);
}

// A mouse scrub: from a stopped or playing transport it stands at the press
// in shuttle mode, follows the provider towards the mouse and ends where the
// mouse let go, out of shuttle mode; refused while armed to record.
// The position dragged along the ruler: requested at every step while the
// transport stands, then located where the drag ended. The locate is the
// device's own: it must not be taken for a locate the transport was given
// elsewhere (the transport still stood at the old place when the device
// heard its own position change, and the drag ended where it began).
TEST (TransportDeviceScrub, APositionDraggedAlongTheRulerLocatesWhereItEnds)
{
	for (const bool settle : {false, true})
	{
		SCOPED_TRACE (settle ? "the requests settled first" : "the locate at once");
		DeviceRig r;
		r.locate (5.0);
		ASSERT_NEAR (r.position (), 5.0, 1e-9);
		for (double at = 1.5; at <= 3.0 + 1e-9; at += 0.25)
		{
			r.device->requestPosition (TTime (secondsDomain, at), false);
			r.run (0.02);
		}
		if (settle)
			r.run (0.2);
		r.device->locate (TTime (secondsDomain, 3.0), 0);
		r.run (0.5);
		EXPECT_NEAR (r.position (), 3.0, 1e-9);
		EXPECT_NEAR (r.device->getPositionTime ().seconds (), 3.0, 1e-9);
		EXPECT_NEAR (r.device->getDisplayPositionSeconds (), 3.0, 1e-9);
	}
}

TEST (TransportDeviceScrub, AMouseScrubFollowsTheMouseAndEndsWhereItLetGo)
{
	for (const bool playing : {false, true})
	{
		DeviceRig r;
		r.locate (1.0);
		if (playing)
		{
			EXPECT_EQ (r.command ("Start"), 1);
			r.run (0.2);
			EXPECT_TRUE (r.running ());
		}
		ASSERT_TRUE (r.device->beginMouseScrub (TTime (secondsDomain, 2.0))) << playing;
		EXPECT_TRUE (r.device->isMouseScrubbing ());
		EXPECT_EQ (r.rig.transport->getTransportMode (), ITransport::kShuttle);
		EXPECT_NEAR (r.device->getShuttleClockProvider ()->getPosition (), 2.0, 1e-9);
		r.run (0.1);
		EXPECT_FALSE (r.running ()) << "a playing transport stops for the scrub";
		// The plain provider moves along the clock at the speed it was given.
		r.device->mouseScrubTo (TTime (secondsDomain, 3.0));
		r.run (0.1);
		r.device->mouseScrubTo (TTime (secondsDomain, 3.0));
		const double reached = r.device->getDisplayPositionSeconds ();
		EXPECT_GT (reached, 2.1) << "towards the mouse";
		EXPECT_LE (reached, 3.0 + 0.1 * TransportDevice::kMaxMouseScrubSpeed);
		r.device->endMouseScrub (TTime (secondsDomain, 2.75));
		EXPECT_FALSE (r.device->isMouseScrubbing ());
		EXPECT_EQ (r.rig.transport->getTransportMode (), ITransport::kInternal);
		r.run (0.1);
		EXPECT_NEAR (r.position (), 2.75, 1e-9);
		EXPECT_NEAR (r.device->getPositionTime ().seconds (), 2.75, 1e-9);
		EXPECT_FALSE (r.running ());
	}
	DeviceRig r;
	r.value ("record")->setValueAndNotify (1);
	r.run (0.1);
	EXPECT_FALSE (r.device->beginMouseScrub (TTime (secondsDomain, 2.0))) << "armed to record";
	EXPECT_NE (r.rig.transport->getTransportMode (), ITransport::kShuttle);
	r.device->mouseScrubTo (TTime (secondsDomain, 3.0));
	r.device->endMouseScrub (TTime (secondsDomain, 3.0));
	EXPECT_FALSE (r.device->isMouseScrubbing ());
}

// Playback stops at the project's end, also when it was started there (the
// display, already at the end, never moves); a take runs on past it.
TEST (TransportDeviceCommands, PlaybackStopsAtTheProjectsEnd)
{
	struct Row
	{
		const char8* what;
		double from;
		bool record;
		bool runsOn;
	};
	const Row rows[] = {
	    {"played up to the end", 3599.5, false, false},
	    {"played from the end", 3600, false, false},
	    {"recorded from the end", 3600, true, true},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.what);
		DeviceRig r;
		r.locate (row.from);
		EXPECT_EQ (r.command (row.record ? "Record" : "Start"), 1);
		r.run (1.5);
		EXPECT_EQ (r.running (), row.runsOn);
		if (row.runsOn)
			EXPECT_GT (r.position (), 3600.5);
		else
		{
			EXPECT_NEAR (r.position (), 3600., 0.05);
			EXPECT_NEAR (r.device->getDisplayPositionSeconds (), 3600., 0.05);
			EXPECT_EQ (r.value ("stop")->getValue (), 1) << "the stop is lit";
		}
	}
}

// Driven by an outside clock (time code), the transport is not stopped from
// here: past the project's end its Stop only lights, and no tick presses it
// (it was pressed on every tick while the clock ran on).
TEST (TransportDeviceCommands, PastTheEndUnderAnOutsideClockNoTickPressesStop)
{
	struct StopPresses : IApplicationEventHook
	{
		const IValue* stop = nullptr;
		int32 count = 0;
		tresult queryInterface (const TUID, void** obj) override
		{
			*obj = nullptr;
			return kNoInterface;
		}
		uint32 addRef () override { return 1; }
		uint32 release () override { return 1; }
		tresult onValueChanged (IValue* value) override
		{
			count += value == stop ? 1 : 0;
			return kResultOk;
		}
	} presses;
	DeviceRig r;
	presses.stop = static_cast<IValue2*> (r.value ("stop"));
	r.rig.transport->setTransportMode (ITransport::kExternal);
	r.rig.transport->locateNow (TTime (secondsDomain, 3599.));
	r.rig.transport->start ();
	ASSERT_TRUE (UValue::addApplicationEventHook (&presses));
	for (double at = 3599.1; at < 3602.; at += 0.1)
	{
		r.rig.transport->advanceTo (at);
		r.run (0.1);
	}
	EXPECT_TRUE (UValue::removeApplicationEventHook (&presses));
	EXPECT_GT (r.position (), 3600.5) << "the outside clock runs on";
	EXPECT_TRUE (r.running ());
	EXPECT_EQ (presses.count, 0) << "Stop pressed by the idle step";
	EXPECT_EQ (r.value ("stop")->getValue (), 1) << "the stop is lit";
	r.rig.transport->setTransportMode (ITransport::kInternal);
}
