// A drag of takes in the track area while the engine's side reads the
// project on its own thread: the player's loader walks the track's
// playlist and a reader holds the model lock shared (as the players'
// collection does) and reads the events. Until the drop every read sees
// the takes where they were (the move feedback draws copies); the drop
// moves them in one step.
#include "app/window/windowtestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "core/frwlock.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/ptvlfeedback.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/context/mcontext.h"
#include "model/tracks/mtracklist.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/dnd/udragpack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

TEST (EventAreaDragThreads, TheEngineReadsNoFeedbackPositionUntilTheDrop)
{
	std::optional<UController> ui; // where the drag's start is read
	if (!UController::instance ())
		ui.emplace (1);
	windowtest::WindowScope scope (2);
	MRoot* root = scope.root ();
	auto memory = adoptPtr (new AudioMemoryStream);
	std::vector<int16> frames (44100, 7);
	memory->write (int32 (frames.size ()), frames.data ());
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	auto* track = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (0));
	ASSERT_NE (track, nullptr);
	MDataNode* node = track->getChildNode ();
	std::vector<MEvent*> takes;
	for (double start : {1., 3.})
	{
		auto* take = new MAudioEvent (clip.get ());
		take->setStart (start);
		IPtr<MContext> context = adoptPtr (MContext::contextForNode (node));
		context->setEventLengthGlobal (take, 0.5);
		ASSERT_TRUE (node->insertChild (take));
		takes.push_back (take);
	}
	ASSERT_NE (scope.openWindow (), nullptr);
	scope.controller ()->getTrackLists ()->updateAll ();
	PTrackViewList* views = nullptr;
	for (int32 i = 0; i < scope.controller ()->countViews () && !views; i++)
		views = FCast<PTrackViewList> (scope.controller ()->getView (i));
	ASSERT_NE (views, nullptr);
	MAudioTrack& record = *track->getAudioTrack ();
	record.rebuildPlaylist ();
	std::vector<double> stored;
	for (MEvent* take : takes)
		stored.push_back (take->getStart ());

	std::atomic<bool> stop {false};
	std::atomic<int64> reads {0}, changed {0};
	std::thread engine ([&] {
		std::vector<double> firstSegments;
		while (!stop.load ())
		{
			// The loader's walk of the playlist.
			AudioPlaylistCursor cursor;
			record.beginIteration (cursor);
			std::vector<double> segments;
			double last = 0.;
			PAudioSegment* segment = record.getSegmentAt (cursor, 0);
			while (segment)
			{
				last = segment->getStart ();
				segments.push_back (last);
				cursor.segment = segment;
				PAudioSegment* next = record.getSegmentAt (cursor, last);
				segment->release ();
				segment = next;
				if (segments.size () > 16)
					break;
			}
			if (firstSegments.empty ())
				firstSegments = segments;
			else if (segments != firstSegments)
				changed++;
			// The events under the model lock.
			FRwLock& lock = root->getModelLock ();
			lock.lockShared ();
			for (int32 i = 0; i < node->countChildren (); i++)
				if (MEvent* child = node->childAt (i); child && child->getStart () != stored[size_t (i)])
					changed++;
			lock.unlockShared ();
			reads++;
		}
	});

	for (MEvent* take : takes)
		take->setSelected (true);
	views->getSelection ()->reset ();
	auto rowY = [&] (int32 row) {
		int32 top = 0, height = 0;
		views->getTrackRow (root->getTrackList ()->childAt (row), top, height);
		return top + height / 2;
	};
	const UPoint press (views->pixelAt (1.25), rowY (0));
	UPoint origin (0, 0);
	views->screenToLocal (origin);
	UController::instance ()->setMouseDown (Point (press.x - origin.x, press.y - origin.y), 1);
	auto pack = adoptPtr (new UDragPack (views->getSelection (), views, 0));
	ASSERT_TRUE (views->onDragEnter (press, pack.get ()));
	auto* feedback = dynamic_cast<PTVLMoveFeedback*> (pack->getFeedback ());
	ASSERT_NE (feedback, nullptr);
	for (int32 step = 0; step < 200; step++)
	{
		feedback->move (pack.get (), views, UPoint (press.x + step % 60, rowY (1)));
		feedback->placeCopies ();
		URect drawn;
		feedback->drawFrame (pack.get (), drawn, false);
	}
	while (reads.load () < 10)
		std::this_thread::yield ();
	stop = true;
	engine.join ();
	EXPECT_EQ (changed.load (), 0) << "no read saw a feedback position";
	EXPECT_EQ (node->countChildren (), 2);

	// The drop: both takes to track 2, one second later, one step.
	auto action = adoptPtr (new GAction ("Edit", "Move"));
	action->setObjectAttribute ("Origin", new UPoint (views->pixelAt (1.), rowY (0)), true);
	action->setObjectAttribute ("Destination", new UPoint (views->pixelAt (2.), rowY (1)), true);
	action->setObjectAttribute ("RefObject", takes[0], false);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (views->handleMessage (message.get ()), 1);
	EXPECT_EQ (node->countChildren (), 0);
	EXPECT_EQ (root->getTrackList ()->childAt (1)->getChildNode ()->countChildren (), 2);
	pack->removeFeedback ();
}

} // namespace
