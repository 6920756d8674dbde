// What the running live application plugs into the libraries' seams, with
// nothing installed by the test: the pool's "Insert into Project" lands the
// clip on a new track of the shown project as one undo step, a missing file
// is listed in the missing-files window and a missing port in its dialog,
// the device panels and the control room are refused as the edition's
// feature table says and say so, menu items ask the command manager how
// their commands show, and the transport's scrub clock exists and moves its
// play position with the blocks.
#include "live/livetestsupport.h"
#include "live/vxprogramseams.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "editors/devices/paliasportcontroller.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportdescriptor.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "components/fdefaults.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "editors/audiosystem/ptiroxunpluggeddialog.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "editors/mixer/kpxconnectionswindow.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxdirectmonitoringmanager.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/tree/gtree.h"
#include "platform/headless/headlessservices.h"
#include "ui/menus/umenu.h"
#include "core/fmessenger.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "model/context/mcontext.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "model/data/mtransfermatrix.h"
#include "transport/time/ttime.h"
#include "pool/pmissingfileswindow.h"
#include "pool/ppoolconvertoptionsdialog.h"
#include "pool/pooltestsupport.h"
#include "pool/ppool.h"
#include "core/textcodec.h"
#include "ui/controls/ucontrol.h"
#include "values/uvalue.h"
#include "transport/tscrubclockprovider.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::u16string> seamsAlerts;
/** The device manager's alerts (the program shows them as alerts), each
 * with the mixer's output channels as it showed. */
std::vector<std::pair<std::u16string, int32>> seamsDeviceAlerts;

int32 seamsDeviceAlert (const char16* message, const char16*, const char16*, const char16*, int32)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	seamsDeviceAlerts.emplace_back (message ? message : u"", mixer ? mixer->getOutputChannelCount () : -1);
	return 1;
}

/** The device manager's alerts of a kind (its good news is told with the
 * information sign), kept as the plain ones are, with their kinds. */
std::vector<AlertKind> seamsDeviceAlertKinds;

int32 seamsDeviceKindAlert (const char16* message, AlertKind kind, const char16*, const char16*, const char16*,
                            bool*)
{
	seamsDeviceAlertKinds.push_back (kind);
	return seamsDeviceAlert (message, nullptr, nullptr, nullptr, 0);
}

void seamsAlertSeen (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		seamsAlerts.emplace_back (controller->getMessage ().text16 ());
	UWindow::postClose (window);
}

std::vector<MAudioTrackEvent*> seamsAudioTracks (MRoot* root)
{
	std::vector<MAudioTrackEvent*> tracks;
	MDataNode* list = root ? root->getTrackList () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MAudioTrackEvent> (list->childAt (i)))
			tracks.push_back (track);
	return tracks;
}

int32 seamsCommand (const char8* id, const char8* category, const char8* name)
{
	auto action = adoptPtr (new GAction (category, name));
	return action->interpret (std::string (id) == "Interpret");
}

/** The text of the program's newest popup message once the messages
 * posted so far were delivered; empty when none shows. */
std::u16string seamsPopupText ()
{
	for (int32 pass = 0; pass < 3; pass++)
		FMessenger::instance ()->dispatchPending ();
	std::u16string text;
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i); window && window->hasAttribute ("isPopupMsg"))
			if (UView* label = window->getFirstChild ())
				text = label->getName ().text16 ();
	return text;
}

} // namespace

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveProgramSeamsStage, Run)
{
	if (!std::getenv ("VD_SEAMS_STAGE"))
		GTEST_SKIP () << "a stage of LiveProgramSeams, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Seams");
	run.chooser.answers = {folder};
	seamsAlerts.clear ();
	setAlertObserver (seamsAlertSeen);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		VXMainController* main = run.main ();
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
		if (!main || !pool || !pool->getAudioFolderEntry ())
			return false; // the project is still being made

		// The pool's insert at the cursor: no track is selected, so the clip
		// goes onto a new track named after it, at the play position.
		const std::filesystem::path file = std::filesystem::path (folder) / "Guitar.wav";
		livetest::writeMonoWave (file, 44100, 4410, [] (uint32 i) { return uint16 (i * 7); });
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (file.string ().c_str ());
		auto clip = adoptPtr (new PAudioClip (path.get ()));
		EXPECT_TRUE (pool->addMedium (clip.get (), pool->getAudioFolderEntry ()));
		const size_t before = seamsAudioTracks (root).size ();
		std::vector<IPtr<CmObject>> items {IPtr<CmObject>::share (clip.get ())};
		EXPECT_EQ (PPool::insertIntoProject (pool, "Insert into Project at Cursor", items, true, 0), 1);
		EXPECT_EQ (PPool::insertIntoProject (pool, "Insert into Project at Cursor", items, false, 0), 1);
		const std::vector<MAudioTrackEvent*> tracks = seamsAudioTracks (root);
		EXPECT_EQ (tracks.size (), before + 1);
		if (tracks.size () == before + 1)
		{
			MAudioTrackEvent* added = tracks.back ();
			// Named after the clip, made unique among the project's names.
			EXPECT_EQ (std::string (String (added->getNodeName ()).text8 ()).rfind ("Guitar", 0), 0u);
			MDataNode* content = added->getChildNode ();
			EXPECT_TRUE (content && content->countChildren () == 1);
			auto* event = content && content->countChildren () == 1 ? FCast<MAudioEvent> (content->childAt (0)) : nullptr;
			EXPECT_TRUE (event && event->getClip () == clip.get ());
			// All of the clip, 4410 frames at 44100 Hz: heard, not a sliver.
			MContext top (root);
			MContext inside (&top, added);
			EXPECT_NEAR (event ? inside.getGlobalLength (event) : 0., 0.1, 1e-9);
			GAction* step = root->getActionProcessor ()->getUndoAction ();
			EXPECT_TRUE (step && String (step->getTitle ()) == String (u"Insert"));
		}

		// The export's import onto tracks reaches the same target: its files
		// at their run's start on new tracks, one step.
		{
			PPool::InsertTarget target = PPool::getInsertTarget ();
			EXPECT_TRUE (target);
			auto matrix = adoptPtr (new MTransferMatrix);
			MTransferEvent entry;
			entry.position = 2.5;
			entry.object = IPtr<FUnknown>::share (static_cast<FObject*> (clip.get ()));
			matrix->addEvent (entry);
			auto action = adoptPtr (new GAction ("Edit", "Insert"));
			action->setObjectAttribute ("Transfer", matrix.detach (), true);
			action->setObjectAttribute ("Time", new TTime (), true);
			action->setIntAttribute ("NewTracks", 1);
			auto message = adoptPtr (new FMessage ("Interpret"));
			message->setObject ("Action", action.get (), false);
			if (target)
				target (*root, message.get ());
			const std::vector<MAudioTrackEvent*> now = seamsAudioTracks (root);
			EXPECT_EQ (now.size (), before + 2);
			MDataNode* content = now.size () == before + 2 ? now.back ()->getChildNode () : nullptr;
			EXPECT_TRUE (content && content->countChildren () == 1 && FCast<MAudioEvent> (content->childAt (0)) &&
			             FCast<MAudioEvent> (content->childAt (0))->getStart () == 2.5)
			    << "at the run's start";
		}

		// A file gone from its place is listed in the missing-files window;
		// closed, the file stays missing.
		std::filesystem::remove (file);
		{
			std::vector<std::string> listed;
			HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
			const int32 timer = platform.addTimer (50, [&] {
				PMissingFilesWindow* window = pooltest::shownMissingFilesWindow ();
				if (!window || !listed.empty ())
					return;
				listed = pooltest::missingRows (*window);
				window->getButton (PMissingFilesWindow::kCloseTag)->getValue ()->setValueAndNotify (1);
			});
			EXPECT_FALSE (pool->checkFiles (false, false));
			platform.removeTimer (timer);
			EXPECT_EQ (listed, std::vector<std::string> {file.string ()});
			EXPECT_TRUE (seamsAlerts.empty ()) << "the window, no alert";
		}

		// A port the project was connected to and that is gone: the skin's
		// missing-ports dialog lists it; cancelled, its connection is kept.
		PPortRegistry* registry = PPortRegistry::instance ();
		EXPECT_TRUE (registry);
		if (registry)
		{
			auto input = IPtr<PPort>::adopt (new PMultiInput (nullptr, "take"));
			auto gone = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
			gone->id.assign ("I|Stage Box|Vocal In");
			gone->type.assign ("audio");
			gone->userName.assign ("Vocal In");
			registry->connectByDescription (input.get (), gone.get ());
			std::vector<std::string> rows;
			bool shown = false;
			HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
			const int32 timer = platform.addTimer (50, [&] {
				UDesktop* desktop = UDesktop::instance ();
				UWindow* dialog = desktop ? desktop->findWindowByTitle (u"Missing Ports") : nullptr;
				if (!dialog || shown)
					return;
				shown = true;
				if (auto* controller = dynamic_cast<PAliasPortController*> (dialog->getController ()))
					for (int32 i = 0; i < controller->countMappings (); i++)
					{
						String name (controller->getInformer ()->getObjectName (controller->getMapping (i)));
						name.toMultiByte ();
						rows.push_back (name.text8 ());
					}
				UWindow::postClose (dialog);
			});
			const size_t before = seamsAlerts.size ();
			registry->checkMissingPorts (true, nullptr);
			platform.removeTimer (timer);
			EXPECT_TRUE (shown) << "the missing-ports dialog opened";
			EXPECT_EQ (rows, std::vector<std::string> {"Missing: Vocal In"});
			EXPECT_EQ (seamsAlerts.size (), before) << "no alert besides it";
			EXPECT_TRUE (input->isConnected ()) << "the connection stays";
			input->disconnectAll ();
		}

		// The pool's windows are the program's runners.
		{
			PPool::ConvertOptionsRunner convert = PPool::setConvertOptionsRunner (nullptr);
			EXPECT_EQ (convert, &PPoolConvertOptionsDialog::run);
			PPool::setConvertOptionsRunner (convert);
			PPool::MissingFilesRunner missing = PPool::setMissingFilesRunner (nullptr);
			EXPECT_EQ (missing, &PMissingFilesWindow::run);
			PPool::setMissingFilesRunner (missing);
		}

		// The audio interface unplugged: the skin's removed-device dialog
		// names it; it closes by itself once the device is back, which keeps
		// its connections.
		PTiroxManager* manager = PTiroxManager::instance ();
		auto* layer = manager ? static_cast<Tirox::Layer*> (manager->getLayer ()) : nullptr;
		EXPECT_TRUE (layer && manager->getCurrentDevice () && manager->getCurrentDevice ()->getLayerDevice ());
		if (layer && manager->getCurrentDevice () && manager->getCurrentDevice ()->getLayerDevice ())
		{
			PTiroxDevice* device = manager->getCurrentDevice ();
			PPort* in1 = device->countOutputs () > 0 ? device->getOutput (0) : nullptr;
			const int32 connections = in1 ? in1->countConnections () : 0;
			std::string message;
			bool backBefore = true;
			int32 shownCount = 0;
			HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
			const int32 timer = platform.addTimer (50, [&] {
				UDesktop* desktop = UDesktop::instance ();
				UWindow* dialog = desktop ? desktop->findWindowByTitle (u"Audio Device Removed") : nullptr;
				auto* controller = dialog ? dynamic_cast<PTiroxUnpluggedDialogController*> (dialog->getController ()) : nullptr;
				if (!controller || shownCount > 0)
					return;
				shownCount++;
				message = String (controller->getMessage ()).text8 ();
				backBefore = controller->isDeviceBack ();
				// The interface is plugged in again.
				auto arrived = adoptPtr (new FMessage ("registeredDeviceArrived"));
				manager->receiveMessage (arrived.get ());
			});
			const size_t alertsBefore = seamsAlerts.size ();
			layer->deviceRemoved (layer->getDevice ());
			FMessenger::instance ()->dispatchPending (); // the manager hears it: the dialog runs
			platform.removeTimer (timer);
			EXPECT_EQ (shownCount, 1) << "the removed-device dialog opened";
			EXPECT_FALSE (backBefore);
			EXPECT_NE (message.find (String (device->getDisplayName ()).text8 ()), std::string::npos) << message;
			EXPECT_EQ (manager->getCurrentDevice (), device);
			EXPECT_TRUE (device->getLayerDevice ()) << "back";
			EXPECT_EQ (UDesktop::instance ()->findWindowByTitle (u"Audio Device Removed"), nullptr) << "closed by itself";
			EXPECT_EQ (in1 ? in1->countConnections () : 0, connections) << "its connections kept";
			EXPECT_EQ (seamsAlerts.size (), alertsBefore) << "no alert besides it";
		}

		// Away again, and back with two outputs more (its settings changed
		// meanwhile), found by the watch behind the dialog: while the "is
		// back" alert shows, the mixer lists the returned device's outputs
		// (before, the old ones until the alert was answered). Its new ports
		// stand beside the old ones for a moment.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (layer && mixer && manager->getCurrentDevice () && manager->getCurrentDevice ()->getLayerDevice () &&
		    String (manager->getCurrentDevice ()->getName ()) == String ("Dummy"))
		{
			FDefaults* dummy = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
			int32 outputs = Tirox::DummyDriver::kDefaultPins;
			dummy->getInt ("Outputs", outputs);
			const int32 channels = mixer->getOutputChannelCount ();
			seamsDeviceAlerts.clear ();
			seamsDeviceAlertKinds.clear ();
			const size_t alertsBefore = seamsAlerts.size ();
			const AlertHandler previous = setAlertHandler (&seamsDeviceAlert);
			const KindAlertHandler previousKind = setKindAlertHandler (&seamsDeviceKindAlert);
			layer->deviceRemoved (layer->getDevice ());
			dummy->setInt ("Outputs", outputs + 2);
			FMessenger::instance ()->dispatchPending (); // the dialog runs until the watch finds it back
			for (int32 pass = 0; pass < 3; pass++)
				FMessenger::instance ()->dispatchPending ();
			setKindAlertHandler (previousKind);
			setAlertHandler (previous);
			EXPECT_TRUE (manager->getCurrentDevice () && manager->getCurrentDevice ()->getLayerDevice ()) << "back";
			EXPECT_EQ (UDesktop::instance ()->findWindowByTitle (u"Audio Device Removed"), nullptr) << "closed by itself";
			EXPECT_EQ (mixer->getOutputChannelCount (), channels + 2) << "two outputs more";
			EXPECT_EQ (seamsDeviceAlerts.size (), 1u) << "the return told once";
			EXPECT_EQ (seamsDeviceAlertKinds, std::vector<AlertKind> ({AlertKind::kInformation})) << "as good news";
			// Its two inputs back: the tracks past them (four tracks) were so
			// before it went, and are not told of again.
			EXPECT_EQ (seamsAlerts.size (), alertsBefore)
			    << "no alert besides it: " << (seamsAlerts.size () > alertsBefore ? String (seamsAlerts.back ().c_str ()).text8 () : "");
			if (!seamsDeviceAlerts.empty ())
			{
				EXPECT_NE (seamsDeviceAlerts.back ().first.find (u"is back"), std::u16string::npos);
				EXPECT_EQ (seamsDeviceAlerts.back ().second, channels + 2) << "the outputs the mixer listed as it showed";
			}
		}

		// Direct monitoring: the dummy driver's matrix. The mixer keeps its
		// root from start-up; the device setup's switch hands monitoring to
		// the matrix, whose manager the program's transport steps.
		KPXMixerDevice* mixerDevice = mixer;
		PTiroxDevice* current = manager ? manager->getCurrentDevice () : nullptr;
		if (mixerDevice && current && current->getLayerDevice () && String (current->getName ()) == String ("Dummy"))
		{
			KpxDirectMonitoringRoot* monitoring = mixerDevice->getDirectMonitoringRoot ();
			EXPECT_TRUE (monitoring) << "the dummy driver monitors in hardware";
			auto switchTo = [&] (bool on) {
				current->getLayerDevice ()->setDirectMonitoring (on);
				manager->sendUpdateMonitoring ();
				FMessenger::instance ()->dispatchPending ();
				mixerDevice->idle ();
			};
			switchTo (true);
			EXPECT_TRUE (monitoring && monitoring->getManager ()->hasMatrix ());
			EXPECT_TRUE (monitoring && monitoring->getManager ()->hasTimer ()) << "the transport's timer steps it";
			// A routing change: the program's idle step rebuilds the paths on
			// the same matrix (in place, no reset).
			mixerDevice->noteMonitoringPathsChanged ();
			EXPECT_TRUE (mixerDevice->areMonitoringPathsDue ());
			mixerDevice->idle ();
			EXPECT_FALSE (mixerDevice->areMonitoringPathsDue ());
			EXPECT_TRUE (monitoring && monitoring->getManager ()->hasMatrix ()) << "the matrix kept";
			EXPECT_TRUE (monitoring && !monitoring->getManager ()->isSuspended ());
			switchTo (false);
			EXPECT_TRUE (monitoring && !monitoring->getManager ()->hasMatrix ()) << "the engine monitors again";
		}

		// The port handler owns the buses: the connections window's device
		// and port cells choose nothing there (a rebuild would undo it) and
		// say where the ports are chosen.
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		{
			auto controller = IPtr<KPXConnectionsController>::adopt (new KPXConnectionsController (mixer));
			KpxIOBusMatrixInformer* inputs = controller->getPane (KPXConnectionsController::kInputsPage);
			GTreeEntry* busRow = inputs ? inputs->getTree ()->getRoot ()->getFirstChild () : nullptr;
			GTreeEntry* pinRow = busRow ? busRow->getFirstChild () : nullptr;
			auto* pin = pinRow ? FCast<KpxTiroxBusPin> (pinRow->getObject ()) : nullptr;
			EXPECT_TRUE (pin && pin->getRegisteredConnection ());
			if (pin)
			{
				PPort* before = pin->getRegisteredConnection ();
				HeadlessServices::setMenuPopupHandler ([&] (UMenu*, const Point&) -> UMenuItem* {
					ADD_FAILURE () << "no choice is offered";
					return nullptr;
				});
				for (int32 column : {KpxIOBusMatrixInformer::kPortColumn, KpxIOBusMatrixInformer::kDeviceColumn})
				{
					EXPECT_TRUE (inputs->onCellClick (column == KpxIOBusMatrixInformer::kPortColumn ? pinRow : busRow,
					                                  column, UPoint (0, 0)));
					EXPECT_EQ (seamsPopupText (), std::u16string (KpxIOBusMatrixInformer::getRoutingOwner ()));
				}
				HeadlessServices::setMenuPopupHandler (nullptr);
				EXPECT_EQ (pin->getRegisteredConnection (), before) << "the handler's routing stays";
				EXPECT_NE (std::u16string (KpxIOBusMatrixInformer::getRoutingOwner ()).find (u"Settings"),
				           std::u16string::npos);
			}
			// Nor does the page add, rename, preset or remove buses: the
			// handler's next rebuild would drop them.
			if (inputs && busRow)
			{
				const int32 channels = mixer->getInputChannelCount ();
				EXPECT_FALSE (inputs->testCondition ("busEditing"));
				EXPECT_EQ (inputs->getObject ("Preset"), nullptr);
				EXPECT_FALSE (inputs->canRename (busRow->getObject ()));
				EXPECT_EQ (inputs->addBus (1, false, u"Extra"), nullptr);
				EXPECT_FALSE (inputs->canRemoveBus (busRow->getObject ()));
				EXPECT_EQ (mixer->getInputChannelCount (), channels);
			}
		}

		// No device panels in this edition: "Show Panel" is refused (an item
		// of it is disabled); carried out as a key bound to it does, nothing
		// opens and the program says why.
		EXPECT_LE (seamsCommand ("CanInterpret", "Devices", "Show Panel"), 0);
		EXPECT_FALSE (GCommandManager::instance ().findCommand ("Devices", "Show Panel"))
		    << "the edition lists it neither in a menu nor among its key commands";
		seamsCommand ("Interpret", "Devices", "Show Panel");
		EXPECT_EQ (seamsPopupText (), u"Device panels are not available in this edition.");
		EXPECT_FALSE (PStudio::current () && PStudio::current ()->getPanelStrip ());

		// No control room either: no control-room device is made, and its
		// commands are refused and, carried out, say so.
		EXPECT_FALSE (PStudio::current () && PStudio::current ()->findDeviceByClass ("KpxControlRoomDevice"));
		EXPECT_LE (seamsCommand ("CanInterpret", "Control Room", "Switch: Talkback Active"), 0);
		seamsCommand ("Interpret", "Control Room", "Switch: Talkback Active");
		EXPECT_EQ (seamsPopupText (), u"The control room is not available in this edition.");

		// The application's own popup messages show: "Global Editing" on
		// and off again (posted to the application, they showed nowhere).
		for (const char16* told : {u"Global Editing Enabled", u"Global Editing Disabled"})
		{
			EXPECT_EQ (seamsCommand ("Interpret", "Edit", "Global Editing"), 1);
			EXPECT_EQ (seamsPopupText (), told);
		}

		// Messages shown through the UI services' popup message show too
		// (the program installs it): a switch command come by a key tells
		// its new state, and the second switches it back.
		for (const char16* told : {u"Activated: ", u"Deactivated: "})
		{
			auto action = adoptPtr (new GAction ("Edit", "Enlarge Selected Track"));
			action->setKeyCommand (1);
			EXPECT_EQ (action->interpret (true), 1);
			EXPECT_EQ (seamsPopupText ().rfind (told, 0), 0u) << String (seamsPopupText ().c_str ()).text8 ();
		}

		// A menu item asks the command manager how its command shows
		// (getCommandEnabling): a command switched inactive hides its item,
		// an active one shows it; the standard File items always show.
		{
			GCommandManager& commands = GCommandManager::instance ();
			GCommand* unlink = commands.findCommand ("Mixer", "Unlink Channels");
			EXPECT_TRUE (unlink && unlink->canHideMenuItem ());
			auto menu = IPtr<UMenu>::adopt (new UMenu (u"Probe"));
			if (unlink)
			{
				unlink->setFlags (GCommand::kActive, false);
				UMenuItem* hidden = menu->appendCommandItem ("Mixer", "Unlink Channels", u"Unlink Channels");
				unlink->setFlags (GCommand::kActive, true);
				UMenuItem* shown = menu->appendCommandItem ("Mixer", "Unlink Channels", u"Unlink Channels");
				EXPECT_TRUE (hidden && hidden->isHidden ());
				EXPECT_TRUE (shown && !shown->isHidden ());
			}
			GCommand* save = commands.findCommand ("File", "Save");
			EXPECT_TRUE (save && !save->canHideMenuItem ());
		}

		// The transport's scrub clock: a speed moves its play position per block.
		TScrubClockProvider* clock = TScrubClockProvider::getTransportClock ();
		EXPECT_TRUE (clock);
		if (clock)
		{
			const double start = clock->getPositionSamples ();
			clock->setSpeed (1.0);
			for (int32 block = 0; block < 8; block++)
				clock->advance (256);
			EXPECT_GT (clock->getPositionSamples (), start);
			clock->stopScrub (true);
		}
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (main->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	setAlertObserver (nullptr);
	EXPECT_EQ (PPool::getInsertTarget (), nullptr) << "put back as the program found it";
}

TEST (LiveProgramSeams, TheRunningProgramFillsThePoolStudioAndScrubSeams)
{
	livetest::runStage ("VD_SEAMS_STAGE", "1", "LiveProgramSeamsStage.Run");
}

// The program's judge of the told texts: what a recording's stop on its
// disk tells (the abort, the takes waiting for room, the stop's failed
// save) shares one cause, ranked in that order, with the details the texts
// carry; any other warning has none, so it joins no alert of the stop.
TEST (LiveProgramSeams, TheTextsOfAStopOnItsDiskShareOneCauseInTheirRanks)
{
	const auto with = [] (const char8* literal, const char16* detail) {
		std::u16string text = getTranslatedLiteral (literal);
		if (const size_t at = text.find (u"%s"); at != std::u16string::npos)
			text.replace (at, 2, detail);
		return text;
	};
	VXProgramSeams::install ();
	const struct
	{
		std::u16string text;
		int32 rank; // -1: no cause
	} cases[] = {
	    {getTranslatedLiteral (KPXRecorder::kDiskFullMessage), 0},
	    {getTranslatedLiteral (KPXRecorder::kDiskFullStopQueuedMessage), 0},
	    {getTranslatedLiteral (KpxChannelRecord::kDiskWriteErrorMessage), 0},
	    {with (KPXRecorder::kUnfinishedTakesMessage, u"\"Track 001_01.wav\", \"Track 002_01.wav\""), 1},
	    {with (KPXRecorder::kRemovedFolderNoRoomMessage, u"\"/media/Gig/Audio\""), 1},
	    {u"The project could not be saved, because:\nNo space left on device\nThe previous version of the project "
	     u"has been left unchanged.",
	     2},
	    {getTranslatedLiteral ("CPU Overload/Audio drop out detected."), -1},
	    {u"The transport has not yet moved to the next event.", -1},
	};
	const ToldPlace abort = toldPlaceOf (cases[0].text);
	EXPECT_FALSE (abort.cause.empty ());
	for (const auto& [text, rank] : cases)
	{
		const ToldPlace place = toldPlaceOf (text);
		const std::string named (text.begin (), text.begin () + std::min<size_t> (text.size (), 40));
		EXPECT_EQ (place.cause, rank < 0 ? std::string () : abort.cause) << named;
		if (rank >= 0)
		{
			EXPECT_EQ (place.rank, rank) << named;
		}
	}
	// The audio device's end and its return share a cause of their own: a
	// return found while the end's alert shows joins it.
	const struct
	{
		std::u16string text;
		int32 rank;
	} device[] = {
	    {u"The audio device \"JACK\" went away during the recording: the takes end where its audio ended. Its "
	     u"connections are kept until it is back.",
	     0},
	    {u"The audio device \"JACK\" was removed. Its connections are kept until it is back.", 0},
	    {u"The audio device \"JACK\" is back.", 1},
	};
	const ToldPlace gone = toldPlaceOf (device[0].text);
	EXPECT_FALSE (gone.cause.empty ());
	EXPECT_NE (gone.cause, abort.cause);
	for (const auto& [text, rank] : device)
	{
		const ToldPlace place = toldPlaceOf (text);
		EXPECT_EQ (place.cause, gone.cause);
		EXPECT_EQ (place.rank, rank);
	}
	EXPECT_TRUE (toldPlaceOf (u"The audio device \"JACK\" has no control panel.").cause.empty ());
	VXProgramSeams::remove ();
	EXPECT_TRUE (toldPlaceOf (cases[0].text).cause.empty ()) << "put back as install found it";
}
