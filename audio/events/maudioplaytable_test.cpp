#include "audio/events/maudioplaytable.h"

#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "core/iptr.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/nodes/mlistnode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kTableRate = 44100.;

IPtr<PAudioClip> tableClipOf (int32 frames)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleSize (32);
	memory->setSampleFormat (2);
	memory->setSampleRate (float (kTableRate));
	std::vector<float> data (size_t (frames), 0.25f);
	memory->write (frames, data.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

/** An audio track of events with fades, crossfade partners and an overlap. */
struct TablePlayTrack
{
	IPtr<PAudioClip> clip = tableClipOf (int32 (kTableRate) * 20);
	IPtr<MAudioTrackEvent> track = adoptPtr (new MAudioTrackEvent (nullptr, MTrackConnection (), u"Audio"));
	std::vector<MAudioEvent*> events;

	TablePlayTrack ()
	{
		const double starts[] = {0., 1.8, 4., 6., 6.5, 9.};
		for (double start : starts)
			events.push_back (add (start, 2.));
		events[0]->linkCrossfadePartner (events[1]); // 0.2 s of crossfade
		events[3]->setPriority (1);                  // over the event at 6.5
	}
	~TablePlayTrack ()
	{
		for (MAudioEvent* event : events)
			event->linkCrossfadePartner (nullptr);
	}
	MAudioEvent* add (double start, double seconds)
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (std::llround (seconds * kTableRate));
		event->setFadeInLength (2205);
		event->setFadeOutLength (2205);
		EXPECT_TRUE (node ()->insertChild (event));
		return event;
	}
	MDataNode* node () const { return track->getChildNode (); }
	MAudioPlayTable* table () const { return dynamic_cast<MAudioPlayTable*> (node ()->getChildWatcher ()); }
};

/** The event's place among the track's first events (their count for another one). */
size_t tableIndexOf (const TablePlayTrack& t, FUnknown* source)
{
	size_t i = 0;
	while (i < t.events.size () && static_cast<FUnknown*> (static_cast<MEvent*> (t.events[i])) != source)
		i++;
	return i;
}

/** What a segment plays, as text (its streams by kind: fades and
 * crossfades are made anew by every collection). */
std::vector<std::string> tableCollected (TablePlayTrack& t, int32 flags, bool flatCopy)
{
	MAudioCollector collector (flags, kTableRate);
	collector.useFlatCopy = flatCopy;
	PEventQueue queue;
	collector.collectTrack (t.track.get (), queue, false);
	std::vector<std::string> out;
	for (CmIDLink* link = queue.getFirst (); link; link = link->getNext ())
	{
		auto* segment = static_cast<PAudioSegment*> (static_cast<PEvent*> (link));
		AudioStream* stream = segment->getStream ();
		const std::string kind = !stream ? "silence"
		                         : stream == static_cast<AudioStream*> (t.clip->getCluster ()) ? "clip"
		                                                                                        : "processed";
		out.push_back (std::to_string (segment->getStart ()) + " " + std::to_string (segment->getLength ()) + " " +
		               std::to_string (segment->getOffset ()) + " " + std::to_string (segment->gain) + " " + kind + " " +
		               std::to_string (segment->flags) + " " +
		               std::to_string (tableIndexOf (t, segment->source)));
	}
	return out;
}

/** The collections through the flat copy equal those read from the model,
 * for playback iterators (plain streams, muted events playing or not) and
 * for the track's playlist (fades and crossfades built). */
void expectTableEqualsWalk (TablePlayTrack& t, const std::string& what)
{
	const int32 flagSets[] = {MAudioCollector::kNoAutoFades | MAudioCollector::kSliceSource | MAudioCollector::kPlainStreams,
	                          MAudioCollector::kNoAutoFades | MAudioCollector::kSliceSource |
	                              MAudioCollector::kPlainStreams | MAudioCollector::kOnlySkipRecording,
	                          MAudioCollector::kEditorSolo | MAudioCollector::kSliceSource,
	                          MAudioCollector::kSkipMuted | MAudioCollector::kSliceSource,
	                          MAudioCollector::kPlayMuted | MAudioCollector::kSliceSource};
	for (int32 flags : flagSets)
	{
		const auto walked = tableCollected (t, flags, false);
		EXPECT_FALSE (walked.empty ()) << what;
		EXPECT_EQ (tableCollected (t, flags, true), walked) << what << ", flags " << flags;
	}
}

} // namespace

TEST (MAudioPlayTable, CopyEqualsFullWalkAfterEveryKindOfEdit)
{
	TablePlayTrack t;
	MDataNode* node = t.node ();
	auto* list = FCast<MListNode> (node);
	ASSERT_TRUE (list);
	expectTableEqualsWalk (t, "as made");
	ASSERT_TRUE (t.table ()) << "an audio track's collection keeps a flat copy on its content node";

	struct Edit
	{
		const char* what;
		std::function<MCommand*()> make;
		bool readsWhole; ///< the whole copy is read anew (else only the edited entries)
	} edits[] = {
	    {"volume", [&] { return new MAudioVolumeCommand (t.events[2], node, 0.25); }, false},
	    {"fade-in length", [&] { return new MFadeInLengthCommand (t.events[2], node, 8000.); }, false},
	    {"fade-out length of a crossfade's earlier event", [&] { return new MFadeOutLengthCommand (t.events[0], node, 4410.); }, false},
	    {"mute", [&] { return new MMuteCommand (t.events[4], node, 1); }, false},
	    {"mute of the event on top", [&] { return new MMuteCommand (t.events[3], node, 1); }, false},
	    {"priority", [&] { return new MPriorityCommand (t.events[4], node, 5); }, false},
	    {"crossfade removed", [&] { return new MCrossFadeRemoveCommand (t.events[0], node, false); }, false},
	    {"move past a neighbour", [&] { return new MMoveInsideCommand (t.events[2], node, 0, -1, 7.); }, true},
	    {"remove", [&] { return new MRemoveCommand (t.events[5], node); }, true},
	    {"insert", [&] {
		     auto* event = new MAudioEvent (t.clip.get ());
		     event->setStart (3.);
		     event->setLength (std::llround (2. * kTableRate));
		     return new MInsertCommand (event, node);
	     }, true},
	};
	for (const Edit& edit : edits)
	{
		IPtr<MCommand> command = IPtr<MCommand>::adopt (edit.make ());
		for (const char* step : {"do", "undo", "redo", "undo"})
		{
			const int32 before = t.table ()->countRebuilds ();
			const std::string name = std::string (step) == "do" ? "do" : step;
			const bool ok = name == "do" ? command->doIt () : name == "undo" ? command->undoIt () : command->redoIt ();
			ASSERT_TRUE (ok) << edit.what << " " << step;
			expectTableEqualsWalk (t, std::string (edit.what) + " " + step);
			if (!edit.readsWhole)
				EXPECT_EQ (t.table ()->countRebuilds (), before) << edit.what << " " << step << ": only the entry is read";
			else
				EXPECT_GT (t.table ()->countRebuilds (), before) << edit.what << " " << step;
		}
	}

	// A lane switch (the node changes as a whole) and the preference that
	// muted events count as deleted.
	t.track->lanesChanged ();
	expectTableEqualsWalk (t, "lanes changed");
	MMuteCommand mute (t.events[3], node, 1);
	ASSERT_TRUE (mute.doIt ());
	const bool formerly = MAudioEvent::isMutedLikeDeleted ();
	for (bool deleted : {true, false})
	{
		MAudioEvent::setMutedLikeDeleted (deleted);
		expectTableEqualsWalk (t, deleted ? "muted like deleted" : "muted events hide what is below");
	}
	MAudioEvent::setMutedLikeDeleted (formerly);
	ASSERT_TRUE (mute.undoIt ());
	expectTableEqualsWalk (t, "unmuted");
}

TEST (MAudioPlayTable, AnEditReadsItsEntryAndAChangeOfTheChildrenTheWholeCopy)
{
	TablePlayTrack t;
	const auto first = tableCollected (t, MAudioCollector::kPlainStreams | MAudioCollector::kSliceSource, true);
	MAudioPlayTable* table = t.table ();
	ASSERT_TRUE (table);
	EXPECT_EQ (table->countRebuilds (), 1);
	// Collected again without a change: the copy is read as it is.
	EXPECT_EQ (tableCollected (t, MAudioCollector::kPlainStreams | MAudioCollector::kSliceSource, true), first);
	EXPECT_EQ (table->countRebuilds (), 1);
	// Told of one edited event (as every command tells it): that entry.
	t.events[1]->setVolume (0.5f);
	t.node ()->childChanged (t.events[1], true);
	expectTableEqualsWalk (t, "edited");
	EXPECT_EQ (table->countRebuilds (), 1);
	// Another sample rate reads it anew.
	MAudioCollector other (MAudioCollector::kPlainStreams, 48000.);
	PEventQueue queue;
	other.collectTrack (t.track.get (), queue, false);
	EXPECT_EQ (table->countRebuilds (), 2);
	// An event being recorded is read at every collection (it grows
	// unannounced while it is written); once done, it plays.
	t.events[5]->setFlag4 (true);
	t.node ()->childChanged (t.events[5], true);
	expectTableEqualsWalk (t, "recording");
	t.events[5]->setLength (std::llround (3. * kTableRate));
	expectTableEqualsWalk (t, "recording grew");
	t.events[5]->setFlag4 (false);
	expectTableEqualsWalk (t, "recorded");
	// A child put in: the whole copy.
	const int32 rebuilds = table->countRebuilds ();
	t.add (12., 1.);
	expectTableEqualsWalk (t, "added");
	EXPECT_GT (table->countRebuilds (), rebuilds);
}
