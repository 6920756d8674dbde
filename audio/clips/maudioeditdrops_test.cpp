// Drops and pastes onto an audio track through the edit unit's transfer:
// what the track takes, the events it makes of clips, regions and audio
// file paths (one undo step, undo giving back the stored bytes), a clip
// dropped on an event, the shuffle length of crossfaded events and the
// audio editable test.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudiopart.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommandpreparer.h"
#include "model/data/mtransfermatrix.h"
#include "model/edit/edittestsupport.h"
#include "objects/cmarray.h"
#include "ui/dnd/uclipboard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Drives the audio edit methods through a track of a test project, with pastes going the whole way
// from clipboard matrix and action to the undo history. The tests that edit through commands
// compare the project's bytes from before the edit with those after undo, which also catches
// changes no single getter would show. The clipboard and the question hook outlive a test, so the
// fixture clears both at its end. Two units meet here: event starts are seconds, while lengths,
// offsets and snap points count clip frames and are therefore written as multiples of this rate.
constexpr double kDropRate = 44100.;

struct AudioDrops : ::testing::Test
{
	// Comes before context and unit so that it is destroyed after them; the context is made from
	// this project.
	commandtest::Project project;
	MAudioTrackEvent* track = nullptr;
	IPtr<MEditContext> context;
	edittest::UnitView unit;
	IPtr<PAudioClip> clip;

	AudioDrops ()
	{
		track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Takes");
		// EXPECT rather than ASSERT, because a fatal assertion returns from its function and
		// cannot be used in a constructor.
		EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
		context = project.context (track);
		// Pastes go to the unit, which reaches the track through this context.
		unit.appendContext (context.get ());
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (float (kDropRate));
		// 176400 frames, the 4 s that the paste of the whole clip expects as its event length.
		std::vector<int16> frames (4 * int32 (kDropRate), 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
	}
	~AudioDrops () override
	{
		// Drops the matrix of the last paste, and with it the reference its record holds on the
		// pasted object.
		UClipboard::setData (nullptr);
		// The hook may hold a lambda that captures a test's locals by reference; left in place, it
		// would point at a finished stack frame.
		MAudioEditMethods::fileWork ().ask = nullptr;
	}

	MEditMethods& methods () { return *track->getEditMethods (); }
	bool accepts (FObject* object) { return methods ().canAccept (object, *context); }
	/** Pastes a matrix holding the object at the time; the paste's answer. */
	int32 pasteObject (FObject* object, double time)
	{
		auto matrix = adoptPtr (new MTransferMatrix);
		MTransferEvent record;
		// The record takes a reference of its own, so the caller keeps the one it has and may
		// paste the object again.
		record.object = IPtr<FUnknown>::share (object);
		matrix->addEvent (record);
		UClipboard::putObject (matrix.get ());
		auto action = adoptPtr (new GAction ("Edit", "Paste"));
		// The tests below expect 1 for a paste that made its event and -1 for one that was
		// refused.
		return unit.paste (nullptr, action.get (), false, false, false, time);
	}
	// Null unless the track holds exactly one child and that child is an audio event, so a paste
	// that adds too much fails the test as well.
	MAudioEvent* only ()
	{
		MDataNode* node = track->getChildNode ();
		return node && node->countChildren () == 1 ? FCast<MAudioEvent> (node->childAt (0)) : nullptr;
	}
};

} // namespace

// Event and part are taken by their type alone. The others must lead to a clip: the region through
// the clip it refers to, the path by being an audio file.
TEST_F (AudioDrops, TheTrackTakesAudioEventsClipsRegionsAndAudioFiles)
{
	cliptest::ClipFiles files;
	IPtr<FNPath> wave = files.wave ("take.wav", 100, 0);
	const std::string textName = files.pathOf ("notes.txt");
	// The temporary stream closes at the end of the statement, so the file exists when it is
	// tested and is refused for its kind, not for being absent.
	std::ofstream (textName) << "no audio";
	IPtr<FNPath> text = cliptest::nativePath (textName);
	auto event = adoptPtr (new MAudioEvent (clip.get ()));
	auto part = adoptPtr (new MAudioPartEvent (u"Part", secondsDomain));
	auto region = adoptPtr (new PRegionClip (clip.get (), 0, 100));
	// Neither event, region, clip nor path, so it gets as far as the converter and must still
	// yield no clip.
	auto stranger = adoptPtr (new MTransferMatrix);
	const struct
	{
		const char* what;
		// Borrowed: the smart pointers above own the objects and must outlive the table.
		FObject* object;
		bool accepted;
	} cases[] = {
	    {"an audio event", event.get (), true},
	    {"an audio part", part.get (), true},
	    {"a clip", clip.get (), true},
	    {"a region of a clip", region.get (), true},
	    {"a path of an audio file", wave.get (), true},
	    {"a path of another file", text.get (), false},
	    {"any other object", stranger.get (), false},
	    {"nothing", nullptr, false},
	};
	for (const auto& c : cases)
		EXPECT_EQ (accepts (c.object), c.accepted) << c.what;
}

TEST_F (AudioDrops, APastedClipBecomesAnEventOfItsLengthInOneUndoStep)
{
	const commandtest::Bytes before = project.bytes ();
	ASSERT_EQ (pasteObject (clip.get (), 2.), 1);
	MAudioEvent* event = only ();
	ASSERT_NE (event, nullptr);
	// The event plays the very clip that was pasted, not a copy of it.
	EXPECT_EQ (event->getClip (), clip.get ());
	EXPECT_DOUBLE_EQ (context->getGlobalStart (event), 2.);
	// Without a region the length is frame count over rate: 176400 / 44100 = 4 s.
	EXPECT_DOUBLE_EQ (context->getGlobalLength (event), 4.);
	EXPECT_EQ (event->getOffset (), 0.);
	const commandtest::Bytes after = project.bytes ();
	EXPECT_EQ (project.history ()->countUndoSteps (), 1);
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
	EXPECT_EQ (track->getChildNode ()->countChildren (), 0);
	ASSERT_TRUE (project.history ()->redo ());
	EXPECT_EQ (project.bytes (), after);
}

TEST_F (AudioDrops, APastedRegionPlaysTheRegionWithItsNameAndSnapPoint)
{
	auto marker = adoptPtr (new MRegionMarker (u"Chorus"));
	marker->setStart (kDropRate);          // 1 s into the clip
	marker->setLength (kDropRate / 2.);    // half a second
	// Counted from the start of the clip, as the marker's start is. The event's snap point counts
	// from the event's start, so 55125 - 44100 = 11025 frames arrive, which lies inside the
	// region's 22050 and is therefore kept.
	marker->setSnapPoint (kDropRate * 1.25);
	auto region = adoptPtr (new PRegionClip (clip.get (), marker.get ()));
	const commandtest::Bytes before = project.bytes ();
	ASSERT_EQ (pasteObject (region.get (), 3.), 1);
	MAudioEvent* event = only ();
	ASSERT_NE (event, nullptr);
	EXPECT_DOUBLE_EQ (event->getOffset (), kDropRate);
	EXPECT_DOUBLE_EQ (context->getGlobalLength (event), 0.5);
	EXPECT_EQ (std::u16string (event->getDescriptionText () ? event->getDescriptionText () : u""), u"Chorus");
	EXPECT_DOUBLE_EQ (event->getSnapPoint (), kDropRate / 4.) << "the marker's snap point from the region start";
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);

	// A region reaching past the clip's audio is held to it.
	auto late = adoptPtr (new PRegionClip (clip.get (), int64 (3 * kDropRate), int64 (3 * kDropRate)));
	// The region asks for 3 s to 6 s of a 4 s clip. Its offset of 132300 frames fits, and its
	// length is cut to the 176400 - 132300 = 44100 frames left, which is 1 s. The undo above
	// emptied the track, so only () finds this event.
	ASSERT_EQ (pasteObject (late.get (), 0.), 1);
	ASSERT_NE (only (), nullptr);
	EXPECT_DOUBLE_EQ (context->getGlobalLength (only ()), 1.);
}

TEST_F (AudioDrops, AnAudioFilePathIsPastedAsANewClipAndOtherFilesAreRefused)
{
	cliptest::ClipFiles files;
	IPtr<FNPath> wave = files.wave ("drop.wav", 4800, 0); // 0.1 s at 48 kHz
	ASSERT_EQ (pasteObject (wave.get (), 1.), 1);
	MAudioEvent* event = only ();
	ASSERT_NE (event, nullptr);
	ASSERT_NE (event->getClip (), nullptr);
	EXPECT_NEAR (context->getGlobalLength (event), 0.1, 1e-9);

	// Taken with the first event in place, so the refused paste must leave that one untouched too.
	const commandtest::Bytes before = project.bytes ();
	const std::string textName = files.pathOf ("notes.txt");
	std::ofstream (textName) << "no audio";
	// The temporary path lives until the whole expression ends, which is after the paste has
	// returned.
	EXPECT_EQ (pasteObject (cliptest::nativePath (textName).get (), 1.), -1);
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (AudioDrops, ShuffleCountsACrossfadedPairMovedTogetherOnce)
{
	auto* first = project.put (track, new MAudioEvent (clip.get ()));
	first->setStart (0.);
	first->setLength (2. * kDropRate);
	auto* second = project.put (track, new MAudioEvent (clip.get ()));
	second->setStart (1.5);
	second->setLength (2. * kDropRate);
	// The link has a direction: first gets second as its next partner, and only the earlier event
	// of a pair has its length shortened.
	first->linkCrossfadePartner (second);
	// Whether the partner is in the list of moved events decides the length: with it, first counts
	// only up to the partner's start, min (2, 1.5 - 0) = 1.5 s. The pair then adds up to 1.5 + 2 =
	// 3.5 s, its true span, instead of 4 s.
	CmArray both, alone;
	both.add (first);
	both.add (second);
	alone.add (first);
	const struct
	{
		const char* what;
		CmContainer* moved;
		double length;
	} cases[] = {
	    {"no list", nullptr, 2.},
	    {"the partner stays", &alone, 2.},
	    {"the partner moves too", &both, 1.5},
	};
	for (const auto& c : cases)
		EXPECT_DOUBLE_EQ (methods ().getEditLength (*context, first, c.moved), c.length) // the track counts seconds
		    << c.what;
	EXPECT_DOUBLE_EQ (methods ().getEditLength (*context, second, &both), 2.)
	    << "the last of the pair has no next partner";
}

// Moved as a block in shuffle editing, the pair keeps its overlap and the
// gap it leaves closes by its span, not by both lengths.
TEST_F (AudioDrops, AShuffledBlockMoveKeepsACrossfadedPairTogether)
{
	// Placed before they are inserted, so the list holds them in order.
	auto event = [this] (double start, double seconds) {
		auto* made = new MAudioEvent (clip.get ());
		made->setStart (start);
		made->setLength (seconds * kDropRate);
		return project.put (track, made);
	};
	MAudioEvent* first = event (0., 2.);
	MAudioEvent* second = event (1.5, 2.);
	// Starts 0.5 s after the pair ends at 3.5 s. Closing by the span brings it to 4 - 3.5 = 0.5;
	// closing by both full lengths would bring it to 0 and lose the gap.
	MAudioEvent* later = event (4., 1.);
	first->linkCrossfadePartner (second);
	const commandtest::Bytes before = project.bytes ();
	MCommandPreparer preparer (project.root.get (), nullptr, true);
	// Both events go in one call, so each finds its partner among the moved ones; 3 s is the new
	// start of the block, and second follows 1.5 s behind.
	ASSERT_EQ (preparer.moveEventsInside ({first, second}, context.get (), false, 0, 3.), 1);
	ASSERT_TRUE (preparer.commit (u"Move Events"));
	EXPECT_DOUBLE_EQ (first->getStart (), 3.);
	EXPECT_DOUBLE_EQ (second->getStart (), 4.5) << "the overlap stays 0.5 s";
	EXPECT_EQ (first->getNextCrossfadePartner (), second);
	EXPECT_DOUBLE_EQ (later->getStart (), 0.5) << "closed up by the pair's 3.5 s";
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
}

TEST_F (AudioDrops, AnEventWhoseFileIsMissingIsNotEditable)
{
	cliptest::ClipFiles files;
	// No file of this name is created, so the clip exists but its file cannot be used.
	auto offline = adoptPtr (new PAudioClip (cliptest::nativePath (files.pathOf ("gone.wav")).get ()));
	auto* present = project.put (track, new MAudioEvent (clip.get ()));
	auto* missing = project.put (track, new MAudioEvent (offline.get ()));
	// Plays the same usable clip as the first event, which leaves the lock as the only reason for
	// refusal.
	auto* locked = project.put (track, new MAudioEvent (clip.get ()));
	locked->setEditLock (4); // bit 2: the edit lock (0x4000)
	const struct
	{
		const char* what;
		MEvent* event;
		bool editable;
	} cases[] = {
	    {"an event of a clip in memory", present, true},
	    {"an event whose file is missing", missing, false},
	    {"an edit-locked event", locked, false},
	    {"nothing", nullptr, false},
	};
	for (const auto& c : cases)
		EXPECT_EQ (methods ().isEditable (c.event), c.editable) << c.what;
}

// Both events share one clip, so each case must ask. Undoing the cases that change something
// restores the sharing the next case depends on.
TEST_F (AudioDrops, AClipDroppedOnAnEventReplacesItsAudioAsAsked)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (float (kDropRate));
	std::vector<int16> frames (2 * int32 (kDropRate), 7);
	memory->write ((int32)frames.size (), frames.data ());
	auto other = adoptPtr (new PAudioClip (memory.get ()));
	auto* first = project.put (track, new MAudioEvent (clip.get ()));
	first->setLength (kDropRate);
	auto* second = project.put (track, new MAudioEvent (clip.get ()));
	second->setStart (2.);
	second->setLength (kDropRate);
	std::vector<std::u16string> asked;
	int32 answer = 0;
	// Stands in for the alert. It captures answer by reference, so each case sets its reply
	// without installing the hook again.
	MAudioEditMethods::fileWork ().ask = [&] (const char16* message, const char16*, const char16*, const char16*,
	                                          bool*) {
		asked.emplace_back (message);
		return answer;
	};
	const struct
	{
		const char* what;
		int32 answer;
		std::vector<PAudioClip*> clips; // of first and second after the step
	} cases[] = {
	    {"All", 1, {other.get (), other.get ()}},
	    {"Only this", 2, {other.get (), clip.get ()}},
	    {"Cancel", 3, {clip.get (), clip.get ()}},
	    {"closed", 0, {clip.get (), clip.get ()}},
	};
	for (const auto& c : cases)
	{
		answer = c.answer;
		asked.clear ();
		const commandtest::Bytes before = project.bytes ();
		const int32 steps = project.history ()->countUndoSteps ();
		MCommandPreparer preparer (project.root.get ());
		// True for Cancel and closed as well: the drop counts as handled even though no command
		// was added.
		EXPECT_TRUE (methods ().replaceMedia (preparer, first, static_cast<FObject*> (other.get ()))) << c.what;
		// Both answers that replace anything include the first event, so its expected clip tells
		// whether an undo step is due.
		const bool changes = c.clips[0] != clip.get ();
		// A preparer without commands has nothing to commit and answers false, which is how a
		// cancelled question leaves the history alone.
		EXPECT_EQ (preparer.commit (MAudioEditMethods::kReplaceMediaTitle), changes) << c.what;
		EXPECT_EQ (asked.size (), 1u) << "the clip is shared: " << c.what;
		EXPECT_EQ (first->getClip (), c.clips[0]) << c.what;
		EXPECT_EQ (second->getClip (), c.clips[1]) << c.what;
		EXPECT_EQ (project.history ()->countUndoSteps (), steps + (changes ? 1 : 0)) << c.what;
		if (changes)
		{
			ASSERT_TRUE (project.history ()->undo ());
			EXPECT_EQ (project.bytes (), before) << c.what;
			EXPECT_EQ (first->getClip (), clip.get ());
		}
	}

	// A clip of its own: replaced without a question. Events and nothing are no media.
	asked.clear ();
	// After the undos above, this is the only event that plays the other clip. The users of the
	// clip being replaced are counted, not those of the new one, so the two events on the new clip
	// raise no question.
	auto* alone = project.put (track, new MAudioEvent (other.get ()));
	MCommandPreparer preparer (project.root.get ());
	EXPECT_TRUE (methods ().replaceMedia (preparer, alone, static_cast<FObject*> (clip.get ())));
	EXPECT_TRUE (preparer.commit (MAudioEditMethods::kReplaceMediaTitle));
	EXPECT_EQ (alone->getClip (), clip.get ());
	EXPECT_TRUE (asked.empty ());
	// An event has a clip too, yet it is refused as media: only a clip itself is taken here.
	auto dropped = adoptPtr (new MAudioEvent (other.get ()));
	EXPECT_FALSE (methods ().replaceMedia (preparer, alone, static_cast<FObject*> (dropped.get ())));
	EXPECT_FALSE (methods ().replaceMedia (preparer, alone, nullptr));
	// Without an event there is no node to replace in, so the call fails before any command is
	// made.
	EXPECT_FALSE (methods ().replaceMedia (preparer, nullptr, static_cast<FObject*> (other.get ())));
}
