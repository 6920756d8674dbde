#include "live/vxaudioporthandler.h"
#include "live/vxporttestsupport.h"
#include "editors/tracklist/ptracklist.h"

#include "app/project/projecttestsupport.h"
#include "audio/events/maudioevent.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/uwindow.h"
#include "audio/tracks/maudiotrack.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "devices/ports/paliasport.h"
#include "devices/ports/pportdescriptor.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tirox.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxrecorder.h"
#include "engine/record/kpxrecordring.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "framework/actions/gactionprocessor.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

using vxtest::PortRig;
using vxtest::numbered;

namespace {

/** A process-wide hook replaced by a test, put back as it was on every way
 * out of it (a failed assertion too: a later test would call a hook that
 * names the failed test's locals). */
template <class Hook> struct RestoredHook
{
	Hook& hook;
	Hook was;
	explicit RestoredHook (Hook& hook) : hook (hook), was (hook) {}
	RestoredHook (const RestoredHook&) = delete;
	RestoredHook& operator= (const RestoredHook&) = delete;
	~RestoredHook () { restore (); }
	/** Put back before the test's end (again at it: no harm). */
	void restore () { hook = was; }
};

/** A new project, the active one, with its default tracks (their channels
 * made); null when it could not be made active. */
IPtr<PArrangement> activeDefaultProject (PortRig& rig)
{
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	rig.scope.project.addRoot (&root);
	if (!rig.scope.project.setActiveRoot (&root))
		return nullptr;
	rig.handler->createDefaultTracks (root);
	return document;
}

/** Kick, Snare, Bass and Vocal, each routed to its input by position. */
void routeFourNamedTracks (PortRig& rig)
{
	rig.handler->updateBuses (true);
	for (const char16* name : {u"Kick", u"Snare", u"Bass", u"Vocal"})
		rig.addAudioChannel ()->setDisplayName (name);
	rig.handler->assignTrackBuses (false);
	rig.root->resumeAllPending ();
}

} // namespace

class PortHandlerInputs : public ::testing::TestWithParam<int32>
{
};

TEST_P (PortHandlerInputs, OneMonoInputPerPortAStereoMainBusAndOneTrackPerInput)
{
	const int32 n = GetParam ();
	PortRig rig (n, 2);
	rig.handler->updateBuses (true);
	EXPECT_EQ (rig.root->getEditDepth (), 0) << "the outermost rebuild ends its edits";

	// Inputs: one mono channel per capture port, named after it.
	EXPECT_EQ (rig.names (true), numbered ("In ", n));
	EXPECT_EQ (rig.wiring (true), numbered ("In ", n));
	// Outputs: one mono channel per playback port, then the stereo bus, the
	// main output, unconnected in multitrack mode.
	EXPECT_EQ (rig.names (false), (std::vector<std::string>{"Out 1", "Out 2", "Stereo"}));
	EXPECT_EQ (rig.wiring (false), (std::vector<std::string>{"Out 1", "Out 2", "-,-"}));
	EXPECT_EQ (rig.mixer->getDefaultOutputChannel (), rig.mixer->getOutputChannel (2));
	std::vector<KpxOpBus*> monoIn;
	rig.handler->collectMonoInputBuses (monoIn);
	ASSERT_EQ (int32 (monoIn.size ()), n);

	// A new project: Track 001 ... one mono track per input, no undo step,
	// still unmodified.
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	rig.handler->createDefaultTracks (root);
	const std::vector<std::u16string> tracks = projecttest::trackNames (root);
	ASSERT_EQ (int32 (tracks.size ()), n);
	EXPECT_EQ (tracks.front (), u"Track 001");
	char16 last[16];
	formatWideInto (last, u"Track %03d", n);
	EXPECT_EQ (tracks.back (), std::u16string (last));
	EXPECT_TRUE (rig.handler->isDefaultSetup (root));
	EXPECT_FALSE (document->isModified ());
	EXPECT_FALSE (root.getActionProcessor () && root.getActionProcessor ()->getUndoAction ());

	// Routing by position: channel i records from input i; the extra one
	// records from nothing and shows "Not Connected".
	std::vector<KPXChannel*> channels;
	for (int32 i = 0; i <= n; i++)
		channels.push_back (rig.addAudioChannel ());
	rig.handler->assignTrackBuses (false);
	rig.root->resumeAllPending ();
	for (int32 i = 0; i < n; i++)
		EXPECT_EQ (channels[i]->getInputBusValue ().getIntValue (), monoIn[i]->getBusId ()) << i;
	EXPECT_EQ (channels[n]->getInputBusValue ().getIntValue (), 0);
	EXPECT_EQ (rig.busText (channels[n]->getInputBusValue ()), "Not Connected");
	EXPECT_EQ (rig.busText (channels[0]->getInputBusValue ()), "In 1");
	EXPECT_EQ (channels[0]->getOutputBusValue ().getIntValue (), rig.mixer->getOutputChannel (0)->getInputBus ()->getBusId ());
	EXPECT_EQ (channels[1]->getOutputBusValue ().getIntValue (), rig.mixer->getOutputChannel (1)->getInputBus ()->getBusId ());
	if (n > 2)
	{
		EXPECT_EQ (channels[2]->getOutputBusValue ().getIntValue (), 0);
	}
	ASSERT_TRUE (channels[0]->getSendFolder ());
	EXPECT_TRUE (channels[0]->getSendFolder ()->getSlot (0)->isOn ());
	// Every track sends to the stereo main bus, also those beyond the inputs.
	for (KPXChannel* channel : channels)
		EXPECT_EQ (channel->getSendTarget (0), rig.mixer->getOutputChannel (2)->getInputBus ());
	// The routing is the program's: no track's channel holds a change to
	// save (the user's pick from an output menu would).
	for (KPXChannel* channel : channels)
		EXPECT_FALSE (channel->isTouched () || channel->hasTouchedSlots ());
	channels[0]->getOutputBusValue ().setValueAndNotify (rig.mixer->getOutputChannel (1)->getInputBus ()->getBusId ());
	EXPECT_TRUE (channels[0]->isTouched ()) << "the user's output";
}

INSTANTIATE_TEST_SUITE_P (Inputs, PortHandlerInputs, ::testing::Values (1, 8, 64));

TEST (PortHandler, UsedPortsFollowTheRegistryAndPinsHoldOnePortEach)
{
	PortRig rig (4, 2);
	rig.handler->setListening (true);
	rig.handler->updateBuses (true);
	ASSERT_EQ (rig.wiring (true), numbered ("In ", 4));

	// Hiding port 2: its channel goes and the later ones move up a port,
	// each pin letting go of the port it had before.
	rig.handler->setPortUsed (rig.device->getCapturePort (1), false);
	EXPECT_FALSE (rig.device->getCapturePort (1)->isVisible ());
	rig.handler->updateBuses (false);
	EXPECT_EQ (rig.names (true), (std::vector<std::string>{"In 1", "In 3", "In 4"}));
	EXPECT_EQ (rig.wiring (true), (std::vector<std::string>{"In 1", "In 3", "In 4"}));

	// Used again: the freed last port gets a new channel named after it.
	rig.handler->setPortUsed (rig.device->getCapturePort (1), true);
	rig.handler->updateBuses (false);
	EXPECT_EQ (rig.names (true), numbered ("In ", 4));
	EXPECT_EQ (rig.wiring (true), numbered ("In ", 4));

	// A stereo input among the first channels goes; the ports move on.
	KPXChannel* first = rig.mixer->getInputChannel (0);
	rig.mixer->removeChannel (first);
	ASSERT_NE (rig.mixer->createInputBusOfType (u"Wide", ASpeakerArrangement::kStereo, false), nullptr);
	rig.root->resumeAllPending ();
	rig.handler->updateBuses (false);
	EXPECT_EQ (rig.wiring (true), numbered ("In ", 4));

	// No used inputs at all: every input channel goes.
	for (int32 i = 0; i < 4; i++)
		rig.handler->setPortUsed (rig.device->getCapturePort (i), false);
	rig.handler->updateBuses (false);
	EXPECT_EQ (rig.mixer->getInputChannelCount (), 0);

	// Registry changes while listening: one coalesced rebuild request.
	rig.handler->portChanged (rig.device->getCapturePort (0), PPortRegistry::kPortsChanged);
	rig.handler->portChanged (rig.device->getCapturePort (1), PPortRegistry::kPortsChanged);
	rig.handler->portChanged (rig.device->getCapturePort (1), PPortRegistry::kUserNameChanged);
	EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<CmObject*> (rig.handler.get ()), "UpdateBusses"));
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
}

TEST (PortHandler, StereoModeUsesOnePairOfPlaybackPorts)
{
	struct Case
	{
		int32 outputs;
		int32 startIndex;
		std::string stereoPins;
	};
	const Case cases[] = {
	    {6, 5, "Out 5,Out 6"}, // lowered to the last pair
	    {6, -3, "Out 1,Out 2"},
	    {6, 2, "Out 3,Out 4"},
	    {1, 0, "Out 1,-"},     // one port: the start is clamped to it, never -1
	    {0, 0, "-,-"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::to_string (c.outputs) + " outputs, start " + std::to_string (c.startIndex));
		PortRig rig (1, c.outputs);
		rig.handler->setStereoOutStartIndex (c.startIndex);
		rig.handler->updateBuses (true);
		ASSERT_EQ (rig.handler->setOutputMode ("StereoMode"), kResultOk);
		const std::vector<std::string> wiring = rig.wiring (false);
		ASSERT_EQ (int32 (wiring.size ()), c.outputs + 1);
		EXPECT_EQ (wiring.back (), c.stereoPins);
		for (int32 i = 0; i < c.outputs; i++)
			EXPECT_EQ (wiring[i], "-") << i;
		// Back to multitrack: the mono outputs on their ports, the pair free.
		ASSERT_EQ (rig.handler->setOutputMode ("MultiTrackMode"), kResultOk);
		std::vector<std::string> multi = numbered ("Out ", c.outputs);
		multi.push_back ("-,-");
		EXPECT_EQ (rig.wiring (false), multi);
	}

	// A click on the last port in the matrix picks the pair ending there.
	PortRig rig (1, 6);
	rig.handler->updateBuses (true);
	rig.handler->setOutputMode ("StereoMode");
	rig.handler->setPortUsed (rig.device->getPlaybackPort (5), true);
	EXPECT_EQ (rig.handler->getStereoOutStartIndex (), 4);
	rig.handler->setPortUsed (rig.device->getPlaybackPort (0), true);
	EXPECT_EQ (rig.handler->getStereoOutStartIndex (), 0);
	EXPECT_TRUE (rig.device->getPlaybackPort (5)->isVisible ());
}

TEST (PortHandler, OutputPortsBackForAMomentBesideTheOldLeaveTheStoredOutputChannels)
{
	// A device that returns brings its ports beside the old ones for a
	// moment, then the old ones go: the output channels the project stored
	// stay the same channels in the same places (the main bus after them),
	// so the mixer holds no change to save.
	PortRig rig (1, 4);
	for (int32 i : {2, 3})
		rig.handler->setPortUsed (rig.device->getPlaybackPort (i), false);
	rig.handler->updateBuses (true);
	rig.root->resumeAllPending ();
	auto outputs = [&rig] {
		std::vector<KPXChannel*> channels;
		for (int32 i = 0; i < rig.mixer->getOutputChannelCount (); i++)
			channels.push_back (rig.mixer->getOutputChannel (i));
		return channels;
	};
	const std::vector<KPXChannel*> before = outputs ();
	ASSERT_EQ (before.size (), 3u);
	EXPECT_EQ (before[2], rig.mixer->getDefaultOutputChannel ());
	rig.mixer->markStateSaved ();
	ASSERT_FALSE (rig.mixer->hasUnsavedState ());

	for (int32 i : {2, 3})
		rig.handler->setPortUsed (rig.device->getPlaybackPort (i), true);
	rig.handler->updateBuses (false);
	rig.root->resumeAllPending ();
	ASSERT_EQ (rig.mixer->getOutputChannelCount (), 5);
	for (int32 i : {2, 3})
		rig.handler->setPortUsed (rig.device->getPlaybackPort (i), false);
	rig.handler->updateBuses (false);
	rig.root->resumeAllPending ();

	EXPECT_EQ (outputs (), before);
	EXPECT_EQ (rig.names (false), (std::vector<std::string>{"Out 1", "Out 2", String (before[2]->getDisplayName ()).text8 ()}));
	EXPECT_EQ (rig.wiring (false), (std::vector<std::string>{"Out 1", "Out 2", "-,-"}));
	EXPECT_FALSE (rig.mixer->hasUnsavedState ());
}

TEST (PortHandler, OutputModeTextsAndSettings)
{
	VXAudioPortHandler handler;
	EXPECT_EQ (handler.getOutputMode (nullptr), 2);
	for (const char8* bad : {(const char8*)nullptr, "stereomode", "Stereo", ""})
		EXPECT_EQ (handler.setOutputMode (bad), 2);
	EXPECT_EQ (handler.getMode (), VXAudioPortHandler::kMultiTrackMode);
	ASSERT_EQ (handler.setOutputMode ("StereoMode"), kResultOk);
	auto text = adoptPtr (new CmString);
	ASSERT_EQ (handler.getOutputMode (text.get ()), kResultOk);
	EXPECT_STREQ (text->text8 (), "StereoMode");
	handler.setStereoOutStartIndex (3);

	FAttributes stored;
	ASSERT_TRUE (handler.storeAttributes (stored));
	EXPECT_STREQ (stored.getValueText8 ("mode"), "StereoMode");
	EXPECT_EQ (stored.getInt64Value ("stereoOutStartIndex"), 3);
	VXAudioPortHandler back;
	ASSERT_TRUE (back.loadAttributes (stored));
	EXPECT_EQ (back.getMode (), VXAudioPortHandler::kStereoMode);
	EXPECT_EQ (back.getStereoOutStartIndex (), 3);
	// Another mode text is multitrack; a missing index keeps the field.
	FAttributes odd;
	odd.setText8 ("mode", "Surround");
	ASSERT_TRUE (back.loadAttributes (odd));
	EXPECT_EQ (back.getMode (), VXAudioPortHandler::kMultiTrackMode);
	EXPECT_EQ (back.getStereoOutStartIndex (), 3);

	// The interface by its ID, also from the class registry: the
	// process-wide handler's, with a reference for the caller.
	IOutputSetting* face = nullptr;
	ASSERT_EQ (handler.queryInterface (IOutputSetting::iid, reinterpret_cast<void**> (&face)), kResultOk);
	face->release ();
	const char* id = reinterpret_cast<const char*> (IOutputSetting::iid.toTUID ());
	FUnknown* made = ClassFactory::instance ()->createInstance (id);
	ASSERT_TRUE (made);
	EXPECT_EQ (made, static_cast<IOutputSetting*> (VXAudioPortHandler::instance ()));
	made->release ();
}

namespace {

using vxtest::gPortAlerts;
using vxtest::portAlertWindowSeen;
std::vector<int32> gPortAlertAnswers;
int32 portAlert (const char16* message, const char16*, const char16*, const char16*, int32)
{
	gPortAlerts.push_back (message);
	const int32 answer = gPortAlertAnswers.empty () ? 0 : gPortAlertAnswers.front ();
	if (!gPortAlertAnswers.empty ())
		gPortAlertAnswers.erase (gPortAlertAnswers.begin ());
	return answer;
}

} // namespace

TEST (PortHandler, RestoreDefaultSetupIsOneUndoStepAndAsksBeforeRemovingData)
{
	PortRig rig (3, 2);
	AlertHandler previousAlert = setAlertHandler (portAlert);
	gPortAlerts.clear ();
	rig.handler->updateBuses (true);
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	rig.handler->createDefaultTracks (root);
	UController ownController {1};
	CmObject* controller = UController::instance ();
	ASSERT_TRUE (controller);

	// Nothing to do: told in a popup, no step.
	EXPECT_FALSE (rig.handler->restoreDefaultSetup (root));
	EXPECT_TRUE (FMessenger::instance ()->hasPending (controller, "PopupMessage"));
	FMessenger::instance ()->removeMessages (controller);

	// A stereo track never counts: it goes, as one step that undo brings back.
	auto* wide = new MAudioTrackEvent (&root, MTrackConnection (), u"Wide");
	auto* state = new FAttributes;
	state->setInt ("speakerArr", ASpeakerArrangement::kStereo);
	wide->getAudioTrack ()->setDeviceAttributes (state);
	root.getTrackList ()->insertChild (wide);
	EXPECT_EQ (rig.handler->countMonoAudioTracks (root), 3);
	EXPECT_TRUE (rig.handler->isDefaultSetup (root));
	EXPECT_TRUE (rig.handler->restoreDefaultSetup (root));
	EXPECT_EQ (projecttest::trackNames (root).size (), 3u);
	GAction* step = root.getActionProcessor ()->getUndoAction ();
	ASSERT_TRUE (step);
	EXPECT_EQ (String (step->getTitle ()), String (u"Restore Default Setup"));
	EXPECT_TRUE (root.getActionProcessor ()->undo ());
	EXPECT_EQ (projecttest::trackNames (root).size (), 4u);
	EXPECT_TRUE (root.getActionProcessor ()->redo ());
	EXPECT_EQ (projecttest::trackNames (root).size (), 3u);

	// A stereo track that holds a take is data as well: asked first,
	// "Cancel" keeps it.
	auto* wideTake = new MAudioTrackEvent (&root, MTrackConnection (), u"Wide Take");
	auto* wideState = new FAttributes;
	wideState->setInt ("speakerArr", ASpeakerArrangement::kStereo);
	wideTake->getAudioTrack ()->setDeviceAttributes (wideState);
	root.getTrackList ()->insertChild (wideTake);
	wideTake->getChildNode ()->insertChild (new MAudioEvent);
	gPortAlertAnswers = {2};
	EXPECT_FALSE (rig.handler->restoreDefaultSetup (root));
	EXPECT_EQ (gPortAlerts.size (), 1u) << "asked before a track with data goes";
	EXPECT_EQ (projecttest::trackNames (root).size (), 4u) << "cancelled: the stereo track stays";
	gPortAlertAnswers = {1};
	EXPECT_TRUE (rig.handler->restoreDefaultSetup (root));
	EXPECT_EQ (projecttest::trackNames (root).size (), 3u);
	gPortAlerts.clear ();

	// One input fewer: the last track holds a take, so the user is asked;
	// "Cancel" leaves the project, "Remove" (the default) removes it as one
	// step that undo takes back with the take on its track and the take's
	// file untouched: Return loses nothing that Ctrl+Z does not bring back.
	rig.handler->setPortUsed (rig.device->getCapturePort (2), false);
	rig.handler->updateBuses (false);
	auto* tracks = root.getTrackList ();
	auto* last = FCast<MAudioTrackEvent> (tracks->childAt (tracks->countChildren () - 1));
	ASSERT_TRUE (last);
	const std::filesystem::path takeFile = std::filesystem::path (::testing::TempDir ()) / "port-handler-take.wav";
	const std::string takeBytes = "RIFF take bytes as recorded";
	std::ofstream (takeFile, std::ios::binary) << takeBytes;
	auto clip = adoptPtr (new PAudioClip (cliptest::nativePath (takeFile.string ()).get ()));
	auto* take = new MAudioEvent (clip.get ());
	last->getChildNode ()->insertChild (take);
	gPortAlertAnswers = {2};
	EXPECT_FALSE (rig.handler->restoreDefaultSetup (root));
	ASSERT_EQ (gPortAlerts.size (), 1u);
	EXPECT_EQ (gPortAlerts[0], u"This will remove tracks that contain data!\nDo you want to continue?");
	EXPECT_EQ (projecttest::trackNames (root).size (), 3u);
	gPortAlertAnswers = {1};
	EXPECT_TRUE (rig.handler->restoreDefaultSetup (root));
	EXPECT_EQ (projecttest::trackNames (root), (std::vector<std::u16string>{u"Track 001", u"Track 002"}));
	auto fileBytes = [&takeFile] {
		std::ifstream in (takeFile, std::ios::binary);
		return std::string (std::istreambuf_iterator<char> (in), {});
	};
	EXPECT_EQ (fileBytes (), takeBytes) << "the take's file stays as recorded";
	ASSERT_TRUE (root.getActionProcessor ()->undo ());
	ASSERT_EQ (tracks->countChildren (), 3);
	EXPECT_EQ (tracks->childAt (2), static_cast<MEvent*> (last)) << "the track itself back";
	ASSERT_EQ (last->getChildNode ()->countChildren (), 1);
	EXPECT_EQ (last->getChildNode ()->childAt (0), static_cast<MEvent*> (take)) << "with its take";
	EXPECT_EQ (take->getClip (), clip.get ());
	EXPECT_EQ (fileBytes (), takeBytes);
	ASSERT_TRUE (root.getActionProcessor ()->redo ());
	EXPECT_EQ (projecttest::trackNames (root).size (), 2u);

	// The input back: a track added after the remaining ones.
	rig.handler->setPortUsed (rig.device->getCapturePort (2), true);
	rig.handler->updateBuses (false);
	EXPECT_TRUE (rig.handler->restoreDefaultSetup (root));
	EXPECT_EQ (projecttest::trackNames (root).back (), u"Track 003");
	FMessenger::instance ()->removeMessages (controller);
	setAlertHandler (previousAlert);
}

TEST (PortHandler, TracksOfAnActiveProjectGetTheirChannelsAndRouting)
{
	PortRig rig (3, 2);
	rig.handler->updateBuses (true);
	IPtr<PArrangement> document = activeDefaultProject (rig);
	ASSERT_TRUE (document);
	MRoot& root = *document->getRoot ();

	// Each track asked the audio-system device for a mixer channel named
	// after it, recording from its input and sending to the stereo bus.
	ASSERT_EQ (rig.mixer->getAudioChannelCount (), 3);
	std::vector<KpxOpBus*> monoIn;
	rig.handler->collectMonoInputBuses (monoIn);
	for (int32 i = 0; i < 3; i++)
	{
		KPXChannel* channel = rig.mixer->getAudioChannel (i);
		EXPECT_EQ (String (channel->getDisplayName ()), String (i == 0 ? u"Track 001" : i == 1 ? u"Track 002" : u"Track 003"));
		EXPECT_EQ (channel->getInputBusValue ().getIntValue (), monoIn[size_t (i)]->getBusId ()) << i;
		EXPECT_EQ (channel->getSendTarget (0), rig.mixer->getDefaultOutputChannel ()->getInputBus ());
	}
	auto* first = FCast<MAudioTrackEvent> (root.getTrackList ()->childAt (0));
	ASSERT_TRUE (first && first->getAudioTrack ()->getChannel ());
	EXPECT_EQ (rig.handler->countMonoAudioTracks (root), 3);

	// A track renamed after its channel exists: the channel and its next
	// take follow the new name.
	auto* audio = FCast<KPXAudioChannel> (rig.mixer->getAudioChannel (0));
	ASSERT_TRUE (audio);
	EXPECT_EQ (audio->getRecord ().getRecordName (), "Track 001");
	EXPECT_TRUE (first->setNodeName (u"Kick"));
	EXPECT_EQ (String (audio->getDisplayName ()), String (u"Kick"));
	EXPECT_EQ (audio->getRecord ().getRecordName (), "Kick");

	// Tracks removed by the default setup give their channels back.
	rig.handler->setPortUsed (rig.device->getCapturePort (2), false);
	rig.handler->updateBuses (false);
	EXPECT_TRUE (rig.handler->restoreDefaultSetup (root));
	EXPECT_EQ (rig.mixer->getAudioChannelCount (), 2);
	FMessenger::instance ()->removeMessages (nullptr);
	rig.scope.project.removeRoot (&root);
	EXPECT_EQ (rig.mixer->getAudioChannelCount (), 0);
}

namespace {

/** The one alert told so far reads text, and another rebuild (again)
 * tells nothing more. */
template <class Again> void expectToldOnce (const std::u16string& text, const Again& again)
{
	ASSERT_EQ (gPortAlerts.size (), 1u);
	EXPECT_EQ (gPortAlerts[0], text);
	again ();
	EXPECT_EQ (gPortAlerts.size (), 1u) << "told once";
}

/** Four inputs and outputs (an output each: no track is silent, told
 * apart), Kick, Snare, Bass and Vocal routed to them, the alerts seen;
 * update handles an "UpdateBusses" as the program's loop does. */
struct FourNamedTracks
{
	PortRig rig {4, 4};
	UController ownController {1}; // runs the alerts' modal loops
	FourNamedTracks ()
	{
		setAlertObserver (portAlertWindowSeen);
		gPortAlerts.clear ();
		routeFourNamedTracks (rig);
	}
	~FourNamedTracks ()
	{
		setAlertObserver (nullptr);
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
	}
	FourNamedTracks (const FourNamedTracks&) = delete;
	FourNamedTracks& operator= (const FourNamedTracks&) = delete;
	void update ()
	{
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
		auto message = adoptPtr (new FMessage ("UpdateBusses"));
		EXPECT_EQ (rig.handler->handleMessage (message.get ()), 1);
		rig.root->resumeAllPending ();
	}
};

} // namespace

// Inputs of the interface going: the tracks they leave "Not Connected" are
// named once, with their inputs; those already told, or given back their
// inputs, are not told again.
TEST (PortHandler, TracksAChangeOfInputsLeavesWithoutAnInputAreTold)
{
	FourNamedTracks four;
	PortRig& rig = four.rig;
	const auto update = [&] { four.update (); };

	rig.handler->setPortUsed (rig.device->getCapturePort (3), false);
	rig.handler->setPortUsed (rig.device->getCapturePort (2), false);
	update ();
	ASSERT_EQ (gPortAlerts.size (), 1u);
	EXPECT_EQ (gPortAlerts[0], u"These tracks record from inputs the audio interface does not have:\n"
	                           u"Bass (Input 3)\nVocal (Input 4)\n\n"
	                           u"They are Not Connected: they cannot be armed and record nothing until the "
	                           u"interface has these inputs again.");
	EXPECT_EQ (rig.handler->countConnectedTracks (), 2);

	// One more goes: only its track is named, in the singular.
	rig.handler->setPortUsed (rig.device->getCapturePort (1), false);
	update ();
	ASSERT_EQ (gPortAlerts.size (), 2u);
	EXPECT_EQ (gPortAlerts[1], u"This track records from an input the audio interface does not have:\n"
	                           u"Snare (Input 2)\n\n"
	                           u"It is Not Connected: it cannot be armed and records nothing until the "
	                           u"interface has this input again.");

	// Back, and a rebuild that changes nothing: nothing told.
	for (int32 i = 1; i < 4; i++)
		rig.handler->setPortUsed (rig.device->getCapturePort (i), true);
	update ();
	update ();
	EXPECT_EQ (gPortAlerts.size (), 2u);
	EXPECT_EQ (rig.handler->countConnectedTracks (), 4);

	// A project's opening tells the tracks beyond the inputs up to those
	// that had one; none with every track connected.
	rig.handler->setPortUsed (rig.device->getCapturePort (3), false);
	rig.handler->updateBuses (false);
	rig.handler->postTellUnconnectedTracks (3);
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
	auto tell = adoptPtr (new FMessage ("TellUnconnectedTracks"));
	rig.handler->handleMessage (tell.get ());
	EXPECT_EQ (gPortAlerts.size (), 2u) << "the fourth track had no input when saved";
	rig.handler->postTellUnconnectedTracks (4);
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
	rig.handler->handleMessage (tell.get ());
	ASSERT_EQ (gPortAlerts.size (), 3u);
	EXPECT_NE (gPortAlerts[2].find (u"This track records from an input the audio interface does not have:\n"
	                                u"Vocal (Input 4)\n\nIt is Not Connected"),
	           std::u16string::npos);
	setAlertObserver (nullptr);
}

namespace {

/** The recorder's words told while the takes go on. */
struct OngoingTold : IKpxRecorderCallback
{
	std::vector<std::string> told;
	void notifyOngoingWith (const char8* literal, const std::string& detail) override
	{
		std::string text = literal;
		text.replace (text.find ("%s"), 2, detail);
		told.push_back (text);
	}
};

} // namespace

// The device's ports change while a take records (a port gone, as the
// device layer drops one: its connections on a hidden alias port; or one
// hidden): the input channels keep the ports they record from, so no track
// goes on recording the next port's audio. The armed track whose port went
// is told at once, while the take runs, in the recorder's notice (it records
// silence to the take's end), once; the rebuild waits for the take's end;
// then the track that lost its input is told once.
TEST (PortHandler, APortChangeMidTakeSwitchesNoTrackToAnotherPort)
{
	OngoingTold recorderTold;
	KPXRecorder recorder (&recorderTold);
	KPXRecorder* recorderBefore = KPXRecorder::instance ();
	KPXRecorder::setInstance (&recorder);
	struct Case
	{
		const char* what;
		bool gone; ///< dropped by the device (else hidden)
	};
	for (const Case& c : {Case {"a port gone from the device", true}, Case {"a port hidden", false}})
	{
		SCOPED_TRACE (c.what);
		PortRig rig (4, 4); // an output each: no track is silent (told apart)
		UController ownController {1}; // runs the alerts' modal loops
		setAlertObserver (portAlertWindowSeen);
		gPortAlerts.clear ();
		routeFourNamedTracks (rig);
		recorderTold.told.clear ();
		for (int32 i = 0; i < rig.mixer->getAudioChannelCount (); i++)
			static_cast<KPXAudioChannel*> (rig.mixer->getAudioChannel (i))->getRecord ().setRecordEnable (1);
		const std::vector<std::string> before = rig.wiring (true);
		ASSERT_EQ (before.size (), 4u);
		auto* self = static_cast<CmObject*> (rig.handler.get ());
		auto update = [&] {
			FMessenger::instance ()->removeMessages (self);
			auto message = adoptPtr (new FMessage ("UpdateBusses"));
			EXPECT_EQ (rig.handler->handleMessage (message.get ()), 1);
			rig.root->resumeAllPending ();
		};

		ASSERT_EQ (KpxDeck::getInstance (), rig.deck.get ());
		rig.deck->getRecordTime ().recordStartStop (true, 0.0);
		ASSERT_TRUE (rig.deck->isRecording ());
		PTiroxDevicePort* third = rig.device->getCapturePort (2);
		IPtr<PPort> held = IPtr<PPort>::share (third);
		if (c.gone)
		{
			if (PAliasPort* alias = PPortRegistry::instance ()->substituteAliasPort (third, true))
				alias->setVisible (false);
			rig.device->removeOutput (third);
		}
		else
			rig.handler->setPortUsed (third, false);
		update ();
		rig.handler->updateBuses (true); // a direct caller waits too
		rig.root->resumeAllPending ();
		// Every input keeps its place and port, the third's gone.
		const auto expectKept = [&] (const std::vector<std::string>& now, const char* when) {
			ASSERT_EQ (now.size (), 4u) << when;
			for (size_t i : {size_t (0), size_t (1), size_t (3)})
				EXPECT_EQ (now[i], before[i]) << "input " << i + 1 << " switched to another port " << when;
			EXPECT_NE (now[2], before[3]) << "the third input took the fourth's port " << when;
		};
		expectKept (rig.wiring (true), "mid-take");
		EXPECT_TRUE (gPortAlerts.empty ()) << "no alert while the take runs";
		EXPECT_EQ (recorderTold.told,
		           std::vector<std::string> {"Recording: the input of \u201CBass\u201D (In 3) went while recording; the "
		                                     "take records silence there until it ends."})
		    << "told once, while the take runs";
		EXPECT_TRUE (FMessenger::instance ()->hasPending (self, "UpdateBusses")) << "the rebuild waits";

		// The take ends: the rebuild runs, each track keeps the port it had
		// (the third input holds its place, without a port), and the track
		// that lost its input, Bass, is told once.
		rig.deck->getRecordTime ().recordStartStop (false, 1.0);
		update ();
		const std::vector<std::string> after = rig.wiring (true);
		expectKept (after, "after the take");
		expectToldOnce (u"This track records from an input the audio interface does not have:\n"
		                u"Bass (Input 3)\n\n"
		                u"It is Not Connected: it cannot be armed and records nothing until the "
		                u"interface has this input again.",
		                update);

		// The next take: Bass records from no port, Vocal still from the
		// fourth port, the others from theirs.
		auto track = [&] (int32 i) { return static_cast<KPXAudioChannel*> (rig.mixer->getAudioChannel (i)); };
		rig.deck->getRecordTime ().recordStartStop (true, 2.0);
		ASSERT_TRUE (rig.deck->isRecording ());
		for (int32 i : {0, 1, 3})
		{
			KpxOpBus* input = track (i)->getRecordInput ();
			ASSERT_NE (input, nullptr) << "track " << i + 1 << " lost its input";
			EXPECT_EQ (input, rig.mixer->getInputChannel (i)->getOutputBus ())
			    << "track " << i + 1 << " records another input";
			EXPECT_EQ (track (i)->getInputBusValue ().getIntValue (), input->getBusId ());
		}
		EXPECT_EQ (track (2)->getInputBusValue ().getIntValue (), 0) << "Bass records another port's audio";
		EXPECT_EQ (rig.wiring (true)[3], before[3]) << "Vocal's input left the fourth port";
		rig.deck->getRecordTime ().recordStartStop (false, 3.0);
		update ();
		EXPECT_EQ (gPortAlerts.size (), 1u) << "told once";
		EXPECT_EQ (rig.wiring (true), after);
		setAlertObserver (nullptr);
		FMessenger::instance ()->removeMessages (self);
		for (int32 i = 0; i < rig.mixer->getAudioChannelCount (); i++)
			static_cast<KPXAudioChannel*> (rig.mixer->getAudioChannel (i))->getRecord ().setRecordEnable (0);
		(void)held;
	}
	KPXRecorder::setInstance (recorderBefore);
}

// A port hidden before others that stay (no take): the tracks after it keep
// their ports, the track of its place and one that picked it record from no
// input (the pick stays) and are told once with the inputs they had; the
// port shown again gives both back their input, told nothing.
TEST (PortHandler, APortGoneBeforeOthersKeepsEveryTracksInputAndTellsItsTracks)
{
	FourNamedTracks four;
	PortRig& rig = four.rig;
	const auto update = [&] { four.update (); };
	rig.addAudioChannel ()->setDisplayName (u"Room"); // past the inputs
	auto track = [&] (int32 i) { return rig.mixer->getAudioChannel (i); };
	const int32 third = rig.mixer->getInputChannel (2)->getOutputBus ()->getBusId ();
	const int32 fourth = rig.mixer->getInputChannel (3)->getOutputBus ()->getBusId ();
	track (0)->getInputBusValue ().setValueAndNotify (third); // Kick picks In 3
	rig.root->resumeAllPending ();
	rig.handler->assignTrackBuses (false);
	rig.root->resumeAllPending ();
	const std::vector<std::string> before = rig.wiring (true);

	rig.handler->setPortUsed (rig.device->getCapturePort (2), false);
	update ();
	EXPECT_EQ (rig.wiring (true), (std::vector<std::string> {before[0], before[1], "-", before[3]}));
	EXPECT_EQ (rig.mixer->getInputChannel (3)->getOutputBus ()->getBusId (), fourth);
	EXPECT_EQ (track (0)->getInputBusValue ().getIntValue (), 0) << "Kick records another port";
	EXPECT_EQ (track (2)->getInputBusValue ().getIntValue (), 0) << "Bass records another port";
	EXPECT_EQ (track (3)->getInputBusValue ().getIntValue (), fourth) << "Vocal left In 4";
	EXPECT_EQ (track (4)->getInputBusValue ().getIntValue (), 0);
	EXPECT_EQ (track (0)->resolveBusPick (true).state, KPXChannel::BusPickState::kFound) << "Kick's pick given up";
	expectToldOnce (u"These tracks record from inputs the audio interface does not have:\n"
	                u"Kick (Input 3)\nBass (Input 3)\n\n"
	                u"They are Not Connected: they cannot be armed and record nothing until the "
	                u"interface has these inputs again.",
	                update);

	rig.handler->setPortUsed (rig.device->getCapturePort (2), true);
	update ();
	EXPECT_EQ (rig.wiring (true), before);
	EXPECT_EQ (track (0)->getInputBusValue ().getIntValue (), third) << "Kick's pick back";
	EXPECT_EQ (track (2)->getInputBusValue ().getIntValue (), third);
	EXPECT_EQ (track (3)->getInputBusValue ().getIntValue (), fourth);
	EXPECT_EQ (gPortAlerts.size (), 1u);
}

// The interface away (its ports stay, their pins let go), rebuilt meanwhile,
// and back with its new ports beside the old ones for a moment, then the old
// ones gone: the tracks past its inputs before it went are not told again;
// back with fewer inputs, the tracks that lost theirs are named.
TEST (PortHandler, AnInterfaceBackTellsOnlyTheTracksThatLostAnInput)
{
	struct Case
	{
		const char* what;
		std::vector<int32> back; ///< the capture ports standing for the returned device's
		std::vector<std::u16string> told;
	};
	const std::vector<Case> cases {
	    {"back with its two inputs", {2, 3}, {}},
	    {"back with one input", {2},
	     {u"This track records from an input the audio interface does not have:\nSnare (Input 2)\n\n"
	      u"It is Not Connected: it cannot be armed and records nothing until the interface has this input again."}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		PortRig rig (4, 4); // an output each: no track is silent (told apart)
		UController ownController {1}; // runs the alerts' modal loops
		setAlertObserver (portAlertWindowSeen);
		for (int32 i : {2, 3})
			rig.handler->setPortUsed (rig.device->getCapturePort (i), false);
		routeFourNamedTracks (rig);
		ASSERT_EQ (rig.handler->countConnectedTracks (), 2);
		gPortAlerts.clear ();
		auto* self = static_cast<CmObject*> (rig.handler.get ());
		auto update = [&] {
			auto message = adoptPtr (new FMessage ("UpdateBusses"));
			EXPECT_EQ (rig.handler->handleMessage (message.get ()), 1);
			rig.root->resumeAllPending ();
			FMessenger::instance ()->removeMessages (self);
			auto past = adoptPtr (new FMessage ("TellTracksPastInputs"));
			rig.handler->handleMessage (past.get ());
		};

		// Away: a rebuild meanwhile tells nothing.
		std::vector<IPtr<Tirox::IPin>> pins; // held: the ports held them alone
		for (int32 i : {0, 1})
		{
			pins.push_back (IPtr<Tirox::IPin>::share (rig.device->getCapturePort (i)->getPin ()));
			rig.device->getCapturePort (i)->setPin (nullptr);
		}
		EXPECT_TRUE (VXAudioPortHandler::hasInputsAway ());
		update ();
		EXPECT_TRUE (gPortAlerts.empty ());

		// Its new ports beside the old ones, then the old ones gone.
		for (int32 i : c.back)
			rig.handler->setPortUsed (rig.device->getCapturePort (i), true);
		update ();
		EXPECT_TRUE (gPortAlerts.empty ());
		for (int32 i : {0, 1})
			rig.handler->setPortUsed (rig.device->getCapturePort (i), false);
		EXPECT_FALSE (VXAudioPortHandler::hasInputsAway ());
		update ();
		EXPECT_EQ (rig.handler->countConnectedTracks (), int32 (c.back.size ()));
		EXPECT_EQ (gPortAlerts, c.told);

		// Settled: a rebuild tells nothing more.
		update ();
		EXPECT_EQ (gPortAlerts, c.told);
		setAlertObserver (nullptr);
		for (int32 i : {0, 1})
			rig.device->getCapturePort (i)->setPin (pins[size_t (i)].get ());
	}
}

// A track deleted between two routings may leave its channel's memory to
// a new track's channel. That new track, past the inputs, had no input to
// lose: it is not named as a track the order pushed past them (the last
// routing's channels were known by address, and the new one was taken for
// the deleted one). The fixture makes the new channel in the very memory
// of the deleted one, as the allocator may.
TEST (PortHandler, ANewTrackInADeletedTracksMemoryIsNotToldAsPushedPastTheInputs)
{
	PortRig rig (2, 2);
	rig.handler->updateBuses (true);
	void* memory = ::operator new (sizeof (KPXAudioChannel));
	auto makeInMemory = [&] {
		// As the mixer makes a track channel, in the memory given.
		rig.root->beginGraphEdit ();
		auto* channel = new (memory) KPXAudioChannel (u"Audio", nullptr, rig.mixer->getAudioChannelCount () + 1,
		                                              KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		EXPECT_TRUE (rig.mixer->addChannel (channel, KPXMixerDevice::kInsertByOrder));
		rig.root->markGraphChanged (); // the edit's end, paid on idle
		rig.root->resumeAllPending ();
		return channel;
	};
	auto route = [&] {
		rig.handler->assignTrackBuses (false);
		rig.root->resumeAllPending ();
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
	};
	KPXChannel* first = rig.addAudioChannel ();
	KPXAudioChannel* deleted = makeInMemory ();
	deleted->setDisplayName (u"Deleted");
	route ();
	ASSERT_NE (first->getInputBusValue ().getIntValue (), 0);
	ASSERT_NE (deleted->getInputBusValue ().getIntValue (), 0);
	const uint64 deletedSerial = deleted->getSerial ();

	// Deleted; its memory is kept for the next channel (the mixer's
	// reference goes, the object is taken down in place).
	deleted->addRef ();
	ASSERT_TRUE (rig.mixer->removeChannel (deleted));
	rig.root->resumeAllPending ();
	deleted->~KPXAudioChannel ();
	// Two tracks added before the next routing: the second, past the two
	// inputs, in the deleted one's memory.
	rig.addAudioChannel ()->setDisplayName (u"Second");
	KPXAudioChannel* added = makeInMemory ();
	added->setDisplayName (u"Added");
	ASSERT_EQ (static_cast<void*> (added), memory);
	EXPECT_NE (added->getSerial (), deletedSerial) << "a serial is never given twice";
	route ();
	EXPECT_EQ (added->getInputBusValue ().getIntValue (), 0);
	EXPECT_EQ (String (rig.handler->getTracksPastInputs ()).text8 (), std::string ()) << "a new track lost no input";

	// Taken away as the mixer takes a channel away: its last reference
	// frees the memory.
	ASSERT_TRUE (rig.mixer->removeChannel (added));
	rig.root->resumeAllPending ();
}

// Inputs follow the track order: a track put before others (a duplicate)
// pushes the last one past the interface's inputs. That track, which had
// an input, is named once with the input it would take; a track added
// past the inputs, a rebuild that changes nothing, or taking the track
// away again tells nothing; putting it back tells again.
TEST (PortHandler, ATrackPushedPastTheInputsByTrackOrderIsToldOnce)
{
	PortRig rig (4, 4); // an output each: no track is silent (told apart)
	UController ownController {1}; // runs the alerts' modal loops
	setAlertObserver (portAlertWindowSeen);
	gPortAlerts.clear ();
	rig.handler->updateBuses (true);
	IPtr<PArrangement> document = activeDefaultProject (rig);
	ASSERT_TRUE (document);
	MRoot& root = *document->getRoot ();
	MTrackList* list = root.getTrackList ();
	auto* self = static_cast<CmObject*> (rig.handler.get ());
	auto route = [&] (bool force = false) {
		rig.handler->assignTrackBuses (force);
		rig.root->resumeAllPending ();
		const bool pending = FMessenger::instance ()->hasPending (self, "TellTracksPastInputs");
		FMessenger::instance ()->removeMessages (self);
		auto tell = adoptPtr (new FMessage ("TellTracksPastInputs"));
		EXPECT_EQ (rig.handler->handleMessage (tell.get ()), 1);
		return pending;
	};
	auto move = [&] (int32 from, int32 to) {
		auto command = adoptPtr (new MMoveTrackCommand (FCast<MEvent> (list->childAt (from)), list, to));
		command->execute ();
	};
	auto inputOf = [&] (int32 at) {
		KPXChannel* channel = VXAudioPortHandler::channelOfTrack (FCast<MAudioTrackEvent> (list->childAt (at)));
		return channel ? channel->getInputBusValue ().getIntValue () : -1;
	};
	EXPECT_FALSE (route ());

	// A track added past the inputs had none to lose.
	EXPECT_EQ (rig.handler->createTracks (root, 1, -1, nullptr, nullptr), 1);
	EXPECT_FALSE (route ());
	EXPECT_EQ (inputOf (4), 0);

	// Put after Track 002 (as its copy is): Track 004 is past the inputs.
	move (4, 2);
	ASSERT_EQ (String (FCast<MEvent> (list->childAt (4))->getNodeName ()), String (u"Track 004"));
	EXPECT_TRUE (route ());
	EXPECT_EQ (inputOf (4), 0);
	ASSERT_EQ (gPortAlerts.size (), 1u);
	EXPECT_NE (gPortAlerts[0].find (u"Inputs follow the track order. This track moved"), std::u16string::npos);
	EXPECT_NE (gPortAlerts[0].find (u"\n\nIt is Not Connected"), std::u16string::npos);
	EXPECT_NE (gPortAlerts[0].find (u"\nTrack 004 (Input 5)\n"), std::u16string::npos);
	EXPECT_EQ (gPortAlerts[0].find (u"Track 005"), std::u16string::npos);

	// Routed again with nothing changed: nothing more.
	EXPECT_FALSE (route (true));
	EXPECT_EQ (gPortAlerts.size (), 1u);

	// Moved back to the end: Track 004 has its input again, and Track 005,
	// which had one, is the one past the inputs now. Pushed past once more,
	// Track 004 is told again.
	move (2, 4);
	EXPECT_TRUE (route ());
	EXPECT_NE (inputOf (3), 0);
	ASSERT_EQ (gPortAlerts.size (), 2u);
	EXPECT_NE (gPortAlerts[1].find (u"\nTrack 005 (Input 5)\n"), std::u16string::npos);
	EXPECT_EQ (gPortAlerts[1].find (u"Track 004"), std::u16string::npos);
	move (4, 2);
	EXPECT_TRUE (route ());
	ASSERT_EQ (gPortAlerts.size (), 3u);
	EXPECT_NE (gPortAlerts[2].find (u"\nTrack 004 (Input 5)\n"), std::u16string::npos);
	setAlertObserver (nullptr);
	FMessenger::instance ()->removeMessages (nullptr);
	rig.scope.project.removeRoot (&root);
}

// Multitrack mode with 2 outputs: the tracks past them play nowhere (the
// stereo bus has no ports), and one transient message (never a modal
// alert) names them by number; more tracks, or a rebuild, tell nothing
// more. In stereo mode every track is heard, and back in multitrack mode
// they are told again, a run of them shortly, runs apart where the user
// put a track on an output; a track the user set to no output is not told.
TEST (PortHandler, TracksPastTheOutputsInMultitrackModeAreToldOnce)
{
	PortRig rig (4, 2);
	UController ownController {1}; // takes the transient messages
	setAlertObserver (portAlertWindowSeen);
	gPortAlerts.clear ();
	static std::vector<std::u16string> told;
	told.clear ();
	RestoredHook popups (uiServices ().showPopupMessage);
	uiServices ().showPopupMessage = [] (const char16* text, int32) { told.emplace_back (text ? text : u""); };
	rig.handler->updateBuses (true);
	std::vector<KPXChannel*> tracks;
	for (const char16* name : {u"Kick", u"Snare", u"Bass"})
	{
		tracks.push_back (rig.addAudioChannel ());
		tracks.back ()->setDisplayName (name);
	}
	auto deliver = [&] {
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
		auto tell = adoptPtr (new FMessage ("TellSilentTracks"));
		rig.handler->handleMessage (tell.get ());
		FMessenger::instance ()->dispatchPending (); // the controller shows it
	};
	auto assign = [&] {
		rig.handler->assignTrackBuses (false);
		return FMessenger::instance ()->hasPending (static_cast<CmObject*> (rig.handler.get ()), "TellSilentTracks");
	};
	EXPECT_TRUE (assign ());
	EXPECT_EQ (rig.handler->countSilentTracks (), 1);
	deliver ();
	ASSERT_EQ (told.size (), 1u);
	EXPECT_EQ (told[0], u"Track 3 has no output in Multi track mode: choose Stereo or more outputs");

	for (const char16* name : {u"Vocal", u"Room"})
	{
		tracks.push_back (rig.addAudioChannel ());
		tracks.back ()->setDisplayName (name);
	}
	EXPECT_FALSE (assign ()) << "told once";
	EXPECT_EQ (rig.handler->countSilentTracks (), 3);

	// Every track heard a while (stereo mode), then multitrack mode again:
	// told anew.
	auto heardThenBack = [&] {
		ASSERT_EQ (rig.handler->setOutputMode ("StereoMode"), kResultOk);
		EXPECT_EQ (rig.handler->countSilentTracks (), 0);
		EXPECT_FALSE (assign ());
		ASSERT_EQ (rig.handler->setOutputMode ("MultiTrackMode"), kResultOk);
		EXPECT_TRUE (assign ());
		deliver ();
	};
	heardThenBack ();
	ASSERT_EQ (told.size (), 2u);
	EXPECT_EQ (told[1], u"Tracks 3\u20135 have no output in Multi track mode: choose Stereo or more outputs");

	// Eight tracks, the fourth picked onto the first output by the user:
	// two runs. A track the user set to no output is no missing output.
	for (const char16* name : {u"Keys", u"Organ", u"Choir"})
	{
		tracks.push_back (rig.addAudioChannel ());
		tracks.back ()->setDisplayName (name);
	}
	tracks[3]->getOutputBusValue ().setValueAndNotify (rig.mixer->getOutputChannel (0)->getInputBus ()->getBusId ());
	EXPECT_FALSE (assign ()) << "told once";
	heardThenBack ();
	ASSERT_EQ (told.size (), 3u);
	EXPECT_EQ (told[2], u"Tracks 3, 5\u20138 have no output in Multi track mode: choose Stereo or more outputs");
	// Another project with the same outputs and as many tracks, no time
	// between when every track was heard: told of its tracks too.
	EXPECT_FALSE (assign ()) << "told once";
	rig.handler->projectActivated ();
	EXPECT_TRUE (assign ());
	deliver ();
	ASSERT_EQ (told.size (), 4u);
	EXPECT_EQ (told[3], told[2]);
	EXPECT_FALSE (assign ()) << "told once in that project";
	tracks[2]->getOutputBusValue ().setValueAndNotify (0); // "No Bus"
	EXPECT_FALSE (assign ());
	EXPECT_EQ (rig.handler->countSilentTracks (), 4);
	String text;
	ASSERT_TRUE (rig.handler->describeSilentTracks (text));
	EXPECT_EQ (std::u16string (text.text16 ()), u"Tracks 5\u20138 have no output in Multi track mode: choose Stereo or more outputs");
	EXPECT_TRUE (gPortAlerts.empty ()) << "no modal alert";
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
	setAlertObserver (nullptr);
}

// A new project's tracks one per input, 2 outputs: the tracks past them
// are told once they are all there, the whole run named. Past 100 tracks
// a progress window shows while they are made, passing events per track:
// the note given then named the third track alone (the test device has 64
// inputs at most: its tracks are made here under such a window).
TEST (PortHandler, ANewProjectsTracksPastTheOutputsAreToldOnceTheyAreAllThere)
{
	// No maximum in the table: every input's track is made.
	RestoredHook reader (PTrackCountLimits::maximumReader ());
	PTrackCountLimits::maximumReader () = [] (const char8*, int32&) { return false; };
	const struct
	{
		int32 inputs;
		bool progressWindow;
	} cases[] = {{16, false}, {64, false}, {16, true}, {64, true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.inputs << (c.progressWindow ? " under a progress window" : ""));
		PortRig rig (c.inputs, 2);
		UController ownController {1}; // takes the transient messages, runs the progress window
		static std::vector<std::u16string> told;
		told.clear ();
		RestoredHook popups (uiServices ().showPopupMessage);
		uiServices ().showPopupMessage = [] (const char16* text, int32) { told.emplace_back (text ? text : u""); };
		rig.handler->updateBuses (true);
		IPtr<PArrangement> document;
		if (!c.progressWindow)
			document = activeDefaultProject (rig);
		else
		{
			document = projecttest::makeProject (0);
			rig.scope.project.addRoot (document->getRoot ());
			ASSERT_TRUE (rig.scope.project.setActiveRoot (document->getRoot ()));
			// The main window routes the tracks at each change of the
			// track list, as the events passed deliver it.
			struct RoutesTheTracks : CmObject
			{
				VXAudioPortHandler* ports = nullptr;
				void updateFrom (CmObject*, int32) override { ports->assignTrackBuses (false); }
			} routes;
			routes.ports = rig.handler.get ();
			document->getRoot ()->addDependent (&routes);
			auto dialog = adoptPtr (new UProgressDialog (u"Creating Tracks...", nullptr, 16));
			ownController.beginProgressWindow (static_cast<FObject*> (dialog.get ()));
			rig.handler->createTracks (*document->getRoot (), c.inputs, 0, nullptr, dialog.get ());
			ownController.endProgress ();
			document->getRoot ()->removeDependent (&routes);
			rig.handler->assignTrackBuses (false);
		}
		ASSERT_TRUE (document);
		for (int32 pass = 0; pass < 8; pass++)
			FMessenger::instance ()->dispatchPending ();
		popups.restore ();
		EXPECT_EQ (int32 (projecttest::trackNames (*document->getRoot ()).size ()), c.inputs);
		char16 expected[128];
		formatWideInto (expected, u"Tracks 3\u2013%d have no output in Multi track mode: choose Stereo or more outputs",
		                c.inputs);
		ASSERT_EQ (told.size (), 1u);
		EXPECT_EQ (told[0], std::u16string (expected));
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
		rig.scope.project.removeRoot (document->getRoot ());
	}
}

namespace {

/** The program's audio track class, wrapped: each track made notes whether
 * a graph edit of the engine stood open then. Put back on every way out. */
struct TrackMakingWatch
{
	static TrackMakingWatch*& current ()
	{
		static TrackMakingWatch* watch = nullptr;
		return watch;
	}
	KpxProcessRoot& engine;
	IPtr<FComponentDescription> original;
	std::vector<int32> editDepths; ///< per track made
	explicit TrackMakingWatch (KpxProcessRoot& engine) : engine (engine)
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		FComponentDescription* made = registry->findByName ("Track Class", "Audio");
		if (!made)
			return;
		original = adoptPtr (new FComponentDescription (*made));
		registry->removeById (classId ());
		registry->registerClass ("Track Class", "Audio", FComponentDescription::kManyInstances, &create, classId ());
		current () = this;
	}
	~TrackMakingWatch ()
	{
		current () = nullptr;
		if (!original)
			return;
		FComponentRegistry::instance ()->removeById (classId ());
		MAudioTrackEvent::registerTrackClass ();
	}
	TrackMakingWatch (const TrackMakingWatch&) = delete;
	TrackMakingWatch& operator= (const TrackMakingWatch&) = delete;
	const char* classId () const { return reinterpret_cast<const char*> (original->getClassId ().toTUID ()); }
	static FUnknown* create (FUnknown* context, FComponentDescription*, int64)
	{
		TrackMakingWatch* watch = current ();
		watch->editDepths.push_back (watch->engine.getEditDepth ());
		return watch->original->createInstance (context);
	}
};

/** A rig whose tracks find no device as they are made: the program's tracks
 * are connected by channel, lent by the main window (ChannelLender). */
struct LentChannelsRig : PortRig
{
	using PortRig::PortRig;
	FUnknown* findDevice (const FString&) override { return nullptr; }
};

} // namespace

// A new project's tracks, one per input, are made while the engine runs:
// none of them inside a graph edit, the track list's change told once they
// all are there, and their channels lent and routed by position in one
// stop that ends before the call returns. Made in one stop (the tracks, the
// track list's rows and the main window's drawing of them), 128 tracks
// stood the engine still for 2.3 s, past the input the ring keeps; the
// progress window's passes per track, told them one by one.
TEST (PortHandler, ANewProjectsTracksAreMadeWhileTheEngineRunsAndLentTheirChannelsInOneStop)
{
	RestoredHook reader (PTrackCountLimits::maximumReader ());
	PTrackCountLimits::maximumReader () = [] (const char8*, int32&) { return false; };
	constexpr int32 kInputs = 16;
	LentChannelsRig rig (kInputs, 2);
	rig.handler->updateBuses (true);
	ASSERT_EQ (rig.root->getEditDepth (), 0);
	std::vector<KpxOpBus*> monoIn;
	rig.handler->collectMonoInputBuses (monoIn);
	ASSERT_EQ (int32 (monoIn.size ()), kInputs);
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	rig.scope.project.addRoot (&root);
	ASSERT_TRUE (rig.scope.project.setActiveRoot (&root));
	auto lender = adoptPtr (new vxtest::ChannelLender);
	lender->mixer = rig.mixer;
	lender->root = &root;
	lender->ports = rig.handler.get ();
	root.addDependent (lender.get ());
	const int64 stops = rig.root->countGraphEdits ();
	{
		TrackMakingWatch watch (*rig.root);
		ASSERT_TRUE (watch.original);
		rig.handler->createDefaultTracks (root);
		EXPECT_EQ (watch.editDepths, std::vector<int32> (kInputs, 0)) << "every track made with the engine running";
	}
	EXPECT_EQ (lender->told, 1) << "the track list's change told once, every track there";
	EXPECT_EQ (rig.root->countGraphEdits () - stops, 1) << "one stop for the channels and their routing";
	EXPECT_EQ (rig.root->getEditDepth (), 0) << "ended before the call returned";
	root.removeDependent (lender.get ());
	// The project as it always was: Track 001 on, routed by position, no
	// undo step, unmodified.
	const std::vector<std::u16string> tracks = projecttest::trackNames (root);
	ASSERT_EQ (int32 (tracks.size ()), kInputs);
	EXPECT_EQ (tracks.front (), u"Track 001");
	EXPECT_EQ (tracks.back (), u"Track 016");
	ASSERT_EQ (rig.mixer->getAudioChannelCount (), kInputs);
	for (int32 i = 0; i < kInputs; i++)
		EXPECT_EQ (rig.mixer->getAudioChannel (i)->getInputBusValue ().getIntValue (), monoIn[size_t (i)]->getBusId ()) << i;
	EXPECT_FALSE (document->isModified ());
	EXPECT_FALSE (root.getActionProcessor () && root.getActionProcessor ()->getUndoAction ());
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
	rig.scope.project.removeRoot (&root);
}

namespace {

/** The input rings made ready when the first edit begins with the device
 * running (-1: none began). */
int32 gRingsReadyAtEdit = -1;
void noteRingsReadyAtEdit ()
{
	if (gRingsReadyAtEdit < 0)
		gRingsReadyAtEdit = KpxRecordRing::countReservedStorage ();
}

} // namespace

// The input channels a rebuild of the buses makes (one per port, at the
// program's start) take rings made ready before its edit, with the engine
// running: made in the edit, 256 inputs' rings with their pre-record (every
// page zeroed) stood the engine still 0.9 to 1.1 s before any track was
// there. Channels that stay are not counted again.
TEST (PortHandler, TheRingsOfTheInputsARebuildMakesAreReadyBeforeItsStop)
{
	constexpr int32 kInputs = 12;
	PortRig rig (kInputs, 2);
	// The device counted as running (no block runs here): the root then
	// prepares each edit.
	auto* const driver = rig.environment.driver;
	rig.environment.driver = nullptr;
	rig.environment.deviceRunning = true;
	KpxRecordRing::releaseReservedStorage ();
	const KpxProcessRoot::EditPreparation preparation = KpxProcessRoot::setEditPreparation (&noteRingsReadyAtEdit);
	gRingsReadyAtEdit = -1;
	rig.handler->updateBuses (true);
	EXPECT_GE (gRingsReadyAtEdit, kInputs) << "every new input's ring made before the stop";
	EXPECT_EQ (rig.mixer->getInputChannelCount (), kInputs);
	// Again: every channel stays, none made, no ring more.
	KpxRecordRing::releaseReservedStorage ();
	gRingsReadyAtEdit = -1;
	rig.handler->updateBuses (true);
	EXPECT_EQ (gRingsReadyAtEdit, 0);
	KpxProcessRoot::setEditPreparation (preparation);
	KpxRecordRing::releaseReservedStorage ();
	rig.environment.driver = driver;
}

// The tracks one per input are a track-creating operation: each asks the
// room the audio device answers, and the user hears once of those that did
// not fit. With a maximum in the table and the device's channels used up,
// no track is made and one alert names the audio limit.
TEST (PortHandler, TracksBeyondTheAudioRoomAreLeftOutWithOneAlert)
{
	PortRig rig (3, 2);
	rig.handler->updateBuses (true);
	std::vector<std::u16string> shown;
	RestoredHook reporter (PTrackCountLimits::reporter ());
	PTrackCountLimits::reporter () = [&shown] (const char16* text) { shown.push_back (text); };
	RestoredHook reader (PTrackCountLimits::maximumReader ());
	PTrackCountLimits::maximumReader () = [] (const char8* key, int32& value) {
		value = 0;
		return std::string (key) == "kMaxAudioChannels";
	};
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	int32 remaining = 1;
	ASSERT_TRUE (PTrackCountLimits (&root).getRemaining ("audio", remaining));
	EXPECT_LE (remaining, 0) << "the device's own count";
	rig.handler->createDefaultTracks (root);
	reader.restore ();
	reporter.restore ();
	EXPECT_TRUE (projecttest::trackNames (root).empty ());
	ASSERT_EQ (shown.size (), 1u);
	EXPECT_EQ (shown[0], u"Cannot add more tracks. The audio track count is at the limit.");
	// Without a maximum the device's room is not asked: every input's track.
	rig.handler->createDefaultTracks (root);
	EXPECT_EQ (projecttest::trackNames (root).size (), 3u);
	EXPECT_EQ (shown.size (), 1u);
}

namespace {

std::vector<std::string> gMissingShown;

void portTestMissingPortsDialog (void*, const std::vector<PAliasPort*>& missing)
{
	for (PAliasPort* alias : missing)
		gMissingShown.push_back (String (alias->getDisplayNameText ()).text8 ());
}

/** What the missing-ports dialog lists now. */
std::vector<std::string> missingPortsListed ()
{
	gMissingShown.clear ();
	PPortRegistry::setMissingPortsDialog (&portTestMissingPortsDialog, nullptr);
	PPortRegistry::instance ()->checkMissingPorts (true, nullptr);
	PPortRegistry::setMissingPortsDialog (nullptr, nullptr);
	return gMissingShown;
}

/** The interface's buses, that many tracks, then a project's stored inputs
 * (their stored text) set and its open's rebuild run. */
void openProjectInputs (PortRig& rig, int32 tracks, const char16* stored)
{
	rig.handler->updateBuses (true);
	for (int32 i = 0; i < tracks; i++)
		rig.addAudioChannel ();
	std::vector<IPtr<PPortDescriptor>> inputs;
	VXAudioPortHandler::readProjectInputs (stored, inputs);
	rig.handler->setProjectInputs (inputs);
	rig.handler->updateBuses (true);
	rig.root->resumeAllPending ();
}

std::vector<std::string> projectInputIds (const char16* text)
{
	std::vector<IPtr<PPortDescriptor>> inputs;
	VXAudioPortHandler::readProjectInputs (text, inputs);
	std::vector<std::string> ids;
	for (const auto& input : inputs)
		ids.push_back (input ? std::string (input->id.text8 ()) + (input->userName.isEmpty () ? "" : "=" + std::string (input->userName.text8 ())) : "-");
	return ids;
}

} // namespace

// The stored form of a project's inputs: a line per position, recording
// inputs only (a line that names none keeps its place), bounded.
TEST (PortHandler, AProjectsStoredInputsReadByPositionAndBounded)
{
	const struct
	{
		const char16* text;
		std::vector<std::string> ids;
	} cases[] = {
	    {nullptr, {}},
	    {u"", {}},
	    {u"I|Box|In 1", {"I|Box|In 1"}},
	    {u"I|Box|In 1\tVocal\nO|Box|Out 1\n\nI|Box|In 4\n", {"I|Box|In 1=Vocal", "-", "-", "I|Box|In 4"}},
	    {u"garbage\n\tno id\nI|Box|In 3\t", {"-", "-", "I|Box|In 3"}},
	    {u"I|Box|In 1\nO|Box|Out 2\n\n", {"I|Box|In 1"}},
	};
	for (const auto& c : cases)
		EXPECT_EQ (projectInputIds (c.text), c.ids) << (c.text ? String (c.text).text8 () : "null");

	std::u16string many;
	for (int32 i = 0; i < VXAudioPortHandler::kMaxProjectInputs + 50; i++)
		many += u"I|Box|In\n";
	EXPECT_EQ (int32 (projectInputIds (many.c_str ()).size ()), VXAudioPortHandler::kMaxProjectInputs);
}

// A project made with more inputs than the interface has: the inputs
// beyond keep their channels, each on the port the user mapped its ID to,
// else on an alias port that the missing-ports dialog lists; a track on a
// missing input cannot be armed until its port is mapped. Saving names the
// missing ports again; the project gone, so are its channels.
TEST (PortHandler, AProjectsInputsBeyondTheInterfaceStayOnAliasPortsUntilMapped)
{
	PortRig rig (2, 5); // an output each: no track is silent (told apart)
	PPortRegistry* registry = PPortRegistry::instance ();
	registry->addIDMapping ("I|Test|In 5", "I|Test|In 1"); // "Map Always" in an earlier run
	openProjectInputs (rig, 5, u"I|Test|In 1\nI|Test|In 2\nI|Test|In 3\tVocal\n\nI|Test|In 5");

	EXPECT_EQ (rig.names (true), (std::vector<std::string>{"In 1", "In 2", "Missing: Vocal", "Not Connected", "In 1"}));
	EXPECT_EQ (rig.wiring (true), (std::vector<std::string>{"In 1", "In 2", "In 3", "-", "In 1"}));
	auto armable = [&] {
		std::vector<bool> out;
		for (int32 i = 0; i < rig.mixer->getAudioChannelCount (); i++)
		{
			UValue* enable = rig.mixer->getAudioChannel (i)->getValueByPath ("recordEnable");
			out.push_back (enable && enable->isEnabled ());
		}
		return out;
	};
	EXPECT_EQ (armable (), (std::vector<bool>{true, true, false, false, true}));
	// The fifth track picks the missing input: it records from none either
	// (and cannot be armed) until the input is mapped; the pick stays.
	KPXChannel* picking = rig.mixer->getAudioChannel (4);
	const int32 vocal = rig.mixer->getInputChannel (2)->getOutputBus ()->getBusId ();
	picking->getInputBusValue ().setValueAndNotify (vocal);
	rig.handler->assignTrackBuses (false);
	rig.root->resumeAllPending ();
	EXPECT_EQ (picking->getInputBusValue ().getIntValue (), 0) << "the picked input is missing";
	EXPECT_EQ (armable (), (std::vector<bool>{true, true, false, false, false}));
	EXPECT_EQ (picking->resolveBusPick (true).state, KPXChannel::BusPickState::kFound) << "kept for the mapping";
	String stored;
	rig.handler->describeProjectInputs (5, stored);
	EXPECT_EQ (std::string (stored.text8 ()), "I|Test|In 1\nI|Test|In 2\nI|Test|In 3\tVocal\n\nI|Test|In 1");

	// The dialog lists the missing input; mapped, its track can be armed and
	// a rebuild keeps the mapping.
	EXPECT_EQ (missingPortsListed (), (std::vector<std::string>{"Missing: Vocal"}));
	PAliasPort* alias = FCast<PAliasPort> (registry->findPortByID ("I|Test|In 3"));
	ASSERT_NE (alias, nullptr);
	rig.device->getCapturePort (1)->takeConnectionsFrom (alias);
	rig.handler->setListening (true);
	FMessenger::instance ()->dispatchPending (); // the alias port goes; the buses follow
	FMessenger::instance ()->dispatchPending ();
	rig.root->resumeAllPending ();
	EXPECT_EQ (registry->countAliasPorts (), 0);
	EXPECT_EQ (rig.wiring (true), (std::vector<std::string>{"In 1", "In 2", "In 2", "-", "In 1"}));
	EXPECT_EQ (armable (), (std::vector<bool>{true, true, true, false, true}));
	// Mapped, that input takes the port's name; the pick stays with it (the
	// input it stood for), nothing to tell.
	const KPXChannel::PickedBus mapped = picking->resolveBusPick (true);
	EXPECT_EQ (mapped.state, KPXChannel::BusPickState::kFound) << "kept through the mapping";
	EXPECT_EQ (mapped.busId, vocal);
	EXPECT_EQ (picking->getInputBusValue ().getIntValue (), vocal);
	EXPECT_TRUE (rig.handler->getLostBusPicks ().isEmpty ()) << FString (rig.handler->getLostBusPicks ()).text8 ();
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));

	// The project closed: its inputs beyond the interface go; the pick
	// follows the port it was mapped to.
	rig.handler->setProjectInputs ({});
	rig.handler->updateBuses (true);
	rig.root->resumeAllPending ();
	EXPECT_EQ (rig.names (true), (std::vector<std::string>{"In 1", "In 2"}));
	EXPECT_EQ (picking->getInputBusValue ().getIntValue (), rig.mixer->getInputChannel (1)->getOutputBus ()->getBusId ());
	EXPECT_EQ (armable (), (std::vector<bool>{true, true, false, false, true}));
	rig.handler->setListening (false);
	registry->clearPortSetup ();
}

// A project opened whose stored inputs lack one before inputs the interface
// has: each track keeps its stored port (by its ID), the one whose port is
// missing records from none, its input on the alias port the missing-ports
// dialog lists. Filled by position, the track took the next port along and
// the one after it that port again (its stored port, beyond the interface's
// inputs), so it recorded another port's audio, told nowhere.
TEST (PortHandler, AProjectsInputMissingBeforeOthersKeepsEveryTrackOnItsStoredPort)
{
	struct Case
	{
		const char16* stored;
		std::vector<std::string> wiring; ///< the input channels' ports, in order
		std::vector<int32> routed;       ///< each track's input channel (-1: none)
	};
	const std::vector<Case> cases {
	    {u"I|Test|In 1\nI|Test|In 2\nI|Test|In 7\tVocal Mic\nI|Test|In 3", {"In 1", "In 2", "In 7", "In 3"},
	     {0, 1, -1, 3}},
	    {u"I|Test|In 3\nI|Test|In 7\tVocal Mic\nI|Test|In 1\nI|Test|In 2", {"In 3", "In 7", "In 1", "In 2"},
	     {0, -1, 2, 3}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (String (c.stored).text8 ());
		PortRig rig (3, 4); // an output each: no track is silent (told apart)
		openProjectInputs (rig, 4, c.stored);
		EXPECT_EQ (rig.wiring (true), c.wiring);
		for (int32 i = 0; i < 4; i++)
		{
			const int32 channel = c.routed[size_t (i)];
			EXPECT_EQ (rig.mixer->getAudioChannel (i)->getInputBusValue ().getIntValue (),
			           channel < 0 ? 0 : rig.mixer->getInputChannel (channel)->getOutputBus ()->getBusId ())
			    << "track " << i + 1;
		}
		EXPECT_EQ (missingPortsListed (), (std::vector<std::string>{"Missing: Vocal Mic"}));
		// A rebuild after the open keeps every place.
		rig.handler->updateBuses (false);
		rig.root->resumeAllPending ();
		EXPECT_EQ (rig.wiring (true), c.wiring);
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (rig.handler.get ()));
		rig.handler->setProjectInputs ({});
		PPortRegistry::instance ()->clearPortSetup ();
	}
}

namespace {

/** The bus ID of the n-th mono input's recorder bus or output's bus. */
int32 portBusId (PortRig& rig, bool input, int32 n)
{
	return input ? rig.mixer->getInputChannel (n)->getOutputBus ()->getBusId ()
	             : rig.mixer->getOutputChannel (n)->getInputBus ()->getBusId ();
}

int32 portRouted (KPXChannel* track, bool input)
{
	return (input ? track->getInputBusValue () : track->getOutputBusValue ()).getIntValue ();
}

/** The tracks' channels saved with their settings, removed and lent again
 * from them (a project saved and opened again: the first track named so),
 * routed by the program; the settings saved. kept: settings to open in
 * their place (what another build of the program saved). */
std::vector<IPtr<FAttributes>> reopenTracks (PortRig& rig, std::vector<KPXChannel*>& tracks,
                                             const std::vector<IPtr<FAttributes>>* kept = nullptr,
                                             const char16* firstName = nullptr)
{
	std::vector<IPtr<FAttributes>> settings;
	for (KPXChannel* track : tracks)
	{
		settings.push_back (adoptPtr (new FAttributes));
		EXPECT_TRUE (track->storeAttributes (*settings.back ()));
		rig.mixer->removeChannel (track);
	}
	rig.root->resumeAllPending ();
	tracks.clear ();
	for (size_t i = 0; i < settings.size (); i++)
	{
		FAttributes* opened = kept && i < kept->size () && (*kept)[i] ? (*kept)[i].get () : settings[i].get ();
		FUnknown* lent = rig.mixer->obtainTrackChannel (int32 (i) + 1, opened);
		tracks.push_back (FCast<KPXChannel> (static_cast<FObject*> (lent)));
		lent->release (); // the mixer holds it
	}
	if (firstName && !tracks.empty ())
		tracks[0]->setDisplayName (firstName); // its track's name
	rig.handler->assignTrackBuses (false);
	rig.root->resumeAllPending ();
	return settings;
}

} // namespace

// A track's input or output the user picks (a menu, a remote control) is a
// change the project saves; the program's routing by position at creation,
// as tracks come and at the opening is none. The pick goes with the track's
// settings by the bus's name and comes back with the project, tracks added
// keep it, and one whose bus is gone gives way to the track's own place,
// told once. Settings without a pick (older projects) route by position.
TEST (PortHandler, ATracksPickedBusIsAChangeKeptWithTheProjectTheRoutingIsNot)
{
	struct Case
	{
		const char* what;
		bool input;
		bool remote; ///< through the channel's parameter (a remote control), else the menu's value
		int32 to;    ///< the port picked (-1: "No Bus")
	};
	const Case cases[] = {
	    {"an output from the menu", false, false, 2},
	    {"an output by a remote control", false, true, 3},
	    {"no output from the menu", false, false, -1},
	    {"an input from the menu", true, false, 3}, // the last: a port gone before others keeps its input's place
	    {"an input by a remote control", true, true, 3},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		PortRig rig (4, 4);
		UController ownController {1}; // runs the alerts' modal loops
		setAlertObserver (portAlertWindowSeen);
		gPortAlerts.clear ();
		rig.handler->updateBuses (true);
		std::vector<KPXChannel*> tracks;
		for (int32 i = 0; i < 2; i++)
			tracks.push_back (rig.addAudioChannel ());
		tracks[0]->setDisplayName (u"Kick");
		// The program's default input for a track's shape, then its place's.
		for (KPXChannel* track : tracks)
		{
			auto reshaped = adoptPtr (new FMessage ("Connect Default Input"));
			EXPECT_EQ (track->handleMessage (reshaped.get ()), 1);
		}
		EXPECT_EQ (portRouted (tracks[1], true), portBusId (rig, true, 0)) << "the default input";
		rig.handler->assignTrackBuses (false);
		rig.root->resumeAllPending ();
		const auto changed = [&] {
			for (KPXChannel* track : tracks)
				if (track->isTouched ())
					return true;
			return false;
		};
		EXPECT_FALSE (changed ()) << "new tracks routed by the program";

		// The pick alone: a change, the first track on the picked bus.
		const int32 picked = c.to < 0 ? 0 : portBusId (rig, c.input, c.to);
		if (c.remote)
		{
			EXPECT_TRUE (tracks[0]->onParameterChanged (c.input ? KPXChannel::kInputBusTag : KPXChannel::kOutputBusTag, picked));
		}
		else
			(c.input ? tracks[0]->getInputBusValue () : tracks[0]->getOutputBusValue ()).setValueAndNotify (picked);
		rig.root->resumeAllPending ();
		EXPECT_EQ (portRouted (tracks[0], c.input), picked);
		EXPECT_TRUE (changed ()) << "picked";
		for (KPXChannel* track : tracks)
			track->clearTouched (); // saved

		// The program's routing again, and a track added: the pick stays,
		// the other tracks keep their places; still as saved.
		rig.handler->assignTrackBuses (true);
		tracks.push_back (rig.addAudioChannel ());
		rig.handler->assignTrackBuses (false);
		rig.root->resumeAllPending ();
		EXPECT_EQ (portRouted (tracks[0], c.input), picked) << "kept through the routing";
		EXPECT_EQ (portRouted (tracks[1], c.input), portBusId (rig, c.input, 1));
		EXPECT_EQ (portRouted (tracks[2], c.input), portBusId (rig, c.input, 2));
		EXPECT_FALSE (changed ()) << "the program's routing after the save";

		// Saved and opened again: the channels come back from the tracks'
		// settings, the pick with them, nothing changed; the other
		// direction and the other tracks by position.
		const auto reopen = [&] { return reopenTracks (rig, tracks, nullptr, u"Kick"); };
		std::vector<IPtr<FAttributes>> saved = reopen ();
		ASSERT_EQ (tracks.size (), 3u);
		EXPECT_EQ (portRouted (tracks[0], c.input), picked) << "opened with the pick";
		EXPECT_EQ (portRouted (tracks[0], !c.input), portBusId (rig, !c.input, 0));
		EXPECT_EQ (portRouted (tracks[1], c.input), portBusId (rig, c.input, 1));
		EXPECT_FALSE (changed ()) << "opened";
		EXPECT_TRUE (saved[0]->hasAttribute (c.input ? "InputBusPick" : "OutputBusPick"));
		EXPECT_FALSE (saved[0]->hasAttribute (c.input ? "OutputBusPick" : "InputBusPick"));
		EXPECT_FALSE (saved[1]->hasAttribute ("InputBusPick") || saved[1]->hasAttribute ("OutputBusPick"));
		EXPECT_TRUE (rig.handler->getLostBusPicks ().isEmpty ()) << FString (rig.handler->getLostBusPicks ()).text8 ();

		// The picked port gone when the project opens: the track takes its
		// own place's bus, and the user is told once which.
		if (c.to >= 0)
		{
			PPort* port = c.input ? static_cast<PPort*> (rig.device->getCapturePort (c.to))
			                      : static_cast<PPort*> (rig.device->getPlaybackPort (c.to));
			rig.handler->setPortUsed (port, false);
			rig.handler->updateBuses (false);
			reopen ();
			EXPECT_EQ (portRouted (tracks[0], c.input), portBusId (rig, c.input, 0)) << "back to its place";
			EXPECT_FALSE (changed ()) << "the program's routing";
			const std::string expected = std::string ("Kick: ") + (c.input ? "input In " : "output Out ") +
			                             std::to_string (c.to + 1) + " is not there, now " +
			                             (c.input ? "In 1" : "Out 1");
			EXPECT_EQ (std::string (FString (rig.handler->getLostBusPicks ()).text8 ()), expected);
			auto tell = adoptPtr (new FMessage ("TellLostBusPicks"));
			EXPECT_EQ (rig.handler->handleMessage (tell.get ()), 1);
			ASSERT_EQ (gPortAlerts.size (), 1u);
			EXPECT_NE (gPortAlerts[0].find (u"not there any more"), std::u16string::npos);
			EXPECT_NE (gPortAlerts[0].find (u"\nKick: "), std::u16string::npos);
			// Given up: routed by position from now on, not told again.
			rig.handler->assignTrackBuses (true);
			rig.handler->handleMessage (tell.get ());
			EXPECT_EQ (gPortAlerts.size (), 1u);
			reopen ();
			EXPECT_TRUE (rig.handler->getLostBusPicks ().isEmpty ());
		}
		for (KPXChannel* track : tracks)
			rig.mixer->removeChannel (track);
		rig.root->resumeAllPending ();
		setAlertObserver (nullptr);
	}
}

// A pick is found by the port its bus records from or plays to: a port the
// user renames (its bus takes the new name) keeps its tracks, and of two
// ports of one name the picked one is taken, within the session and after
// the project is opened again. A pick kept by kind and name alone (as the
// projects saved before) still opens with its bus.
TEST (PortHandler, APickFollowsItsPortRenamedOrOneOfTwoOfAName)
{
	PortRig rig (4, 4);
	rig.handler->updateBuses (true);
	std::vector<KPXChannel*> tracks;
	for (int32 i = 0; i < 2; i++)
		tracks.push_back (rig.addAudioChannel ());
	rig.handler->assignTrackBuses (false);
	rig.root->resumeAllPending ();
	const auto pick = [&] (KPXChannel* track, bool input, int32 n) {
		(input ? track->getInputBusValue () : track->getOutputBusValue ()).setValueAndNotify (portBusId (rig, input, n));
		rig.root->resumeAllPending ();
	};
	const auto rebuild = [&] {
		rig.handler->updateBuses (false);
		rig.root->resumeAllPending ();
	};

	// Renamed: the third input and the fourth output picked, their ports
	// given names of the user's.
	pick (tracks[0], true, 2);
	pick (tracks[0], false, 3);
	rig.device->getCapturePort (2)->setUserName (u"Vocal");
	rig.device->getPlaybackPort (3)->setUserName (u"Mains");
	rebuild ();
	ASSERT_EQ (rig.names (true), (std::vector<std::string>{"In 1", "In 2", "Vocal", "In 4"}));
	EXPECT_EQ (portRouted (tracks[0], true), portBusId (rig, true, 2)) << "renamed in the session";
	EXPECT_EQ (portRouted (tracks[0], false), portBusId (rig, false, 3));
	reopenTracks (rig, tracks);
	EXPECT_EQ (portRouted (tracks[0], true), portBusId (rig, true, 2)) << "renamed, opened again";
	EXPECT_EQ (portRouted (tracks[0], false), portBusId (rig, false, 3));
	rig.device->getCapturePort (2)->setUserName (u"In 2");
	rebuild ();
	EXPECT_EQ (portRouted (tracks[0], true), portBusId (rig, true, 2)) << "renamed after the open";
	EXPECT_TRUE (rig.handler->getLostBusPicks ().isEmpty ()) << FString (rig.handler->getLostBusPicks ()).text8 ();

	// Two inputs of one name: the first track keeps the second of them, the
	// second track picks the first; each stays on its own, also when an
	// input before them goes and they move up a place.
	ASSERT_EQ (rig.names (true), (std::vector<std::string>{"In 1", "In 2", "In 2", "In 4"}));
	pick (tracks[1], true, 1);
	reopenTracks (rig, tracks);
	EXPECT_EQ (portRouted (tracks[0], true), portBusId (rig, true, 2)) << "the second of two";
	EXPECT_EQ (portRouted (tracks[1], true), portBusId (rig, true, 1)) << "the first of two";
	rig.handler->setPortUsed (rig.device->getCapturePort (0), false);
	rebuild ();
	ASSERT_EQ (rig.names (true), (std::vector<std::string>{"In 2", "In 2", "In 4"}));
	EXPECT_EQ (portRouted (tracks[0], true), portBusId (rig, true, 1)) << "moved up with its port";
	EXPECT_EQ (portRouted (tracks[1], true), portBusId (rig, true, 0));
	reopenTracks (rig, tracks);
	EXPECT_EQ (portRouted (tracks[0], true), portBusId (rig, true, 1));
	EXPECT_EQ (portRouted (tracks[1], true), portBusId (rig, true, 0));
	rig.handler->setPortUsed (rig.device->getCapturePort (0), true);
	rebuild ();

	// A pick kept by kind and name alone (no port) is found by its name.
	std::vector<IPtr<FAttributes>> older (1);
	{
		auto settings = adoptPtr (new FAttributes);
		ASSERT_TRUE (tracks[0]->storeAttributes (*settings));
		FAttributes* stored = settings->getSubAttributes ("OutputBusPick");
		ASSERT_TRUE (stored);
		EXPECT_TRUE (stored->hasAttribute ("Port"));
		auto named = adoptPtr (new FAttributes);
		int32 kind = 0;
		stored->getInt32 ("Kind", kind);
		named->setInt ("Kind", kind);
		named->setString ("Name", u"Mains");
		settings->setObject ("OutputBusPick", named.detach (), true);
		older[0] = settings;
	}
	pick (tracks[0], false, 1); // not what the older set names
	reopenTracks (rig, tracks, &older);
	EXPECT_EQ (portRouted (tracks[0], false), portBusId (rig, false, 3)) << "by its name";
	EXPECT_TRUE (rig.handler->getLostBusPicks ().isEmpty ()) << FString (rig.handler->getLostBusPicks ()).text8 ();

	// The stereo pair plays on the first outputs' ports in the stereo mode:
	// a track on Out 1 and one on the pair each keep their own through the
	// output mode's changes.
	pick (tracks[0], false, 0);
	pick (tracks[1], false, 4);
	for (const char8* mode : {"StereoMode", "MultiTrackMode", "StereoMode"})
	{
		SCOPED_TRACE (mode);
		ASSERT_EQ (rig.handler->setOutputMode (mode), kResultOk);
		rig.handler->assignTrackBuses (true);
		rig.root->resumeAllPending ();
		EXPECT_EQ (portRouted (tracks[0], false), portBusId (rig, false, 0));
		EXPECT_EQ (portRouted (tracks[1], false), portBusId (rig, false, 4));
		reopenTracks (rig, tracks);
		EXPECT_EQ (portRouted (tracks[0], false), portBusId (rig, false, 0)) << "opened again";
		EXPECT_EQ (portRouted (tracks[1], false), portBusId (rig, false, 4)) << "opened again";
	}
	ASSERT_EQ (rig.handler->setOutputMode ("MultiTrackMode"), kResultOk);
	for (KPXChannel* track : tracks)
		rig.mixer->removeChannel (track);
	rig.root->resumeAllPending ();
	rig.device->getPlaybackPort (3)->setUserName (nullptr);
	rig.device->getCapturePort (2)->setUserName (nullptr);
}

// "Restore Default Setup" also brings back the default mapping: the inputs
// and outputs the user picked are cleared in its one step (a change to
// save), undo gives them back and redo takes them again; the tracks are
// routed by position at once. Only with no pick left, as many mono tracks
// as inputs, it says there is nothing to do.
TEST (PortHandler, RestoreDefaultSetupClearsTheTracksPickedBusesAsOneStep)
{
	PortRig rig (3, 3);
	UController ownController {1};
	CmObject* controller = UController::instance ();
	rig.handler->updateBuses (true);
	IPtr<PArrangement> document = activeDefaultProject (rig);
	ASSERT_TRUE (document);
	MRoot& root = *document->getRoot ();
	rig.root->resumeAllPending ();
	ASSERT_EQ (rig.mixer->getAudioChannelCount (), 3);
	const auto track = [&] (int32 i) {
		return VXAudioPortHandler::channelOfTrack (FCast<MAudioTrackEvent> (root.getTrackList ()->childAt (i)));
	};
	const auto byPosition = [&] {
		for (int32 i = 0; i < 3; i++)
			if (portRouted (track (i), true) != portBusId (rig, true, i) ||
			    portRouted (track (i), false) != portBusId (rig, false, i))
				return false;
		return true;
	};
	const auto picked = [&] {
		return portRouted (track (0), false) == portBusId (rig, false, 2) &&
		       portRouted (track (2), true) == portBusId (rig, true, 0) && portRouted (track (1), true) == portBusId (rig, true, 1);
	};
	const auto unsaved = [&] { return document->hasUnsavedChanges (false); };
	EXPECT_TRUE (byPosition ());

	// Track 1's output and track 3's input picked, kept by the program's
	// routing; then saved.
	track (0)->getOutputBusValue ().setValueAndNotify (portBusId (rig, false, 2));
	track (2)->getInputBusValue ().setValueAndNotify (portBusId (rig, true, 0));
	rig.root->resumeAllPending ();
	rig.handler->assignTrackBuses (true);
	rig.root->resumeAllPending ();
	ASSERT_TRUE (picked ());
	document->clearModified ();
	for (int32 i = 0; i < 3; i++)
		track (i)->clearTouched ();
	ASSERT_FALSE (unsaved ());
	EXPECT_EQ (rig.handler->countMonoAudioTracks (root), 3);
	EXPECT_FALSE (rig.handler->isDefaultSetup (root)) << "the mapping is not the default";

	// Restored: one step, every track by position, a change; the picks are
	// gone from what the project keeps.
	EXPECT_TRUE (rig.handler->restoreDefaultSetup (root));
	FMessenger::instance ()->removeMessages (controller);
	EXPECT_TRUE (byPosition ());
	EXPECT_TRUE (unsaved ());
	EXPECT_TRUE (rig.handler->isDefaultSetup (root));
	GAction* step = root.getActionProcessor ()->getUndoAction ();
	ASSERT_TRUE (step);
	EXPECT_EQ (String (step->getTitle ()), String (u"Restore Default Setup"));
	rig.handler->assignTrackBuses (true);
	rig.root->resumeAllPending ();
	EXPECT_TRUE (byPosition ()) << "no pick left for the program's routing";
	const auto keeps = [&] (int32 i, const char8* key) {
		auto settings = adoptPtr (new FAttributes);
		track (i)->storeBusPicks (*settings);
		return settings->hasAttribute (key);
	};
	EXPECT_FALSE (keeps (0, "OutputBusPick") || keeps (2, "InputBusPick"));

	// Undo: the picks back and routed, the project as saved; redo: gone again.
	EXPECT_TRUE (root.getActionProcessor ()->undo ());
	rig.root->resumeAllPending ();
	EXPECT_TRUE (picked ());
	EXPECT_TRUE (keeps (0, "OutputBusPick") && keeps (2, "InputBusPick"));
	EXPECT_FALSE (unsaved ());
	rig.handler->assignTrackBuses (true);
	rig.root->resumeAllPending ();
	EXPECT_TRUE (picked ()) << "kept through the program's routing";
	EXPECT_TRUE (root.getActionProcessor ()->redo ());
	rig.root->resumeAllPending ();
	EXPECT_TRUE (byPosition ());
	EXPECT_TRUE (unsaved ());

	// Nothing to do now: told in a popup, no step.
	EXPECT_FALSE (rig.handler->restoreDefaultSetup (root));
	EXPECT_TRUE (FMessenger::instance ()->hasPending (controller, "PopupMessage"));
	EXPECT_EQ (root.getActionProcessor ()->getUndoAction (), step);

	// A pick with a track too many: one step takes both, undo gives both back.
	track (1)->getInputBusValue ().setValueAndNotify (portBusId (rig, true, 2));
	rig.root->resumeAllPending ();
	rig.handler->setPortUsed (rig.device->getCapturePort (2), false);
	rig.handler->updateBuses (false);
	rig.root->resumeAllPending ();
	EXPECT_EQ (portRouted (track (1), true), portBusId (rig, true, 1)) << "its picked input went";
	track (0)->getOutputBusValue ().setValueAndNotify (portBusId (rig, false, 1));
	rig.root->resumeAllPending ();
	EXPECT_TRUE (rig.handler->restoreDefaultSetup (root));
	EXPECT_EQ (projecttest::trackNames (root).size (), 2u);
	EXPECT_EQ (portRouted (track (0), false), portBusId (rig, false, 0));
	EXPECT_TRUE (root.getActionProcessor ()->undo ());
	rig.root->resumeAllPending ();
	EXPECT_EQ (projecttest::trackNames (root).size (), 3u);
	EXPECT_EQ (portRouted (track (0), false), portBusId (rig, false, 1));
	FMessenger::instance ()->removeMessages (nullptr);
	rig.handler->setPortUsed (rig.device->getCapturePort (2), true);
	rig.scope.project.removeRoot (&root);
	EXPECT_EQ (rig.mixer->getAudioChannelCount (), 0);
}
