// The transport device as the running live application has it, with the
// program's own start-up hooks (a process of its own): the device's
// commands join the edition's, its keys reach it, and a new project's setup
// and marker track reach it.
#include "live/livetestsupport.h"

#include "editors/transport/transportdevice.h"
#include "editors/transport/ttimecontrol.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "live/pveloraliveapplication.h"
#include "live/vxmaincontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "transport/tgtransport.h"
#include "ui/controllers/icontroller.h"
#include "values/uvalue.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"

#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// The transport device's commands join the edition's in the running
// program: a name both tables hold is one command with the edition's keys,
// a key the edition binds stays the edition's, and the device's own keys
// reach the device.
void transportKeysStage ()
{
	std::vector<std::string> names;
	auto addName = [&] (const GCommandRecord& record) {
		if (std::string (record.category) == "Transport" && std::find (names.begin (), names.end (), record.name) == names.end ())
			names.push_back (record.name);
	};
	for (int32 i = 0; i < PVeloraLiveApplication::countCommandRecords (); i++)
		addName (PVeloraLiveApplication::commandRecords ()[i]);
	for (int32 i = 0; i < TransportDevice::kCommandCount; i++)
		addName (TransportDevice::commandRecords ()[i]);

	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Keys")};
	run.script.add ([&] {
		if (!run.main ())
			return false;
		GCommandManager& commands = GCommandManager::instance ();
		auto keysOf = [&] (const char8* name) {
			std::vector<GKeyCommand*> keys;
			commands.collectKeys ("Transport", name, keys);
			std::vector<uint32> numbers;
			for (GKeyCommand* key : keys)
				numbers.push_back (key->getKeyNumber ());
			return numbers;
		};
		auto key = [] (char16 character, uint8 virtualKey, uint8 modifiers) {
			return GKeyCommand ("Transport", "x", UKeyCode (character, virtualKey, modifiers)).getKeyNumber ();
		};
		struct Case
		{
			const char8* name;
			std::vector<uint32> keys;
		};
		const Case cases[] = {
		    {"Record", {key (0, kVKeyMultiply, 0), key (0, kVKeyReturn, kShiftModifier)}},
		    {"Retrospective Record", {key (0, kVKeyMultiply, kShiftModifier)}},
		    {"Auto Punch In", {key ('i', 0, 0)}},
		    {"Metronome On", {key ('c', 0, 0)}},
		    {"Exchange Time Formats", {key ('.', 0, 0)}},
		    {"Recall Cycle Marker 4", {key (0, kVKeyNumpad0 + 4, kShiftModifier)}},
		    {"Use External Sync", {}},   // "t" is the edition's "Use MTC"
		    {"Input Right Locator", {}}, // Shift+R is the edition's "Record Enable"
		    {"Goto End", {}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE (c.name);
			EXPECT_TRUE (commands.findCommand ("Transport", c.name));
			EXPECT_EQ (keysOf (c.name), c.keys);
		}
		GCommandCategory* transport = commands.findCategory ("Transport");
		EXPECT_EQ (transport ? transport->countCommands () : 0, int32 (names.size ())) << "one command per name";

		// The device's key reaches the device; the edition's "t" the edition.
		TransportDevice* device = TransportDevice::instance ();
		EXPECT_TRUE (device);
		if (!device)
			return true;
		EXPECT_FALSE (device->isAutoPunchIn ());
		EXPECT_TRUE (commands.performKeyCommand (UKeyCode ('i', 0, 0)));
		EXPECT_TRUE (device->isAutoPunchIn ());
		EXPECT_TRUE (commands.performKeyCommand (UKeyCode ('i', 0, 0)));
		EXPECT_FALSE (device->isAutoPunchIn ());
		EXPECT_TRUE (commands.performKeyCommand (UKeyCode ('t', 0, 0)));
		EXPECT_FALSE (device->isSyncActive ());

		// A new project from the start view: its setup reaches the device.
		EXPECT_TRUE (run.pressNewProject ());
		return true;
	});
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* document = root ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr;
		if (!document)
			return false; // the project is still being made
		TransportDevice* device = TransportDevice::instance ();
		TGTransport* transport = TGTransport::current ();
		const PArrangeSetup* setup = document->getArrangeSetup ();
		EXPECT_TRUE (device && transport && setup);
		if (!device || !transport || !setup)
			return true;
		EXPECT_EQ (transport->getFrameRateType (), setup->frameType);
		EXPECT_EQ (device->getDisplayDomainType (), setup->timeType);
		EXPECT_DOUBLE_EQ (device->getProjectStart ().seconds (), setup->start.seconds ());
		EXPECT_DOUBLE_EQ (device->getPositionMaximum (), root->getLength ());
		EXPECT_EQ (static_cast<void*> (device->getMarkerProvider ()),
		           static_cast<void*> (dynamic_cast<IMarkerTrack*> (root->getMarkerTrack ())))
		    << "the marker commands reach the shown project's marker track";
		EXPECT_TRUE (device->getMarkerProvider ());

		// The input commands reach the transport bar on the project page
		// (its controller is not the window's): the left locator's display
		// takes the focus and edits, then the position's.
		UDesktop* desktop = UDesktop::instance ();
		for (const char8* input : {"Input Left Locator", "Input Position"})
		{
			auto action = adoptPtr (new GAction ("Transport", input));
			action->interpret (true);
			auto* focused = FCast<TTimeControl> (desktop ? desktop->getFocusView () : nullptr);
			EXPECT_TRUE (focused) << input;
			if (!focused)
				continue;
			EXPECT_TRUE (focused->isEditingFields ()) << input;
			EXPECT_EQ (focused->getValue (),
			           device->getValueByPath (ConstString (input) == ConstString ("Input Position") ? "time" : "cycleLeftTime"))
			    << input;
		}
		if (desktop)
			desktop->setFocusView (nullptr);
		return true;
	});
	EXPECT_TRUE (run.run ());
}

} // namespace

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveTransportStage, Run)
{
	if (!std::getenv ("VD_TRANSPORT_STAGE"))
		GTEST_SKIP () << "a stage of LiveTransport, which starts it";
	transportKeysStage ();
}

TEST (LiveTransport, TheDevicesCommandsJoinTheEditionsAndItsKeysReachIt)
{
	livetest::runStage ("VD_TRANSPORT_STAGE", "1", "LiveTransportStage.Run");
}
