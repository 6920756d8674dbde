#include "live/vxmaincontroller.h"

#include "live/livedummytestsupport.h"
#include "live/livetestsupport.h"
#include "live/vxaudioporthandler.h"
#include "live/pveloraliveapplication.h"
#include "ui/app/ualert.h"
#include "live/vxrecordpanelcontroller.h"
#include "live/vxstartupcontroller.h"
#include "transport/tgtransport.h"

#include "app/project/parrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "editors/transport/transportdevice.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "transport/time/ttimevalue.h"
#include "mixer/kpxmixerdevice.h"
#include "model/commands/mattributecommands.h"
#include "model/tracks/mtracklist.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "ui/platform/cocoawindow.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pstudiolink.h"
#include "devices/studio/pdeviceeditstep.h"
#include "devices/studio/pstudio.h"
#include "plugins/hosting/kpxundo.h"
#include "app/window/parrangecontroller.h"
#include "app/window/parrangeoverview.h"
#include "editors/timeedit/ptimeedit.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "app/project/projecttestsupport.h"
#include "editors/markers/pmarkerpanelcontroller.h"
#include "framework/actions/gactionprocessor.h"
#include "model/tempo/mmarkertrack.h"
#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "model/data/iprojectsnapper.h"
#include "framework/actions/gaction.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxrecorder.h"
#include "engine/record/kpxtimebuffer.h"
#include "components/applicationservices.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

/** A command as menus and keys send it: through the command manager to
 * the front window's controllers, then the application. */
int32 mainPerform (const char8* category, const char8* name)
{
	auto action = adoptPtr (new GAction (category, name));
	return action->interpret (true);
}

/** A command message ("Interpret" or "CanInterpret") of a category and name. */
int32 mainCommand (IController* target, const char8* id, const char8* category, const char8* name)
{
	auto message = adoptPtr (new FMessage (id));
	auto action = adoptPtr (new GAction (category, name));
	message->setObject ("Action", static_cast<FUnknown*> (static_cast<FObject*> (action.get ())));
	return target->handleMessage (message.get ());
}

int32 mainMessage (IController* target, const char8* id)
{
	auto message = adoptPtr (new FMessage (id));
	return target->handleMessage (message.get ());
}

void mainPress (VXMainController* main, const char8* button)
{
	IController* startup = main->getSubControllers ().findController ("startup");
	ASSERT_TRUE (startup);
	UValue* value = startup->findValue (button);
	ASSERT_TRUE (value) << button;
	value->setValueAndNotify (1);
}

std::string mainDocumentFile (PVeloraLiveApplication* application)
{
	auto* document = dynamic_cast<PArrangement*> (application->getActiveDocument ());
	if (!document || !document->getPath ())
		return {};
	return String (document->getPath ()->fullPath ()).text8 ();
}

using MainRun = livetest::MainRun;

} // namespace

// One run of the application per test (its end closes the settings pool,
// which the program scope gives back afterwards).
TEST (LiveMainWindow, SwitchesBetweenStartViewAndProjectView)
{
	MainRun run;
	const std::string concert = run.projectFolder ("Concert");
	run.chooser.answers = {concert, concert};
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		// The start view: no project.
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop->getMainWindow ();
		EXPECT_TRUE (window && window->isOpen ());
		EXPECT_EQ (window->getController (), static_cast<IController*> (main));
		EXPECT_EQ (String (window->getName ()), String (u"Velora Dozu 1.1"));
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kHasActiveProject), 0);
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kShowOpenDocView), 1);
		EXPECT_FALSE (main->testCondition ("hasProject"));
		EXPECT_EQ (mainCommand (main, "CanInterpret", "File", "Close"), -1);
		EXPECT_EQ (main->getObject ("stereoOutChannel"), nullptr) << "no mixer output here";
		// The channels' injector: "stereoMode" of the port settings, exactly.
		EXPECT_TRUE (main->getInjector ().getValue ("stereoMode"));
		EXPECT_FALSE (main->getInjector ().getValue ("stereomode"));
		// A channel that is not a track's selects nothing.
		EXPECT_EQ (mainMessage (main, "MsgSelectChannel"), -1);
		// "New Project..." of the start view: a project in the chosen folder,
		// named after it.
		mainPress (main, "newProject");
		EXPECT_EQ (mainDocumentFile (run.application), concert + "/Concert.vxpr");
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kHasActiveProject), 1);
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kShowOpenDocView), 0);
		EXPECT_TRUE (main->testCondition ("hasProject"));
		EXPECT_TRUE (main->getSubControllers ().findController ("project"));
		EXPECT_TRUE (main->getProjectArea () && main->getProjectArea ()->countChildren () == 1)
		    << "the project's editor is built into the project view";
		// A right click with Ctrl held reaches the project's editor (its
		// tool popup) from inside the project view alone; outside it (the
		// menu row's backdrop here, the transport bar's time displays in
		// the program) nothing opens. (A plain right click in the view is
		// its context menu's.)
		if (UView* area = main->getProjectArea (); area && window)
		{
			// The first view beside the area's ancestors, neither in the area
			// nor holding it.
			UView* outside = nullptr;
			std::function<void (UView*)> look = [&] (UView* parent) {
				for (UView* child : parent->getChildren ())
				{
					if (outside || child == area)
						continue;
					if (area->hasAncestor (child))
						look (child);
					else
						outside = child;
				}
			};
			look (window);
			EXPECT_NE (outside, nullptr);
			auto popups = [desktop] () {
				int32 n = 0;
				for (int32 i = 0; i < desktop->countWindows (); i++)
					n += desktop->getWindowAt (i)->getWindowType () == UWindow::kPopupWindow ? 1 : 0;
				return n;
			};
			const int32 before = popups ();
			UController* controller = UController::instance ();
			const int32 held = controller ? controller->getModifiers () : 0;
			if (controller)
				controller->setModifiers (4);
			for (UView* clicked : {outside, area->getFirstChild ()})
			{
				if (!clicked)
					continue;
				auto click = adoptPtr (window->newWindowMessage ("RightMouseClick"));
				click->setObject ("MouseView", clicked, false);
				click->setObject ("Position", new UPoint (10, 10), true);
				EXPECT_EQ (window->sendToController (click.get ()), clicked == outside ? 0 : 1);
				EXPECT_EQ (popups (), before + (clicked == outside ? 0 : 1));
			}
			if (controller)
				controller->setModifiers (held);
			for (int32 i = desktop->countWindows () - 1; i >= 0; i--)
				if (UWindow* popup = desktop->getWindowAt (i); popup->getWindowType () == UWindow::kPopupWindow)
					popup->doClose ();
		}
		EXPECT_EQ (run.application->countHeldDocuments (), 1);
		// The project snapper finds the project's editor the main window
		// embeds: a recorded take snaps to its grid.
		ClassFactory* factory = ClassFactory::instance (false);
		FUnknown* made = factory ? factory->createInstance (reinterpret_cast<const char*> (IProjectSnapper::iid.toTUID ()))
		                         : nullptr;
		IPtr<IProjectSnapper> snapper;
		IProjectSnapper* face = nullptr;
		if (made && made->queryInterface (IProjectSnapper::iid, (void**)&face) == kResultOk)
			snapper = IPtr<IProjectSnapper>::adopt (face);
		if (made)
			made->release ();
		EXPECT_TRUE (snapper && snapper->attach (static_cast<IProject2*> (MProject::instance ()->getRoot ())));
		return true;
	});
	run.script.add ([&] {
		VXMainController* main = run.main ();
		// The window shows the project's name (from the idle step on).
		EXPECT_EQ (String (UDesktop::instance ()->getMainWindow ()->getName ()), String (u"Velora Dozu 1.1 - Concert"));
		// Saved, then closed by "File"/"Close"; the start view comes back
		// at the next idle step.
		run.application->getActiveDocument ()->setModified ();
		EXPECT_EQ (mainPerform ("File", "Save"), 1);
		EXPECT_TRUE (std::filesystem::exists (concert + "/Concert.vxpr"));
		EXPECT_EQ (mainCommand (main, "CanInterpret", "File", "Close"), 1);
		EXPECT_EQ (mainCommand (main, "Interpret", "File", "Close"), 1);
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kHasActiveProject), 0);
		EXPECT_FALSE (main->getSubControllers ().findController ("project"));
		EXPECT_EQ (run.application->countHeldDocuments (), 0);
		EXPECT_EQ (MProject::instance ()->countRoots (), 0);
		EXPECT_EQ (main->getProjectArea ()->countChildren (), 0);
		return true;
	});
	run.script.add ([&] {
		VXMainController* main = run.main ();
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kShowOpenDocView), 1);
		// The same folder again: the next free file name. With the editor's
		// stored "Show Overview" on, the project view holds the overview
		// below the editor, and the editor knows it as its overview frame.
		FDefaults* editorGroup = FDefaultPool::instance ().findGroup (PArrangeController::kSettingsGroup, 0, true);
		int32 storedOverview = 0;
		const bool hadOverview = editorGroup->getInt ("Show Overview", storedOverview);
		editorGroup->setInt ("Show Overview", 1);
		EXPECT_EQ (mainCommand (main, "Interpret", "File", "New"), 0) << "on to the application";
		EXPECT_EQ (mainPerform ("File", "New"), 1);
		EXPECT_EQ (mainDocumentFile (run.application), concert + "/Concert-01.vxpr");
		auto* timeEdit = dynamic_cast<MTimeEditController*> (main->getSubControllers ().findController ("project"));
		UView* overview = timeEdit ? timeEdit->getOverviewFrame () : nullptr;
		EXPECT_TRUE (overview && overview->getParent () == main->getProjectArea ());
		EXPECT_EQ (main->getProjectArea ()->countChildren (), 2);
		if (overview)
		{
			EXPECT_EQ (overview->getFrame ().bottom, main->getProjectArea ()->getFrame ().getHeight ());
			// The strip spans what the editor reaches (the empty project's
			// margin and the view), not the new project's two hours.
			PArrangeOverview* strip = nullptr;
			for (UView* child : overview->getChildren ())
				if (auto* found = FCast<PArrangeOverview> (child))
					strip = found;
			EXPECT_NE (strip, nullptr);
			// Its tip names it (it showed as a grey band without a word).
			if (strip)
			{
				String tip;
				strip->getTooltip (tip);
				EXPECT_TRUE (tip.startsWith (ConstString (u"Project Overview: "))) << String (tip).text8 ();
			}
			if (strip && timeEdit)
			{
				const double reach = timeEdit->getTimeScale ()->getEnd ().seconds ();
				EXPECT_DOUBLE_EQ (strip->getTimeScale ()->getEnd ().seconds (), reach);
				EXPECT_LT (reach, 600.) << "not the new project's two hours";
			}
		}
		if (hadOverview)
			editorGroup->setInt ("Show Overview", storedOverview);
		else
			editorGroup->setInt ("Show Overview", 0);
		// Closing the main window with a project open closes the project
		// and keeps the window; closing it again goes to the sub-controllers.
		EXPECT_EQ (mainMessage (main, "MsgCloseRequest"), -1);
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kHasActiveProject), 0);
		EXPECT_TRUE (UDesktop::instance ()->getMainWindow ()->isOpen ());
		EXPECT_EQ (mainMessage (main, "MsgCloseRequest"), 1);
		// A cancelled folder choice makes nothing.
		EXPECT_EQ (run.application->newDocument (0), nullptr);
		EXPECT_EQ (MProject::instance ()->countRoots (), 0);
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_EQ (run.chooser.modes, (std::vector<int32>{FileDialogRequest::kChooseFolder, FileDialogRequest::kChooseFolder,
	                                                  FileDialogRequest::kChooseFolder}));
	EXPECT_TRUE (run.dialogs.asked.empty ());
}

TEST (LiveEditionTimer, SavesTheProjectOnceARecordingStopped)
{
	MainRun run;
	const std::string folder = run.projectFolder ("Gig");
	const std::string file = folder + "/Gig.vxpr";
	run.chooser.answers = {folder};
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		mainPress (main, "newProject");
		EXPECT_EQ (mainDocumentFile (run.application), file);
		// Written when it was made, with its tracks, and in the recent list.
		EXPECT_TRUE (std::filesystem::exists (file));
		auto* made = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (made && !made->hasUnsavedChanges (false));
		GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
		EXPECT_TRUE (recent.countPaths () > 0 && std::string (String (recent.getPath (0)->fullPath ()).text8 ()) == file);
		// Nothing changed: a pending save writes nothing and is dropped.
		std::filesystem::remove (file);
		run.application->punchOut (1.0);
		run.application->timerStep ();
		EXPECT_FALSE (run.application->isSavePending ());
		EXPECT_FALSE (std::filesystem::exists (file));
		// A change and a stopped recording: saved at the next tick.
		run.application->getActiveDocument ()->setModified ();
		run.application->punchOut (2.0);
		return true;
	});
	run.script.add ([&] {
		// The edition timer (200 ms) ran meanwhile.
		if (run.application->isSavePending ())
			return false;
		EXPECT_TRUE (std::filesystem::exists (file));
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (document && !document->hasUnsavedChanges (false));
		return true;
	});
	EXPECT_TRUE (run.run ());
}

// File / Quit, the close box, File / Close, File / New and Load Mixer
// Settings while the transport records with no track armed (no take runs,
// the record panel's switch is on): each refused with the project left
// open and told once, a Quit in the words of a refused Quit during a
// recording, a close in those of a refused close, the load in its own;
// never refused unsaid. Told in a notice, never a modal alert: its loop
// kept the stop key and the transport bar from the transport until it was
// closed, and a loss notice opened over it hid it (the mixer's load was
// such an alert). The notice goes once the recording stops: it stayed,
// speaking of a recording that no longer ran.
TEST (LiveMainWindow, WhatARecordingRefusesIsToldInANoticeThatGoesWithIt)
{
	static int32 modal = 0;
	struct Way
	{
		const char8* name;
		const char8* told;
	};
	const Way ways[] = {
	    {"Quit", "A recording is running. Stop it before you quit."},
	    {"close box", "A recording is running. Stop it before you close the project."},
	    {"Close", "A recording is running. Stop it before you close the project."},
	    {"New", "A recording is running. Stop it before you close the project."},
	    {"Load Mixer Settings", "A recording is running. Stop it before you load mixer settings."},
	};
	for (const Way& way : ways)
	{
		SCOPED_TRACE (way.name);
		MainRun run;
		const std::string folder = run.projectFolder ("Gig");
		run.chooser.answers = {folder};
		livetest::ToldAlerts alerts;
		modal = 0;
		const AlertHandler told = setAlertHandler ([] (const char16* text, const char16*, const char16*, const char16*,
		                                               int32) {
			modal++;
			livetest::ToldAlerts::told ().push_back (text ? text : u"");
			return 1;
		});
		run.script.add ([&] {
			VXMainController* main = run.main ();
			if (!main)
				return false;
			mainPress (main, "newProject");
			TGTransport* transport = TGTransport::current ();
			EXPECT_TRUE (transport && transport->punchIn (0.));
			EXPECT_TRUE (transport && transport->isRecording ());
			KpxDeck* deck = KpxDeck::getInstance ();
			EXPECT_FALSE (deck && deck->isRecording ()) << "no take runs";
			const std::string name (way.name);
			if (name == "Quit")
			{
				mainPerform ("File", "Quit");
				EXPECT_FALSE (run.application->getController ()->isQuitting ());
			}
			else if (name == "close box")
			{
				EXPECT_FALSE (UDesktop::instance ()->getMainWindow ()->requestClose ());
			}
			else if (name == "Load Mixer Settings")
			{
				EXPECT_EQ (mainPerform ("Mixer", "File: Load All Mixer Settings"), 1);
				EXPECT_EQ (run.chooser.modes.size (), 1u) << "refused before the file dialog";
			}
			else
			{
				EXPECT_EQ (mainPerform ("File", way.name), -1);
			}
			EXPECT_TRUE (MProject::instance () && MProject::instance ()->getRoot ()) << "the project stays open";
			return true;
		});
		run.script.add ([&] {
			const std::vector<std::string> told = alerts.texts ();
			if (told.empty ())
				return false;
			EXPECT_EQ (told, std::vector<std::string> {way.told});
			EXPECT_EQ (modal, 0) << "a notice, which takes no keys";
			EXPECT_NE (findNotice (PVeloraLiveApplication::kRecordingRefusalKey), nullptr);
			if (TGTransport* transport = TGTransport::current ())
				transport->punchOut (1.);
			return true;
		});
		// The recording stopped: the edition timer's next step takes the
		// notice away.
		run.script.add ([&] {
			if (TGTransport* transport = TGTransport::current (); transport && transport->isRecording ())
				return false;
			return findNotice (PVeloraLiveApplication::kRecordingRefusalKey) == nullptr;
		});
		EXPECT_TRUE (run.run ());
		setAlertHandler (told);
	}
}

// New Project... onto a disk with room for fewer than ten minutes of takes:
// asked in the pool's words before anything is made; "Select Other" asks
// for another folder, whose project is made. Before, nothing was asked.
TEST (LiveMainWindow, ANewProjectOnANearlyFullDiskAsksFirst)
{
	static std::vector<std::string> asked;
	asked.clear ();
	MainRun run;
	const std::string full = run.projectFolder ("Full"), roomy = run.projectFolder ("Roomy");
	run.chooser.answers = {full, roomy};
	auto spaceBefore = PPool::setVolumeSpace ([] (const FPath& folder, uint64& bytes) {
		bytes = folder.getName ().compare (ConstString (u"Full")) == 0 ? PPool::kMinuteBytes : 100 * PPool::kMinuteBytes;
		return true;
	});
	auto alertBefore = PPool::setAlertHook ([] (const char16* text, int32, const char16*, const char16*, const char16*) {
		String told (text ? text : u"");
		told.toMultiByte (kCodePageUTF8);
		asked.push_back (told.text8 ());
		return 2; // Select Other
	});
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		mainPress (main, "newProject");
		EXPECT_EQ (mainDocumentFile (run.application), roomy + "/Roomy.vxpr");
		return true;
	});
	EXPECT_TRUE (run.run ());
	PPool::setAlertHook (alertBefore);
	PPool::setVolumeSpace (spaceBefore);
	EXPECT_EQ (asked, std::vector<std::string> {"There is only very little recording time left on the disk you selected!\n"
	                                            "Do you want to continue?"});
	EXPECT_FALSE (std::filesystem::exists (full + "/Full.vxpr"));
}

// File / Quit while takes of a removed record folder still wait for room
// on their disk (quitting would lose them): asked first, naming how many,
// their folder and the room they need, and where they would be kept;
// "Don't Quit", the default, keeps the program, "Keep Them and Quit" keeps
// them and quits. Before, the quit went on untold.
TEST (LiveMainWindow, QuitWhileTakesWaitForRoomAsksFirst)
{
	struct Answer
	{
		int32 button;
		bool quits;
	};
	static std::vector<std::string> asked;
	static int32 answer = 1;
	for (const Answer a : {Answer {1, false}, Answer {2, true}})
	{
		SCOPED_TRACE (a.button);
		asked.clear ();
		answer = a.button;
		auto sourceBefore = PVeloraLiveApplication::setTakesLostAtQuit ([] (std::string& detail, int32* takes) {
			detail = "\"/gig/Audio\" (3 MB)";
			if (takes)
				*takes = 2;
			return true;
		});
		AlertHandler alertBefore = setAlertHandler ([] (const char16* text, const char16* button1,
		                                                const char16* button2, const char16*, int32) {
			String told (text ? text : u"");
			told.toMultiByte (kCodePageUTF8);
			asked.push_back (told.text8 ());
			EXPECT_EQ (String (button1 ? button1 : u"").compare (ConstString (u"Don't Quit")), 0);
			EXPECT_EQ (String (button2 ? button2 : u"").compare (ConstString (u"Keep Them and Quit")), 0);
			return answer;
		});
		MainRun run;
		bool quitting = false;
		run.script.add ([&] {
			if (!run.main ())
				return false;
			mainPerform ("File", "Quit");
			quitting = run.application->getController ()->isQuitting ();
			// The takes written meanwhile: the run's own quit asks nothing.
			PVeloraLiveApplication::setTakesLostAtQuit (sourceBefore);
			return true;
		});
		const bool finished = run.run ();
		setAlertHandler (alertBefore);
		PVeloraLiveApplication::setTakesLostAtQuit (sourceBefore);
		EXPECT_TRUE (finished);
		EXPECT_EQ (quitting, a.quits);
		ASSERT_EQ (asked.size (), 1u);
		EXPECT_EQ (asked[0].rfind ("2 takes of the removed record folder \"/gig/Audio\" (3 MB) wait for room on its "
		                           "disk: free that room and they are written there.\nIf you quit now, they are kept in \"",
		                           0),
		           0u)
		    << asked[0];
		EXPECT_NE (asked[0].find ("/Kept Takes\" and placed on their tracks the next time the project opens."),
		           std::string::npos)
		    << asked[0];
	}
}

TEST (LiveEditionTimer, EndsTheProgramWhenEveryWindowIsHidden)
{
	MainRun run;
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		UDesktop::instance ()->getMainWindow ()->close ();
		return true;
	});
	// Never reached: the edition timer closes the hidden windows and quits.
	run.script.add ([&] { return false; });
	EXPECT_FALSE (run.run ());
	EXPECT_EQ (run.script.stepsRun (), 1u);
}

// The record panel's marker part stands on the project's marker track and
// the project view's time editor: "Insert Marker" through the panel adds a
// position marker as one undo step; without a project there is none.
// The main window's history is the open project's, whatever the
// application's current one is: activated after another window (whose
// deactivation left the global history current), it makes the project's
// current again, so its Undo undoes the project's steps.
TEST (LiveMainWindow, ItsHistoryIsTheProjectsAfterAnotherWindow)
{
	MainRun run;
	run.chooser.answers = {run.projectFolder ("History")};
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		mainPress (main, "newProject");
		MRoot* root = MProject::instance ()->getRoot ();
		EXPECT_TRUE (root);
		if (!root)
			return true;
		run.application->setCurrentActionProcessor (nullptr); // another window went
		EXPECT_EQ (main->getActionProcessor (), static_cast<FUnknown*> (static_cast<FObject*> (root->getActionProcessor ())));
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (main->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

namespace {

class HistoryTestPlug : public PDevice
{
public:
	DECLARE_CMCLASS (HistoryTestPlug, PDevice)
	HistoryTestPlug () : PDevice ("History Plug", u"History Plug") {}
	HistoryTestPlug (const HistoryTestPlug&) = default;
};

/** A plug-in's own step: it sets the state it came from (undo) or went to. */
class HistoryTestStep : public FObject, public Kpx::IUndoStep
{
public:
	HistoryTestStep (std::string* state, std::string before, std::string after)
	    : state (state), before (std::move (before)), after (std::move (after))
	{
	}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::IUndoStep::iid.equals (iid))
			return addRef (), *obj = static_cast<Kpx::IUndoStep*> (this), kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult undo () override { return *state = before, kResultOk; }
	tresult redo () override { return *state = after, kResultOk; }
	int32 getMergeId () override { return 0; }

	std::string* state;
	std::string before, after;
};

} // namespace

DEFINE_DEVICE_CLASS (HistoryTestPlug, &PDevice::metaClass, 0);

// A plug-in's own edit is a step of the open project's history: Undo and
// Redo of the Edit menu (the command table) take it back and bring it
// again; closing the project lets its device steps go.
TEST (LiveMainWindow, PlugInEditsAreUndoneByTheEditMenusUndoAndRedo)
{
	MainRun run;
	run.chooser.answers = {run.projectFolder ("Plug Edits")};
	run.script.add ([&] {
		VXMainController* main = run.main ();
		PStudio* studio = PStudio::current ();
		if (!main || !studio)
			return false;
		mainPress (main, "newProject");
		MRoot* root = MProject::instance ()->getRoot ();
		EXPECT_TRUE (root);
		if (!root)
			return true;
		EXPECT_EQ (studio->getEditHistory (), static_cast<GActionProcessorBase*> (root->getActionProcessor ()));
		auto* plug = new HistoryTestPlug;
		EXPECT_TRUE (studio->addDevice (plug, 0));
		PDeviceEditStep::setRecordUndo (plug, true);
		std::string state = "A";
		Kpx::IUndoPackage* package = Kpx::UndoPackage::createFor (plug);
		EXPECT_TRUE (package);
		if (!package)
			return true;
		package->addStep (new HistoryTestStep (&state, "A", "B"));
		state = "B";
		EXPECT_EQ (package->commit (u"Plug Edit"), kResultOk);
		package->release ();
		GAction* step = root->getActionProcessor ()->getUndoAction ();
		EXPECT_TRUE (step && String (step->getTitle ()) == String (u"Plug Edit"));

		EXPECT_GT (mainPerform ("Edit", "Undo"), 0);
		EXPECT_EQ (state, "A");
		EXPECT_GT (mainPerform ("Edit", "Redo"), 0);
		EXPECT_EQ (state, "B");

		GActionProcessor* history = root->getActionProcessor ();
		history->addRef ();
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (main->closeProject ());
		EXPECT_NE (studio->getEditHistory (), static_cast<GActionProcessorBase*> (history)) << "the studio's own again";
		EXPECT_EQ (history->getUndoAction (), nullptr) << "the device steps went with the project";
		history->release ();
		EXPECT_TRUE (studio->removeStudioDevice (plug));
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveRecordPanel, TheMarkerPartInsertsMarkersIntoTheProject)
{
	MainRun run;
	run.chooser.answers = {run.projectFolder ("Markers")};
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main || !run.application->getRecordData ())
			return false;
		auto panel = adoptPtr (new VXRecordPanelController (run.application->getRecordData ()));
		EXPECT_EQ (panel->getObject ("marker"), nullptr) << "no project";
		mainPress (main, "newProject");
		MRoot* root = MProject::instance ()->getRoot ();
		auto* track = root ? FCast<MMarkerTrackEvent> (root->getMarkerTrack ()) : nullptr;
		EXPECT_TRUE (track);
		if (!track)
			return true;
		auto* markers = dynamic_cast<PMarkerPanelController*> (panel->getObject ("marker"));
		EXPECT_TRUE (markers && markers->getMarkerTrack () == track);
		EXPECT_EQ (panel->getObject ("marker"), static_cast<FUnknown*> (static_cast<IController*> (markers)))
		    << "made once";
		const int32 before = track->countPositionMarkers ();
		auto insert = adoptPtr (new GAction ("Transport", "Insert Marker"));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", insert.get (), false);
		EXPECT_EQ (panel->handleMessage (message.get ()), 1);
		EXPECT_EQ (track->countPositionMarkers (), before + 1);
		GAction* step = root->getActionProcessor ()->getUndoAction ();
		EXPECT_TRUE (step && String (step->getTitle ()) == String (u"Insert Marker"));
		panel = nullptr;
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (main->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

// Ctrl+W with the record panel in front: the project closes, the settings
// (the recent projects) are on disk before the close takes anything down,
// the panel goes with the project and the main window stays with the start
// view; the program ends only when the user quits.
TEST (LiveMainWindow, ClosingAProjectWithTheRecordPanelOpenKeepsTheWindowAndWritesSettings)
{
	MainRun run;
	run.chooser.answers = {run.projectFolder ("Ballad")};
	const std::filesystem::path settings = run.program.settings () / "Defaults.xml";
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		mainPress (main, "newProject");
		EXPECT_EQ (mainPerform ("Project", "Record Panel"), 1);
		UWindow* panel = UDesktop::instance ()->findWindowByControllerClass ("VXRecordPanelController");
		EXPECT_TRUE (panel && panel->isOpen ());
		std::error_code error;
		std::filesystem::remove (settings, error);
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_EQ (mainPerform ("File", "Close"), 1);
		EXPECT_TRUE (std::filesystem::exists (settings)) << "written as the close began";
		EXPECT_NE (vdtest::readFile (settings).find ("Ballad"), std::string::npos) << "the recent project";
		return true;
	});
	run.script.add ([&] {
		UDesktop* desktop = UDesktop::instance ();
		if (desktop->findWindowByControllerClass ("VXRecordPanelController"))
			return false; // it goes later, outside its own handling
		UWindow* window = desktop->getMainWindow ();
		EXPECT_TRUE (window && window->isOpen ());
		EXPECT_EQ (run.main ()->getValues ().getIntValue (VXMainController::kHasActiveProject), 0);
		EXPECT_EQ (run.main ()->getValues ().getIntValue (VXMainController::kShowOpenDocView), 1);
		return true;
	});
	EXPECT_TRUE (run.run ());
}

namespace {

/** The main window's edited mark, as the platform window holds it; the
 * title it shows carries the mark exactly then, and the title the program
 * reads back never. */
bool mainEditedMark ()
{
	UWindow* window = UDesktop::instance () ? UDesktop::instance ()->getMainWindow () : nullptr;
	auto* platform = window ? dynamic_cast<CocoaWindow*> (uitest::headlessWindowOf (window)) : nullptr;
	if (!platform)
		return false;
	const String plain (window->getTitle ());
	String marked (u"*");
	marked.append (plain);
	EXPECT_EQ (platform->getShownTitle (), platform->isDocumentEdited () ? marked : plain);
	EXPECT_EQ (platform->getTitle (), plain);
	EXPECT_FALSE (plain.startsWith (String (u"*")));
	return platform->isDocumentEdited ();
}

/** The title the main window shows, as 8-bit text. */
std::string mainShownTitle ()
{
	UWindow* window = UDesktop::instance () ? UDesktop::instance ()->getMainWindow () : nullptr;
	auto* platform = window ? dynamic_cast<CocoaWindow*> (uitest::headlessWindowOf (window)) : nullptr;
	if (!platform)
		return {};
	String shown (platform->getShownTitle ());
	shown.toMultiByte (65001);
	return shown.text8 () ? shown.text8 () : "";
}

/** The open project's first track, or null. */
MAudioTrackEvent* mainFirstTrack ()
{
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	return root ? FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (0)) : nullptr;
}

/** The first track renamed by an undoable command, as its header does. */
bool mainRenameFirstTrack (const char16* name)
{
	MAudioTrackEvent* track = mainFirstTrack ();
	auto command = adoptPtr (new MRenameCommand (track, name, track->getParentNode ()));
	return command->submit (u"Rename Track", MProject::instance ()->getRoot ());
}

/** The script's first step: a new project from the main window. */
void addNewProjectStep (MainRun& run)
{
	run.script.add ([&run] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		mainPress (main, "newProject");
		return true;
	});
}

} // namespace

// A new project's channels, lent in one stop of the engine, take time
// buffers made before that stop: a buffer's memory made in it (its pages
// first written there) was a fifth to a third of the channels' build at
// 256 tracks. What the job did not take is given back after it.
TEST (LiveMainWindow, ANewProjectsChannelsTakeTimeBuffersMadeBeforeTheirStop)
{
	MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Buffers")};
	constexpr int32 kInputs = 6;
	livetest::useSteppedDummy (kInputs, 44100.);
	KPXTimeBuffer::releaseReservedStorage ();
	const int64 taken = KPXTimeBuffer::countReservedTaken ();
	addNewProjectStep (run);
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		return mixer && mixer->getAudioChannelCount () >= kInputs;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	EXPECT_EQ (KPXTimeBuffer::countReservedTaken () - taken, kInputs) << "every channel's buffer made ahead";
	EXPECT_EQ (KPXTimeBuffer::countReservedStorage (), 0) << "none left over";
}

// The project window's title shows unsaved changes as the desktop marks
// them: an edit puts "*" before the title, a save takes it away, and
// undoing back to the saved state shows what the project says of itself.
TEST (LiveMainWindow, TheTitleShowsAStarWhileTheProjectHasUnsavedChanges)
{
	MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Starred")};
	livetest::useSteppedDummy (2, 44100.);
	std::string plain;
	int32 step = 0, passes = 0;
	addNewProjectStep (run);
	run.script.add ([&] {
		// The title follows at an idle step: each step waits a few.
		if (!mainFirstTrack () || ++passes < 4)
			return false;
		passes = 0;
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		if (!document)
		{
			ADD_FAILURE () << "no project";
			return true;
		}
		switch (step++)
		{
			case 0:
				document->setModified (); // the new project holds nothing to save yet
				EXPECT_EQ (mainPerform ("File", "Save"), 1);
				return false;
			case 1:
				EXPECT_FALSE (mainEditedMark ()) << "saved";
				plain = mainShownTitle ();
				EXPECT_NE (plain.find (" - Starred"), std::string::npos) << plain;
				EXPECT_TRUE (mainRenameFirstTrack (u"Lead Vocal"));
				return false;
			case 2:
				EXPECT_TRUE (mainEditedMark ()) << "edited";
				EXPECT_EQ (mainShownTitle (), "*" + plain);
				EXPECT_EQ (mainPerform ("File", "Save"), 1);
				return false;
			case 3:
				EXPECT_FALSE (mainEditedMark ()) << "saved after the edit";
				EXPECT_EQ (mainShownTitle (), plain);
				EXPECT_TRUE (mainRenameFirstTrack (u"Lead Vox"));
				return false;
			case 4:
				EXPECT_EQ (mainShownTitle (), "*" + plain);
				EXPECT_GT (mainPerform ("Edit", "Undo"), 0);
				return false;
			default:
				// Back at the saved state: the mark is what the project says.
				EXPECT_EQ (mainEditedMark (), document->hasUnsavedChanges (false)) << "undone";
				EXPECT_EQ (mainShownTitle (), document->hasUnsavedChanges (false) ? "*" + plain : plain);
				return true;
		}
	});
	run.script.add ([&] {
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main ()->closeProject ());
		EXPECT_FALSE (mainEditedMark ()) << "no project";
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	EXPECT_EQ (step, 6);
}

// What the engineer does between takes is no change to save: the cursor
// moved (a locate, the position typed) and a track armed and disarmed
// leave the edited mark off and the project without unsaved changes, so
// closing after them asks nothing.
TEST (LiveMainWindow, ACursorMoveOrAnArmedTrackIsNoChangeToSave)
{
	MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Unchanged")};
	livetest::useSteppedDummy (2, 44100.);
	auto armed = [] (int32 on) {
		KPXChannel* channel = VXAudioPortHandler::channelOfTrack (mainFirstTrack ());
		UValue* enable = channel ? channel->getParameterValue (KPXChannel::kRecordEnableTag) : nullptr;
		return enable && (enable->setValueAndNotify (on), true);
	};
	struct Step
	{
		const char* what;
		std::function<bool ()> make;
	};
	const std::vector<Step> steps = {
	    {"a locate", [] { return TransportDevice::instance () && (TransportDevice::instance ()->locate (TTime (secondsDomain, 12.5), 0), true); }},
	    {"the position typed",
	     [] {
		     TTimeValue* time = TransportDevice::instance () ? TransportDevice::instance ()->getPositionValue () : nullptr;
		     return time && (time->setTimeAndNotify (TTime (secondsDomain, 3.)), true);
	     }},
	    {"the first track armed", [&] { return armed (1); }},
	    {"the first track disarmed", [&] { return armed (0); }},
	};
	size_t next = 0;
	int32 phase = 0, passes = 0;
	addNewProjectStep (run);
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!mixer || !mainFirstTrack () || !VXAudioPortHandler::channelOfTrack (mainFirstTrack ()) || ++passes < 4)
			return false;
		passes = 0;
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		if (!document)
		{
			ADD_FAILURE () << "no project";
			return true;
		}
		if (phase == 0)
		{
			// Saved once, by force: the new project holds nothing to save yet.
			document->setModified ();
			EXPECT_EQ (mainPerform ("File", "Save"), 1);
			phase = 1;
			return false;
		}
		SCOPED_TRACE (next < steps.size () ? steps[next].what : "saved");
		EXPECT_FALSE (mainEditedMark ());
		EXPECT_FALSE (document->hasUnsavedChanges (false));
		if (next == steps.size ())
			return true;
		EXPECT_TRUE (steps[next++].make ());
		return false;
	});
	run.script.add ([&] {
		run.dialogs.asked.clear ();
		EXPECT_TRUE (run.main ()->closeProject ());
		EXPECT_TRUE (run.dialogs.asked.empty ()) << "the close asked to save";
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	EXPECT_EQ (next, steps.size ());
}

// The main window's edited mark (asked at every idle step, from a verdict
// kept while no device is marked) shows every kind of unsaved change: an
// undoable edit, a track's fader, an input's fader, a plug-in put into an
// insert, a transport switch; each save clears it.
TEST (LiveMainWindow, TheEditedMarkShowsEveryKindOfChangeAndASaveClearsIt)
{
	MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Marked")};
	livetest::useSteppedDummy (2, 44100.);
	struct Edit
	{
		const char* what;
		std::function<bool ()> make;
	};
	const std::vector<Edit> edits = {
	    {"a track renamed", [] { return mainRenameFirstTrack (u"Lead Vocal"); }},
	    {"a track's fader",
	     [&] {
		     KPXChannel* channel = VXAudioPortHandler::channelOfTrack (mainFirstTrack ());
		     return channel && (channel->getVolumeValue ().setGain (0.5f), true);
	     }},
	    {"an input's fader",
	     [] {
		     KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		     return mixer->getInputChannelCount () > 0 && (mixer->getInputChannel (0)->getVolumeValue ().setGain (0.25f), true);
	     }},
	    {"an EQ put into a track's insert",
	     [&] {
		     KPXChannel* channel = VXAudioPortHandler::channelOfTrack (mainFirstTrack ());
		     auto* insert = channel ? FCast<APluginSlot> (static_cast<FObject*> (channel->getInsertFolder ()->getSlot (0))) : nullptr;
		     return insert && insert->loadPluginClass (Kpx::kChannelEqClassId, true, false, true);
	     }},
	    {"the transport's punch-in switch",
	     [] {
		     UValue* punchIn = TransportDevice::instance () ? TransportDevice::instance ()->getValueByPath ("punchIn") : nullptr;
		     return punchIn && (punchIn->setValueAndNotify (1), true);
	     }},
	};
	size_t next = 0;
	int32 phase = 0, passes = 0;
	addNewProjectStep (run);
	run.script.add ([&] {
		// Every step waits a few idle steps: the title follows at the idle step.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!mixer || !mainFirstTrack () || !VXAudioPortHandler::channelOfTrack (mainFirstTrack ()) || ++passes < 4)
			return false;
		passes = 0;
		SCOPED_TRACE (next < edits.size () ? edits[next].what : "the first save");
		if (phase == 0)
		{
			// Saved before each edit (the first pass: the new project,
			// which holds nothing to save yet, once by force).
			if (next == 0)
				run.application->getActiveDocument ()->setModified ();
			EXPECT_EQ (mainPerform ("File", "Save"), 1);
			phase = 1;
			return false;
		}
		if (phase == 1)
		{
			EXPECT_FALSE (mainEditedMark ()) << "saved";
			if (next == edits.size ())
				return true;
			EXPECT_TRUE (edits[next].make ());
			phase = 2;
			return false;
		}
		EXPECT_TRUE (mainEditedMark ());
		next++;
		phase = 0;
		return false;
	});
	run.script.add ([&] {
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	EXPECT_EQ (next, edits.size ());
}
