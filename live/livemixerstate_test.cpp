// The mix saved with the project in the running live application: the
// input and output channels' faders, the tracks' channels (their faders,
// mutes, solos, solo defeats and inserts) and the default output come back when
// the saved project is opened again, and a device whose state fails to
// store fails the save, keeps the old file and is named in the alert; the
// Devices menu's commands save the mix into a settings file and load it;
// closing asks to save only when the mixer's stored state changed.
#include "live/livedummytestsupport.h"

#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxaudiochannel.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxoppatcher.h"
#include "editors/mixerstrip/kpxmenucontrols.h"
#include "framework/actions/gaction.h"
#include "framework/documents/gdocument.h"
#include "storage/fnpath.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uview.h"
#include "ui/controls/utextdisplay.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gactionprocessor.h"
#include "live/vxaudioporthandler.h"
#include "model/commands/mattributecommands.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "app/project/parrangement.h"
#include "app/project/pappversion.h"
#include "app/project/projectio.h"
#include "ui/views/ubaseview.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "core/updatehandler.h"
#include "editors/mixerstrip/kpxchannelstrip.h"
#include "editors/mixerstrip/pchannelstrip.h"
#include "plugins/builtin/ptrackmixerwindow.h"
#include "platform/headless/headlesseventhandler.h"
#include "transport/solo/psolomanager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

/** A device stored with the project whose state never stores. */
class LiveBrokenDevice : public PDevice
{
public:
	DECLARE_CMCLASS (LiveBrokenDevice, PDevice)

	LiveBrokenDevice () : PDevice ("Broken", u"Tape Deck") {}
	LiveBrokenDevice (const LiveBrokenDevice&) = default;
	bool storeAttributes (FAttributes&) override { return false; }
};
DEFINE_DEVICE_CLASS (LiveBrokenDevice, &PDevice::metaClass, 0);

float liveGainOf (KPXChannel* channel) { return channel ? channel->getVolumeValue ().getGain () : -1.f; }

std::string liveFileBytes (const FNPath& path)
{
	char8 native[FNPath::kNativePathSize];
	path.getNativePath (native);
	std::ifstream in (native, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

bool liveUnsaved (livetest::MainRun& run)
{
	auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
	return document && document->hasUnsavedChanges (false);
}

bool liveAsked (livetest::MainRun& run, const char16* text)
{
	for (const std::u16string& asked : run.dialogs.asked)
		if (asked.find (text) != std::u16string::npos)
			return true;
	return false;
}

/** Whether the channel's first insert holds the class and runs in the
 * channel: on, its operator enabled, and its patcher in the chain passing
 * the channel's signal through it. */
bool liveInsertRuns (KPXChannel* channel, const FUID& classId)
{
	auto* insert = channel ? FCast<APluginSlot> (static_cast<FObject*> (channel->getInsertFolder ()->getSlot (0))) : nullptr;
	KpxOpEffect* op = insert ? insert->getEffectOperator () : nullptr;
	KpxOpPatcher* patcher = insert ? insert->getPatcher () : nullptr;
	return insert && insert->getLastClassId () == classId && insert->isProcessing () && op && op->isEnabled () &&
	       patcher && patcher->getInsert () == op && patcher->isEnabled () && patcher->isRoutedThroughInsert (0);
}

} // namespace

TEST (LiveMixerStateStage, Run)
{
	if (!std::getenv ("VD_MIXER_STATE_STAGE"))
		GTEST_SKIP () << "a stage of LiveMixerState, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Mix");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100.);
	IPtr<FNPath> file;
	KPXMixerDevice* mixer = nullptr;
	int32 defaultOutput = -1;
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		mixer = KPXMixerDevice::getInstance ();
		if (!document || !document->getPath () || !mixer || mixer->getInputChannelCount () < 2 ||
		    mixer->getOutputChannelCount () < 1)
			return false;
		file = sharePtr (document->getPath ());
		// The engineer's mix: the second input down, the main output down;
		// the first track down with our EQ in its first insert, the second
		// track's fader up a little.
		mixer->getInputChannel (1)->getVolumeValue ().setGain (0.25f);
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (0.5f);
		if (mixer->getAudioChannelCount () < 2)
			return false;
		mixer->getAudioChannel (0)->getVolumeValue ().setGain (0.125f);
		mixer->getAudioChannel (1)->getVolumeValue ().setGain (1.5f);
		// The second track muted in its header (the channel's mute).
		EXPECT_TRUE (mixer->getAudioChannel (1)->onParameterChanged (PDeviceNode::kMuteTag, 1));
		EXPECT_TRUE (liveUnsaved (run)) << "a track muted";
		// The first track soloed, the second solo-defeated (the header's
		// switches): they come back so.
		EXPECT_TRUE (mixer->getAudioChannel (0)->onParameterChanged (PDeviceNode::kSoloTag, 1));
		mixer->getAudioChannel (1)->getParameterValue (KPXChannel::kSoloDefeatTag)->setValueAndNotify (1);
		// The solo leaves the main output open, or the mix is silent.
		KPXChannel* main = mixer->getMainOutputChannel ();
		EXPECT_TRUE (main && !main->getProcessChannel ()->isMuted ()) << "the main output plays during a solo";
		EXPECT_FALSE (mixer->getAudioChannel (0)->getProcessChannel ()->isMuted ()) << "the soloed track plays";
		auto* insert = FCast<APluginSlot> (static_cast<FObject*> (mixer->getAudioChannel (0)->getInsertFolder ()->getSlot (0)));
		EXPECT_TRUE (insert && insert->loadPluginClass (Kpx::kChannelEqClassId, true, false, true));
		for (int32 i = 0; i < mixer->getOutputChannelCount (); i++)
			if (mixer->getOutputChannel (i) == mixer->getDefaultOutputChannel ())
				defaultOutput = i;
		EXPECT_GE (defaultOutput, 0);
		EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	run.script.add ([&] {
		if (run.application->getActiveDocument ())
			return false;
		// Moved while no project is open; the saved mix comes back with it.
		mixer->getInputChannel (1)->getVolumeValue ().setGain (1.f);
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (1.f);
		EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
		return true;
	});
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		if (!document)
			return false;
		EXPECT_NEAR (liveGainOf (mixer->getInputChannel (1)), 0.25f, 1e-4f);
		EXPECT_NEAR (liveGainOf (mixer->getOutputChannel (0)), 0.5f, 1e-4f);
		EXPECT_NEAR (liveGainOf (mixer->getInputChannel (0)), 1.f, 1e-4f);
		// The tracks' channels come back with the tracks: faders and inserts.
		EXPECT_EQ (mixer->getAudioChannelCount (), 2);
		EXPECT_NEAR (liveGainOf (mixer->getAudioChannel (0)), 0.125f, 1e-4f);
		EXPECT_NEAR (liveGainOf (mixer->getAudioChannel (1)), 1.5f, 1e-4f);
		EXPECT_EQ (mixer->getAudioChannel (0)->getMuteValue ().getValue (), 0);
		EXPECT_EQ (mixer->getAudioChannel (1)->getMuteValue ().getValue (), 1) << "the muted track opens muted";
		EXPECT_EQ (mixer->getAudioChannel (0)->getSoloValue ().getValue (), 1) << "the soloed track opens soloed";
		EXPECT_EQ (mixer->getAudioChannel (1)->getParameterValue (KPXChannel::kSoloDefeatTag)->getValue (), 1)
		    << "the solo-defeated track opens defeated";
		EXPECT_TRUE (PSoloManager::instance ()->isSoloActive ());
		EXPECT_FALSE (mixer->getAudioChannel (0)->getProcessChannel ()->isMuted ()) << "the soloed track plays";
		EXPECT_TRUE (mixer->getAudioChannel (1)->getProcessChannel ()->isMuted ()) << "muted, defeated or not";
		KPXChannel* reopenedMain = mixer->getMainOutputChannel ();
		EXPECT_TRUE (reopenedMain && !reopenedMain->getProcessChannel ()->isMuted ())
		    << "the main output plays during the reopened solo";
		EXPECT_FALSE (liveUnsaved (run)) << "a project just opened holds no change";
		EXPECT_TRUE (liveInsertRuns (mixer->getAudioChannel (0), Kpx::kChannelEqClassId))
		    << "the first track's EQ insert runs after the project is opened again";
		// Titled after its track (the plug-in editor's title and its
		// operator's name), not after the channel's first name; the plug-in
		// keeps its own name.
		if (auto* insert = FCast<APluginSlot> (static_cast<FObject*> (mixer->getAudioChannel (0)->getInsertFolder ()->getSlot (0))))
		{
			if (PDeviceNode* eq = insert->getSlotDevice ())
			{
				EXPECT_EQ (std::string (String (eq->getDisplayName ()).text8 ()), "Channel EQ");
				if (KpxOpEffect* op = insert->getEffectOperator ())
				{
					EXPECT_EQ (std::string (op->getName ().text8 ()),
					           std::string (String (mixer->getAudioChannel (0)->getDisplayName ()).text8 ()) +
					               ": Ins. 1 - Channel EQ");
				}
			}
		}
		EXPECT_EQ (mixer->getDefaultOutputChannel (), mixer->getOutputChannel (defaultOutput));

		// The mix in a settings file of its own, from the Devices menu's
		// commands, and back.
		const std::string settings = folder + "/Concert Mix.kpq";
		run.chooser.answers = {settings};
		EXPECT_GT (GAction ("Mixer", "File: Save All Mixer Settings").interpret (true), 0);
		std::ifstream written (settings, std::ios::binary);
		std::string head (12, '\0');
		written.read (head.data (), 12);
		EXPECT_EQ (head.substr (0, 4), "RIFF");
		EXPECT_EQ (head.substr (8, 4), "KPMQ");
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (1.f);
		run.chooser.answers = {settings};
		EXPECT_GT (GAction ("Mixer", "File: Load All Mixer Settings").interpret (true), 0);
		EXPECT_NEAR (liveGainOf (mixer->getOutputChannel (0)), 0.5f, 1e-4f);
		EXPECT_TRUE (liveInsertRuns (mixer->getAudioChannel (0), Kpx::kChannelEqClassId))
		    << "the first track's EQ insert runs after the settings file is loaded";

		// A device whose state does not store: the save fails, the file
		// stays as it was, the alert names the device.
		const std::string before = liveFileBytes (*file);
		auto* broken = new LiveBrokenDevice;
		PStudio* studio = PStudio::current ();
		EXPECT_TRUE (studio && studio->addDevice (broken, PStudio::kHiddenDevice | PStudio::kStoredWithProject));
		mixer->getOutputChannel (0)->getVolumeValue ().setGain (0.125f);
		EXPECT_FALSE (run.application->saveDocument (document, file.get ()));
		EXPECT_EQ (liveFileBytes (*file), before);
		EXPECT_TRUE (liveAsked (run, u"The device \"Tape Deck\" could not store its state."));
		EXPECT_TRUE (liveAsked (run, u"The previous version of the project has been left unchanged."));
		if (studio)
			studio->removeStudioDevice (broken);
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}

TEST (LiveMixerState, TheMixComesBackWithTheProjectAndAFailedDeviceFailsTheSave)
{
	livetest::runStage ("VD_MIXER_STATE_STAGE", "1", "LiveMixerStateStage.Run");
}

namespace {

/** The open track mixer window's own window, or null. */
UWindow* liveMixerWindow ()
{
	PTrackMixerWindow* view = PTrackMixerWindow::current ();
	return view ? view->getWindow () : nullptr;
}

} // namespace

// A project saved with its mixer open opens it again where it was, as big,
// in its window type and with its view state; saved with the mixer closed
// it opens none, and a file without window layouts (as the program wrote
// before it kept them) opens as it always did.
TEST (LiveMixerWindowLayoutStage, Run)
{
	if (!std::getenv ("VD_MIXER_LAYOUT_STAGE"))
		GTEST_SKIP () << "a stage of LiveMixerWindowLayout, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Layout");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100.);
	IPtr<FNPath> file;
	URect saved;
	int32 savedFilter = 0;
	auto saveAndClose = [&] {
		GDocument* document = run.application->getActiveDocument ();
		EXPECT_TRUE (document && run.application->saveDocument (document, file.get ()));
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
	};
	auto reopen = [&] {
		if (run.application->getActiveDocument ())
			return false;
		EXPECT_EQ (liveMixerWindow (), nullptr) << "the mixer goes with its project";
		EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
		return true;
	};
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!document || !document->getPath () || !mixer || mixer->getInputChannelCount () < 1)
			return false;
		file = sharePtr (document->getPath ());
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		UWindow* window = liveMixerWindow ();
		if (!window)
			return false;
		// Moved and narrowed by the engineer, the strips' filter changed.
		window->setPosition (UPoint (140, 70));
		window->setSize (UPoint (window->getFrame ().getWidth () - 30, window->getFrame ().getHeight ()));
		saved = window->getFrame ();
		UValue* filter = PTrackMixerWindow::current ()->getDisplayFilter ();
		savedFilter = filter->getValue () & ~0x2;
		filter->setValueAndNotify (savedFilter);
		saveAndClose ();
		return true;
	});
	run.script.add (reopen);
	run.script.add ([&] {
		UWindow* window = liveMixerWindow ();
		if (!run.application->getActiveDocument ())
			return false;
		EXPECT_TRUE (window) << "saved with its mixer open, the project opens it again";
		if (!window)
			return true;
		const URect& frame = window->getFrame ();
		EXPECT_EQ (frame.left, saved.left);
		EXPECT_EQ (frame.top, saved.top);
		EXPECT_EQ (frame.getWidth (), saved.getWidth ());
		EXPECT_EQ (window->getWindowType (), int32 (UWindow::kDocumentWindow));
		EXPECT_EQ (PTrackMixerWindow::current ()->getDisplayFilter ()->getValue (), savedFilter);
		EXPECT_FALSE (liveUnsaved (run)) << "a project just opened holds no change";
		// "Always on Top" from its context menu: it opens so next time.
		PTrackMixerWindow::current ()->setWindowType (UBaseView::kPanel, false, true);
		saveAndClose ();
		return true;
	});
	run.script.add (reopen);
	run.script.add ([&] {
		UWindow* window = liveMixerWindow ();
		if (!run.application->getActiveDocument ())
			return false;
		EXPECT_TRUE (window && window->getWindowType () == int32 (UWindow::kFloatingWindow))
		    << "the mixer opens always on top, as it was saved";
		EXPECT_EQ (PTrackMixerWindow::current () ? PTrackMixerWindow::current ()->getWindowType () : 0,
		           int32 (UBaseView::kPanel));
		// Closed before the save: the project opens without it.
		if (window)
			window->close ();
		saveAndClose ();
		return true;
	});
	run.script.add (reopen);
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		if (!document)
			return false;
		EXPECT_EQ (liveMixerWindow (), nullptr) << "saved with the mixer closed, the project opens none";
		// Written as before window layouts were kept, the mixer open: the
		// file opens as it always did, without a mixer.
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		EXPECT_NE (liveMixerWindow (), nullptr);
		IPtr<PAppVersion> version = IPtr<PAppVersion>::adopt (run.application->createVersionRecord ());
		ProjectWriteOptions options;
		options.version = version.get ();
		EXPECT_TRUE (writeProjectFile (*dynamic_cast<PArrangement*> (document), *file, options));
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	run.script.add (reopen);
	run.script.add ([&] {
		if (!run.application->getActiveDocument ())
			return false;
		EXPECT_EQ (liveMixerWindow (), nullptr) << "a file without window layouts opens no mixer";
		EXPECT_TRUE (run.main ()->getSubControllers ().findController ("project")) << "the project shows";
		// Saved with the mixer low on a large screen, opened on a laptop's:
		// the mixer opens within its work area.
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		if (UWindow* window = liveMixerWindow ())
			window->setPosition (UPoint (140, 380));
		saveAndClose ();
		run.program.headless.platform ().setDisplays ({Rect (0, 0, 1366, 768)}, {Rect (0, 0, 1366, 768)});
		return true;
	});
	run.script.add (reopen);
	run.script.add ([&] {
		UWindow* window = liveMixerWindow ();
		if (!run.application->getActiveDocument ())
			return false;
		EXPECT_TRUE (window);
		if (window)
		{
			EXPECT_GE (window->getFrame ().top, 0);
			EXPECT_LE (window->getFrame ().bottom, 768) << "the mixer's foot within the laptop's work area";
		}
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}

TEST (LiveMixerWindowLayout, AProjectSavedWithItsMixerOpenOpensItAgain)
{
	livetest::runStage ("VD_MIXER_LAYOUT_STAGE", "1", "LiveMixerWindowLayoutStage.Run");
}

namespace {

/** The bus menus in the view and its subviews. */
void liveCollectBusMenus (UView* view, std::vector<KPXChannelBusMenuControl*>& found)
{
	if (!view)
		return;
	if (auto* menu = dynamic_cast<KPXChannelBusMenuControl*> (view))
		found.push_back (menu);
	for (int32 i = 0; i < view->countChildren (); i++)
		liveCollectBusMenus (view->getChildAt (i), found);
}

int32 liveBusMenus (UView* view)
{
	std::vector<KPXChannelBusMenuControl*> found;
	liveCollectBusMenus (view, found);
	return int32 (found.size ());
}

} // namespace

// The mixer's meter section shows a track's output bus by name; input and
// output channels have none, and show no field for one (it read "Output 0").
// A track's sends name their destination, "No Bus" without one.
TEST (LiveMixerStrips, OnlyChannelsWithAnOutputBusShowItsField)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Strips")};
	livetest::useSteppedDummy (2, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!mixer || mixer->getInputChannelCount () < 1 || mixer->getOutputChannelCount () < 1 ||
		    mixer->getAudioChannelCount () < 1)
			return false;
		struct Case
		{
			const char8* what;
			KPXChannel* channel;
			int32 menus;
		} const cases[] = {
		    {"track", mixer->getAudioChannel (0), 1},
		    {"input", mixer->getInputChannel (0), 0},
		    {"output", mixer->getOutputChannel (0), 0},
		};
		for (const Case& c : cases)
		{
			auto* strip = dynamic_cast<UView*> (c.channel->createStrip (KPXChannel::kMeterSection));
			EXPECT_TRUE (strip) << c.what;
			EXPECT_EQ (liveBusMenus (strip), c.menus) << c.what;
			if (strip)
				strip->release ();
		}
		// A track's sends from our skin: a send without destination reads
		// "No Bus" in words, not an empty field.
		auto* sends = dynamic_cast<UView*> (mixer->getAudioChannel (0)->createStrip (KPXChannel::kSendSection));
		std::vector<KPXChannelBusMenuControl*> found;
		liveCollectBusMenus (sends, found);
		EXPECT_FALSE (found.empty ()) << "the sends' bus fields";
		int32 withoutDestination = 0;
		for (KPXChannelBusMenuControl* menu : found)
		{
			KPXBusValue* bus = menu->getBusValue ();
			EXPECT_TRUE (bus && menu->getShowAtMinimum ()) << "a send's bus field shows its text at none";
			if (bus && bus->getValue () == 0)
			{
				EXPECT_EQ (menu->getShownText (), String ("No Bus")) << "the drawn text";
				withoutDestination++;
			}
		}
		EXPECT_GT (withoutDestination, 0) << "a send without destination in the new project";
		if (sends)
			sends->release ();
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

namespace {

bool liveAskedToSave (livetest::MainRun& run) { return liveAsked (run, u"Do you want to save"); }

/** The script's first steps: a new project, then the Devices menu's
 * "Mixer" once the mixer has its inputs. */
void liveOpenMixerInNewProject (livetest::MainRun& run)
{
	run.script.add ([&run] { return run.pressNewProject (); });
	run.script.add ([&run] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!mixer || mixer->getInputChannelCount () < 1 || !run.application->getActiveDocument ())
			return false;
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		return true;
	});
}

/** A press and release over the first strip's top label, where no control
 * takes it (the strip is selected). */
void liveClickFirstStrip (PTrackMixerWindow& window)
{
	for (UView* child : window.getStripRow ()->getChildren ())
		if (auto* strip = dynamic_cast<PChannelStrip*> (child))
		{
			const int32 top = strip->countChildren () > 1 ? strip->getChildren ().front ()->getFrame ().bottom : 0;
			UPoint where (strip->getWidth () / 2, top + 8);
			strip->localToScreen (where);
			for (HeadlessEvent::Kind kind : {HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
			{
				HeadlessEvent event;
				event.kind = kind;
				event.where = Point (where.x, where.y);
				HeadlessEventHandler::instance ().postEvent (event, 10);
			}
			return;
		}
}

} // namespace

// Closing asks to save only when the mixer's stored state changed: opening
// the mixer window, selecting a strip and scrolling change nothing; a fader
// of an input or an output channel moved asks, moved back to where it was
// saved asks nothing.
TEST (LiveMixerSaveQuestionStage, Run)
{
	if (!std::getenv ("VD_MIXER_SAVE_STAGE"))
		GTEST_SKIP () << "a stage of LiveMixerSaveQuestion, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Looked"), run.projectFolder ("Moved")};
	livetest::useSteppedDummy (2, 44100.);
	int32 passes = 0;
	liveOpenMixerInNewProject (run);
	run.script.add ([&] {
		PTrackMixerWindow* window = PTrackMixerWindow::current ();
		if (!window || ++passes < 5)
			return false;
		liveClickFirstStrip (*window);
		if (UScrollView* scroller = window->getScrollView ())
			scroller->setHorizontalPosition (200);
		passes = 0;
		return true;
	});
	run.script.add ([&] { return HeadlessEventHandler::instance ().countQueuedEvents () == 0 && ++passes >= 5; });
	run.script.add ([&] {
		EXPECT_FALSE (liveUnsaved (run)) << "the mixer looked at";
		EXPECT_TRUE (run.main ()->closeProject ());
		EXPECT_FALSE (liveAskedToSave (run)) << "a project nobody changed closes without a question";
		if (UWindow* shown = PTrackMixerWindow::current () ? PTrackMixerWindow::current ()->getWindow () : nullptr)
			shown->close ();
		return true;
	});
	run.script.add ([&] { return !run.application->getActiveDocument () && run.pressNewProject (); });
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!mixer || mixer->getInputChannelCount () < 1 || mixer->getOutputChannelCount () < 1 ||
		    !run.application->getActiveDocument () || ++passes < 5)
			return false;
		for (KPXChannel* channel : {mixer->getInputChannel (0), mixer->getOutputChannel (0)})
		{
			KPXVolumeValue& volume = channel->getVolumeValue ();
			const float saved = volume.getFloat (); // the fader's position
			volume.setGain (0.5f);
			EXPECT_TRUE (liveUnsaved (run)) << "a fader moved";
			volume.setFloatAndNotify (saved);
			EXPECT_FALSE (liveUnsaved (run)) << "the fader back where it was saved";
		}
		mixer->getInputChannel (0)->getVolumeValue ().setGain (0.25f);
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		EXPECT_TRUE (liveAskedToSave (run)) << "an input channel's fader moved";
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}

TEST (LiveMixerSaveQuestion, OnlyAChangedMixerStateAsksToSave)
{
	livetest::runStage ("VD_MIXER_SAVE_STAGE", "1", "LiveMixerSaveQuestionStage.Run");
}

namespace {

/** The texts the strip's fields bound to the value show, in view order. */
void liveShownTexts (UView* view, UValue* value, std::vector<std::string>& out)
{
	if (!view)
		return;
	if (auto* field = FCast<UTextDisplay> (view))
		if (field->getValue () == value)
		{
			String text;
			field->getShownText (text);
			out.emplace_back (text.text8 () ? text.text8 () : "");
		}
	for (UView* child : view->getChildren ())
		liveShownTexts (child, value, out);
}

} // namespace

// A track renamed in its header: its channel and the channel's strip in the
// open mixer window take the new name at once (the strip showed the old one
// until the project was opened again), and the rename's undo brings the old
// name back to both.
TEST (LiveMixerStrips, AStripFollowsItsTracksRenameAndItsUndo)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Renamed")};
	livetest::useSteppedDummy (2, 44100.);
	int32 passes = 0;
	liveOpenMixerInNewProject (run);
	run.script.add ([&] {
		PTrackMixerWindow* window = PTrackMixerWindow::current ();
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* track = root ? FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (0)) : nullptr;
		KPXChannel* channel = VXAudioPortHandler::channelOfTrack (track);
		// The new project's first track on its channel, the window built.
		if (!window || !channel || ++passes < 5)
			return false;
		PChannelStrip* strip = nullptr;
		for (UView* child : window->getStripRow ()->getChildren ())
			if (auto* shown = dynamic_cast<PChannelStrip*> (child))
				if (shown->getChannel () == channel)
					strip = shown;
		EXPECT_TRUE (strip) << "the track's strip in the mixer window";
		if (!strip)
			return true;
		UValue* name = channel->getValueByPath ("name");
		auto shownNames = [&] {
			std::vector<std::string> texts;
			liveShownTexts (strip, name, texts);
			return texts;
		};
		const std::string before (String (track->getNodeName ()).text8 ());
		const std::vector<std::string> first = shownNames ();
		EXPECT_FALSE (first.empty ()) << "the strip shows the channel's name";
		for (const std::string& text : first)
			EXPECT_EQ (text, before);

		// The header's rename: one undoable step.
		auto rename = adoptPtr (new MRenameCommand (track, u"Lead Vocal", track->getParentNode ()));
		EXPECT_TRUE (rename->submit (u"Rename Track", root));
		EXPECT_EQ (std::string (String (channel->getDisplayName ()).text8 ()), "Lead Vocal");
		auto* audio = FCast<KPXAudioChannel> (channel);
		EXPECT_TRUE (audio && audio->getRecord ().getRecordName () == "Lead Vocal") << "the next take follows too";
		for (const std::string& text : shownNames ())
			EXPECT_EQ (text, "Lead Vocal");

		EXPECT_TRUE (root->getActionProcessor ()->undo ());
		EXPECT_EQ (std::string (String (track->getNodeName ()).text8 ()), before);
		EXPECT_EQ (std::string (String (channel->getDisplayName ()).text8 ()), before);
		for (const std::string& text : shownNames ())
			EXPECT_EQ (text, before);

		// Redone, both take the new name again.
		EXPECT_TRUE (root->getActionProcessor ()->redo ());
		EXPECT_EQ (std::string (String (channel->getDisplayName ()).text8 ()), "Lead Vocal");
		for (const std::string& text : shownNames ())
			EXPECT_EQ (text, "Lead Vocal");

		if (UWindow* shown = window->getWindow ())
			shown->close ();
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}

// On a laptop's 1366 x 768 screen the mixer window opens below the
// project window's transport bar (Record and Stop in reach), lower than
// its strips, which scroll up and down. Moved up over the bar, it takes
// the work area's height and its strips fit it: the faders shorten, so
// every strip's value box and name show above the window's foot in the
// normal and the expanded view, and no vertical bar covers the last strip.
TEST (LiveMixerStrips, OnALaptopScreenEveryStripShowsWhole)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Laptop")};
	livetest::useSteppedDummy (8, 44100.);
	run.program.headless.platform ().setDisplays ({Rect (0, 0, 1366, 768)}, {Rect (0, 0, 1366, 768)});
	liveOpenMixerInNewProject (run);
	run.script.add ([&] {
		PTrackMixerWindow* view = PTrackMixerWindow::current ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!view || !view->getWindow () || !mixer || mixer->getAudioChannelCount () < 8)
			return false;
		{
			UWindow* window = view->getWindow ();
			UScrollView* scroller = view->getScrollView ();
			EXPECT_GT (window->getFrame ().top, 0) << "below the transport bar";
			EXPECT_LE (window->getFrame ().bottom, 768);
			EXPECT_TRUE (scroller && scroller->hasStyle (UScrollView::kAutoHideVertical)) << "the strips scroll";
			window->setPosition (UPoint (window->getFrame ().left, 0));
			view->fitSizeLimits ();
			UpdateHandler::instance ()->flushDeferred (nullptr);
		}
		for (int32 mode : {0, 1})
		{
			SCOPED_TRACE (mode);
			view->getExtendedMode ()->setValueAndNotify (mode);
			UpdateHandler::instance ()->flushDeferred (nullptr);
			UWindow* window = view->getWindow ();
			const URect& frame = window->getFrame ();
			EXPECT_LE (frame.bottom, 768) << "the window's foot within the work area";
			UScrollView* scroller = view->getScrollView ();
			URowColumn* row = view->getStripRow ();
			EXPECT_TRUE (scroller && row);
			if (!scroller || !row)
				return true;
			URect shown;
			scroller->getContainerRect (shown);
			int32 strips = 0;
			for (UView* child : row->getChildren ())
				if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child))
				{
					strips++;
					EXPECT_LE (strip->getFrame ().bottom, shown.getHeight ())
					    << "the strip's value box and name above the window's foot";
					EXPECT_LT (strip->getFrame ().getHeight (), strip->getNaturalHeight ()) << "its fader shortened";
				}
			EXPECT_GE (strips, 8);
			// A strip built again (its channel's routing changed) keeps the
			// height it was given: its foot stays in sight.
			if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (row->getFirstChild ()))
				if (auto* fader = dynamic_cast<KPXChannelStrip*> (strip->getChildren ().back ()))
				{
					fader->rebuild ();
					EXPECT_LE (fader->getFrame ().bottom, strip->getFrame ().getHeight ()) << "rebuilt";
				}
			EXPECT_FALSE (scroller->hasStyle (UScrollView::kVScroll | UScrollView::kAutoHideVertical))
			    << "no vertical bar over the strips";
			EXPECT_GE (shown.getWidth (), std::min (int32 (row->getFrame ().getWidth ()), int32 (view->getFrame ().getWidth ()) -
			                                                                               int32 (scroller->getFrame ().left)))
			    << "the last strip shown whole";
		}
		// Narrow strips shorten alike: each name above the window's foot,
		// no vertical bar over them.
		std::vector<PTrackMixerChannelStrip*> narrowed;
		for (UView* child : view->getStripRow ()->getChildren ())
			if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child); strip && strip->getWidthValue ())
				narrowed.push_back (strip);
		for (PTrackMixerChannelStrip* strip : narrowed)
			strip->getWidthValue ()->setValueAndNotify (0);
		for (int32 i = 0; i < 3; i++)
		{
			UpdateHandler::instance ()->flushDeferred (nullptr);
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->dispatchPending ();
		}
		if (UScrollView* scroller = view->getScrollView ())
		{
			URect shown;
			scroller->getContainerRect (shown);
			EXPECT_FALSE (narrowed.empty ());
			for (PTrackMixerChannelStrip* strip : narrowed)
			{
				EXPECT_TRUE (strip->isNarrow ());
				EXPECT_LE (strip->getFrame ().bottom, shown.getHeight ()) << "the narrow strip's name above the foot";
			}
			EXPECT_FALSE (scroller->hasStyle (UScrollView::kVScroll)) << "no vertical bar over the narrow strips";
		}
		for (PTrackMixerChannelStrip* strip : narrowed)
			strip->getWidthValue ()->setValueAndNotify (1);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->dispatchPending ();
		// A screen lower still: the faders go no shorter than they must stay
		// usable, and the strips scroll up and down instead.
		run.program.headless.platform ().setDisplays ({Rect (0, 0, 1366, 480)}, {Rect (0, 0, 1366, 480)});
		view->fitSizeLimits ();
		URect shown;
		if (UScrollView* scroller = view->getScrollView ())
		{
			scroller->getContainerRect (shown);
			EXPECT_TRUE (scroller->hasStyle (UScrollView::kAutoHideVertical)) << "the strips scroll";
		}
		if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (view->getStripRow ()->getFirstChild ()))
		{
			EXPECT_GT (strip->getFrame ().getHeight (), shown.getHeight ());
			EXPECT_LT (strip->getFrame ().getHeight (), strip->getNaturalHeight ());
		}
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

// A mixer window the user makes taller (its edge, the window manager's
// maximise) lends the room to its faders: the strips' meters and faders
// grow with its height, no longer than the skin lets them, and shorten
// again when it is made lower; a refit keeps the height the user gave it.
// On a laptop's screen (opened below the transport bar, the faders
// shortened) and on a large one (all of the strips shown at once).
TEST (LiveMixerStrips, ATallerWindowGivesItsFadersTheRoom)
{
	for (const Rect screen : {Rect (0, 0, 1024, 768), Rect (0, 0, 1600, 1000)})
	{
		SCOPED_TRACE (screen.getHeight ());
		livetest::MainRun run;
		run.useProgramHooks ();
		run.chooser.answers = {run.projectFolder ("Taller")};
		livetest::useSteppedDummy (4, 44100.);
		run.program.headless.platform ().setDisplays ({screen}, {screen});
		liveOpenMixerInNewProject (run);
		run.script.add ([&] {
			PTrackMixerWindow* view = PTrackMixerWindow::current ();
			KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
			if (!view || !view->getWindow () || !mixer || mixer->getAudioChannelCount () < 4)
				return false;
			auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (view->getStripRow ()->getFirstChild ());
			UWindow* window = view->getWindow ();
			EXPECT_TRUE (strip && strip->getMeterHeight () > 0) << "a strip with a meter and a fader";
			if (!strip || strip->getMeterHeight () <= 0)
				return true;
			auto settle = [] {
				for (int32 i = 0; i < 3; i++)
				{
					UpdateHandler::instance ()->flushDeferred (nullptr);
					if (FMessenger* messenger = FMessenger::instance ())
						messenger->dispatchPending ();
				}
			};
			constexpr int32 kNaturalMeter = 310; // the skin's meter section
			const int32 opened = strip->getMeterHeight ();
			const int32 openedHeight = window->getClientRect ().getHeight ();
			EXPECT_LE (opened, kNaturalMeter);
			URect limits;
			window->getSizeLimits (limits);
			EXPECT_GT (limits.bottom, openedHeight) << "it may be made taller";
			EXPECT_LT (limits.top, openedHeight) << "and lower";
			// Maximised: over the bar, as tall as the work area lets it be.
			window->setPosition (UPoint (window->getFrame ().left, 0));
			window->setSize (UPoint (window->getClientRect ().getWidth (), 4000));
			settle ();
			const int32 taller = strip->getMeterHeight ();
			const int32 tallerHeight = window->getClientRect ().getHeight ();
			EXPECT_GT (tallerHeight, openedHeight);
			EXPECT_LE (taller - opened, tallerHeight - openedHeight) << "the faders take no more than the room";
			EXPECT_GT (taller, opened) << "the faders grow with the window";
			if (screen.getHeight () >= 1000)
			{
				EXPECT_EQ (opened, kNaturalMeter) << "opened as the skin lays it out";
				EXPECT_GT (taller, kNaturalMeter) << "past the skin's layout where there is room";
			}
			int32 growth = 0;
			EXPECT_TRUE (UIWizard::current ().getDescription () &&
			             UIWizard::current ().getDescription ()->getDefine (PTrackMixerChannelStrip::kGrowthDefine, growth));
			EXPECT_LE (taller, kNaturalMeter + growth) << "no longer than the skin lets them grow";
			URect shown;
			view->getScrollView ()->getContainerRect (shown);
			EXPECT_LE (strip->getFrame ().bottom, shown.getHeight ()) << "the strip's foot in sight";
			EXPECT_EQ (view->getControlStrip ()->getHost ()->getFrame ().getHeight (), tallerHeight)
			    << "the control strip's ground to the window's foot";
			// A refit (the strips' sections changed back and forth) keeps the
			// user's height and the faders' length.
			view->fitSizeLimits ();
			settle ();
			EXPECT_EQ (int32 (window->getClientRect ().getHeight ()), tallerHeight);
			EXPECT_EQ (strip->getMeterHeight (), taller);
			// Made lower again: the faders shorten with it.
			window->setSize (UPoint (window->getClientRect ().getWidth (), tallerHeight - 100));
			settle ();
			EXPECT_EQ (strip->getMeterHeight (), std::max (PTrackMixerChannelStrip::kMinimumMeterSection, taller - 100));
			run.dialogs.answers = {2};
			EXPECT_TRUE (run.main ()->closeProject ());
			return true;
		});
		EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
	}
}

// A stage of the picks kept with the project: the program on the stepped
// dummy (two ports each way) with its hooks, its project in a folder so
// named, and the step that opens the saved file again once it is closed.
struct PickStage
{
	livetest::MainRun run;
	IPtr<FNPath> file;
	explicit PickStage (const char* folder)
	{
		run.useProgramHooks ();
		run.chooser.answers = {run.projectFolder (folder)};
		livetest::useSteppedDummy (2, 44100.);
	}
	void addReopen ()
	{
		run.script.add ([this] {
			if (run.application->getActiveDocument ())
				return false;
			EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
			return true;
		});
	}
};

// The input and the output the user picks for a track, in the running
// program: each a change the save writes, and the project opened again
// routes the tracks so, unchanged; the tracks not picked by position.
TEST (LiveTrackPickStage, Run)
{
	if (!std::getenv ("VD_TRACK_PICK_STAGE"))
		GTEST_SKIP () << "a stage of LiveTrackPick, which starts it";
	PickStage stage ("Picks");
	livetest::MainRun& run = stage.run;
	IPtr<FNPath>& file = stage.file;
	KPXMixerDevice* mixer = nullptr;
	const auto outputOf = [&] (int32 n) { return mixer->getOutputChannel (n)->getInputBus ()->getBusId (); };
	const auto inputOf = [&] (int32 n) { return mixer->getInputChannel (n)->getOutputBus ()->getBusId (); };
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		mixer = KPXMixerDevice::getInstance ();
		if (!document || !document->getPath () || !mixer || mixer->getInputChannelCount () < 2 ||
		    mixer->getOutputChannelCount () < 2 || mixer->getAudioChannelCount () < 2)
			return false;
		file = sharePtr (document->getPath ());
		EXPECT_FALSE (liveUnsaved (run)) << "a new project";
		// Track 1 to the second output, track 2 from the first input.
		mixer->getAudioChannel (0)->getOutputBusValue ().setValueAndNotify (outputOf (1));
		EXPECT_TRUE (liveUnsaved (run)) << "an output picked";
		EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
		EXPECT_FALSE (liveUnsaved (run)) << "saved";
		mixer->getAudioChannel (1)->getInputBusValue ().setValueAndNotify (inputOf (0));
		EXPECT_TRUE (liveUnsaved (run)) << "an input picked";
		EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		EXPECT_FALSE (liveAskedToSave (run)) << "saved, nothing to ask";
		return true;
	});
	stage.addReopen ();
	run.script.add ([&] {
		if (!run.application->getActiveDocument () || mixer->getAudioChannelCount () < 2)
			return false;
		KPXChannel* first = mixer->getAudioChannel (0);
		KPXChannel* second = mixer->getAudioChannel (1);
		EXPECT_EQ (first->getOutputBusValue ().getIntValue (), outputOf (1)) << "track 1's picked output";
		EXPECT_EQ (first->getInputBusValue ().getIntValue (), inputOf (0)) << "by position";
		EXPECT_EQ (second->getInputBusValue ().getIntValue (), inputOf (0)) << "track 2's picked input";
		EXPECT_EQ (second->getOutputBusValue ().getIntValue (), outputOf (1)) << "by position";
		EXPECT_FALSE (liveUnsaved (run)) << "a project just opened holds no change";
		// "Restore Default Setup": both tracks by position, a change; undo
		// gives the picks back, as saved.
		auto* arrangement = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		MRoot* root = arrangement ? arrangement->getRoot () : nullptr;
		if (root && VXAudioPortHandler::instance ())
		{
			EXPECT_TRUE (VXAudioPortHandler::instance ()->restoreDefaultSetup (*root));
			EXPECT_EQ (first->getOutputBusValue ().getIntValue (), outputOf (0)) << "restored";
			EXPECT_EQ (second->getInputBusValue ().getIntValue (), inputOf (1)) << "restored";
			EXPECT_TRUE (liveUnsaved (run)) << "restored";
			EXPECT_TRUE (root->getActionProcessor ()->undo ());
			EXPECT_EQ (first->getOutputBusValue ().getIntValue (), outputOf (1)) << "undone";
			EXPECT_EQ (second->getInputBusValue ().getIntValue (), inputOf (0)) << "undone";
			EXPECT_FALSE (liveUnsaved (run)) << "undone";
		}
		else
			ADD_FAILURE () << "no project root or port handler";
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}

TEST (LiveTrackPick, ATracksPickedInputAndOutputComeBackWithTheProject)
{
	livetest::runStage ("VD_TRACK_PICK_STAGE", "1", "LiveTrackPickStage.Run");
}

// A monitoring track put on No Bus, saved and opened again: it opens on No
// Bus with its monitoring off, and the next input picked gives the
// monitoring back, as it would have before the save.
TEST (LiveNoBusMonitorStage, Run)
{
	if (!std::getenv ("VD_NO_BUS_MONITOR_STAGE"))
		GTEST_SKIP () << "a stage of LiveNoBusMonitor, which starts it";
	PickStage stage ("NoBus");
	livetest::MainRun& run = stage.run;
	IPtr<FNPath>& file = stage.file;
	KPXMixerDevice* mixer = nullptr;
	int32 input = 0;
	const auto track = [&] { return FCast<KPXAudioChannel> (mixer->getAudioChannel (0)); };
	const auto monitor = [&] { return track ()->getValueByPath ("monitor"); };
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		GDocument* document = run.application->getActiveDocument ();
		mixer = KPXMixerDevice::getInstance ();
		if (!document || !document->getPath () || !mixer || mixer->getAudioChannelCount () < 1 || !track () ||
		    track ()->getInputBusValue ().getIntValue () == 0)
			return false;
		file = sharePtr (document->getPath ());
		input = track ()->getInputBusValue ().getIntValue ();
		monitor ()->setValueAndNotify (1);
		track ()->getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
		EXPECT_EQ (monitor ()->getValue (), 0) << "No Bus: nothing to monitor";
		EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	stage.addReopen ();
	run.script.add ([&] {
		if (!run.application->getActiveDocument () || mixer->getAudioChannelCount () < 1 || !track ())
			return false;
		EXPECT_EQ (track ()->getInputBusValue ().getIntValue (), 0) << "opened on No Bus";
		EXPECT_EQ (monitor ()->getValue (), 0);
		track ()->getInputBusValue ().setValueAndNotify (input);
		EXPECT_EQ (track ()->getInputBusValue ().getIntValue (), input);
		EXPECT_EQ (monitor ()->getValue (), 1) << "the monitoring No Bus took, back with the input";
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "steps run: " << run.script.stepsRun ();
}

TEST (LiveNoBusMonitor, TheMonitoringNoBusTookComesBackAfterTheProjectIsOpenedAgain)
{
	livetest::runStage ("VD_NO_BUS_MONITOR_STAGE", "1", "LiveNoBusMonitorStage.Run");
}
