#include "audio/tracks/maudiotrack.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "model/nodes/mlistnode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The channel's loader reads the playlist while the main thread rebuilds it:
// every read sees one whole playlist (segments in start order, each held
// while it is used), and no segment is freed under a reader.
TEST (AudioTrackThreads, PlaylistReadsBesideRebuilds)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	std::vector<int16> frames (4410, 7);
	memory->write ((int32)frames.size (), frames.data ());
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	auto track = adoptPtr (new MAudioTrackEvent (nullptr, MTrackConnection (), u"Audio"));
	MDataNode* node = track->getChildNode ();
	for (int32 i = 0; i < 8; i++)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (i * 0.1);
		event->setLength (2205);
		ASSERT_TRUE (node->insertChild (event));
	}
	MAudioTrack& record = *track->getAudioTrack ();
	record.rebuildPlaylist ();

	std::atomic<bool> stop {false};
	std::atomic<int64> reads {0}, disorder {0};
	std::thread loader ([&] {
		AudioPlaylistCursor cursor;
		while (!stop.load ())
		{
			record.beginIteration (cursor);
			double last = -1;
			int32 version = cursor.version;
			PAudioSegment* segment = record.getSegmentAt (cursor, 0);
			while (segment)
			{
				// Within one playlist version the segments come in start
				// order; a rebuild restarts the search at the time asked.
				if (cursor.version == version && segment->getStart () < last)
					disorder++;
				if (segment->getEnd () < last)
					disorder++;
				version = cursor.version;
				last = segment->getStart ();
				reads++;
				cursor.segment = segment;
				PAudioSegment* next = record.getSegmentAt (cursor, last);
				segment->release ();
				segment = next;
			}
		}
	});
	for (int32 i = 0; i < 300; i++)
		record.rebuildPlaylist ();
	while (reads.load () == 0)
		std::this_thread::yield ();
	stop = true;
	loader.join ();
	EXPECT_EQ (disorder.load (), 0);
	record.rebuildPlaylist ();
	EXPECT_EQ (record.countRetiredSegments (), 0);
	for (int32 i = node->countChildren () - 1; i >= 0; i--)
	{
		MEvent* child = node->childAt (i);
		node->removeChild (child);
		child->release ();
	}
}

} // namespace
