// Scrubbing in the running live application, headless, with nothing
// installed by the test: the program on the stepped dummy driver, a take on
// a track of a new project, the project window's "Scrub Tool" chosen by its
// command, and a drag on the take's row: while the button is held the
// transport is in shuttle mode, the engine plays the take through its audio
// channel at the scrub clock's speed and the play position moves towards
// the mouse; the release leaves the position where the mouse let go. The
// take is heard once the disk loaders have brought it in: until then the
// mouse goes back and forth over it, so the test never waits on a scrub
// that came to rest over silence. A press on the ruler then scrubs too.
#include "live/livedummytestsupport.h"

#include "app/window/parrangecontroller.h"
#include "audio/clips/paudioclip.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/transport/transportdevice.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gtool.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/headless/headlesseventhandler.h"
#include "pool/ppool.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "transport/tscrubclockprovider.h"
#include "values/uscrollvalue.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr double kScrubRate = 44100.;
constexpr double kScrubFrom = 0.5;
constexpr double kScrubTo = 1.5;

/** The mixer's audio channel that plays the last track, or null. */
KPXChannel* scrubTakeChannel ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	const int32 count = mixer ? mixer->getAudioChannelCount () : 0;
	return count > 0 ? mixer->getAudioChannel (count - 1) : nullptr;
}

/** Blocks of the stepped device, on a thread of its own as a device thread. */
void scrubStep (int32 blocks)
{
	if (Tirox::IDummyControl* device = livetest::steppedDummy ())
		std::thread ([device, blocks] { device->step (blocks); }).join ();
}

/** A press or release of the left button at the screen point, 10 ms on. */
void postButton (HeadlessEvent::Kind kind, Point where)
{
	HeadlessEvent event;
	event.kind = kind;
	event.where = where;
	HeadlessEventHandler::instance ().postEvent (event, 10);
}

} // namespace

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveScrubStage, Run)
{
	if (!std::getenv ("VD_SCRUB_STAGE"))
		GTEST_SKIP () << "a stage of LiveScrub, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Scrub");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, kScrubRate);
	int32 fromX = 0, toX = 0, rowY = 0;
	double startedAt = 0, peak = 0;
	Point pressedAt, releaseAt;
	int32 wiggles = 0; ///< mouse moves back and forth over the take while nothing is heard
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
		if (!pool || !pool->getAudioFolderEntry () || !run.eventView ())
			return false;
		// A take on a new track from 0 s, as the pool inserts it at the
		// cursor: three seconds at a steady level.
		const std::filesystem::path file = std::filesystem::path (folder) / "Take.wav";
		livetest::writeMonoWave (file, uint32 (kScrubRate), uint32 (3 * kScrubRate),
		                         [] (uint32 i) { return uint16 (8000 + (i % 64) * 50); });
		EXPECT_TRUE (livetest::insertFileAtCursor (file));
		return true;
	});
	run.script.add ([&] {
		// The take's channel plays once the mixer made it (an idle step on).
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		PTrackViewList* view = run.eventView ();
		if (!mixer || !view || mixer->getAudioChannelCount () < view->countViewContexts () || view->countViewContexts () < 1)
			return false;
		// The scrub tool, by its command.
		auto tool = adoptPtr (new GAction ("Tool", "Scrub Tool"));
		EXPECT_GT (tool->interpret (true), 0);
		PArrangeController* arrange = run.arrange ();
		GTool* current = arrange ? arrange->getCurrentTool () : nullptr;
		EXPECT_TRUE (current && std::string (current->getName ()) == "Scrub Tool");
		// 200 pixels a second from the start.
		PTimeEditController* editor = run.projectEditor ();
		editor->zoomTo (true, 0, 1. / 200.);
		if (UScrollValue* scroll = editor->getHorizontalScrollValue ())
			scroll->setValue (0);
		URect row;
		EXPECT_TRUE (view->getViewContextRect (view->countViewContexts () - 1, row));
		EXPECT_TRUE (view->getTimeScale ()->timeToPixel (TTime (secondsDomain, kScrubFrom), fromX));
		EXPECT_TRUE (view->getTimeScale ()->timeToPixel (TTime (secondsDomain, kScrubTo), toX));
		rowY = (row.top + row.bottom) / 2;
		EXPECT_LT (fromX, toX);
		EXPECT_LT (toX, view->getWidth ());
		// Press at 0.5 s on the take's row, move to 1.5 s and hold; the
		// release comes from a later step, once the drag was looked at (on
		// a loaded machine any time of its own would come too early).
		HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
		auto screen = [&] (int32 x) {
			UPoint p (x, rowY);
			view->localToScreen (p);
			return Point (p.x, p.y);
		};
		postButton (HeadlessEvent::kMouseDown, screen (fromX));
		for (int32 i = 1; i <= 5; i++)
		{
			HeadlessEvent move;
			move.kind = HeadlessEvent::kMouseMove;
			move.where = screen (fromX + (toX - fromX) * i / 5);
			platform.postEvent (move, 10 + 20 * i);
		}
		pressedAt = screen (fromX);
		releaseAt = screen (toX);
		return true;
	});
	run.script.add ([&] {
		// Inside the drag, the mouse at rest at 1.5 s.
		TransportDevice* device = TransportDevice::instance ();
		if (HeadlessEventHandler::instance ().countQueuedEvents () > 0)
			return false;
		TGTransport* transport = TGTransport::current ();
		TScrubClockProvider* clock = TScrubClockProvider::getTransportClock ();
		EXPECT_TRUE (device && device->isMouseScrubbing ());
		EXPECT_TRUE (transport && transport->getTransportMode () == ITransport::kShuttle);
		EXPECT_TRUE (clock && device && device->getShuttleClockProvider () == clock) << "the device scrubs with the engine's clock";
		if (!device || !clock || !transport)
			return true;
		startedAt = clock->getPosition ();
		EXPECT_NEAR (startedAt, kScrubFrom, 0.01) << "the scrub starts where the mouse was pressed";
		// The engine plays blocks: the scrub clock moves on towards the
		// mouse and the take is heard through its channel.
		scrubStep (16);
		EXPECT_GT (clock->getPosition (), startedAt + 0.001) << "the engine moves the scrub forwards";
		EXPECT_LE (clock->getPosition (), kScrubTo + 0.5);
		return true;
	});
	run.script.add ([&] {
		// The meters of the take's channel show what the scrub played.
		KPXChannel* channel = scrubTakeChannel ();
		KpxMeterFloatValue* maximum = channel ? &channel->getPeakValue () : nullptr; // the highest level so far
		peak = maximum ? maximum->getFloat () : 0.;
		TransportDevice* device = TransportDevice::instance ();
		HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
		const bool scrubbing = device && device->isMouseScrubbing ();
		// A scrub block plays what the disk loaders have brought into the
		// take's buffer, silence where they have not yet (they run beside
		// the device, late on a loaded machine). Once the scrub has reached
		// the resting mouse nothing more plays, so until the take is heard
		// the mouse goes back and forth over it (the scrub follows and
		// plays the stretch again), ending at 1.5 s before it lets go.
		const bool lastMoveAtTheEnd = wiggles % 2 == 0;
		if (scrubbing && (peak <= 0 || !lastMoveAtTheEnd))
		{
			if (platform.countQueuedEvents () == 0)
			{
				HeadlessEvent move;
				move.kind = HeadlessEvent::kMouseMove;
				move.where = wiggles % 2 == 0 ? pressedAt : releaseAt;
				platform.postEvent (move, 10);
				wiggles++;
			}
			scrubStep (4);
			return false;
		}
		if (platform.countQueuedEvents () > 0)
			return false;
		EXPECT_GT (peak, 0.) << "the take is heard while scrubbing";
		postButton (HeadlessEvent::kMouseUp, releaseAt);
		return true;
	});
	run.script.add ([&] {
		// The release: out of shuttle mode, the position where the mouse let go.
		TransportDevice* device = TransportDevice::instance ();
		if (device && device->isMouseScrubbing ())
			return false;
		TGTransport* transport = TGTransport::current ();
		PTrackViewList* view = run.eventView ();
		TTime released (secondsDomain, 0.);
		if (view)
			view->getTimeScale ()->pixelToTime (toX, released);
		EXPECT_TRUE (transport && transport->getTransportMode () == ITransport::kInternal);
		EXPECT_NEAR (device ? device->getPositionTime ().seconds () : -1, released.seconds (), 1e-6);
		EXPECT_NEAR (transport ? transport->getPositionSeconds () : -1, released.seconds (), 1e-6);
		// The ruler takes the scrub tool's press too: a press on it at
		// 0.5 s scrubs from there while the button is held.
		PTimeEditController* editor = run.projectEditor ();
		PTimeScaleView* ruler = editor ? editor->getRuler () : nullptr;
		int32 x = 0;
		EXPECT_TRUE (ruler && ruler->getTimeScale ()->timeToPixel (TTime (secondsDomain, kScrubFrom), x));
		if (!ruler)
			return true;
		UPoint p (x, ruler->getHeight () - 3);
		ruler->localToScreen (p);
		pressedAt = Point (p.x, p.y);
		postButton (HeadlessEvent::kMouseDown, pressedAt);
		return true;
	});
	run.script.add ([&] {
		TransportDevice* device = TransportDevice::instance ();
		if (HeadlessEventHandler::instance ().countQueuedEvents () > 0)
			return false;
		EXPECT_TRUE (device && device->isMouseScrubbing ()) << "a press on the ruler scrubs";
		TScrubClockProvider* clock = TScrubClockProvider::getTransportClock ();
		EXPECT_NEAR (clock ? clock->getPosition () : -1, kScrubFrom, 0.01) << "from the pressed time";
		postButton (HeadlessEvent::kMouseUp, pressedAt);
		return true;
	});
	run.script.add ([&] {
		TransportDevice* device = TransportDevice::instance ();
		if (device && device->isMouseScrubbing ())
			return false;
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveScrub, TheScrubToolMovesThePlayPositionAndPlaysTheTake)
{
	livetest::runStage ("VD_SCRUB_STAGE", "1", "LiveScrubStage.Run");
}
