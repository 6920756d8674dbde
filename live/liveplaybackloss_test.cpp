// Playback the disk did not keep up with, in the running live application
// (headless, the program's own start-up hooks, the stepped dummy driver): a
// take on a track of a new project plays while the disk loaders are held
// off, so its channel plays silence and counts the frames; the program tells
// the user once, in its transient message (never a modal alert, which
// would take the keys during a run), naming the track, however long the
// loss goes on. Before that, the take is placed after a stop with the
// loaders held off: its stopped blocks find nothing loaded, but nothing was
// to be heard, and nothing is told.
#include "live/livedummytestsupport.h"

#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "framework/actions/gaction.h"
#include "live/vxmaincontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "components/applicationservices.h"
#include "core/fstring.h"
#include "ui/app/uiservices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kLossRate = 44100.;

std::vector<std::u16string> lossAlerts;

/** Any modal alert of the program during the run (none is expected). */
int32 lossModalAlertSeen (const char16* text, const char16*, const char16*, const char16*, int32)
{
	ADD_FAILURE () << "a modal alert during the run: " << String (text ? text : u"").text8 ();
	return 1;
}

/** The last track of the project and its audio channel. */
MEvent* lossTrack ()
{
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	return tracks && tracks->countChildren () > 0 ? tracks->childAt (tracks->countChildren () - 1) : nullptr;
}

KPXAudioChannel* lossChannel ()
{
	MEvent* track = lossTrack ();
	return track ? dynamic_cast<KPXAudioChannel*> (VXMainController::channelOfTrack (track)) : nullptr;
}

void lossStep (int32 blocks)
{
	if (Tirox::IDummyControl* device = livetest::steppedDummy ())
		std::thread ([device, blocks] { device->step (blocks); }).join ();
}

bool lossTransport (const char8* command)
{
	auto action = adoptPtr (new GAction ("Transport", command));
	return action->interpret (true) > 0;
}

bool lossRunning ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->getRequestedState () == TGTransport::kRunning;
}

} // namespace

TEST (LivePlaybackLossStage, Run)
{
	if (!std::getenv ("VD_PLAYBACKLOSS_STAGE"))
		GTEST_SKIP () << "a stage of LivePlaybackLoss, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Loss");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, kLossRate);
	lossAlerts.clear ();
	const AlertHandler alertsBefore = setAlertHandler (&lossModalAlertSeen);
	// The program's transient messages as they are shown.
	auto popupsBefore = uiServices ().showPopupMessage;
	// (The note that tracks past the dummy's two outputs are silent is the
	// port handler's, not a loss: it is left out.)
	uiServices ().showPopupMessage = [] (const char16* text, int32) {
		const std::u16string shown (text ? text : u"");
		if (shown.find (u"no output in Multi track mode") == std::u16string::npos)
			lossAlerts.push_back (shown);
	};
	KPXRecorder* recorder = nullptr;
	int64 lostAtStart = 0;
	int32 quietSteps = 0;
	std::vector<std::u16string> trackNames;
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
		if (!pool || !pool->getAudioFolderEntry ())
			return false;
		// A run of the empty project first: stopped after it, the engine's
		// clock stands and the tracks read nothing.
		EXPECT_TRUE (lossTransport ("Start"));
		return true;
	});
	run.script.add ([&] {
		TGTransport* transport = TGTransport::current ();
		if (!transport || transport->getPlayState () != TGTransport::kRunning)
		{
			lossStep (4);
			return false;
		}
		EXPECT_TRUE (lossTransport ("Stop"));
		return true;
	});
	run.script.add ([&] {
		TGTransport* transport = TGTransport::current ();
		if (!transport || transport->getPlayState () >= TGTransport::kStarted)
		{
			lossStep (4);
			return false;
		}
		// The take is placed after the stop while its loaders are held off,
		// as a take just recorded is while they are slow.
		recorder = KPXRecorder::instance ();
		EXPECT_TRUE (recorder);
		if (recorder)
			recorder->getPreloadThread ().holdLoads (true);
		// Twenty seconds: the loaders bring in nothing before the start.
		const std::filesystem::path file = std::filesystem::path (folder) / "Take.wav";
		livetest::writeMonoWave (file, uint32 (kLossRate), uint32 (20 * kLossRate),
		                         [] (uint32 i) { return uint16 (8000 + (i % 64) * 50); });
		EXPECT_TRUE (livetest::insertFileAtCursor (file));
		return true;
	});
	run.script.add ([&] {
		KPXAudioChannel* channel = lossChannel ();
		if (!channel || !channel->getPlaylist ())
			return false;
		MTrackList* tracks = MProject::instance ()->getRoot ()->getTrackList ();
		for (int32 i = 0; i < tracks->countChildren (); i++)
			trackNames.emplace_back (tracks->childAt (i)->getNodeName ());
		// The other tracks stay empty and unarmed.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		for (int32 i = 0; mixer && i < mixer->getAudioChannelCount (); i++)
			if (auto* audio = dynamic_cast<KPXAudioChannel*> (mixer->getAudioChannel (i)))
				audio->getRecord ().setRecordEnable (0);
		lostAtStart = channel->countLostFrames ();
		return true;
	});
	run.script.add ([&] {
		// Stopped, the track reads nothing (its clips stand under a stopped
		// clock): nothing loaded is missed and nothing is told.
		KPXAudioChannel* channel = lossChannel ();
		if (!channel)
			return false;
		if (channel->countLostFrames () == lostAtStart && ++quietSteps < 400)
		{
			lossStep (8);
			return false;
		}
		if (quietSteps < 1000)
		{
			EXPECT_EQ (channel->countLostFrames (), lostAtStart) << "a stopped track read from disk";
			quietSteps = 1000;
		}
		if (++quietSteps < 1006)
			return false; // the mixer's idle steps take the stopped frames
		EXPECT_TRUE (lossAlerts.empty ()) << String (lossAlerts.empty () ? u"" : lossAlerts.front ().c_str ()).text8 ();
		lossAlerts.clear ();
		quietSteps = 0;
		// The loaders still held off, far into the take, then play.
		TGTransport::current ()->locateNow (TTime (secondsDomain, 15.0));
		lostAtStart = channel->countLostFrames ();
		EXPECT_TRUE (lossTransport ("Start"));
		return true;
	});
	run.script.add ([&] {
		// Blocks play until the channel lost some; the alert follows.
		KPXAudioChannel* channel = lossChannel ();
		if (!channel)
			return false;
		if (channel->countLostFrames () == lostAtStart || lossAlerts.empty ())
		{
			lossStep (8);
			return false;
		}
		EXPECT_EQ (lossAlerts.size (), 1u);
		const std::u16string& text = lossAlerts.front ();
		// Under the hold every track's buffer held nothing, but only the
		// take's track had audio to play: the alert names it, and the
		// project's empty tracks (unarmed here) lost nothing.
		EXPECT_FALSE (trackNames.empty ());
		if (trackNames.empty ())
			return true;
		EXPECT_GT (trackNames.size (), 1u) << "empty tracks beside the take's";
		EXPECT_NE (text.find (u"The track \"" + trackNames.back () + u"\""), std::u16string::npos)
		    << String (text.c_str ()).text8 ();
		EXPECT_EQ (text.find (u"other"), std::u16string::npos) << String (text.c_str ()).text8 ();
		EXPECT_NE (text.find (u"silence"), std::u16string::npos);
		return true;
	});
	run.script.add ([&] {
		// More of the same in this run: logged, never told again.
		KPXAudioChannel* channel = lossChannel ();
		const int64 before = channel ? channel->countLostFrames () : 0;
		lossStep (16);
		EXPECT_GT (channel ? channel->countLostFrames () : 0, before);
		if (++quietSteps < 10)
			return false;
		EXPECT_EQ (lossAlerts.size (), 1u) << "told once a run";
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		EXPECT_EQ (mixer ? mixer->getPlaybackLossReport ().countTold () : 0, 1);
		if (recorder)
			recorder->getPreloadThread ().holdLoads (false);
		EXPECT_TRUE (lossTransport ("Stop"));
		return true;
	});
	run.script.add ([&] {
		if (lossRunning ())
		{
			lossStep (4);
			return false;
		}
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	uiServices ().showPopupMessage = popupsBefore;
	setAlertHandler (alertsBefore);
}

TEST (LivePlaybackLoss, AudioTheDiskDidNotBringInIsToldOnceARunNamingTheTrack)
{
	livetest::runStage ("VD_PLAYBACKLOSS_STAGE", "1", "LivePlaybackLossStage.Run");
}
