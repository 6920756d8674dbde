#include "editors/transport/tsyncdialog.h"

#include "editors/transport/pmidiportselector.h"
#include "editors/transport/transportdevice.h"
#include "editors/midi/midiviews_testsupport.h"
#include "editors/midi/pmidisetupview.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/ports/loopbackmidibackend.h"
#include "devices/ports/midibackend.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pportregistry.h"
#include "ports/testsupport/portsetupscope.h"
#include "devices/studio/pstudio.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"
#include "transport/tgtransport.h"
#include "midi/devices/pmididevices.h"
#include "midi/sync/tmclgenerator.h"
#include "midi/sync/tmtcgenerator.h"
#include "midi/sync/tmtcreader.h"
#include "midi/system/posxmidi.h"
#include "transport/transport_testsupport.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/views/uview.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A sync device of the studio by name: it records what it hears and keeps
// one stored setting.
class FakeSyncDevice : public PDevice
{
public:
	explicit FakeSyncDevice (const char8* name) : PDevice (name) {}
	std::vector<std::string> heard;
	int32 setting = 0;
	int32 handleMessage (FMessage* message) override
	{
		if (message)
			heard.push_back (message->getId ());
		return PDevice::handleMessage (message);
	}
	bool storeAttributes (FAttributes& a) override
	{
		a.setInt ("Setting", setting);
		return true;
	}
	bool loadAttributes (FAttributes& a) override
	{
		a.getInt32 ("Setting", setting);
		return true;
	}
	bool heardMessage (const char8* id) const { return std::find (heard.begin (), heard.end (), id) != heard.end (); }
};

// A MIDI generator of the studio: counts how often it re-reads its ports.
class FakeGenerator : public FakeSyncDevice
{
public:
	using FakeSyncDevice::FakeSyncDevice;
	int32 resets = 0;
	bool resetDevice () override
	{
		resets++;
		return true;
	}
};

std::string settingsBytes ()
{
	FDefaults* group = TransportDevice::settings ();
	FAttributes a;
	group->storeAttributes (a);
	FMemoryStream stream;
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet ("Transport", a);
	return std::string (reinterpret_cast<const char*> (stream.getData ()), size_t (stream.getSize ()));
}

struct SyncRig
{
	IPtr<UpdateHandler> own;
	transporttest::Rig rig;
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	IPtr<TransportDevice> device;
	std::map<std::string, FakeSyncDevice*> fakes;

	explicit SyncRig (std::vector<const char8*> names)
	{
		if (!UpdateHandler::current ())
			own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		FDefaultPool::instance ().removeGroup ("Transport", 0);
		TSyncDialog::declareDefaults ();
		for (const char8* name : names)
		{
			auto* fake = new FakeSyncDevice (name);
			EXPECT_TRUE (studio->addDevice (fake, 0)) << name;
			fakes[name] = fake;
		}
		device = adoptPtr (new TransportDevice);
	}
	~SyncRig ()
	{
		rig.transport->stop ();
		device = nullptr;
		FDefaultPool::instance ().removeGroup ("Transport", 0);
	}
	UValue* value (TSyncDialog& dialog, const char8* name)
	{
		UValue* v = dialog.findValue (name);
		EXPECT_TRUE (v) << name;
		return v;
	}
	void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
};

} // namespace

// Live changes reach the device, the sync devices and the settings at
// once; Cancel (and every close but OK) puts back the settings byte for
// byte and selects the old source again.
TEST (SyncDialog, LiveChangesActAndCancelRestoresTheSnapshot)
{
	SyncRig r ({"MTC Reader", "9-Pin Device 1", "MMC Master"});
	TransportDevice::settings ()->setString8 ("TimecodeSource", "MTC Reader");
	r.device->reloadSyncDevices ();
	r.fakes["MTC Reader"]->setting = 5;
	const std::string before = settingsBytes ();
	const int32 lockBefore = r.device->getLockValue ();
	EXPECT_EQ (lockBefore, 16) << "8 frames by default, doubled";

	auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
	EXPECT_EQ (TSyncDialog::getOpen (), dialog.get ());
	EXPECT_EQ (r.value (*dialog, "syncmtc")->getValue (), 1);
	EXPECT_EQ (r.value (*dialog, "synctype")->getValue (), 1);
	r.value (*dialog, "sync9pin1")->setValueAndNotify (1);
	EXPECT_EQ (r.value (*dialog, "syncmtc")->getValue (), 0) << "one source at a time";
	EXPECT_STREQ (TransportDevice::settings ()->getString8 ("TimecodeSource"), "9-Pin Device 1");
	EXPECT_EQ (r.device->getTimecodeSource (), r.fakes["9-Pin Device 1"]);
	EXPECT_TRUE (r.fakes["9-Pin Device 1"]->heardMessage ("SelectedTimecodeSource"));
	r.value (*dialog, "machsimple")->setValueAndNotify (1);
	EXPECT_STREQ (TransportDevice::settings ()->getString8 ("MachineControl"), "MMC Master");
	EXPECT_EQ (r.value (*dialog, "machmidi")->getValue (), 1);

	// The lock value holds even numbers and steps by 2.
	UValue* lock = r.value (*dialog, "synclockframes");
	lock->setValueAndNotify (7);
	EXPECT_EQ (lock->getValue (), 6);
	EXPECT_EQ (r.device->getLockValue (), 6);
	lock->increment ();
	EXPECT_EQ (r.device->getLockValue (), 8);
	r.value (*dialog, "syncfreerunmode")->setValueAndNotify (1);
	EXPECT_FALSE (r.value (*dialog, "syncdropoutframes")->isEnabled ()) << "free run: no drop-out time";
	EXPECT_EQ (r.device->getTimecodeFlags () & 2, 2);
	r.value (*dialog, "machallowcycle")->setValueAndNotify (0);
	EXPECT_EQ (r.device->getMachineControlFlags () & TransportDevice::kMachineAllowCycle, 0);
	r.value (*dialog, "mclinstop")->setValueAndNotify (1);
	r.fakes["MTC Reader"]->setting = 9;

	dialog->close (false);
	EXPECT_EQ (settingsBytes (), before) << "the settings as they were";
	EXPECT_EQ (r.device->getTimecodeSource (), r.fakes["MTC Reader"]) << "the old source selected again";
	EXPECT_EQ (r.device->getLockValue (), lockBefore);
	EXPECT_EQ (r.device->getTimecodeFlags (), 0);
	EXPECT_NE (r.device->getMachineControlFlags () & TransportDevice::kMachineAllowCycle, 0);
	EXPECT_EQ (r.fakes["MTC Reader"]->setting, 5) << "the device's own settings back";
	EXPECT_EQ (TSyncDialog::getOpen (), nullptr);

	// Without a skin to run the template the dialog closes as a close box
	// does: nothing stays.
	auto again = adoptPtr (new TSyncDialog (r.device.get ()));
	r.value (*again, "sync9pin1")->setValueAndNotify (1);
	EXPECT_TRUE (again->run ());
	EXPECT_EQ (settingsBytes (), before);
}

// OK keeps and stores: "LockFrames" as half the lock value, the drop-out
// and inhibit times, the flags and the machine options.
TEST (SyncDialog, OkStoresTheSettings)
{
	SyncRig r ({"MTC Reader"});
	auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
	r.value (*dialog, "synclockframes")->setValueAndNotify (14);
	r.value (*dialog, "syncdropoutframes")->setValueAndNotify (25);
	r.value (*dialog, "syncinhibitmsecs")->setValueAndNotify (1200);
	r.value (*dialog, "syncautodetectframerate")->setValueAndNotify (1);
	r.value (*dialog, "machsendstill")->setValueAndNotify (0);
	r.value (*dialog, "syncmtc")->setValueAndNotify (1);
	dialog->close (true);
	FDefaults* group = TransportDevice::settings ();
	EXPECT_EQ (group->getIntValue ("LockFrames"), 7);
	EXPECT_EQ (group->getIntValue ("DropOutFrames"), 25);
	EXPECT_EQ (group->getIntValue ("InhibitMilliseconds"), 1200);
	EXPECT_EQ (group->getIntValue ("TimecodeFlags"), 1);
	EXPECT_EQ (group->getIntValue ("machsendstill"), 0);
	EXPECT_STREQ (group->getString8 ("TimecodeSource"), "MTC Reader");
	// A new device reads the frames back doubled.
	auto fresh = adoptPtr (new TransportDevice);
	EXPECT_EQ (fresh->getLockValue (), 14);
	EXPECT_EQ (fresh->getDropOutFrames (), 25);
}

// Choices whose device the studio lacks cannot be made; "Start" starts the
// transport and "Sync Active" switches sync, both at once.
TEST (SyncDialog, MissingDevicesAreDisabledAndStartAndSyncActiveAct)
{
	// The deck is there, but no current audio device offers the driver's
	// positioning: that choice cannot be made either.
	SyncRig r ({"MTC Reader", "Chronel", "KPX Multitrack"});
	ASSERT_FALSE (PTiroxManager::instance () && PTiroxManager::instance ()->hasSyncSupport ());
	TransportDevice::settings ()->setString8 ("TimecodeSource", "MTC Reader");
	r.device->reloadSyncDevices ();
	auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
	struct Case
	{
		const char8* name;
		bool enabled;
	};
	const Case cases[] = {{"syncnone", true},       {"syncmtc", true},         {"syncchronel", true},
	                      {"sync9pin1", false},     {"syncpacelink", false},   {"machpacelink", false},
	                      {"machchronel", false},   {"mcslavemidi", false},    {"machnone", true},
	                      {"syncqdrv", false},
	                      // no 9-pin device: its settings cannot act
	                      {"machallowcycle", false}, {"machfollowsjog", false}, {"machfollowsmouse", false},
	                      {"machsendstill", false},  {"machsendshuttle", false}};
	for (const Case& c : cases)
		EXPECT_EQ (r.value (*dialog, c.name)->isEnabled (), c.enabled) << c.name;

	r.value (*dialog, "syncDialogSyncActive")->setValueAndNotify (1);
	r.flush ();
	EXPECT_TRUE (r.device->isSyncActive ());
	EXPECT_TRUE (r.fakes["MTC Reader"]->heardMessage ("SyncActivate"));
	r.device->getValueByPath ("syncActive")->setValueAndNotify (0);
	r.flush ();
	EXPECT_EQ (r.value (*dialog, "syncDialogSyncActive")->getValue (), 0) << "the dialog follows the device";

	r.value (*dialog, "syncDialogStart")->setValueAndNotify (1);
	r.flush ();
	EXPECT_EQ (r.device->getValueByPath ("start")->getValue (), 1) << "the transport was started";
	dialog->close (true);
}

// One 9-pin device in the studio makes the 9-pin settings act.
TEST (SyncDialog, NinePinSettingsActWithANinePinDevice)
{
	SyncRig r ({"Chronel 9-Pin"});
	auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
	for (const char8* name : {"machallowcycle", "machfollowsjog", "machfollowsmouse", "machsendstill", "machsendshuttle"})
		EXPECT_TRUE (r.value (*dialog, name)->isEnabled ()) << name;
	dialog->close (false);
}

// The send-port lists: the system MIDI outputs (no input), a click or
// Return toggles one, keyboard moves do not; every edit is stored at once
// and the generator re-reads it. Cancel puts the list back and tells the
// generator again; a port that goes leaves the list at once.
TEST (SyncDialog, SendPortListsStoreAtOnceAndCancelPutsThemBack)
{
	PortSetupScope portSetup; // what the MIDI ports leave in the registry
	SyncRig r ({"MTC Reader"});
	LoopbackMidiBackend loopback;
	MidiBackendScope scope {loopback};
	loopback.addEndpoint (false, "Desk", 31);
	const uint32 slave = loopback.addEndpoint (false, "Slave", 32);
	loopback.addEndpoint (true, "Keys", 33);
	auto midi = adoptPtr (new POSXMidi);
	midi->openPorts ();
	auto* generator = new FakeGenerator ("MIDI Clock Generator");
	ASSERT_TRUE (r.studio->addDevice (generator, 0));
	const std::string before = settingsBytes ();
	auto stored = [] {
		std::vector<PPort*> list;
		PPortRegistry::instance ()->loadPortList (list, "Transport", "MCLSendPorts");
		return list;
	};
	{
		auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
		EXPECT_EQ (dialog->getSendPorts (true, false), nullptr) << "made with its view";
		PMidiPortSelectionDef* list = dialog->getSendPorts (true, true);
		ASSERT_EQ (list->countPorts (), 2) << "the two outputs, not the input";
		EXPECT_FALSE (list->isChosen (0));
		EXPECT_FALSE (list->editCell (URect (), 1, 1, true)) << "a keyboard move toggles nothing";
		EXPECT_TRUE (list->editCell (URect (), 1, 1, false));
		EXPECT_EQ (stored (), (std::vector<PPort*>{list->portAt (1)}));
		EXPECT_EQ (generator->resets, 1);
		EXPECT_TRUE (list->toggle (0));
		EXPECT_EQ (stored ().size (), 2u);
		EXPECT_FALSE (list->toggle (2)) << "no such row";
		EXPECT_EQ (generator->resets, 2);
		dialog->close (false);
		EXPECT_EQ (settingsBytes (), before);
		EXPECT_TRUE (stored ().empty ());
		EXPECT_EQ (generator->resets, 3) << "the generator follows the list put back";
	}
	{
		auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
		PMidiPortSelectionDef* list = dialog->getSendPorts (true, true);
		ASSERT_EQ (list->countPorts (), 2);
		auto view = IPtr<UView>::adopt (list->createView (URect (0, 0, 224, 136)));
		auto* selector = dynamic_cast<PMidiPortSelector*> (view.get ());
		ASSERT_TRUE (selector);
		EXPECT_EQ (selector->getSelection (), list) << "the view shows the dialog's list";
		EXPECT_TRUE (selector->isTypeOf ("PMidiPortSelector"));
		view = nullptr;
		EXPECT_TRUE (list->toggle (1));
		dialog->close (true);
		EXPECT_EQ (stored ().size (), 1u) << "OK keeps it";
		// The kept choice shows again; a port that goes leaves the list.
		auto again = adoptPtr (new PMidiPortSelectionDef ("MCLSendPorts", "MIDI Clock Generator"));
		EXPECT_TRUE (again->isChosen (1));
		loopback.removeEndpoint (slave);
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (again->countPorts (), 1);
		EXPECT_FALSE (again->isChosen (0));
	}
	midi->closePorts ();
}

// The generators of the studio, as the program makes them, send to the
// port chosen in the dialog once it is ticked: MIDI clock (Start, then 24
// clocks a quarter) and MIDI time code (quarter frames) while the
// transport plays. Cancel puts the choice back, so they go on sending; a
// choice taken back with OK silences them.
TEST (SyncDialog, TheGeneratorsSendToThePortChosenWhileTheTransportPlays)
{
	PortSetupScope portSetup;
	SyncRig r ({"MTC Reader"});
	LoopbackMidiBackend loopback;
	MidiBackendScope scope {loopback};
	const uint32 out = loopback.addEndpoint (false, "Clock Out", 41);
	loopback.addEndpoint (false, "Other", 42);
	auto midi = adoptPtr (new POSXMidi);
	midi->openPorts ();
	auto* clock = new TMCLGenerator;
	auto* timecode = new TMTCGenerator;
	ASSERT_TRUE (r.studio->addDevice (clock, 0));
	ASSERT_TRUE (r.studio->addDevice (timecode, 0));
	clock->openPorts ();
	timecode->openPorts ();
	PPort* port = midi->findSocketById (41, false);
	ASSERT_TRUE (port);

	struct Case
	{
		bool midiClock;
		uint8 first;  ///< the status byte sent first after the start
		uint8 steady; ///< the status byte sent while playing
	};
	for (const Case c : {Case {true, 0xFA, 0xF8}, Case {false, 0xF1, 0xF1}})
	{
		SCOPED_TRACE (c.midiClock ? "MIDI clock" : "MIDI time code");
		auto play = [&] {
			loopback.takeSent ();
			r.rig.transport->locate (TTime (secondsDomain, 0));
			r.rig.runUntil (r.rig.now () + 0.3);
			loopback.takeSent (); // a song position at the locate
			r.rig.transport->start ();
			r.rig.runUntil (r.rig.now () + 1.0);
			r.rig.transport->stop ();
			r.rig.runUntil (r.rig.now () + 0.3);
			std::vector<uint8> statuses;
			for (const LoopbackMidiBackend::Sent& sent : loopback.takeSent ())
				if (sent.handle == out && !sent.bytes.empty ())
					statuses.push_back (sent.bytes[0]);
			return statuses;
		};
		auto choose = [&] (bool keep) {
			auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
			PMidiPortSelectionDef* list = dialog->getSendPorts (c.midiClock, true);
			for (int32 row = 0; row < list->countPorts (); row++)
			{
				if (list->portAt (row) == port)
				{
					EXPECT_TRUE (list->toggle (row));
				}
			}
			dialog->close (keep);
		};
		EXPECT_TRUE (play ().empty ()) << "nothing chosen, nothing sent";
		choose (true);
		std::vector<uint8> statuses = play ();
		ASSERT_GT (statuses.size (), 20u);
		EXPECT_EQ (statuses.front (), c.first);
		EXPECT_GT (std::count (statuses.begin (), statuses.end (), c.steady), 20);
		choose (false);
		EXPECT_GT (play ().size (), 20u) << "Cancel puts the chosen port back";
		choose (true);
		EXPECT_TRUE (play ().empty ()) << "taken back with OK";
	}
	clock->closePorts ();
	timecode->closePorts ();
	midi->closePorts ();
}

namespace {
/** A panel that keeps the messages it hears. */
class RecordingPanel : public UView
{
public:
	RecordingPanel () : UView (URect (0, 0, 10, 10)) {}
	std::vector<std::string> heard;
	int32 handleMessage (FMessage* message) override
	{
		if (message)
			heard.push_back (message->getId ());
		return UView::handleMessage (message);
	}
};

/** A sync device with a panel of one kind only. */
class PanelDevice : public FakeSyncDevice
{
public:
	PanelDevice (const char8* name, int32 kind) : FakeSyncDevice (name), kind (kind) {}
	int32 kind;
	RecordingPanel* made = nullptr; ///< the last one, borrowed
	CmObject* createView (int32 asked) override
	{
		if (asked != kind)
			return nullptr;
		made = new RecordingPanel;
		return made;
	}
};
} // namespace

// The sync devices' panels: the device the skin element names makes its
// panel of the view's kind (else its setup view), on the element's
// rectangle; the dialog's apply sends each "Apply". The time-code reader's
// panel is its "MTC Input" menu.
TEST (SyncDialog, DevicePanelsOfTheNamedDevicesHearApply)
{
	uitest::HeadlessScope headless;
	// The MIDI devices' views and port choices, as the program's start-up
	// installs them.
	miditest::MidiMakersScope midiViews;
	SyncRig r ({});
	auto* reader = new TMtcReader;
	ASSERT_TRUE (r.studio->addDevice (reader, PStudio::kFixed | PStudio::kHiddenDevice));
	auto* slave = new PanelDevice ("MIDI Machine Control Slave", 100);
	ASSERT_TRUE (r.studio->addDevice (slave, 0));
	auto dialog = adoptPtr (new TSyncDialog (r.device.get ()));
	const URect rect (10, 404, 420, 428);
	struct Case
	{
		const char8* view;
		const char8* device;
		bool made;
	} cases[] = {
	    {"SyncParams", "MTC Reader", true},                   // its panel of kind 101
	    {"MachParams", "MTC Reader", true},                   // no 102: its setup view
	    {"SlaveParams", "MIDI Machine Control Slave", true},  // no 103: its kind 100
	    {"SyncParams", "9-Pin Device 1", false},              // not in the studio
	    {"SendParams", "MTC Reader", false},                  // no such panel
	    {"SyncParams", nullptr, false},
	};
	int32 made = 0;
	std::vector<IPtr<CmObject>> kept; // the views the skin would hold
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.view);
		auto view = IPtr<CmObject>::adopt (dialog->createParameterView (c.view, c.device, rect));
		EXPECT_EQ (view != nullptr, c.made);
		made += c.made ? 1 : 0;
		if (auto* shown = FCast<UView> (view.get ()))
		{
			const URect& frame = shown->getFrame ();
			EXPECT_TRUE (frame.left == rect.left && frame.top == rect.top && frame.right == rect.right &&
			             frame.bottom == rect.bottom);
		}
		kept.push_back (view);
	}
	EXPECT_EQ (dialog->countParameterViews (), made);
	auto panel = IPtr<CmObject>::adopt (dialog->createParameterView ("SyncParams", "MTC Reader", rect));
	auto* custom = dynamic_cast<PMidiCustomSetupView*> (panel.get ());
	ASSERT_TRUE (custom);
	ASSERT_EQ (custom->countChildren (), 1);
	EXPECT_EQ (custom->getChildAt (0)->getName (), String (u"MTC Input"));
	ASSERT_NE (slave->made, nullptr);
	RecordingPanel* recorded = slave->made;
	dialog->applySettings ();
	EXPECT_EQ (recorded->heard, (std::vector<std::string>{"Apply"}));
	dialog->close (true);
	EXPECT_EQ (dialog->countParameterViews (), 0) << "let go with the dialog";
	EXPECT_EQ (recorded->heard.size (), 2u) << "OK applies once more";
}
